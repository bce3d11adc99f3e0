#pragma once

#include "FileAttributes.h"

#include <QString>

namespace sv::engine {

class ArchiveHooks;
struct TDuvarelRec;

// Why a file was left out by the selection filters (or Selected).
enum class SelectionResult
{
    Selected,
    ExcludedByMask,
    AutoExcluded,
    NotIncluded,
    TargetMissing,
    ArchiveBit,
    Date,
    Size,
};

// The chain of selection filters every file passes before the up-to-date test, in this order:
// exclusion masks, automatic exclusions, inclusion masks, target existence, archive attribute,
// date, the two size limits. Made once per run: the date boundaries are computed here so that a
// million files cost two integer comparisons each.
class FileSelection
{
public:
    FileSelection(const TDuvarelRec &rec, ArchiveHooks *archive);

    // `source` is the full source path, `fileName` its last component, `st` its stat (links
    // followed), `target` the path the file would be copied to.
    SelectionResult filter(const QString &source, const QString &fileName, const FileStat &st,
                           const QString &target) const;
    bool passes(const QString &source, const QString &fileName, const FileStat &st,
                const QString &target) const
    {
        return filter(source, fileName, st, target) == SelectionResult::Selected;
    }

private:
    bool sizePasses(qint64 size, int limit, bool lower, bool equal, bool higher) const;

    const TDuvarelRec &m_rec;
    ArchiveHooks *m_archive = nullptr;
    qint64 m_dayStart = 0; // the reference day in local time, as seconds since the epoch
    qint64 m_dayEnd = 0;   // start of the next day
};

} // namespace sv::engine

/*
 * Decides whether one file found by the walk is copied, applying the job's TDuvarelRec as a chain
 * of tests that stops at the first refusal: masks, automatic exclusions, target existence, archive
 * bit, date, then two size limits. The constructor turns the date option into one local calendar
 * day [m_dayStart, m_dayEnd) once, so filter compares seconds only. The result names the test that
 * refused the file, or Selected.
 */
#include "FileSelection.h"

#include "CopyHooks.h"
#include "DuvarelRec.h"

#include <QDate>

namespace sv::engine {

FileSelection::FileSelection(const TDuvarelRec &rec, ArchiveHooks *archive) : m_rec(rec), m_archive(archive)
{
    if (!rec.dateIgnore) {
        // Calendar days of the local time zone; startOfDay() copes with days that do not begin at
        // midnight (daylight saving changes).
        const QDate day = rec.date.isValid() ? rec.date.date() : QDate::currentDate();
        // An invalid record date means today.
        m_dayStart = day.startOfDay().toSecsSinceEpoch();
        m_dayEnd = day.addDays(1).startOfDay().toSecsSinceEpoch();
    }
}

bool FileSelection::sizePasses(qint64 size, int limit, bool lower, bool equal, bool higher) const
{
    // The size is compared on 64 bits: a file above 2 GiB is larger than any limit, never a
    // negative number.
    const qint64 l = limit;
    // With limit 1000: size 999 takes lower, 1000 takes equal, and 3 GiB takes higher.
    if (size < l)
        return lower;
    if (size == l)
        return equal;
    return higher;
}

SelectionResult FileSelection::filter(const QString &source, const QString &fileName, const FileStat &st,
                                      const QString &target) const
{
    const TDuvarelRec &r = m_rec;
    const bool byMask = r.excludeByMasks || r.includeByMasks;
    QString name;
    if (byMask)
        name = (r.fullInEx ? source : fileName).toUpper();

    if (r.excludeByMasks && r.lists.exclude.matchesAny(name))
        return SelectionResult::ExcludedByMask;
    // The automatic exclusions always look at the full path.
    if (r.useAutoExcludeList && !r.lists.autoExclude.isEmpty() &&
        r.lists.autoExclude.matchesAny(source.toUpper()))
        return SelectionResult::AutoExcluded;
    if (r.includeByMasks && !r.lists.include.matchesAny(name))
        return SelectionResult::NotIncluded;

    if (r.destMustExist) {
        bool exists = false;
        if (r.isZip()) {
            qint64 size = 0, time = 0;
            // In an archive target the entry is looked up by the source path; without archive
            // hooks the target counts as missing.
            exists = m_archive && m_archive->findEntry(source, &size, &time);
        } else {
            // A nul target never counts as existing.
            exists = !r.isNulTarget() && FileAttributes::stat(target, true).exists;
        }
        if (!exists)
            return SelectionResult::TargetMissing;
    }

    if (r.archAttrSelectiveMode == 1 || r.archAttrSelectiveMode == 2) {
        const bool bit = FileAttributes::hasArchiveBit(FileAttributes::nativePath(source), st);
        // Mode 1 keeps only files with the bit, mode 2 only files without it.
        if (bit != (r.archAttrSelectiveMode == 1))
            return SelectionResult::ArchiveBit;
    }

    if (!r.dateIgnore) {
        bool pass;
        // A time before the day takes dateL, one within it dateE, and one from the next day's
        // start on dateH.
        if (st.mtimeSec < m_dayStart)
            pass = r.dateL;
        else if (st.mtimeSec < m_dayEnd)
            pass = r.dateE;
        else
            pass = r.dateH;
        if (!pass)
            return SelectionResult::Date;
    }

    // Both size tests must pass, so two limits can form a range, such as above 1000 and below
    // 5000.
    if (!r.sizeIgnore1 && !sizePasses(st.size, r.size1, r.sizeLw1, r.sizeEq1, r.sizeHg1))
        return SelectionResult::Size;
    if (!r.sizeIgnore2 && !sizePasses(st.size, r.size2, r.sizeLw2, r.sizeEq2, r.sizeHg2))
        return SelectionResult::Size;
    return SelectionResult::Selected;
}

} // namespace sv::engine

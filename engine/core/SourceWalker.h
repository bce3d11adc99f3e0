#pragma once

#include <QString>
#include <QStringList>

namespace sv::engine {

class CopyEngine;
class EngineUi;
struct TDuvarelRec;

// The job's source folders: Source split at "|", each item trimmed and stripped of its trailing
// separator ("/" or "\"), empty items dropped, in list order.
QStringList sourceFolders(const TDuvarelRec &rec);
// The sources that are not existing folders.
QStringList missingSources(const TDuvarelRec &rec);

// Source check before a run (only when the setting CheckSources is on): when some source folders
// are missing the user is told which and may go on (the missing folders yield nothing) or stop.
// True: the run goes on.
bool checkSources(const TDuvarelRec &rec, EngineUi &ui);
// The text of the missing-sources question.
QString missingSourcesText(const QStringList &missing);

// The walk of one source tree. For each file it asks the engine's selection (filters and the
// up-to-date test) and hands the selected files to the engine's file action.
class SourceWalker
{
public:
    explicit SourceWalker(CopyEngine &engine) : m_engine(engine) {}

    // Walks `resource` into `dest`. With `firstCall` (and not for synchronisation) the folder is
    // re-created by name under `dest`. `root` is the top of this source (empty on the first
    // call). Returns the number of files handled: copied successfully, not selected, or up to
    // date.
    int walkFolder(const QString &resource, const QString &dest, const QString &root, bool firstCall);

private:
    // The walk of the folder open as `fd` (the walker's to close), whose target folder is the
    // engine's innermost one.
    int walkOpenFolder(int fd, const QString &folderPath, const QString &dest, const QString &root);

    CopyEngine &m_engine;
};

} // namespace sv::engine

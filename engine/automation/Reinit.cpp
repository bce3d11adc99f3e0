/*
 * Undoes what a job left behind, according to the `EngineActions` flags in `actions`: the backup's
 * files and folders, its report, and the link files pointing at it. Each step records what it
 * could not delete in `Failures`; `reinitJob` returns the joined lines, empty when everything went
 * or the job file does not exist. Erasing loads the job, mounts the drives it uses, deletes in its
 * destination or in every folder of its copy list, then unmounts.
 */
#include "Reinit.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineActions.h"
#include "engine/core/JobLoader.h"
#include "engine/core/PathVariables.h"
#include "engine/core/StoragePhases.h"
#include "shared/JobFile.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace sv::engine {

namespace {

// Environment strings of a stored path are expanded up to this length, as a run does.
constexpr int kMaxExpandedPath = 4095;

// One line per failed deletion; `text()` joins them with CRLF and is empty when nothing failed,
// which `reinitJob` callers take as success.
class Failures
{
public:
    void add(const QString &text) { m_lines << text; }
    void cannotDelete(const QString &path)
    {
        add(QStringLiteral("Impossible de supprimer \"%1\".").arg(path));
    }
    QString text() const { return m_lines.join(QStringLiteral("\r\n")); }

private:
    QStringList m_lines;
};

QString expandEnv(const QString &text)
{
    return expandEnvironmentStrings(text, kMaxExpandedPath).trimmed();
}

// A source's folder name inside the target. Names that would point at the target itself or
// above it ("", ".", "..", a drive root) give nothing: such a source never has a folder of its own.
QString sourceFolderName(const QString &source)
{
    QString trimmed = source.trimmed();
    // `size() > 1` keeps a lone separator. Example: "/home/u/Docs//" becomes "/home/u/Docs", whose
    // folder name is "Docs".
    while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    const QString name = shared::LastPathComponent(trimmed);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.endsWith(QLatin1Char(':')))
        return {};
    return name;
}

bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    // Tested before `isDir`, which follows links: `removeRecursively` on a link to a folder would
    // empty the folder it points to.
    if (info.isSymLink())
        return QFile::remove(path); // the link goes, never what it points to
    if (info.isDir())
        return QDir(path).removeRecursively();
    if (info.exists())
        return QFile::remove(path);
    // A path that does not exist counts as removed.
    return true;
}

// The deletions of one backup folder.
void eraseIn(const QString &folder, const QString &jobFile, const TDuvarelRec &rec,
             const QStringList &sources, Failures &failures)
{
    // A missing destination gives no failure: there is nothing to erase.
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QString base = QDir::cleanPath(folder);
    // The restore information carries the job's name; a file of another name is left.
    const QString prefix = QFileInfo(jobFile).completeBaseName() + QLatin1Char('.');
    const QFileInfoList files = QDir(base).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    const QString jobPath = QFileInfo(jobFile).absoluteFilePath();
    for (const QFileInfo &file : files) {
        if (!file.fileName().startsWith(prefix, Qt::CaseInsensitive) || file.absoluteFilePath() == jobPath)
            continue;
        if (!QFile::remove(file.absoluteFilePath()))
            failures.cannotDelete(file.absoluteFilePath());
    }

    if (rec.options.zip.use) {
        // Only the last component is kept, so the archive is always looked for inside this folder.
        const QString archiveName = shared::LastPathComponent(rec.options.zip.archiveName.trimmed());
        if (!archiveName.isEmpty()) {
            const QString archive = base + QLatin1Char('/') + archiveName;
            if (QFileInfo::exists(archive) && !QFile::remove(archive))
                failures.cannotDelete(archive);
        }
        // Only an emptied folder goes: the user may keep other files beside the archive.
        QDir().rmdir(base);
        return;
    }
    // Without zip, each source was copied into a subfolder named after it.
    for (const QString &source : sources) {
        const QString name = sourceFolderName(source);
        if (name.isEmpty())
            continue;
        const QString path = base + QLatin1Char('/') + name;
        if (!removeTree(path))
            failures.cannotDelete(path);
    }
}

void eraseBackup(const QString &jobFile, StoragePhases &phases, Failures &failures)
{
    TDuvarelRec rec;
    // A non-empty result of the loader means the job could not be read.
    if (!loadJobForRun(jobFile, rec).isEmpty()) {
        failures.add(kJobReadError);
        return;
    }
    const QString rawDestination = rec.destination;

    // The drives are mounted without a question and unmounted whatever happens afterwards.
    const bool webDrive = usesOption(rec, StorageOption::WebDrive) && phases.webDrive->available();
    const bool network = usesOption(rec, StorageOption::NetworkDrives) && phases.network->available();
    if (webDrive)
        (void)phases.webDrive->mount(rec);
    if (network)
        (void)phases.network->connectDrives(rec);

    QStringList sources;
    for (const QString &source : shared::SplitList(rec.source, QLatin1Char('|'))) {
        // A job that never named a source keeps the loader's placeholder, which is no folder.
        if (!source.isEmpty() && source != kNoSourcePlaceholder)
            sources << expandEnv(source);
    }
    // A destination that changes at each run has its folders listed in the job's copy list, each
    // erased in turn.
    if (shared::JobFile::isDynamicDestination(rawDestination)) {
        for (const shared::CopyListEntry &entry : shared::JobFile::readCopyList(jobFile))
            eraseIn(expandEnv(entry.folder), jobFile, rec, sources, failures);
    } else if (rawDestination != kNoDestPlaceholder) {
        eraseIn(expandEnv(rawDestination), jobFile, rec, sources, failures);
    }

    // Drives are released in the reverse order of mounting.
    if (network)
        phases.network->disconnectDrives(rec);
    if (webDrive)
        phases.webDrive->unmount(rec);
}

void deleteReport(const QString &jobFile, Failures &failures)
{
    // A job without a display name has no report to find.
    const QString key = shared::JobDisplayName(jobFile);
    if (key.isEmpty())
        return;
    const QFileInfo wanted(shared::GetReportsDir() + QLatin1Char('/') + key + QStringLiteral(".RP4"));
    QString path;
    if (wanted.isFile()) {
        path = wanted.absoluteFilePath();
    } else {
        // Reports made elsewhere may spell the extension in another case.
        const QFileInfoList files = wanted.dir().entryInfoList(QDir::Files | QDir::Hidden);
        // The first name matching without regard to case is taken.
        for (const QFileInfo &file : files) {
            if (file.fileName().compare(wanted.fileName(), Qt::CaseInsensitive) == 0) {
                path = file.absoluteFilePath();
                break;
            }
        }
    }
    if (!path.isEmpty() && !QFile::remove(path))
        failures.cannotDelete(path);
}

QString comparablePath(const QString &path)
{
    // Absolute and cleaned, so two spellings of the same path compare equal.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void deleteLinks(const QString &jobFile, Failures &failures)
{
    const QString job = comparablePath(jobFile);
    // The whole copies tree is searched, subfolders included, for link files.
    QDirIterator it(shared::GetCopiesDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString link = it.next();
        if (!link.endsWith(QLatin1String(".sl4"), Qt::CaseInsensitive))
            continue;
        const QString target = shared::ReadLinkTarget(link);
        if (target.isEmpty())
            continue;
        // A link counts only when its resolved target is this very job file.
        if (comparablePath(shared::ResolveCopyPath(target)).compare(job, Qt::CaseInsensitive) != 0)
            continue;
        if (!QFile::remove(link))
            failures.cannotDelete(link);
    }
}

} // namespace

QString reinitJob(const QString &jobFile, int actions, StoragePhases *phases)
{
    // A missing job file gives an empty text, the same as full success.
    if (jobFile.isEmpty() || !QFileInfo(jobFile).isFile())
        return {};
    Failures failures;
    if (actions & EngineActions::EraseBackup)
        eraseBackup(jobFile, phases ? *phases : StoragePhases::engineDefaults(), failures);
    if (actions & EngineActions::DeleteReport)
        deleteReport(jobFile, failures);
    if (actions & EngineActions::DeleteLinks)
        deleteLinks(jobFile, failures);
    return failures.text();
}

} // namespace sv::engine

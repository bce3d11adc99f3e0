#include "AutoDelete.h"

#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/PathVariables.h"
#include "engine/core/TraceConsole.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QRegularExpression>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sv::engine {

namespace {

using shared::CopyListEntry;

const QRegularExpression &variablePattern()
{
    static const QRegularExpression re(QStringLiteral("%SV_[^%]*%"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A path in one spelling: "/" separators, no doubled or trailing separator, "." parts gone.
QString normalised(const QString &path)
{
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p);
}

bool hasParentPart(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// `inner` is `outer` or lies inside it. Compared without regard to case, which only ever refuses
// more folders.
bool isSameOrInside(const QString &inner, const QString &outer)
{
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    if (inner.compare(outer, Qt::CaseInsensitive) == 0)
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix, Qt::CaseInsensitive);
}

// The spellings under which a path may be met: as written, and with its links resolved.
QStringList spellings(const QString &path)
{
    QStringList forms;
    const QString clean = normalised(path);
    if (clean.isEmpty() || clean == QStringLiteral("."))
        return forms;
    forms << clean;
    // Resolved by its bytes: a folder name need not be UTF-8.
    char resolved[PATH_MAX];
    if (::realpath(platform::encodeFileName(clean).constData(), resolved)) {
        const QString canonical = platform::decodeFileName(QByteArray(resolved));
        if (canonical != clean)
            forms << canonical;
    }
    return forms;
}

// The job's raw target as a pattern: literal parts as written (environment variables expanded),
// each path variable standing for some text. Empty when the raw target holds no variable.
QRegularExpression targetPattern(const QString &rawDestination)
{
    const QString raw = rawDestination.trimmed();
    if (!raw.contains(variablePattern()))
        return {};
    // A character no path holds marks where the variables were.
    const QChar marker(0x0001);
    QString marked = raw;
    marked.replace(variablePattern(), QString(marker));
    marked = normalised(expandEnvironmentStrings(marked, 16383));
    QString pattern;
    for (const QChar c : std::as_const(marked)) {
        if (c == marker)
            pattern += QStringLiteral(".+");
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

// The folders a version must never be, nor contain.
QStringList protectedFolders(const TDuvarelRec &rec)
{
    QStringList folders;
    folders << QStringLiteral("/") << QDir::homePath() << shared::GetUserDir() << shared::GetBinDir()
            << rec.destination << rec.options.internal.jobFilePath;
    for (const QString &source : rec.source.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        folders << source;
    return folders;
}

void deleteVersionFolder(const QString &folder, EngineUi &ui)
{
    ui.showWait(WaitKind::DeletingFiles);
    // remove_all does not follow links: a version that is a link loses the link, not its target.
    std::error_code ec;
    const std::filesystem::path path(platform::encodeFileName(folder).toStdString());
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
        std::filesystem::remove_all(path, ec); // what cannot be removed stays; the run goes on
    ui.hideWait();
}

} // namespace

bool IsDynamicTarget(const TDuvarelRec &rec)
{
    const TSvData &o = rec.options;
    return shared::JobFile::isDynamicDestination(o.internal.rawDestination) ||
           o.zip.archiveName.contains(QLatin1String("%SV_"), Qt::CaseInsensitive) ||
           o.internal.destChosenInteractively;
}

QList<CopyListEntry> VersionsPrune(const QString &jobFile)
{
    return shared::JobFile::pruneCopyList(jobFile);
}

bool VersionRecord(const TDuvarelRec &rec, const QString &jobFile, const QString &destination)
{
    if (!IsDynamicTarget(rec) || jobFile.isEmpty())
        return false;
    VersionsPrune(jobFile);
    if (rec.options.internal.cancelNoVersionStamp || destination.trimmed().isEmpty())
        return false;
    bool added = false;
    QString error;
    if (!shared::JobFile::addCopyListEntry(jobFile, rec.options.internal.startTime, destination, &added,
                                           &error))
        trace(rec, error, TraceKind::Error);
    return added;
}

CopyListEntry VersionOldest(const QList<CopyListEntry> &entries, const QDateTime &now)
{
    CopyListEntry oldest;
    QDateTime earliest = now;
    for (const CopyListEntry &entry : entries) {
        if (entry.when.isValid() && entry.when < earliest) {
            earliest = entry.when;
            oldest = entry;
        }
    }
    return oldest;
}

namespace {

// The checks of a version folder; `current` allows the folder this run writes into, which is a
// version of the job that is counted but never deleted.
bool checkVersion(const QString &folder, const TDuvarelRec &rec, const QList<CopyListEntry> &entries,
                  bool current, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QString clean = normalised(folder);
    if (folder.trimmed().isEmpty() || !clean.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("chemin vide ou relatif"));
    if (hasParentPart(folder))
        return refuse(QStringLiteral("chemin contenant \"..\""));

    const QString raw = rec.options.internal.rawDestination.trimmed();
    if (!raw.isEmpty()) {
        const QRegularExpression pattern = targetPattern(raw);
        if (!pattern.isValid() || pattern.pattern().isEmpty())
            return refuse(QStringLiteral("destination fixe"));
        if (!pattern.match(clean).hasMatch())
            return refuse(QStringLiteral("dossier étranger à la destination de la copie"));
    }

    const QStringList forms = spellings(clean);
    const QStringList target = spellings(rec.destination);
    QStringList guarded;
    for (const QString &p : protectedFolders(rec))
        guarded << spellings(p);
    for (const QString &form : forms) {
        for (const QString &g : std::as_const(guarded)) {
            if (current && target.contains(g) && g.compare(form, Qt::CaseInsensitive) == 0)
                continue;
            if (isSameOrInside(g, form))
                return refuse(g.compare(form, Qt::CaseInsensitive) == 0 && target.contains(g)
                                  ? QStringLiteral("dossier de la copie en cours")
                                  : QStringLiteral("dossier protégé"));
        }
    }
    // A version never holds another one: the parent of the versions is not a version.
    for (const CopyListEntry &other : entries) {
        const QString otherClean = normalised(other.folder);
        if (otherClean.compare(clean, Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &o : spellings(otherClean)) {
            for (const QString &form : forms) {
                if (isSameOrInside(o, form))
                    return refuse(QStringLiteral("dossier contenant une autre version"));
            }
        }
    }
    return true;
}

} // namespace

bool IsDeletableVersion(const QString &folder, const TDuvarelRec &rec, const QList<CopyListEntry> &entries,
                        QString *reason)
{
    return checkVersion(folder, rec, entries, false, reason);
}

int VersionsDelete(const QString &jobFile, VersionPhase phase, const TDuvarelRec &rec, EngineUi *ui,
                   QStringList *deleted)
{
    const TAutoDeleteOptions &opts = rec.options.autoDelete;
    const bool before = phase == VersionPhase::BeforeRun;
    if (!opts.use || opts.beforeCopy != before || rec.options.internal.cancelNoVersionStamp ||
        jobFile.isEmpty())
        return 0;
    EngineUi &windows = ui ? *ui : EngineUi::instance();

    if (shared::JobFile::isDynamicDestination(rec.options.internal.rawDestination))
        VersionsPrune(jobFile);

    // The versions of the job in file order, and those that may be deleted (all but the folder
    // this run writes into).
    QList<CopyListEntry> versions;
    QList<CopyListEntry> deletable;
    const auto reload = [&] {
        const QList<CopyListEntry> all = shared::JobFile::readCopyList(jobFile);
        versions.clear();
        deletable.clear();
        for (const CopyListEntry &entry : all) {
            if (!checkVersion(entry.folder, rec, all, true, nullptr))
                continue;
            versions.append(entry);
            if (checkVersion(entry.folder, rec, all, false, nullptr))
                deletable.append(entry);
        }
    };
    const auto remove = [&](const CopyListEntry &entry) {
        deleteVersionFolder(entry.folder, windows);
        // An entry left behind names a folder that is gone, which the next pruning drops.
        (void)shared::JobFile::removeCopyListEntry(jobFile, entry.key);
        if (deleted)
            deleted->append(entry.folder);
    };

    int count = 0;
    reload();
    if (opts.mode != 0) {
        // By age: every version older than Param whole hours goes.
        const QDateTime now = Clock::now();
        for (;;) {
            const CopyListEntry oldest = VersionOldest(deletable, now);
            if (oldest.folder.isEmpty())
                break;
            const qint64 hours = oldest.when.secsTo(now) / 3600;
            if (hours <= opts.param)
                break;
            remove(oldest);
            ++count;
            const qsizetype remaining = deletable.size();
            reload();
            if (deletable.size() >= remaining) // the entry could not be removed from the file
                break;
        }
        return count;
    }

    // By number: one version at most per moment.
    const int limit = before ? opts.param - 1 : opts.param;
    if (versions.size() > limit) {
        const CopyListEntry oldest = VersionOldest(deletable, Clock::now());
        if (!oldest.folder.isEmpty()) {
            remove(oldest);
            ++count;
        }
    }
    return count;
}

void AutoDeletePhase::deleteOldVersions(TDuvarelRec &rec, bool beforeRun)
{
    VersionsDelete(rec.options.internal.jobFilePath,
                   beforeRun ? VersionPhase::BeforeRun : VersionPhase::AfterRun, rec, m_ui);
}

void AutoDeletePhase::recordRunVersion(const TDuvarelRec &rec)
{
    VersionRecord(rec, rec.options.internal.jobFilePath, rec.destination);
}

} // namespace sv::engine

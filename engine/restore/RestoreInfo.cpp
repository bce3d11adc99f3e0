/*
 * Builds the restore information of a backup run: a settings file (.RG4) and a listing file (.RL4)
 * with one line per backed-up file. RestoreInfoBegin fills a RestoreInfoState and writes the
 * settings to a temporary INI. RestoreInfoAddFile and RestoreInfoForgetFile add or remove listing
 * lines made by a ListingLineMaker, which is kept in the state for the current root.
 * RestoreInfoEnd copies the settings over the real file, saves or deletes the listing, and drops
 * the temporary. RestoreInfoRecorder drives these calls from a copy run, while ParseListingLine
 * and RestoreVersions read back what earlier runs left.
 */
#include "RestoreInfo.h"

#include "RestorePaths.h"
#include "RestorerCopy.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/JobLoader.h"
#include "engine/core/PathVariables.h"
#include "engine/core/SourceWalker.h"
#include "engine/core/TraceConsole.h"
#include "platform/Cp1252.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "shared/JobFile.h"
#include "shared/PasswordVerifier.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>
#include <optional>

namespace sv::engine {

namespace {

using namespace restorepaths;

// The file name without its last extension ("Docs.sv4" -> "Docs").
QString baseNameOf(const QString &path)
{
    const QString name = shared::LastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is not taken as an extension, so ".profile" keeps its whole name.
    return dot > 0 ? name.left(dot) : name;
}

// The folder part of a path, with its trailing separator ("" when there is none).
QString folderOf(const QString &path)
{
    // Scans back to the last separator; when there is none, i ends at -1 and left(0) gives the
    // empty string. "a/b/c" gives "a/b/".
    qsizetype i = path.size() - 1;
    while (i >= 0 && !isSeparator(path.at(i)))
        --i;
    return path.left(i + 1);
}

bool isShareRoot(const QString &root)
{
    // ParseListingLine and ListingLineMaker treat such a root as its own base, so the part after
    // the arrow holds no folder name of the root.
    return shared::PathDepth(root) == 2;
}

// Writes `bytes` to `path` through a temporary file renamed over it.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // A short write or a failed commit leaves the earlier file as it was, because QSaveFile only
    // replaces the target on commit.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = QStringLiteral("Impossible d'écrire le fichier \"%1\".").arg(path);
        return false;
    }
    return true;
}

// True when the file at `path` holds exactly `bytes`.
bool holdsBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The size check avoids reading a file whose length already differs.
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

} // namespace

// --- names -----------------------------------------------------------------------------------

QString RestoreFileName(RestoreFileKind kind, const QString &jobFile, const QString &folder,
                        const TDuvarelRec *rec)
{
    // Variables are expanded after the folder and base name are joined, so the folder may hold
    // them. For example, job "Docs.sv4" in folder "/b" gives "/b/Docs.RG4".
    const QString base = expandPathVariables(withTrailingSeparator(folder) + baseNameOf(jobFile), rec);
    return base + (kind == RestoreFileKind::Settings ? QStringLiteral(".RG4") : QStringLiteral(".RL4"));
}

QString ChangeFileExt(const QString &path, const QString &extension)
{
    // The dot is searched in the last component only, so a dot in a folder name is never used.
    // "/x/f.RG4" with ".RL4" gives "/x/f.RL4", and "/a.b/c" gives "/a.b/c.RL4".
    const QString name = shared::LastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return path + extension;
    return path.left(path.size() - name.size() + dot) + extension;
}

int RestoreInfoDelete(const QString &folder, const QString &jobFile)
{
    // A missing folder deletes nothing and returns 0.
    if (!QFileInfo(folder).isDir())
        return 0;
    const QString settings = RestoreFileName(RestoreFileKind::Settings, jobFile, folder);
    // Every file named after the settings file, plus the engine copy in the folder. The count
    // covers only the files actually removed.
    const QStringList files = {settings, ChangeFileExt(settings, QStringLiteral(".RL4")),
                               ChangeFileExt(settings, QStringLiteral(".cache")),
                               ChangeFileExt(settings, QStringLiteral(".svp")),
                               withTrailingSeparator(folder) + kEngineCopyName};
    int deleted = 0;
    for (const QString &file : files) {
        if (QFileInfo(file).isFile() && QFile::remove(file))
            ++deleted;
    }
    return deleted;
}

// --- stored paths ------------------------------------------------------------------------------

bool StoredPathMap::isWindowsPath(const QString &path)
{
    // A leading double backslash marks a UNC path.
    if (path.startsWith(QStringLiteral("\\\\")))
        return true;
    // Otherwise the path needs an ASCII letter and a colon, then either the end or a separator:
    // "C:" and "C:\x" match, but "C:x" does not.
    return path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 &&
           path.at(1) == QLatin1Char(':') && (path.size() == 2 || isSeparator(path.at(2)));
}

QString StoredPathMap::map(const QString &stored)
{
    // A path that is not in Windows form is returned unchanged.
    if (!isWindowsPath(stored))
        return stored;
    QString rest;
    QString head;
    if (stored.startsWith(QStringLiteral("\\\\"))) {
        rest = stored;
    } else {
        const QChar letter = stored.at(0).toUpper();
        // Each drive letter is looked up once and cached, even when the result is empty, so an
        // unmapped letter is not asked about again.
        auto it = m_letters.find(letter);
        if (it == m_letters.end())
            it = m_letters.insert(letter, platform::DriveLetters().folderForLetter(letter));
        if (it->isEmpty()) {
            rest = stored; // unmapped letter: only the separators change
        } else {
            head = *it; // ends with "/"
            // Drops "X:" and the separators after it, since the mapped folder already ends with
            // "/". For example, "C:\Data\a" with C mapped to "/mnt/c/" gives "/mnt/c/Data/a".
            rest = stored.mid(2);
            while (!rest.isEmpty() && isSeparator(rest.front()))
                rest.remove(0, 1);
        }
    }
    // Backslashes become forward slashes in every case, so a UNC path such as "\\srv\s" becomes
    // "//srv/s".
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return head + rest;
}

// --- listing lines ---------------------------------------------------------------------------

ListingLineMaker::ListingLineMaker(const QString &root) : m_root(root)
{
    // The root is brought to exactly one trailing separator and encoded once, so each later line
    // only has to convert its tail.
    const QString rootPath = withoutTrailingSeparators(root);
    m_rootWithSep = withTrailingSeparator(rootPath);
    m_rootBytes = RestoreListing::encodeLine(m_rootWithSep);
    m_prefix = m_rootBytes + '|';
    // A root whose encoded bytes hold a line break makes every build return false.
    m_rootBreaksLines = RestoreListing::holdsLineBreak(m_rootBytes);
    // m_baseBytes is the number of leading bytes dropped from a path to form the part after the
    // arrow. For a share root or "/", the whole root is dropped; otherwise its parent folder is
    // dropped, so the kept part starts with the root's own name. Root "/home/u/Docs" gives base
    // "/home/u/".
    const QString base =
        isShareRoot(rootPath) || m_rootWithSep.size() == 1 ? m_rootWithSep : folderOf(rootPath);
    m_baseBytes = RestoreListing::encodeLine(base).size();
}

bool ListingLineMaker::build(const QString &file, QByteArray &out) const
{
    // Only files strictly under the root get a line; the root itself gets none.
    if (!file.startsWith(m_rootWithSep) || file.size() == m_rootWithSep.size() || m_rootBreaksLines)
        return false;
    // "prefix" + path + "->" + path less its base, where path = root + tail. The root ends with
    // "/", so its bytes and the tail's simply follow each other: only the tail is converted, here
    // straight into the line as UTF-8.
    const QStringView tail = QStringView(file).sliced(m_rootWithSep.size());
    const QByteArrayView kept = QByteArrayView(m_rootBytes).sliced(m_baseBytes);
    // An upper bound on the line length. The tail appears twice (once in the path, once after the
    // arrow), and each UTF-16 unit takes at most 3 UTF-8 bytes, hence 6 per unit.
    const qsizetype most = m_prefix.size() + m_rootBytes.size() + 2 + kept.size() + 6 * tail.size();
    // The buffer only grows, so lineView reuses one allocation across files; the surplus is cut
    // off by truncate at the end.
    if (out.size() < most)
        out.resize(most);
    char *const start = out.data();
    char *p = start;
    // Layout for root "/home/u/Docs" and file "/home/u/Docs/a.txt":
    // "/home/u/Docs/|/home/u/Docs/a.txt->Docs/a.txt".
    std::memcpy(p, m_prefix.constData(), size_t(m_prefix.size()));
    p += m_prefix.size();
    std::memcpy(p, m_rootBytes.constData(), size_t(m_rootBytes.size()));
    p += m_rootBytes.size();
    char *const tailStart = p;
    for (const QChar ch : tail) {
        const char16_t u = ch.unicode();
        // A line break in the tail would split the line, so no line is made.
        if (u < 0x80) {
            if (u == u'\n' || u == u'\r')
                return false;
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            // A surrogate (an escaped byte of a name, a character beyond the BMP): the whole path
            // goes through the name form, as it always did.
            const QByteArray path = RestoreListing::encodeLine(file);
            if (RestoreListing::holdsLineBreak(path))
                return false;
            // qMin keeps mid within the encoded path when that path is shorter than the base
            // bytes.
            out = m_prefix + path + "->" + path.mid(qMin(m_baseBytes, path.size()));
            return true;
        }
    }
    const qsizetype tailSize = p - tailStart;
    *p++ = '-';
    *p++ = '>';
    std::memcpy(p, kept.data(), size_t(kept.size()));
    p += kept.size();
    // The tail already written after the root is copied again after the kept part. memmove is
    // needed because the two ranges overlap when the tail is longer than "->" plus the kept part.
    std::memmove(p, tailStart, size_t(tailSize));
    p += tailSize;
    out.truncate(p - start);
    return true;
}

QByteArray ListingLineMaker::line(const QString &file) const
{
    QByteArray out;
    return build(file, out) ? out : QByteArray();
}

QByteArrayView ListingLineMaker::lineView(const QString &file)
{
    // Each call overwrites m_buffer, so the returned view holds only until the next call on this
    // maker.
    if (!build(file, m_buffer))
        return {};
    return m_buffer;
}

QString MakeListingLine(const QString &root, const QString &file)
{
    return platform::decodeFileName(ListingLineMaker(root).line(file));
}

ListingLine ParseListingLine(const QString &line, StoredPathMap *paths)
{
    ListingLine result;
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    // A line with no bar, or with a bar in first place, gives a result left invalid.
    if (bar <= 0)
        return result;
    QString root = line.left(bar);
    const QString rest = line.mid(bar + 1);

    // The file path ends with its offset: the arrow is the first "->" after which this holds, so a
    // folder name holding "->" does not cut the line at the wrong place.
    qsizetype arrow = rest.indexOf(QStringLiteral("->"));
    if (arrow < 0)
        return result;
    // Takes the first arrow whose following text also ends the text before it. For example, in
    // "/r/a->b->r/a->b", the arrow at index 4 fails and the one at index 7 passes. If no arrow
    // passes, the first one is kept.
    for (qsizetype p = arrow; p >= 0; p = rest.indexOf(QStringLiteral("->"), p + 1)) {
        const QStringView tail = QStringView(rest).mid(p + 2);
        if (!tail.isEmpty() && QStringView(rest).left(p).endsWith(tail)) {
            arrow = p;
            break;
        }
    }
    QString file = rest.left(arrow);
    QString offset = rest.mid(arrow + 2);
    if (offset.isEmpty() || file.isEmpty())
        return result;

    // Lines written on Windows hold drive or UNC paths. The root is mapped once, and when the file
    // starts with it (compared without case), only the tail is converted, so the file stays under
    // the mapped root.
    if (StoredPathMap::isWindowsPath(root)) {
        StoredPathMap local;
        // Without a caller's map, a local one is used and its drive lookups are discarded after
        // this line.
        StoredPathMap &map = paths ? *paths : local;
        const QString mappedRoot = map.map(root);
        if (file.startsWith(root, Qt::CaseInsensitive)) {
            QString tail = file.mid(root.size());
            tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
            file = mappedRoot + tail;
        } else {
            file = map.map(file);
        }
        root = mappedRoot;
        offset.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    root = withTrailingSeparator(root);
    result.file = file;
    result.zipOffset = offset;

    // A share root keeps the whole offset, which matches the empty kept part the maker writes for
    // it.
    if (isShareRoot(root)) {
        result.root = root;
        result.offset = offset;
        result.valid = true;
        return result;
    }
    // Otherwise the offset starts with the root folder's own name. The root is rebuilt as that
    // name under the root's parent: root "/home/u/Docs/" with offset "Docs/a.txt" gives root
    // "/home/u/Docs/" and offset "a.txt".
    const qsizetype slash = offset.indexOf(QLatin1Char('/'));
    // An offset with no folder part, or one starting with "/", leaves the result invalid.
    if (slash <= 0)
        return result;
    const QString first = offset.left(slash);
    const QString rootPath = withoutTrailingSeparators(root);
    const QString parent = rootPath.size() <= 1 ? rootPath : folderOf(rootPath);
    result.root = withTrailingSeparator(parent + first);
    result.offset = offset.mid(slash + 1);
    result.valid = !result.offset.isEmpty();
    return result;
}

bool IsSafeOffset(const QString &offset)
{
    // Rejects an empty offset, a leading separator, an embedded NUL, and a drive colon at index 1.
    if (offset.isEmpty() || isSeparator(offset.front()) || offset.contains(QChar(0)))
        return false;
    if (offset.size() >= 2 && offset.at(1) == QLatin1Char(':'))
        return false;
    qsizetype start = 0;
    // start runs up to size inclusive so the last part is checked too. Any empty part (from a
    // doubled or trailing separator), ".", or ".." fails, so every part must be a plain name.
    while (start <= offset.size()) {
        qsizetype end = start;
        while (end < offset.size() && !isSeparator(offset.at(end)))
            ++end;
        const QStringView part = QStringView(offset).mid(start, end - start);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

// --- the run's restore information -----------------------------------------------------------

QString SmartRelinkRestoreFiles(const QString &jobFile, const QString &folder)
{
    const QString current = shared::LastPathComponent(jobFile);
    QString old;
    {
        platform::IniFile ini(jobFile);
        if (!ini.exists())
            return {};
        // LastCopyName defaults to the current name, so a job with no record renames nothing.
        old = ini.readString(QStringLiteral("SmartRelink"), QStringLiteral("LastCopyName"), current);
    }
    if (old.trimmed().isEmpty())
        old = current;
    QString error;
    // The old base keeps its dot, so "Docs." matches "Docs.RG4" but not "Docs2.RG4". The check
    // size >= 2 requires a nonempty base name.
    const QString oldBase = baseNameOf(old) + QLatin1Char('.');
    const QString newBase = baseNameOf(current);
    if (old.compare(current, Qt::CaseInsensitive) != 0 && oldBase.size() >= 2 && !newBase.isEmpty()) {
        const QDir dir(folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (!name.startsWith(oldBase, Qt::CaseInsensitive))
                continue;
            // Each name keeps its ending from the dot onward: with old "Docs.sv4" and new
            // "Work.sv4", "Docs.RL4" becomes "Work.RL4".
            const QString renamed = newBase + name.mid(oldBase.size() - 1);
            // A file of the new name already there is never overwritten.
            if (QFileInfo::exists(dir.filePath(renamed)))
                continue;
            // Only the first failed rename is reported; the remaining renames still go ahead.
            if (!QFile::rename(dir.filePath(name), dir.filePath(renamed)) && error.isEmpty())
                error = QStringLiteral("Impossible de renommer \"%1\" en \"%2\".")
                            .arg(dir.filePath(name), dir.filePath(renamed));
        }
    }
    // The old name stays recorded while a file of it is left, so that the next run renames it
    // rather than leave the restore information of the earlier runs behind for good.
    if (!error.isEmpty() || !shared::JobFile::writeLastCopyName(jobFile, current, &error))
        return error;
    return {};
}

void RestoreInfoBegin(TDuvarelRec &rec, RestoreInfoState &state)
{
    // The state is reset even when restore information is off, so the later calls see it as
    // inactive.
    state = RestoreInfoState();
    TSvData &o = rec.options;
    if (!o.restore.use)
        return;
    const QString jobFile = o.internal.jobFilePath;
    const QString destination = withoutTrailingSeparators(rec.destination.trimmed());

    if (o.restore.smartRelink && !jobFile.isEmpty()) {
        const QString error = SmartRelinkRestoreFiles(jobFile, destination);
        if (!error.isEmpty())
            trace(rec, error, TraceKind::Error);
    }

    state.settingsPath = RestoreFileName(RestoreFileKind::Settings, jobFile, destination, &rec);
    // The settings folder may not exist yet, for example after variable expansion; it is created
    // here, and any failure shows up when the files are saved.
    QDir().mkpath(folderOf(state.settingsPath));
    // Settings are gathered in a registered temporary file and only copied over the real one in
    // RestoreInfoEnd, so a cancelled run leaves the previous settings file as it was.
    state.tempSettingsPath = platform::makeTempFileName(QStringLiteral("SV"));
    if (!state.tempSettingsPath.isEmpty())
        platform::registerTempFile(state.tempSettingsPath);
    state.listingPath =
        RestoreFileName(RestoreFileKind::Listing, jobFile, folderOf(state.settingsPath), &rec);

    // Where the files will be once the disc is burnt.
    QString shownDestination = destination;
    QString shownListing = state.listingPath;
    if (o.burn.use && !o.internal.burnerDrive.trimmed().isEmpty()) {
        QString drive = o.internal.burnerDrive.trimmed();
        // A bare letter such as "E" or "E:" becomes a drive path; any longer text is used as
        // given.
        if (drive.size() == 1 || (drive.size() == 2 && drive.at(1) == QLatin1Char(':')))
            drive = shared::MakeDrivePath(drive.at(0), QString());
        drive = withTrailingSeparator(drive);
        shownDestination = drive;
        shownListing = drive + shared::LastPathComponent(state.listingPath);
    }

    if (!state.tempSettingsPath.isEmpty()) {
        platform::IniFile ini(state.tempSettingsPath);
        const QString s = kRestoreSection;
        ini.writeString(s, QStringLiteral("Destination"), shownDestination);
        ini.writeString(s, QStringLiteral("Sources"), rec.source);
        ini.writeString(s, QStringLiteral("ListFile"), shownListing);
        ini.writeBool(s, QStringLiteral("Compressed"), o.zip.use);
        ini.writeBool(s, QStringLiteral("CProtected"), o.zip.protect);
        ini.writeString(s, QStringLiteral("CFileName"), o.zip.archiveName);
        ini.writeBool(s, QStringLiteral("Encrypted"), o.encrypt.use);
        ini.writeInteger(s, QStringLiteral("EncryptionMethod"), o.encrypt.method);
        // The strong method leaves beside the backup only its Argon2id verifier: an MD5 digest of
        // the password there would let anyone holding the medium test guesses at full speed.
        const bool strong = o.encrypt.use && o.encrypt.method == kStrongEncryptionMethod;
        QString hash;
        if (o.encrypt.use && !strong)
            hash = o.encrypt.hash.isEmpty() ? shared::JobFile::passwordDigest(o.encrypt.key) : o.encrypt.hash;
        ini.writeString(s, QStringLiteral("PasswordHash"), hash);
        if (strong) {
            const QString verifier = o.encrypt.verifier.isEmpty()
                                         ? shared::MakePasswordVerifier(o.encrypt.key)
                                         : o.encrypt.verifier;
            ini.writeString(s, QStringLiteral("PasswordVerifier"), verifier);
        }
        ini.writeBool(s, QStringLiteral("SaveRegistry"), o.registry.use);
        ini.writeString(s, QStringLiteral("RegistryFileName"),
                        o.registry.fileName.trimmed().isEmpty() ? kDefaultRegistryFileName
                                                                : o.registry.fileName);
        // Without it the run's restore information is not written at its end: the previous one
        // stays.
        QString error;
        if (!ini.save(&error))
            trace(rec, error, TraceKind::Error);
    }

    // Only the standard copy method loads the previous listing, whose lines are then added to and
    // removed from; other methods start from the listing as it was reset above.
    if (rec.method == CopyMethod::Standard) {
        QString error;
        if (!state.listing.load(state.listingPath, &error))
            trace(rec, error, TraceKind::Error);
    }

    // The chosen paths are written back into the options for the rest of the run.
    o.restore.settingsFile = state.settingsPath;
    o.restore.listingFile = state.listingPath;
    o.restore.baseName = baseNameOf(jobFile);
    state.active = true;
}

QString UnlistedFileText(const QString &file)
{
    return QStringLiteral("\"%1\" a été sauvegardé mais son nom contient un saut de ligne : il ne figure "
                          "pas dans la liste de restauration et devra être restauré à la main.")
        .arg(file);
}

QString RestoreInfoAddFile(const TDuvarelRec &rec, RestoreInfoState &state, const QString &root,
                           const QString &file)
{
    if (!state.active || !rec.options.restore.use)
        return {};
    // A line break would end the line inside the name and make the rest a line of its own: such
    // a file is backed up, never listed.
    if (file.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\r')))
        return UnlistedFileText(file);
    // The line maker is rebuilt only when the root changes, so a walk through one root encodes it
    // once.
    if (!state.lines || state.lines->root() != root)
        state.lines.emplace(root);
    state.listing.addBytes(state.lines->lineView(file));
    return {};
}

void RestoreInfoForgetFile(const TDuvarelRec &rec, RestoreInfoState &state, const QString &root,
                           const QString &file)
{
    if (!state.active || !rec.options.restore.use)
        return;
    if (!state.lines || state.lines->root() != root)
        state.lines.emplace(root);
    // The line is built exactly as it was when added, so the same bytes are found and removed.
    state.listing.removeBytes(state.lines->lineView(file));
}

QStringList RestoreInfoEnd(TDuvarelRec &rec, RestoreInfoState &state, EngineUi &ui, const RestoreInfoEnv &env)
{
    QStringList warnings;
    TSvData &o = rec.options;
    // "Ne pas sauvegarder le rapport de restauration (et conserver l'ancien)": the previous RG4
    // and RL4 stay as they are.
    const bool keepOld = o.internal.cancelNoRestoreInfo;
    // Nothing is written when restore information is off, when the old files are to be kept, or
    // when the run was cancelled; the temporary is still removed below.
    if (state.active && o.restore.use && !keepOld && !rec.run.cancelRequested) {
        const bool wait = o.internal.display.waitWindow;
        if (wait)
            ui.showWait(WaitKind::RestoreCopy);
        // An empty listing means no file was copied, so both restore files are deleted instead of
        // written.
        if (!state.listing.isEmpty()) {
            trace(rec, QStringLiteral("Copie du fichier SG4 de restauration..."), TraceKind::Phase);
            QFile temp(state.tempSettingsPath);
            if (temp.open(QIODevice::ReadOnly)) {
                const QByteArray settings = temp.readAll();
                temp.close();
                QString error;
                // Settings that did not change since the last run keep their file as it is.
                if (!holdsBytes(state.settingsPath, settings) &&
                    !writeAtomically(state.settingsPath, settings, &error))
                    trace(rec, error, TraceKind::Error);
            }
            trace(rec, QStringLiteral("Copie du fichier RL4 de restauration..."), TraceKind::Phase);
            QString error;
            if (!state.listing.save(state.listingPath, &error))
                trace(rec, error, TraceKind::Error);
            if (o.restore.copyLoader) {
                trace(rec, QStringLiteral("Copie d'Sarvio..."), TraceKind::Phase);
                const QString bundle = env.restorerBundle.isEmpty()
                                           ? RunningRestorerBundle(QCoreApplication::applicationDirPath())
                                           : env.restorerBundle;
                const QString folder = withoutTrailingSeparators(folderOf(state.settingsPath));
                // A disc to burn holds only its own folder: the bundle goes there.
                const QString shared = o.burn.use
                                           ? folder
                                           : SharedRestorerFolder(o.internal.rawDestination, folder,
                                                                  [&rec](const QString &text) {
                                                                      return expandPathVariables(text, &rec);
                                                                  });
                const RestorerCopyResult copied = CopyRestorer(bundle, folder, shared);
                if (!copied.warning.isEmpty()) {
                    trace(rec, copied.warning, TraceKind::Error);
                    // Restorer warnings are also returned, so close can add them to the report.
                    warnings << copied.warning;
                }
            }
        } else {
            trace(rec,
                  QStringLiteral(
                      "Aucun fichier n'a été copié, aucun fichier de restauration n'est sauvegardé."),
                  TraceKind::Phase);
            QFile::remove(state.settingsPath);
            QFile::remove(state.listingPath);
        }
        if (wait)
            ui.hideWait();
    }
    // This runs on every path, so the temporary file never outlives the run and the state ends
    // inactive.
    if (!state.tempSettingsPath.isEmpty()) {
        QFile::remove(state.tempSettingsPath);
        platform::unregisterTempFile(state.tempSettingsPath);
    }
    state.listing.clear();
    state.active = false;
    return warnings;
}

// --- the copy run's sink ---------------------------------------------------------------------

RestoreInfoRecorder::RestoreInfoRecorder(EngineUi &ui, RestoreInfoEnv env) : m_ui(ui), m_env(std::move(env))
{}

QString RestoreInfoRecorder::enterFile(const TDuvarelRec &rec, const QString &source, const QString &target)
{
    (void)target;
    // target is not used: the listing is keyed by the source path alone.
    if (!m_state.active)
        return {};
    if (const QString *root = rootOf(rec, source))
        return RestoreInfoAddFile(rec, m_state, *root, source);
    return {};
}

void RestoreInfoRecorder::forgetFile(const TDuvarelRec &rec, const QString &source)
{
    if (!m_state.active)
        return;
    if (const QString *root = rootOf(rec, source))
        RestoreInfoForgetFile(rec, m_state, *root, source);
}

const QString *RestoreInfoRecorder::rootOf(const TDuvarelRec &rec, const QString &source)
{
    // The root list is cached and recomputed only when the source text changes or the list is
    // empty.
    if (m_state.rootsOf != rec.source || m_state.roots.isEmpty()) {
        m_state.rootsOf = rec.source;
        m_state.roots = sourceFolders(rec);
    }
    // The deepest root holding the file is the one being walked. A file under no root (the
    // copy-back walk of a synchronisation) is not part of the backup.
    const QString *best = nullptr;
    for (const QString &root : std::as_const(m_state.roots)) {
        // A root must be followed by "/" in the path, so "/data" does not claim "/database/x",
        // while "/" holds every absolute path. When roots "/a" and "/a/b" both hold "/a/b/c",
        // "/a/b" is chosen.
        const bool under = root == QStringLiteral("/")
                               ? source.startsWith(QLatin1Char('/'))
                               : source.size() > root.size() && source.startsWith(root) &&
                                     source.at(root.size()) == QLatin1Char('/');
        if (under && (!best || root.size() > best->size()))
            best = &root;
    }
    return best;
}

void RestoreInfoRecorder::close(TDuvarelRec &rec, ReportSink &report)
{
    for (const QString &warning : RestoreInfoEnd(rec, m_state, m_ui, m_env))
        report.addLine(rec, warning, ReportLineKind::Warning);
}

RestoreInfoSink *RestoreInfoRunPhase::prepare(TDuvarelRec &rec)
{
    // The recorder uses the phase's own UI when one was given, and the shared instance otherwise.
    m_recorder = std::make_unique<RestoreInfoRecorder>(m_ui ? *m_ui : EngineUi::instance());
    m_recorder->begin(rec);
    return m_recorder.get();
}

void InstallRestoreInfoPhase(StoragePhases &phases)
{
    phases.restoreInfo = std::make_shared<RestoreInfoRunPhase>();
}

// --- versions --------------------------------------------------------------------------------

QStringList RestoreVersions(const QString &jobFile, const RestoreVersionsHooks &hooks)
{
    QStringList versions;
    TDuvarelRec rec;
    // A job that fails to load gives no versions.
    if (!loadJobForRun(jobFile, rec).isEmpty())
        return versions;
    // The hook can make the destination reachable before any file is checked.
    if (hooks.mountDestination)
        hooks.mountDestination(rec);
    StoredPathMap paths;
    const QString destination = rec.destination;
    // A dynamic destination has one possible folder per copy list entry; each existing settings
    // file is listed once, in entry order.
    if (shared::IsDynamicPath(destination)) {
        const QList<shared::CopyListEntry> entries = shared::JobFile::readCopyList(jobFile);
        for (const shared::CopyListEntry &entry : entries) {
            if (entry.folder.trimmed().isEmpty())
                continue;
            const QString settings =
                RestoreFileName(RestoreFileKind::Settings, jobFile, paths.map(entry.folder.trimmed()));
            if (QFileInfo(settings).isFile() && !versions.contains(settings))
                versions.append(settings);
        }
    } else {
        // The destination is expanded with the job's variables, then any stored Windows path is
        // mapped to a local folder.
        const QString folder = paths.map(expandPathVariables(destination.trimmed(), &rec));
        const QString settings = RestoreFileName(RestoreFileKind::Settings, jobFile, folder, &rec);
        if (QFileInfo(settings).isFile())
            versions.append(settings);
    }
    return versions;
}

} // namespace sv::engine

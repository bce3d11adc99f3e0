#include "RestoreEngine.h"

#include "RestorePaths.h"
#include "platform/Clock.h"
#include "engine/core/FileAttributes.h"
#include "engine/core/FileCopy.h"
#include "engine/core/TrayMessages.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/ZipArchive.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sv::engine {

namespace {

// Blocks of a restored plain copy: large enough that the system calls cost nothing next to the
// data, small enough that progress and a cancellation are seen several times a second. A whole
// number of cipher blocks, so an encrypted file is decrypted block by block as it is copied.
constexpr qint64 kCopyBlockSize = 1 << 20;
static_assert(kCopyBlockSize % kCryptBlockSize == 0);

// How many folder descriptors of the target's present folder chain stay open: the deepest ones.
// A path of thousands of levels is still reached (the shallower folders are opened again when the
// restore climbs back to them) without running out of descriptors.
constexpr qsizetype kHeldFolders = 64;

std::function<bool(const QString &, qint64)> g_writeSeam;

using namespace restorepaths;

QString folderOf(const QString &path)
{
    qsizetype i = path.size() - 1;
    while (i >= 0 && !isSeparator(path.at(i)))
        --i;
    return path.left(i + 1);
}

QString fileNameOf(const QString &path)
{
    return shared::LastPathComponent(path);
}

// Nanoseconds since the epoch of a file's last write.
qint64 mtimeNs(const FileStat &st)
{
    return st.mtimeSec * 1000000000LL + st.mtimeNsec;
}

// Lets the progress window's buttons work, at most every 50 ms.
void pumpEvents()
{
    static QElapsedTimer last;
    if (!last.isValid() || last.elapsed() >= 50) {
        QCoreApplication::processEvents();
        last.restart();
    }
}

// A descriptor closed when it goes out of scope.
struct Fd
{
    int fd = -1;
    Fd() = default;
    explicit Fd(int d) : fd(d) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a file of the backup for reading; a file deeper than the system's path limit is reached
// through its folders. O_NONBLOCK: a FIFO put in the backup's place returns at once (and is then
// refused as not being a file) instead of waiting for a writer.
int openBackedUp(const QString &path)
{
    const QByteArray native = FileAttributes::nativePath(path);
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    return FileAttributes::openLongPath(native, flags);
}

// The backed-up file open for reading, with its facts: false when it is missing or not a file.
bool openBackedUpFile(const QString &path, Fd &fd, struct ::stat &st)
{
    fd.fd = openBackedUp(path);
    if (fd.fd < 0)
        return false;
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// The MD5 digest of an open file from its start, decrypted first when `key` is given.
QByteArray digestOf(int fd, const QString *key)
{
    static std::vector<char> buffer(kCopyBlockSize);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const ssize_t n = readFull(fd, buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        if (key) {
            const QByteArray plain = CryptBytes(QByteArray(buffer.data(), n), *key, false);
            if (plain.size() != n)
                return {};
            hash.addData(plain);
        } else {
            hash.addData(QByteArrayView(buffer.data(), n));
        }
        pumpEvents();
        if (n < static_cast<ssize_t>(buffer.size()))
            break;
    }
    return hash.result();
}

QString digestError(const QString &path, int error)
{
    return QStringLiteral("Impossible de calculer la somme de contrôle de \"%1\" : %2")
        .arg(path, FileAttributes::systemErrorText(error));
}

// The hidden temporary name under which a file is written before it takes its name. A name may
// be 255 bytes, the longest a folder entry can be: the temporary name keeps only a short head of
// it (cut where a character begins), so it always fits.
QByteArray temporaryName(const QByteArray &name)
{
    qsizetype keep = std::min<qsizetype>(name.size(), 40);
    while (keep > 0 && keep < name.size() && (static_cast<uchar>(name.at(keep)) & 0xC0) == 0x80)
        --keep;
    return '.' + name.left(keep) + ".svtmp" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// Creates the temporary file beside `name` in the folder open as `dirFd`. Never through a link:
// O_EXCL refuses any existing entry, a link included.
int createTemporary(int dirFd, const QByteArray &name, QByteArray &temp)
{
    for (int tries = 0; tries < 8; ++tries) {
        temp = temporaryName(name);
        const int fd =
            ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Ends the copy into the temporary file `temp`: closed, then renamed over `name` when the copy
// (`ok`) and the close succeeded, else removed. The rename replaces whatever has the name, a link
// included, and never follows it.
bool commitTemporary(int dirFd, const QByteArray &temp, const QByteArray &name, int out, bool ok)
{
    if (::close(out) != 0)
        ok = false;
    if (ok)
        ok = ::renameat(dirFd, temp.constData(), dirFd, name.constData()) == 0;
    if (!ok)
        ::unlinkat(dirFd, temp.constData(), 0);
    return ok;
}

// The folder of a given path and the file's name in it, for the callers that name a file by its
// path (the folder itself is taken as given, links included).
bool openParent(const QString &path, Fd &dir, QByteArray &name)
{
    const QByteArray native = FileAttributes::nativePath(path);
    const qsizetype slash = native.lastIndexOf('/');
    name = native.mid(slash + 1);
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    if (name.isEmpty())
        return false;
    dir.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir.fd < 0 && errno == ENAMETOOLONG)
        dir.fd = FileAttributes::openByComponents(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, false);
    return dir.fd >= 0;
}

} // namespace

// The folders of the restore target, opened from the target root without following links: a
// folder of the target that was swapped for a link to somewhere else stops the file there
// instead of sending it through the link. The root itself (the folder the user chose, or the
// original source folder) is taken as it is, links included.
//
// Files come folder by folder, so the chain of the last folder stays open and the next folder
// reuses what it shares with it: a folder is looked up (or made) once, and a path of any depth is
// reached by openat() from its parent, never by its full path.
class RestoreTargetFolders
{
public:
    RestoreTargetFolders() = default;
    RestoreTargetFolders(const RestoreTargetFolders &) = delete;
    RestoreTargetFolders &operator=(const RestoreTargetFolders &) = delete;
    ~RestoreTargetFolders() { reset(); }

    // Forgets every open folder (a retry looks them up again).
    void reset()
    {
        truncate(0);
        if (m_rootFd >= 0)
            ::close(m_rootFd);
        m_rootFd = -1;
        m_root.clear();
    }

    // The folder `folders` below `root`, opened (made first when `create` and missing); the
    // descriptor stays owned here. -1 with errno set otherwise; `reached` then tells how many of
    // the names were opened (-1: the root itself failed).
    int open(const QByteArray &root, const QList<QByteArray> &folders, bool create, qsizetype *reached)
    {
        if (root != m_root) {
            reset();
            m_root = root;
        }
        if (m_rootFd < 0) {
            m_rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_rootFd < 0 && (errno == ENAMETOOLONG || (errno == ENOENT && create)))
                m_rootFd = FileAttributes::openByComponents(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC, create);
            if (m_rootFd < 0) {
                *reached = -1;
                return -1;
            }
        }
        qsizetype common = 0;
        const qsizetype held = static_cast<qsizetype>(m_levels.size());
        while (common < held && common < folders.size() && m_levels[common].name == folders.at(common))
            ++common;
        truncate(common);
        int parent = common == 0 ? m_rootFd : levelFd(common - 1);
        if (parent < 0) {
            const int error = errno;
            truncate(0);
            *reached = 0;
            errno = error;
            return -1;
        }
        for (qsizetype i = common; i < folders.size(); ++i) {
            const int fd = openChild(parent, folders.at(i), create);
            if (fd < 0) {
                *reached = i;
                return -1;
            }
            m_levels.push_back({folders.at(i), fd});
            if (i >= kHeldFolders)
                closeLevel(i - kHeldFolders);
            parent = fd;
        }
        *reached = folders.size();
        return parent;
    }

    // The folder open as `parent` holds `name` as something other than a folder (a link, a
    // file): what a failed open met.
    static bool isLinkAt(int parent, const QByteArray &name)
    {
        struct ::stat st;
        return ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }

    // The descriptor of the folder that holds level `level` (the root for level 0).
    int parentOf(qsizetype level) { return level == 0 ? m_rootFd : levelFd(level - 1); }

private:
    struct Level
    {
        QByteArray name;
        int fd = -1;
    };

    static int openChild(int parent, const QByteArray &name, bool create)
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent, name.constData(), flags);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(parent, name.constData(), 0777) != 0 && errno != EEXIST)
                return -1;
            fd = ::openat(parent, name.constData(), flags);
        }
        return fd;
    }

    void closeLevel(qsizetype i)
    {
        if (m_levels[i].fd >= 0)
            ::close(m_levels[i].fd);
        m_levels[i].fd = -1;
    }

    void truncate(qsizetype size)
    {
        for (qsizetype i = static_cast<qsizetype>(m_levels.size()) - 1; i >= size; --i)
            closeLevel(i);
        m_levels.resize(static_cast<size_t>(size));
    }

    // The descriptor of level `i`, opened again from its nearest open ancestor when it was let go.
    int levelFd(qsizetype i)
    {
        if (m_levels[i].fd >= 0)
            return m_levels[i].fd;
        qsizetype first = i;
        while (first > 0 && m_levels[first - 1].fd < 0)
            --first;
        int parent = first == 0 ? m_rootFd : m_levels[first - 1].fd;
        for (qsizetype l = first; l <= i; ++l) {
            const int fd = openChild(parent, m_levels[l].name, false);
            // Only the deepest levels stay open.
            if (l > first && l - 1 <= i - kHeldFolders)
                closeLevel(l - 1);
            if (fd < 0)
                return -1;
            m_levels[l].fd = fd;
            parent = fd;
        }
        return parent;
    }

    QByteArray m_root;
    int m_rootFd = -1;
    std::vector<Level> m_levels;
};

namespace {

const QString kUnreadableLine =
    QStringLiteral("La ligne de listing \"%1\" est illisible : elle n'est pas restaurée.");
const QString kNotFromASource =
    QStringLiteral("\"%1\" n'appartient à aucune source de la sauvegarde : il n'est pas restauré.");
const QString kOutsideItsFolder =
    QStringLiteral("\"%1\" sort du dossier de sa source : il n'est pas restauré.");
const QString kNoTargetFolder =
    QStringLiteral("\"%1\" n'a pas de dossier de restauration (\"%2\") : il n'est pas restauré.");

// Why the folder of a file could not be opened or made, for the report.
QString folderError(RestoreTargetFolders &folders, const QString &root, const QList<QByteArray> &path,
                    qsizetype reached, int error, const QString &relative)
{
    QString folder = withoutTrailingSeparators(root);
    for (qsizetype i = 0; i <= reached && i < path.size(); ++i)
        folder += QLatin1Char('/') + platform::decodeFileName(path.at(i));
    if (reached >= 0 && reached < path.size()) {
        const int parent = folders.parentOf(reached);
        if (parent >= 0 && RestoreTargetFolders::isLinkAt(parent, path.at(reached)))
            return QStringLiteral(
                       "Impossible de restaurer \"%1\" : \"%2\" est un lien symbolique dans la cible "
                       "de restauration, il n'est pas suivi.")
                .arg(relative, folder);
    }
    return QStringLiteral(
               "Impossible de restaurer \"%1\" : le dossier \"%2\" ne peut être ouvert ni créé (%3).")
        .arg(relative, folder, FileAttributes::systemErrorText(error));
}

} // namespace

// --- token and folder map ----------------------------------------------------------------------

bool ReadRestoreToken(const QString &settingsPath, TRestoreToken &token)
{
    platform::IniFile ini(settingsPath);
    if (!ini.exists())
        return false;
    StoredPathMap paths;
    const QString s = kRestoreSection;
    token.settingsPath = settingsPath;
    token.listingPath = paths.map(ini.readString(s, QStringLiteral("ListFile")).trimmed());
    token.compressed = ini.readBool(s, QStringLiteral("Compressed"), false);
    token.zipProtected = ini.readBool(s, QStringLiteral("CProtected"), false);
    token.archiveName = ini.readString(s, QStringLiteral("CFileName")).trimmed();
    if (token.archiveName.isEmpty())
        token.archiveName = kDefaultArchiveName;
    token.encrypted = ini.readBool(s, QStringLiteral("Encrypted"), false);
    token.passwordHash = ini.readString(s, QStringLiteral("PasswordHash"));
    token.encryptionMethod = 0;
    token.backupFolder =
        withoutTrailingSeparators(paths.map(ini.readString(s, QStringLiteral("Destination")).trimmed()));
    token.sources = withoutTrailingSeparators(ini.readString(s, QStringLiteral("Sources")).trimmed());
    token.restoreRegistry = ini.readBool(s, QStringLiteral("SaveRegistry"), false);
    token.registryFileName = ini.readString(s, QStringLiteral("RegistryFileName")).trimmed();
    if (token.registryFileName.isEmpty())
        token.registryFileName = kDefaultRegistryFileName;

    // A backup medium mounted elsewhere (or a burnt disc) carries its settings file beside the
    // backup: its own folder is then the backup folder.
    const QString own = withoutTrailingSeparators(folderOf(QFileInfo(settingsPath).absoluteFilePath()));
    if (!QFileInfo(token.backupFolder).isDir() && QFileInfo(own).isDir())
        token.backupFolder = own;
    if (!token.listingPath.isEmpty() && !QFileInfo(token.listingPath).isFile()) {
        const QString beside = withTrailingSeparator(own) + fileNameOf(token.listingPath);
        if (QFileInfo(beside).isFile())
            token.listingPath = beside;
    }
    return true;
}

void TRestoreFolderMap::add(const QString &root, const QString &target)
{
    const QString r = withTrailingSeparator(root.trimmed());
    const QString t = withTrailingSeparator(target.trimmed());
    if (r.isEmpty() || t.isEmpty())
        return;
    m_exact.insert(r, t);
    m_folded.insert(r.toLower(), t);
}

QString TRestoreFolderMap::targetFor(const QString &root) const
{
    const QString r = withTrailingSeparator(root);
    auto it = m_exact.constFind(r);
    if (it != m_exact.constEnd())
        return *it;
    auto folded = m_folded.constFind(r.toLower());
    if (folded != m_folded.constEnd())
        return *folded;
    return r;
}

// --- windows ---------------------------------------------------------------------------------

RestoreUi::RestoreUi(EngineUi *engine, CryptUi *crypt) : m_engine(engine), m_crypt(crypt) {}

RestoreUi::~RestoreUi() = default;

EngineUi &RestoreUi::engine() const
{
    return m_engine ? *m_engine : EngineUi::instance();
}

CryptUi &RestoreUi::crypt() const
{
    return m_crypt ? *m_crypt : CryptUi::instance();
}

MsgAnswer RestoreUi::messageBox(const QString &text, MsgIcon icon, MsgButtons buttons)
{
    return engine().messageBox(QStringLiteral("Sarvio"), text, icon, buttons);
}

int RestoreUi::abortRetryIgnore(const QString &text, bool warning, int unattended)
{
    engine().messageBox(QStringLiteral("Sarvio"), text, warning ? MsgIcon::Warning : MsgIcon::Error,
                        MsgButtons::Ok);
    return unattended;
}

bool RestoreUi::askPassword(QString *password, int wording)
{
    return crypt().askPassword(password, wording);
}

std::unique_ptr<RestoreProgress> RestoreUi::progressWindow()
{
    return std::make_unique<RestoreProgress>();
}

QString RestoreUi::openFileDialog(const QString &title, const QString &filter)
{
    return engine().openFileDialog(title, filter, QString());
}

void RestoreUi::trayMessage(const QString &text)
{
    sendTrayMessage(2, text);
}

void RestoreUi::finalPause()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// --- engine ----------------------------------------------------------------------------------

RestoreEngine::RestoreEngine(RestoreUi &ui) : m_ui(ui)
{
    initialiseForRun(m_rec, Clock::now());
    m_progress = std::make_unique<RestoreProgress>();
}

RestoreEngine::~RestoreEngine() = default;

void RestoreEngine::setWriteSeam(std::function<bool(const QString &, qint64)> seam)
{
    g_writeSeam = std::move(seam);
}

bool RestoreEngine::stopRequested() const
{
    return m_rec.run.cancelRequested || (m_progress && m_progress->cancelRequested());
}

bool RestoreEngine::openArchive(const QString &path, const QString &zipPassword, QString *error)
{
    m_archive = std::make_unique<ZipArchive>();
    if (!zipPassword.isEmpty())
        m_archive->setReadPassword(ZipArchive::passwordBytes(zipPassword));
    const QString failure = m_archive->open(path, ZipArchive::OpenMode::ReadOnly);
    if (!failure.isEmpty()) {
        m_archive.reset();
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool RestoreEngine::askAndCheckPassword(const TRestoreToken &token)
{
    for (;;) {
        QString password;
        if (!m_ui.askPassword(&password, PasswordForFiles))
            return false;
        const QString digest = shared::JobFile::passwordDigest(password);
        bool accept = digest.trimmed().toLower() == token.passwordHash.trimmed().toLower();
        if (!accept) {
            const int answer = m_ui.abortRetryIgnore(
                QStringLiteral(
                    "Le mot de passe entré ne peut être vérifié par Sarvio.\r\nIl semble être erroné."),
                true, DialogAbort);
            if (answer == DialogAbort)
                return false;
            if (answer == DialogRetry)
                continue;
            accept = true;
        }
        m_rec.options.encrypt.use = true;
        m_rec.options.encrypt.method = 0;
        m_rec.options.encrypt.key = password;
        m_rec.options.encrypt.hash = digest;
        return true;
    }
}

bool RestoreEngine::copyInto(int dirFd, const QByteArray &name, const QString &target,
                             const QString &backedUp, bool keepMode, bool decrypt)
{
    m_progress->setFilePercent(0);
    Fd in;
    struct ::stat st;
    if (!openBackedUpFile(backedUp, in, st))
        return false;
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const FileStat sourceStat = FileAttributes::fromStat(st);
    QByteArray temp;
    const int out = createTemporary(dirFd, name, temp);
    if (out < 0)
        return false;

    const qint64 size = st.st_size;
    // Plain reads and writes for an encrypted backup (decrypted block by block on its way) and
    // under the test seam that watches each block; otherwise the kernel copies the blocks.
    FileCopySteps steps;
    steps.blockSize = kCopyBlockSize;
    if (g_writeSeam || decrypt) {
        steps.transform = [&](char *data, qint64 n, qint64 offset) {
            if (g_writeSeam && !g_writeSeam(target, offset))
                return false;
            if (!decrypt)
                return true;
            const QByteArray plain = CryptBytes(QByteArray(data, n), m_rec.options.encrypt.key, false);
            if (plain.size() != n)
                return false;
            std::memcpy(data, plain.constData(), static_cast<size_t>(n));
            return true;
        };
    }
    steps.afterBlock = [&](qint64 copied) {
        if (size > 0)
            m_progress->setFilePercent(static_cast<int>(std::min<qint64>(100, copied * 100 / size)));
        pumpEvents();
        return !stopRequested();
    };
    bool ok = copyFileBlocks(in.fd, out, steps).outcome == FileCopyResult::Outcome::Complete;
    if (ok)
        ok = finishOpenCopy(out, sourceStat, false,
                            keepMode ? std::optional<mode_t>(sourceStat.mode) : std::nullopt);
    return commitTemporary(dirFd, temp, name, out, ok);
}

bool RestoreEngine::extractInto(int dirFd, const QByteArray &name, const QString &target,
                                const QString &entry)
{
    if (!m_archive)
        return false;
    QString entryName = entry;
    entryName.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qint64 index = m_archive->locate(entryName);
    if (index < 0)
        return false;
    ZipArchive::EntryInfo info;
    if (!m_archive->entryInfo(index, &info) || info.isDir)
        return false;

    m_progress->setFilePercent(0);
    QByteArray temp;
    const int out = createTemporary(dirFd, name, temp);
    if (out < 0)
        return false;
    qint64 done = 0;
    QString error;
    bool ok = m_archive->readEntry(
        index,
        [&](const char *data, qint64 size) {
            if (g_writeSeam && !g_writeSeam(target, done))
                return false;
            if (!FileAttributes::writeAll(out, data, size))
                return false;
            done += size;
            if (info.size > 0)
                m_progress->setFilePercent(static_cast<int>(std::min<qint64>(100, done * 100 / info.size)));
            pumpEvents();
            return !stopRequested();
        },
        &error);
    if (ok && info.mtimeSec > 0) {
        FileStat times;
        times.mtimeSec = info.mtimeSec;
        times.atimeSec = info.mtimeSec;
        FileAttributes::copyTimes(out, times);
    }
    return commitTemporary(dirFd, temp, name, out, ok);
}

bool RestoreEngine::restoreCopyFile(const QString &backedUp, const QString &target, bool keepMode)
{
    Fd dir;
    QByteArray name;
    return openParent(target, dir, name) && copyInto(dir.fd, name, target, backedUp, keepMode, false);
}

bool RestoreEngine::restoreExtract(const QString &target, const QString &entry)
{
    Fd dir;
    QByteArray name;
    return openParent(target, dir, name) && extractInto(dir.fd, name, target, entry);
}

int RestoreEngine::restoreDecide(const QString &entry, const QString &backedUp, const QString &target,
                                 const TRestoreToken &token)
{
    Fd dir;
    QByteArray name;
    if (!openParent(target, dir, name))
        dir.fd = -1;
    return decideAt(entry, backedUp, dir.fd, name, target, token);
}

int RestoreEngine::decideAt(const QString &entry, const QString &backedUp, int dirFd, const QByteArray &name,
                            const QString &target, const TRestoreToken &token)
{
    // The target is looked at in its folder, itself: a link in its place is an entry of its own
    // (the restore replaces it), never the file it points to.
    const FileStat t = dirFd >= 0 ? FileAttributes::statAt(dirFd, name, false) : FileStat();
    const bool targetExists = t.exists && !t.isDir;
    if ((token.restoreMode == 1 && !targetExists) || (token.restoreMode == 2 && targetExists))
        return RestoreSkip;

    // The digest of the target's present content (empty with `error` set when it cannot be read).
    const auto targetDigest = [&](QString *error) -> QByteArray {
        Fd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct ::stat st;
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            *error = digestError(target, fd.fd < 0 ? errno : EINVAL);
            return {};
        }
        ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
        const QByteArray digest = digestOf(fd.fd, nullptr);
        if (digest.isEmpty())
            *error = digestError(target, errno);
        return digest;
    };

    int result = RestoreDoIt;
    // The restored file takes the target's name by a rename, so a read-only target needs no
    // change here: it is replaced only when the restore really happens.
    if (targetExists && !t.isSymlink && !token.overwriteReadOnly && FileAttributes::isReadOnly(t.mode)) {
        result = RestoreCantRestore;
        if (token.messageIfCantRestore) {
            const MsgAnswer answer = m_ui.messageBox(
                QStringLiteral(
                    "Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier de destination existe déjà "
                    "et ne peut être écrasé.\r\nContinuer ?")
                    .arg(backedUp),
                MsgIcon::Warning, MsgButtons::YesNo);
            result = answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
        }
    }

    if (token.compressed) {
        QString entryName = entry;
        entryName.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qint64 index = m_archive ? m_archive->locate(entryName) : -1;
        ZipArchive::EntryInfo info;
        if (index < 0 || !m_archive->entryInfo(index, &info) || info.isDir) {
            if (!token.messageIfMissing)
                return RestoreCantRestore;
            const MsgAnswer answer = m_ui.messageBox(
                QStringLiteral(
                    "Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier n'est plus présent dans "
                    "l'archive de sauvegarde.\r\nContinuer ?")
                    .arg(fileNameOf(backedUp)),
                MsgIcon::Warning, MsgButtons::YesNo);
            return answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
        }
        // DOS times have a two-second resolution: times are compared at that resolution.
        const qint64 entrySec = FileAttributes::evenSeconds(info.mtimeSec);
        const qint64 targetSec = FileAttributes::evenSeconds(t.mtimeSec);
        switch (token.constraint) {
        case 1:
            if (targetExists && t.isFile && t.size == info.size) {
                QString error;
                const QByteArray plain = targetDigest(&error);
                QCryptographicHash hash(QCryptographicHash::Md5);
                const bool read = !plain.isEmpty() && m_archive->readEntry(
                                                          index,
                                                          [&](const char *data, qint64 size) {
                                                              hash.addData(QByteArrayView(data, size));
                                                              return true;
                                                          },
                                                          &error);
                if (read && hash.result() == plain)
                    return RestoreSkip;
            }
            break;
        case 2:
            if (targetExists && entrySec >= targetSec)
                return RestoreSkip;
            break;
        case 3:
            if (targetExists && targetSec >= entrySec)
                return RestoreSkip;
            break;
        default:
            break;
        }
        return result;
    }

    Fd backup;
    struct ::stat bst;
    if (!openBackedUpFile(backedUp, backup, bst)) {
        if (!token.messageIfMissing)
            return RestoreCantRestore;
        const MsgAnswer answer = m_ui.messageBox(
            QStringLiteral("Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier n'est plus présent dans le "
                           "répertoire de restauration.\r\nContinuer ?")
                .arg(backedUp),
            MsgIcon::Warning, MsgButtons::YesNo);
        return answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
    }
    const FileStat b = FileAttributes::fromStat(bst);
    switch (token.constraint) {
    case 1:
        // A target that does not exist differs from anything: nothing to compare. An encrypted
        // copy is compared by its decrypted content.
        if (targetExists) {
            QString error;
            const QByteArray left =
                digestOf(backup.fd, token.encrypted ? &m_rec.options.encrypt.key : nullptr);
            if (left.isEmpty())
                error = digestError(backedUp, errno);
            const QByteArray right = left.isEmpty() ? QByteArray() : targetDigest(&error);
            if (left.isEmpty() || right.isEmpty())
                m_ui.messageBox(error, MsgIcon::Warning, MsgButtons::Ok);
            else if (left == right)
                return RestoreSkip;
        }
        break;
    case 2:
        if (targetExists && mtimeNs(b) >= mtimeNs(t))
            return RestoreSkip;
        break;
    case 3:
        if (targetExists && mtimeNs(t) >= mtimeNs(b))
            return RestoreSkip;
        break;
    default:
        break;
    }
    return result;
}
bool RestoreEngine::restoreRegistry(const TRestoreToken &token)
{
    QString file = withTrailingSeparator(folderOf(token.settingsPath)) + token.registryFileName;
    if (!QFileInfo(file).isFile()) {
        const MsgAnswer answer = m_ui.messageBox(
            QStringLiteral("Impossible de restaurer le registre car le fichier contenant les \r\ndonnées à "
                           "appliquer est introuvable.\r\nSouhaitez-vous le sélectionner manuellement ?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer != MsgAnswer::Yes)
            return false;
        file = m_ui.openFileDialog(QStringLiteral("Restauration du registre"),
                                   QStringLiteral("Extraits du registre (*.reg) |*.reg"));
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return false;
    }
    platform::Registry registry;
    QString error;
    return platform::importFile(registry, file, &error);
}

void RestoreEngine::progressLine(int decision, const QString &target)
{
    QString text;
    const QString name = fileNameOf(target);
    switch (decision) {
    case RestoreSkip:
        text = QStringLiteral("Le fichier \"%1\" ne correspond pas au critère de copie, il a été passé.")
                   .arg(name);
        break;
    case RestoreDoIt:
        text = QStringLiteral("Le fichier \"%1\" a été correctement restauré.").arg(name);
        break;
    default:
        text = QStringLiteral("Impossible de restaurer \"%1\".").arg(name);
        break;
    }
    m_progress->addLine(Clock::now(), text, decision);
}

namespace {

// The job's source folders as the restore settings name them: the only roots a listing line may
// be restored under. A listing is a plain text beside the backup; a line naming any other root
// (or a root's neighbour through its offset) would otherwise write wherever it says.
class RestoreSources
{
public:
    struct Source
    {
        QString key;             // mapped, with a trailing "/"
        bool baseIsSelf = false; // "/" or a drive root: offsets start below the source itself
    };

    RestoreSources(const QString &sources, StoredPathMap &paths)
    {
        const QStringList items = shared::SplitList(sources, QLatin1Char('|'));
        for (const QString &item : items) {
            if (item.isEmpty())
                continue;
            Source source;
            source.key = withTrailingSeparator(withoutTrailingSeparators(paths.map(item)));
            source.baseIsSelf = source.key == QStringLiteral("/") || isDriveRoot(item);
            const qsizetype at = m_sources.size();
            m_sources.append(source);
            m_exact.insert(source.key, at);
            // Folders recorded by the Windows version are named without regard to case.
            if (StoredPathMap::isWindowsPath(item))
                m_folded.insert(source.key.toLower(), at);
        }
    }

    // The source a line belongs to and the file's path below that source; nullptr when the line
    // belongs to none.
    const Source *find(const QString &rawLine, const ListingLine &line, StoredPathMap &paths,
                       QString *relative) const
    {
        if (const Source *s = lookup(line.root); s && !s->baseIsSelf) {
            *relative = line.offset;
            return s;
        }
        // For "/" and drive roots the offset is relative to the root itself, not to its parent.
        const QString raw = withTrailingSeparator(
            withoutTrailingSeparators(paths.map(rawLine.left(rawLine.indexOf(QLatin1Char('|'))))));
        if (const Source *s = lookup(raw); s && s->baseIsSelf) {
            *relative = line.zipOffset;
            return s;
        }
        return nullptr;
    }

private:
    static bool isDriveRoot(const QString &path)
    {
        return (path.size() == 2 || (path.size() == 3 && isSeparator(path.at(2)))) && path.at(0).isLetter() &&
               path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':');
    }

    const Source *lookup(const QString &root) const
    {
        auto it = m_exact.constFind(root);
        if (it == m_exact.constEnd()) {
            it = m_folded.constFind(root.toLower());
            if (it == m_folded.constEnd())
                return nullptr;
        }
        return &m_sources.at(*it);
    }

    QList<Source> m_sources;
    QHash<QString, qsizetype> m_exact;
    QHash<QString, qsizetype> m_folded;
};

} // namespace
bool RestoreEngine::restoreRun(TRestoreToken &token, const TRestoreFolderMap &folders, TRestoreResult &result)
{
    result = TRestoreResult();
    initialiseForRun(m_rec, Clock::now());
    m_rec.run.reset();
    m_rec.options.encrypt = TEncryptOpts();
    m_rec.options.encrypt.use = token.encrypted;
    m_progress = m_ui.progressWindow();
    m_archive.reset();
    m_ui.showWait(8);

    QString tempArchive;
    bool cancelled = false;
    bool allProcessed = false;

    auto finishRun = [&]() {
        if (!tempArchive.isEmpty()) {
            QFile::remove(tempArchive);
            platform::unregisterTempFile(tempArchive);
        }
        m_archive.reset();
        m_ui.finalPause();
        if (cancelled)
            m_ui.trayMessage(QStringLiteral("La restauration a été annulée."));
        m_ui.trayMessage(
            QStringLiteral("L'opération est terminée. %1 fichiers ont été restaurés.").arg(result.restored));
        m_progress = std::make_unique<RestoreProgress>();
        result.cancelled = cancelled;
        result.success = allProcessed && !cancelled && result.failed == 0;
        return result.success;
    };

    if (token.compressed) {
        const QString archive = withTrailingSeparator(token.backupFolder) + token.archiveName;
        if (!QFileInfo(archive).isFile()) {
            m_ui.hideWait();
            m_ui.messageBox(QStringLiteral("L'archive source : \"%1\" est introuvable.").arg(archive),
                            MsgIcon::Error, MsgButtons::Ok);
            return finishRun();
        }
        QString toOpen = archive;
        if (token.encrypted) {
            // The backup is never changed: the archive is decrypted in a temporary copy.
            tempArchive = platform::makeTempFileName(QStringLiteral("SV"), QStringLiteral(".zip"));
            if (!tempArchive.isEmpty()) {
                platform::registerTempFile(tempArchive);
                QFile::remove(tempArchive);
            }
            if (tempArchive.isEmpty() || !restoreCopyFile(archive, tempArchive)) {
                cancelled = true;
                m_ui.hideWait();
                m_ui.messageBox(
                    QStringLiteral("Impossible de charger l'archive de restauration. Le fichier est "
                                   "sans doute endommagé."),
                    MsgIcon::Error, MsgButtons::Ok);
                return finishRun();
            }
            if (!askAndCheckPassword(token)) {
                cancelled = true;
            } else {
                QString error;
                CryptFileInPlace(tempArchive, m_rec, false, true, &error, &m_ui.crypt());
                if (m_rec.run.cancelRequested || !error.isEmpty())
                    cancelled = true;
                toOpen = tempArchive;
            }
        }
        QString zipPassword;
        if (!cancelled && token.zipProtected) {
            if (!m_ui.askPassword(&zipPassword, PasswordForZip))
                cancelled = true;
        }
        if (!cancelled) {
            token.archiveName = archive;
            if (!openArchive(toOpen, zipPassword)) {
                m_ui.hideWait();
                m_ui.messageBox(
                    token.encrypted
                        ? QStringLiteral("Impossible de charger l'archive de restauration. Le mot de "
                                         "passe est sans doute invalide.")
                        : QStringLiteral("Impossible de charger l'archive de restauration. Le fichier "
                                         "est sans doute endommagé."),
                    MsgIcon::Error, MsgButtons::Ok);
                cancelled = true;
            }
        }
    } else if (token.encrypted) {
        if (!askAndCheckPassword(token))
            cancelled = true;
    }

    m_ui.hideWait();
    if (cancelled)
        return finishRun();

    m_ui.trayMessage(QStringLiteral("Début de la restauration..."));
    if (token.restoreRegistry && token.registryChosen && !restoreRegistry(token)) {
        const MsgAnswer answer = m_ui.messageBox(
            QStringLiteral("Impossible de restaurer le registre.\r\nRestaurer les fichiers ?"),
            MsgIcon::Question, MsgButtons::YesNo);
        if (answer != MsgAnswer::Yes)
            return finishRun();
    }

    const QStringList lines = RestoreListing::readLines(token.listingPath);
    m_progress->setTotalPercent(0);
    const double step = lines.isEmpty() ? 0.0 : 100.0 / static_cast<double>(lines.size());
    StoredPathMap paths;
    const RestoreSources sources(token.sources, paths);
    const QString backupFolder = withTrailingSeparator(token.backupFolder);
    RestoreTargetFolders targetFolders;

    auto fail = [&](const QString &offset) {
        ++result.failed;
        result.failedFiles.append(offset);
    };
    // A file refused before anything is written: failed, with the reason in the report.
    auto refuse = [&](const QString &offset, const QString &why) {
        fail(offset);
        result.notes.append(why);
        progressLine(RestoreCantRestore, offset);
    };

    qsizetype index = 0;
    for (; index < lines.size(); ++index) {
        if (m_progress->cancelRequested()) {
            cancelled = true;
            break;
        }
        const QString &rawLine = lines.at(index);
        const ListingLine line = ParseListingLine(rawLine, &paths);
        m_progress->setTotalPercent(static_cast<int>(std::lround(step * static_cast<double>(index))));

        // Nothing may be written outside the chosen target folders: a line is restored only below
        // the folder one of the backup's sources goes to, and only by a path that stays there.
        if (!line.valid) {
            refuse(rawLine, kUnreadableLine.arg(rawLine));
            continue;
        }
        QString relative;
        const RestoreSources::Source *source = sources.find(rawLine, line, paths, &relative);
        if (!source) {
            refuse(line.file, kNotFromASource.arg(line.file));
            continue;
        }
        if (!IsSafeOffset(relative) || !IsSafeOffset(line.offset) || !IsSafeOffset(line.zipOffset)) {
            refuse(relative, kOutsideItsFolder.arg(line.file));
            continue;
        }
        const QString targetRoot = folders.targetFor(source->key);
        if (!targetRoot.startsWith(QLatin1Char('/'))) {
            refuse(relative, kNoTargetFolder.arg(line.file, targetRoot));
            continue;
        }
        const QString backedUp = backupFolder +
                                 shared::LastPathComponent(withoutTrailingSeparators(line.root)) +
                                 QLatin1Char('/') + line.offset;
        const QString target = withTrailingSeparator(targetRoot) + relative;
        // The target's folders by name, in the system's bytes: the file is reached through them.
        const QByteArray rootNative = FileAttributes::nativePath(targetRoot);
        QList<QByteArray> targetPath = FileAttributes::nativePath(relative).split('/');
        const QByteArray name = targetPath.takeLast();

        qsizetype reached = 0;
        const int existingFolder = targetFolders.open(rootNative, targetPath, false, &reached);
        const int decision = decideAt(token.compressed ? line.zipOffset : line.offset, backedUp,
                                      existingFolder, name, target, token);
        if (m_rec.run.cancelRequested) {
            cancelled = true;
            break;
        }
        bool stop = false;
        if (decision == RestoreSkip) {
            ++result.skipped;
        } else if (decision == RestoreDoIt) {
            for (;;) {
                // Files come folder by folder: the folder is made once, not looked up per file.
                const int folderFd = targetFolders.open(rootNative, targetPath, true, &reached);
                bool ok = false;
                if (folderFd < 0) {
                    result.notes.append(
                        folderError(targetFolders, targetRoot, targetPath, reached, errno, relative));
                } else if (token.compressed) {
                    ok = extractInto(folderFd, name, target, line.zipOffset);
                } else {
                    ok = copyInto(folderFd, name, target, backedUp, token.keepAttributes, token.encrypted);
                }
                if (stopRequested()) {
                    cancelled = true;
                    stop = true;
                    break;
                }
                if (ok) {
                    ++result.restored;
                    break;
                }
                targetFolders.reset(); // a retry looks the folders up again should they have changed
                const int answer =
                    token.messageIfCantRestore
                        ? m_ui.abortRetryIgnore(
                              QStringLiteral("Impossible de copier \"%1\" vers \"%2\".\r\nRetenter ?")
                                  .arg(backedUp, target),
                              false, DialogIgnore)
                        : DialogIgnore;
                if (answer == DialogRetry) {
                    if (folderFd < 0)
                        result.notes.removeLast();
                    continue;
                }
                fail(relative);
                if (answer == DialogAbort) {
                    m_rec.run.cancelRequested = true;
                    cancelled = true;
                    stop = true;
                }
                break;
            }
        } else {
            fail(relative);
            if (decision == RestoreStopAll) {
                cancelled = true;
                stop = true;
            }
        }
        m_progress->setCounterText(QStringLiteral("Fichiers restaurés : %1").arg(result.restored));
        progressLine(decision == RestoreStopAll ? RestoreCantRestore : decision, target);
        pumpEvents();
        if (stop) {
            ++index;
            break;
        }
    }
    allProcessed = !cancelled && index >= lines.size();
    if (allProcessed)
        m_progress->setTotalPercent(100);
    return finishRun();
}

// --- report ----------------------------------------------------------------------------------

int RestoreSuccessRate(const TRestoreResult &result)
{
    const int total = result.failed + result.skipped + result.restored;
    if (result.failed == 0 || total == 0)
        return 100;
    return 100 - (result.failed * 100) / total;
}

QString RestoreReportText(const TRestoreResult &result)
{
    return QStringLiteral(
               "Fichiers restaurés : %1\nFichiers ne correspondant pas aux critères de restauration : "
               "%2\nFichiers n'ayant pu être restaurés : %3\nTaux de succès : %4%\nListe des fichiers "
               "n'ayant pu être restaurés :\n(les fichiers sont listés par rapport à leur répertoire "
               "relatif de restauration)\n----------------------------------------------------\n%5")
               .arg(result.restored)
               .arg(result.skipped)
               .arg(result.failed)
               .arg(RestoreSuccessRate(result))
               .arg(result.failedFiles.join(QLatin1Char('\n')))
           // The reasons that are not a plain failed copy (a refused listing line, a link in the way).
           + (result.notes.isEmpty()
                  ? QString()
                  : QStringLiteral("\n----------------------------------------------------\n") +
                        result.notes.join(QLatin1Char('\n')));
}

} // namespace sv::engine

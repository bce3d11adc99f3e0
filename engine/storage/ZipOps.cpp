#include "ZipOps.h"

#include "Crypt.h"
#include "CryptArchiveCipher.h"
#include "ZipSaveWindow.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/FileAttributes.h"
#include "engine/core/SourceWalker.h"
#include "platform/FileNames.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace sv::engine {

const QString kZipInvalidArchiveWarning = QStringLiteral(
    "L'archive ZIP contenant l'ancienne version de vos documents \r\nest invalide.\r\n* L'archive peut être "
    "corrompue,\r\n* L'archive est déjà ouverte ou en cours d'utilisation,\r\n* Si l'archive est encryptée, "
    "le "
    "mot de passe ayant servi à son \r\ncryptage est différent de celui actuellement en service pour "
    "\r\ncette "
    "copie.\r\nCliquez sur OK pour continuer et regénérer l'archive, Annuler \r\npour quitter.");
const QString kZipDiskFullMessage = QStringLiteral(
    "Il n'y a plus assez de place sur le périphérique cible pour \r\nenregistrer l'archive ZIP. La copie va "
    "être annulée.");
const QString kZipSavingLabel =
    QStringLiteral("<b>Veuillez patienter pendant la sauvegarde de l'archive compressée...</b>");
const QString kZipMovingLabel =
    QStringLiteral("<b>Veuillez patienter pendant que l'archive est déplacée...</b>");
const QString kZipSourceOpenMessage =
    QStringLiteral("Impossible d'accèder au fichier source. Le disque source n'est peut-être pas connecté, "
                   "pas prêt, protégé "
                   "en écriture, ou actuellement utilisé par Windows ou un autre programme.");
const QString kZipWrongKey = QStringLiteral(
    "L'archive ZIP \"%1\" ne peut pas être décryptée avec le mot de passe de cette copie : elle a été "
    "cryptée avec un autre mot de passe, ou elle est endommagée. Elle est laissée intacte et la copie est "
    "arrêtée. Rétablissez l'ancien mot de passe, ou déplacez l'archive pour en créer une nouvelle.");
const QString kZipWasPlain = QStringLiteral(
    "L'archive ZIP \"%1\" n'était pas cryptée : elle est relue telle quelle et sera enregistrée cryptée.");

namespace {

// The private folders that hold the plain copy of an encrypted archive: ".svzip-<pid>-XXXXXX".
const QString kPrivatePrefix = QStringLiteral(".svzip-");

const QString kSourceOpenWarning = QStringLiteral(
    "Impossible d'accèder à la source de copie \"%1\". Le fichier est peut être ouvert par une autre "
    "application.");
const QString kChecksumWarning = QStringLiteral(
    "Impossible de calculer la somme de contrôle pour %1. Le fichier doit être ouvert. La copie est forcée.");
const QString kSystemErrorFormat = QStringLiteral("%1 <br>Windows a renvoyé l'erreur suivante : %2.");
const QString kObsoleteLine = QStringLiteral("\"%1\" a été supprimé car il était obsolète.");
const QString kLostAtSave = QStringLiteral(
    "\"%1\" n'a pu être ajouté à l'archive ZIP : le fichier a disparu ou ne peut plus être lu.");
const QString kSaveFailed = QStringLiteral("Impossible d'enregistrer l'archive ZIP \"%1\" : %2");
const QString kMoveFailed =
    QStringLiteral("Impossible de copier l'archive ZIP \"%1\" vers \"%2\". L'archive reste dans \"%3\".");
const QString kNoCipher = QStringLiteral("Le module de cryptage n'est pas disponible.");
constexpr qint64 kAnalysisThreshold = 1048576;
constexpr qint64 kBlock = 256 * 1024;
// A save that fails because some queued files vanished meanwhile is tried again without them.
constexpr int kSaveAttempts = 3;

QString stripTrailingSeparators(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

QString fileNameOf(const QString &path)
{
    return shared::LastPathComponent(path);
}

// The file can be opened for reading now: a regular file (after links), readable by us. Opened
// without blocking so that a FIFO put in its place cannot hang the run.
bool canRead(const QString &path, int *error, qint64 *size = nullptr, qint64 *mtimeSec = nullptr)
{
    const int fd =
        FileAttributes::openLongPath(FileAttributes::nativePath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    *error = ok ? 0 : EINVAL;
    if (ok && size)
        *size = st.st_size;
    if (ok && mtimeSec)
        *mtimeSec = st.st_mtim.tv_sec;
    ::close(fd);
    return ok;
}

// MD5 of a file read in blocks; empty when it cannot be read. Opened by its bytes, like every
// source file: its name need not be UTF-8.
QByteArray fileDigest(const QString &path)
{
    const int fd =
        FileAttributes::openLongPath(FileAttributes::nativePath(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<char> buffer(kBlock);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), n));
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    ::close(fd);
    return hash.result();
}

bool isNetworkShareRoot(const QString &root)
{
    for (const QChar sep : {QLatin1Char('/'), QLatin1Char('\\')}) {
        const QString lead = QString(2, sep);
        if (!root.startsWith(lead))
            continue;
        const QStringList parts = root.mid(2).split(sep, Qt::SkipEmptyParts);
        return parts.size() == 2;
    }
    return false;
}

} // namespace

// --- the archive cipher ------------------------------------------------------------------------

QString ArchiveCipher::cryptFile(const QString &from, const QString &to, TDuvarelRec &rec, bool encrypt)
{
    const QString temp = QFileInfo(to).path() + QLatin1Char('/') + kCryptTempPrefix +
                         QString::number(::getpid()) + QStringLiteral("-copy");
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return QStringLiteral("Impossible de lire le fichier \"%1\".").arg(fileNameOf(from));
    QString error = cryptFileInPlace(temp, rec, encrypt);
    if (error.isEmpty() && ::rename(FileAttributes::nativePath(temp).constData(),
                                    FileAttributes::nativePath(to).constData()) != 0)
        error = QStringLiteral("Impossible d'écrire le fichier \"%1\".").arg(fileNameOf(to));
    if (!error.isEmpty())
        QFile::remove(temp);
    return error;
}

// --- names and paths --------------------------------------------------------------------------

QString ZipOps::archiveNameOf(const TDuvarelRec &rec)
{
    const QString name = rec.options.zip.archiveName;
    return name.trimmed().isEmpty() ? QStringLiteral("Sauvegarde.zip") : name;
}

QString ZipOps::archivePathOf(const TDuvarelRec &rec)
{
    const TZipOptions &z = rec.options.zip;
    QString folder = z.inPlace ? rec.destination.trimmed() : z.workFolder.trimmed();
    if (folder.isEmpty() && !z.inPlace)
        folder = QDir::tempPath() + QStringLiteral("/SvTemp");
    folder = stripTrailingSeparators(folder);
    if (folder == QLatin1String("/"))
        return folder + archiveNameOf(rec);
    return folder + QLatin1Char('/') + archiveNameOf(rec);
}

QString ZipOps::sourceBase(const QString &root)
{
    const QString r = stripTrailingSeparators(root);
    if (r.isEmpty())
        return {};
    if (r == QLatin1String("/"))
        return r;
    if (isNetworkShareRoot(r))
        return r + r.at(0);
    const qsizetype slash = r.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return r + QLatin1Char('/');
    return r.left(slash + 1);
}

QString ZipOps::entryName(const QString &path) const
{
    QString name = path;
    if (!m_base.isEmpty() && path.startsWith(m_base))
        name = path.mid(m_base.size());
    // Entry names are relative: no leading separator, no "." or ".." components that would lead
    // an extraction out of its folder.
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    parts.removeAll(QStringLiteral(".."));
    return parts.join(QLatin1Char('/'));
}

QString ZipOps::targetText(const QString &source) const
{
    return fileNameOf(source) + QLatin1Char('@') + m_archiveName;
}

// --- life of the archive -----------------------------------------------------------------------

ZipOps::ZipOps(TDuvarelRec &rec, EngineUi &ui, ReportSink *report, ArchiveCipher *cipher)
    : m_rec(rec), m_ui(ui), m_report(report), m_cipher(cipher)
{
    m_archiveName = archiveNameOf(rec);
    m_archivePath = archivePathOf(rec);
}

ZipOps::~ZipOps()
{
    if (m_zip.isOpen())
        m_zip.discard();
    removePrivateFolder();
}

void ZipOps::report(const QString &text, ReportLineKind kind)
{
    if (m_report)
        m_report->addLine(m_rec, text, kind);
}

void ZipOps::trace(const QString &text, TraceKind kind)
{
    if (m_report && m_rec.options.trace)
        m_report->trace(m_rec, text, kind);
}

QString ZipOps::writePassword() const
{
    const TZipOptions &z = m_rec.options.zip;
    if (!z.protect)
        return {};
    return z.password;
}

ZipArchive::Protection ZipOps::protection() const
{
    return {writePassword(),
            m_rec.options.zip.aes ? ZipArchive::Cipher::Aes256 : ZipArchive::Cipher::Traditional};
}

// A job that asks for AES-256 wants the whole archive so: the entries earlier runs left with the
// traditional cipher (or in the clear, before the archive was protected) are encrypted anew when
// the archive is saved. The files themselves are not read again.
void ZipOps::encryptOlderEntries()
{
    if (!m_rec.options.zip.aes || writePassword().isEmpty())
        return;
    qint64 seen = 0;
    const qint64 marked = m_zip.encryptOlderEntries(protection(), [&] {
        if ((++seen & 63) == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
        return !m_rec.run.cancelRequested;
    });
    if (marked > 0)
        trace(QStringLiteral("%1 entrée(s) de l'archive ZIP seront chiffrées en AES-256.").arg(marked),
              TraceKind::Phase);
}

QString ZipOps::openArchive(ZipArchive::OpenMode mode)
{
    m_zip.setReadPassword(writePassword());
    return m_zip.open(m_workPath, mode);
}

// The plain copy of an encrypted archive lives in a folder of its own that only this user can
// enter, in the job's working folder (the system's temporary folder when that one cannot be
// used): never on the backup medium under the archive's name. Folders that killed runs left
// there are removed first.
QString ZipOps::makePrivateFolder()
{
    removePrivateFolder();
    const TZipOptions &z = m_rec.options.zip;
    QStringList candidates;
    const QString work = stripTrailingSeparators(z.workFolder.trimmed());
    candidates << (work.isEmpty() ? QDir::tempPath() + QStringLiteral("/SvTemp") : work) << QDir::tempPath();
    int lastError = 0;
    for (const QString &folder : std::as_const(candidates)) {
        if (!QDir().mkpath(folder)) {
            lastError = errno;
            continue;
        }
        RemoveStaleWorkFiles(folder, kPrivatePrefix);
        QByteArray name = FileAttributes::nativePath(folder) + '/' + kPrivatePrefix.toLatin1() +
                          QByteArray::number(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(name.data())) {
            lastError = errno;
            continue;
        }
        m_privateFolder =
            folder + QLatin1Char('/') + QString::fromLocal8Bit(name.mid(name.lastIndexOf('/') + 1));
        return {};
    }
    return QStringLiteral("Impossible de créer le dossier de travail de l'archive ZIP : %1.")
        .arg(FileAttributes::systemErrorText(lastError ? lastError : EACCES));
}

void ZipOps::removePrivateFolder()
{
    if (m_privateFolder.isEmpty())
        return;
    if (m_zip.isOpen() && m_workPath.startsWith(m_privateFolder + QLatin1Char('/')))
        m_zip.discard();
    const QString folder = m_privateFolder;
    m_privateFolder.clear();
    // The folder holds the plain copy and libzip's temporary files only: plain files, one level.
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        ::unlink(FileAttributes::nativePath(folder + QLatin1Char('/') + name).constData());
    ::rmdir(FileAttributes::nativePath(folder).constData());
    if (m_workPath.startsWith(folder + QLatin1Char('/')))
        m_workPath.clear();
}

// Opens the encrypted archive of the job through a plain copy in the private folder. The archive
// itself is only read. `wrongKey` tells that the file is neither a ZIP once decrypted nor a plain
// ZIP: encrypted with another password, or damaged.
QString ZipOps::openEncrypted(bool *wrongKey)
{
    TDuvarelRec &r = m_rec;
    *wrongKey = false;
    QString error = m_cipher->cryptFile(m_archivePath, m_workPath, r, false);
    if (!error.isEmpty())
        return error;
    if (r.run.cancelRequested)
        return QStringLiteral("Sauvegarde annulée par l'utilisateur.");
    error = openArchive(ZipArchive::OpenMode::OpenOrCreate);
    if (error.isEmpty())
        return {};

    // The cipher has no header to tell an encrypted file: the archive's own structure does. An
    // archive that opens as it is was never encrypted (made before the job encrypted, or left
    // plain by a run of an older version): it is read as it is rather than turned into garbage,
    // and the new archive replaces it encrypted.
    ZipArchive raw;
    raw.setReadPassword(writePassword());
    if (!raw.open(m_archivePath, ZipArchive::OpenMode::ReadOnly).isEmpty()) {
        *wrongKey = true;
        return error;
    }
    raw.discard();
    QFile::remove(m_workPath);
    if (!QFile::copy(m_archivePath, m_workPath))
        return QStringLiteral("Impossible de lire l'archive ZIP \"%1\".").arg(m_archivePath);
    const QString line = kZipWasPlain.arg(m_archivePath);
    report(line, ReportLineKind::Error);
    trace(line, TraceKind::Error);
    return openArchive(ZipArchive::OpenMode::OpenOrCreate);
}

QString ZipOps::open(TDuvarelRec &)
{
    TDuvarelRec &r = m_rec;
    m_archiveName = archiveNameOf(r);
    m_archivePath = archivePathOf(r);
    m_workPath = m_archivePath;
    m_closeError.clear();
    m_pending.clear();
    m_pendingByIndex.clear();
    r.options.zip.finalArchivePath = m_archivePath;

    CopyWindow &window = m_ui.copyWindow();
    if (window.isShown())
        window.setArchiveLayout(m_archiveName);

    if (!QDir().mkpath(QFileInfo(m_archivePath).path()))
        return QStringLiteral("Impossible de créer le dossier de l'archive \"%1\".").arg(m_archivePath);

    // A job that asks for AES-256 where libzip cannot write it stops here, before anything is
    // touched: its files are never stored with a weaker cipher, nor in the clear.
    if (r.options.zip.aes && !writePassword().isEmpty() && !ZipArchive::aesAvailable()) {
        report(kAesUnavailable, ReportLineKind::Error);
        trace(kAesUnavailable, TraceKind::Error);
        return kAesUnavailable;
    }

    // With DeleteDestDirectory the archive is rebuilt from nothing; the old file is replaced when
    // the new one is saved, never deleted before.
    const bool rebuild = r.options.deleteDestBeforeCopy && r.options.zip.inPlace;
    const bool encrypted = r.options.encrypt.use;
    bool wrongKey = false;
    QString error;
    if (encrypted) {
        if (!m_cipher)
            return kNoCipher;
        // Temporary files of a run killed while it replaced the archive.
        RemoveStaleWorkFiles(QFileInfo(m_archivePath).path(), kCryptTempPrefix);
        error = makePrivateFolder();
        if (!error.isEmpty())
            return error;
        m_workPath = m_privateFolder + QLatin1Char('/') + m_archiveName;
        if (!rebuild && QFileInfo(m_archivePath).isFile()) {
            error = openEncrypted(&wrongKey);
            if (!error.isEmpty() && !wrongKey) {
                removePrivateFolder();
                report(error, ReportLineKind::Error);
                trace(error, TraceKind::Error);
                return error;
            }
        } else {
            error = openArchive(ZipArchive::OpenMode::Truncate);
        }
    } else {
        error = openArchive(rebuild ? ZipArchive::OpenMode::Truncate : ZipArchive::OpenMode::OpenOrCreate);
    }
    if (error.isEmpty()) {
        encryptOlderEntries();
        return {};
    }

    trace(QStringLiteral("Archive ZIP \"%1\" illisible : %2").arg(m_archivePath, error), TraceKind::Error);
    // An encrypted archive that this password cannot read may hold files that exist nowhere
    // else (a mistyped password at run start, a password changed in the editor): only a person
    // may let it be replaced, never the automatic rebuild.
    if (wrongKey && r.options.errors.autoRegenerate) {
        removePrivateFolder();
        const QString text = kZipWrongKey.arg(m_archivePath);
        report(text, ReportLineKind::Error);
        trace(text, TraceKind::Error);
        return text;
    }
    if (!r.options.errors.autoRegenerate &&
        m_ui.messageBox(QStringLiteral("Sarvio"), kZipInvalidArchiveWarning, MsgIcon::Warning,
                        MsgButtons::OkCancel) != MsgAnswer::Ok) {
        removePrivateFolder();
        if (wrongKey)
            report(kZipWrongKey.arg(m_archivePath), ReportLineKind::Error);
        return error;
    }
    error = openArchive(ZipArchive::OpenMode::Truncate);
    if (!error.isEmpty()) {
        removePrivateFolder();
        return error;
    }
    return {};
}

void ZipOps::announceSource(const QString &source)
{
    if (source.trimmed().isEmpty())
        return;
    // Entries are named from the full path of each file, so nothing queued depends on the base
    // of the previous root: no intermediate save is needed here.
    m_base = sourceBase(source);
    if (m_base.isEmpty())
        m_base = stripTrailingSeparators(source) + QLatin1Char('/');
}

// --- questions ---------------------------------------------------------------------------------

qint64 ZipOps::entryIndex(const QString &name) const
{
    return m_zip.locate(name);
}

bool ZipOps::entryInfo(qint64 index, qint64 *size, qint64 *mtimeSec) const
{
    ZipArchive::EntryInfo info;
    if (index < 0 || !m_zip.entryInfo(index, &info))
        return false;
    *size = info.size;
    *mtimeSec = info.mtimeSec;
    return true;
}

bool ZipOps::findEntry(const QString &source, qint64 *size, qint64 *mtimeSec)
{
    return entryInfo(entryIndex(entryName(source)), size, mtimeSec);
}

bool ZipOps::entryIdentical(const QString &source)
{
    return entrySameContent(source, entryName(source), m_rec.options.internal.display.copyWindow);
}

bool ZipOps::entrySameContent(const QString &source, const QString &name, bool showWindow)
{
    const qint64 index = entryIndex(name);
    ZipArchive::EntryInfo info;
    if (index < 0 || !m_zip.entryInfo(index, &info))
        return false;

    std::unique_ptr<AnalysisWindow> window;
    if (info.size > kAnalysisThreshold) {
        window = showWindow ? m_ui.analysisWindow(fileNameOf(source), &m_rec.run)
                            : std::make_unique<AnalysisWindow>(&m_rec.run);
    }

    const FileStat st = FileAttributes::stat(source, true);
    if (!st.exists || st.size != info.size)
        return false;

    // The entry is digested as it is inflated: nothing is written to disk.
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 done = 0;
    int lastStep = -1;
    const auto sink = [&](const char *data, qint64 n) {
        hash.addData(QByteArrayView(data, n));
        done += n;
        if (!window)
            return true;
        const int percent = info.size > 0 ? static_cast<int>(done * 100 / info.size) : 100;
        const int step = percent - percent % 5;
        if (step == lastStep)
            return true;
        lastStep = step;
        return window->progress(step);
    };
    QString error;
    int zipError = 0;
    bool read = m_zip.readEntry(index, sink, &error, &zipError);
    if (!read && zipError == ZIP_ER_NOPASSWD && m_cipher) {
        QString password;
        if (m_cipher->askZipPassword(password) && !password.isEmpty()) {
            m_zip.setReadPassword(password);
            hash.reset();
            done = 0;
            lastStep = -1;
            read = m_zip.readEntry(index, sink, &error, &zipError);
        }
    }
    // An entry that cannot be read counts as changed: the file is added again.
    if (!read)
        return false;

    const QByteArray sourceDigest = fileDigest(source);
    if (sourceDigest.isEmpty()) {
        m_ui.copyWindow().addWarning(kChecksumWarning.arg(fileNameOf(source)));
        return false;
    }
    return sourceDigest == hash.result();
}

// --- adding ------------------------------------------------------------------------------------

bool ZipOps::addFile(const QString &source, TCopyFileProc &state)
{
    state.error = false;
    state.source = source;
    const FileStat st = FileAttributes::stat(source, true);
    state.size = st.size;

    int error = 0;
    qint64 size = 0;
    qint64 mtime = 0;
    QString addError;
    qint64 index = -1;
    if (canRead(source, &error, &size, &mtime)) {
        index =
            m_zip.addFile(entryName(source), source, m_rec.options.zip.justStore, protection(), &addError);
        if (index < 0)
            error = -1;
    }
    if (index < 0) {
        state.error = true;
        state.errorCode = error;
        state.target = targetText(source);
        state.progress = QStringLiteral("0");
        state.sizeText = QStringLiteral("Inconnue à ce stade.");
        state.message = kSystemErrorFormat.arg(kZipSourceOpenMessage,
                                               error > 0 ? FileAttributes::systemErrorText(error) : addError);
        m_ui.copyWindow().addWarning(kSourceOpenWarning.arg(fileNameOf(source)));
        return false;
    }
    state.size = size;

    const Pending p{source, index, size, mtime};
    const auto found = m_pendingByIndex.constFind(index);
    if (found != m_pendingByIndex.cend()) {
        m_pending[*found] = p;
    } else {
        m_pendingByIndex.insert(index, m_pending.size());
        m_pending.push_back(p);
    }

    if (!m_rec.options.zip.realTime)
        return true;

    // Real-time compression: the archive is saved after each file, with the progress in the copy
    // window. A failure takes this file back out, and the engine's retries and prompt apply.
    const ZipArchive::SaveResult saved = saveArchive(nullptr, true);
    if (saved.ok) {
        m_pending.clear();
        m_pendingByIndex.clear();
        const QString reopened = openArchive(ZipArchive::OpenMode::OpenOrCreate);
        // The file is in the saved archive; an archive that cannot be reopened ends the run when
        // it is closed.
        if (!reopened.isEmpty())
            failed(kSaveFailed.arg(m_archivePath, reopened));
        return true;
    }
    m_zip.revert(index);
    forgetPending(index);
    if (saved.cancelled) {
        state.skipped = true;
        return false;
    }
    state.error = true;
    state.errorCode = saved.systemError > 0 ? saved.systemError : -1;
    state.target = targetText(source);
    state.progress = QStringLiteral("0");
    state.sizeText = QStringLiteral("Inconnue à ce stade.");
    state.message = kSaveFailed.arg(m_archivePath, saved.message);
    return false;
}

void ZipOps::forgetPending(qint64 index)
{
    std::erase_if(m_pending, [index](const Pending &p) { return p.index == index; });
    m_pendingByIndex.clear();
    for (size_t i = 0; i < m_pending.size(); ++i)
        m_pendingByIndex.insert(m_pending[i].index, i);
}

// A file queued earlier that can no longer be read would make the whole save fail: it is taken
// out, and the run counts it as an error rather than as copied. A file that changed since it was
// queued is queued again so that the archive gets its present content.
bool ZipOps::checkPendingFiles()
{
    bool dropped = false;
    std::vector<Pending> kept;
    kept.reserve(m_pending.size());
    for (const Pending &p : m_pending) {
        int error = 0;
        qint64 size = 0;
        qint64 mtime = 0;
        if (!canRead(p.source, &error, &size, &mtime)) {
            dropPending(p);
            dropped = true;
            continue;
        }
        if (size != p.size || mtime != p.mtimeSec) {
            // The entry keeps the name it was queued under: the base of the root being walked may
            // have changed since.
            ZipArchive::EntryInfo info;
            QString addError;
            const qint64 index =
                m_zip.entryInfo(p.index, &info)
                    ? m_zip.addFile(info.name, p.source, m_rec.options.zip.justStore, protection(), &addError)
                    : -1;
            if (index < 0) {
                dropPending(p);
                dropped = true;
                continue;
            }
            kept.push_back(Pending{p.source, index, size, mtime});
            continue;
        }
        kept.push_back(p);
    }
    m_pending.swap(kept);
    m_pendingByIndex.clear();
    for (size_t i = 0; i < m_pending.size(); ++i)
        m_pendingByIndex.insert(m_pending[i].index, i);
    return dropped;
}

void ZipOps::dropPending(const Pending &p)
{
    ZipArchive::EntryInfo info;
    const bool named = m_zip.entryInfo(p.index, &info);
    m_zip.revert(p.index);
    // A replaced entry gets its previous content back and stays listed; a new one is gone.
    if (m_restoreInfo && (!named || m_zip.locate(info.name) < 0))
        m_restoreInfo->forgetFile(m_rec, p.source);
    TCopyRun &run = m_rec.run;
    if (run.filesCopied > 0)
        --run.filesCopied;
    ++run.errors;
    // A moved source that is not in the archive must never be deleted.
    run.pendingDeletions.removeAll(p.source);
    // Names are shown with their escaped bytes and line breaks as "\xE9": one valid line each.
    const QString line = kLostAtSave.arg(platform::displayFileName(p.source));
    report(line, ReportLineKind::Error);
    trace(line, TraceKind::Error);
    m_ui.copyWindow().addWarning(kSourceOpenWarning.arg(fileNameOf(p.source)));
}

// --- mirror ------------------------------------------------------------------------------------

void ZipOps::removeObsoleteEntries(const QString &sourceFolder, const ConfirmRemoval &confirm)
{
    const QString root = stripTrailingSeparators(sourceFolder);
    const QString top = fileNameOf(root);
    if (top.isEmpty() || !m_zip.isOpen())
        return;
    // Every source root of the job with this name produces entries starting with it: an entry is
    // obsolete only when none of them holds its file. A root that cannot be read says nothing
    // about what is obsolete, and nothing is removed.
    QStringList parents;
    for (const QString &other : sourceFolders(m_rec)) {
        const QString o = stripTrailingSeparators(other);
        if (fileNameOf(o) != top)
            continue;
        if (!FileAttributes::stat(o, true).isDir)
            return;
        parents << sourceBase(o);
    }
    if (parents.isEmpty())
        parents << sourceBase(root);

    // The obsolete entries are found first and removed only once the removal is confirmed: a
    // source emptied by an unplugged disc must not empty the archive unasked.
    const QString prefix = top + QLatin1Char('/');
    const qint64 count = m_zip.slotCount();
    qint64 entries = 0;
    QList<QPair<qint64, QString>> obsolete;
    for (qint64 i = 0; i < count; ++i) {
        if (m_rec.run.cancelRequested)
            return;
        ZipArchive::EntryInfo info;
        if (!m_zip.entryInfo(i, &info) || info.isDir)
            continue;
        if (!info.name.startsWith(prefix))
            continue;
        ++entries;
        bool present = false;
        for (const QString &parent : std::as_const(parents)) {
            const FileStat st = FileAttributes::stat(parent + info.name, false);
            if (st.exists || (st.error != ENOENT && st.error != ENOTDIR)) {
                present = true; // a path that cannot be looked at is kept
                break;
            }
        }
        if (!present)
            obsolete.append({i, info.name});
        if ((i & 255) == 0 && QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    if (obsolete.isEmpty() || (confirm && !confirm(obsolete.size(), entries)))
        return;
    for (const auto &[index, name] : std::as_const(obsolete)) {
        if (m_rec.run.cancelRequested)
            return;
        if (!m_zip.remove(index))
            continue;
        const QString line = kObsoleteLine.arg(platform::displayFileName(parents.constFirst() + name));
        report(line, ReportLineKind::Obsolete);
        trace(line, TraceKind::Error);
    }
}

// --- closing -----------------------------------------------------------------------------------

ZipArchive::SaveResult ZipOps::saveArchive(ZipSaveWindow *window, bool realTime)
{
    const double survivors = static_cast<double>(qMax<qint64>(1, m_zip.liveCount()));
    int lastFile = -1;
    int lastArchive = -1;
    CopyWindow &copyWindow = m_ui.copyWindow();
    const auto progress = [&](double done) {
        const double position = done * survivors;
        const int file = static_cast<int>((position - std::floor(position)) * 100.0);
        const int fileStep = done >= 1.0 ? 100 : file - file % 5;
        const int archive = static_cast<int>(done * 100.0);
        bool goOn = !m_rec.run.cancelRequested;
        if (window) {
            if (fileStep != lastFile)
                goOn = window->fileProgress(fileStep) && goOn;
            if (archive % 2 == 0 && archive != lastArchive) {
                goOn = window->archiveProgress(archive) && goOn;
                lastArchive = archive;
            }
        } else if (realTime && fileStep != lastFile) {
            copyWindow.archiveProgress(fileStep);
        }
        lastFile = fileStep;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        return goOn && !m_rec.run.cancelRequested;
    };

    ZipArchive::SaveResult result;
    for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
        result = m_zip.save(progress);
        if (result.ok || result.cancelled)
            break;
        // A queued file that went away between the check and the save: without it the save may
        // succeed. (With real-time compression the file being added fails on its own.)
        if (realTime || (result.zipError != ZIP_ER_OPEN && result.zipError != ZIP_ER_READ))
            break;
        if (!checkPendingFiles())
            break;
    }
    if (realTime)
        copyWindow.archiveProgress(100);
    return result;
}

// The archive on disc stays the previous one: the listing of this run must not be written
// either, since it would name files that the archive does not hold.
void ZipOps::failed(const QString &error)
{
    m_closeError = error;
    m_rec.options.internal.cancelNoRestoreInfo = true;
}

QString ZipOps::copyToDestination()
{
    QString folder = stripTrailingSeparators(m_rec.destination.trimmed());
    const QString target = folder + QLatin1Char('/') + m_archiveName;
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(m_archivePath).absoluteFilePath())
        return {};
    QDir().mkpath(QFileInfo(target).path());
    QFile in(m_archivePath);
    QSaveFile out(target);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    std::vector<char> buffer(kBlock);
    while (ok) {
        const qint64 n = in.read(buffer.data(), kBlock);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = out.write(buffer.data(), n) == n;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    if (ok)
        ok = out.commit();
    else
        out.cancelWriting();
    if (!ok)
        return kMoveFailed.arg(m_archivePath, target, QFileInfo(m_archivePath).path());
    in.close();
    QFile::remove(m_archivePath);
    m_archivePath = target;
    m_rec.options.zip.finalArchivePath = target;
    return {};
}

bool ZipOps::close()
{
    TDuvarelRec &r = m_rec;
    CopyWindow &copyWindow = m_ui.copyWindow();
    if (!m_zip.isOpen()) {
        // Real-time compression could not reopen the archive it had saved (closeError() tells).
        removePrivateFolder();
        return false;
    }

    std::unique_ptr<ZipSaveWindow> window = ZipSaveWindow::create(&r.run);
    copyWindow.setButtonsEnabled(false);
    const auto finish = [&](bool ok) {
        removePrivateFolder();
        window.reset();
        copyWindow.setButtonsEnabled(true);
        return ok && !r.run.cancelRequested;
    };
    const auto fail = [&](const QString &error) {
        failed(error);
        report(error, ReportLineKind::Error);
        trace(error, TraceKind::Error);
        return finish(false);
    };

    if (r.run.cancelRequested) {
        // The previous archive stays as it was (what real-time compression saved excepted; with
        // encryption that was only the private copy, so the previous archive stays whole).
        m_zip.discard();
        return finish(false);
    }

    checkPendingFiles();
    if (m_zip.liveCount() == 0) {
        // An archive without entries is not kept: an empty run leaves no archive.
        m_zip.discard();
        QFile::remove(m_archivePath);
        return finish(true);
    }

    window->setLabel(kZipSavingLabel);
    if (!r.options.zip.realTime && r.options.internal.display.copyWindow && m_ui.showsCopyWindow())
        window->showWindow();

    const ZipArchive::SaveResult saved = saveArchive(window.get(), false);
    if (!saved.ok) {
        m_zip.discard();
        if (saved.cancelled) {
            r.run.cancelRequested = true;
            return finish(false);
        }
        if (saved.systemError == ENOSPC || saved.systemError == EDQUOT || saved.systemError == EFBIG) {
            m_ui.messageBox(QStringLiteral("Sarvio"), kZipDiskFullMessage, MsgIcon::Error, MsgButtons::Ok);
            return fail(kZipDiskFullMessage);
        }
        return fail(kSaveFailed.arg(m_archivePath, saved.message));
    }
    m_pending.clear();
    m_pendingByIndex.clear();

    window->setLabel(kZipMovingLabel);
    if (r.options.encrypt.use) {
        // The saved plain copy is encrypted into a temporary name beside the archive, which
        // replaces the archive only once complete. A failure or a cancellation leaves the
        // previous encrypted archive as it was.
        const QString error = m_cipher ? m_cipher->cryptFile(m_workPath, m_archivePath, r, true) : kNoCipher;
        removePrivateFolder();
        if (!error.isEmpty()) {
            if (r.run.cancelRequested)
                return finish(false);
            return fail(error);
        }
    }
    m_workPath.clear();
    if (!r.options.zip.inPlace) {
        const QString error = copyToDestination();
        if (!error.isEmpty())
            return fail(error);
    }
    return finish(true);
}

// --- the phase ---------------------------------------------------------------------------------

ZipArchivePhase::ZipArchivePhase() : m_defaultCipher(std::make_unique<CryptArchiveCipher>()) {}

ZipArchivePhase::~ZipArchivePhase() = default;

ArchiveHooks *ZipArchivePhase::archive(TDuvarelRec &rec, ReportSink *report)
{
    m_ops.reset(); // the previous run's archive is closed before the next one opens
    m_ops = std::make_unique<ZipOps>(rec, EngineUi::instance(), report ? report : m_report,
                                     m_cipher ? m_cipher : m_defaultCipher.get());
    return m_ops.get();
}

} // namespace sv::engine

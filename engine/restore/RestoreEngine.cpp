#include "RestoreEngine.h"

#include "RestorePaths.h"
#include "engine/core/Clock.h"
#include "engine/core/FileAttributes.h"
#include "engine/core/TrayMessages.h"
#include "engine/storage/Crypt.h"
#include "engine/storage/CryptUi.h"
#include "engine/storage/ZipArchive.h"
#include "platform/IniFile.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/TempFiles.h"
#include "shared/JobFile.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sv::engine {

namespace {

// Blocks of a restored plain copy: large enough that the system calls cost nothing next to the
// data, small enough that progress and a cancellation are seen several times a second.
constexpr qint64 kCopyBlockSize = 1 << 20;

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

QByteArray fileMd5(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Impossible de calculer la somme de contrôle de \"%1\" : %2")
                         .arg(path, file.errorString());
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        if (error)
            *error = QStringLiteral("Impossible de calculer la somme de contrôle de \"%1\" : %2")
                         .arg(path, file.errorString());
        return {};
    }
    return hash.result();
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

QString RestoreEngine::tempNameFor(const QString &target) const
{
    return folderOf(target) + QLatin1Char('.') + fileNameOf(target) + QStringLiteral(".svtmp") +
           QString::number(QRandomGenerator::global()->generate(), 36);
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

bool RestoreEngine::restoreCopyFile(const QString &backedUp, const QString &target, bool keepMode,
                                    const std::function<QString(const QString &)> &decrypt)
{
    m_progress->setFilePercent(0);
    const QByteArray source = FileAttributes::nativePath(backedUp);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct ::stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const FileStat sourceStat = FileAttributes::fromStat(st);
    const QString temp = tempNameFor(target);
    const QByteArray tempNative = FileAttributes::nativePath(temp);
    const int out = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }

    bool ok = true;
    const qint64 size = st.st_size;
    qint64 done = 0;
    // In-kernel copy (reflinks where the file system has them), one block at a time so that the
    // progress, a pause and a cancellation are still seen; plain reads and writes where the
    // kernel cannot copy between these files, and under the test seam that watches each block.
    bool kernelCopy = !g_writeSeam;
    static std::vector<char> buffer(kCopyBlockSize);
    for (;;) {
        ssize_t n = 0;
        if (kernelCopy) {
            n = FileAttributes::copyBlockInKernel(in, out, static_cast<size_t>(kCopyBlockSize), kernelCopy);
            if (!kernelCopy)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
        } else {
            n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (g_writeSeam && !g_writeSeam(target, done)) {
                ok = false;
                break;
            }
            ssize_t written = 0;
            while (written < n) {
                const ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    break;
                written += w;
            }
            if (written != n) {
                ok = false;
                break;
            }
        }
        done += n;
        if (size > 0)
            m_progress->setFilePercent(static_cast<int>(std::min<qint64>(100, done * 100 / size)));
        pumpEvents();
        if (stopRequested()) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // A plain copy is finished through its descriptor; decryption rewrites the file by name, so a
    // decrypted one is finished by name afterwards.
    if (ok && !decrypt) {
        if (keepMode)
            FileAttributes::setMode(out, sourceStat.mode);
        ok = FileAttributes::copyTimes(out, sourceStat);
    }
    if (::close(out) != 0)
        ok = false;

    if (ok && decrypt) {
        const QString error = decrypt(temp);
        ok = error.isEmpty() && !stopRequested();
        if (ok && keepMode)
            FileAttributes::setMode(temp, sourceStat.mode);
        if (ok)
            ok = FileAttributes::copyTimes(temp, sourceStat);
    }
    if (ok)
        ok = ::rename(tempNative.constData(), FileAttributes::nativePath(target).constData()) == 0;
    if (!ok)
        ::unlink(tempNative.constData());
    return ok;
}

bool RestoreEngine::restoreExtract(const QString &target, const QString &entry)
{
    if (!m_archive)
        return false;
    QString name = entry;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qint64 index = m_archive->locate(name);
    if (index < 0)
        return false;
    ZipArchive::EntryInfo info;
    if (!m_archive->entryInfo(index, &info) || info.isDir)
        return false;

    m_progress->setFilePercent(0);
    const QString temp = tempNameFor(target);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    qint64 done = 0;
    QString error;
    bool ok = m_archive->readEntry(
        index,
        [&](const char *data, qint64 size) {
            if (g_writeSeam && !g_writeSeam(target, done))
                return false;
            if (out.write(data, size) != size)
                return false;
            done += size;
            if (info.size > 0)
                m_progress->setFilePercent(static_cast<int>(std::min<qint64>(100, done * 100 / info.size)));
            pumpEvents();
            return !stopRequested();
        },
        &error);
    out.close();
    if (ok && out.error() != QFileDevice::NoError)
        ok = false;
    if (ok && info.mtimeSec > 0) {
        FileStat times;
        times.mtimeSec = info.mtimeSec;
        times.atimeSec = info.mtimeSec;
        FileAttributes::copyTimes(temp, times);
    }
    const QByteArray tempNative = FileAttributes::nativePath(temp);
    if (ok)
        ok = ::rename(tempNative.constData(), FileAttributes::nativePath(target).constData()) == 0;
    if (!ok)
        ::unlink(tempNative.constData());
    return ok;
}

int RestoreEngine::restoreDecide(const QString &entry, const QString &backedUp, const QString &target,
                                 const TRestoreToken &token)
{
    const FileStat t = FileAttributes::stat(target, true);
    const bool targetExists = t.exists && !t.isDir;
    if ((token.restoreMode == 1 && !targetExists) || (token.restoreMode == 2 && targetExists))
        return RestoreSkip;

    int result = RestoreDoIt;
    // The restored file takes the target's name by a rename, so a read-only target needs no
    // change here: it is replaced only when the restore really happens.
    if (targetExists && !token.overwriteReadOnly && FileAttributes::isReadOnly(t.mode)) {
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
        QString name = entry;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qint64 index = m_archive ? m_archive->locate(name) : -1;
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
            if (targetExists && t.size == info.size) {
                QString error;
                const QByteArray plain = fileMd5(target, &error);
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

    const FileStat b = FileAttributes::stat(backedUp, true);
    if (!b.exists || !b.isFile) {
        if (!token.messageIfMissing)
            return RestoreCantRestore;
        const MsgAnswer answer = m_ui.messageBox(
            QStringLiteral("Impossible de restaurer :\r\n\r\n%1\r\n\r\nLe fichier n'est plus présent dans le "
                           "répertoire de restauration.\r\nContinuer ?")
                .arg(backedUp),
            MsgIcon::Warning, MsgButtons::YesNo);
        return answer == MsgAnswer::Yes ? RestoreCantRestore : RestoreStopAll;
    }
    switch (token.constraint) {
    case 1:
        // A target that does not exist differs from anything: nothing to compare.
        if (targetExists) {
            if (token.encrypted) {
                bool ok = true;
                if (CryptSameContent(target, backedUp, m_rec, &ok, &m_ui.crypt()))
                    return RestoreSkip;
            } else {
                QString error;
                const QByteArray left = fileMd5(backedUp, &error);
                const QByteArray right = left.isEmpty() ? QByteArray() : fileMd5(target, &error);
                if (left.isEmpty() || right.isEmpty())
                    m_ui.messageBox(error, MsgIcon::Warning, MsgButtons::Ok);
                else if (left == right)
                    return RestoreSkip;
            }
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
    const QString backupFolder = withTrailingSeparator(token.backupFolder);

    auto fail = [&](const QString &offset) {
        ++result.failed;
        result.failedFiles.append(offset);
    };

    QString lastFolderMade;
    qsizetype index = 0;
    for (; index < lines.size(); ++index) {
        if (m_progress->cancelRequested()) {
            cancelled = true;
            break;
        }
        const ListingLine line = ParseListingLine(lines.at(index), &paths);
        m_progress->setTotalPercent(static_cast<int>(std::lround(step * static_cast<double>(index))));

        // Nothing may be written outside the chosen target folders.
        const QString targetRoot = line.valid ? folders.targetFor(line.root) : QString();
        if (!line.valid || !IsSafeOffset(line.offset) || !IsSafeOffset(line.zipOffset) ||
            !targetRoot.startsWith(QLatin1Char('/'))) {
            fail(line.valid ? line.offset : lines.at(index));
            progressLine(RestoreCantRestore, line.valid ? line.offset : lines.at(index));
            continue;
        }
        const QString backedUp = backupFolder +
                                 shared::LastPathComponent(withoutTrailingSeparators(line.root)) +
                                 QLatin1Char('/') + line.offset;
        const QString target = withTrailingSeparator(targetRoot) + line.offset;

        const int decision =
            restoreDecide(token.compressed ? line.zipOffset : line.offset, backedUp, target, token);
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
                const QString folder = folderOf(target);
                if (folder != lastFolderMade && QDir().mkpath(folder))
                    lastFolderMade = folder;
                bool ok = false;
                if (token.compressed) {
                    ok = restoreExtract(target, line.zipOffset);
                } else {
                    const auto decrypt = [&](const QString &temp) -> QString {
                        QString error;
                        CryptFileInPlace(temp, m_rec, false, true, &error, &m_ui.crypt());
                        return error;
                    };
                    ok = token.encrypted ? restoreCopyFile(backedUp, target, token.keepAttributes, decrypt)
                                         : restoreCopyFile(backedUp, target, token.keepAttributes);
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
                lastFolderMade.clear(); // a retry makes the folder again should it have gone
                const int answer =
                    token.messageIfCantRestore
                        ? m_ui.abortRetryIgnore(
                              QStringLiteral("Impossible de copier \"%1\" vers \"%2\".\r\nRetenter ?")
                                  .arg(backedUp, target),
                              false, DialogIgnore)
                        : DialogIgnore;
                if (answer == DialogRetry)
                    continue;
                fail(line.offset);
                if (answer == DialogAbort) {
                    m_rec.run.cancelRequested = true;
                    cancelled = true;
                    stop = true;
                }
                break;
            }
        } else {
            fail(line.offset);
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
        .arg(result.failedFiles.join(QLatin1Char('\n')));
}

} // namespace sv::engine

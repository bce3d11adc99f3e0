/*
 * Detects a staging folder, a writer program and a target (an optical drive or an image file) at
 * construction, then writes the staging folder by running that program as a child process.
 * startBurn takes an inter-process lock file beside the staging folder. For an image it also
 * creates a temporary .part file next to the image before starting the writer, whose output is
 * collected as it arrives. handleWriterFinished renames the .part file over the image on success.
 * finishBurn is the one place that releases the lock, drops an unfinished image, discards the
 * process and emits burnDone. burning() probes the same lock, so a write by another process is
 * seen.
 */
#include "StxCDBurner.h"

#include "platform/KnownFolders.h"
#include "shared/FastReg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

namespace sv::burner {

namespace {

bool writableByUs(const QString &path)
{
    // access() checks the real user's permission on the encoded path; any failure, including a
    // missing file, counts as not writable.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// The first optical drive this user may write to.
QString findDrive()
{
    // Only /dev/sr0 to /dev/sr15 are tried, in order, so the lowest-numbered drive that exists and
    // is writable is the one chosen.
    for (int i = 0; i < 16; ++i) {
        const QString device = QStringLiteral("/dev/sr%1").arg(i);
        if (QFileInfo::exists(device) && writableByUs(device))
            return device;
    }
    return QString();
}

QString expandHome(const QString &path)
{
    // Only a bare ~ or a leading ~/ is expanded, e.g. "~/img.iso" becomes the home path plus
    // "/img.iso"; "~user/x" is returned unchanged.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The last lines the writer marked as a failure, for the error text.
QString writerComplaint(const QString &output)
{
    QStringList kept;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.contains(QLatin1String(": FAILURE :")) || line.contains(QLatin1String(": SORRY :")) ||
            line.contains(QLatin1String(": FATAL :")))
            kept.append(line.trimmed());
    }
    // When no line carries one of the three markers, the last non-empty line is kept instead;
    // empty output yields an empty string.
    if (kept.isEmpty() && !lines.isEmpty())
        kept.append(lines.last().trimmed());
    return kept.join(QLatin1Char('\n'));
}

} // namespace

TStxCDBurner::TStxCDBurner(QObject *parent) : QObject(parent)
{
    detect();
}

TStxCDBurner::~TStxCDBurner()
{
    // Disconnecting before the kill keeps finished from calling back into an object being
    // destroyed, so no burnDone is emitted; the wait is capped at 3 seconds.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

void TStxCDBurner::detect()
{
    const QString area = platform::specialFolder(platform::csidl::CdBurnArea);
    // mkpath also succeeds when the folder already exists; the stored form ends in a slash, which
    // callers remove with chopped(1).
    if (!area.isEmpty() && QDir().mkpath(area))
        m_stagingFolder = area + QLatin1Char('/');

    m_program =
        shared::RegReadString(shared::kConfigKey, kBurnerProgramSetting, kDefaultBurnerProgram).trimmed();
    // An empty setting falls back to the default name; a bare name is then looked up on PATH,
    // which yields empty when it is not found.
    if (m_program.isEmpty())
        m_program = kDefaultBurnerProgram;
    if (!m_program.contains(QLatin1Char('/')))
        m_program = QStandardPaths::findExecutable(m_program);
    // The error quotes the setting as read, not the resolved path, and returning here leaves
    // m_equipped false and m_device empty.
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable()) {
        m_lastError = kNoBurnerApi + QStringLiteral(" Le programme de gravure \"%1\" est introuvable.")
                                         .arg(shared::RegReadString(shared::kConfigKey, kBurnerProgramSetting,
                                                                    kDefaultBurnerProgram));
        return;
    }

    // The setting picks the target: empty means the first writable drive, a /dev/ path means a
    // named drive, and anything else is an image path after ~ expansion.
    const QString setting =
        expandHome(shared::RegReadString(shared::kConfigKey, kBurnerDeviceSetting, QString()).trimmed());
    if (setting.isEmpty()) {
        m_device = findDrive();
        m_imageFile = false;
        m_equipped = !m_device.isEmpty();
    } else if (setting.startsWith(QLatin1String("/dev/"))) {
        m_device = setting;
        m_imageFile = false;
        m_equipped = QFileInfo::exists(setting) && writableByUs(setting);
    } else {
        // An image file: a disc that is always in the drive, as long as its folder is there.
        const QFileInfo info(setting);
        m_device = info.absoluteFilePath();
        m_imageFile = true;
        // An image counts as equipped when its path is not a folder and its folder exists and is
        // writable; the image itself need not exist yet.
        m_equipped = !info.isDir() && info.absoluteDir().exists() && writableByUs(info.absolutePath());
    }
    if (!m_equipped)
        m_lastError = kNoBurnerFound;
}

bool TStxCDBurner::burning() const
{
    if (m_burning)
        return true;
    if (m_stagingFolder.isEmpty())
        return false;
    // The lock of a process that died is stale and taken over by tryLock.
    QLockFile probe(lockFilePath(m_stagingFolder));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Only LockFailedError, meaning another holder has the lock, counts as busy; permission or
    // unknown errors report not burning.
    return probe.error() == QLockFile::LockFailedError;
}

void TStxCDBurner::startBurn(const QString &title)
{
    // Refusals emit burnDone(-1) before returning. An error already set by detect, such as the
    // missing-program text, is kept when not equipped.
    if (m_burning || !m_equipped || m_stagingFolder.isEmpty()) {
        if (!m_equipped && m_lastError.isEmpty())
            m_lastError = kNoBurnerFound;
        else if (m_equipped && m_stagingFolder.isEmpty())
            m_lastError = QStringLiteral("[Erreur] : La zone de gravure est inaccessible.");
        else if (m_burning)
            m_lastError = kBurnBusy;
        emit burnDone(-1);
        return;
    }

    auto lock = std::make_unique<QLockFile>(lockFilePath(m_stagingFolder));
    lock->setStaleLockTime(0);
    // A held lock means another process is writing this area; the unacquired lock object is
    // destroyed on return.
    if (!lock->tryLock(0)) {
        m_lastError = kBurnBusy;
        emit burnDone(-1);
        return;
    }

    QString outputDevice = m_device;
    if (m_imageFile) {
        // The image is written beside its final name and only replaces it when complete.
        const QFileInfo info(m_device);
        // QTemporaryFile replaces XXXXXX with random characters, e.g. /b/s.iso gives
        // /b/s.iso.aB3dEf.part in the same folder, so the later rename stays on one filesystem.
        auto part = std::make_unique<QTemporaryFile>(info.absolutePath() + QLatin1Char('/') +
                                                     info.fileName() + QStringLiteral(".XXXXXX.part"));
        if (!part->open()) {
            m_lastError = kBurnFailed + QStringLiteral(" Impossible de créer le fichier \"%1\" : %2")
                                            .arg(part->fileTemplate(), part->errorString());
            emit burnDone(-1);
            return;
        }
        // The file is closed so the writer can open it by name, but the object still owns it, and
        // resetting it deletes the partial image.
        part->close();
        outputDevice = part->fileName();
        m_partImage = std::move(part);
    }

    // The lock moves into the member only once every check has passed; from here on, finishBurn is
    // what releases it.
    m_lock = std::move(lock);
    m_burning = true;
    m_lastError.clear();
    m_output.clear();
    m_process = new QProcess(this);
    // Merged channels send stderr into m_output too, where writerComplaint looks for failure
    // lines; stdin from the null device keeps the writer from waiting on input.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyRead, this,
            [this] { m_output += QString::fromLocal8Bit(m_process->readAll()); });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        handleWriterFinished(exitCode, status == QProcess::CrashExit);
    });
    // Only FailedToStart ends the burn here, with result -1; a crash arrives through finished
    // instead.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finishBurn(-1, kBurnFailed + QLatin1Char(' ') + m_process->errorString());
    });
    // chopped(1) removes the trailing slash that detect stored.
    const QString folder = m_stagingFolder.chopped(1);
    m_process->start(m_program, writerArguments(outputDevice, m_imageFile, title, folder));
}

void TStxCDBurner::handleWriterFinished(int exitCode, bool crashed)
{
    // Reads what is still buffered, so output left when the process ends is not lost.
    m_output += QString::fromLocal8Bit(m_process->readAll());
    // A crash or any non-zero exit gives result 1, with the marked lines appended after a line
    // break when there are any.
    if (crashed || exitCode != 0) {
        const QString complaint = writerComplaint(m_output);
        finishBurn(1, complaint.isEmpty() ? kBurnFailed : kBurnFailed + QLatin1Char('\n') + complaint);
        return;
    }
    if (m_partImage) {
        const QByteArray from = QFile::encodeName(m_partImage->fileName());
        const QByteArray to = QFile::encodeName(m_device);
        // rename() replaces the old image in one step.
        if (std::rename(from.constData(), to.constData()) != 0) {
            finishBurn(1, kBurnFailed +
                              QStringLiteral(" Impossible de remplacer le fichier \"%1\".").arg(m_device));
            return;
        }
        // Auto-removal is switched off because the temporary name no longer exists after the
        // rename.
        m_partImage->setAutoRemove(false);
    }
    finishBurn(0, QString());
}

void TStxCDBurner::finishBurn(int result, const QString &error)
{
    // Guards against a second report for the same burn, so burnDone is emitted once per started
    // burn.
    if (!m_burning)
        return;
    m_burning = false;
    m_lastError = error;
    m_partImage.reset(); // removes an unfinished image
    m_lock.reset();
    if (m_process) {
        // Disconnecting before deleteLater stops further signals from reaching the lambdas, which
        // dereference m_process, after it is set to null.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    emit burnDone(result);
}

bool TStxCDBurner::clearStagingArea(QString *error) const
{
    if (m_stagingFolder.isEmpty()) {
        if (error)
            *error = QStringLiteral("La zone de gravure est inaccessible.");
        return false;
    }
    return clearFolder(m_stagingFolder.chopped(1), error);
}

bool TStxCDBurner::clearFolder(const QString &folder, QString *error)
{
    QStringList failed;
    // Hidden and system entries are included and dot entries excluded; the iterator is not
    // recursive, so each subfolder is removed whole.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = info.absoluteFilePath();
        bool removed;
        // A symbolic link to a folder goes through QFile::remove, which deletes the link itself
        // and leaves its target.
        if (info.isDir() && !info.isSymLink())
            removed = QDir(path).removeRecursively();
        else
            removed = QFile::remove(path);
        if (!removed)
            failed.append(path);
    }
    // Removal continues past failures, and the error lists every path that could not be removed.
    if (!failed.isEmpty() && error)
        *error = QStringLiteral("Impossible d'effacer : %1").arg(failed.join(QStringLiteral(", ")));
    return failed.isEmpty();
}

QString TStxCDBurner::volumeId(const QString &title)
{
    QString id;
    int bytes = 0;
    const QString text = title.trimmed();
    // Counts UTF-8 bytes per character, e.g. a title of 20 'é' at 2 bytes each keeps 16, because
    // the 17th would make 34 bytes.
    for (int i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs together.
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        const int size = static_cast<int>(ch.toUtf8().size());
        if (bytes + size > 32)
            break;
        bytes += size;
        id += ch;
        // Skips the low surrogate already taken with its pair.
        i += len - 1;
    }
    return id;
}

QStringList TStxCDBurner::writerArguments(const QString &outputDevice, bool imageFile, const QString &title,
                                          const QString &stagingFolder)
{
    QStringList args;
    // File names and the title are UTF-8 whatever the locale the writer runs in.
    args << QStringLiteral("-local_charset") << QStringLiteral("UTF-8");
    // An image is addressed through the stdio: prefix, e.g. -outdev stdio:/b/s.iso.aB3dEf.part.
    if (imageFile)
        args << QStringLiteral("-outdev") << QStringLiteral("stdio:") + outputDevice;
    else
        args << QStringLiteral("-dev") << outputDevice; // adds a session to what the disc holds
    args << QStringLiteral("-joliet") << QStringLiteral("on");
    const QString id = volumeId(title);
    // A title that trims to nothing gives no -volid option at all.
    if (!id.isEmpty())
        args << QStringLiteral("-volid") << id;
    // -map places the staging folder's content at the root "/" of the written volume, and -commit
    // performs the writing.
    args << QStringLiteral("-map") << stagingFolder << QStringLiteral("/") << QStringLiteral("-commit");
    return args;
}

QString TStxCDBurner::lockFilePath(const QString &stagingFolder)
{
    QString folder = stagingFolder;
    // Trailing slashes are dropped so the lock sits beside the folder, e.g. /d/Burn/ gives
    // /d/Burn.lock; a lone / is kept and gives /.lock.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QStringLiteral(".lock");
}

} // namespace sv::burner

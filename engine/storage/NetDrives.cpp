#include "NetDrives.h"

#include "WebDriveOps.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "platform/DriveLetters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace sv::engine {

namespace {

constexpr int kPollMs = 200;
const QString kCaption = QStringLiteral("Sarvio");

NetManualConnection *g_manual = nullptr;

struct ShareParts
{
    QString server;
    QString share;
    QString rest;  // a folder below the share, "/" separated, may be empty
    int port = -1; // -1: the usual one
    QString user;  // empty: the session's user
};

bool splitShare(const QString &path, ShareParts *parts)
{
    QString t = path.trimmed();
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!t.startsWith(QLatin1String("//")))
        return false;
    const QStringList items = t.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (items.size() < 2)
        return false;
    parts->server = items.at(0);
    parts->share = items.at(1);
    parts->rest = items.mid(2).join(QLatin1Char('/'));
    return true;
}

QString smbUrl(const QString &server, const QString &share, int port = -1, const QString &user = QString())
{
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(server);
    url.setPort(port);
    url.setUserName(user);
    url.setPath(QLatin1Char('/') + share);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

// The fields of a mount folder's name ("smb-share:server=srv,share=data,user=bob"); empty when
// the name is not one of an SMB share.
QHash<QString, QString> smbMountFields(const QString &name)
{
    QHash<QString, QString> fields;
    const QLatin1String prefix("smb-share:");
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return fields;
    const QStringList items = name.mid(prefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        fields.insert(item.left(eq).toLower(), QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    return fields;
}

QChar driveLetter(const QString &drive)
{
    const QString t = drive.trimmed();
    if (t.isEmpty() || !t.at(0).isLetter() || t.at(0).unicode() > 127)
        return {};
    return t.at(0).toUpper();
}

bool driveExists(QChar letter)
{
    return !letter.isNull() && platform::DriveLetters().driveExists(letter);
}

QStringList commandFromSetting(const shared::TextSetting &setting)
{
    QStringList command = QProcess::splitCommand(shared::readSetting(setting).trimmed());
    if (command.isEmpty())
        command = QProcess::splitCommand(QString::fromUtf8(setting.def));
    return command;
}

using WaitWindow = ScopedWaitWindow;

// Seconds a mount or unmount command may take before it is given up: a server that accepts the
// connection and never answers must not freeze the run.
int mountTimeoutSeconds()
{
    const int seconds = shared::readSetting(NetSetting::MountTimeout);
    return seconds > 0 ? seconds : NetSetting::MountTimeout.def;
}

// Runs the mount command and answers its prompts on its standard input: the user with the
// session's user name (the desktop's layer would otherwise offer a name of its own, "guest" when
// its daemon has no USER), or an empty line when the address names a user; the domain with an
// empty line (its default); the password with the share's password. A prompt that comes back
// after the password was given (a refused password) or that is not one of these gets the end of
// the input, so the command gives up instead of waiting for ever. A command still running at the
// time limit is killed. The command's output is read for its prompts only and never kept. Prompts
// are asked in English: the child runs in the C locale.
bool runMountCommand(const QStringList &command, const QString &url, const QString &password)
{
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1) << url);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return false;

    const QByteArray user =
        QUrl(url).userName().isEmpty() ? platform::currentUserName().toUtf8() : QByteArray();
    const QDeadlineTimer deadline{std::chrono::seconds(mountTimeoutSeconds())};
    QByteArray line;
    bool passwordGiven = false;
    bool inputClosed = false;
    auto answerPrompts = [&]() {
        line += process.readAll();
        const qsizetype nl = line.lastIndexOf('\n');
        if (nl >= 0)
            line = line.mid(nl + 1);
        if (inputClosed || !line.endsWith(": "))
            return;
        const QByteArray prompt = line.trimmed().toLower();
        line.clear();
        if (!passwordGiven && prompt.startsWith("password")) {
            passwordGiven = true;
            QByteArray answer = password.toUtf8() + '\n';
            process.write(answer);
            answer.fill('\0');
        } else if (!passwordGiven && prompt.startsWith("user")) {
            process.write(user + '\n');
        } else if (!passwordGiven && prompt.startsWith("domain")) {
            process.write("\n");
        } else {
            process.closeWriteChannel();
            inputClosed = true;
        }
    };
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(-1);
            return false;
        }
        // A command that closed its output early is still waited for in slices, not in a spin.
        if (!process.waitForReadyRead(kPollMs) && process.state() != QProcess::NotRunning)
            process.waitForFinished(kPollMs);
        answerPrompts();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The folder can be listed. Right after a share is mounted again, the gvfs folder may still
// answer for the previous mount ("input/output error") for a moment.
bool folderReadable(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    errno = 0;
    const bool read = ::readdir(dir) != nullptr || errno == 0;
    ::closedir(dir);
    return read;
}

// Runs a command without input, killed at the time limit; its output, empty when it failed.
QByteArray runBounded(const QString &program, const QStringList &args, bool *ok = nullptr)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (ok)
        *ok = false;
    if (!process.waitForStarted(-1))
        return {};
    const QDeadlineTimer deadline{std::chrono::seconds(mountTimeoutSeconds())};
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(-1);
            return {};
        }
        process.waitForFinished(kPollMs);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// The parts of a share given as "\\server\share\rest" or as "smb://[user@]server[:port]/share/rest".
// A folder below the share never climbs out of it ("..").
bool shareParts(const QString &share, ShareParts *parts)
{
    if (splitShare(share, parts))
        return !parts->rest.split(QLatin1Char('/')).contains(QLatin1String(".."));
    const QUrl url(share.trimmed());
    if (url.scheme().compare(QLatin1String("smb"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    const QStringList items = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (items.isEmpty())
        return false;
    parts->server = url.host();
    parts->share = items.first();
    parts->rest = items.mid(1).join(QLatin1Char('/'));
    parts->port = url.port();
    parts->user = url.userName();
    return !items.contains(QLatin1String(".."));
}

// The mount named `name` (a folder under a gvfs folder) is the share of `parts`: same server and
// share, same port (none meaning the usual one), and the same user when the address names one.
bool mountIsShare(const QString &name, const ShareParts &parts)
{
    const QHash<QString, QString> fields = smbMountFields(name);
    if (fields.value(QStringLiteral("server")).compare(parts.server, Qt::CaseInsensitive) != 0 ||
        fields.value(QStringLiteral("share")).compare(parts.share, Qt::CaseInsensitive) != 0)
        return false;
    const QString port = fields.value(QStringLiteral("port"));
    const int mountPort = port.isEmpty() ? 445 : port.toInt();
    if (mountPort != (parts.port < 0 ? 445 : parts.port))
        return false;
    return parts.user.isEmpty() ||
           fields.value(QStringLiteral("user")).compare(parts.user, Qt::CaseInsensitive) == 0;
}

// Where gvfs shows the share, as GIO itself says ("local path"): found wherever its daemon put
// its folder. Empty when the share is not mounted or GIO cannot tell.
QString localPathFromGio(const ShareParts &parts)
{
    const QString url = smbUrl(parts.server, parts.share, parts.port, parts.user);
    if (url.isEmpty())
        return {};
    bool ok = false;
    const QByteArray output = runBounded(QStringLiteral("gio"),
                                         {QStringLiteral("info"), QStringLiteral("-a"),
                                          QStringLiteral("standard::type"), url + QLatin1Char('/')},
                                         &ok);
    if (!ok)
        return {};
    const QByteArray marker("local path: ");
    for (const QByteArray &outputLine : output.split('\n')) {
        if (outputLine.startsWith(marker))
            return QString::fromUtf8(outputLine.mid(marker.size()).trimmed());
    }
    return {};
}

} // namespace

QString NetShareUrl(const QString &share)
{
    ShareParts parts;
    if (splitShare(share, &parts))
        return smbUrl(parts.server, parts.share);
    const QString t = share.trimmed();
    const QUrl url(t, QUrl::StrictMode);
    if (t.contains(QLatin1String("://")) && url.isValid() && url.scheme().size() >= 2)
        return url.toString(QUrl::FullyEncoded);
    return {};
}

QString NetMountsFolder()
{
    return platform::gvfsMountFolders().value(0);
}

QString NetMountedFolder(const QString &share)
{
    ShareParts parts;
    if (!shareParts(share, &parts))
        return {};
    QString folder;
    for (const QString &mounts : platform::gvfsMountFolders()) {
        const QDir root(mounts);
        const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &name : names) {
            if (mountIsShare(name, parts)) {
                folder = root.filePath(name);
                break;
            }
        }
        if (!folder.isEmpty())
            break;
    }
    // Shares mounted through GIO are also found where its daemon put them (another runtime
    // folder); another mount command has no such daemon to ask.
    if (folder.isEmpty() &&
        QFileInfo(commandFromSetting(NetSetting::MountCmd).value(0)).fileName() == QLatin1String("gio"))
        folder = localPathFromGio(parts);
    if (folder.isEmpty())
        return {};
    if (!parts.rest.isEmpty())
        folder += QLatin1Char('/') + parts.rest;
    return folder;
}

bool NetMount(const QString &drive, const QString &share, const QString &password, bool showWait,
              EngineUi *ui)
{
    const QChar letter = driveLetter(drive);
    if (letter.isNull())
        return false;
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    WaitWindow wait(windows, showWait, WaitKind::NetConnect);

    const QString url = NetShareUrl(share);
    const QStringList command = commandFromSetting(NetSetting::MountCmd);
    const bool mounted = !url.isEmpty() && !command.isEmpty() && runMountCommand(command, url, password);

    platform::DriveLetters drives;
    // The share as given, so that a folder below it ("\\server\share\folder") is kept. A share
    // just mounted may take a moment to show readable in the gvfs folder.
    const QDeadlineTimer deadline{std::chrono::seconds(mounted ? mountTimeoutSeconds() : 0)};
    QString folder = NetMountedFolder(share);
    while (!folder.isEmpty() && !folderReadable(folder) && !deadline.hasExpired()) {
        QThread::msleep(kPollMs);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    // A letter that could not take the share keeps what it mapped before: it must not pass for the
    // share, or the run would write into that other folder.
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !drives.setLetter(letter, folder))
        return false;
    return drives.driveExists(letter);
}

void NetUnmount(const QString &drive)
{
    const QChar letter = driveLetter(drive);
    if (letter.isNull())
        return;
    platform::DriveLetters drives;
    const QString folder = QDir::cleanPath(drives.folderForLetter(letter));
    const QString mounts = folder.isEmpty() ? QString() : platform::gvfsFolderHolding(folder);
    if (mounts.isEmpty())
        return;
    // The mount's own folder: the first part below the mounts folder.
    const QString name = folder.mid(mounts.size() + 1).section(QLatin1Char('/'), 0, 0);
    const QHash<QString, QString> fields = smbMountFields(name);
    const QString port = fields.value(QStringLiteral("port"));
    QString target = smbUrl(fields.value(QStringLiteral("server")), fields.value(QStringLiteral("share")),
                            port.isEmpty() ? -1 : port.toInt(), fields.value(QStringLiteral("user")));
    if (fields.isEmpty() || target.isEmpty())
        target = mounts + QLatin1Char('/') + name;
    const QStringList command = commandFromSetting(NetSetting::UnmountCmd);
    // A share that stays mounted does no harm: the letter goes either way.
    if (!command.isEmpty())
        (void)runBounded(command.first(), command.mid(1) << target);
    // A letter that stays names the share's folder, which is gone once the share is unmounted.
    (void)drives.removeLetter(letter);
}

namespace {

// One side of the job: mounted, or the error that ends the run.
QString mountSide(TDuvarelRec &rec, TNetDriveOptions &side, bool source, EngineUi &ui)
{
    const bool showWait = rec.options.internal.display.waitWindow;
    for (;;) {
        const QString drive = side.letter.isNull() ? QString() : QString(side.letter) + QLatin1Char(':');
        if (NetMount(drive, side.path, side.password, showWait, &ui))
            return {};
        if (!side.askManualConnection)
            break;
        if (ui.messageBox(kCaption, source ? kNetSourceAskManual : kNetTargetAskManual, MsgIcon::Question,
                          MsgButtons::YesNo) != MsgAnswer::Yes)
            break;
        NetManualConnection *window = netManualConnection();
        if (!window)
            break;
        const NetManualMapping typed = window->ask({side.letter, side.path, side.password, false});
        if (typed.cancelled)
            break;
        side.letter = typed.letter;
        side.path = typed.path;
        side.password = typed.password;
    }
    return source ? kNetSourceNotMounted : kNetTargetNotMounted;
}

} // namespace

QString NetMountAll(TDuvarelRec &rec, EngineUi *ui)
{
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    TNetOptions &net = rec.options.net;
    if (net.source.use) {
        const QString error = mountSide(rec, net.source, true, windows);
        if (!error.isEmpty())
            return error;
    }
    if (net.target.use)
        return mountSide(rec, net.target, false, windows);
    return {};
}

void NetUnmountAll(TDuvarelRec &rec, EngineUi *ui)
{
    const TNetOptions &net = rec.options.net;
    const bool source = net.source.use && net.source.unmountAtEnd && !net.source.letter.isNull();
    const bool target = net.target.use && net.target.unmountAtEnd && !net.target.letter.isNull();
    if (!source && !target)
        return;
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    WaitWindow wait(windows, rec.options.internal.display.waitWindow, WaitKind::NetDisconnect);
    if (source)
        NetUnmount(QString(net.source.letter));
    if (target)
        NetUnmount(QString(net.target.letter));
}

void RestoreMountOffer(TDuvarelRec &rec, bool ask, EngineUi *ui)
{
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    const TSvData &o = rec.options;
    auto agreed = [&](const QString &question) {
        return !ask ||
               windows.messageBox(kCaption, question, MsgIcon::Warning, MsgButtons::YesNo) == MsgAnswer::Yes;
    };
    if (o.webDrive.use && !driveExists(WebDriveLetter(rec)) && agreed(kRestoreAskFtpMount)) {
        const QString error = WebDriveMount(rec, &windows);
        if (!error.isEmpty())
            windows.errorBox(error);
    }
    const bool sourceMissing = o.net.source.use && !driveExists(o.net.source.letter);
    const bool targetMissing = o.net.target.use && !driveExists(o.net.target.letter);
    if ((sourceMissing || targetMissing) && agreed(kRestoreAskNetMount)) {
        const QString error = NetMountAll(rec, &windows);
        if (!error.isEmpty())
            windows.errorBox(error);
    }
}

void RestoreUnmountOffer(TDuvarelRec &rec, bool ask, EngineUi *ui)
{
    EngineUi &windows = ui ? *ui : EngineUi::instance();
    const TSvData &o = rec.options;
    auto answer = [&](const QString &question) {
        return ask ? windows.messageBox(kCaption, question, MsgIcon::Warning, MsgButtons::YesNo)
                   : MsgAnswer::Yes;
    };
    if (o.webDrive.use && driveExists(WebDriveLetter(rec))) {
        if (answer(kRestoreAskFtpUnmount) == MsgAnswer::No)
            return; // the network drives stay too
        WebDriveUnmount(rec, &windows);
    }
    const bool sourceThere = o.net.source.use && driveExists(o.net.source.letter);
    const bool targetThere = o.net.target.use && driveExists(o.net.target.letter);
    if (!(sourceThere || targetThere) || answer(kRestoreAskNetUnmount) == MsgAnswer::No)
        return;
    WaitWindow wait(windows, o.internal.display.waitWindow, WaitKind::NetDisconnect);
    if (sourceThere)
        NetUnmount(QString(o.net.source.letter));
    if (targetThere)
        NetUnmount(QString(o.net.target.letter));
}

bool RestoreDrivesMissing(const TDuvarelRec &rec)
{
    const TSvData &o = rec.options;
    return (o.webDrive.use && !driveExists(WebDriveLetter(rec))) ||
           (o.net.source.use && !driveExists(o.net.source.letter)) ||
           (o.net.target.use && !driveExists(o.net.target.letter));
}

void setNetManualConnection(NetManualConnection *window)
{
    g_manual = window;
}

NetManualConnection *netManualConnection()
{
    return g_manual;
}

} // namespace sv::engine

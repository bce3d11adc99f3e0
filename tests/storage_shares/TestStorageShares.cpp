// Network shares for real: a Samba server on loopback, mounted through GIO/gvfs by a real svkernel
// run, backed up to, unmounted, and mounted again by the restore wizard's offer.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/restore/RestoreInfo.h"
#include "engine/restore/forms/RestoreWin.h"
#include "engine/storage/NetDrives.h"
#include "platform/DriveLetters.h"
#include "shared/FastReg.h"
#include "shared/Scrambler.h"
#include "shared/widgets/MessageBox.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sv::engine;
using namespace sv::engine::forms;
using namespace sv::test;
using sv::platform::DriveLetters;

namespace {

const QString kGuid = QStringLiteral("{5C0B7E21-94D3-4A6F-B812-3E7D90A1C4F6}");
const QString kPassword = QStringLiteral("Partage-Secret-7q2w");
const QString kShareName = QStringLiteral("partage");

// Why a real share cannot be served and mounted here, empty when it can: smbd runs as root only
// (it takes the identity of the user it serves), and the mount needs gio, the gvfs daemons with
// their SMB backend and FUSE view, and a session bus.
QString sambaMissing()
{
    for (const char *program : {"/usr/sbin/smbd", "/usr/bin/smbpasswd"}) {
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
            return QStringLiteral("%1 is missing (package samba)").arg(QLatin1String(program));
    }
    if (::geteuid() != 0)
        return QStringLiteral("smbd serves shares only when started as root");
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        return QStringLiteral("gio is missing (libglib2.0-bin)");
    for (const char *daemon : {"/usr/libexec/gvfsd", "/usr/libexec/gvfsd-smb", "/usr/libexec/gvfsd-fuse"}) {
        if (!QFileInfo(QString::fromLatin1(daemon)).isExecutable())
            return QStringLiteral("%1 is missing (gvfs-daemons, gvfs-backends, gvfs-fuse)")
                .arg(QLatin1String(daemon));
    }
    if (!QFileInfo(QStringLiteral("/dev/fuse")).exists())
        return QStringLiteral("/dev/fuse is missing: gvfsd-fuse cannot show mounts as folders");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus for the gvfs daemons");
    return {};
}

// A TCP port of loopback: `wanted` when it can be bound now, else one the system picks. With
// `keep`, the socket stays open and listening, never accepting: a server that froze.
int bindLoopback(int wanted, int *keep = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<quint16>(wanted));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        addr.sin_port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return 0;
        }
    }
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &size);
    if (keep) {
        ::listen(fd, 16);
        *keep = fd;
    } else {
        ::close(fd);
    }
    return ntohs(addr.sin_port);
}

bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<quint16>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Samba serving one folder as the share "partage" on loopback, to the session's user with
// kPassword. Everything it keeps (configuration, password database, locks, logs) lies in a
// temporary folder; the usual port 445 when it is free, else another.
class SambaServer
{
public:
    ~SambaServer() { stop(); }

    bool start(const QString &shareFolder, QString *why)
    {
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        m_port = bindLoopback(445);
        const QString d = m_dir.path();
        for (const char *sub : {"private", "lock", "state", "cache", "pid", "log"})
            QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
        const QString conf = d + QStringLiteral("/smb.conf");
        writeFile(conf, QStringLiteral("[global]\n"
                                       "workgroup = WORKGROUP\n"
                                       "server role = standalone server\n"
                                       "interfaces = 127.0.0.1\n"
                                       "bind interfaces only = yes\n"
                                       "smb ports = %2\n"
                                       "disable netbios = yes\n"
                                       "server min protocol = SMB2\n"
                                       "private dir = %1/private\n"
                                       "lock directory = %1/lock\n"
                                       "state directory = %1/state\n"
                                       "cache directory = %1/cache\n"
                                       "pid directory = %1/pid\n"
                                       "ncalrpc dir = %1/pid/ncalrpc\n"
                                       "log file = %1/log/log.%m\n"
                                       "passdb backend = tdbsam:%1/private/passdb.tdb\n"
                                       "map to guest = never\n"
                                       "load printers = no\n"
                                       "printcap name = /dev/null\n"
                                       "disable spoolss = yes\n"
                                       "[%3]\n"
                                       "path = %4\n"
                                       "read only = no\n"
                                       "valid users = %5\n")
                            .arg(d, QString::number(m_port), kShareName, shareFolder,
                                 sv::platform::currentUserName())
                            .toUtf8());
        QProcess passwd;
        passwd.start(QStringLiteral("/usr/bin/smbpasswd"),
                     {QStringLiteral("-c"), conf, QStringLiteral("-a"), QStringLiteral("-s"),
                      sv::platform::currentUserName()});
        passwd.write((kPassword + QLatin1Char('\n') + kPassword + QLatin1Char('\n')).toUtf8());
        passwd.closeWriteChannel();
        if (!passwd.waitForFinished(30000) || passwd.exitCode() != 0) {
            *why = QStringLiteral("smbpasswd failed: ") + QString::fromUtf8(passwd.readAll());
            return false;
        }
        // smbd leads a process group of its own, so that its helpers stop with it.
        m_smbd.setProcessChannelMode(QProcess::MergedChannels);
        m_smbd.start(QStringLiteral("/usr/sbin/smbd"),
                     {QStringLiteral("--foreground"), QStringLiteral("--debug-stdout"), QStringLiteral("-d"),
                      QStringLiteral("0"), QStringLiteral("-s"), conf});
        if (!m_smbd.waitForStarted()) {
            *why = QStringLiteral("smbd did not start");
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!acceptsConnections(m_port)) {
            if (m_smbd.state() == QProcess::NotRunning || clock.elapsed() > 20000) {
                *why = QStringLiteral("smbd does not listen: ") + QString::fromUtf8(m_smbd.readAll());
                return false;
            }
            QThread::msleep(100);
        }
        return true;
    }

    void stop()
    {
        if (m_smbd.state() == QProcess::NotRunning)
            return;
        const pid_t pid = static_cast<pid_t>(m_smbd.processId());
        ::kill(-pid, SIGTERM);
        if (!m_smbd.waitForFinished(10000)) {
            ::kill(-pid, SIGKILL);
            m_smbd.waitForFinished();
        }
        ::kill(-pid, SIGKILL); // helpers that outlived it
    }

    // The share as a job names it: "\\127.0.0.1\partage" on the usual port, else its address
    // with the port.
    QString share() const
    {
        return m_port == 445 ? QStringLiteral("\\\\127.0.0.1\\") + kShareName
                             : QStringLiteral("smb://127.0.0.1:%1/%2").arg(m_port).arg(kShareName);
    }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_smbd;
    int m_port = 0;
};

class QuietRestoreUi : public RestoreUi
{
public:
    MsgAnswer messageBox(const QString &, MsgIcon, MsgButtons) override { return MsgAnswer::Yes; }
    void trayMessage(const QString &) override {}
    void finalPause() override {}
    void showWait(WaitKind) override {}
    void hideWait() override {}
};

// The shares gvfs shows now, in any of its folders.
QStringList mountedShares()
{
    QStringList names;
    for (const QString &folder : sv::platform::gvfsMountFolders())
        names << QDir(folder).entryList({QStringLiteral("smb-share:*")}, QDir::Dirs);
    return names;
}

QStringList shownTexts()
{
    QStringList texts;
    const auto shown = sv::shared::MessageBox::shown();
    for (const auto &box : shown)
        texts << QString(box.text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return texts;
}

} // namespace

class TestStorageShares : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString source() const { return m_dir.filePath(QStringLiteral("travail/Documents")); }

    // A job backing up the source onto the share mapped to S:, the drive unmapped after the run.
    QString writeShareJob(const QString &name, const QString &share, const QString &password)
    {
        const QString job = m_dir.filePath(name + QStringLiteral(".sv4"));
        writeJob(job, Keys{{QStringLiteral("Infos/GUID"), kGuid}} +
                          with(copyJob(source(), QStringLiteral("S:\\Sauvegardes")),
                               {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")},
                                {QStringLiteral("Copy/NetworkDstOpt"), QStringLiteral("1")},
                                {QStringLiteral("Copy/NetworkDstDrive"), QStringLiteral("S")},
                                {QStringLiteral("Copy/NetworkDstPath"), share},
                                {QStringLiteral("Copy/NetworkDstPwd"),
                                 sv::shared::encodeStoredPassword(password, kGuid)},
                                {QStringLiteral("Copy/NetworkDstUnmount"), QStringLiteral("1")}}));
        return job;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writeFile(source() + QStringLiteral("/lettre.txt"), "Bonjour\n");
        writeFile(source() + QStringLiteral("/Photos/été 2024.jpg"), QByteArray(300000, 'p'));
    }

    void init() { (void)DriveLetters().removeLetter(QLatin1Char('S')); }

    void backsUpToTheShareAndRestoresFromIt()
    {
        const QString missing = sambaMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("a real share cannot be served here: ") + missing));
        QTemporaryDir shareFolder;
        SambaServer server;
        QString why;
        QVERIFY2(server.start(shareFolder.path(), &why), qPrintable(why));

        const QString job = writeShareJob(QStringLiteral("Partage"), server.share(), kPassword);
        const SvkernelRun run = runSvkernel({job, QStringLiteral("-unattended")});
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));

        // The backup is in the share's folder, as the server keeps it.
        const QString backup = shareFolder.filePath(QStringLiteral("Sauvegardes"));
        const QMap<QString, QByteArray> files = treeOf(backup);
        QCOMPARE(files.value(QStringLiteral("Documents/lettre.txt")), QByteArray("Bonjour\n"));
        QCOMPARE(files.value(QStringLiteral("Documents/Photos/été 2024.jpg")).size(), 300000);
        QVERIFY2(files.contains(QStringLiteral("Partage.RG4")),
                 qPrintable(files.keys().join(QLatin1Char(','))));
        // Unmounted after the run, as the job asks: no letter, no mount left.
        QVERIFY(DriveLetters().folderForLetter(QLatin1Char('S')).isEmpty());
        QCOMPARE(mountedShares(), QStringList());

        // The restore finds the drive missing, offers to mount it, restores from the share, and
        // unmounts it again when asked at the end.
        const QString elsewhere = m_dir.filePath(QStringLiteral("restauré"));
        sv::shared::MessageBox::clearShown();
        {
            TRestoreWin wizard;
            wizard.makeRestoreUi = [] { return std::make_unique<QuietRestoreUi>(); };
            wizard.showReport = [](const TRestoreResult &) { return false; };
            sv::shared::MessageBox::setNextAnswer(QMessageBox::Yes);
            wizard.open(job);
            QCOMPARE(shownTexts(), QStringList{kRestoreAskNetMount});
            QVERIFY(DriveLetters().driveExists(QLatin1Char('S')));
            QCOMPARE(mountedShares().size(), 1);
            QCOMPARE(wizard.versions()->count(), 1);
            QCOMPARE(wizard.page(), 1);
            wizard.setTarget(0, elsewhere);
            QVERIFY(wizard.next());
            QVERIFY(wizard.next());
            sv::shared::MessageBox::setNextAnswer(QMessageBox::Yes);
            wizard.reject();
            QCOMPARE(shownTexts(), (QStringList{kRestoreAskNetMount, kRestoreAskNetUnmount}));
        }
        QCOMPARE(readFileOrMissing(elsewhere + QStringLiteral("/lettre.txt")), QByteArray("Bonjour\n"));
        QCOMPARE(readFileOrMissing(elsewhere + QStringLiteral("/Photos/été 2024.jpg")).size(), 300000);
        QVERIFY(!DriveLetters().driveExists(QLatin1Char('S')));
        QCOMPARE(mountedShares(), QStringList());
    }

    void failedMountEndsTheRun_data()
    {
        QTest::addColumn<QString>("server"); // "wrong password", "stopped", "hanging"
        QTest::newRow("wrong password") << "wrong password";
        QTest::newRow("stopped server") << "stopped";
        QTest::newRow("server that never answers") << "hanging";
    }

    void failedMountEndsTheRun()
    {
        QFETCH(QString, server);
        const QString missing = sambaMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("a real share cannot be served here: ") + missing));
        QTemporaryDir shareFolder;
        SambaServer samba;
        int frozen = -1;
        QString share;
        if (server == QLatin1String("hanging")) {
            share = QStringLiteral("smb://127.0.0.1:%1/%2").arg(bindLoopback(0, &frozen)).arg(kShareName);
        } else {
            QString why;
            QVERIFY2(samba.start(shareFolder.path(), &why), qPrintable(why));
            share = samba.share();
            if (server == QLatin1String("stopped"))
                samba.stop();
        }
        const QString password =
            server == QLatin1String("wrong password") ? QStringLiteral("pas-le-bon") : kPassword;
        QVERIFY(sv::shared::writeSetting(NetSetting::MountTimeout, 5));
        const QString job = writeShareJob(QStringLiteral("Echec"), share, password);
        QElapsedTimer clock;
        clock.start();
        const SvkernelRun run = runSvkernel({job, QStringLiteral("-unattended")}, {}, 120000);
        const qint64 elapsed = clock.elapsed();
        if (frozen >= 0)
            ::close(frozen);
        QVERIFY(sv::shared::writeSetting(NetSetting::MountTimeout, NetSetting::MountTimeout.def));

        QVERIFY(run.finished);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.stderrText.contains(kNetTargetNotMounted), qPrintable(run.stderrText));
        // Bounded by the mount's time limit (5 s here), not by the server: the SMB client itself
        // waits 20 s for a server that never answers.
        QVERIFY2(elapsed < 17000, qPrintable(QString::number(elapsed)));
        QVERIFY(treeOf(shareFolder.path()).isEmpty());
        QVERIFY(!DriveLetters().driveExists(QLatin1Char('S')));
        // The password never shows in what the run says.
        QVERIFY(!run.stderrText.contains(password));
    }
};

QTEST_MAIN(TestStorageShares)
#include "TestStorageShares.moc"

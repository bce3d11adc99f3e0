// svwebdrive: its command lines, the sites it keeps, and (where gvfs can run) real FTP targets:
// a server on loopback, mounted through gvfs, backed up to by a real svkernel.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "platform/DriveLetters.h"
#include "platform/Registry.h"
#include "shared/Scrambler.h"
#include "shared/WebDrive.h"
#include "webdrive/WebDriveArgs.h"
#include "webdrive/WebDriveTool.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sv::webdrive;
using namespace sv::test;
using sv::platform::Registry;
using sv::platform::RegRoot;

namespace {

// Tests svwebdrive from outside and through its library. The command-line parser, site address
// building and the sites kept in the registry are checked directly. The built binary is also run
// as a child process with chosen arguments, standard input and environment. The real cases start a
// loopback FTP, FTPS or OpenSSH server and write an svkernel job whose destination is drive Q.
// They run svkernel while CmdlineWatch scans every process's command line for the password, then
// inspect the server's folder, the registry and the drive letters. Each real case skips itself
// with a reason when gvfsMissing or sftpMissing reports a missing piece, and initTestCase must run
// first to build the shared source tree and start the ssh agent.
const QString kGuid = QStringLiteral("{7A1E0C55-3B2D-4F60-8E19-C4D2B6A8F013}");
const QString kUser = QStringLiteral("alice");
// The password the loopback servers accept. The tests look for it in every process's command line
// and in svwebdrive's error output, so it is handed over only on standard input or stored encoded.
const QString kPassword = QStringLiteral("Mdp-tres-secret-9f3k");
// The text that svkernel's standard error must contain when mounting fails, whatever the cause, in
// failedMountEndsTheRun.
const QString kMountError =
    QStringLiteral("Il y a eu une erreur inconnue durant le montage du disque réseau Internet.");

QString siteKey(const QString &site)
{
    // Registry path of one kept site: the sites key, a backslash, then the site name as given. For
    // example, siteKey("Mon site") is the sites key followed by \Mon site.
    return sv::shared::kWebDriveConnectionsKey + QLatin1Char('\\') + site;
}

// Why the real FTP cases cannot run here, empty when they can: they need gio, the gvfs daemons
// with their FTP backend and FUSE view, a session bus and python3 with pyftpdlib.
QString gvfsMissing()
{
    // Checks go in a fixed order and only the first missing piece is reported, so a machine
    // lacking several sees one reason at a time.
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        return QStringLiteral("gio is missing (libglib2.0-bin)");
    for (const char *daemon : {"/usr/libexec/gvfsd", "/usr/libexec/gvfsd-ftp", "/usr/libexec/gvfsd-fuse"}) {
        if (!QFileInfo(QString::fromLatin1(daemon)).isExecutable())
            return QStringLiteral("%1 is missing (gvfs-daemons, gvfs-backends, gvfs-fuse)")
                .arg(QLatin1String(daemon));
    }
    if (!QFileInfo(QStringLiteral("/dev/fuse")).exists())
        return QStringLiteral("/dev/fuse is missing: gvfsd-fuse cannot show mounts as folders");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus for the gvfs daemons");
    // The check imports pyftpdlib in a throwaway interpreter. Any non-zero result counts as
    // missing, including python3 itself failing to start.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")}) != 0)
        return QStringLiteral("python3-pyftpdlib is missing");
    return {};
}

// The FTPS server of pyftpdlib (TLS required on both channels) with one user and a certificate
// of its own, signed by nobody the system knows, as a small office server has.
const QString kFtpsScript =
    QStringLiteral("import sys, tempfile, os\n"
                   "from OpenSSL import crypto\n"
                   "from pyftpdlib.authorizers import DummyAuthorizer\n"
                   "from pyftpdlib.handlers import TLS_FTPHandler\n"
                   "from pyftpdlib.servers import FTPServer\n"
                   "user,password=sys.stdin.readline().split()\n"
                   "k=crypto.PKey(); k.generate_key(crypto.TYPE_RSA, 2048)\n"
                   "c=crypto.X509(); c.get_subject().CN='127.0.0.1'; c.set_serial_number(1)\n"
                   "c.gmtime_adj_notBefore(0); c.gmtime_adj_notAfter(86400); c.set_issuer(c.get_subject())\n"
                   "c.set_pubkey(k); c.sign(k, 'sha256')\n"
                   "pem=os.path.join(sys.argv[1], '..', 'ftps-%d.pem' % os.getpid())\n"
                   "open(pem,'wb').write(crypto.dump_privatekey(crypto.FILETYPE_PEM,k)+crypto.dump_"
                   "certificate(crypto.FILETYPE_PEM,c))\n"
                   "a=DummyAuthorizer(); a.add_user(user,password,sys.argv[1],perm='elradfmwMT')\n"
                   "h=TLS_FTPHandler; h.authorizer=a; h.certfile=pem\n"
                   "h.tls_control_required=True; h.tls_data_required=True\n"
                   "srv=FTPServer(('127.0.0.1',0),h)\n"
                   "print(srv.socket.getsockname()[1], flush=True)\n"
                   "srv.serve_forever()\n");

// A server on loopback: the FTP server of pyftpdlib with one user, or (`hanging`) a socket that
// takes connections and never says a word, as a server that froze would, or (`tls`) the FTPS
// server above.
class LoopbackServer
{
public:
    // Returns true once the script has printed a port above zero. Each script binds port 0, so the
    // kernel picks a free port and concurrent servers do not collide. When both flags are set, tls
    // wins over hanging. Returns false if the interpreter cannot start or prints nothing within 10
    // seconds.
    bool start(const QString &root, bool hanging, bool tls = false)
    {
        // The hanging script keeps every accepted connection in a list, so none is closed and
        // clients wait forever for a greeting. The plain script is the FTPS one without TLS: same
        // input line, same root from argv[1], same port line on standard output.
        const QString script =
            tls       ? kFtpsScript
            : hanging ? QStringLiteral("import socket,sys,time\n"
                                       "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen(16)\n"
                                       "print(s.getsockname()[1], flush=True)\n"
                                       "held=[]\n"
                                       "while True: held.append(s.accept())\n")
                      : QStringLiteral(
                            "import sys\n"
                            "from pyftpdlib.authorizers import DummyAuthorizer\n"
                            "from pyftpdlib.handlers import FTPHandler\n"
                            "from pyftpdlib.servers import FTPServer\n"
                            "user,password=sys.stdin.readline().split()\n"
                            "a=DummyAuthorizer(); a.add_user(user,password,sys.argv[1],perm='elradfmwMT')\n"
                            "h=FTPHandler; h.authorizer=a\n"
                            "srv=FTPServer(('127.0.0.1',0),h)\n"
                            "print(srv.socket.getsockname()[1], flush=True)\n"
                            "srv.serve_forever()\n");
        // Separate channels keep Python's error output out of readLine, which must see the port
        // line first.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, root});
        // The password goes on standard input: the tests look for it in every command line.
        if (!m_process.waitForStarted())
            return false;
        // Written to every script, including the hanging one that never reads it. Closing the
        // write channel ends the input so the servers' readline returns.
        m_process.write((kUser + QLatin1Char(' ') + kPassword + QLatin1Char('\n')).toUtf8());
        m_process.closeWriteChannel();
        if (!m_process.waitForReadyRead(10000))
            return false;
        // A first line that is not a number gives 0, which start reports as failure.
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    void stop()
    {
        // Kill then wait, so after stop the port no longer answers, which the stopped-server case
        // relies on. The destructor repeats this for servers still running.
        m_process.kill();
        m_process.waitForFinished();
    }
    ~LoopbackServer() { stop(); }
    int port() const { return m_port; }
    QString address(const QString &scheme = QStringLiteral("ftp")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(m_port);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// Outcome of one svwebdrive run. exitCode stays -1 when the program could not start, ran past the
// time limit or did not exit normally, so such runs fail comparisons with both 0 and 1.
struct WebDriveRun
{
    int exitCode = -1;
    QString stderrText;
};

// Runs the built svwebdrive with args, adding env over the test's own environment, so the
// SSH_AUTH_SOCK set by startSshAgent carries over. Waits up to 120 seconds, then kills the program
// and returns the default run.
WebDriveRun runWebDrive(const QStringList &args, const QByteArray &input = QByteArray(),
                        const QMap<QString, QString> &env = {})
{
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        e.insert(it.key(), it.value());
    process.setProcessEnvironment(e);
    process.start(QStringLiteral(SV_BIN_DIR "/svwebdrive"), args);
    if (!process.waitForStarted())
        return {};
    // The input is written and then closed, so a password given with /p:- is read from standard
    // input rather than the command line.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Every file under `root`, relative, with its content.
QMap<QString, QByteArray> filesUnder(const QString &root)
{
    // Hidden files are included. A root that does not exist yields an empty map, which the failure
    // cases expect. Keys are relative with forward slashes, for example Photos/été.jpg.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Watches every process's command line while a run goes on, for a text that must never be there.
class CmdlineWatch
{
public:
    // The needle is matched as raw bytes. Arguments in /proc are separated by NUL bytes, so a
    // needle without a NUL matches only inside a single argument.
    explicit CmdlineWatch(const QByteArray &needle) : m_needle(needle) {}
    // One pass over /proc. Every entry is tried; entries without a readable cmdline, such as
    // non-process folders or processes that ended meanwhile, are skipped.
    void look()
    {
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &pid : pids) {
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (f.open(QIODevice::ReadOnly)) {
                // seen counts every cmdline read over all passes. The tests require it to be above
                // zero to prove the watch actually looked.
                ++m_seen;
                // found stays true once set, so a single sighting during a run is enough to fail
                // the case.
                if (f.readAll().contains(m_needle))
                    m_found = true;
            }
        }
    }
    bool found() const { return m_found; }
    int seen() const { return m_seen; }

private:
    QByteArray m_needle;
    bool m_found = false;
    int m_seen = 0;
};

// Why the SFTP cases cannot run here, empty when they can: gvfs with its SFTP backend, and an
// OpenSSH server, which serves other users' logins only when started as root.
QString sftpMissing()
{
    // The FTP requirements come first, then the SSH programs, then the root check.
    const QString gvfs = gvfsMissing();
    if (!gvfs.isEmpty())
        return gvfs;
    for (const char *program :
         {"/usr/libexec/gvfsd-sftp", "/usr/sbin/sshd", "/usr/bin/ssh-agent", "/usr/bin/ssh-add",
          "/usr/bin/ssh-keygen", "/usr/bin/dbus-update-activation-environment"}) {
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable())
            return QStringLiteral("%1 is missing (gvfs-backends, openssh-server, openssh-client, dbus-bin)")
                .arg(QLatin1String(program));
    }
    // Checked last: an effective user id other than 0 is reported even when every program is
    // present.
    if (::geteuid() != 0)
        return QStringLiteral("sshd serves logins only when started as root");
    return {};
}

// True only when the program finishes within 30 seconds, exits normally and returns 0. env entries
// are added over the test's environment, as in runWebDrive. Output is never read.
bool runQuietly(const QString &program, const QStringList &args, const QMap<QString, QString> &env = {})
{
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        e.insert(it.key(), it.value());
    process.setProcessEnvironment(e);
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A free TCP port of loopback.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), size) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &size) == 0;
    ::close(fd);
    return ok ? ntohs(addr.sin_port) : 0;
}

// An OpenSSH server on loopback with everything in a temporary folder: its host key, the one
// client key it accepts (held by the test's agent, which gvfs's ssh uses), SFTP served in-process,
// logins of the session's user only.
class SshServer
{
public:
    // The body kills sshd before member destruction removes m_dir, so the server stops before its
    // keys and configuration disappear.
    ~SshServer()
    {
        m_sshd.kill();
        m_sshd.waitForFinished();
    }

    // Fills the temporary folder and starts sshd, returning false with why set on failure.
    // clientPublicKey is the .pub file that ssh-keygen wrote next to the client key.
    bool start(const QString &clientPublicKey, QString *why)
    {
        const QString d = m_dir.path();
        // -N with an empty string gives the host key no passphrase, so sshd can load it without
        // asking.
        if (!runQuietly(QStringLiteral("/usr/bin/ssh-keygen"),
                        {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                         QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                         d + QStringLiteral("/host_key")})) {
            *why = QStringLiteral("ssh-keygen failed");
            return false;
        }
        QFile::copy(clientPublicKey, d + QStringLiteral("/authorized_keys"));
        m_port = freePort();
        // Each arg call fills the lowest-numbered placeholder left: d fills %1, the port %2 and
        // the current user %3. StrictModes no lets sshd read keys in the temporary folder without
        // checking their owners and modes. AllowUsers admits only the session's user, so any other
        // login name is refused, as refusedRemoteSites relies on.
        writeFile(d + QStringLiteral("/sshd_config"),
                  QStringLiteral("Port %2\nListenAddress 127.0.0.1\nHostKey %1/host_key\nPidFile none\n"
                                 "AuthorizedKeysFile %1/authorized_keys\nStrictModes no\nUsePAM no\n"
                                 "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                 "PermitRootLogin prohibit-password\nAllowUsers %3\n"
                                 "Subsystem sftp internal-sftp\n")
                      .arg(d)
                      .arg(m_port)
                      .arg(sv::platform::currentUserName())
                      .toUtf8());
        // The privilege separation folder the system's service would have made.
        QDir().mkpath(QStringLiteral("/run/sshd"));
        // With -e, sshd logs to standard error; merging the channels lets the listening line be
        // read through readAll.
        m_sshd.setProcessChannelMode(QProcess::MergedChannels);
        m_sshd.start(QStringLiteral("/usr/sbin/sshd"),
                     {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                      d + QStringLiteral("/sshd_config")});
        // Waits up to 10 seconds for sshd's first output and requires it to mention listening.
        // Anything else read afterwards becomes the reason.
        if (!m_sshd.waitForReadyRead(10000) || !m_sshd.readAll().contains("listening")) {
            *why = QStringLiteral("sshd did not start: ") + QString::fromUtf8(m_sshd.readAll());
            return false;
        }
        return true;
    }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_sshd;
    int m_port = 0;
};

} // namespace

// QtTest runs the slots in declaration order, except that initTestCase runs before all of them and
// cleanupTestCase after all. The cases share m_dir's source tree and job files, and the single
// agent started for the whole run.
class TestWebDrive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The SFTP cases log in with a key that an agent of this test holds: gvfs's ssh finds the
    // agent through the session bus's activation environment.
    QProcess m_agent;
    // Path of the client private key; its public half is this path plus .pub.
    QString m_clientKey;
    // Empty when the SFTP cases can run, otherwise the reason to skip. It is computed once by
    // initTestCase.
    QString m_sftpMissing;

    // Starts the agent with a new client key, before anything starts the gvfs daemons; the reason
    // when it cannot.
    QString startSshAgent()
    {
        // The agent is started only when the SFTP cases can run at all.
        QString missing = sftpMissing();
        if (!missing.isEmpty())
            return missing;
        m_clientKey = m_dir.filePath(QStringLiteral("client_key"));
        const QString socket = m_dir.filePath(QStringLiteral("agent.sock"));
        if (!runQuietly(QStringLiteral("/usr/bin/ssh-keygen"),
                        {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                         QStringLiteral("-N"), QString(), QStringLiteral("-f"), m_clientKey}))
            return QStringLiteral("ssh-keygen failed");
        // -D keeps the agent in the foreground as a child the test can kill. -a places its socket
        // in m_dir.
        m_agent.start(QStringLiteral("/usr/bin/ssh-agent"),
                      {QStringLiteral("-D"), QStringLiteral("-a"), socket});
        QElapsedTimer clock;
        clock.start();
        // Polls every 50 ms for up to 10 seconds until the socket exists. If it never appears,
        // ssh-add below fails and gives the reason.
        while (!QFileInfo::exists(socket) && clock.elapsed() < 10000)
            QThread::msleep(50);
        const QMap<QString, QString> env{{QStringLiteral("SSH_AUTH_SOCK"), socket}};
        if (!runQuietly(QStringLiteral("/usr/bin/ssh-add"), {QStringLiteral("-q"), m_clientKey}, env))
            return QStringLiteral("ssh-add failed");
        // Services that the session bus starts later, the gvfs daemons among them, take
        // SSH_AUTH_SOCK from the bus's activation environment. A daemon already running would keep
        // its old environment, so this must happen before any gvfs use.
        if (!runQuietly(QStringLiteral("/usr/bin/dbus-update-activation-environment"),
                        {QStringLiteral("SSH_AUTH_SOCK=") + socket}))
            return QStringLiteral("the session bus did not take the agent's address");
        // Processes the test starts later, svkernel and svwebdrive, inherit the socket through the
        // system environment.
        qputenv("SSH_AUTH_SOCK", socket.toUtf8());
        return {};
    }

    // Writes m_dir/<name>.sv4: a copy of the shared source to Q:\Sauvegardes combined with the
    // given FTPOptions keys, plus the fixed GUID. The tests use that GUID to encode the job's
    // password and to name its temporary site. Returns the job's path.
    QString writeFtpJob(const QString &name, const Keys &ftp)
    {
        const QString source = m_dir.filePath(QStringLiteral("source"));
        const QString job = m_dir.filePath(name + QStringLiteral(".sv4"));
        writeJob(job, Keys{{QStringLiteral("Infos/GUID"), kGuid}} +
                          with(copyJob(source, QStringLiteral("Q:\\Sauvegardes")), ftp));
        return job;
    }

    // Runs the job with svkernel, looking at every command line meanwhile.
    SvkernelRun runJob(const QString &job, CmdlineWatch *watch, const QMap<QString, QString> &env = {})
    {
        // Each pass scans /proc, then waits up to 20 ms for svkernel, for at most 180 seconds. A
        // run still going after that is killed, and its finished and exitCode keep SvkernelRun's
        // defaults.
        QProcess process;
        startSvkernel(process, {job, QStringLiteral("-unattended")}, env);
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 180000) {
            watch->look();
            process.waitForFinished(20);
        }
        SvkernelRun run;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        } else {
            run.finished = process.exitStatus() == QProcess::NormalExit;
            run.exitCode = process.exitCode();
        }
        // Standard error is read after the end, so it holds the whole run's output for the failure
        // messages.
        run.stderrText = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private slots:
    // Starts the agent before any case reaches gvfs. Then writes the source tree every backup
    // copies: an 8-byte text file, and a 200000-byte file with a non-ASCII name in a subfolder.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sftpMissing = startSshAgent();
        const QString source = m_dir.filePath(QStringLiteral("source"));
        writeFile(source + QStringLiteral("/lettre.txt"), "Bonjour\n");
        writeFile(source + QStringLiteral("/Photos/été.jpg"), QByteArray(200000, 'x'));
    }

    // Each row gives the arguments, then the expected kind, site, user, password,
    // password-on-input flag, address, upper-case letter and save flag. The rows show that
    // switches and letters ignore case and that quotes and a trailing colon are stripped. /p:pa:ss
    // splits only at the first colon, /p:- leaves the password empty and sets fromInput, and
    // /nosaveuserinfo clears save.
    void parsesCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fromInput");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<bool>("save");

        QTest::newRow("defined site")
            << QStringList{"/s:Mon site", "/d:W"} << int(CommandKind::MountDefinedSite) << "Mon site"
            << ""
            << "" << false << ""
            << "W" << true;
        QTest::newRow("quoted values, any case")
            << QStringList{"/S:\"Mon site\"", "/D:\"w:\""} << int(CommandKind::MountDefinedSite) << "Mon site"
            << ""
            << "" << false << ""
            << "W" << true;
        QTest::newRow("temporary site")
            << QStringList{"/s:SVTempSite_1a2b3", "/u:bob", "/p:pa:ss",       "/pr:0",
                           "/url:ftp://h/x",      "/d:Y",   "/nosaveuserinfo"}
            << int(CommandKind::MountTemporarySite) << "SVTempSite_1a2b3"
            << "bob"
            << "pa:ss" << false << "ftp://h/x"
            << "Y" << false;
        QTest::newRow("temporary site, password on input")
            << QStringList{"/s:T", "/u:bob", "/p:-", "/url:h", "/d:y"} << int(CommandKind::MountTemporarySite)
            << "T"
            << "bob"
            << "" << true << "h"
            << "Y" << true;
        QTest::newRow("unmount") << QStringList{"x:", "/d"} << int(CommandKind::Unmount) << ""
                                 << ""
                                 << "" << false << ""
                                 << "X" << true;
    }

    // parseCommandLine returns an empty string on success and an error text otherwise. Every field
    // of the parsed command is compared, including those left at their defaults.
    void parsesCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(int, kind);
        WebDriveCommand c;
        QCOMPARE(parseCommandLine(args, &c), QString());
        QCOMPARE(int(c.kind), kind);
        QTEST(c.site, "site");
        QTEST(c.user, "user");
        QTEST(c.password, "password");
        QTEST(c.passwordFromInput, "fromInput");
        QTEST(c.address, "address");
        QTEST(QString(c.letter), "letter");
        QTEST(c.saveUserInfo, "save");
    }

    // Each row must be refused by both the parser and the program. Among them are a site name
    // containing a path separator and an unmount whose first argument is not a drive letter.
    void refusesBadCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("no site") << QStringList{"/d:W"};
        QTest::newRow("no drive") << QStringList{"/s:site"};
        QTest::newRow("drive not a letter") << QStringList{"/s:site", "/d:7"};
        QTest::newRow("drive too long") << QStringList{"/s:site", "/d:WX"};
        QTest::newRow("unknown switch") << QStringList{"/s:site", "/d:W", "/force"};
        QTest::newRow("temporary without address") << QStringList{"/s:site", "/u:bob", "/p:x", "/d:W"};
        QTest::newRow("site with a separator") << QStringList{"/s:..\\..\\Oskane", "/d:W"};
        QTest::newRow("unmount of no letter") << QStringList{"12", "/d"};
    }

    void refusesBadCommandLines()
    {
        QFETCH(QStringList, args);
        WebDriveCommand c;
        // Refusals begin with the same French prefix in the parser's result and in the program's
        // standard error.
        QVERIFY(parseCommandLine(args, &c).startsWith(QStringLiteral("Ligne de commande invalide")));
        // The program itself says so on standard error and exits 1, having kept nothing.
        const WebDriveRun run = runWebDrive(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.stderrText.contains(QStringLiteral("Ligne de commande invalide")),
                 qPrintable(run.stderrText));
        // The sites key must not exist after a refused run. This holds only if no earlier case
        // left the key behind.
        QVERIFY(!Registry().keyExists(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey));
    }

    // Rows show how siteUrl normalizes an address. A missing scheme becomes ftp and the scheme is
    // lower-cased. An empty path becomes / and the user goes into the URL. A password in the
    // address is dropped, and http or a missing host is refused.
    void siteAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::newRow("bare host and port") << "127.0.0.1:2121/backups"
                                            << "bob"
                                            << "ftp://bob@127.0.0.1:2121/backups";
        QTest::newRow("ftps") << "FTPS://site.example/"
                              << ""
                              << "ftps://site.example/";
        QTest::newRow("sftp") << "sftp://site.example"
                              << "bob"
                              << "sftp://bob@site.example/";
        // A password in the address would travel on gio's command line: it is taken out.
        QTest::newRow("password in the address") << "ftp://eve:secret@h/"
                                                 << ""
                                                 << "ftp://eve@h/";
        QTest::newRow("another protocol") << "http://site.example/"
                                          << ""
                                          << "";
        QTest::newRow("no host") << "ftp:///dir"
                                 << ""
                                 << "";
    }

    // An empty expected url means refusal: siteUrl must return an invalid QUrl and set error.
    void siteAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(QString, url);
        QString error;
        const QUrl result = siteUrl(address, user, &error);
        if (url.isEmpty()) {
            QVERIFY(!result.isValid());
            QVERIFY(!error.isEmpty());
        } else {
            QCOMPARE(result.toString(), url);
        }
    }

    void keepsSites()
    {
        QString error;
        const SiteDefinition site{QLatin1Char('P'), QStringLiteral("ftp://h/dir"), kUser, kPassword};
        QVERIFY(writeSite(QStringLiteral("Mon site"), site, true, &error));
        // GetWebDriveLetter returns the kept letter P rather than the fallback X passed to it.
        QCOMPARE(sv::shared::GetWebDriveLetter(QStringLiteral("Mon site"), QLatin1Char('X')),
                 QLatin1Char('P'));
        // The password is kept scrambled, never as typed.
        const auto stored = Registry().readValue(RegRoot::CurrentUser, siteKey(QStringLiteral("Mon site")),
                                                 QStringLiteral("Password"));
        QVERIFY(stored && !stored->text.isEmpty());
        QVERIFY(!stored->text.contains(kPassword));
        SiteDefinition read;
        // Lookup ignores case: mon SITE finds the site written as Mon site.
        QVERIFY(readSite(QStringLiteral("mon SITE"), &read, &error));
        QCOMPARE(read.address, site.address);
        QCOMPARE(read.user, kUser);
        QCOMPARE(read.password, kPassword);
        // Without user information, whatever was kept of it goes.
        QVERIFY(writeSite(QStringLiteral("Mon site"), site, false, &error));
        QVERIFY(readSite(QStringLiteral("Mon site"), &read, &error));
        QVERIFY(read.user.isEmpty() && read.password.isEmpty());
        QVERIFY(!readSite(QStringLiteral("Autre"), &read, &error));
        QVERIFY(error.contains(QStringLiteral("n'est pas défini")));
        // Removes every kept site, so the later cases start with no sites key.
        QVERIFY(Registry().deleteKey(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey));
    }

    void unmountLeavesLocalLetters()
    {
        // A letter that shows a folder of this system is no mount of ours: unmounting it must
        // neither unmount nor forget anything.
        const QString folder = m_dir.filePath(QStringLiteral("local"));
        QVERIFY(QDir().mkpath(folder));
        // Maps L to a local folder, then asks svwebdrive to unmount it. The run must exit 1 with a
        // message and leave L mapped.
        sv::platform::DriveLetters drives;
        QVERIFY(drives.setLetter(QLatin1Char('L'), folder));
        const WebDriveRun run = runWebDrive({QStringLiteral("L:"), QStringLiteral("/d")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.stderrText.isEmpty());
        QVERIFY(drives.driveExists(QLatin1Char('L')));
        QVERIFY(drives.removeLetter(QLatin1Char('L')));
        // Unmounting M, which this case never maps, also exits 1.
        QCOMPARE(runWebDrive({QStringLiteral("M:"), QStringLiteral("/d")}).exitCode, 1);
    }

    // ---- real FTP server, real gvfs, real svkernel

    void backsUpToFtpThroughTemporarySite()
    {
        const QString missing = gvfsMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FTP through gvfs cannot run here: ") + missing));
        QTemporaryDir ftpRoot;
        LoopbackServer server;
        // The plain FTP server serving ftpRoot; the backup must appear under its Sauvegardes
        // folder.
        QVERIFY(server.start(ftpRoot.path(), false));

        // UseCreated 0 puts the server, the user and the password encoded with kGuid in the job
        // itself. The run therefore goes through the temporary site named from kGuid, which must
        // be gone afterwards.
        const QString job = writeFtpJob(
            QStringLiteral("Temporaire"),
            {{QStringLiteral("FTPOptions/Use"), QStringLiteral("1")},
             {QStringLiteral("FTPOptions/UseCreated"), QStringLiteral("0")},
             {QStringLiteral("FTPOptions/Server"), server.address()},
             {QStringLiteral("FTPOptions/User"), kUser},
             {QStringLiteral("FTPOptions/Password"), sv::shared::encodeStoredPassword(kPassword, kGuid)},
             {QStringLiteral("FTPOptions/Disk"), QStringLiteral("Q")}});
        CmdlineWatch watch(kPassword.toUtf8());
        const SvkernelRun run = runJob(job, &watch);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));

        // Q:\Sauvegardes corresponds to Sauvegardes at the FTP root. Files are matched by name
        // ending and content, so any folders svkernel makes below it do not matter.
        const QMap<QString, QByteArray> files = filesUnder(ftpRoot.path() + QStringLiteral("/Sauvegardes"));
        QVERIFY2(!files.isEmpty(), qPrintable(run.stderrText));
        bool letterFound = false, photoFound = false;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            letterFound =
                letterFound || (it.key().endsWith(QStringLiteral("lettre.txt")) && it.value() == "Bonjour\n");
            photoFound =
                photoFound || (it.key().endsWith(QStringLiteral("été.jpg")) && it.value().size() == 200000);
        }
        QVERIFY2(letterFound && photoFound, qPrintable(QStringList(files.keys()).join(QLatin1Char(','))));
        // The temporary site and its letter are gone; its password never showed in a command line.
        QVERIFY(
            !Registry().keyExists(RegRoot::CurrentUser, siteKey(sv::shared::WebDriveTempSiteName(kGuid))));
        QVERIFY(!sv::platform::DriveLetters().driveExists(QLatin1Char('Q')));
        // seen above zero proves the watch ran, so found being false carries weight.
        QVERIFY(watch.seen() > 0);
        QVERIFY(!watch.found());
    }

    void backsUpToFtpThroughDefinedSite()
    {
        const QString missing = gvfsMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FTP through gvfs cannot run here: ") + missing));
        QTemporaryDir ftpRoot;
        LoopbackServer server;
        QVERIFY(server.start(ftpRoot.path(), false));
        QVERIFY(QDir().mkpath(ftpRoot.filePath(QStringLiteral("depot"))));

        // Defining the site mounts it once; it is unmounted, and the job mounts it again by name.
        const QString site = QStringLiteral("Serveur du bureau");
        const WebDriveRun define = runWebDrive(
            {QStringLiteral("/s:") + site, QStringLiteral("/u:") + kUser, QStringLiteral("/p:-"),
             QStringLiteral("/pr:0"), QStringLiteral("/url:") + server.address() + QStringLiteral("depot"),
             QStringLiteral("/d:Q")},
            kPassword.toUtf8() + '\n');
        QVERIFY2(define.exitCode == 0, qPrintable(define.stderrText));
        QVERIFY(sv::platform::DriveLetters().driveExists(QLatin1Char('Q')));
        // Unmounting frees Q, so the job's mount by name starts with no mount in place.
        const WebDriveRun unmount = runWebDrive({QStringLiteral("Q:"), QStringLiteral("/d")});
        QVERIFY2(unmount.exitCode == 0, qPrintable(unmount.stderrText));
        QVERIFY(!sv::platform::DriveLetters().driveExists(QLatin1Char('Q')));

        // UseCreated 1 names the kept site instead of giving a server, so the job carries no
        // password at all.
        const QString job = writeFtpJob(QStringLiteral("Defini"),
                                        {{QStringLiteral("FTPOptions/Use"), QStringLiteral("1")},
                                         {QStringLiteral("FTPOptions/UseCreated"), QStringLiteral("1")},
                                         {QStringLiteral("FTPOptions/WebDriveCopyName"), site}});
        CmdlineWatch watch(kPassword.toUtf8());
        const SvkernelRun run = runJob(job, &watch);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
        const QMap<QString, QByteArray> files =
            filesUnder(ftpRoot.filePath(QStringLiteral("depot/Sauvegardes")));
        // Exactly the two source files, under depot because the site's address ends there.
        QVERIFY2(files.size() == 2, qPrintable(QStringList(files.keys()).join(QLatin1Char(','))));
        // A defined site stays defined after the run.
        QVERIFY(Registry().keyExists(RegRoot::CurrentUser, siteKey(site)));
        QVERIFY(!watch.found());
        // Removes the defined site, which the run left in place.
        QVERIFY(Registry().deleteKey(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey));
    }

    void failedMountEndsTheRun_data()
    {
        // Three ways a mount fails: a password the server rejects, a port whose server was killed
        // before the run, and a server that accepts connections but never greets.
        QTest::addColumn<QString>("server"); // "wrong password", "stopped", "hanging"
        QTest::newRow("wrong password") << "wrong password";
        QTest::newRow("stopped server") << "stopped";
        QTest::newRow("server that never answers") << "hanging";
    }

    void failedMountEndsTheRun()
    {
        QFETCH(QString, server);
        const QString missing = gvfsMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FTP through gvfs cannot run here: ") + missing));
        QTemporaryDir ftpRoot;
        LoopbackServer loopback;
        // Only the hanging row starts the silent socket; the others start the real FTP server. The
        // stopped row kills it right after taking its address.
        QVERIFY(loopback.start(ftpRoot.path(), server == QLatin1String("hanging")));
        const QString address = loopback.address();
        if (server == QLatin1String("stopped"))
            loopback.stop();
        // The wrong-password row encodes a different password into the job, and the watch looks
        // for that one.
        const QString password =
            server == QLatin1String("wrong password") ? QStringLiteral("pas-le-bon") : kPassword;

        const QString job = writeFtpJob(
            QStringLiteral("Echec"),
            {{QStringLiteral("FTPOptions/Use"), QStringLiteral("1")},
             {QStringLiteral("FTPOptions/UseCreated"), QStringLiteral("0")},
             {QStringLiteral("FTPOptions/Server"), address},
             {QStringLiteral("FTPOptions/User"), kUser},
             {QStringLiteral("FTPOptions/Password"), sv::shared::encodeStoredPassword(password, kGuid)},
             {QStringLiteral("FTPOptions/Disk"), QStringLiteral("Q")}});
        CmdlineWatch watch(password.toUtf8());
        QElapsedTimer clock;
        clock.start();
        const SvkernelRun run =
            runJob(job, &watch, {{QStringLiteral("SVWEBDRIVE_TIMEOUT"), QStringLiteral("4")}});
        QVERIFY(run.finished);
        QVERIFY(run.exitCode != 0);
        // Bounded by the mount's time limit (one mount, one unmount), not by the server.
        QVERIFY2(clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(run.stderrText.contains(kMountError), qPrintable(run.stderrText));
        // Nothing reached the server, and the temporary site is gone even though the mount failed.
        QVERIFY(filesUnder(ftpRoot.path()).isEmpty());
        QVERIFY(
            !Registry().keyExists(RegRoot::CurrentUser, siteKey(sv::shared::WebDriveTempSiteName(kGuid))));
        QVERIFY(!watch.found());
    }

    // Kills the agent started in initTestCase. When startSshAgent returned before starting it,
    // there is nothing to stop.
    void cleanupTestCase()
    {
        m_agent.kill();
        m_agent.waitForFinished();
    }

    void backsUpToSftpSite()
    {
        if (!m_sftpMissing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("SFTP through gvfs cannot run here: ") + m_sftpMissing));
        QTemporaryDir siteRoot;
        SshServer server;
        QString why;
        // The public half of the agent's key becomes the server's only authorized key.
        QVERIFY2(server.start(m_clientKey + QStringLiteral(".pub"), &why), qPrintable(why));

        // The site's folder is a folder of the server: its path follows the address.
        const QString job = writeFtpJob(
            QStringLiteral("Sftp"),
            {{QStringLiteral("FTPOptions/Use"), QStringLiteral("1")},
             {QStringLiteral("FTPOptions/UseCreated"), QStringLiteral("0")},
             {QStringLiteral("FTPOptions/Server"),
              QStringLiteral("sftp://127.0.0.1:%1%2").arg(server.port()).arg(siteRoot.path())},
             {QStringLiteral("FTPOptions/User"), sv::platform::currentUserName()},
             {QStringLiteral("FTPOptions/Password"), sv::shared::encodeStoredPassword(kPassword, kGuid)},
             {QStringLiteral("FTPOptions/Disk"), QStringLiteral("Q")}});
        CmdlineWatch watch(kPassword.toUtf8());
        const SvkernelRun run = runJob(job, &watch);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.stderrText));
        const QMap<QString, QByteArray> files = filesUnder(siteRoot.filePath(QStringLiteral("Sauvegardes")));
        QVERIFY2(files.size() == 2, qPrintable(QStringList(files.keys()).join(QLatin1Char(','))));
        // Each of the two files is checked: the text file by its bytes, the other by its size.
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(it.key().endsWith(QStringLiteral("lettre.txt")) ? it.value() == "Bonjour\n"
                                                                    : it.value().size() == 200000);
        QVERIFY(
            !Registry().keyExists(RegRoot::CurrentUser, siteKey(sv::shared::WebDriveTempSiteName(kGuid))));
        QVERIFY(!sv::platform::DriveLetters().driveExists(QLatin1Char('Q')));
        QVERIFY(!watch.found());
    }

    // Sites that refuse the connection, or that cannot be trusted, end svwebdrive with a French
    // reason well within the time limit, and leave no letter behind.
    void refusedRemoteSites_data()
    {
        // Each row names the server kind and a phrase that svwebdrive's standard error must
        // contain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("SFTP login refused") << "sftp"
                                            << "a échoué";
        QTest::newRow("FTPS certificate signed by nobody known") << "ftps"
                                                                 << "Le certificat TLS du site";
    }

    void refusedRemoteSites()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir siteRoot;
        // Both servers are declared up front; only the one for the row's kind is started.
        SshServer ssh;
        LoopbackServer ftps;
        QString address;
        QString user = kUser;
        if (kind == QLatin1String("sftp")) {
            if (!m_sftpMissing.isEmpty())
                QSKIP(qPrintable(QStringLiteral("SFTP through gvfs cannot run here: ") + m_sftpMissing));
            QString why;
            QVERIFY2(ssh.start(m_clientKey + QStringLiteral(".pub"), &why), qPrintable(why));
            address = QStringLiteral("sftp://127.0.0.1:%1/").arg(ssh.port());
            user = QStringLiteral("personne"); // not among the server's users
        } else {
            const QString missing = gvfsMissing();
            if (!missing.isEmpty())
                QSKIP(qPrintable(QStringLiteral("FTPS through gvfs cannot run here: ") + missing));
            // The FTPS script builds its certificate with the OpenSSL module; without that module
            // the row is skipped.
            if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral("-c"), QStringLiteral("import OpenSSL")}) != 0)
                QSKIP("python3-openssl is missing");
            QVERIFY(ftps.start(siteRoot.path(), false, true));
            address = ftps.address(QStringLiteral("ftps"));
        }
        QElapsedTimer clock;
        clock.start();
        // svwebdrive runs directly with a 10-second limit, while the case demands an end in under
        // 10 seconds. The failure must therefore come from the server's refusal or the certificate
        // check, not from the limit running out.
        const WebDriveRun run = runWebDrive(
            {QStringLiteral("/s:Refus"), QStringLiteral("/u:") + user, QStringLiteral("/p:-"),
             QStringLiteral("/pr:0"), QStringLiteral("/url:") + address, QStringLiteral("/d:Q"),
             QStringLiteral("/nosaveuserinfo")},
            kPassword.toUtf8() + '\n', {{QStringLiteral("SVWEBDRIVE_TIMEOUT"), QStringLiteral("10")}});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.stderrText.contains(reason), qPrintable(run.stderrText));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // The password went in on standard input and must not come back in the error text.
        QVERIFY(!run.stderrText.contains(kPassword));
        QVERIFY(!sv::platform::DriveLetters().driveExists(QLatin1Char('Q')));
        // Removes whatever this run left under the sites key, and deleteKey must report success.
        QVERIFY(Registry().deleteKey(RegRoot::CurrentUser, sv::shared::kWebDriveConnectionsKey));
    }
};

// Builds a main with a QCoreApplication and no GUI that runs the TestWebDrive slots.
QTEST_GUILESS_MAIN(TestWebDrive)
#include "TestWebDrive.moc"

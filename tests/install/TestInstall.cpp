/*
 * Installs the built tree with CMake once, staged under a temporary DESTDIR with the /usr prefix,
 * then checks what a package would ship: the expected files and their executable bits, launchers
 * and metainfo passing their validators, file types resolved from the staged MIME data, D-Bus
 * activation files, man pages and the folders the programs derive from their own. A few tests run
 * installed programs for real: the engine copying a job, /regserver writing a per-user service
 * file, and a private dbus-daemon activating a program from a second, real install under a
 * temporary prefix. run() launches every outside tool, and execProgram() extracts the program that
 * launcher, D-Bus and autostart checks compare against installed paths. initTestCase must come
 * first, since it stages the tree and points XDG_DATA_DIRS at it for fileTypes.
 */
#include "TestFiles.h"
#include "platform/Process.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace sv::test;

namespace {

// The tree is installed under the prefix a package uses; DESTDIR stages it in a temporary folder.
const QString kPrefix = QStringLiteral("/usr");

// Result of run(): an exit code of -1 covers a program that did not start, timed out or crashed,
// so it never passes a check against 0.
struct Run
{
    int exitCode = -1;
    // Merged so that a failed check can print everything the tool said in one message.
    QString output; // standard output and standard error together
};

// Starts the program with the given environment, allows 10 s for it to start and timeoutMs for it
// to end, and kills it on timeout. Only a normal exit reports the program's own code; a crash is
// reported as -1.
Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {-1, process.errorString()};
    // Closing standard input lets a tool that reads it see end of input at once instead of waiting
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // The process is killed and waited for so the QProcess is not destroyed while its child
        // still runs.
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    // With the channels merged, a single read after the end gathers both outputs.
    const QString output = QString::fromUtf8(process.readAll());
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, output};
}

// The build passes a comma-separated list; with SkipEmptyParts, "svkernel,svtray," gives two names
// and an empty list gives no rows.
QStringList installedPrograms()
{
    return QStringLiteral(SV_INSTALLED_PROGRAMS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The program named by the Exec line of a launcher or D-Bus file (first word, quotes removed).
QString execProgram(const QByteArray &file)
{
    // MultilineOption makes ^ match at each line start, so the Exec line is found anywhere in the
    // file. The capture stops at a quote or space: Exec="/usr/bin/svkernel" %F gives
    // /usr/bin/svkernel, and Exec=/usr/bin/svtray -Automation gives /usr/bin/svtray. A file with
    // no Exec line gives an empty string.
    static const QRegularExpression exec(QStringLiteral("^Exec=\"?([^\" ]+)\"?"),
                                         QRegularExpression::MultilineOption);
    return exec.match(QString::fromUtf8(file)).captured(1);
}

} // namespace

// Each slot reads the tree that initTestCase staged; the activation test installs a second tree of
// its own.
class TestInstall : public QObject
{
    Q_OBJECT

private:
    // Holds the staged install for the whole run; the folder is removed when the object is
    // destroyed.
    QTemporaryDir m_dest;

    // With m_dest at /tmp/x, root() is /tmp/x/usr and installed("bin/svkernel") is
    // /tmp/x/usr/bin/svkernel.
    QString root() const { return m_dest.path() + kPrefix; } // the installed prefix, staged
    QString installed(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dest.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DESTDIR makes the install write below m_dest while the installed files still name /usr,
        // as a package build does.
        env.insert(QStringLiteral("DESTDIR"), m_dest.path());
        const Run install = run(
            QStringLiteral(SV_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(SV_BUILD_DIR), QStringLiteral("--prefix"), kPrefix},
            env);
        // If the install fails, Qt Test skips every later slot, since they all read the staged
        // tree.
        QVERIFY2(install.exitCode == 0, qUtf8Printable(install.output));
        // The file types are read from the installed tree only.
        qputenv("XDG_DATA_DIRS", root().toUtf8() + "/share");
    }

    // One row per installed program, which must be executable, and one per fixed data file, which
    // must not be; the editor and console launchers are expected only when their program is in the
    // installed list.
    void installedTree_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        for (const QString &program : installedPrograms())
            QTest::newRow(qPrintable(program)) << QStringLiteral("bin/") + program << true;
        const QStringList files{
            QStringLiteral("share/doc/sarvio/README.md"),
            QStringLiteral("share/doc/sarvio/help.pdf"),
            QStringLiteral("share/applications/fr.oskane.Sarvio.Engine.desktop"),
            QStringLiteral("share/applications/fr.oskane.Sarvio.Restore.desktop"),
            QStringLiteral("share/applications/fr.oskane.Sarvio.Decrypt.desktop"),
            QStringLiteral("share/applications/fr.oskane.Sarvio.Tray.desktop"),
            QStringLiteral("share/mime/packages/sarvio.xml"),
            QStringLiteral("share/icons/hicolor/scalable/apps/sarvio.svg"),
            QStringLiteral("share/icons/hicolor/16x16/apps/sarvio.png"),
            QStringLiteral("share/icons/hicolor/48x48/apps/sarvio.png"),
            QStringLiteral("share/icons/hicolor/256x256/apps/sarvio.png"),
            QStringLiteral("share/icons/hicolor/scalable/mimetypes/application-x-sarvio-job.svg"),
            QStringLiteral("share/icons/hicolor/scalable/mimetypes/application-x-sarvio-group.svg"),
            QStringLiteral("share/icons/hicolor/scalable/mimetypes/application-x-sarvio-link.svg"),
            QStringLiteral("share/icons/hicolor/scalable/mimetypes/application-x-sarvio-restore.svg"),
            QStringLiteral("share/icons/hicolor/scalable/mimetypes/application-x-sarvio-report.svg"),
            QStringLiteral("share/dbus-1/services/Sarvio.SV4.service"),
            QStringLiteral("share/dbus-1/services/SVTrayMngr.TrayManager4.service"),
            QStringLiteral("share/man/man1/svkernel.1"),
            QStringLiteral("share/man/man1/svreg.1"),
            QStringLiteral("share/man/fr/man1/svkernel.1"),
            QStringLiteral("share/man/fr/man1/svreg.1"),
            QStringLiteral("share/metainfo/fr.oskane.Sarvio.metainfo.xml"),
        };
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << file << false;
        if (installedPrograms().contains(QStringLiteral("jobeditor")))
            QTest::newRow("editor launcher") << "share/applications/fr.oskane.Sarvio.Editor.desktop" << false;
        if (installedPrograms().contains(QStringLiteral("jobconsole"))) {
            QTest::newRow("console launcher")
                << "share/applications/fr.oskane.Sarvio.Console.desktop" << false;
            QTest::newRow("reports launcher")
                << "share/applications/fr.oskane.Sarvio.Reports.desktop" << false;
        }
    }

    void installedTree()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(installed(path));
        QVERIFY2(info.isFile(), qPrintable(info.filePath()));
        // An empty file fails here even though it exists.
        QVERIFY(info.size() > 0);
        // Compared in both directions, so a data file installed with an executable bit fails too.
        QCOMPARE(info.isExecutable(), executable);
    }

    // Every launcher passes the desktop's own validator and starts a program of the installed
    // tree, named by where it is installed, not by where it was built.
    void desktopEntries()
    {
        const QStringList entries =
            QDir(installed(QStringLiteral("share/applications"))).entryList({QStringLiteral("*.desktop")});
        // Four is the count of launchers installed whatever the program list; the optional ones
        // can only add to it.
        QVERIFY(entries.size() >= 4);
        for (const QString &name : entries) {
            const QString path = installed(QStringLiteral("share/applications/") + name);
            const Run validate = run(QStringLiteral("desktop-file-validate"), {path});
            // Both the exit code and an empty output are required, so a warning fails the launcher
            // as well as an error.
            QVERIFY2(validate.exitCode == 0 && validate.output.trimmed().isEmpty(),
                     qUtf8Printable(name + QStringLiteral(": ") + validate.output));
            const QByteArray text = readFile(path);
            QVERIFY2(text.contains("\nCategories=Utility;Archiving;Qt;\n"), qPrintable(name));
            QVERIFY2(text.contains("\nIcon=sarvio\n"), qPrintable(name));
            const QString program = execProgram(text);
            // The program must be named by its installed path under /usr/bin; prefixing m_dest
            // maps /usr/bin/svkernel to the staged copy, which must exist and be executable.
            QVERIFY2(program.startsWith(kPrefix + QStringLiteral("/bin/")),
                     qPrintable(name + QLatin1Char(' ') + program));
            QVERIFY2(QFileInfo(m_dest.path() + program).isExecutable(), qPrintable(program));
        }
    }

    void metainfoValidates()
    {
        // --no-net keeps the validation from needing the network.
        const Run validate = run(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                  installed(QStringLiteral("share/metainfo/fr.oskane.Sarvio.metainfo.xml"))});
        QVERIFY2(validate.exitCode == 0, qUtf8Printable(validate.output));
    }

    // The file types as the desktop sees them once the installed package is registered: any
    // letter case of the extension, each type with its own icon, all readable as text.
    void fileTypes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        QTest::newRow("job, as the suite writes it") << "Documents.SV4"
                                                     << "application/x-sarvio-job";
        QTest::newRow("job, small letters") << "documents.sv4"
                                            << "application/x-sarvio-job";
        QTest::newRow("group") << "Nuit.Sg4"
                               << "application/x-sarvio-group";
        QTest::newRow("link") << "Documents.SL4"
                              << "application/x-sarvio-link";
        QTest::newRow("restore settings") << "Documents.RG4"
                                          << "application/x-sarvio-restore";
        QTest::newRow("report") << "Documents.rp4"
                                << "application/x-sarvio-report";
    }

    void fileTypes()
    {
        // The static lambda runs update-mime-database once for every row and keeps its result; a
        // failure is logged once, and every row then fails on the check below.
        static const bool registered = [this] {
            const Run update =
                run(QStringLiteral("update-mime-database"), {installed(QStringLiteral("share/mime"))});
            if (update.exitCode != 0)
                qWarning("%s", qUtf8Printable(update.output));
            return update.exitCode == 0;
        }();
        QVERIFY(registered);
        QFETCH(QString, file);
        QFETCH(QString, type);
        // MatchExtension looks only at the name, so the files need not exist; the rows mix letter
        // cases, such as "Nuit.Sg4", to cover case-insensitive matching.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
        QCOMPARE(mime.name(), type);
        QVERIFY(mime.inherits(QStringLiteral("text/plain")));
        // The icon name comes from the resolved type, so each type must have its own scalable icon
        // installed.
        QVERIFY(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/mimetypes/") +
                                            mime.iconName() + QStringLiteral(".svg"))));
        const QByteArray xml = readFile(installed(QStringLiteral("share/mime/packages/sarvio.xml")));
        // The type must be declared by the installed package XML, not only known from the system.
        QVERIFY(xml.contains(QByteArray("<mime-type type=\"") + type.toUtf8() + "\">"));

        // The launcher that opens it: svkernel for jobs, groups, links and restore settings.
        if (type == QLatin1String("application/x-sarvio-report"))
            return;
        const QByteArray engine =
            readFile(installed(QStringLiteral("share/applications/fr.oskane.Sarvio.Engine.desktop")));
        // Entries in a MimeType list end with ';', so matching "type;" avoids accepting a longer
        // type that merely starts with the same name.
        QVERIFY(engine.contains(type.toUtf8() + ';'));
    }

    void dbusServiceFiles_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("program");
        QTest::newRow("engine") << "Sarvio.SV4"
                                << "svkernel";
        QTest::newRow("tray") << "SVTrayMngr.TrayManager4"
                              << "svtray";
    }

    void dbusServiceFiles()
    {
        QFETCH(QString, service);
        QFETCH(QString, program);
        const QByteArray text =
            readFile(installed(QStringLiteral("share/dbus-1/services/%1.service").arg(service)));
        QVERIFY(text.startsWith("[D-BUS Service]\n"));
        QVERIFY(text.contains("\nName=" + service.toUtf8() + '\n'));
        QCOMPARE(execProgram(text), kPrefix + QStringLiteral("/bin/") + program);
        // The program must be started with the automation switch as the last word of a line.
        QVERIFY(text.contains(" -Automation\n"));
    }

    // A bus that reads only the installed activation files starts the installed program when a
    // client calls its object: the files name the right program with the right switch. The staged
    // tree names /usr, so this one is installed for real, under a prefix chosen at install time
    // (as `make install PREFIX=...` does), which the files must name instead of the configured one.
    void activationStartsInstalledProgram_data() { dbusServiceFiles_data(); }

    // Both rows reuse the service and program columns of dbusServiceFiles_data.
    void activationStartsInstalledProgram()
    {
        QFETCH(QString, service);
        QFETCH(QString, program);
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcessEnvironment installEnv = QProcessEnvironment::systemEnvironment();
        // Removing DESTDIR makes this install land in the temporary prefix itself, even when the
        // test's own environment sets DESTDIR.
        installEnv.remove(QStringLiteral("DESTDIR"));
        const Run install = run(QStringLiteral(SV_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(SV_BUILD_DIR),
                                 QStringLiteral("--prefix"), prefix.path()},
                                installEnv);
        QVERIFY2(install.exitCode == 0, qUtf8Printable(install.output));
        QTemporaryDir busDir;
        QVERIFY(busDir.isValid());
        // The configuration gives a session bus that listens on a socket in busDir, activates
        // services only from the temporary prefix's service folder, and allows any send or
        // ownership.
        const QString config = busDir.filePath(QStringLiteral("bus.conf"));
        writeFile(
            config,
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n"
                "  <listen>unix:path=%1</listen>\n  <servicedir>%2</servicedir>\n"
                "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
                "</busconfig>\n")
                .arg(busDir.filePath(QStringLiteral("bus")),
                     prefix.filePath(QStringLiteral("share/dbus-1/services")))
                .toUtf8());
        // The programs the bus starts take their bus from the environment: this one, not the
        // session bus the test runs on.
        const QString address = QStringLiteral("unix:path=") + busDir.filePath(QStringLiteral("bus"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The same environment goes to the daemon, and through it to the programs it activates,
        // and to each gdbus call.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        QProcess daemon;
        daemon.setProcessEnvironment(env);
        // --nofork keeps the daemon a child that terminate() can stop; --print-address writes once
        // it listens, so waiting for that output ensures the socket exists before the calls.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        QVERIFY2(daemon.waitForStarted(10000), qPrintable(daemon.errorString()));
        QVERIFY(daemon.waitForReadyRead(10000));

        // The call starts the program; its process is then asked of the bus.
        const QStringList onBus{QStringLiteral("call"), QStringLiteral("--address"), address};
        // Calling the service's name makes the bus start the program from its activation file; the
        // call returns once the program answers.
        const Run introspect =
            run(QStringLiteral("gdbus"),
                onBus + QStringList{QStringLiteral("-d"), service, QStringLiteral("-o"), QStringLiteral("/"),
                                    QStringLiteral("-m"),
                                    QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect")},
                env);
        const Run owner = run(
            QStringLiteral("gdbus"),
            onBus + QStringList{QStringLiteral("-d"), QStringLiteral("org.freedesktop.DBus"),
                                QStringLiteral("-o"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("-m"),
                                QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), service},
            env);
        // Extracts the number from gdbus output such as "(uint32 1234,)"; with no match the
        // capture is empty and toUInt gives 0.
        static const QRegularExpression number(QStringLiteral("uint32 (\\d+)"));
        const uint pid = number.match(owner.output).captured(1).toUInt();
        // Both /proc entries are read before the program is stopped, since they disappear when it
        // ends.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        const QByteArray cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The program and the daemon are stopped before any check, so a failing check does not
        // leave them running; pid 0 is skipped because kill(0) would signal the whole process
        // group.
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        daemon.terminate();
        daemon.waitForFinished(10000);

        QVERIFY2(introspect.exitCode == 0, qUtf8Printable(introspect.output));
        QVERIFY2(pid > 0, qUtf8Printable(owner.output));
        // The resolved executable must lie under the temporary prefix, which shows the installed
        // service file names the prefix given at install time rather than the configured one.
        QCOMPARE(exe, prefix.filePath(QStringLiteral("bin/") + program));
        // /proc cmdline separates arguments with NUL bytes, so the switch must be a whole
        // argument.
        QVERIFY(cmdline.split('\0').contains("-Automation"));
    }

    void manPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("heading");
        QTest::newRow("svkernel, French") << "share/man/fr/man1/svkernel.1"
                                          << "CODE DE SORTIE";
        QTest::newRow("svkernel, English") << "share/man/man1/svkernel.1"
                                           << "EXIT STATUS";
        QTest::newRow("svreg, French") << "share/man/fr/man1/svreg.1"
                                       << "COMMANDES";
        QTest::newRow("svreg, English") << "share/man/man1/svreg.1"
                                        << "COMMANDS";
    }

    // Each page renders without a warning from the formatter.
    void manPages()
    {
        QFETCH(QString, page);
        QFETCH(QString, heading);
        // The page is only formatted here; without man the row is skipped rather than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
            QSKIP("man is not installed");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps the rendering independent of the terminal the test runs in.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QStringLiteral("0"));
        QProcess man;
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"),
                  {QStringLiteral("--warnings"), QStringLiteral("-l"), installed(page)});
        QVERIFY(man.waitForFinished(60000));
        const QString errors = QString::fromUtf8(man.readAllStandardError());
        QCOMPARE(man.exitCode(), 0);
        QVERIFY2(errors.trimmed().isEmpty(), qUtf8Printable(errors));
        // Bold and underlined text come as overstrikes ("X\bX") when the output is not a terminal.
        const QString text =
            QString::fromUtf8(man.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral(".\b")));
        QVERIFY2(text.contains(heading), qUtf8Printable(text.left(400)));
    }

    // svkernel from the installed tree runs a job to its end.
    void installedEngineRunsJob()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString source = work.filePath(QStringLiteral("Documents"));
        const QString target = work.filePath(QStringLiteral("Sauvegardes"));
        writeFile(source + QStringLiteral("/notes.txt"), "notes");
        // An accented file name checks that a non-ASCII path survives the installed engine's copy.
        writeFile(source + QStringLiteral("/Lettres/été.txt"), "soleil");
        const QString job = work.filePath(QStringLiteral("Documents.sv4"));
        writeJob(job, copyJob(source, target));
        const Run engine =
            run(installed(QStringLiteral("bin/svkernel")), {job, QStringLiteral("-unattended")});
        QVERIFY2(engine.exitCode == 0, qUtf8Printable(engine.output));
        QCOMPARE(readFile(target + QStringLiteral("/Documents/Lettres/été.txt")), QByteArray("soleil"));
    }

    // The installed engine finds the installed restorer bundle beside its folder and copies it,
    // whole, beside a backup that asks for the stand-alone restorer.
    void installedEngineCopiesItsRestorer()
    {
#ifndef SV_RESTORER_BUNDLE_BUILT
        QSKIP("The restorer bundle is not built (SV_RESTORER_BUNDLE is off).");
#endif
        const QString bundle = installed(QStringLiteral("lib/sarvio/sv-restauration"));
        QVERIFY(QFileInfo(bundle + QStringLiteral("/bin/svkernel")).isExecutable());
        // The installed MANIFEST must equal the one in the build folder, so the install copied the
        // bundle that was built.
        QCOMPARE(readFile(bundle + QStringLiteral("/MANIFEST")),
                 readFile(QStringLiteral(SV_BUILD_DIR "/lib/sarvio/sv-restauration/MANIFEST")));
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString source = work.filePath(QStringLiteral("Documents"));
        const QString target = work.filePath(QStringLiteral("Sauvegardes"));
        writeFile(source + QStringLiteral("/notes.txt"), "notes");
        const QString job = work.filePath(QStringLiteral("Documents.sv4"));
        // These keys ask for the stand-alone restorer to be placed beside the backup.
        writeJob(job, with(copyJob(source, target),
                           {{QStringLiteral("RstOpt/Use"), QStringLiteral("1")},
                            {QStringLiteral("RstOpt/CopySVLoader"), QStringLiteral("1")}}));
        const Run engine =
            run(installed(QStringLiteral("bin/svkernel")), {job, QStringLiteral("-unattended")});
        QVERIFY2(engine.exitCode == 0, qUtf8Printable(engine.output));
        QVERIFY(QFileInfo(target + QStringLiteral("/sv")).isExecutable());
        // The bundle copied beside the backup must match the installed one file for file.
        QCOMPARE(treeOf(target + QStringLiteral("/sv-restauration")), treeOf(bundle));
    }

    // /regserver of an installed program writes the per-user activation file naming that program.
    void regserverNamesInstalledProgram_data()
    {
        dbusServiceFiles_data();
    }

    void regserverNamesInstalledProgram()
    {
        QFETCH(QString, service);
        QFETCH(QString, program);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Pointing XDG_DATA_HOME at a temporary folder keeps /regserver from writing into the real
        // user's data folder.
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        const QString installedProgram = installed(QStringLiteral("bin/") + program);
        const Run reg = run(installedProgram, {QStringLiteral("/regserver")}, env);
        QVERIFY2(reg.exitCode == 0, qUtf8Printable(reg.output));
        const QByteArray text =
            readFile(data.filePath(QStringLiteral("dbus-1/services/%1.service").arg(service)));
        // The per-user file must name the installed path of the program that registered itself.
        QCOMPARE(execProgram(text), installedProgram);
    }

    // The folders the programs derive from their own one: the help folder beside the installed
    // programs, with the manual that "Aide" opens, and the tray's autostart launcher naming the
    // installed svtray.
    void foldersFromInstalledBinDir()
    {
        using namespace sv::shared;
        // The help folder and the autostart entry are derived from the BinDir setting, so it is
        // pointed at the staged bin folder first.
        QVERIFY(RegWriteString(kSetupKey, SetupValue::BinDir, installed(QStringLiteral("bin/"))));
        const QString help = GetHelpDir();
        // "Aide" hands the installed manual to the desktop.
        QStringList opened;
        // The hook records the path that would be handed to the desktop and reports success, so no
        // viewer is started.
        sv::platform::setOpenWithDesktopHook([&](const QString &path) {
            opened << path;
            return true;
        });
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::Ok); // a box instead of the manual fails below
        ShowHelp();
        MessageBox::clearNextAnswers();
        // Answers and hook are reset before any check so a failure below leaves no state for later
        // slots.
        sv::platform::setOpenWithDesktopHook({});
        const QString autostart = TrayAutostartFilePath();
        // The results are kept and the setting and autostart entry are removed before the checks,
        // so a failing check leaves neither behind.
        const bool registered = RegisterTrayAtLogon(true);
        const QByteArray entry = readFile(autostart);
        QVERIFY(RegisterTrayAtLogon(false));
        QVERIFY(RegDeleteValue(kSetupKey, SetupValue::BinDir));

        QCOMPARE(help, installed(QStringLiteral("share/doc/sarvio/")));
        QVERIFY(QFileInfo::exists(help + QStringLiteral("README.md")));
        QCOMPARE(opened, QStringList{installed(QStringLiteral("share/doc/sarvio/help.pdf"))});
        QVERIFY2(MessageBox::shown().isEmpty(), qUtf8Printable(MessageBox::shown().value(0).text));
        // Every PDF file starts with "%PDF-", so this shows the opened manual is the real
        // document.
        QCOMPARE(readFile(opened.value(0)).left(5), QByteArray("%PDF-"));
        QVERIFY(registered);
        QCOMPARE(execProgram(entry), installed(QStringLiteral("bin/svtray")));
    }
};

// Runs the private slots in declaration order, initTestCase first.
QTEST_GUILESS_MAIN(TestInstall)
#include "TestInstall.moc"

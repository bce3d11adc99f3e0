/*
 * Runs backup jobs end to end and checks what they leave behind. Each test writes a job file from
 * chosen keys, then runs it in one of two ways. It either starts svkernel as a separate process
 * and checks its exit code, standard error and the end-action recorder's log, or it calls runJob
 * in-process with a JobRunEnv. That JobRunEnv's hooks replace the windows, tray messages, Shift
 * key, write faults, storage phases and end action. initTestCase builds the source tree and the
 * recorder script once, and init removes the target and the recorder's log before every test, so
 * each test starts with no backup and no recorded action. The data-driven tests feed key changes,
 * layouts or path pairs into a single check each.
 */
#include "EncryptedJob.h"
#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "engine/core/Arret.h"
#include "engine/core/CopyEngine.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/ExitCode.h"
#include "engine/core/FolderOverlap.h"
#include "engine/core/JobLock.h"
#include "engine/core/JobRun.h"
#include "engine/core/Programs.h"
#include "engine/core/Startup.h"
#include "engine/core/StoragePhases.h"
#include "engine/core/TraceConsole.h"
#include "platform/DriveLetters.h"
#include "shared/FastReg.h"
#include "shared/JobFile.h"
#include "shared/Scrambler.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sv::engine;
namespace shared = sv::shared;

namespace {

using namespace sv::test;

// Windows that answer by themselves and remember what they were asked to show.
class RecordingUi : public EngineUi
{
public:
    // Every end-window call in order, so tests can count them and read the text, details, success,
    // autoClose and copyFinished of any one, usually the first or the last.
    QList<EndWindowCall> endWindows;
    // Text of each message box the run asked for, in the order asked.
    QStringList boxes;

    // Answers Cancel to an OK/Cancel box and No to any other, so every question an in-process run
    // asks is declined without a person.
    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons buttons) override
    {
        boxes << text;
        return buttons == MsgButtons::OkCancel ? MsgAnswer::Cancel : MsgAnswer::No;
    }
    // Only records the call; nothing is shown, so in-process runs never block on an end window.
    void endWindow(const EndWindowCall &call) override { endWindows << call; }
    // Keeps the lines of each report offered at the end; reportWrittenAndOffered expects exactly
    // one such call.
    void reportWindow(const QStringList &lines, bool) override { reports << lines; }
    QList<QStringList> reports;
    // Both file dialogs return an empty string, as when nobody picks a file.
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

// Opening words of every stop message on standard error. A stop is checked as this prefix followed
// directly by its reason, and an allowed run must not contain the prefix at all.
const QString kStopPrefix = QStringLiteral("La copie n'a pu être effectuée correctement ");

} // namespace

class TestJobRun : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests make (source tree, targets, job files, recorder and its log) and
    // is removed with the test object.
    QTemporaryDir m_dir;
    QString m_source;     // a small tree
    QString m_target;     // where the backups go
    QString m_endActions; // what the end-action recorder wrote
    QString m_recorder;   // the end-action recorder

    // The keys of a job that backs m_source up into m_target, differential by date, recursive.
    Keys baseJob() const { return copyJob(m_source, m_target); }

    // Unless a name is given, all tests share this one job file, and each test rewrites it before
    // running.
    QString jobPath(const QString &name = QStringLiteral("job.sv4")) const { return m_dir.filePath(name); }

    // A real run of the program, its end actions written to this test's recorder.
    SvkernelRun runSvkernel(const QStringList &args, const QString &workingDir = QString())
    {
        // Runs the program headless on the offscreen platform, with 60000 as its time limit. The
        // end-action command goes into the child's environment with %action% and %force% left for
        // svkernel to fill, so the recorder logs lines such as "shutdown 1".
        return sv::test::runSvkernel(
            args,
            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
             {QStringLiteral("SV_END_ACTION_COMMAND"), m_recorder + QStringLiteral(" %action% %force%")}},
            60000, workingDir);
    }

private slots:
    // Runs once before all tests: the tree, the recorder and the environment it sets are shared by
    // every test.
    void initTestCase()
    {
        // Every expected text below is in French, so the default locale is set to French (France)
        // before any run.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        // Three files in three nested folders, holding 5 + 10 + 14 = 29 bytes;
        // commandLineRunCopiesTree expects 3 new files and a total of 29.
        writeFile(m_source + QStringLiteral("/notes.txt"), "notes");
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait");
        writeFile(m_source + QStringLiteral("/Lettres/Anciennes/2019.txt"), "vieille lettre");
        m_endActions = m_dir.filePath(QStringLiteral("end-actions.log"));
        m_recorder = m_dir.filePath(QStringLiteral("record-end-action.sh"));
        // The recorder appends all its arguments as one line to the log, whose path is written
        // single-quoted into the script.
        writeFile(m_recorder, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(m_endActions).toUtf8());
        // Owner read, write and execute, so the script can be started directly as a command.
        QFile(m_recorder)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // In-process runs carry end actions out through the same recorder.
        qputenv("SV_END_ACTION_COMMAND", (m_recorder + QStringLiteral(" %action% %force%")).toUtf8());
    }

    // Runs before each test, so backups and end actions seen are only those of the test itself.
    void init()
    {
        m_target = m_dir.filePath(QStringLiteral("Sauvegardes"));
        QDir(m_target).removeRecursively();
        // A missing log reads as empty, which is how tests see that no end action ran.
        QFile::remove(m_endActions);
    }

    // svkernel JOB.sv4: the source folder is re-created by name under the target, the job file
    // gets its GUID, last run and last target, and the end action the job asks for is carried out.
    void commandLineRunCopiesTree()
    {
        Keys keys = baseJob();
        // NewState 1 is the action the recorder logs as "shutdown 1", as endActionByNumber also
        // shows.
        keys << qMakePair(QStringLiteral("MiscOpt/ChangeState"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/NewState"), QStringLiteral("1"));
        writeJob(jobPath(), keys);

        // Only the job path is given, so svkernel runs that job and exits with its result.
        const SvkernelRun result = runSvkernel({jobPath()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readFile(m_target + QStringLiteral("/Documents/notes.txt")), QByteArray("notes"));
        QCOMPARE(readFile(m_target + QStringLiteral("/Documents/Lettres/courses.txt")),
                 QByteArray("pain, lait"));
        QCOMPARE(readFile(m_target + QStringLiteral("/Documents/Lettres/Anciennes/2019.txt")),
                 QByteArray("vieille lettre"));
        // The summary goes to standard error; 29 is the byte total of the three files written in
        // initTestCase.
        QVERIFY2(result.stderrText.contains(
                     QStringLiteral("La copie est terminée. 3 nouveau(x) fichier(s) copié(s), "
                                    "soit un total de 29 ")),
                 qPrintable(result.stderrText));
        // The child carried out the end action through the recorder; trimmed drops the newline
        // that echo adds.
        QCOMPARE(QString::fromUtf8(readFile(m_endActions)).trimmed(), QStringLiteral("shutdown 1"));

        // svkernel writes its dates in its own regional format, which this test does not share.
        const QByteArray stored = readFile(jobPath());
        // The leading newline makes the match a key at the start of a line, not the tail of some
        // other key.
        QVERIFY2(stored.contains("\nLastRun="), stored.constData());
        shared::JobFile job;
        // Read back with the engine's defaults: the run must have given the job a valid GUID and
        // stored the target it wrote to.
        QVERIFY(job.load(jobPath(), shared::Defaults::Engine));
        QVERIFY(shared::JobFile::isGuid(job.infos.GUID));
        QCOMPARE(job.cache.LastDestPath, m_target);
    }

    // "~/name.sv4" names a job of the user's copies folder.
    void tildePathRunsJobOfCopiesFolder()
    {
        // The copies folder is created first so the job file can be written into it.
        const QString copies = shared::GetCopiesDir();
        QDir().mkpath(copies);
        writeJob(copies + QStringLiteral("/Tilde.sv4"), baseJob());
        // The tilde is passed as it is and no shell expands it, so svkernel itself must turn "~/"
        // into the copies folder.
        const SvkernelRun result = runSvkernel({QStringLiteral("~/Tilde.sv4")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(QFileInfo::exists(m_target + QStringLiteral("/Documents/notes.txt")),
                 qPrintable(result.stderrText));
    }

    // Every early stop shows its text, copies nothing, writes no last run, still carries out
    // the end action of the job, and ends the process with the code of a stop (2) or, for what a
    // person declined, of a cancellation (3).
    void earlyStops_data()
    {
        // changes are keys set over baseJob, text is the reason expected after kStopPrefix, and
        // exitCode is 2 for a stop or 3 for a cancellation.
        QTest::addColumn<Keys>("changes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("traced"); // a trace line the stop must leave, or empty
        QTest::addColumn<int>("exitCode");

        QTest::newRow("source equals target, other case")
            << Keys{{QStringLiteral("Copy/Destination"), QStringLiteral("%1")}}
            << "Répertoire source ou destination invalide." << QString() << 2;
        // A source path inside m_dir that no test ever creates.
        QTest::newRow("missing source cancelled")
            << Keys{{QStringLiteral("Copy/Source"), m_dir.filePath(QStringLiteral("absent"))}}
            << "Un ou des répertoire(s) source(s) sont introuvables." << QString() << 2;
        // Asking for the start message leads to the run being declined, so it ends as a
        // cancellation (3).
        QTest::newRow("start message answered no")
            << Keys{{QStringLiteral("StartMessage/ShowMessage"), QStringLiteral("1")}}
            << "La copie a été annulée." << QString() << 3;
        // An empty destination leaves the run to ask for a target; when none is chosen, the run
        // ends as a cancellation (3).
        QTest::newRow("target chooser cancelled") << Keys{{QStringLiteral("Copy/Destination"), QString()}}
                                                  << "La copie a été annulée." << QString() << 3;
        // "/bin/sh -c 'exit 0'" exits with 0, and code action 0 (equal) against an expected code
        // of 0 refuses the run.
        QTest::newRow("program before refuses")
            << Keys{{QStringLiteral("LinkBefore/Use"), QStringLiteral("1")},
                    {QStringLiteral("LinkBefore/Path"), QStringLiteral("/bin/sh")},
                    {QStringLiteral("LinkBefore/Parameters"), QStringLiteral("-c 'exit 0'")},
                    {QStringLiteral("LinkBefore/RunMode"), QStringLiteral("2")},
                    {QStringLiteral("LinkBefore/UseCodeOpt"), QStringLiteral("1")},
                    {QStringLiteral("LinkBefore/CodeAction"), QStringLiteral("0")},
                    {QStringLiteral("LinkBefore/RetCode"), QStringLiteral("0")}}
            << "Le programme pré-copie a empêché l'exécution de la copie." << QString() << 2;
        // A path under /proc, where no folder can be created.
        QTest::newRow("target cannot be created")
            << Keys{{QStringLiteral("Copy/Destination"), QStringLiteral("/proc/sarvio/sauvegardes")}}
            << "Impossible d'accèder au répertoire cible." << QString() << 2;
        // Encryption is turned on without the keys encryptionKeys adds, so the password check
        // cannot pass.
        QTest::newRow("encryption password check refuses")
            << Keys{{QStringLiteral("EncryptOpt/Use"), QStringLiteral("1")}}
            << "Impossible de continuer, le contrôle du mot de passe a échoué. Regénérez la copie depuis "
               "l'éditeur de copies."
            << QString() << 2;
        // Trace is on here so the removable-disc phase's own trace line can be checked besides the
        // stop text.
        QTest::newRow("removable disc absent")
            << Keys{{QStringLiteral("RmvbOpt/DiskPresenceCheck"), QStringLiteral("1")},
                    {QStringLiteral("RmvbOpt/DiskPresenceLetter"), QStringLiteral("Q")},
                    {QStringLiteral("MiscOpt/Trace"), QStringLiteral("1")}}
            << "Le disque de sauvegarde n'est pas dans le lecteur \"Q:\"."
            << "Exécution des options périphériques amovibles" << 2;
    }

    // Every row also sets NewState 3, logged as "logoff 1", to show that the end action still runs
    // when the run stops early.
    void earlyStops()
    {
        QFETCH(Keys, changes);
        QFETCH(QString, text);
        QFETCH(QString, traced);
        QFETCH(int, exitCode);

        Keys keys = baseJob();
        for (const auto &[name, value] : std::as_const(changes)) {
            // "%1" stands for the source in upper case: the same folder by a comparison without case.
            keys = with(keys, {{name, value == QLatin1String("%1") ? m_source.toUpper() : value}});
        }
        // Added after the changes, so no row can override the end action checked below.
        keys << qMakePair(QStringLiteral("MiscOpt/ChangeState"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/NewState"), QStringLiteral("3"));
        writeJob(jobPath(), keys);

        const SvkernelRun result = runSvkernel({jobPath()});
        QCOMPARE(result.exitCode, exitCode);
        // The stop prefix and the reason must appear together, with nothing between them.
        QVERIFY2(
            result.stderrText.contains(QStringLiteral("La copie n'a pu être effectuée correctement ") + text),
            qPrintable(result.stderrText));
        // Only the removable-disc row gives a trace line; the others pass an empty string and skip
        // this check.
        if (!traced.isEmpty())
            QVERIFY2(result.stderrText.contains(traced), qPrintable(result.stderrText));
        // The source folder was never re-created under the target, so nothing was copied.
        QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("/Documents")));
        QCOMPARE(QString::fromUtf8(readFile(m_endActions)).trimmed(), QStringLiteral("logoff 1"));
        // No LastRun key at all, because a stopped run must not record itself as done.
        QVERIFY(!readFile(jobPath()).contains("LastRun="));
    }

    // A job that uses an option whose module the engine lacks ends before anything is done, with
    // a trace line naming the option; the end action still runs.
    void notYetAvailable_data()
    {
        // option is the key that turns the module on, and name is how the trace line names it.
        QTest::addColumn<Keys>("option");
        QTest::addColumn<QString>("name");
        QTest::newRow("ZIP") << Keys{{QStringLiteral("ZipOpt/Use"), QStringLiteral("1")}} << "archive ZIP";
        QTest::newRow("encryption") << Keys{{QStringLiteral("EncryptOpt/Use"), QStringLiteral("1")}}
                                    << "encryptage des fichiers";
        QTest::newRow("burning") << Keys{{QStringLiteral("BurnOpt/Use"), QStringLiteral("1")}} << "gravure";
        // A network target drive given as a drive root with a backslash.
        QTest::newRow("network drive")
            << Keys{{QStringLiteral("Copy/NetworkDstOpt"), QStringLiteral("1")},
                    {QStringLiteral("Copy/NetworkDstDrive"), QStringLiteral("N:\\")}}
            << "disques réseau";
        QTest::newRow("automatic deletion") << Keys{{QStringLiteral("AutoDelete/Use"), QStringLiteral("1")}}
                                            << "suppression automatique des anciennes versions";
    }

    // Runs in-process so the storage phases can be chosen and standard error caught around a
    // single call.
    void notYetAvailable()
    {
        QFETCH(Keys, option);
        QFETCH(QString, name);
        Keys keys = baseJob() + option;
        keys << qMakePair(QStringLiteral("MiscOpt/Trace"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/ChangeState"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/NewState"), QStringLiteral("4"));
        writeJob(jobPath(), keys);
        // Nothing is set in it; exceptionInPhaseStopsRun shows a phase being added through its
        // burn member.
        StoragePhases nothingBuilt;
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.phases = &nothingBuilt;
        int endActions = 0;
        // Counts end actions instead of running the recorder, so the test can see the action was
        // asked for exactly once.
        env.executeEndAction = [&endActions] { ++endActions; };

        // The trace goes to standard error: catch it in a file for the time of the run.
        QTemporaryFile traceFile;
        QVERIFY(traceFile.open());
        // Descriptor 2 is saved with dup, pointed at the temporary file for the duration of
        // runJob, then put back and the saved copy closed. Without the restore, everything later
        // written to standard error would go to the file.
        const int savedStderr = ::dup(2);
        ::dup2(traceFile.handle(), 2);
        const bool outcome = runJob(jobPath(), false, QString(), env);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
        // Read back by file name after the restore, so all the run wrote through descriptor 2 is
        // there.
        const QString traced = QString::fromUtf8(readFile(traceFile.fileName()));

        // runJob returns false for a run that ended before copying.
        QVERIFY(!outcome);
        // Exactly one end window, and its text is the not-available message rather than a stop
        // reason.
        QCOMPARE(ui.endWindows.size(), 1);
        QCOMPARE(ui.endWindows[0].text, QStringLiteral("Cette fonction n'est pas encore disponible."));
        QVERIFY2(traced.contains(QStringLiteral("Option non disponible : ") + name), qPrintable(traced));
        QCOMPARE(endActions, 1);
        // The target tree was never created, so nothing was copied before the refusal.
        QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("/Documents")));
    }

    // With Trace on, every phase leaves its line on standard error, in order, without colours when
    // standard error is not a terminal; without Trace nothing of it appears.
    void traceLinesOnStandardError()
    {
        Keys keys = baseJob();
        keys << qMakePair(QStringLiteral("MiscOpt/Trace"), QStringLiteral("1"));
        writeJob(jobPath(), keys);
        // Standard error is captured by the test harness, not a terminal, which is what the check
        // for escape bytes below relies on.
        const SvkernelRun traced = runSvkernel({jobPath()});
        // Each line must match a whole line of standard error, and they must appear in this order.
        const QStringList expected = {
            QStringLiteral("Les répertoires sont étendus"),
            QStringLiteral("Vérification des paramètres d'encryptage"),
            QStringLiteral("Affichage du message de démarrage"),
            QStringLiteral("Lancement des programmes pré-copie"),
            QStringLiteral("Exécution de la copie"),
            QStringLiteral("Entrée dans \"%1\"...").arg(m_source),
            QStringLiteral("\"%1/notes.txt\" a été copié ou ajouté au ZIP avec succès").arg(m_source),
            QStringLiteral("Finalisation de la copie"),
            QStringLiteral("La copie est terminée"),
            QStringLiteral("Affichage des rapports"),
            QStringLiteral("Changement du status de l'ordinateur"),
        };
        const QStringList lines = traced.stderrText.split(QLatin1Char('\n'));
        // Each expected line is searched from just after the previous match, so other lines may
        // sit between them but not before. For example, if "Exécution de la copie" is found at
        // index 7, "Entrée dans ..." must be at index 8 or later.
        qsizetype at = 0;
        for (const QString &line : expected) {
            const qsizetype found = lines.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("missing or out of order: ") + line +
                                            QLatin1Char('\n') + traced.stderrText));
            at = found + 1;
        }
        // \033 is the escape byte that starts every colour sequence, so its absence means no
        // colours were written.
        QVERIFY(!traced.stderrText.contains(QLatin1Char('\033')));

        // The same job without Trace; the target is removed first so the second run copies again
        // instead of finding nothing new.
        writeJob(jobPath(), baseJob());
        QDir(m_target).removeRecursively();
        const SvkernelRun quiet = runSvkernel({jobPath()});
        QVERIFY(!quiet.stderrText.contains(QStringLiteral("Exécution de la copie")));
        // The summary still appears without Trace; only the phase lines go away.
        QVERIFY(quiet.stderrText.contains(QStringLiteral("La copie est terminée.")));
    }

    // On a terminal each trace line takes the colour of its kind, and the colour is reset after it.
    void traceColoursOnTerminal()
    {
        // A pseudo-terminal pair: whatever is written to the slave side can be read back from the
        // master side.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // The slave side is a real terminal, so TraceConsole takes it as one and writes colours.
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);
        {
            // The console is in its own block so it is closed and destroyed before the master side
            // is read.
            TraceConsole console(slave);
            console.open();
            console.write(QStringLiteral("\"a.txt\" n'a pu être copié."), TraceKind::Error);
            console.write(QStringLiteral("Entrée dans \"/x\"..."), TraceKind::Folder);
            console.close();
        }
        QByteArray seen;
        char buffer[512];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        // Up to 50 reads about 10 ms apart, until the reset after the first line and the colour of
        // the second line have both arrived. The terminal turns each "\n" into "\r\n", which is
        // why the marker has "\r".
        for (int i = 0; i < 50 && !seen.contains("\033[0m\r\n\033[94m"); ++i) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, n);
            else
                QTest::qWait(10);
        }
        ::close(slave);
        ::close(master);
        // Escape code 91 (bright red) opens the error line and 0 resets the colour right after its
        // text.
        QVERIFY2(seen.contains(QStringLiteral("\033[91m\"a.txt\" n'a pu être copié.\033[0m").toUtf8()),
                 seen.constData());
        // The folder line opens with escape code 94 (bright blue); only its first letters are
        // checked.
        QVERIFY2(seen.contains("\033[94mEntr"), seen.constData());
    }

    // Holding Shift when the run starts copies every selected file of a differential job.
    void shiftForcesFullCopy()
    {
        writeJob(jobPath(), baseJob());
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        // The tray hooks do nothing, so no tray is needed for these runs.
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        // The first run copies all 3 files. The second finds nothing new and copies 0, since the
        // job is differential by date.
        QVERIFY(runJob(jobPath(), false, QString(), env));
        QVERIFY(runJob(jobPath(), false, QString(), env));
        // From here on Shift reads as held, so the third run copies all 3 files again even though
        // none changed.
        env.shiftKeyDown = [] { return true; };
        QVERIFY(runJob(jobPath(), false, QString(), env));

        QCOMPARE(ui.endWindows.size(), 3);
        QVERIFY(ui.endWindows[0].text.startsWith(QStringLiteral("3 nouveau(x) fichier(s) copié(s)")));
        QVERIFY(ui.endWindows[1].text.startsWith(QStringLiteral("0 nouveau(x) fichier(s) copié(s)")));
        QVERIFY2(ui.endWindows[2].text.startsWith(QStringLiteral("3 nouveau(x) fichier(s) copié(s)")),
                 qPrintable(ui.endWindows[2].text));
        // The forced run still counts as a successful, finished copy.
        QVERIFY(ui.endWindows[2].success);
        QVERIFY(ui.endWindows[2].copyFinished);
    }

    // What the end window is told: auto close on success unless NoAutoClose, kept open on error
    // (DontCloseWinOnError defaults to on); nothing at all with NoEndWin or reduced visibility.
    void endWindowCall_data()
    {
        // extra holds keys added to baseJob; shown says whether an end window is asked for, and
        // autoClose what it must say when one is.
        QTest::addColumn<Keys>("extra");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("autoClose");

        // Plain success: one end window, set to close by itself.
        QTest::newRow("success") << Keys{} << true << true;
        QTest::newRow("success, NoAutoClose")
            << Keys{{QStringLiteral("MiscOpt/NoAutoClose"), QStringLiteral("1")}} << true << false;
        QTest::newRow("NoEndWin") << Keys{{QStringLiteral("MiscOpt/NoEndWin"), QStringLiteral("1")}} << false
                                  << false;
        // VsHide lowers visibility so that no end window is asked for at all.
        QTest::newRow("reduced visibility")
            << Keys{{QStringLiteral("MiscOpt/VsHide"), QStringLiteral("1")}} << false << false;
    }

    void endWindowCall()
    {
        QFETCH(Keys, extra);
        QFETCH(bool, shown);
        QFETCH(bool, autoClose);
        writeJob(jobPath(), baseJob() + extra);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        // The run succeeds in every row; only what is asked of the end window changes.
        QVERIFY(runJob(jobPath(), false, QString(), env));
        QCOMPARE(ui.endWindows.size(), shown ? 1 : 0);
        if (shown) {
            QVERIFY(ui.endWindows[0].success);
            QCOMPARE(ui.endWindows[0].autoClose, autoClose);
        }
    }

    // The program before: its exit code against the expected one by the code action (0 equal,
    // 1 lower, 2 greater, 3 different) refuses the run; a program that cannot be started does not.
    void programBeforeExitCode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("runs");

        // RetCode is 3 in every row, and sh exits with the row's code. So "equal" refuses when sh
        // exits with 3, "lower" refuses at 2 (2 < 3) and runs at 4, "greater" refuses at 4, and
        // "different" refuses at 4 but runs at 3.
        QTest::newRow("equal refuses") << "/bin/sh" << 3 << 0 << false;
        QTest::newRow("equal, other code runs") << "/bin/sh" << 1 << 0 << true;
        QTest::newRow("lower refuses") << "/bin/sh" << 2 << 1 << false;
        QTest::newRow("lower, greater code runs") << "/bin/sh" << 4 << 1 << true;
        QTest::newRow("greater refuses") << "/bin/sh" << 4 << 2 << false;
        QTest::newRow("different refuses") << "/bin/sh" << 4 << 3 << false;
        QTest::newRow("different, same code runs") << "/bin/sh" << 3 << 3 << true;
        // This program cannot be started, so there is no exit code to compare and the run goes on.
        QTest::newRow("missing program runs") << "/nonexistent/program" << 0 << 3 << true;
    }

    void programBeforeExitCode()
    {
        QFETCH(QString, path);
        QFETCH(int, exitCode);
        QFETCH(int, action);
        QFETCH(bool, runs);
        Keys keys = baseJob();
        // RunMode 2 and UseCodeOpt 1 make the exit code of the program before decide the run, as
        // the rows above show.
        keys << qMakePair(QStringLiteral("LinkBefore/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("LinkBefore/Path"), path)
             << qMakePair(QStringLiteral("LinkBefore/Parameters"),
                          QStringLiteral("-c 'exit %1'").arg(exitCode))
             << qMakePair(QStringLiteral("LinkBefore/RunMode"), QStringLiteral("2"))
             << qMakePair(QStringLiteral("LinkBefore/UseCodeOpt"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("LinkBefore/CodeAction"), QString::number(action))
             << qMakePair(QStringLiteral("LinkBefore/RetCode"), QStringLiteral("3"));
        writeJob(jobPath(), keys);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        // runJob's result and the presence of a copied file must agree: a refused run copies
        // nothing.
        QCOMPARE(runJob(jobPath(), false, QString(), env), runs);
        QCOMPARE(QFileInfo::exists(m_target + QStringLiteral("/Documents/notes.txt")), runs);
    }

    // The program after runs when the copy is done; one that cannot be started is told in an end
    // window of its own, and the run still counts as complete.
    void programAfter()
    {
        // The marker is removed first so only this run's program after can create it.
        const QString marker = m_dir.filePath(QStringLiteral("after.txt"));
        QFile::remove(marker);
        Keys keys = baseJob();
        // The program after lists the copied folder into the marker, which proves it ran once the
        // copy was in place.
        keys << qMakePair(QStringLiteral("LinkAfter/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("LinkAfter/Path"), QStringLiteral("/bin/sh"))
             << qMakePair(QStringLiteral("LinkAfter/Parameters"),
                          QStringLiteral("-c 'ls \"%1\" > \"%2\"'")
                              .arg(m_target + QStringLiteral("/Documents"), marker));
        writeJob(jobPath(), keys);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        QVERIFY(runJob(jobPath(), false, QString(), env));
        // Polled with QTRY_VERIFY, since the marker may be written only after runJob has returned.
        QTRY_VERIFY(readFile(marker).contains("notes.txt"));

        // Only the path changes; the job is otherwise the same as the first run.
        for (auto &pair : keys) {
            if (pair.first == QLatin1String("LinkAfter/Path"))
                pair.second = QStringLiteral("/nonexistent/after");
        }
        writeJob(jobPath(), keys);
        ui.endWindows.clear();
        QVERIFY(runJob(jobPath(), false, QString(), env));
        // Two end windows: the copy's success first, then a separate one about the program after.
        QCOMPARE(ui.endWindows.size(), 2);
        QVERIFY(ui.endWindows[0].success);
        QCOMPARE(ui.endWindows[1].text, kProgramAfterFailed);
    }

    // A copy with errors: the end window tells it with the last error as details, the error
    // command ran, and the post-copy work still happens.
    void copyWithErrorsGoesOnAfterCopy()
    {
        // One marker for the program after and one for the error command, each removed first so
        // only this run can write it.
        const QString afterMarker = m_dir.filePath(QStringLiteral("after-errors.txt"));
        const QString errorMarker = m_dir.filePath(QStringLiteral("error-command.txt"));
        QFile::remove(afterMarker);
        QFile::remove(errorMarker);
        Keys keys = baseJob();
        // Error options with one retry and a command run on error, which appends the copy's name
        // to errorMarker.
        keys << qMakePair(QStringLiteral("ErrorOpt/Mode"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("ErrorOpt/Default"), QStringLiteral("0"))
             << qMakePair(QStringLiteral("ErrorOpt/RetryNumber"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("ErrorOpt/ExecCmdOnError"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("ErrorOpt/CmdLine"),
                          QStringLiteral("echo %SV_COPYNAME% >> '%1'").arg(errorMarker))
             << qMakePair(QStringLiteral("LinkAfter/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("LinkAfter/Path"), QStringLiteral("/bin/sh"))
             << qMakePair(QStringLiteral("LinkAfter/Parameters"),
                          QStringLiteral("-c 'echo fini > \"%1\"'").arg(afterMarker));
        writeJob(jobPath(), keys);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        // EIO for any target whose path contains notes.txt and 0 for every other one, so exactly
        // one of the three files fails.
        env.writeFault = [](const QString &target, qint64) {
            return target.contains(QLatin1String("notes.txt")) ? EIO : 0;
        };
        QList<int> trayKinds;
        // Keeps the kind of every tray message so their order can be compared below.
        env.trayMessage = [&trayKinds](int kind, const QString &) { trayKinds << kind; };
        env.trayActiveDir = [](const QString &) {};
        const bool outcome = runJob(jobPath(), false, QString(), env);

        // runJob still returns true: a copy with file errors is finished, not stopped.
        QVERIFY(outcome);
        QCOMPARE(ui.endWindows.size(), 1);
        QVERIFY(!ui.endWindows[0].success);
        QCOMPARE(
            ui.endWindows[0].text,
            QStringLiteral("La copie est terminée mais des erreurs se sont produites durant son exécution."));
        QVERIFY2(ui.endWindows[0].details.contains(QStringLiteral("notes.txt")),
                 qPrintable(ui.endWindows[0].details));
        // An end window after errors stays open, as DontCloseWinOnError is on by default.
        QVERIFY(!ui.endWindows[0].autoClose);
        // Two tray messages, of kinds 2 and then 3.
        QCOMPARE(trayKinds, (QList<int>{2, 3}));
        // The failing file does not stop the others: courses.txt was still copied.
        QVERIFY(QFileInfo::exists(m_target + QStringLiteral("/Documents/Lettres/courses.txt")));
        QTRY_COMPARE(readFile(afterMarker).trimmed(), QByteArray("fini"));
        // %SV_COPYNAME% became "job", the base name of job.sv4.
        QTRY_COMPARE(readFile(errorMarker).trimmed(), QByteArray("job"));
        // The last run is recorded even though errors occurred.
        QVERIFY(readFile(jobPath()).contains("LastRun="));
    }

    // The end-action component by its numbers, carried out through the end-action command.
    void endActionByNumber_data()
    {
        // number is handed to TArret::arm; recorded is the line the recorder must log for it, or
        // empty when nothing runs.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("1 shut down") << 1 << "shutdown 1";
        QTest::newRow("2 restart") << 2 << "reboot 1";
        QTest::newRow("3 log off") << 3 << "logoff 1";
        QTest::newRow("4 standby") << 4 << "standby 1";
        QTest::newRow("5 hibernate") << 5 << "hibernate 1";
        // 0 and any number outside 1 to 5, such as 9, carry out nothing, so the log stays missing
        // and reads as empty.
        QTest::newRow("0 none") << 0 << "";
        QTest::newRow("9 none") << 9 << "";
    }

    void endActionByNumber()
    {
        QFETCH(int, number);
        QFETCH(QString, recorded);
        TArret arret;
        // With true as the second argument, the action is in the log as soon as arm returns.
        arret.arm(number, true);
        QCOMPARE(QString::fromUtf8(readFile(m_endActions)).trimmed(), recorded);
    }

    // OnExecute sees the armed action first and may change it.
    void endActionOnExecuteChangesAction()
    {
        TArret arret;
        // With false nothing is logged yet; the action waits for execute.
        arret.arm(1, false);
        QVERIFY(readFile(m_endActions).isEmpty());
        FTypeAction seen = taNone;
        // The handler gets the action by reference, so whatever it assigns is what execute carries
        // out.
        arret.OnExecute = [&seen](TArret *, FTypeAction &action) {
            seen = action;
            action = taSuspend;
        };
        // execute returns an empty string here, and the handler saw the shutdown armed above
        // before turning it into standby.
        QVERIFY(arret.execute().isEmpty());
        QCOMPARE(seen, taShutdown);
        QCOMPARE(QString::fromUtf8(readFile(m_endActions)).trimmed(), QStringLiteral("standby 1"));
    }

    // The copy report is written into the reports folder and offered at the end of the run.
    void reportWrittenAndOffered()
    {
        // The report is written under the reports folder as Exemple.RP4, in full and shown at the
        // end.
        Keys keys = baseJob();
        keys << qMakePair(QStringLiteral("ReportOpt/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("ReportOpt/FileName"), QStringLiteral("Exemple.RP4"))
             << qMakePair(QStringLiteral("ReportOpt/Percent"), QStringLiteral("100"))
             << qMakePair(QStringLiteral("ReportOpt/FullLog"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("ReportOpt/ShowAtEnd"), QStringLiteral("1"));
        writeJob(jobPath(), keys);
        const QString reportFile = shared::GetReportsDir() + QStringLiteral("/Exemple.RP4");
        // Removed first so the check reads only what this run wrote.
        QFile::remove(reportFile);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        QVERIFY(runJob(jobPath(), false, QString(), env));
        const QString written = QString::fromUtf8(readFile(reportFile));
        // The report must start with this exact header.
        QVERIFY2(written.startsWith(QStringLiteral("@3|0|3|")), qPrintable(written));
        QVERIFY(written.contains(QStringLiteral("Aucune erreur n'est survenue durant la copie.")));
        QCOMPARE(ui.reports.size(), 1);
        // The lines offered to the report window name the copied files.
        QVERIFY(ui.reports[0].join(QLatin1Char('\n')).contains(QStringLiteral("notes.txt")));
    }

    // A job whose target holds a path variable records each run's folder as a version, once per
    // folder.
    void dynamicTargetRecordsVersions()
    {
        // The target becomes m_target/%SV_YEAR%, which the run turns into the current year.
        Keys keys = baseJob();
        for (auto &pair : keys) {
            if (pair.first == QLatin1String("Copy/Destination"))
                pair.second = m_target + QStringLiteral("/%SV_YEAR%");
        }
        writeJob(jobPath(), keys);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        // Two runs into the same folder must leave a single version in the job's copy list.
        QVERIFY(runJob(jobPath(), false, QString(), env));
        QVERIFY(runJob(jobPath(), false, QString(), env));
        // The year is read after the runs to build the folder they must have used.
        const QString year = QString::number(QDate::currentDate().year());
        const QList<shared::CopyListEntry> versions = shared::JobFile::readCopyList(jobPath());
        QCOMPARE(versions.size(), 1);
        QCOMPARE(versions[0].folder, m_target + QLatin1Char('/') + year);
        QVERIFY(
            QFileInfo::exists(m_target + QLatin1Char('/') + year + QStringLiteral("/Documents/notes.txt")));
    }

    // While a job runs, a second run of it ends at once and touches nothing.
    void secondRunOfRunningJobRefused()
    {
        Keys keys = baseJob();
        keys << qMakePair(QStringLiteral("MiscOpt/ChangeState"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/NewState"), QStringLiteral("1"));
        writeJob(jobPath(), keys);
        const QByteArray before = readFile(jobPath());
        // The test holds the job's lock itself, just as a running copy of the job would.
        JobLock running(jobPath());
        QVERIFY(running.acquire());
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        int endActions = 0;
        env.executeEndAction = [&endActions] { ++endActions; };
        // The second run is refused and returns false.
        QVERIFY(!runJob(jobPath(), false, QString(), env));
        QCOMPARE(ui.endWindows.size(), 1);
        QCOMPARE(ui.endWindows[0].text, kJobAlreadyRunning);
        // No end action: a run refused for this reason must not carry out the job's action.
        QCOMPARE(endActions, 0);
        // The target was never created.
        QVERIFY(!QFileInfo::exists(m_target));
        // The job file is byte for byte what it was before, so nothing was recorded in it.
        QCOMPARE(readFile(jobPath()), before);
    }

    // An exception that escapes a phase, before or after the copy, stops the run with the end
    // window, its text in the details, a stop as exit code, and the end action still carried out.
    void exceptionInPhaseStopsRun_data()
    {
        QTest::addColumn<bool>("afterCopy");
        QTest::newRow("before the copy") << false;
        QTest::newRow("after the copy") << true;
    }

    void exceptionInPhaseStopsRun()
    {
        QFETCH(bool, afterCopy);
        // A burn phase that reports itself available and throws, either while preparing before the
        // copy or while burning after it.
        class ThrowingBurn final : public BurnPhase
        {
        public:
            explicit ThrowingBurn(bool afterCopy) : m_afterCopy(afterCopy) {}
            bool available() const override { return true; }
            // Before the copy only when afterCopy is false; otherwise preparing succeeds and the
            // copy takes place.
            QString prepare(TDuvarelRec &) override
            {
                if (!m_afterCopy)
                    throw std::runtime_error("graveur introuvable");
                return {};
            }
            // Burning always throws, so with afterCopy true the exception comes after the files
            // are copied.
            QString burn(TDuvarelRec &) override { throw std::runtime_error("graveur introuvable"); }

        private:
            bool m_afterCopy;
        };
        Keys keys = baseJob();
        keys << qMakePair(QStringLiteral("BurnOpt/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/ChangeState"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("MiscOpt/NewState"), QStringLiteral("4"));
        writeJob(jobPath(), keys);
        StoragePhases phases;
        // Only the burn phase is set, so this phase is the one the burning job reaches.
        phases.burn = std::make_shared<ThrowingBurn>(afterCopy);
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.phases = &phases;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        int endActions = 0;
        env.executeEndAction = [&endActions] { ++endActions; };
        int exitCode = -1;
        // The fifth argument receives the process exit code the run would end with.
        QVERIFY(!runJob(jobPath(), false, QString(), env, &exitCode));
        QVERIFY(!ui.endWindows.isEmpty());
        QCOMPARE(ui.endWindows.last().success, false);
        // The exception's text does not become the window text; it goes into the details below.
        QCOMPARE(ui.endWindows.last().text, kInternalError);
        QVERIFY2(ui.endWindows.last().details.contains(QStringLiteral("graveur introuvable")),
                 qPrintable(ui.endWindows.last().details));
        // An exception counts as a stop (ExitStopped), not as a cancellation.
        QCOMPARE(exitCode, int(ExitStopped));
        // NewState 4 is still carried out, exactly once, whichever phase threw.
        QCOMPARE(endActions, 1);
        // notes.txt exists only when the exception came after the copy.
        QCOMPARE(QFileInfo::exists(m_target + QStringLiteral("/Documents/notes.txt")), afterCopy);
    }

    // A backup whose last run cannot be written into its job file says so: otherwise the job
    // would look as if it had never run.
    void lastRunNotRecordedIsTold()
    {
        writeJob(jobPath(), baseJob());
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        QStringList warnings;
        // Keeps only the texts of warning messages; other tray kinds are ignored.
        env.trayMessage = [&warnings](int kind, const QString &text) {
            if (kind == TrayWarning)
                warnings << text;
        };
        // The job file goes while the copy ends, before the run records its date.
        const QString job = jobPath();
        // The first non-empty folder report removes the job file, so recording the date fails
        // later in the run.
        env.trayActiveDir = [job](const QString &folder) {
            if (!folder.isEmpty())
                QFile::remove(job);
        };
        int exitCode = -1;
        QVERIFY(runJob(job, false, QString(), env, &exitCode));
        // The copy itself succeeded, so the exit code stays ExitSuccess despite the failed write.
        QCOMPARE(exitCode, int(ExitSuccess));
        // Exactly one warning, and it speaks of the last copy.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings[0].contains(QStringLiteral("dernière copie")), qPrintable(warnings[0]));
    }

    // Deleting the target before the copy never deletes what holds the job's own source.
    void deleteTargetBeforeCopyKeepsSources()
    {
        // The source lies two folders deep inside the target that is to be deleted.
        const QString target = m_dir.filePath(QStringLiteral("Disque"));
        const QString source = target + QStringLiteral("/Travail/Projet");
        writeFile(source + QStringLiteral("/plan.txt"), "plan");
        writeFile(target + QStringLiteral("/ancien.txt"), "ancien");
        writeFile(target + QStringLiteral("/Vieux/a.txt"), "a");
        // Only four keys: everything else takes the engine's defaults.
        writeJob(jobPath(), {{QStringLiteral("Copy/Source"), source},
                             {QStringLiteral("Copy/Destination"), target},
                             {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
                             {QStringLiteral("Copy/DeleteDestDirectory"), QStringLiteral("1")}});
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        QVERIFY(runJob(jobPath(), false, QString(), env));
        // Everything else in the target is deleted, both loose files and whole folders.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/ancien.txt")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Vieux")));
        // The source file is still in place, and a copy of it landed under the target as Projet.
        QCOMPARE(readFile(source + QStringLiteral("/plan.txt")), QByteArray("plan"));
        QCOMPARE(readFile(target + QStringLiteral("/Projet/plan.txt")), QByteArray("plan"));
        // Removed at the end, since init only clears m_target.
        QDir(target).removeRecursively();
    }

    // Paths are compared by what they name: links followed (also a link to a folder that does not
    // exist yet), "." and ".." and doubled or trailing separators taken away, letter case as this
    // file system has it.
    void pathsCompareByRealForm_data()
    {
        // @ is replaced by a real folder built on the first row; each pair is checked in both
        // orders.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("overlap");
        // Both names end up as home/u/Docs once the doubled and trailing separators are taken
        // away.
        QTest::newRow("trailing and doubled separators") << "@/home/u/Docs/"
                                                         << "@/home/u//Docs" << true;
        QTest::newRow("dot and dot-dot") << "@/home/u/./Docs/../Docs/sub"
                                         << "@/home/u/Docs" << true;
        QTest::newRow("parent contains") << "@/home/u"
                                         << "@/home/u/Docs" << true;
        QTest::newRow("beside") << "@/home/Docs"
                                << "@/home/u/Docs" << false;
        // Docs starts with Doc, yet neither folder contains the other, so this is not an overlap.
        QTest::newRow("name prefix only") << "@/home/u/Doc"
                                          << "@/home/u/Docs" << false;
        // lien leads to home/u, so lien/Docs/sub lies inside home/u/Docs.
        QTest::newRow("through a link") << "@/lien/Docs/sub"
                                        << "@/home/u/Docs" << true;
        // nouveau does not exist, but the part through the link already places it inside home/u.
        QTest::newRow("not yet made, below a link") << "@/lien/nouveau/x"
                                                    << "@/home/u" << true;
        // pendant leads to home/u/Docs/nouveau, which does not exist; the link is still followed.
        QTest::newRow("dangling link") << "@/pendant/x"
                                       << "@/home/u/Docs" << true;
        // lien resolves to home/u, so lien/.. is home and the path names home/u/Docs; taken as
        // text, ".." would cancel lien and give root/u/Docs.
        QTest::newRow("dot-dot out of a link") << "@/lien/../u/Docs"
                                               << "@/home/u/Docs" << true;
        // The tests run on a case-sensitive Linux file system, so DOCS and Docs are different
        // folders.
        QTest::newRow("other letter case, Linux file system") << "@/home/u/DOCS"
                                                              << "@/home/u/Docs" << false;
        // A relative path overlaps nothing, even one that reads like the other.
        QTest::newRow("relative") << "home/u/Docs"
                                  << "@/home/u/Docs" << false;
        // boucle points at itself and resolves to nothing, so it overlaps nothing.
        QTest::newRow("link loop") << "@/boucle/x"
                                   << "@/home" << false;
    }

    void pathsCompareByRealForm()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const QString root = m_dir.filePath(QStringLiteral("reel"));
        // The tree and its links are built once and reused by every later row.
        if (!QFileInfo::exists(root)) {
            writeFile(root + QStringLiteral("/home/u/Docs/sub/a.txt"), "a");
            // QFile::link makes the second path a link to the first: lien leads to home/u.
            QVERIFY(QFile::link(root + QStringLiteral("/home/u"), root + QStringLiteral("/lien")));
            QVERIFY(QFile::link(root + QStringLiteral("/home/u/Docs/nouveau"),
                                root + QStringLiteral("/pendant")));
            // A link that points to itself.
            QVERIFY(QFile::link(root + QStringLiteral("/boucle"), root + QStringLiteral("/boucle")));
        }
        a.replace(QLatin1Char('@'), root);
        b.replace(QLatin1Char('@'), root);
        // Overlap must not depend on argument order, so both orders must give the row's answer.
        QTEST(pathsOverlap(a, b), "overlap");
        QTEST(pathsOverlap(b, a), "overlap");
    }

    // A run whose target, mirror folder or archive is a source, lies inside one or contains one
    // stops before anything is written, with every source file as it was; a target beside or
    // above a source that does not overlap what is copied still copies. Every layout, with and
    // without deleting the target first, and the cases users met: the target as the parent of the
    // source with "delete copied files" or with encryption, a target reached through a link.
    void overlappingTargetStops_data()
    {
        // keys are the layout's keys; target is where the backup goes; refused says whether the
        // run must stop; landed is the file an allowed run writes, or empty.
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("target"); // relative to the row's folder
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("landed"); // the file an allowed run writes, relative to the target

        // Standard, mirror and synchronisation differ only by Copy/Method; the fourth layout
        // writes a ZIP archive.
        const QList<QPair<QString, Keys>> layouts{
            {QStringLiteral("standard"), {{QStringLiteral("Copy/Method"), QStringLiteral("0")}}},
            {QStringLiteral("mirror"), {{QStringLiteral("Copy/Method"), QStringLiteral("1")}}},
            {QStringLiteral("synchronisation"), {{QStringLiteral("Copy/Method"), QStringLiteral("2")}}},
            {QStringLiteral("ZIP"), {{QStringLiteral("ZipOpt/Use"), QStringLiteral("1")}}},
        };
        // From the source itself and a folder inside it, through its parent reached directly or by
        // a link, to a link to the source and the folder above its parent.
        const QStringList targets{QStringLiteral("home/u/Docs"), QStringLiteral("home/u/Docs/Sauvegardes"),
                                  QStringLiteral("home/u"),      QStringLiteral("lien-parent"),
                                  QStringLiteral("lien-source"), QStringLiteral("home")};
        for (const auto &[layout, layoutKeys] : layouts) {
            const bool zip = layout == QLatin1String("ZIP");
            const bool sync = layout == QLatin1String("synchronisation");
            for (const bool deleteFirst : {false, true}) {
                for (const QString &target : targets) {
                    const bool parent =
                        target == QLatin1String("home/u") || target == QLatin1String("lien-parent");
                    const bool above = target == QLatin1String("home");
                    // A target that is not the parent or the folder above is always refused. The
                    // parent is refused unless the layout is ZIP, and the folder above only for
                    // synchronisation. So mirror into home/u is refused, ZIP into lien-parent
                    // writes Sauvegarde.zip, and standard into home lands Docs/a.txt.
                    const bool refused = (!parent && !above) || (parent && !zip) || (above && sync);
                    QString landed;
                    if (!refused)
                        landed = zip ? QStringLiteral("Sauvegarde.zip") : QStringLiteral("Docs/a.txt");
                    Keys keys = layoutKeys;
                    keys << qMakePair(QStringLiteral("Copy/DeleteDestDirectory"),
                                      QString::number(int(deleteFirst)));
                    // 4 layouts, 2 delete settings and 6 targets make 48 rows, each named after
                    // its layout and target.
                    QTest::addRow("%s, %s%s", qPrintable(layout), qPrintable(target),
                                  deleteFirst ? ", target deleted first" : "")
                        << keys << target << refused << landed;
                }
            }
        }
        // One GUID, set as the job's own and passed to encryptionKeys for the password check.
        const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        // A parent target is refused when copied files are to be deleted, even without a ZIP.
        QTest::newRow("parent, delete copied files")
            << Keys{{QStringLiteral("Copy/DelAfter"), QStringLiteral("1")}} << "home/u" << true << QString();
        QTest::newRow("parent, encryption")
            << Keys{{QStringLiteral("Infos/GUID"), guid}} + encryptionKeys(QStringLiteral("Secret"), guid)
            << "home/u" << true << QString();
        // Allowed, with landed left empty so only the absence of a stop is checked.
        QTest::newRow("above, delete copied files")
            << Keys{{QStringLiteral("Copy/DelAfter"), QStringLiteral("1")}} << "home" << false << QString();
    }

    void overlappingTargetStops()
    {
        QFETCH(Keys, keys);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        QFETCH(QString, landed);

        // Each row gets its own folder, named by its data tag and emptied first.
        const QString base = m_dir.filePath(QStringLiteral("recouvre/%1").arg(QTest::currentDataTag()));
        QDir(base).removeRecursively();
        const QString source = base + QStringLiteral("/home/u/Docs");
        writeFile(source + QStringLiteral("/a.txt"), "a");
        writeFile(source + QStringLiteral("/sub/b.txt"), "b");
        // A file beside the source, under the parent target, which must survive a refused run.
        writeFile(base + QStringLiteral("/home/u/autre.txt"), "autre");
        QVERIFY(QFile::link(base + QStringLiteral("/home/u"), base + QStringLiteral("/lien-parent")));
        QVERIFY(QFile::link(source, base + QStringLiteral("/lien-source")));
        // The source tree's contents before the run, compared again afterwards.
        const QMap<QString, QByteArray> before = treeOf(source, TreeFolders::Listed);

        // The source, the target inside the row's folder, recursion and restore set off are added
        // to every row.
        keys << qMakePair(QStringLiteral("Copy/Source"), source)
             << qMakePair(QStringLiteral("Copy/Destination"), base + QLatin1Char('/') + target)
             << qMakePair(QStringLiteral("Copy/Mode"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("Copy/Recursive"), QStringLiteral("2"))
             << qMakePair(QStringLiteral("RstOpt/Use"), QStringLiteral("0"));
        const QString job = base + QStringLiteral("/job.sv4");
        writeJob(job, keys);

        const SvkernelRun result = runSvkernel({job});
        // A refused run is a stop (2); an allowed one succeeds.
        QCOMPARE(result.exitCode, refused ? 2 : 0);
        if (refused) {
            QVERIFY2(result.stderrText.contains(kStopPrefix + kInvalidFolders),
                     qPrintable(result.stderrText));
            // A refused run leaves the source as it was, including when the target was to be
            // deleted first.
            QCOMPARE(treeOf(source, TreeFolders::Listed), before);
            QCOMPARE(readFile(base + QStringLiteral("/home/u/autre.txt")), QByteArray("autre"));
            // A refused run records no last run in the job.
            QVERIFY(!readFile(job).contains("LastRun="));
        } else {
            QVERIFY2(!result.stderrText.contains(kStopPrefix), qPrintable(result.stderrText));
            if (!landed.isEmpty())
                QVERIFY2(QFileInfo::exists(base + QLatin1Char('/') + target + QLatin1Char('/') + landed),
                         qPrintable(result.stderrText));
            // With DelAfter the copied source files go away, so the tree is not compared.
            if (!keys.contains(qMakePair(QStringLiteral("Copy/DelAfter"), QStringLiteral("1"))))
                QCOMPARE(treeOf(source, TreeFolders::Listed), before);
        }
    }

    // Deleting the target first keeps what a source is reached through: the source is named by a
    // link that leads into the target, so only real paths tell that the folder holds it.
    void deleteTargetBeforeCopyKeepsSourceReachedThroughLink()
    {
        // Removed first, since this folder is not cleared by init.
        const QString target = m_dir.filePath(QStringLiteral("Disque2"));
        QDir(target).removeRecursively();
        writeFile(target + QStringLiteral("/Travail/Projet/plan.txt"), "plan");
        writeFile(target + QStringLiteral("/ancien.txt"), "ancien");
        // Names that are not UTF-8 go too, files and folders alike.
        const QByteArray odd = QFile::encodeName(target) + "/vieux \xE9t\xE9";
        QVERIFY(::mkdir(odd.constData(), 0755) == 0);
        // Creates the file empty and closes it at once; open's descriptor goes straight to close.
        QVERIFY(::close(::open((odd + "/f\xFF.txt").constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        QVERIFY(::close(::open((odd + ".txt").constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        const QString link = m_dir.filePath(QStringLiteral("vers-travail"));
        QFile::remove(link);
        // vers-travail leads into the target, to its Travail folder.
        QVERIFY(QFile::link(target + QStringLiteral("/Travail"), link));
        // The source is named through the link, so only its real path shows that it sits inside
        // the target.
        writeJob(jobPath(), {{QStringLiteral("Copy/Source"), link + QStringLiteral("/Projet")},
                             {QStringLiteral("Copy/Destination"), target},
                             {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
                             {QStringLiteral("Copy/DeleteDestDirectory"), QStringLiteral("1")}});
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        env.trayMessage = [](int, const QString &) {};
        env.trayActiveDir = [](const QString &) {};
        QVERIFY(runJob(jobPath(), false, QString(), env));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/ancien.txt")));
        struct stat st;
        // lstat does not follow links, so failing means the odd folder and file are gone, not just
        // unreadable.
        QVERIFY(::lstat(odd.constData(), &st) != 0);
        QVERIFY(::lstat((odd + ".txt").constData(), &st) != 0);
        // The real folder behind the link survives the deletion and was copied under the target as
        // Projet.
        QCOMPARE(readFile(target + QStringLiteral("/Travail/Projet/plan.txt")), QByteArray("plan"));
        QCOMPARE(readFile(target + QStringLiteral("/Projet/plan.txt")), QByteArray("plan"));
        QDir(target).removeRecursively();
    }

    // Drive letters of the job's paths go through the drive table: the source, the target and the
    // report are found and written in the folders the letters name, nothing beside the folder
    // svkernel was started in.
    void driveLettersResolve()
    {
        // Two folders that the letters S and Q are mapped to; Q is emptied first.
        const QString driveS = m_dir.filePath(QStringLiteral("lecteur-s"));
        const QString driveQ = m_dir.filePath(QStringLiteral("lecteur-q"));
        QDir(driveQ).removeRecursively();
        writeFile(driveS + QStringLiteral("/Documents/notes.txt"), "notes");
        QDir().mkpath(driveQ);
        // The letters set in this table are the ones the svkernel run below must resolve.
        sv::platform::DriveLetters drives;
        QVERIFY(drives.setLetter(QLatin1Char('S'), driveS));
        QVERIFY(drives.setLetter(QLatin1Char('Q'), driveQ));
        // An empty folder to start svkernel in, so anything written beside it would show.
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());

        // Letters in both cases, backslashes and a trailing backslash on the source must all
        // resolve through the table.
        writeJob(jobPath(),
                 {{QStringLiteral("Copy/Source"), QStringLiteral("S:\\Documents\\")},
                  {QStringLiteral("Copy/Destination"), QStringLiteral("q:\\Sauvegardes")},
                  {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
                  {QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                  {QStringLiteral("ReportOpt/FileName"), QStringLiteral("Q:\\Rapports\\copie.RP4")},
                  {QStringLiteral("ReportOpt/Percent"), QStringLiteral("100")},
                  {QStringLiteral("RstOpt/Use"), QStringLiteral("0")}});
        // Started in the empty folder cwd.
        const SvkernelRun result = runSvkernel({jobPath()}, cwd.path());
        QVERIFY2(!result.stderrText.contains(kStopPrefix), qPrintable(result.stderrText));
        QCOMPARE(readFile(driveQ + QStringLiteral("/Sauvegardes/Documents/notes.txt")), QByteArray("notes"));
        QVERIFY(QFileInfo::exists(driveQ + QStringLiteral("/Rapports/copie.RP4")));
        // Nothing was written in the folder svkernel started in.
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());

        // A report on a letter that is not mapped goes to the reports folder under its name.
        QVERIFY(drives.removeLetter(QLatin1Char('Y')) || drives.folderForLetter(QLatin1Char('Y')).isEmpty());
        // Removed first, so only the second run can create it.
        const QString reportFile = shared::GetReportsDir() + QStringLiteral("/ailleurs.RP4");
        QFile::remove(reportFile);
        writeJob(jobPath(),
                 {{QStringLiteral("Copy/Source"), QStringLiteral("S:\\Documents")},
                  {QStringLiteral("Copy/Destination"), QStringLiteral("Q:\\Sauvegardes")},
                  {QStringLiteral("Copy/Recursive"), QStringLiteral("2")},
                  {QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                  {QStringLiteral("ReportOpt/FileName"), QStringLiteral("Y:\\Rapports\\ailleurs.RP4")},
                  {QStringLiteral("ReportOpt/Percent"), QStringLiteral("100")},
                  {QStringLiteral("RstOpt/Use"), QStringLiteral("0")}});
        const SvkernelRun second = runSvkernel({jobPath()}, cwd.path());
        QVERIFY2(!second.stderrText.contains(kStopPrefix), qPrintable(second.stderrText));
        // The report named on Y went to the reports folder under its own file name.
        QVERIFY(QFileInfo::exists(reportFile));
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // Both letters are removed so later tests and runs do not see them.
        QVERIFY(drives.removeLetter(QLatin1Char('S')));
        QVERIFY(drives.removeLetter(QLatin1Char('Q')));
    }

    // A letter the drive table does not map, or a relative path, names no folder of this system:
    // the run stops with the target's or the sources' text and writes nothing where svkernel was
    // started.
    void unmappedOrRelativePathsStop_data()
    {
        // changes are keys set over baseJob; text is the stop reason, either the target's or the
        // sources'.
        QTest::addColumn<Keys>("changes");
        QTest::addColumn<QString>("text");
        QTest::newRow("unmapped target")
            << Keys{{QStringLiteral("Copy/Destination"), QStringLiteral("Y:\\Sauvegardes")}}
            << kTargetUnreachable;
        QTest::newRow("unmapped drive root as target")
            << Keys{{QStringLiteral("Copy/Destination"), QStringLiteral("Y:\\")}} << kTargetUnreachable;
        QTest::newRow("unmapped source")
            << Keys{{QStringLiteral("Copy/Source"), QStringLiteral("Y:\\Documents")}} << kSourcesMissing;
        QTest::newRow("relative target")
            << Keys{{QStringLiteral("Copy/Destination"), QStringLiteral("Sauvegardes")}}
            << kTargetUnreachable;
        QTest::newRow("relative source")
            << Keys{{QStringLiteral("Copy/Source"), QStringLiteral("Documents")}} << kSourcesMissing;
        // A ZIP built outside its target in a working folder on the unmapped letter Y.
        QTest::newRow("unmapped ZIP working folder")
            << Keys{{QStringLiteral("ZipOpt/Use"), QStringLiteral("1")},
                    {QStringLiteral("ZipOpt/ZInPlaceProceed"), QStringLiteral("0")},
                    {QStringLiteral("ZipOpt/ZTempPath"), QStringLiteral("Y:\\Temp")}}
            << kTargetUnreachable;
    }

    void unmappedOrRelativePathsStop()
    {
        QFETCH(Keys, changes);
        QFETCH(QString, text);
        // Y must be unmapped for every row; removeLetter has to report success here.
        QVERIFY(sv::platform::DriveLetters().removeLetter(QLatin1Char('Y')));
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        // A relative source would be found here if the run looked for it.
        writeFile(cwd.filePath(QStringLiteral("Documents/notes.txt")), "notes");
        writeJob(jobPath(), with(baseJob(), changes));
        const SvkernelRun result = runSvkernel({jobPath()}, cwd.path());
        // Every row is a stop, ending with 2.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.stderrText.contains(kStopPrefix + text), qPrintable(result.stderrText));
        // cwd still holds only Documents, and Documents only notes.txt: nothing was written or
        // removed there.
        QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Documents")});
        QCOMPARE(QDir(cwd.filePath(QStringLiteral("Documents")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notes.txt")});
        // Nothing was copied to the usual target either.
        QVERIFY(!QFileInfo::exists(m_target + QStringLiteral("/Documents")));
    }

    // A burning job whose writing waits for a click ("files ready, wizard shown") run where
    // nobody can click: the writing starts by itself and the run ends with the disc written.
    void unattendedBurningJobWritesTheDisc()
    {
        // The file the disc will be written to, removed first so its size shows this run's work.
        const QString image = m_dir.filePath(QStringLiteral("disque.iso"));
        QFile::remove(image);
        // The setup key's BinDir points at the build's binaries folder, given with a trailing
        // slash.
        QVERIFY(shared::RegWriteString(shared::kSetupKey, QStringLiteral("BinDir"),
                                       QStringLiteral(SV_BIN_DIR "/")));
        // The burner device is a plain file path, so the disc is written into the image file.
        QVERIFY(shared::RegWriteString(shared::kConfigKey, QStringLiteral("BurnerDevice"), image));
        Keys keys = baseJob();
        keys << qMakePair(QStringLiteral("BurnOpt/Use"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("BurnOpt/Mode"), QStringLiteral("1"))
             << qMakePair(QStringLiteral("BurnOpt/CDName"), QStringLiteral("Titre"));
        writeJob(jobPath(), keys);
        // With -unattended the writing starts by itself; nobody clicks the wizard.
        const SvkernelRun result = runSvkernel({jobPath(), QStringLiteral("-unattended")});
        // Removed before the checks, so a failed check cannot leave the device setting behind for
        // later runs.
        shared::RegDeleteValue(shared::kConfigKey, QStringLiteral("BurnerDevice"));
        QCOMPARE(result.exitCode, 0);
        // A non-empty image means the disc was written.
        QVERIFY2(QFileInfo(image).size() > 0, qPrintable(result.stderrText));
        QVERIFY2(!result.stderrText.contains(kStopPrefix), qPrintable(result.stderrText));
    }
};

// Creates a core application without a GUI, since every window here goes through RecordingUi or
// the offscreen child process.
QTEST_GUILESS_MAIN(TestJobRun)
#include "TestJobRun.moc"

// svkernel started where nobody can answer a window (no display, the `unattended` switch): every
// run must end by itself, tell its outcome on standard error and leave the expected files.

#include "SvkernelProcess.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

using namespace sv::test;

constexpr int kRunTimeout = 60000;

bool waitForFile(const QString &path, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path)) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

class TestUnattended : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_source; // a small tree
    QString m_target; // where the backups go

    Keys baseJob() const { return copyJob(m_source, m_target); }

    QString jobPath(const QString &name = QStringLiteral("job.sv4")) const { return m_dir.filePath(name); }
    QString copied(const QString &relative) const
    {
        return m_target + QStringLiteral("/Documents/") + relative;
    }

    // A job whose program-before writes `marker` and then keeps the run waiting a few seconds,
    // so that a second start finds the first one still running.
    Keys slowJob(const QString &marker) const
    {
        const QString script = m_dir.filePath(QStringLiteral("slow-before.sh"));
        writeFile(script, QStringLiteral("#!/bin/sh\ntouch '%1'\nsleep 4\n").arg(marker).toUtf8());
        QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
        return with(baseJob(), {{QStringLiteral("LinkBefore/Use"), QStringLiteral("1")},
                                {QStringLiteral("LinkBefore/Path"), script},
                                {QStringLiteral("LinkBefore/RunMode"), QStringLiteral("2")},
                                {QStringLiteral("LinkBefore/ShowMode"), QStringLiteral("0")}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "notes");
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait");
    }

    void init()
    {
        m_target = m_dir.filePath(QStringLiteral("Sauvegardes"));
        QFile::remove(m_target); // a test may have made it a regular file
        QDir(m_target).removeRecursively();
    }

    // Without a display the engine falls back to the offscreen platform by itself, with or
    // without the switch, and the end window's text goes to standard error.
    void plainRunEndsWithItsText_data()
    {
        QTest::addColumn<QStringList>("extraArgs");
        QTest::newRow("no display") << QStringList();
        QTest::newRow("switch") << QStringList{QStringLiteral("-unattended")};
    }
    void plainRunEndsWithItsText()
    {
        QFETCH(QStringList, extraArgs);
        writeJob(jobPath(), baseJob());
        const SvkernelRun result = runSvkernel(QStringList{jobPath()} + extraArgs, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.stderrText.contains(QStringLiteral(
                     "Sarvio [Terminé]: La copie est terminée. 2 nouveau(x) fichier(s) copié(s)")),
                 qPrintable(result.stderrText));
        QCOMPARE(readFile(copied(QStringLiteral("notes.txt"))), QByteArray("notes"));
        QCOMPARE(readFile(copied(QStringLiteral("Lettres/courses.txt"))), QByteArray("pain, lait"));
    }

    // The start message takes its automatic answer, "Non" when the job has none.
    void startMessageAnswersByItself_data()
    {
        QTest::addColumn<QString>("autoChoice");
        QTest::addColumn<QString>("autoDefault");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("copies");
        QTest::newRow("automatic yes") << "1"
                                       << "0"
                                       << "Sarvio 4: Lancer la sauvegarde ? [Oui]" << true;
        QTest::newRow("automatic no") << "1"
                                      << "1"
                                      << "Sarvio 4: Lancer la sauvegarde ? [Non]" << false;
        QTest::newRow("no automatic choice") << "0"
                                             << "0"
                                             << "Sarvio 4: Lancer la sauvegarde ? [Non]" << false;
    }
    void startMessageAnswersByItself()
    {
        QFETCH(QString, autoChoice);
        QFETCH(QString, autoDefault);
        QFETCH(QString, line);
        QFETCH(bool, copies);
        writeJob(jobPath(),
                 with(baseJob(),
                      {{QStringLiteral("StartMessage/ShowMessage"), QStringLiteral("1")},
                       {QStringLiteral("StartMessage/Message"), QStringLiteral("Lancer la sauvegarde ?")},
                       {QStringLiteral("StartMessage/AutoChoice"), autoChoice},
                       {QStringLiteral("StartMessage/AutoTimer"), QStringLiteral("30")},
                       {QStringLiteral("StartMessage/AutoDefault"), autoDefault}}));
        const SvkernelRun result = runSvkernel({jobPath()}, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QCOMPARE(result.exitCode, copies ? 0 : 3); // declined: cancelled
        QVERIFY2(result.stderrText.contains(line), qPrintable(result.stderrText));
        QCOMPARE(QFileInfo::exists(copied(QStringLiteral("notes.txt"))), copies);
        if (!copies)
            QVERIFY2(result.stderrText.contains(QStringLiteral("La copie a été annulée.")),
                     qPrintable(result.stderrText));
    }

    // A copy error takes the job's default action. The target folder of the tree is a regular
    // file, so no file can be written below it (root ignores permissions, not file types).
    // Ignorer ends the run with an error; Annuler la copie interrupts it and the cancellation
    // window validates itself.
    // The exit code tells a run that went to its end with file errors (1) from one interrupted
    // by the prompt's "Annuler la copie" (3), which the job's default answer gives for the person.
    void errorPromptTakesDefaultAction_data()
    {
        QTest::addColumn<QString>("defaultAction");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("ignore") << "0"
                                << "La copie n'a pu être effectuée correctement" << 1;
        QTest::newRow("abort") << "1"
                               << "Sarvio: La copie a été interrompue." << 3;
    }
    void errorPromptTakesDefaultAction()
    {
        QFETCH(QString, defaultAction);
        QFETCH(QString, line);
        QFETCH(int, exitCode);
        writeFile(m_target + QStringLiteral("/Documents"), "not a folder");
        writeJob(jobPath(), with(baseJob(), {{QStringLiteral("ErrorOpt/Mode"), QStringLiteral("0")},
                                             {QStringLiteral("ErrorOpt/Default"), defaultAction},
                                             {QStringLiteral("ErrorOpt/RetryNumber"), QStringLiteral("2")}}));
        const SvkernelRun result = runSvkernel({jobPath()}, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.stderrText.contains(QStringLiteral("Sarvio 4 [Erreur]: Erreur de copie")),
                 qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(line), qPrintable(result.stderrText));
        QVERIFY2(
            result.stderrText.contains(QStringLiteral("Sarvio [Terminé]: La copie n'a pu être effectuée")),
            qPrintable(result.stderrText));
        QCOMPARE(readFile(m_target + QStringLiteral("/Documents")), QByteArray("not a folder"));
    }

    // What cron or a systemd unit sees: the exit code of each kind of outcome, for one job and for
    // a group, whose code is the worst of its jobs.
    void exitCodeTellsTheOutcome_data()
    {
        QTest::addColumn<Keys>("changes");
        QTest::addColumn<bool>("asGroup");
        QTest::addColumn<int>("exitCode");
        const Keys fileError{{QStringLiteral("ErrorOpt/Mode"), QStringLiteral("0")},
                             {QStringLiteral("ErrorOpt/Default"), QStringLiteral("0")}};
        const Keys unreachable{
            {QStringLiteral("Copy/Destination"), QStringLiteral("/proc/sarvio/sauvegardes")}};
        const Keys declined{{QStringLiteral("StartMessage/ShowMessage"), QStringLiteral("1")},
                            {QStringLiteral("StartMessage/Message"), QStringLiteral("Lancer ?")}};
        QTest::newRow("success") << Keys{} << false << 0;
        QTest::newRow("file error") << fileError << false << 1;
        QTest::newRow("target unreachable") << unreachable << false << 2;
        QTest::newRow("start message declined") << declined << false << 3;
        QTest::newRow("group: success and file error") << fileError << true << 1;
        QTest::newRow("group: success and stop") << unreachable << true << 2;
        QTest::newRow("group: success and declined") << declined << true << 3;
    }
    void exitCodeTellsTheOutcome()
    {
        QFETCH(Keys, changes);
        QFETCH(bool, asGroup);
        QFETCH(int, exitCode);
        // The file error: the folder the tree is copied into is a regular file.
        if (changes.contains(qMakePair(QStringLiteral("ErrorOpt/Default"), QStringLiteral("0"))))
            writeFile(m_target + QStringLiteral("/Documents"), "not a folder");
        writeJob(jobPath(QStringLiteral("outcome.sv4")), with(baseJob(), changes));
        QStringList args{jobPath(QStringLiteral("outcome.sv4"))};
        if (asGroup) {
            // A job that succeeds (into its own target) before the one of the row.
            writeJob(jobPath(QStringLiteral("fine.sv4")),
                     with(baseJob(),
                          {{QStringLiteral("Copy/Destination"), m_dir.filePath(QStringLiteral("Fine"))}}));
            const QString group = jobPath(QStringLiteral("outcome.sg4"));
            writeFile(group,
                      QStringLiteral("[GroupFiles]\n%1=1\n%2=1\n[GroupFilesInfo]\nShowWin=0\n")
                          .arg(jobPath(QStringLiteral("fine.sv4")), jobPath(QStringLiteral("outcome.sv4")))
                          .toUtf8());
            args = QStringList{group};
        }
        const SvkernelRun result = runSvkernel(args, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QVERIFY2(result.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit code %1\n").arg(result.exitCode) + result.stderrText));
        if (asGroup)
            QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("Fine/Documents/notes.txt"))));
    }

    // A blank target asks for a folder: nobody can choose one, so the run is cancelled.
    void blankTargetIsCancelled()
    {
        writeJob(jobPath(), with(baseJob(), {{QStringLiteral("Copy/Destination"), QString()}}));
        const SvkernelRun result = runSvkernel({jobPath()}, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.stderrText.contains(QStringLiteral("La copie a été annulée.")),
                 qPrintable(result.stderrText));
        QVERIFY(!QFileInfo::exists(m_target));
    }

    // The question asking to insert a missing medium is answered Annuler.
    void missingMediumQuestionIsCancelled()
    {
        writeJob(
            jobPath(),
            with(baseJob(), {{QStringLiteral("RmvbOpt/DiskPresenceCheck"), QStringLiteral("1")},
                             {QStringLiteral("RmvbOpt/DiskPresenceLetter"), QStringLiteral("q")},
                             {QStringLiteral("RmvbOpt/DiskPresenceRequestInsert"), QStringLiteral("1")}}));
        const SvkernelRun result = runSvkernel({jobPath()}, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QCOMPARE(result.exitCode, 2); // no backup without its medium
        QVERIFY2(result.stderrText.contains(QStringLiteral("La sauvegarde nécessite l'insertion du média de "
                                                           "sauvegarde dans le lecteur \"q:\". Insérez-le")),
                 qPrintable(result.stderrText));
        QVERIFY2(result.stderrText.contains(
                     QStringLiteral("Le disque de sauvegarde n'est pas dans le lecteur \"q:\".")),
                 qPrintable(result.stderrText));
        QVERIFY(!QFileInfo::exists(copied(QStringLiteral("notes.txt"))));
    }

    // Nobody can type the password that the job asks for at run time: the run stops with its own
    // text and nothing is copied, least of all in plain, whichever the cipher.
    void askedPasswordStopsTheRun_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("original cipher") << QStringLiteral("2");
        QTest::newRow("strong cipher") << QStringLiteral("3");
    }
    void askedPasswordStopsTheRun()
    {
        QFETCH(QString, method);
        writeJob(jobPath(), with(baseJob(), {{QStringLiteral("EncryptOpt/Use"), QStringLiteral("1")},
                                             {QStringLiteral("EncryptOpt/Ask"), QStringLiteral("1")},
                                             {QStringLiteral("EncryptOpt/Method"), method}}));
        const SvkernelRun result = runSvkernel({jobPath(), QStringLiteral("-unattended")}, {}, kRunTimeout);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.stderrText.contains(QStringLiteral(
                     "Le mot de passe de cryptage doit être saisi au lancement de la copie : impossible sans "
                     "utilisateur. La copie n'a pas été effectuée.")),
                 qPrintable(result.stderrText));
        QVERIFY(!QFileInfo::exists(copied(QStringLiteral("notes.txt"))));
        QVERIFY(!QFileInfo::exists(copied(QStringLiteral("Lettres/courses.txt"))));
    }

    // Two runs of one job started together: the second ends at once and touches nothing, the
    // first copies.
    void secondRunOfSameJobEndsAtOnce()
    {
        const QString marker = m_dir.filePath(QStringLiteral("first-running"));
        QFile::remove(marker);
        writeJob(jobPath(), slowJob(marker));
        QProcess first;
        startSvkernel(first, {jobPath()});
        QVERIFY(waitForFile(marker, 30000));

        QElapsedTimer timer;
        timer.start();
        const SvkernelRun second = runSvkernel({jobPath()}, {}, kRunTimeout);
        QVERIFY2(second.finished, qPrintable(second.stderrText));
        QCOMPARE(second.exitCode, 4);
        QVERIFY2(second.stderrText.contains(QStringLiteral("Cette copie est déjà en cours d'exécution.")),
                 qPrintable(second.stderrText));
        QCOMPARE(first.state(), QProcess::Running); // the second did not wait for the first
        QVERIFY(!QFileInfo::exists(copied(QStringLiteral("notes.txt"))));

        const SvkernelRun firstResult = finishSvkernel(first, kRunTimeout);
        QVERIFY2(firstResult.finished, qPrintable(firstResult.stderrText));
        QCOMPARE(firstResult.exitCode, 0);
        QVERIFY2(!firstResult.stderrText.contains(QStringLiteral("déjà en cours")),
                 qPrintable(firstResult.stderrText));
        QCOMPARE(readFile(copied(QStringLiteral("notes.txt"))), QByteArray("notes"));
    }

    // A run killed outright leaves no lock behind: the next run of the job goes through.
    void killedRunDoesNotBlockNextRun()
    {
        const QString marker = m_dir.filePath(QStringLiteral("killed-running"));
        QFile::remove(marker);
        writeJob(jobPath(), slowJob(marker));
        QProcess first;
        startSvkernel(first, {jobPath()});
        QVERIFY(waitForFile(marker, 30000));
        first.kill(); // SIGKILL: no destructor runs
        QVERIFY(first.waitForFinished(10000));

        const SvkernelRun next = runSvkernel({jobPath()}, {}, kRunTimeout);
        QVERIFY2(next.finished, qPrintable(next.stderrText));
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(!next.stderrText.contains(QStringLiteral("déjà en cours")), qPrintable(next.stderrText));
        QCOMPARE(readFile(copied(QStringLiteral("notes.txt"))), QByteArray("notes"));
    }
};

QTEST_GUILESS_MAIN(TestUnattended)
#include "TestUnattended.moc"

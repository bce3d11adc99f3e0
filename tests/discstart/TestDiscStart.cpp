/*
 * Tests the discstart program in two ways: by running the built binary as a child process, and by
 * driving its window class inside this process. Before each test, init points the burner device
 * setting at an ISO file in a temporary directory, so a write produces that file. It also clears
 * any burner program setting and recreates the staging folder holding one file. Each test then
 * checks the exit code, the image's volume id read back with xorriso, and whether the staged files
 * were removed or kept.
 */
#include "TestFiles.h"
#include "discstart/DiscStartForm.h"
#include "discstart/DiscStartOptions.h"
#include "engine/storage/burner/StxCDBurner.h"
#include "engine/storage/forms/BurnWaitForm.h"
#include "shared/FastReg.h"
#include "shared/widgets/StxWizard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace sv::discstart;

namespace {

using sv::test::writeFile;

// The staging folder sits under the generic data location, so its path depends on the environment
// the tests run in; init empties it and the tests inspect it after each run.
QString stagingFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Sarvio/Burn");
}

// When the child does not finish within the timeout, exitCode keeps -100 and stdErr stays empty,
// so a hang fails every exit-code comparison.
struct Run
{
    int exitCode = -100;
    QString stdErr;
};

// Waits up to 60 s; on timeout the process is killed and waited on again so it is reaped before
// returning the defaults.
Run runDiscStart(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(SV_BIN_DIR "/discstart"), args);
    Run run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // A crash is reported as -200 rather than the meaningless exitCode() of an abnormal exit.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
    run.stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Reads the image's volume id by listing its root with xorriso.
QString volumeIdOf(const QString &image)
{
    QProcess p;
    // The channels are merged so the volume id line is found whichever stream carries it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xorriso"),
            {QStringLiteral("-local_charset"), QStringLiteral("UTF-8"), QStringLiteral("-indev"), image,
             QStringLiteral("-ls"), QStringLiteral("/")});
    // Returning "<unreadable>" or "<no id>" instead of an empty string lets a failed comparison
    // show why, and never matches a real title.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<unreadable>");
    const QString out = QString::fromUtf8(p.readAll());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Volume id +: '([^\\n]*)'")).match(out);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<no id>");
}

} // namespace

// m_dir lives as long as the test object, so every test writes the same image path, which is why
// init deletes it first.
class TestDiscStart : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("disque.iso"));
        QFile::remove(m_image);
        // The image path as the burner device makes a write produce a file that volumeIdOf can
        // read.
        sv::shared::RegWriteString(sv::shared::kConfigKey, sv::burner::kBurnerDeviceSetting, m_image);
        // Deleting the program setting stops the /bin/false set by the failure tests from leaking
        // into later tests.
        sv::shared::RegDeleteValue(sv::shared::kConfigKey, sv::burner::kBurnerProgramSetting);
        QDir(stagingFolder()).removeRecursively();
        // docs/a.txt gives each run one staged file to write and one to check for deletion.
        writeFile(stagingFolder() + QStringLiteral("/docs/a.txt"), "a");
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("hasParameters");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("deleteAfter");
        // "-cd alone" expects no parameters. "slashes, any case" expects /START and -Delete to
        // count as switches. "without -cd" expects the first plain argument to become the title.
        // An unknown switch like -now is expected to be ignored.
        QTest::newRow("nothing") << QStringList{} << false << "" << false << false;
        QTest::newRow("-cd alone") << QStringList{"-cd"} << false << "" << false << false;
        QTest::newRow("title") << QStringList{"-cd", "Ma copie"} << true << "Ma copie" << false << false;
        QTest::newRow("empty title, start")
            << QStringList{"-cd", "", "-start"} << true << "" << true << false;
        QTest::newRow("slashes, any case")
            << QStringList{"-cd", "T", "/START", "-Delete"} << true << "T" << true << true;
        QTest::newRow("without -cd") << QStringList{"T", "-delete"} << true << "T" << false << true;
        QTest::newRow("unknown switch") << QStringList{"-cd", "T", "-now"} << true << "T" << false << false;
    }

    void parse()
    {
        QFETCH(QStringList, args);
        const DiscStartOptions o = DiscStartOptions::parse(args);
        QTEST(o.hasParameters, "hasParameters");
        QTEST(o.title, "title");
        QTEST(o.start, "start");
        QTEST(o.deleteAfter, "deleteAfter");
    }

    void withoutParametersShowsTheText()
    {
        const Run run = runDiscStart({});
        // With no arguments the program must exit with ExitNoParams, print its French usage text
        // on stderr and write nothing.
        QCOMPARE(run.exitCode, int(ExitNoParams));
        QVERIFY2(run.stdErr.contains(QStringLiteral("L'appel à cette application nécessite des paramètres.")),
                 qPrintable(run.stdErr));
        QVERIFY(!QFile::exists(m_image));
    }

    void startWritesAndEndsByItself_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("volumeId");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("start") << QStringList{"-cd", "Sauvegarde 12-05", "-start"} << "Sauvegarde 12-05"
                               << false;
        QTest::newRow("start, delete") << QStringList{"-cd", "Copie", "-start", "-delete"} << "Copie" << true;
    }

    void startWritesAndEndsByItself()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, emptied);
        const Run run = runDiscStart(args);
        QCOMPARE(run.exitCode, int(ExitDone));
        QTEST(volumeIdOf(m_image), "volumeId");
        // Hidden entries are counted too, so a leftover dot-file would show the folder as not
        // emptied.
        QCOMPARE(QDir(stagingFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 emptied);
        // Even with -delete the folder itself must survive; only its contents go.
        QVERIFY(QFileInfo(stagingFolder()).isDir());
    }

    // Without a screen nobody can click "Graver": the writing starts by itself, as with -start,
    // instead of waiting for ever (and the backup run that waits for discstart with it).
    void withoutScreenWritesWithoutAClick()
    {
        // This is a precondition of the test run itself: without the offscreen platform, the write
        // would wait for a click.
        QCOMPARE(qEnvironmentVariable("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const Run run = runDiscStart({QStringLiteral("-cd"), QStringLiteral("Sans clic")});
        QCOMPARE(run.exitCode, int(ExitDone));
        QCOMPARE(volumeIdOf(m_image), QStringLiteral("Sans clic"));
        // Without -delete, the staged file must still be there after a successful write.
        QVERIFY(QFile::exists(stagingFolder() + QStringLiteral("/docs/a.txt"))); // kept without -delete
    }

    // A writing that fails, or no writer at all: the staged backup is the only copy, so -delete
    // keeps it.
    void failuresKeepTheStagedFiles_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("exitCode");
        // "IMAGE" is a marker replaced by m_image in the test body; /bin/false as burner program
        // makes the write fail with ExitFailed.
        QTest::newRow("writer fails") << "IMAGE"
                                      << "/bin/false" << int(ExitFailed);
        // A device path that does not exist, with no program set, must yield ExitNoBurner.
        QTest::newRow("no writer") << "/dev/sr-none"
                                   << "" << int(ExitNoBurner);
    }

    void failuresKeepTheStagedFiles()
    {
        QFETCH(QString, device);
        QFETCH(QString, program);
        sv::shared::RegWriteString(sv::shared::kConfigKey, sv::burner::kBurnerDeviceSetting,
                                   device == QLatin1String("IMAGE") ? m_image : device);
        if (!program.isEmpty())
            sv::shared::RegWriteString(sv::shared::kConfigKey, sv::burner::kBurnerProgramSetting, program);
        const Run run = runDiscStart({QStringLiteral("-cd"), QStringLiteral("T"), QStringLiteral("-start"),
                                      QStringLiteral("-delete")});
        QTEST(run.exitCode, "exitCode");
        QVERIFY(!run.stdErr.isEmpty());
        QVERIFY(QFile::exists(stagingFolder() + QStringLiteral("/docs/a.txt")));
        // After a failure there must be neither an image nor a leftover .part file in the
        // temporary directory.
        QVERIFY(!QFile::exists(m_image));
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    }

    // Without -start the window waits for Graver; the title typed there is the disc's.
    void windowWritesOnGraver()
    {
        TDiscStartForm form(DiscStartOptions::parse(
            {QStringLiteral("-cd"), QStringLiteral("Titre"), QStringLiteral("-delete")}));
        // finishedWith carries the exit code as its first argument, read back after the click.
        QSignalSpy finished(&form, &TDiscStartForm::finishedWith);
        // begin(0) shows the window; the title field must be prefilled from -cd and the close box
        // ticked.
        form.begin(0);
        QVERIFY(form.isVisible());
        auto *title = form.findChild<QLineEdit *>(QStringLiteral("edtTitle"));
        auto *close = form.findChild<QCheckBox *>(QStringLiteral("cbCloseWhenDone"));
        QVERIFY(title && close);
        QCOMPARE(title->text(), QStringLiteral("Titre"));
        QVERIFY(close->isChecked());
        // The suite's header band across the top, edge to edge.
        auto *band = form.findChild<sv::shared::TStxWizard *>(QStringLiteral("stxHeader"));
        QVERIFY(band);
        // The header band must span the full width at the top, with the wizard's fixed band
        // height.
        QCOMPARE(band->geometry(), QRect(0, 0, form.width(), sv::shared::TStxWizard::kBandHeight));
        QCOMPARE(band->findChild<QLabel *>(QStringLiteral("lblHeaderTitle"))->text(),
                 QStringLiteral("Gravure de la sauvegarde"));
        // The 100 ms pause gives an unwanted automatic start time to create the image before its
        // absence is checked.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_image)); // nothing starts by itself without -start

        title->setText(QStringLiteral("Autre titre"));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnBurn")), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toInt(), int(ExitDone));
        QVERIFY(!form.isVisible());
        QCOMPARE(volumeIdOf(m_image), QStringLiteral("Autre titre"));
        // Because -delete was given, the staged docs folder must be gone after the successful
        // write.
        QVERIFY(!QFile::exists(stagingFolder() + QStringLiteral("/docs")));
    }

    // With the box unticked a failure stays on screen with its text.
    void failureStaysOnScreenWhenAsked()
    {
        sv::shared::RegWriteString(sv::shared::kConfigKey, sv::burner::kBurnerProgramSetting,
                                   QStringLiteral("/bin/false"));
        TDiscStartForm form(DiscStartOptions::parse({QStringLiteral("-cd"), QStringLiteral("T")}));
        // The spy watches the burner directly, because with the close box unticked the form emits
        // no end of its own until it is closed.
        QSignalSpy done(&form.burner(), &sv::burner::TStxCDBurner::burnDone);
        form.begin(0);
        form.findChild<QCheckBox *>(QStringLiteral("cbCloseWhenDone"))->setChecked(false);
        form.startBurn();
        QVERIFY(done.wait(30000));
        // 1 is the burnDone value this failing program produces; the form must stay visible, not
        // ended, with a status text containing "échoué".
        QCOMPARE(done.first().first().toInt(), 1);
        QVERIFY(form.isVisible());
        QVERIFY(!form.ended());
        QVERIFY(
            form.findChild<QLabel *>(QStringLiteral("lblStatus"))->text().contains(QStringLiteral("échoué")));
        form.close();
        // Closing the window is what ends the run, and only then is the exit code ExitFailed.
        QVERIFY(form.ended());
        QCOMPARE(form.exitCode(), int(ExitFailed));
    }

    // The window a run shows while another writing holds the staging folder.
    void burnWaitWindowCancels()
    {
        sv::burner::TBurnWaitForm form;
        // The window is driven through its BurnWaitWindow reference, so open() and cancelled() are
        // tested as that interface exposes them.
        sv::burner::BurnWaitWindow &window = form;
        window.open();
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("Sarvio"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("lblWait"))->text(),
                 QStringLiteral("Attente du graveur...."));
        QVERIFY(!window.cancelled());
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        QVERIFY(window.cancelled());
    }

private:
    // QTemporaryDir removes its directory when destroyed, so images written here vanish at the end
    // of the suite.
    QTemporaryDir m_dir;
    QString m_image;
};

QTEST_MAIN(TestDiscStart)
#include "TestDiscStart.moc"

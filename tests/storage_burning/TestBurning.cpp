/*
 * Tests the disc-burning step of a job. BurnPrepare checks the writer named in the configuration,
 * then makes a staging folder under the generic data location the copy target, emptying it first
 * when asked. BurnFinish runs the disc-start helper, through a runner a test can replace, with
 * arguments built from the job's mode, title and cleaning choice. BurnWait and the wait window
 * follow a lock file in the staging folder while a writing runs. The device setting points at an
 * image file in a temporary folder, so a writing produces an ISO image that xorriso reads back.
 */
#include "TestFiles.h"
#include "engine/core/CopyHooks.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/storage/Burning.h"
#include "engine/storage/burner/BurnWaitWindow.h"
#include "engine/storage/burner/StxCDBurner.h"
#include "platform/Clock.h"
#include "shared/FastReg.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace sv::engine;
using sv::burner::TStxCDBurner;

namespace {

using sv::test::writeFile;

// Remembers the wait windows asked for and the deletions; answers every message.
class RecordingUi final : public ConsoleEngineUi
{
public:
    void showWait(WaitKind kind) override { waits.append(kind); }
    // attended is false by default, so mode 1 jobs get "-start" unless a test sets it.
    bool canAskUser() const override { return attended; }
    QList<WaitKind> waits;
    bool attended = false;
};

// The staging folder that BurnPrepare creates and makes the job's destination; init removes it
// before each test.
QString stagingFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Sarvio/Burn");
}

// What xorriso reads back from an image: its volume id and the listing of its root.
struct ImageInfo
{
    bool readable = false;
    QString volumeId;
    QString listing;
};

// Runs xorriso on the image with UTF-8 names and lists the given folder. Both output channels are
// merged, so the volume id line and the listing come from one text.
ImageInfo readImage(const QString &image, const QString &folder = QStringLiteral("/"))
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xorriso"), {QStringLiteral("-local_charset"), QStringLiteral("UTF-8"),
                                        QStringLiteral("-indev"), image, QStringLiteral("-ls"), folder});
    ImageInfo info;
    // A run longer than sixty seconds leaves readable false and the other fields empty.
    if (!p.waitForFinished(60000))
        return info;
    const QString out = QString::fromUtf8(p.readAll());
    // readable depends on the exit code alone; the whole output is kept so a failing check can
    // print it.
    info.readable = p.exitCode() == 0;
    // The volume id is the text between the quotes on the "Volume id" line; when that line is
    // missing, volumeId stays empty.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Volume id +: '([^\\n]*)'")).match(out);
    if (m.hasMatch())
        info.volumeId = m.captured(1);
    info.listing = out;
    return info;
}

class FakeWaitWindow final : public sv::burner::BurnWaitWindow
{
public:
    // opened points at a counter owned by the caller, which must outlive the window.
    explicit FakeWaitWindow(int *opened) : m_opened(opened) {}
    void open() override
    {
        ++*m_opened;
        // Cancellation comes 300 ms after opening, and cancelled() turns true only once the event
        // loop has run that timer, so waitCancelled passes only if the waiting code runs events.
        QTimer::singleShot(300, [this] { m_cancel = true; });
    }
    bool cancelled() const override { return m_cancel; }

private:
    int *m_opened;
    bool m_cancel = false;
};

} // namespace

class TestBurning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // French locale, because the expected texts and the short date used as a disc title follow
        // it.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // The image checks need xorriso on the path; without it the whole case fails here.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty(), "xorriso is needed");
        // The setup's program folder is set to the build output, with a trailing slash.
        sv::shared::RegWriteString(sv::shared::kSetupKey, QStringLiteral("BinDir"),
                                   QStringLiteral(SV_BIN_DIR "/"));
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        // Every test writes its image to this same path inside the class's temporary folder, and
        // the file left by the previous test is removed.
        m_image = m_dir.filePath(QStringLiteral("disque.iso"));
        QFile::remove(m_image);
        // The writer device is the image file, so a writing produces an ISO image instead of a
        // disc.
        setDevice(m_image);
        // Cleared so that the default writing program is used unless a test sets one.
        sv::shared::RegDeleteValue(sv::shared::kConfigKey, sv::burner::kBurnerProgramSetting);
        QDir(stagingFolder()).removeRecursively();
        // Empty hooks bring back the real disc-start runner and the real wait window after a test
        // has replaced them.
        setDiscStartRunner({});
        setBurnWaitWindowFactory({});
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("cleanAfter");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        // Mode 1 passes only the title, mode 2 adds "-start", and cleanAfter adds "-delete" after
        // it.
        QTest::newRow("mode 1") << "Sauvegarde" << 1 << false << QStringList{"-cd", "Sauvegarde"}
                                << "-cd \"Sauvegarde\"";
        QTest::newRow("mode 2, delete")
            << "Ma copie" << 2 << true << QStringList{"-cd", "Ma copie", "-start", "-delete"}
            << "-cd \"Ma copie\" -start -delete";
        // In the argument list the title stays as typed; in the one-line text each inner quote is
        // doubled inside the surrounding quotes.
        QTest::newRow("quotes doubled")
            << "Le \"grand\" disque" << 2 << false << QStringList{"-cd", "Le \"grand\" disque", "-start"}
            << "-cd \"Le \"\"grand\"\" disque\" -start";
        // The short date with "/" made "-".
        QTest::newRow("empty title") << "" << 2 << false << QStringList{"-cd", "11-12-2026", "-start"}
                                     << "-cd \"11-12-2026\" -start";
    }

    void commandLine()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(bool, cleanAfter);
        TBurnOptions o;
        o.use = true;
        o.mode = static_cast<quint8>(mode);
        o.cdName = name;
        o.cleanAfter = cleanAfter;
        // The day is used for the title only when the name is empty.
        const QDate day(2026, 12, 11);
        // QTEST compares against the row's "args" column here and against its "text" column on the
        // next line.
        QTEST(DiscStartArguments(o, day), "args");
        QTEST(DiscStartCommandLine(o, day), "text");
    }

    void volumeIdFitsThirtyTwoBytes()
    {
        // Ten ASCII characters fit within the limit and come back whole.
        QCOMPARE(TStxCDBurner::volumeId(QStringLiteral("Sauvegarde")), QStringLiteral("Sauvegarde"));
        const QString accents = QString(20, QChar(0xE9)); // 40 bytes of UTF-8
        // Each é takes two UTF-8 bytes. Twenty of them make 40 bytes, and the cut keeps sixteen,
        // exactly 32 bytes, ending on a character boundary.
        QCOMPARE(TStxCDBurner::volumeId(accents), QString(16, QChar(0xE9)));
        // Forty ASCII bytes are cut down to their first 32.
        QCOMPARE(TStxCDBurner::volumeId(QString(40, QLatin1Char('a'))), QString(32, QLatin1Char('a')));
    }

    void noWriterStopsTheRun_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("program");
        // A drive path that does not exist.
        QTest::newRow("no such drive") << "/dev/sr-none"
                                       << "";
        // An image whose folder does not exist.
        QTest::newRow("image folder missing") << "/nonexistent-folder/disque.iso"
                                              << "";
        // The image path is valid, but the writing program set in the configuration does not
        // exist; "IMAGE" is replaced by the test's image path below.
        QTest::newRow("no writing program") << "IMAGE"
                                            << "/nonexistent/xorriso";
    }

    void noWriterStopsTheRun()
    {
        QFETCH(QString, device);
        QFETCH(QString, program);
        setDevice(device == QLatin1String("IMAGE") ? m_image : device);
        if (!program.isEmpty())
            sv::shared::RegWriteString(sv::shared::kConfigKey, sv::burner::kBurnerProgramSetting, program);
        TDuvarelRec rec = burningJob(2, QStringLiteral("Titre"));
        rec.destination = QStringLiteral("/somewhere");
        RecordingUi ui;
        ReportSink report;
        // Each of the three causes gives the same refusal: one error text returned, one report
        // line, and the destination left as it was.
        QCOMPARE(BurnPrepare(rec, ui, &report),
                 QStringLiteral("Graveur CD indisponible ou version de Windows non-XP."));
        QCOMPARE(report.lines.size(), 1);
        QCOMPARE(report.lines.first().text,
                 QStringLiteral("Sarvio ne détecte aucun périphérique de gravure exploitable."));
        QCOMPARE(rec.destination, QStringLiteral("/somewhere"));
    }

    void prepareMakesStagingTheTarget()
    {
        TDuvarelRec rec = burningJob(0, QString());
        RecordingUi ui;
        QCOMPARE(BurnPrepare(rec, ui), QString());
        // The destination is the staging path with a trailing slash, so file paths are joined to
        // it directly.
        QCOMPARE(rec.destination, stagingFolder() + QLatin1Char('/'));
        QVERIFY(QFileInfo(stagingFolder()).isDir());
        // The drive read from the device setting is kept in the job's internal options.
        QCOMPARE(rec.options.internal.burnerDrive, m_image);
        QVERIFY(ui.waits.isEmpty()); // no cleaning asked
    }

    void cleanBeforeEmptiesStagingOnly()
    {
        const QString area = stagingFolder();
        writeFile(area + QStringLiteral("/old.txt"), "old");
        writeFile(area + QStringLiteral("/.hidden"), "h");
        writeFile(area + QStringLiteral("/sub/deep/f.txt"), "f");
        // A link to a folder outside: the link goes, what it points to stays.
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        writeFile(outside + QStringLiteral("/keep.txt"), "keep");
        // The link points outside the staging area; removing it must not follow it.
        QVERIFY(QFile::link(outside, area + QStringLiteral("/link")));

        TDuvarelRec rec = burningJob(0, QString());
        rec.options.burn.cleanBefore = true;
        RecordingUi ui;
        QCOMPARE(BurnPrepare(rec, ui), QString());
        QVERIFY(QFileInfo(area).isDir());
        // Hidden and system entries are listed as well, so nothing at all may remain, yet the
        // folder itself stays.
        QCOMPARE(QDir(area).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
        // Exactly one wait, the deleting one, was asked for during the cleaning.
        QCOMPARE(ui.waits, QList<WaitKind>{WaitKind::DeletingFiles});
    }

    void modeZeroLeavesFilesStaged()
    {
        int calls = 0;
        // Counts calls to the disc-start runner, which mode 0 must never reach.
        setDiscStartRunner([&calls](const QStringList &) {
            ++calls;
            return 0;
        });
        TDuvarelRec rec = burningJob(0, QStringLiteral("Titre"));
        rec.options.burn.cleanAfter = true;
        RecordingUi ui;
        QCOMPARE(BurnPrepare(rec, ui), QString());
        // A file staged after preparation, as a copy would leave it.
        writeFile(rec.destination + QStringLiteral("docs/a.txt"), "a");
        QCOMPARE(BurnFinish(rec), QString());
        QCOMPARE(calls, 0);
        // Mode 0 keeps the staged files even with cleanAfter set, and it writes no image.
        QVERIFY(QFile::exists(stagingFolder() + QStringLiteral("/docs/a.txt")));
        QVERIFY(!QFile::exists(m_image));
    }

    // The whole road with the real discstart and xorriso: the image holds the staged files under
    // the disc title.
    void modeTwoWritesTheImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cleanAfter");
        QTest::addColumn<QString>("volumeId");
        QTest::newRow("titled, kept") << "Sauvegarde été" << false << "Sauvegarde été";
        QTest::newRow("dated, emptied") << "" << true << "10-03-2024";
    }

    void modeTwoWritesTheImage()
    {
        QFETCH(QString, name);
        QFETCH(bool, cleanAfter);
        // The test clock fixes the time, so an empty title becomes that day in the dashed short
        // date expected in the row's volume id.
        TestClock clock(QDateTime(QDate(2024, 3, 10), QTime(22, 0)));
        TDuvarelRec rec = burningJob(2, name);
        rec.options.burn.cleanAfter = cleanAfter;
        RecordingUi ui;
        QCOMPARE(BurnPrepare(rec, ui), QString());
        writeFile(rec.destination + QStringLiteral("docs/lettre.txt"), "bonjour");
        // A file name with a space in it, and a file of several kilobytes.
        writeFile(rec.destination + QStringLiteral("docs/photo vacances.jpg"), QByteArray(5000, 'x'));

        QCOMPARE(BurnFinish(rec), QString());
        QVERIFY(QFile::exists(m_image));
        // Only the /docs folder is listed; both files must appear there under their quoted names.
        const ImageInfo info = readImage(m_image, QStringLiteral("/docs"));
        QVERIFY2(info.readable, qPrintable(info.listing));
        QTEST(info.volumeId, "volumeId");
        QVERIFY2(info.listing.contains(QStringLiteral("'lettre.txt'")), qPrintable(info.listing));
        QVERIFY2(info.listing.contains(QStringLiteral("'photo vacances.jpg'")), qPrintable(info.listing));
        // cleanAfter empties the staging folder once the image is written; otherwise the files
        // stay.
        QCOMPARE(QFile::exists(stagingFolder() + QStringLiteral("/docs/lettre.txt")), !cleanAfter);
        // No half-written image or lock is left behind.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
        QVERIFY(!QFile::exists(TStxCDBurner::lockFilePath(stagingFolder())));
    }

    void discStartFailureIsReported_data()
    {
        // Each exit code of the runner maps to one error text; 0 means the writing was done and
        // there is no error.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("not started") << -1 << kDiscStartNotStarted;
        QTest::newRow("writing failed") << 2 << kBurnWriteFailed;
        QTest::newRow("writer gone") << 3 << kNoBurnerText;
        QTest::newRow("done") << 0 << QString();
    }

    void discStartFailureIsReported()
    {
        QFETCH(int, code);
        QStringList seen;
        setDiscStartRunner([&](const QStringList &args) {
            seen = args;
            return code;
        });
        TDuvarelRec rec = burningJob(1, QStringLiteral("Titre"));
        RecordingUi ui;
        // Attended, so mode 1 leaves the start to the user and the arguments carry no "-start".
        ui.attended = true;
        QCOMPARE(BurnPrepare(rec, ui), QString());
        ReportSink report;
        QTEST(BurnFinish(rec, &report, &ui), "error");
        QCOMPARE(seen, (QStringList{QStringLiteral("-cd"), QStringLiteral("Titre")}));
        // A report line is written for every failure and none for a success.
        QCOMPARE(report.lines.isEmpty(), code == 0);
    }

    // Mode 1 leaves the writing to a click; when nobody can click, discstart is told to start.
    void unattendedModeOneStartsTheWriting_data()
    {
        QTest::addColumn<bool>("attended");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("someone at the screen") << true << QStringList{"-cd", "Titre", "-delete"};
        QTest::newRow("unattended") << false << QStringList{"-cd", "Titre", "-start", "-delete"};
    }

    void unattendedModeOneStartsTheWriting()
    {
        QFETCH(bool, attended);
        QStringList seen;
        setDiscStartRunner([&](const QStringList &args) {
            seen = args;
            return 0;
        });
        TDuvarelRec rec = burningJob(1, QStringLiteral("Titre"));
        // cleanAfter puts "-delete" in both rows, after "-start" when that is added.
        rec.options.burn.cleanAfter = true;
        RecordingUi ui;
        ui.attended = attended;
        QCOMPARE(BurnPrepare(rec, ui), QString());
        QCOMPARE(BurnFinish(rec, nullptr, &ui), QString());
        QTEST(seen, "args");
        QCOMPARE(rec.options.burn.mode, quint8(1)); // the job's own choice is left as it is
    }

    void waitEndsWithTheWriting()
    {
        QDir().mkpath(stagingFolder());
        // Holding the lock file in the staging folder is what makes the burner report a writing in
        // progress.
        auto lock = std::make_unique<QLockFile>(TStxCDBurner::lockFilePath(stagingFolder()));
        QVERIFY(lock->tryLock(0));
        QVERIFY(TStxCDBurner().burning());
        // The lock is released by a timer, which can fire only while BurnWait runs the event loop;
        // the null lock checked afterwards shows that it did.
        QTimer::singleShot(400, [&lock] { lock.reset(); });
        QCOMPARE(BurnWait(), QString());
        QVERIFY(!lock);
        QVERIFY(!TStxCDBurner().burning());
    }

    void waitCancelled()
    {
        QDir().mkpath(stagingFolder());
        // The writing is held in progress for the whole test, so preparation has to wait for it.
        QLockFile lock(TStxCDBurner::lockFilePath(stagingFolder()));
        QVERIFY(lock.tryLock(0));
        int opened = 0;
        // The factory gives out the fake window, which cancels 300 ms after it opens.
        setBurnWaitWindowFactory([&opened] { return std::make_unique<FakeWaitWindow>(&opened); });
        TDuvarelRec rec = burningJob(2, QString());
        RecordingUi ui;
        // Preparation waits on the writing in progress, opens one wait window, and returns the
        // cancellation text once that window is cancelled.
        QCOMPARE(BurnPrepare(rec, ui), QStringLiteral("L'utilisateur a annulé la sauvegarde CD."));
        QCOMPARE(opened, 1);
    }

private:
    // A job with burning on in the given mode and title, the wait window shown, and a standard
    // report.
    static TDuvarelRec burningJob(int mode, const QString &name)
    {
        TDuvarelRec rec;
        rec.options.burn.use = true;
        rec.options.burn.mode = static_cast<quint8>(mode);
        rec.options.burn.cdName = name;
        rec.options.internal.display.waitWindow = true;
        rec.options.report.use = true;
        rec.log.level = ReportStandard;
        return rec;
    }

    static void setDevice(const QString &device)
    {
        // Writes the device setting that BurnPrepare reads.
        sv::shared::RegWriteString(sv::shared::kConfigKey, sv::burner::kBurnerDeviceSetting, device);
    }

    // One temporary folder serves every test of the class; the image inside it is removed in init.
    QTemporaryDir m_dir;
    QString m_image;
};

QTEST_GUILESS_MAIN(TestBurning)
#include "TestBurning.moc"

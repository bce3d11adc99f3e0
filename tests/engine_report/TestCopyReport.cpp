/*
 * Tests the copy report from end to end: which lines each detail level keeps, how lines, the
 * header and the summary line are formatted, when the success threshold keeps a report, how report
 * files are written or appended to, and how a report is offered, mailed or marked as not sent. The
 * unit tests call `CopyReport`'s static helpers and `finish` directly on a record built by
 * `reportRecord`. The run tests write a job file, run it through `runJob` with a `RecordingUi` and
 * a `CopyReport`, and then read back the report file, the UI calls and the mail caught by a
 * loopback SMTP sink. `init` resets the target folder and points BinDir at a folder without the
 * mailer before each test, so only tests that call `setBinDir` themselves can reach the real
 * mailer.
 */
#include "SmtpSink.h"
#include "TestFiles.h"
#include "engine/core/CopyReport.h"
#include "engine/core/DuvarelRec.h"
#include "engine/core/EngineUi.h"
#include "engine/core/JobRun.h"
#include "engine/core/ReportMail.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace sv::engine;
namespace shared = sv::shared;

namespace {

using namespace sv::test;

// Reads a report file as UTF-8 and splits it at CRLF. The final CRLF leaves one empty piece at the
// end, and only that one is dropped, so a blank line written before it stays visible.
QStringList readLines(const QString &path)
{
    // Files that are not valid UTF-8 are not handled here; the tests only read files the engine
    // has already written or converted.
    QString text = QString::fromUtf8(readFile(path));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Windows that answer by themselves and remember what they were asked to show.
class RecordingUi : public EngineUi
{
public:
    // Text of every message box in call order; tests compare it whole, so an extra box fails them.
    QStringList boxes;
    QList<WaitKind> waits;
    int hides = 0;
    QList<QStringList> reportWindows;
    QList<EndWindowCall> endWindows;
    // Returned by every message box; `offer` switches it to Yes to see the report window open.
    MsgAnswer answer = MsgAnswer::No;

    MsgAnswer messageBox(const QString &, const QString &text, MsgIcon, MsgButtons) override
    {
        boxes << text;
        return answer;
    }
    void showWait(WaitKind kind) override { waits << kind; }
    void hideWait() override { ++hides; }
    void reportWindow(const QStringList &lines, bool) override { reportWindows << lines; }
    void endWindow(const EndWindowCall &call) override { endWindows << call; }
    QString chooseRestoreFile(const QStringList &) override { return {}; }
    QString openFileDialog(const QString &, const QString &, const QString &) override { return {}; }
};

// Builds a record set up for a run starting now with reporting switched on; without `use` set,
// `addLine` and `finish` keep nothing, as `reportOffKeepsNothing` shows.
TDuvarelRec reportRecord(int level = ReportStandard)
{
    TDuvarelRec rec;
    initialiseForRun(rec, Clock::now());
    rec.options.report.use = true;
    rec.log.level = level;
    return rec;
}

// Adds one line of each kind 0 to 7, its text being its own number, and returns the kinds that
// survive as a digit string. For example, at the minimal level the result is "567".
QString kindsKept(int level)
{
    CopyReport report;
    TDuvarelRec rec = reportRecord(level);
    for (int kind = 0; kind <= 7; ++kind)
        report.addLine(rec, QString::number(kind), static_cast<ReportLineKind>(kind));
    QString kept;
    for (const ReportLine &line : std::as_const(report.lines))
        kept += QString::number(static_cast<int>(line.kind));
    return kept;
}

// Counts files in the system temp folder whose names start with "Sar", hidden ones included, so a
// run can be checked to leave no mail body file behind. It counts files from other processes too,
// so only the difference before and after a run is meaningful.
int countTempBodies()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("Sar*")}, QDir::Files | QDir::Hidden).size();
}

} // namespace

class TestCopyReport : public QObject
{
    Q_OBJECT

private:
    // Holds the source tree, the targets, the report files of most tests and the job files; it is
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_source;
    QString m_target;
    QString m_noMailer; // a BinDir without qmsv

    // The copy job every run test starts from; NoEndWin set to 0 makes the run end through the
    // UI's `endWindow`, which the run tests count and inspect.
    Keys baseJob() const
    {
        return copyJob(m_source, m_target)
               << qMakePair(QStringLiteral("MiscOpt/NoEndWin"), QStringLiteral("0"));
    }

    // Writes BinDir with a trailing slash, the form `buildMailCommand` expects, since it joins the
    // program name straight onto it.
    static void setBinDir(const QString &folder)
    {
        QVERIFY(
            shared::RegWriteString(shared::kSetupKey, shared::SetupValue::BinDir, folder + QLatin1Char('/')));
    }

private slots:
    void initTestCase()
    {
        // The expected texts use French month and day names and French number and date forms, so
        // the locale is fixed before any test formats a date.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
        m_source = m_dir.filePath(QStringLiteral("Documents"));
        writeFile(m_source + QStringLiteral("/notes.txt"), "notes");
        writeFile(m_source + QStringLiteral("/Lettres/courses.txt"), "pain, lait");
        // A non-ASCII file name checks that accented names are copied in the runs like plain ones.
        writeFile(m_source + QStringLiteral("/Lettres/été.txt"), "soleil");
        m_noMailer = m_dir.filePath(QStringLiteral("bin-sans-mailer"));
        // Created empty so that BinDir points at a real folder in which the mailer is missing.
        QDir().mkpath(m_noMailer);
        // Nothing here may switch the machine off: end actions go to a command that does nothing.
        qputenv("SV_END_ACTION_COMMAND", "/bin/true %action%");
    }

    // Runs before each test function: the target is emptied so each run copies the three files
    // afresh, and BinDir is put back to the mailer-less folder.
    void init()
    {
        m_target = m_dir.filePath(QStringLiteral("Sauvegardes"));
        QDir(m_target).removeRecursively();
        setBinDir(m_noMailer);
    }

    // --- lines -------------------------------------------------------------------------------

    void levelFilter_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("kept");
        // Kinds 5, 6 and 7 are kept at every level; kind 3 is the only one the standard level
        // drops.
        QTest::newRow("minimal: start, end and warnings") << int(ReportMinimal) << "567";
        QTest::newRow("standard: all but up to date") << int(ReportStandard) << "0124567";
        QTest::newRow("maximal: everything") << int(ReportMaximal) << "01234567";
    }

    void levelFilter()
    {
        QFETCH(int, level);
        QTEST(kindsKept(level), "kept");
    }

    // With reporting off, neither adding a line nor finishing stores anything, even at the maximal
    // level.
    void reportOffKeepsNothing()
    {
        CopyReport report;
        TDuvarelRec rec = reportRecord(ReportMaximal);
        rec.options.report.use = false;
        report.addLine(rec, QStringLiteral("x"), ReportLineKind::Begin);
        QVERIFY(report.lines.isEmpty());
        report.finish(rec, QStringLiteral("Aucune erreur n'est survenue durant la copie."));
        QVERIFY(rec.options.report.lines.isEmpty());
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("logDates");
        // The input text ends with two spaces; unbracketed lines keep them, while bracketed start
        // and end lines are trimmed inside the brackets.
        QTest::addColumn<QString>("expected"); // %D stands for the regional date and time

        QTest::newRow("copied, no date") << int(ReportLineKind::Copied) << false << "\"a\" -> \"b\".";
        // A dated plain line is indented by two spaces and the date is followed by " : ".
        QTest::newRow("copied, dated") << int(ReportLineKind::Copied) << true << "  %D : \"a\" -> \"b\".";
        QTest::newRow("start line in brackets") << int(ReportLineKind::Begin) << false << "[\"a\" -> \"b\".]";
        QTest::newRow("end line, dated and trimmed")
            << int(ReportLineKind::End) << true << "[%D : \"a\" -> \"b\".]";
    }

    void lineFormat()
    {
        QFETCH(int, kind);
        QFETCH(bool, logDates);
        QFETCH(QString, expected);
        // The date is formatted with the same `FormatStoredDateTime` the report uses, so the
        // expectation follows the locale set in `initTestCase`.
        const QDateTime now(QDate(2024, 3, 10), QTime(9, 5, 7));
        expected.replace(QStringLiteral("%D"), shared::FormatStoredDateTime(now));
        // The comparison adds back the two trailing spaces only for lines not closed by a bracket,
        // which is the trimming rule stated above.
        QCOMPARE(CopyReport::formatLine(QStringLiteral("\"a\" -> \"b\".  "),
                                        static_cast<ReportLineKind>(kind), logDates, now),
                 expected.endsWith(QLatin1Char(']')) ? expected : expected + QStringLiteral("  "));
    }

    // The text of a finished report: header, closing text, lines 0, 5 and 6 between blank lines.
    void finishedText()
    {
        // The test clock starts at 09:00 and only moves when advanced, so the duration and
        // "generated" time are exact.
        TestClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0)));
        RecordingUi ui;
        CopyReport report(&ui);
        TDuvarelRec rec = reportRecord(ReportStandard);
        // A threshold of 100 keeps the report whatever the success rate, so `finish` always stores
        // lines here.
        rec.options.report.successThreshold = 100;
        rec.options.internal.startTime = Clock::now();
        report.addLine(rec, QStringLiteral("Début"), ReportLineKind::Begin);
        report.addLine(rec, QStringLiteral("\"a\" -> \"b\"."), ReportLineKind::Copied);
        report.addLine(rec, QStringLiteral("Fin"), ReportLineKind::End);
        // 75000 ms moves the clock to 09:01:15, which is the "generated" time in the header and
        // gives the duration of 1 minute and 15 seconds in the closing line.
        clock.advanceMs(75000);
        report.finish(rec, QStringLiteral("Aucune erreur n'est survenue durant la copie."));
        const QString stars(55, QLatin1Char('*'));
        // The expected layout is the start line, a starred block with the title and generation
        // time, a starred block with the closing text, then the kept lines (Begin, Copied and End
        // at the standard level) each followed by a blank line, and finally the end line with the
        // duration.
        const QStringList expected{
            QStringLiteral("****** Début de la copie : %1")
                .arg(shared::FormatStoredDateTime(rec.options.internal.startTime)),
            stars,
            QStringLiteral("Rapport de copie Sarvio"),
            QStringLiteral("Généré le dimanche 10 mars 2024 à 09:01:15"),
            stars,
            stars,
            QStringLiteral("Aucune erreur n'est survenue durant la copie."),
            stars,
            QString(),
            QStringLiteral("[Début]"),
            QString(),
            QStringLiteral("\"a\" -> \"b\"."),
            QString(),
            QStringLiteral("[Fin]"),
            QString(),
            QStringLiteral("****** Fin de la copie : %1, Durée de la sauvegarde : 1 minutes et 15 secondes")
                .arg(shared::FormatStoredDateTime(Clock::now()))};
        QCOMPARE(rec.options.report.lines, expected);
    }

    // --- threshold ----------------------------------------------------------------------------

    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("processed");
        QTest::addColumn<bool>("saved");
        // The rate is 100 × copied ÷ processed, and a report is kept when the rate does not exceed
        // the threshold. For example, 8 of 10 gives 80, which is above 50, so that report is
        // dropped.
        QTest::newRow("100 keeps every report") << 100 << 10 << 10 << true;
        QTest::newRow("50, 3 of 10 copied") << 50 << 3 << 10 << true;
        QTest::newRow("50, 8 of 10 copied") << 50 << 8 << 10 << false;
        QTest::newRow("50, 5 of 10: equal keeps") << 50 << 5 << 10 << true;
        // No files copied out of 10 gives a rate of 0, which equals a threshold of 0, so the
        // report is kept.
        QTest::newRow("0, everything up to date") << 0 << 0 << 10 << true;
        QTest::newRow("0, one file copied") << 0 << 1 << 10 << false;
    }

    // A report that is not kept is neither written nor mailed: with a mail asked for and no
    // mailer installed, the mailer's error box tells whether mailing was attempted.
    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(int, copied);
        QFETCH(int, processed);
        QFETCH(bool, saved);
        RecordingUi ui;
        CopyReport report(&ui);
        TDuvarelRec rec = reportRecord();
        TReportInfo &o = rec.options.report;
        o.successThreshold = threshold;
        // Each data row gets its own file, named after its tag, so a file left by an earlier row
        // cannot make a later one pass.
        o.fileName = m_dir.filePath(QStringLiteral("seuil/%1.rp4").arg(QTest::currentDataTag()));
        // With mail asked for and BinDir set to the mailer-less folder by `init`, a kept report
        // produces exactly one `kMailerMissing` box and a dropped one produces none.
        o.mail.send = true;
        rec.options.summary.filesCopied = copied;
        rec.options.summary.filesProcessed = processed;
        // The rate is set by hand here because `finish` reads `successRate` rather than computing
        // it from the counts.
        rec.options.summary.successRate = 100.0 * copied / processed;
        report.finish(rec, QStringLiteral("Aucune erreur n'est survenue durant la copie."));
        QCOMPARE(QFileInfo::exists(o.fileName), saved);
        QCOMPARE(ui.boxes, saved ? QStringList{kMailerMissing} : QStringList());
    }

    // --- summary line and files ----------------------------------------------------------------

    void summaryLine()
    {
        TCopySummary s;
        s.filesCopied = 3;
        s.errors = 1;
        s.filesProcessed = 12;
        // Sources are stored joined by "|"; in the summary line they are joined by ", " and end
        // with a full stop, so they never add a field separator.
        s.sources = QStringLiteral("/home/a|/home/b");
        s.target = QStringLiteral("/mnt/sauvegarde");
        s.currentFolder = QStringLiteral("/home");
        s.jobFileName = QStringLiteral("Travail.sv4");
        const QDateTime now(QDate(2024, 3, 9), QTime(8, 7, 6));

        s.description = QStringLiteral("Photos | vidéos");
        const QString line = CopyReport::summaryLine(s, now);
        // The fields are copied count, errors, files processed, date, time, sources, target,
        // current folder and description, separated by "|" after a leading "@".
        QCOMPARE(line,
                 QStringLiteral(
                     "@3|1|12|09/03/2024|08:07:06|/home/a, /home/b.|/mnt/sauvegarde|/home|Photos | vidéos"));
        // A reader that splits at the first eight "|" finds the whole description in the ninth field.
        QCOMPARE(line.section(QLatin1Char('|'), 8), s.description);

        // With no description, the ninth field holds the job file name in parentheses instead.
        s.description.clear();
        QVERIFY(CopyReport::summaryLine(s, now).endsWith(QStringLiteral("|(Travail.sv4)")));
    }

    void writeModes()
    {
        const QString path = m_dir.filePath(QStringLiteral("modes/multi.rp4"));
        // The last argument false appends: a new file starts with the multi-log marker and then
        // the run's summary line and lines.
        QVERIFY(CopyReport::writeReportFile(path, QStringLiteral("@1"),
                                            {QStringLiteral("un"), QStringLiteral("é")}, false));
        QCOMPARE(readLines(path), (QStringList{CopyReport::kMultiLogMarker, QStringLiteral("@1"),
                                               QStringLiteral("un"), QStringLiteral("é")}));
        // A second append goes after a blank line, so each run starts with its "@" summary line.
        QVERIFY(CopyReport::writeReportFile(path, QStringLiteral("@2"), {QStringLiteral("deux")}, false));
        QCOMPARE(readLines(path),
                 (QStringList{CopyReport::kMultiLogMarker, QStringLiteral("@1"), QStringLiteral("un"),
                              QStringLiteral("é"), QString(), QStringLiteral("@2"), QStringLiteral("deux")}));

        // With true the file is overwritten: the marker and the earlier runs are gone.
        QVERIFY(CopyReport::writeReportFile(path, QStringLiteral("@3"), {QStringLiteral("trois")}, true));
        QCOMPARE(readLines(path), (QStringList{QStringLiteral("@3"), QStringLiteral("trois")}));
    }

    // A multi-report file of the Windows version (cp1252, last line without a line break) keeps
    // its runs, converted, and the new run follows on a line of its own.
    void appendToWindowsFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("modes/ancien.rp4"));
        // The old file has no final CRLF and is not valid UTF-8, so it is read as cp1252 and
        // rewritten converted.
        writeFile(path, "$BEGIN_MULTILOG_FILE\r\n@1|0|1\r\nR\xe9sum\xe9 \x80");
        QVERIFY(CopyReport::writeReportFile(path, QStringLiteral("@2"), {QStringLiteral("été")}, false));
        // A blank line still separates the runs, even though the old file did not end with a line
        // break.
        QCOMPARE(readLines(path), (QStringList{CopyReport::kMultiLogMarker, QStringLiteral("@1|0|1"),
                                               QStringLiteral("Résumé €"), QString(), QStringLiteral("@2"),
                                               QStringLiteral("été")}));

        // A file cut inside a UTF-8 sequence is not UTF-8 either.
        writeFile(path, "@1\r\nabc\xc3");
        QVERIFY(CopyReport::writeReportFile(path, QStringLiteral("@2"), {}, false));
        // This file had no marker and none is added on append; the new run with no lines is just
        // its summary line.
        QCOMPARE(readLines(path), (QStringList{QStringLiteral("@1"), QStringLiteral("abcÃ"), QString(),
                                               QStringLiteral("@2")}));
    }

    // A large multi-report file is appended to without losing a byte of it.
    void appendKeepsLargeFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("modes/grand.rp4"));
        QByteArray old = "$BEGIN_MULTILOG_FILE\r\n";
        // Forty thousand lines of valid UTF-8 make a file large enough that a partial or
        // size-limited read would show up in the byte comparison below.
        for (int i = 0; i < 40000; ++i)
            old += "@1|0|1|ligne " + QByteArray::number(i) + " é\r\n";
        writeFile(path, old);
        QVERIFY(
            CopyReport::writeReportFile(path, QStringLiteral("@nouveau"), {QStringLiteral("fin")}, false));
        // Valid UTF-8 is kept byte for byte; because the old text already ends with CRLF, only one
        // more CRLF is needed to leave a blank line before the new run.
        QCOMPARE(readFile(path), old + "\r\n@nouveau\r\nfin\r\n");
    }

    void bareNameGoesToReports()
    {
        // A name without a folder is placed in the shared reports folder, while an absolute path
        // is used as given.
        QCOMPARE(CopyReport::reportFilePath(QStringLiteral("Travail.rp4")),
                 shared::GetReportsDir() + QStringLiteral("/Travail.rp4"));
        QCOMPARE(CopyReport::reportFilePath(QStringLiteral("/var/tmp/x.rp4")),
                 QStringLiteral("/var/tmp/x.rp4"));
    }

    void offer()
    {
        TDuvarelRec rec = reportRecord();
        rec.options.report.lines = QStringList{QStringLiteral("ligne")};
        rec.options.report.showAtEnd = true;
        // Asking first makes the report window depend on the message box answer: No, the default,
        // shows nothing, and Yes shows the stored lines.
        rec.options.report.askBeforeShowing = true;
        RecordingUi ui;
        offerReport(rec, ui);
        QCOMPARE(ui.boxes, QStringList{QStringLiteral("Souhaitez vous visualiser le rapport de copie ?")});
        QVERIFY(ui.reportWindows.isEmpty());
        ui.answer = MsgAnswer::Yes;
        offerReport(rec, ui);
        QCOMPARE(ui.reportWindows, QList<QStringList>{rec.options.report.lines});
    }

    // --- real runs ---------------------------------------------------------------------------------

    // Two runs of one job into a multi-report file named without a folder (so in the reports
    // folder) at threshold 0: the second finds every file up to date, so its success rate is 0
    // and its report is kept.
    void runWhereEverythingIsUpToDate()
    {
        const QString job = m_dir.filePath(QStringLiteral("Quotidien.sv4"));
        // The reports folder is outside the temporary folder and is not cleaned up, so the name
        // carries the current milliseconds to avoid appending to a file left by an earlier test
        // run.
        const QString reportName =
            QStringLiteral("Quotidien-%1.rp4").arg(QDateTime::currentMSecsSinceEpoch());
        writeJob(job,
                 baseJob() + Keys{{QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/FullLog"), QStringLiteral("2")},
                                  {QStringLiteral("ReportOpt/LogDates"), QStringLiteral("0")},
                                  {QStringLiteral("ReportOpt/Percent"), QStringLiteral("0")},
                                  {QStringLiteral("ReportOpt/Mode"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/FileName"), reportName},
                                  {QStringLiteral("Infos/Description"), QStringLiteral("Mes | documents")}});
        RecordingUi ui;
        JobRunEnv env;
        env.ui = &ui;
        // Each run gets a fresh `CopyReport`, so no lines carry over from the first run into the
        // second.
        for (int run = 0; run < 2; ++run) {
            CopyReport report(&ui);
            env.report = &report;
            QVERIFY(runJob(job, false, QString(), env));
        }
        const QString path = shared::GetReportsDir() + QLatin1Char('/') + reportName;
        const QStringList lines = readLines(path);
        QVERIFY2(!lines.isEmpty(), qUtf8Printable(path));
        QCOMPARE(lines.first(), CopyReport::kMultiLogMarker);
        QStringList summaries;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('@')))
                summaries << line;
        }
        // The first run copied the three files: its rate of 100 is above the threshold, no report.
        // The second copied none of the three files it processed.
        QCOMPARE(summaries.size(), 1);
        // The summary line reads 0 copied, 0 errors and 3 processed: the three files copied by the
        // first run.
        QVERIFY2(summaries.at(0).startsWith(QStringLiteral("@0|0|3|")), qUtf8Printable(summaries.at(0)));
        // The description contains "|" and still ends the line whole, as the `summaryLine` test
        // requires.
        QVERIFY(summaries.at(0).endsWith(QStringLiteral("|Mes | documents")));
        // The second line of the file is this summary, right after the marker, so the first run
        // wrote nothing at all.
        QCOMPARE(lines.at(1), summaries.at(0));
        const QString text = lines.join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral("Aucune erreur n'est survenue durant la copie.")));
        QVERIFY(text.contains(QStringLiteral("La destination est à jour.")));
        QVERIFY(text.contains(QStringLiteral("****** Début de la copie : ")));
        QVERIFY(text.contains(QStringLiteral("****** Fin de la copie : ")));
    }

    // A real run mailed through qmsv to a loopback SMTP server.
    void runMailsReport()
    {
        // `SV_SMTP_SINK` and `SV_BIN_DIR` are build-time paths to the loopback mail server and to
        // the built mailer.
        SmtpSink sink(QStringLiteral(SV_SMTP_SINK));
        QVERIFY2(sink.port() > 0, "the loopback SMTP server did not start");
        // This test needs the real mailer, unlike the others, so BinDir is switched away from the
        // mailer-less folder that `init` set.
        setBinDir(QStringLiteral(SV_BIN_DIR));
        const QString job = m_dir.filePath(QStringLiteral("Courrier.sv4"));
        writeJob(job,
                 baseJob() +
                     Keys{{QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                          {QStringLiteral("ReportOpt/FullLog"), QStringLiteral("1")},
                          {QStringLiteral("ReportOpt/Percent"), QStringLiteral("100")},
                          {QStringLiteral("ReportOpt/SendMail"), QStringLiteral("1")},
                          {QStringLiteral("ReportOpt/MailSender"), QStringLiteral("sauvegarde@example.org")},
                          {QStringLiteral("ReportOpt/MailRcpt"), QStringLiteral("admin@example.org")},
                          {QStringLiteral("ReportOpt/MailSMTP"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("ReportOpt/MailPort"), QString::number(sink.port())},
                          {QStringLiteral("ReportOpt/MailSubject"), QString()}});
        RecordingUi ui;
        CopyReport report(&ui);
        JobRunEnv env;
        env.ui = &ui;
        env.report = &report;
        // Counted before the run because other files in the temp folder can match the pattern too;
        // only an unchanged count matters.
        const int bodiesBefore = countTempBodies();
        QVERIFY(runJob(job, false, QString(), env));
        // Any message box would mean that mailing or the run reported a problem; its text is shown
        // if this fails.
        QVERIFY2(ui.boxes.isEmpty(), qUtf8Printable(ui.boxes.join(QLatin1Char('\n'))));
        QVERIFY(ui.waits.contains(WaitKind::MailReport));
        QCOMPARE(countTempBodies(), bodiesBefore); // the body file is gone

        const QList<QJsonObject> messages = sink.messages();
        QCOMPARE(messages.size(), 1);
        const QJsonObject m = messages.first();
        QCOMPARE(m.value("mail_from").toString(), QStringLiteral("sauvegarde@example.org"));
        QCOMPARE(m.value("rcpt_tos").toArray().first().toString(), QStringLiteral("admin@example.org"));
        QCOMPARE(m.value("subject").toString(), QStringLiteral("[Sarvio] Rapport de copie"));
        QCOMPARE(m.value("x_mailer").toString(), QStringLiteral("Qmail For SV4"));
        // Carriage returns are removed before splitting, so the body compares the same whichever
        // line endings the mail used.
        const QStringList body =
            m.value("body").toString().remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        const QString stars(55, QLatin1Char('*'));
        // The mail body opens with a starred notice and a blank line, followed by the report lines
        // themselves, which start with the start line.
        QCOMPARE(body.mid(0, 4),
                 (QStringList{stars,
                              QStringLiteral("Ce message est envoyé par le service de gestion des "
                                             "rapports d'Sarvio"),
                              stars, QString()}));
        QVERIFY(body.at(4).startsWith(QStringLiteral("****** Début de la copie : ")));
        QVERIFY(body.contains(QStringLiteral("Rapport de copie Sarvio")));
        QVERIFY(body.contains(QStringLiteral("Aucune erreur n'est survenue durant la copie.")));
    }

    // A mail the mailer could not send (here its server is gone) is not passed off as sent: the
    // report file and the report shown at the end say so, with the mailer's own reason.
    void failedMailIsInTheReport()
    {
        int port = 0;
        {
            SmtpSink sink(QStringLiteral(SV_SMTP_SINK)); // a port that was free a moment ago
            port = sink.port();
        }
        QVERIFY(port > 0);
        setBinDir(QStringLiteral(SV_BIN_DIR));
        const QString job = m_dir.filePath(QStringLiteral("CourrierPerdu.sv4"));
        const QString reportFile = m_dir.filePath(QStringLiteral("rapports/CourrierPerdu.rp4"));
        writeJob(job,
                 baseJob() + Keys{{QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/Percent"), QStringLiteral("100")},
                                  {QStringLiteral("ReportOpt/FileName"), reportFile},
                                  {QStringLiteral("ReportOpt/ShowAtEnd"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/SendMail"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/MailRcpt"), QStringLiteral("admin@example.org")},
                                  {QStringLiteral("ReportOpt/MailSMTP"), QStringLiteral("127.0.0.1")},
                                  {QStringLiteral("ReportOpt/MailPort"), QString::number(port)}});
        RecordingUi ui;
        CopyReport report(&ui);
        JobRunEnv env;
        env.ui = &ui;
        env.report = &report;
        QVERIFY(runJob(job, false, QString(), env));
        // A failed send produces no message box; the failure goes into the report instead, unlike
        // a missing mailer.
        QVERIFY2(ui.boxes.isEmpty(), qUtf8Printable(ui.boxes.join(QLatin1Char('\n'))));

        // Only the fixed start of the note is compared, because the mailer's own reason after it
        // depends on the system.
        const QString expected = CopyReport::mailNotSentLine(
            QStringLiteral("L'envoi du message par 127.0.0.1:%1 a échoué : ").arg(port));
        // The file ends with CRLF, so splitting leaves an empty last element and the note is the
        // one before it.
        const QStringList fileLines = QString::fromUtf8(readFile(reportFile)).split(QStringLiteral("\r\n"));
        QVERIFY(fileLines.first().startsWith(QLatin1Char('@')));          // the run itself is there
        QVERIFY(fileLines.at(fileLines.size() - 2).startsWith(expected)); // and ends with the note
        QCOMPARE(ui.reportWindows.size(), 1);
        // The report shown at the end also ends with the note, so the shown lines are the same as
        // the written ones.
        QVERIFY(ui.reportWindows.first().last().startsWith(expected));
        QCOMPARE(ui.endWindows.size(), 1);
        // A mail that failed does not turn a successful backup into a failed one.
        QVERIFY(ui.endWindows.first().success); // the backup itself succeeded
    }

    void mailerFailure_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("reason");
        // The mailer's name prefix is removed and its own message is used as the reason.
        QTest::newRow("its own message")
            << 3
            << QByteArray("qmsv : Le serveur de messagerie n'accepte pas de connexion chiffrée : le mot de "
                          "passe n'a pas été envoyé.\n")
            << "Le serveur de messagerie n'accepte pas de connexion chiffrée : le mot de passe n'a pas été "
               "envoyé.";
        // Only the first line is taken, so usage help printed after the error is left out.
        QTest::newRow("usage lines left out")
            << 1 << QByteArray("qmsv : Argument inconnu : \"-x\".\nUsage : qmsv -h:<serveur>\n")
            << "Argument inconnu : \"-x\".";
        // With no output, the reason is built from the exit code alone.
        QTest::newRow("nothing said") << 7 << QByteArray() << "le programme d'envoi a échoué (code 7).";
    }

    void mailerFailure()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QTEST(sv::engine::mailerFailure(exitCode, output), "reason");
    }

    void missingMailerGivesBoxAndRunGoesOn()
    {
        // Set again although `init` already did so, so that the test still describes its own setup
        // if `init` changes.
        setBinDir(m_noMailer);
        const QString job = m_dir.filePath(QStringLiteral("SansMailer.sv4"));
        const QString reportFile = m_dir.filePath(QStringLiteral("rapports/SansMailer.rp4"));
        writeJob(job,
                 baseJob() + Keys{{QStringLiteral("ReportOpt/Use"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/Percent"), QStringLiteral("100")},
                                  {QStringLiteral("ReportOpt/FileName"), reportFile},
                                  {QStringLiteral("ReportOpt/SendMail"), QStringLiteral("1")},
                                  {QStringLiteral("ReportOpt/MailRcpt"), QStringLiteral("admin@example.org")},
                                  {QStringLiteral("ReportOpt/MailSMTP"), QStringLiteral("127.0.0.1")}});
        RecordingUi ui;
        CopyReport report(&ui);
        JobRunEnv env;
        env.ui = &ui;
        env.report = &report;
        QVERIFY(runJob(job, false, QString(), env));
        // A missing mailer is reported in a message box, once, and the run carries on afterwards.
        QCOMPARE(ui.boxes, QStringList{kMailerMissing});
        QVERIFY(QFileInfo::exists(reportFile));
        // The not-sent note is written with an empty reason because no mailer ran to give one.
        QVERIFY(readFile(reportFile).contains(CopyReport::mailNotSentLine(QString()).toUtf8()));
        QVERIFY(QFileInfo::exists(m_target + QStringLiteral("/Documents/notes.txt")));
        QCOMPARE(ui.endWindows.size(), 1);
        QVERIFY(ui.endWindows.first().success);
    }

    // The password reaches the mailer on its standard input, never on its command line; values
    // stay inside their own argument whatever quotes they hold.
    void mailCommand()
    {
        TReportMailInfo mail;
        mail.server = QStringLiteral("smtp.example.org");
        mail.recipient = QStringLiteral("admin@example.org");
        mail.port = 587;
        // A subject containing quotes and an option-like "-h:" stays one argument and does not add
        // a second server option.
        mail.subject = QStringLiteral("Rapport \"du soir\" -h:evil");
        mail.useAuth = true;
        mail.user = QStringLiteral("moi");
        mail.password = QStringLiteral("p@ss \"word\"");
        // BinDir ends with a slash and the program name is joined straight onto it, which gives
        // "/opt/sv/qmsv".
        const MailCommand command =
            buildMailCommand(mail, QStringLiteral("/tmp/Sar1 2.txt"), QStringLiteral("/opt/sv/"));
        QCOMPARE(command.program, QStringLiteral("/opt/sv/qmsv"));
        // No sender is set, so `kDefaultMailSender` is used; the body file path with a space stays
        // a single argument.
        QCOMPARE(command.args, (QStringList{QStringLiteral("-__ISSV_"), QStringLiteral("-h:smtp.example.org"),
                                            QStringLiteral("-f:") + kDefaultMailSender,
                                            QStringLiteral("-t:admin@example.org"), QStringLiteral("-pt:587"),
                                            QStringLiteral("-s:Rapport \"du soir\" -h:evil"),
                                            QStringLiteral("-ma:Qmail For SV4"), QStringLiteral("-lg"),
                                            QStringLiteral("-usr:moi"), QStringLiteral("-pw:-"),
                                            QStringLiteral("-bf:/tmp/Sar1 2.txt")}));
        // The password is written to standard input followed by a newline, with its quotes and
        // spaces unchanged.
        QCOMPARE(command.input, QByteArray("p@ss \"word\"\n"));
    }
};

// The engine is tested without a GUI; all UI calls go to `RecordingUi`.
QTEST_GUILESS_MAIN(TestCopyReport)
#include "TestCopyReport.moc"

// The reports explorer: report files read as runs (streaming, by offsets) and the window that
// lists them, shows one run, deletes, imports and saves.

#include "SvkernelProcess.h"
#include "TestFiles.h"
#include "console/ConsoleState.h"
#include "console/ReportIndex.h"
#include "console/forms/ReportForm.h"
#include "console/forms/ReportViewer.h"
#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "shared/FastReg.h"
#include "shared/LinkFile.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace sv::test;
using sv::console::ConsoleState;
using sv::console::ReportIndex;
using sv::console::ReportRun;
using sv::console::RunBlockReader;
using sv::console::forms::TReportForm;
using sv::console::forms::TReportViewer;
using sv::shared::MessageBox;

namespace {

// Answers one kind of dialog, the others staying real.
template <typename Member, typename Function> void setDialog(Member member, Function function)
{
    // Each call starts from a default-constructed Dialogs and sets only the chosen member through
    // the pointer-to-member before handing the whole set to setDialogs; init hands over an empty
    // set before each test.
    TReportForm::Dialogs dialogs;
    dialogs.*member = function;
    TReportForm::setDialogs(dialogs);
}

// One run as the engine writes it: the summary line, the header, blank lines around the
// bracketed start and end lines, and a line of one character that the viewer leaves out.
QStringList runLines(const QString &summary, const QString &name, const QStringList &files)
{
    // The summary line comes first, so the offset the index records for the run is where the run's
    // text begins. The stars, the title and the start and end lines all lie outside the bracketed
    // lines, and blockOf expects none of them.
    QStringList lines{summary,
                      QString(55, QLatin1Char('*')),
                      "Rapport de copie Sarvio",
                      "Généré le lundi 2 février 2026 à 10:00:00",
                      QString(55, QLatin1Char('*')),
                      "****** Début de la copie : 02/02/2026 10:00:00",
                      "",
                      "[Début de la copie " + name + "]",
                      ""};
    // Each file copied becomes one "Copie de" line between the bracketed start and end lines.
    for (const QString &file : files)
        lines << "Copie de " + file;
    // "x" and the single space are the one-character lines, and the empty strings are blank lines.
    // blockOf lists none of them, so readBlock is expected to drop each one even inside the
    // brackets.
    lines << "x"
          << " "
          << ""
          << "[Fin de la copie " + name + "]"
          << ""
          << "****** Fin de la copie : 02/02/2026 10:00:05, Durée de la sauvegarde : 5 secondes";
    return lines;
}

// What the viewer shows of such a run.
QStringList blockOf(const QString &name, const QStringList &files)
{
    // Starts at the bracketed start line and ends at the bracketed end line, with only the copy
    // lines between, which is the expected output of RunBlockReader::readBlock.
    QStringList lines{"[Début de la copie " + name + "]"};
    for (const QString &file : files)
        lines << "Copie de " + file;
    lines << "[Fin de la copie " + name + "]";
    return lines;
}

// Joins with CRLF and also ends the last line with CRLF, then encodes as UTF-8: {"a","b"} gives
// the bytes "a\r\nb\r\n".
QByteArray crlf(const QStringList &lines)
{
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// After the "@" the bar-separated fields are copied, errors, processed, date, time, source,
// destination, folder and copy name, as summaryLineFields checks. Here 3 of 3 are copied with no
// error.
const QString kRun1 = "@3|0|3|01/02/2026|10:00:00|/home/ana/Documents|/media/sauve/Docs|/home/ana|Documents";
// The source field holds two paths joined by a comma and ends with a period; showsRun expects the
// summary to name only "Musique." for it and to show the destination, which ends in a slash,
// whole. With 10 copied and 2 errors the expected rate is 80.
const QString kRun2 =
    "@10|2|12|02/02/2026|11:30:00|/home/ana/Photos, /home/ana/Musique.|/media/sauve/|/|Médias";
// No file copied with 3 errors gives the expected rate of 0, and the copy name keeps its
// parentheses and ".sv4".
const QString kRun3 = "@0|3|5|03/02/2026|12:45:10|/srv/partage|/mnt/nas/partage|/srv|(Partage.sv4)";

// A multi-report file of three runs.
QByteArray threeRuns()
{
    // The marker line comes before the first run, so the first run's offset is 22 bytes: 20
    // characters of marker plus CRLF, as runsInFileOrder checks.
    return crlf(QStringList{"$BEGIN_MULTILOG_FILE"} + runLines(kRun1, "A", {"a.txt", "b.txt", "c.txt"}) +
                runLines(kRun2, "B", {"photo.jpg"}) + runLines(kRun3, "C", {}));
}

// Each statusText emission carries a panel number and a text. The search runs from the newest
// emission back, so the latest text for the panel wins. A panel never written and a panel written
// with an empty text both give an empty string.
QString status(const QSignalSpy &spy, int panel)
{
    for (qsizetype i = spy.count() - 1; i >= 0; --i) {
        if (spy.at(i).at(0).toInt() == panel)
            return spy.at(i).at(1).toString();
    }
    return QString();
}

// The process's resident size now and at its peak since the last reset, in kilobytes.
qint64 statusKb(const char *field)
{
    // Reads the Linux process status file and returns -1 when it cannot be opened or the field is
    // absent. largeReportWithBoundedMemory checks its bound only when both readings are positive.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // For a line "VmRSS:   12345 kB", mid drops the field name, trimmed gives "12345 kB", and the
    // first space-separated word converts to 12345.
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// Each test works in the folder returned by GetReportsDir, which init empties and recreates. m_dir
// holds the files meant to lie outside it: import sources, links, saved text and the hand-built
// files of the index tests.
class TestConsoleReports : public QObject
{
    Q_OBJECT

private:
    // A temporary directory that must be valid, as initTestCase checks. It is removed with the
    // test object at the end of the run.
    QTemporaryDir m_dir;

    QString reportsDir() const { return sv::shared::GetReportsDir(); }

    // The form shown, its first listing done.
    static void showForm(TReportForm &form)
    {
        // The size is fixed before show. QTRY_VERIFY then processes events until the first listing
        // has cleared the invalidated flag, so the rows exist when the caller reads them.
        form.resize(1000, 650);
        form.show();
        QTRY_VERIFY(!form.isInvalidated());
        // The loading dialog had the focus while it was up.
        form.activateWindow();
        // Waits until the form is active, so that key clicks sent to its window handle, in
        // deleteReport and fontKeys, reach the widget with the focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    static QTreeWidget *listOf(TReportForm &form)
    {
        // Looks the list up by object name, so a renamed widget makes this return null and the
        // calling test crash rather than pass.
        return form.findChild<QTreeWidget *>(QStringLiteral("tvReports"));
    }
    static QAction *action(TReportForm &form, const QString &name) { return form.findChild<QAction *>(name); }
    // The list as "file" / "  copy name|copied|errors|processed|date|time" lines.
    static QStringList rowsOf(TReportForm &form)
    {
        // Only the first six columns of a run row are read: name, copied, errors, processed, date
        // and time. A file row gives its name alone, and run rows are indented by two spaces so
        // the two kinds can be told apart.
        QStringList rows;
        QTreeWidget *list = listOf(form);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *file = list->topLevelItem(i);
            rows << file->text(0);
            for (int j = 0; j < file->childCount(); ++j) {
                QStringList cells;
                // Six columns match the six fields of each expected run row in listsFilesAndRuns.
                for (int column = 0; column < 6; ++column)
                    cells << file->child(j)->text(column);
                rows << "  " + cells.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        // Sets the default locale to French for the whole run, before any form is built, since
        // every expected text in this file is in French.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
    }

    // Every piece of shared state is reset before each test so that no test depends on another:
    // queued and recorded message boxes, dialog overrides, the console singleton, the reports
    // folder, the saved column layout, the delete warning (on) and the report font height (8).
    void init()
    {
        MessageBox::clearNextAnswers();
        MessageBox::clearShown();
        TReportForm::setDialogs({});
        ConsoleState::instance() = ConsoleState{};
        QDir(reportsDir()).removeRecursively();
        QDir().mkpath(reportsDir());
        QFile::remove(TReportForm::columnLayoutPath());
        sv::shared::writeSetting(sv::shared::Setting::WarnOnDeleteReport, true);
        sv::shared::writeSetting(sv::shared::Setting::ReportFontHeight, 8);
    }

    // Every answer queued with setNextAnswer must have been used by a message box, so a test that
    // expects a dialog that never appears fails here.
    void cleanup() { QCOMPARE(MessageBox::pendingAnswers(), 0); }

    // --- the index ------------------------------------------------------------------------

    void summaryLineFields_data()
    {
        // Each row gives a summary line and the nine fields it should split into, in the order
        // checked below.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("engine line") << kRun1 << QStringList{"3",
                                                             "0",
                                                             "3",
                                                             "01/02/2026",
                                                             "10:00:00",
                                                             "/home/ana/Documents",
                                                             "/media/sauve/Docs",
                                                             "/home/ana",
                                                             "Documents"};
        // The ninth field takes the rest of the line, so the bars inside a copy name stay part of
        // it.
        QTest::newRow("bar in the copy name spans the rest")
            << "@1|0|1|d|t|src|dst|cwd|Mes | documents | 2"
            << QStringList{"1", "0", "1", "d", "t", "src", "dst", "cwd", "Mes | documents | 2"};
        // A line with only two fields still parses, and the seven missing fields come back empty
        // instead of failing.
        QTest::newRow("short line") << "@5|1" << QStringList{"5", "1", "", "", "", "", "", "", ""};
    }
    void summaryLineFields()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QVERIFY(ReportIndex::isSummaryLine(line));
        // 42 is an arbitrary offset; the test checks only that it is stored unchanged with the
        // line.
        const ReportRun run = ReportIndex::parseSummaryLine(line, 42);
        QCOMPARE((QStringList{run.copied, run.errors, run.processed, run.date, run.time, run.source,
                              run.destination, run.folder, run.copyName}),
                 fields);
        QCOMPARE(run.offset, 42);
        QCOMPARE(run.summaryLine, line);
    }

    void successGauge_data()
    {
        // The rows fit a rate of (copied − errors) / copied, rounded and floored at 0, with 100
        // when nothing was processed or when both copied and errors are 0. For example, 10 copied
        // with 2 errors gives 8/10 = 80, and 3 with 1 gives 2/3 ≈ 66.7, shown as 67.
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("processed");
        QTest::addColumn<int>("rate");
        QTest::newRow("nothing processed") << "0"
                                           << "4"
                                           << "0" << 100;
        QTest::newRow("10 copied, 2 errors") << "10"
                                             << "2"
                                             << "12" << 80;
        QTest::newRow("none copied, 3 errors") << "0"
                                               << "3"
                                               << "5" << 0;
        QTest::newRow("none copied, no error") << "0"
                                               << "0"
                                               << "5" << 100;
        // 2 − 7 is negative, so the rate is floored at 0.
        QTest::newRow("more errors than copies") << "2"
                                                 << "7"
                                                 << "9" << 0;
        QTest::newRow("rounded") << "3"
                                 << "1"
                                 << "4" << 67;
        // "n/a" counts as 0 processed, which takes the nothing-processed case, 100, even though
        // there are 5 errors.
        QTest::newRow("non-numeric processed counts as 0") << "5"
                                                           << "5"
                                                           << "n/a" << 100;
        QTest::newRow("non-numeric copied counts as 0") << "beaucoup"
                                                        << "3"
                                                        << "5" << 0;
        QTest::newRow("non-numeric errors count as 0") << "4"
                                                       << "?"
                                                       << "5" << 100;
        // 99999999999 does not fit in a 32-bit int, so copied counts as 0, and with 1 error that
        // gives the none-copied rate of 0.
        QTest::newRow("too large for an integer") << "99999999999"
                                                  << "1"
                                                  << "5" << 0;
    }
    void successGauge()
    {
        QFETCH(QString, copied);
        QFETCH(QString, errors);
        QFETCH(QString, processed);
        QFETCH(int, rate);
        QCOMPARE(ReportIndex::successRate(copied, errors, processed), rate);
    }

    void summaryText()
    {
        // "@x" is a copied count that is not a number, shown as 0 below. The source ends in a
        // slash and is shown whole, while only the last part of the destination, "<i>partage", is
        // shown. The overload without an offset is used here.
        ReportRun run = ReportIndex::parseSummaryLine(
            "@x|1|2|03/02/2026|12:45:10|/srv/partage/|/mnt/nas/<i>partage|/srv|Copie & \"test\"");
        // Both the names and the copy name are HTML-escaped: "&", quotes and angle brackets become
        // entities, so a name cannot inject markup into the summary label.
        QCOMPARE(
            ReportIndex::summaryHtml(run),
            QStringLiteral("<b>Copie &amp; &quot;test&quot;</b><br>Copie de \"<b>/srv/partage/</b>\" vers "
                           "\"<b>&lt;i&gt;partage</b>\".<br><b>0</b> fichiers copiés, <b>1</b> "
                           "erreurs le <b>03/02/2026</b> à <b>12:45:10</b>."));
        // The percentage text puts a space before "%".
        QCOMPARE(ReportIndex::successText(80), QStringLiteral("Réussite de la copie : 80 %"));
    }

    void runsInFileOrder()
    {
        const QString path = m_dir.filePath("trois.rp4");
        writeFile(path, threeRuns());
        QString error;
        // The error out-parameter stays empty when the file was read without trouble.
        const QList<ReportRun> runs = ReportIndex::runsOf(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(0).copyName, QStringLiteral("Documents"));
        QCOMPARE(runs.at(1).copyName, QStringLiteral("Médias"));
        QCOMPARE(runs.at(2).copyName, QStringLiteral("(Partage.sv4)"));
        // Each offset is where its summary line starts.
        const QByteArray bytes = readFile(path);
        // Each offset is a byte position in the file, not a character count: the bytes there must
        // begin with the UTF-8 summary line followed by CRLF.
        for (const ReportRun &run : runs)
            QVERIFY(bytes.mid(run.offset).startsWith(run.summaryLine.toUtf8() + "\r\n"));
        // Matches the marker line plus its CRLF, 22 bytes.
        QCOMPARE(runs.at(0).offset, qsizetype(strlen("$BEGIN_MULTILOG_FILE\r\n")));
    }

    // The viewer's block of a run: from its bracketed start line to its bracketed end line,
    // without the short lines and never with another run's lines.
    void runBlock_data()
    {
        // Each row gives file content, the index of a run in it, and the lines the viewer should
        // show for that run.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("run");
        QTest::addColumn<QStringList>("block");
        QTest::newRow("first of three") << threeRuns() << 0 << blockOf("A", {"a.txt", "b.txt", "c.txt"});
        QTest::newRow("second of three") << threeRuns() << 1 << blockOf("B", {"photo.jpg"});
        QTest::newRow("last of three") << threeRuns() << 2 << blockOf("C", {});
        // A file with no multi-report marker still yields its single run.
        QTest::newRow("overwritten report, no marker")
            << crlf(runLines(kRun1, "A", {"a.txt"})) << 0 << blockOf("A", {"a.txt"});
        // LF-only line breaks give the same block as CRLF.
        QTest::newRow("unix line breaks")
            << (runLines(kRun1, "A", {"a.txt"}).join('\n') + '\n').toUtf8() << 0 << blockOf("A", {"a.txt"});
        // Two runs in the same second with the same counters have the same summary line: each
        // still shows its own text.
        QTest::newRow("same summary line twice, second")
            << crlf(runLines(kRun1, "A", {"a.txt"}) + runLines(kRun1, "B", {"b.txt"})) << 1
            << blockOf("B", {"b.txt"});
        // A counter that is not a number shows as 0, yet the run's text is still found.
        QTest::newRow("non-numeric counter")
            << crlf(runLines("@trois|0|3|d|t|s|c|f|Bizarre", "A", {"a.txt"})) << 0 << blockOf("A", {"a.txt"});
        // A run without bracketed lines shows nothing, not the next run's lines.
        QTest::newRow("run without bracketed lines")
            << crlf(QStringList{kRun1, "texte sans crochets", "encore"} + runLines(kRun2, "B", {"b.txt"}))
            << 0 << QStringList();
        // With no end line, the block is expected to stop before the next run's summary line, not
        // run on into run B.
        QTest::newRow("start line without end line")
            << crlf(QStringList{kRun1, "[Début A]", "a.txt"} + runLines(kRun2, "B", {"b.txt"})) << 0
            << QStringList{"[Début A]", "a.txt"};
        // The last line is read even without a final line break.
        QTest::newRow("last line without line break")
            << QStringList{kRun1, "[Début A]", "a.txt", "[Fin A]"}.join("\r\n").toUtf8() << 0
            << QStringList{"[Début A]", "a.txt", "[Fin A]"};
    }
    void runBlock()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, run);
        QFETCH(QStringList, block);
        const QString path = m_dir.filePath("bloc.rp4");
        writeFile(path, content);
        // No error pointer is passed here; only readBlock's error is checked below.
        const QList<ReportRun> runs = ReportIndex::runsOf(path);
        QVERIFY(run < runs.size());
        QString error;
        // The error out-parameter of readBlock must stay empty for every row, including those that
        // expect an empty block.
        QCOMPARE(RunBlockReader::readBlock(path, runs.at(run), &error), block);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The engine rewrites a report when it appends a run (and converts an old cp1252 file to
    // UTF-8 on the way), so offsets taken before may be stale: the run is then searched for.
    void blockFoundAfterTheFileChanged()
    {
        const QString path = m_dir.filePath("change.rp4");
        // The first file is cp1252, where each "é" is one byte. The offsets taken from it are
        // valid only for this content.
        const QByteArray old = sv::platform::toCp1252(
            QString::fromUtf8(crlf(runLines(kRun1, "A", {"élan.txt"}) + runLines(kRun2, "B", {"b.txt"}))));
        writeFile(path, old);
        const QList<ReportRun> runs = ReportIndex::runsOf(path);
        QCOMPARE(runs.size(), 2);
        // The offsets are fresh, so the run is read straight from its offset.
        QCOMPARE(RunBlockReader::readBlock(path, runs.at(0)), blockOf("A", {"élan.txt"}));
        // Converted to UTF-8 ("é" takes a byte more) with a run appended: the second run moved.
        writeFile(path, crlf(runLines(kRun1, "A", {"élan.txt"}) + runLines(kRun2, "B", {"b.txt"}) +
                             runLines(kRun3, "C", {"c.txt"})));
        // In the rewritten UTF-8 file, each "é" in run A's lines takes two bytes, so run B's old
        // offset no longer falls on its summary line and the reader must search for it.
        RunBlockReader reader(path, runs.at(1));
        QVERIFY(reader.open());
        QStringList lines;
        // Reads at most 3 lines per call, adding them to the same list, until readSome returns
        // false. The empty body is intended, since all the work happens in the condition.
        while (reader.readSome(&lines, 3)) {
        }
        QCOMPARE(lines, blockOf("B", {"b.txt"}));
        // runFound reports that the stale run was located by searching.
        QVERIFY(reader.runFound());
        // A run no longer in the file shows nothing.
        writeFile(path, crlf(runLines(kRun3, "C", {"c.txt"})));
        // Once B's summary line is gone from the file, the result is empty rather than C's lines.
        QCOMPARE(RunBlockReader::readBlock(path, runs.at(1)), QStringList());
    }

    // Reports of the Windows version are cp1252; lines that are UTF-8 are read as UTF-8.
    void encodings()
    {
        // Both the cp1252 bytes and the UTF-8 bytes decode to the same text, and the trailing CR
        // is dropped.
        QCOMPARE(ReportIndex::decodeLine(sv::platform::toCp1252("Copié : élément\r")), "Copié : élément");
        QCOMPARE(ReportIndex::decodeLine(QStringLiteral("Copié : élément").toUtf8()), "Copié : élément");
        const QString path = m_dir.filePath("ancien.rp4");
        // The whole file, summary line included, is cp1252, so the copy name must decode correctly
        // as well as the block.
        writeFile(path,
                  sv::platform::toCp1252(QString::fromUtf8(crlf(runLines(kRun2, "é", {"photo été.jpg"})))));
        const QList<ReportRun> runs = ReportIndex::runsOf(path);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).copyName, QStringLiteral("Médias"));
        QCOMPARE(RunBlockReader::readBlock(path, runs.at(0)), blockOf("é", {"photo été.jpg"}));
    }

    // Files that are not what they claim: nothing hangs and nothing grows without bound.
    void hostileFiles()
    {
        // A summary line of 8 MB without a line break is cut, not held whole.
        const QString longLine = m_dir.filePath("long.rp4");
        // 8 MiB of one byte with no line break: the only line is both the summary line and the
        // rest of the file.
        writeFile(longLine, "@1|0|1|d|t|s|c|f|" + QByteArray(8 * 1024 * 1024, 'n'));
        QList<ReportRun> runs = ReportIndex::runsOf(longLine);
        QCOMPARE(runs.size(), 1);
        // The stored summary line is cut to the kMaxReportLineBytes limit instead of holding all 8
        // MiB.
        QVERIFY(runs.at(0).summaryLine.size() <= sv::console::kMaxReportLineBytes);
        // With no bracketed start line there is no block to show.
        QCOMPARE(RunBlockReader::readBlock(longLine, runs.at(0)), QStringList());
        // A FIFO named like a report is refused at once instead of waiting for a writer.
        const QString fifo = m_dir.filePath("tube.rp4");
        // mkfifo returns 0 on success; 0600 lets only the owner read and write.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString error;
        // No progress callback is given and each run found is discarded; the check is only that
        // reading fails with an error text and does not block on the FIFO.
        QVERIFY(!ReportIndex::readRuns(
            fifo, [](ReportRun &&) {}, {}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!ReportIndex::isRegularFile(fifo));
        // A name that is not UTF-8 opens by its bytes.
        const QByteArray oddName = QFile::encodeName(m_dir.path()) + "/caf\xe9.rp4";
        {
            // The name is opened through POSIX open with its raw bytes. QFile adopts the
            // descriptor and closes it when this block ends, so the data is written out before
            // runsOf reads it.
            QFile odd;
            const int fd = ::open(oddName.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            QVERIFY(odd.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            odd.write(threeRuns());
        }
        // decodeFileName maps the raw bytes to a QString, and runsOf must turn that string back
        // into the same bytes to open the file and find its three runs.
        QCOMPARE(ReportIndex::runsOf(sv::platform::decodeFileName(oddName)).size(), 3);
        // QTemporaryDir cannot remove a name that is not UTF-8.
        QCOMPARE(::unlink(oddName.constData()), 0);
    }

    void folderEntries()
    {
        // The folder holds two reports whose extensions differ in case, a text file, a link made
        // by CreateLink to a report elsewhere, and a hand-written link whose target does not
        // exist.
        const QString folder = m_dir.filePath("dossier");
        const QString elsewhere = m_dir.filePath("ailleurs/loin.rp4");
        writeFile(folder + "/b.RP4", threeRuns());
        writeFile(folder + "/a.rp4", threeRuns());
        writeFile(folder + "/notes.txt", "rien");
        writeFile(elsewhere, threeRuns());
        QVERIFY(!sv::shared::CreateLink(elsewhere, folder).isEmpty());
        // The hand-written link uses the "[Link]" section and "File=" key form, pointing at a file
        // never created.
        writeFile(folder + "/perdu.sl4", "[Link]\nFile=" + m_dir.filePath("disparu.rp4").toUtf8() + "\n");
        // The expected list has the two reports in name order, then the link targets, including
        // the missing one; notes.txt is left out.
        QCOMPARE(
            ReportIndex::reportFilesOfFolder(folder),
            (QStringList{folder + "/a.rp4", folder + "/b.RP4", elsewhere, m_dir.filePath("disparu.rp4")}));
        // From a plain list, only names ending in rp4, in any letter case, are kept, in their
        // given order.
        QCOMPARE(ReportIndex::reportFilesOfList({"/x/a.RP4", "/x/b.sv4", "/x/c.rp4"}),
                 (QStringList{"/x/a.RP4", "/x/c.rp4"}));
    }

    // Years of runs in one file: listed and shown without holding the file.
    void largeReportWithBoundedMemory()
    {
        const QString path = m_dir.filePath("annees.rp4");
        // 3600 runs of 400 copy lines each, every line near 70 bytes, comes to over 100 MB, as
        // checked after writing.
        constexpr int kRuns = 3600;
        // Builds 400 names spread over 37 folders (i % 37), each with a six-digit zero-padded
        // index so the line lengths stay even.
        const QStringList files = [] {
            QStringList names;
            for (int i = 0; i < 400; ++i)
                names << QStringLiteral("/home/ana/Documents/archives/%1/rapport-trimestriel-%2.ods")
                             .arg(i % 37)
                             .arg(i, 6, 10, QLatin1Char('0'));
            return names;
        }();
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("$BEGIN_MULTILOG_FILE\r\n");
            // Each run is written as soon as it is built, so the test never holds the whole file
            // in memory itself.
            for (int run = 0; run < kRuns; ++run) {
                // Copied is 400 − run % 5, errors is run % 5 and processed is 400. Run 3 has 397
                // copied and 3 errors: (397 − 3) / 397 ≈ 99.2 %, the 99 checked below.
                const QString summary =
                    QStringLiteral("@%1|%2|400|01/01/2020|10:00:00|/home/ana|/media/sauve|/|Jour %3")
                        .arg(400 - run % 5)
                        .arg(run % 5)
                        .arg(run);
                QVERIFY(out.write(crlf(runLines(summary, QString::number(run), files))) > 0);
            }
        }
        const qint64 size = QFileInfo(path).size();
        QVERIFY2(size > 100LL * 1000 * 1000, qPrintable(QString::number(size)));

        // Reset the peak so that it measures the indexing alone.
        {
            // On Linux, writing "5" here resets the peak resident size (VmHWM), so the peak read
            // afterwards covers the indexing only. If the file cannot be opened, the test goes on
            // with the older peak.
            QFile clear(QStringLiteral("/proc/self/clear_refs"));
            if (clear.open(QIODevice::WriteOnly))
                clear.write("5");
        }
        const qint64 before = statusKb("VmRSS:");
        QList<ReportRun> runs;
        int progressCalls = 0;
        // Each run is moved into the list as it is found; the progress callback counts its calls.
        QVERIFY(ReportIndex::readRuns(
            path, [&](ReportRun &&run) { runs.append(std::move(run)); },
            [&](qint64 done, qint64 total) {
                ++progressCalls;
                return done <= total;
            }));
        // The peak is read right after indexing, so it includes the list of 3600 runs but not the
        // block read below.
        const qint64 peak = statusKb("VmHWM:");
        QCOMPARE(runs.size(), kRuns);
        QVERIFY(progressCalls > 50); // a window can repaint while a long file is read
        QCOMPARE(runs.last().copyName, QStringLiteral("Jour 3599"));
        QCOMPARE(ReportIndex::successRate(runs.at(3)), 99);
        const QStringList last = RunBlockReader::readBlock(path, runs.last());
        QCOMPARE(last, blockOf("3599", files));
        qInfo("report of %lld bytes, %d runs: resident %lld kB before indexing, peak %lld kB", size, kRuns,
              before, peak);
        // The bound is checked only when both figures could be read. 32 × 1024 kB is 32 MB, under
        // a third of the file's size.
        if (before > 0 && peak > 0)
            QVERIFY2(peak - before < 32 * 1024, "indexing grew the process by more than 32 MB");
    }

    // A report written by the real engine, appending a second run to the first.
    void reportOfTheEngine()
    {
        // Runs the real engine twice on the same job so that the second run is appended to the
        // first in one report inside the reports folder.
        const QString source = m_dir.filePath("moteur/Documents");
        const QString target = m_dir.filePath("moteur/Sauvegardes");
        const QString report = reportsDir() + "/Quotidien.rp4";
        writeFile(source + "/notes.txt", "notes");
        writeFile(source + "/Lettres/courses.txt", "pain, lait");
        const QString job = m_dir.filePath("moteur/Quotidien.sv4");
        // The job writes a full report to the reports folder, where the form will list it, and its
        // description becomes each run's copy name, as checked below.
        writeJob(job, with(copyJob(source, target), {{"ReportOpt/Use", "1"},
                                                     {"ReportOpt/FullLog", "1"},
                                                     {"ReportOpt/LogDates", "0"},
                                                     {"ReportOpt/Percent", "100"},
                                                     {"ReportOpt/Mode", "1"},
                                                     {"ReportOpt/FileName", report},
                                                     {"Infos/Description", "Documents du test"}}));
        // runSvkernel gets a 60000 ms timeout, and the run must finish within it; stderr is
        // printed when it does not.
        SvkernelRun result = runSvkernel({job}, {}, 60000);
        QVERIFY2(result.finished, qPrintable(result.stderrText));
        writeFile(source + "/notes.txt", "notes revues");
        // The changed file gets a modification time a minute ahead, so the second run treats it as
        // newer and copies it alone: 1 copied of 2 processed.
        QFile(source + "/notes.txt")
            .setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        result = runSvkernel({job}, {}, 60000);
        QVERIFY2(result.finished, qPrintable(result.stderrText));

        const QList<ReportRun> runs = ReportIndex::runsOf(report);
        QCOMPARE(runs.size(), 2);
        QCOMPARE((QStringList{runs.at(0).copied, runs.at(0).errors, runs.at(0).processed}),
                 (QStringList{"2", "0", "2"}));
        QCOMPARE((QStringList{runs.at(1).copied, runs.at(1).errors, runs.at(1).processed}),
                 (QStringList{"1", "0", "2"}));
        // Every run must report 100 % and have a block that starts and ends with a bracketed line.
        for (const ReportRun &run : runs) {
            QCOMPARE(run.copyName, QStringLiteral("Documents du test"));
            QCOMPARE(run.source, source);
            QCOMPARE(run.destination, target);
            QCOMPARE(ReportIndex::successRate(run), 100);
            const QStringList block = RunBlockReader::readBlock(report, run);
            QVERIFY2(block.size() >= 2, qPrintable(block.join('\n')));
            QVERIFY(block.first().startsWith('['));
            QVERIFY(block.last().startsWith('['));
        }
        // Each run shows its own copies: the second copied notes.txt alone.
        const QString second = RunBlockReader::readBlock(report, runs.at(1)).join('\n');
        QVERIFY2(second.contains("notes.txt") && !second.contains("courses.txt"), qPrintable(second));

        TReportForm form;
        showForm(form);
        // Three rows: the report file and its two runs.
        QCOMPARE(rowsOf(form).size(), 3);
        QCOMPARE(rowsOf(form).at(0), QStringLiteral("Quotidien.rp4"));
        QTreeWidget *list = listOf(form);
        // Selecting the second run fills the success label and gauge, checked below.
        list->setCurrentItem(list->topLevelItem(0)->child(1));
        QCOMPARE(form.findChild<QLabel *>("lblSuccess")->text(),
                 QStringLiteral("Réussite de la copie : 100 %"));
        QCOMPARE(form.findChild<QProgressBar *>("pbSuccess")->value(), 100);
        // A screenshot is saved only when the environment variable is set; the wait before
        // grabbing lets the view repaint.
        const QString shots = qEnvironmentVariable("SV_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(form.grab().save(shots + "/reports-engine.png"));
        }
    }

    // --- the window -----------------------------------------------------------------------

    void listsFilesAndRuns()
    {
        // The empty report is still listed, with no run rows. The report in the subfolder stays
        // out of the top list until that folder is chosen.
        writeFile(reportsDir() + "/trois.rp4", threeRuns());
        writeFile(reportsDir() + "/vide.rp4", "");
        writeFile(reportsDir() + "/Sous-dossier/cache.rp4", threeRuns());
        TReportForm form;
        showForm(form);
        QCOMPARE(rowsOf(form), (QStringList{"trois.rp4", "  Documents|3|0|3|01/02/2026|10:00:00",
                                            "  Médias|10|2|12|02/02/2026|11:30:00",
                                            "  (Partage.sv4)|0|3|5|03/02/2026|12:45:10", "vide.rp4"}));
        QTreeWidget *list = listOf(form);
        // File rows are bold and run rows are not.
        QVERIFY(list->topLevelItem(0)->font(0).bold());
        QVERIFY(!list->topLevelItem(0)->child(0)->font(0).bold());
        QCOMPARE(form.currentFolder(), reportsDir());
        // The busy flag is cleared once the listing is done.
        QVERIFY(!ConsoleState::instance().busy);
        // The folder tree lists the subfolder; choosing it lists its reports.
        auto *folders = form.findChild<QTreeWidget *>("tvFolders");
        // The single top item is the reports folder, and its one child is the subfolder.
        QTreeWidgetItem *root = folders->topLevelItem(0);
        QCOMPARE(root->childCount(), 1);
        // Emits the signal directly, as a click on the item would, so that the form's handler runs
        // synchronously.
        folders->itemClicked(root->child(0), 0);
        QCOMPARE(form.currentFolder(), reportsDir() + "/Sous-dossier");
        QCOMPARE(rowsOf(form).first(), QStringLiteral("cache.rp4"));
    }

    void showsRun_data()
    {
        // An empty summary in a row means that row's summary label is not checked.
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("block");
        QTest::newRow("all copied")
            << 0 << 100
            << "<b>Documents</b><br>Copie de \"<b>Documents</b>\" vers \"<b>Docs</b>\".<br>"
               "<b>3</b> fichiers copiés, <b>0</b> erreurs le <b>01/02/2026</b> à "
               "<b>10:00:00</b>."
            << blockOf("A", {"a.txt", "b.txt", "c.txt"});
        QTest::newRow("10 copied, 2 errors")
            << 1 << 80
            << "<b>Médias</b><br>Copie de \"<b>Musique.</b>\" vers "
               "\"<b>/media/sauve/</b>\"."
               "<br><b>10</b> fichiers copiés, <b>2</b> erreurs le <b>02/02/2026</b> à <b>11:30:00</b>."
            << blockOf("B", {"photo.jpg"});
        QTest::newRow("none copied, 3 errors") << 2 << 0 << QString() << blockOf("C", {});
    }
    void showsRun()
    {
        QFETCH(int, run);
        QFETCH(int, rate);
        QFETCH(QString, summary);
        QFETCH(QStringList, block);
        writeFile(reportsDir() + "/trois.rp4", threeRuns());
        TReportForm form;
        // The spy is attached before the form is shown so that no status emission is missed.
        QSignalSpy statuses(&form, &TReportForm::statusText);
        showForm(form);
        QTreeWidget *list = listOf(form);
        list->setCurrentItem(list->topLevelItem(0)->child(run));
        // Panel 2 gets "N lignes." once the block has loaded; QTRY waits because loading may take
        // several event-loop passes.
        QTRY_COMPARE(status(statuses, 2), QStringLiteral("%1 lignes.").arg(block.size()));
        auto *viewer = form.findChild<TReportViewer *>("viewer");
        QCOMPARE(viewer->lines(), block);
        QCOMPARE(form.findChild<QProgressBar *>("pbSuccess")->value(), rate);
        QCOMPARE(form.findChild<QLabel *>("lblSuccess")->text(),
                 QStringLiteral("Réussite de la copie : %1 %").arg(rate));
        if (!summary.isEmpty())
            QCOMPARE(form.findChild<QLabel *>("lblSummary")->text(), summary);
        // Panel 0 shows the path of the selected run's file.
        QCOMPARE(status(statuses, 0), reportsDir() + "/trois.rp4");
        viewer->moveCursor(QTextCursor::Down);
        viewer->moveCursor(QTextCursor::Right);
        QCOMPARE(status(statuses, 1), QStringLiteral("2 : 2"));
        // A file row clears what a run showed.
        list->setCurrentItem(list->topLevelItem(0));
        QCOMPARE(viewer->lines(), QStringList());
        QCOMPARE(form.findChild<QLabel *>("lblSummary")->text(), QString());
        QCOMPARE(status(statuses, 0), QString());
        QCOMPARE(status(statuses, 2), QString());
    }

    // A run far longer than one slice comes in while the window goes on, and is whole.
    void longRunLoadsInSlices()
    {
        QStringList files;
        // 70000 copy lines make the block far longer than what is shown on the first pass.
        for (int i = 0; i < 70000; ++i)
            files << QStringLiteral("fichier-%1.txt").arg(i);
        writeFile(reportsDir() + "/long.rp4", crlf(runLines(kRun1, "A", files)));
        TReportForm form;
        QSignalSpy statuses(&form, &TReportForm::statusText);
        showForm(form);
        QTreeWidget *list = listOf(form);
        list->setCurrentItem(list->topLevelItem(0)->child(0));
        auto *viewer = form.findChild<TReportViewer *>("viewer");
        // Checked straight after selection: fewer lines are in the viewer than files, so the rest
        // must arrive through later event-loop passes.
        QVERIFY(viewer->lineCount() < files.size()); // the rest comes later
        // The count adds 2 for the bracketed start and end lines around the 70000 copy lines.
        QTRY_COMPARE(status(statuses, 2), QStringLiteral("%1 lignes.").arg(files.size() + 2));
        QCOMPARE(viewer->lines(), blockOf("A", files));
    }

    // "LoadReport": the reports handed over are shown once; the next rebuild lists the folder.
    void pendingListShownOnce()
    {
        writeFile(reportsDir() + "/dossier.rp4", threeRuns());
        const QString handed = m_dir.filePath("remis/remis.rp4");
        writeFile(handed, crlf(runLines(kRun2, "B", {})));
        // Among the handed-over names, only the existing report is expected in the list; the job
        // file and the missing report do not appear.
        ConsoleState::instance().pendingReports = {handed, m_dir.filePath("remis/job.sv4"),
                                                   m_dir.filePath("remis/absent.rp4")};
        // With list mode set, the form shows the pending reports instead of the folder. Both the
        // flag and the list are consumed by the first listing, as the checks below show.
        ConsoleState::instance().reportListMode = true;
        TReportForm form;
        showForm(form);
        QCOMPARE(rowsOf(form), (QStringList{"remis.rp4", "  Médias|10|2|12|02/02/2026|11:30:00"}));
        QVERIFY(!ConsoleState::instance().reportListMode);
        QVERIFY(ConsoleState::instance().pendingReports.isEmpty());
        // Refresh only marks the list as invalidated; the rebuild is called here directly to list
        // the folder again.
        action(form, "acRefresh")->trigger();
        QVERIFY(form.isInvalidated());
        form.rebuildTree(form.currentFolder());
        QCOMPARE(rowsOf(form).first(), QStringLiteral("dossier.rp4"));
        // Four rows: dossier.rp4 and its three runs. The handed-over report is not in the folder.
        QCOMPARE(rowsOf(form).size(), 4);
    }

    void deleteReport_data()
    {
        // When no warning is shown, the answer is NoButton because no box is expected and none is
        // queued.
        QTest::addColumn<bool>("warn");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("warned, yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("warned, no") << true << int(QMessageBox::No) << false;
        QTest::newRow("not warned") << false << int(QMessageBox::NoButton) << true;
    }
    void deleteReport()
    {
        QFETCH(bool, warn);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        sv::shared::writeSetting(sv::shared::Setting::WarnOnDeleteReport, warn);
        const QString report = reportsDir() + "/trois.rp4";
        writeFile(report, threeRuns());
        writeFile(reportsDir() + "/autre.rp4", threeRuns());
        // Each report gets a link in the "Liens" subfolder; only the link to the deleted report is
        // expected to disappear with it.
        const QString link = sv::shared::CreateLink(report, reportsDir() + "/Liens");
        const QString otherLink =
            sv::shared::CreateLink(reportsDir() + "/autre.rp4", reportsDir() + "/Liens");
        QVERIFY(!link.isEmpty() && !otherLink.isEmpty());
        TReportForm form;
        showForm(form);
        QTreeWidget *list = listOf(form);
        QTreeWidgetItem *fileRow = list->findItems("trois.rp4", Qt::MatchExactly).value(0);
        QVERIFY(fileRow);
        // A run row stands for its whole file.
        list->setCurrentItem(fileRow->child(1));
        list->setFocus();
        // The answer is queued only when a box is expected, since cleanup fails on any answer left
        // unused.
        if (warn)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        // The Delete key goes to the window, and the list holds the focus.
        QTest::keyClick(form.windowHandle(), Qt::Key_Delete);
        QCOMPARE(MessageBox::shown().size(), warn ? 1 : 0);
        if (warn)
            QCOMPARE(MessageBox::shown().at(0).text, "Supprimer le rapport \"" + report + "\" ?");
        QCOMPARE(QFileInfo::exists(report), !deleted);
        QCOMPARE(QFileInfo::exists(link), !deleted);
        QVERIFY(QFileInfo::exists(otherLink));
        QVERIFY(QFileInfo::exists(reportsDir() + "/autre.rp4"));
        // The list is invalidated only when a file was deleted.
        QCOMPARE(form.isInvalidated(), deleted);
        if (deleted) {
            form.rebuildTree(form.currentFolder());
            // After the rebuild, autre.rp4 and its three runs are the only rows; the Liens folder
            // adds none.
            QCOMPARE(rowsOf(form).first(), QStringLiteral("autre.rp4"));
            QCOMPARE(rowsOf(form).size(), 4);
        }
    }

    void saveShownText()
    {
        writeFile(reportsDir() + "/trois.rp4", threeRuns());
        // The chosen path has no extension, so the ".txt" expected below must have been added by
        // the form.
        const QString saved = m_dir.filePath("export/run");
        QDir().mkpath(m_dir.filePath("export"));
        QStringList titles;
        // The override records each title it is called with and returns the prepared path in place
        // of a real dialog.
        setDialog(&TReportForm::Dialogs::saveFile, [&](const QString &title, const QString &) {
            titles << title;
            return saved;
        });
        TReportForm form;
        showForm(form);
        QTreeWidget *list = listOf(form);
        list->setCurrentItem(list->topLevelItem(0)->child(0));
        action(form, "acSaveAs")->trigger();
        QCOMPARE(titles, QStringList{"Enregistrer sous..."});
        // The default extension is added.
        QCOMPARE(readFileOrMissing(saved + ".txt"),
                 (blockOf("A", {"a.txt", "b.txt", "c.txt"}).join('\n') + '\n').toUtf8());
        // Nothing but the file itself is left beside it.
        QCOMPARE(QDir(m_dir.filePath("export")).entryList(QDir::Files), QStringList{"run.txt"});
    }

    void importCopies()
    {
        // Of the four names chosen, one is new, one collides and will be overwritten, one collides
        // and will be kept, and one does not exist.
        const QString outside = m_dir.filePath("import");
        writeFile(outside + "/nouveau.rp4", threeRuns());
        writeFile(outside + "/existant.rp4", crlf(runLines(kRun2, "B", {})));
        writeFile(outside + "/refuse.rp4", crlf(runLines(kRun2, "B", {})));
        writeFile(reportsDir() + "/existant.rp4", "ancien");
        writeFile(reportsDir() + "/refuse.rp4", "garde");
        setDialog(&TReportForm::Dialogs::openFiles, [&](const QString &, const QString &) {
            return QStringList{outside + "/nouveau.rp4", outside + "/existant.rp4", outside + "/refuse.rp4",
                               outside + "/absent.rp4"};
        });
        TReportForm form;
        showForm(form);
        // The answers are used in order: Yes to overwrite existant.rp4, No to keep refuse.rp4, and
        // Ok for the closing summary. The missing file adds no box, which makes three boxes in
        // all.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        MessageBox::setNextAnswer(QMessageBox::No);
        MessageBox::setNextAnswer(QMessageBox::Ok);
        action(form, "acImportCopy")->trigger();
        const auto shown = MessageBox::shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).text, QStringLiteral("Un fichier du nom de \"existant.rp4\" existe déjà dans le "
                                                  "répertoire courant.\nEcraser ?"));
        // The summary lists only the two reports actually copied, in the order chosen.
        QCOMPARE(shown.at(2).text,
                 QStringLiteral("Les rapports importés avec succès sont :\n\nnouveau.rp4\nexistant.rp4"));
        QCOMPARE(readFile(reportsDir() + "/nouveau.rp4"), threeRuns());
        QCOMPARE(readFile(reportsDir() + "/existant.rp4"), crlf(runLines(kRun2, "B", {})));
        // The refused import leaves the existing file's bytes untouched.
        QCOMPARE(readFile(reportsDir() + "/refuse.rp4"), QByteArray("garde"));
        // The list is read again at once.
        QVERIFY(rowsOf(form).contains("nouveau.rp4"));
    }

    void importLink()
    {
        const QString outside = m_dir.filePath("lien/ailleurs.rp4");
        writeFile(outside, threeRuns());
        // The override returns the outside report as if the user had picked it.
        setDialog(&TReportForm::Dialogs::openFile, [&](const QString &, const QString &) { return outside; });
        TReportForm form;
        showForm(form);
        action(form, "acImportLink")->trigger();
        // The link file takes the report's base name with an upper-case ".SL4" extension in the
        // reports folder and points at the outside file.
        QCOMPARE(sv::shared::ReadLinkTarget(reportsDir() + "/ailleurs.SL4"), outside);
        QVERIFY(form.isInvalidated());
        form.rebuildTree(form.currentFolder());
        // The list shows the target's name, not the link's, together with its three runs.
        QCOMPARE(rowsOf(form).size(), 4);
        QCOMPARE(rowsOf(form).first(), QStringLiteral("ailleurs.rp4"));
    }

    void fontSizeLimits_data()
    {
        // The cases show that the font height moves one point per command within 3 to 50 and stays
        // put at either end.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("size");
        QTest::newRow("larger") << 8 << "acLarger" << 9;
        QTest::newRow("larger at 49") << 49 << "acLarger" << 50;
        QTest::newRow("larger at 50 beeps") << 50 << "acLarger" << 50;
        QTest::newRow("smaller") << 8 << "acSmaller" << 7;
        QTest::newRow("smaller at 4") << 4 << "acSmaller" << 3;
        QTest::newRow("smaller at 3 beeps") << 3 << "acSmaller" << 3;
        // A stored 500 ends at 50 after one step larger.
        QTest::newRow("stored size out of range") << 500 << "acLarger" << 50;
    }
    void fontSizeLimits()
    {
        QFETCH(int, stored);
        QFETCH(QString, command);
        QFETCH(int, size);
        // The stored height is written before the form is built, so the form starts from it.
        sv::shared::writeSetting(sv::shared::Setting::ReportFontHeight, stored);
        TReportForm form;
        showForm(form);
        action(form, command)->trigger();
        // Both the form's value and the viewer's point size must follow the command.
        QCOMPARE(form.reportFontHeight(), size);
        QCOMPARE(form.findChild<TReportViewer *>("viewer")->pointSize(), size);
    }

    void fontKeys()
    {
        TReportForm form;
        showForm(form);
        auto *viewer = form.findChild<TReportViewer *>("viewer");
        viewer->setFocus();
        QTest::keyClick(form.windowHandle(), Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(form.windowHandle(), Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(form.windowHandle(), Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(form.reportFontHeight(), 9);
        // Another view and back: the size chosen stays.
        form.hide();
        form.show();
        QCOMPARE(form.reportFontHeight(), 9);
        QCOMPARE(viewer->pointSize(), 9);
    }

    // The main window saves the size on close even when the view was never shown: it must be
    // the stored one, not a default.
    void storedFontSizeKeptWithoutShowing()
    {
        sv::shared::writeSetting(sv::shared::Setting::ReportFontHeight, 12);
        // The form is never shown, yet the height it reports is the stored 12.
        const TReportForm form;
        QCOMPARE(form.reportFontHeight(), 12);
    }

    void newFolderAndRename()
    {
        writeFile(reportsDir() + "/Hebdo/semaine.rp4", threeRuns());
        QString answer = "Mensuel";
        // The override answers only the folder-name prompt with the current value of answer, and
        // cancels any other prompt by returning false.
        setDialog(&TReportForm::Dialogs::inputText,
                  [&](const QString &title, const QString &label, QString *text) {
                      if (title != "Sarvio" || label != "Nom du dossier")
                          return false;
                      *text = answer;
                      return true;
                  });
        TReportForm form;
        showForm(form);
        action(form, "acNewFolder")->trigger();
        QVERIFY(QFileInfo(reportsDir() + "/Mensuel").isDir());
        auto *folders = form.findChild<QTreeWidget *>("tvFolders");
        QTreeWidgetItem *root = folders->topLevelItem(0);
        // The existing Hebdo comes first and the new folder second.
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(1)->text(0), QStringLiteral("Mensuel"));
        // A name that is not one folder name is refused.
        answer = "a/b";
        MessageBox::setNextAnswer(QMessageBox::Ok);
        action(form, "acNewFolder")->trigger();
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(!QFileInfo::exists(reportsDir() + "/a"));

        // Renamed in place; the reports folder itself cannot be.
        QVERIFY(!(root->flags() & Qt::ItemIsEditable));
        // Subfolders are editable in place, while the root item is not.
        QTreeWidgetItem *hebdo = root->child(0);
        QVERIFY(hebdo->flags() & Qt::ItemIsEditable);
        folders->itemClicked(hebdo, 0);
        QCOMPARE(form.currentFolder(), reportsDir() + "/Hebdo");
        // Editing the item's text renames the folder on disk, moves the current folder to the new
        // name and invalidates the list.
        hebdo->setText(0, "Semaines");
        QVERIFY(QFileInfo(reportsDir() + "/Semaines/semaine.rp4").isFile());
        QVERIFY(!QFileInfo::exists(reportsDir() + "/Hebdo"));
        QCOMPARE(form.currentFolder(), reportsDir() + "/Semaines");
        QVERIFY(form.isInvalidated());
        // Renaming onto an existing folder never replaces it.
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::Ok);
        // Renaming onto an existing folder shows a message, leaves both folders as they were and
        // puts the old text back on the item.
        hebdo->setText(0, "Mensuel");
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY(QFileInfo(reportsDir() + "/Semaines/semaine.rp4").isFile());
        QCOMPARE(hebdo->text(0), QStringLiteral("Semaines"));
    }

    void columnLayoutKept()
    {
        {
            // The first form checks the default widths (200, 75, 100), then changes a width and
            // moves column 4 to visual position 1. Its layout is written when it is destroyed at
            // the end of the block.
            TReportForm form;
            showForm(form);
            QHeaderView *header = listOf(form)->header();
            QCOMPARE(header->sectionSize(0), 200);
            QCOMPARE(header->sectionSize(1), 75);
            QCOMPARE(header->sectionSize(4), 100);
            header->resizeSection(0, 260);
            header->moveSection(4, 1);
        }
        // The layout file exists once the form is gone and lies in the configuration folder.
        QVERIFY(QFileInfo(TReportForm::columnLayoutPath()).isFile());
        QVERIFY(TReportForm::columnLayoutPath().startsWith(sv::shared::GetConfigDir()));
        {
            TReportForm form;
            showForm(form);
            QHeaderView *header = listOf(form)->header();
            QCOMPARE(header->sectionSize(0), 260);
            QCOMPARE(header->visualIndex(4), 1);
        }
        // A damaged file leaves the default layout.
        writeFile(TReportForm::columnLayoutPath(), "pas une disposition");
        // A file that is not a layout leaves column 0 at its default 200.
        TReportForm form;
        showForm(form);
        QCOMPARE(listOf(form)->header()->sectionSize(0), 200);
    }

    // The layout file comes from the disc: whatever it holds, the view opens with the default
    // layout when it is not a layout (the two files kept here once crashed the view, or made it
    // ask for gigabytes, when they were handed to the header's binary state reader).
    void damagedColumnLayoutLeavesDefault_data()
    {
        // Two rows come from binary fixture files, and the others are "Order=" and "Widths=" lines
        // with CRLF.
        QTest::addColumn<QByteArray>("content");
        const auto fixture = [](const char *name) {
            QFile file(QStringLiteral(SV_TEST_DATA_DIR "/fixtures/") + QLatin1String(name));
            // A fixture that cannot be read gives an empty array, which the test then refuses.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTest::newRow("binary state that crashed") << fixture("column-layout-crash.cln");
        QTest::newRow("binary state asking for gigabytes") << fixture("column-layout-huge.cln");
        // Column 0 appears twice, so the order is not a permutation of the six columns.
        QTest::newRow("order not a permutation")
            << QByteArray("Order=0,0,1,2,3,4\r\nWidths=260,75,75,75,100,75\r\n");
        // Seven entries for a list of six columns.
        QTest::newRow("order of another list")
            << QByteArray("Order=0,1,2,3,4,5,6\r\nWidths=260,75,75,75,100,75\r\n");
        // The last width, 99999999, is beyond any bound.
        QTest::newRow("width out of bounds")
            << QByteArray("Order=0,4,1,2,3,5\r\nWidths=260,75,75,75,100,99999999\r\n");
        QTest::newRow("width missing") << QByteArray("Order=0,4,1,2,3,5\r\n");
    }

    void damagedColumnLayoutLeavesDefault()
    {
        QFETCH(QByteArray, content);
        // An empty content means a fixture was not found, so the test fails rather than checking
        // nothing.
        QVERIFY(!content.isEmpty());
        writeFile(TReportForm::columnLayoutPath(), content);
        TReportForm form;
        showForm(form);
        QHeaderView *header = listOf(form)->header();
        QCOMPARE(header->sectionSize(0), 200);
        QCOMPARE(header->sectionSize(4), 100);
        // Every column must sit at its own visual index, which is the default order.
        for (int column = 0; column < header->count(); ++column)
            QCOMPARE(header->visualIndex(column), column);
    }

    // "&Annuler" while the files load stops the listing and asks the console to end.
    void cancelEndsTheConsole()
    {
        writeFile(reportsDir() + "/a.rp4", threeRuns());
        writeFile(reportsDir() + "/b.rp4", threeRuns());
        TReportForm form;
        QSignalSpy quit(&form, &TReportForm::quitRequested);
        // The zero-delay timer fires during the event processing of rebuildTree, while the loading
        // dialog is up, and clicks its cancel button there.
        QTimer::singleShot(0, &form, [&] {
            auto *cancel = form.findChild<QPushButton *>("btnCancel");
            QVERIFY(cancel && cancel->isVisible());
            const QString shots = qEnvironmentVariable("SV_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                QVERIFY(cancel->window()->grab().save(shots + "/loading.png"));
            cancel->click();
        });
        // rebuildTree returns only after the cancel has been handled, so the checks below see the
        // final state.
        form.rebuildTree();
        // Exactly one request to end the console, an empty list, the busy flag cleared and the
        // cancel button hidden.
        QCOMPARE(quit.count(), 1);
        QCOMPARE(listOf(form)->topLevelItemCount(), 0);
        QVERIFY(!ConsoleState::instance().busy);
        QVERIFY(!form.findChild<QPushButton *>("btnCancel")->isVisible());
    }

    // The view, as a user sees it, for a look by eye (written when SV_SCREENSHOT_DIR is set).
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR");
        // The test is skipped, not failed, when no screenshot folder is set.
        if (folder.isEmpty())
            QSKIP("SV_SCREENSHOT_DIR not set");
        writeFile(reportsDir() + "/trois.rp4", threeRuns());
        writeFile(reportsDir() + "/Hebdo/semaine.rp4", threeRuns());
        TReportForm form;
        showForm(form);
        QTreeWidget *list = listOf(form);
        // The second run of the first file is selected so that the summary, the gauge and the
        // viewer are all filled.
        list->setCurrentItem(list->topLevelItem(0)->child(1));
        QTest::qWait(200);
        QVERIFY(form.grab().save(folder + "/reports.png"));
    }
};

// Builds the application object and runs each private slot as a test, with init before and cleanup
// after each one.
QTEST_MAIN(TestConsoleReports)
#include "TestConsoleReports.moc"

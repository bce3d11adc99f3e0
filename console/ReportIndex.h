#pragma once

// Report files (".rp4") as the reports explorer sees them: a list of runs, each opened by its
// summary line "@copied|errors|processed|date|time|sources|target|folder|copy name", followed by
// that run's text. A file may hold years of runs (a hundred megabytes and more), so nothing here
// holds a file: the runs are found by streaming through it once, each remembers the byte offset of
// its summary line, and the text of one run is read from that offset in slices.
//
// Encoding: the engine writes UTF-8 with "\r\n"; files of the Windows version are cp1252. Each
// line is taken as UTF-8 when it is well-formed UTF-8, and as cp1252 otherwise, which reads both
// without looking at the whole file first.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sv::console {

// One run of a report file.
struct ReportRun
{
    // Byte offset of the summary line in the file; -1 when unknown.
    qint64 offset = -1;
    // The summary line as read (without its line break).
    QString summaryLine;
    // The fields, as read.
    QString copied;
    QString errors;
    QString processed;
    QString date;
    QString time;
    QString source;
    QString destination;
    QString folder; // the engine's current folder at the end of the run; not shown
    QString copyName;
};

// A line longer than this is cut when read: a hostile or broken file (a gigabyte without a line
// break) must not fill the memory. Real report lines are far shorter.
inline constexpr qsizetype kMaxReportLineBytes = 64 * 1024;

class ReportIndex
{
public:
    // A line of at least two characters that starts with "@".
    static bool isSummaryLine(const QString &line);
    // Splits a summary line into its fields at the vertical bars. Nothing escapes a bar inside a
    // field, so a copy name holding one spans the rest of the line; missing fields stay empty.
    static ReportRun parseSummaryLine(const QString &line, qint64 offset = -1);
    // The summary line rebuilt from the fields with the engine's pattern.
    static QString rebuildSummaryLine(const ReportRun &run);
    // One line of a report file: UTF-8 when well-formed, cp1252 otherwise; a final "\r" dropped.
    static QString decodeLine(QByteArray bytes);

    // The counter when it is an integer, "0" otherwise.
    static QString checkedCounter(const QString &text);
    // The success gauge (0..100) of a run, non-numeric counters counting as 0: nothing processed
    // is a full success; otherwise the share of errors among the files copied is taken off.
    static int successRate(const QString &copied, const QString &errors, const QString &processed);
    static int successRate(const ReportRun &run)
    {
        return successRate(run.copied, run.errors, run.processed);
    }
    // "Réussite de la copie : %d %"
    static QString successText(int rate);
    // The rich text of the summary panel; the fields are escaped, a report is not trusted to
    // carry markup.
    static QString summaryHtml(const ReportRun &run);

    // --- files --------------------------------------------------------------------------------
    // Opens a regular file for reading, by the bytes of its name (a name that is not UTF-8 still
    // opens); a FIFO or a device is refused rather than waited on.
    [[nodiscard]] static bool openForReading(const QString &path, QFile &file, QString *error = nullptr);
    static bool isRegularFile(const QString &path);
    // The report files a folder shows: each ".rp4" file, and the target of each ".sl4" link
    // (either extension in any case), in the order of their names.
    static QStringList reportFilesOfFolder(const QString &folder);
    // The entries of a list that name report files (".rp4", any case), in their order.
    static QStringList reportFilesOfList(const QStringList &files);

    // Streams through a report file and hands over each run as it is found. `progress` is called
    // now and then with the bytes read and the file's size; when it answers false the reading
    // stops and readRuns() answers false with an empty `error`. False with a French text in
    // `error` when the file cannot be read.
    using RunFound = std::function<void(ReportRun &&run)>;
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    static bool readRuns(const QString &path, const RunFound &found, const Progress &progress = {},
                         QString *error = nullptr);
    // The runs of a file at once (for tests and small files).
    static QList<ReportRun> runsOf(const QString &path, QString *error = nullptr);
};

// Reads the block of one run: from its summary line, the first line starting with "[" (the
// bracketed start line) to the next one (the bracketed end line), both included, lines of one
// character or less skipped. The run's summary line is looked for at its offset first; when the
// file has changed since it was listed (the line is no longer there), it is searched from the
// start of the file. The block also ends where the next run begins, so a run whose text lacks
// its bracketed lines never shows another run's lines.
//
// The reading goes in slices (readSome) so that a window can show a long block without freezing.
class RunBlockReader
{
public:
    RunBlockReader(const QString &path, const ReportRun &run);
    ~RunBlockReader();
    RunBlockReader(const RunBlockReader &) = delete;
    RunBlockReader &operator=(const RunBlockReader &) = delete;

    // False with a French text in `error` when the file cannot be read.
    [[nodiscard]] bool open(QString *error = nullptr);
    // Reads at most `maxLinesRead` lines of the file and appends the lines of the block among
    // them to `lines`. True while there is more to read.
    bool readSome(QStringList *lines, int maxLinesRead = 20000);
    bool atEnd() const;
    // True once the run's summary line was found (at its offset or by the search).
    bool runFound() const;

    // The whole block at once.
    static QStringList readBlock(const QString &path, const ReportRun &run, QString *error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace sv::console

#pragma once

#include "CopyHooks.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sv::engine {

class EngineUi;
struct TCopySummary;
struct TDuvarelRec;

// The copy report of a run. The copy engine hands it every report line; the writer keeps the
// lines its level keeps, formatted as they will be written (date prefix, brackets around the
// start and end lines). When the copy ends, finish() puts the closing header in front, decides
// from the success rate whether the report is kept, writes or appends it to the job's report file
// and mails it. The finished text is left in the record's report lines
// (rec.options.report.lines), which is what offerReport() shows at the end of the run.
//
// Report files are written in UTF-8 with "\r\n" line breaks through a temporary file renamed
// over the old one, so a crash or a full disc never costs the earlier runs of a multi-report file.
// Appending copies the old file into the temporary one block by block: a report of many runs is
// never held in memory. An old file that is not UTF-8 (written by the Windows version, cp1252) is
// converted on the way, so the file keeps one encoding.
class CopyReport : public ReportSink
{
public:
    // `ui` shows the mail's wait window and its error box; null means EngineUi::instance().
    explicit CopyReport(EngineUi *ui = nullptr);

    void addLine(const TDuvarelRec &rec, const QString &text, ReportLineKind kind) override;
    // The copy engine's trace lines go to the run's trace (TraceConsole.h).
    void trace(const TDuvarelRec &rec, const QString &text, TraceKind kind) override;
    void finish(TDuvarelRec &rec, const QString &closing) override;

    // --- the pieces, public for the tests ---------------------------------------------------

    // A kept line as it is stored: with log dates "  <date time> : " in front; the start and end
    // lines trimmed and put between "[" and "]".
    static QString formatLine(const QString &text, ReportLineKind kind, bool logDates, const QDateTime &now);
    // Kinds 0, 5, 6 and warnings stand between blank lines.
    static bool isFramed(ReportLineKind kind)
    {
        return kind == ReportLineKind::Plain || kind == ReportLineKind::End ||
               kind == ReportLineKind::Begin || kind == ReportLineKind::Warning;
    }
    // The header put in front of the collected lines.
    static QStringList closingHeader(const QString &closing, const QDateTime &now);
    // The report is kept only when the threshold is greater than or equal to the success rate.
    static bool shouldSave(int threshold, double successRate);
    // "@copied|errors|processed|dd/mm/yyyy|hh:nn:ss|sources|target|folder|description"; no field
    // is escaped, so a "|" inside the description makes it span the rest of the line.
    static QString summaryLine(const TCopySummary &summary, const QDateTime &now);
    // A bare file name lies in the user's reports folder; a path is kept as it is.
    static QString reportFilePath(const QString &fileName);
    // Writes (overwrite) or appends one run to a report file; the folder is made with its parents.
    // False with a French text in `error` when the file could not be written; the old file is
    // then untouched.
    [[nodiscard]] static bool writeReportFile(const QString &path, const QString &summary,
                                              const QStringList &text, bool overwrite,
                                              QString *error = nullptr);

    // Adds lines at the end of an existing report file (the note of a mail that was not sent),
    // through a temporary file like every other write.
    [[nodiscard]] static bool appendToReportFile(const QString &path, const QStringList &lines,
                                                 QString *error = nullptr);
    // The note a run's report gets when its mail could not be sent.
    static QString mailNotSentLine(const QString &reason);

    static const QString kMultiLogMarker; // "$BEGIN_MULTILOG_FILE"
    static const QString kStars;          // 55 asterisks

private:
    EngineUi *m_ui = nullptr;
};

// The offer at the end of the run: only when the report is on and shown at the end; with
// ask-before-showing the question "Souhaitez vous visualiser le rapport de copie ?" comes first.
// Then the report window shows the record's report lines.
void offerReport(const TDuvarelRec &rec, EngineUi &ui);

} // namespace sv::engine

/*
 * Collects a run's report lines as the copy engine produces them, then at the end assembles the
 * full report text, stores it in the record, writes it to a report file and can mail it. addLine()
 * formats each accepted line as it arrives. finish() must come last: it empties the collected
 * lines after moving them into rec.options.report.lines, which offerReport() then shows. Every
 * file write goes through QSaveFile, and the old report is streamed into the new temporary file
 * (converted from cp1252 when it is not UTF-8), so a failed write leaves the old file as it was.
 */
#include "CopyReport.h"

#include "DuvarelRec.h"
#include "EngineUi.h"
#include "ReportMail.h"
#include "TraceConsole.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

namespace sv::engine {

const QString CopyReport::kMultiLogMarker = QStringLiteral("$BEGIN_MULTILOG_FILE");
const QString CopyReport::kStars = QString(55, QLatin1Char('*'));

namespace {

// The block size for both the UTF-8 check and the copy, so neither holds a multi-run report in
// memory.
constexpr qint64 kCopyBlock = 64 * 1024;
// Every written line ends with CR LF whatever the platform.
const QByteArray kLineBreak = QByteArrayLiteral("\r\n");

// The first character of a regional date or time format that is not part of a field: the
// separator the user's region puts between day, month and year (or hours, minutes, seconds).
QChar regionalSeparator(const QString &format, QChar fallback)
{
    // Letters (fields), quoted text and spaces are skipped: "dd/MM/yyyy" gives '/', "dd.MM.yy"
    // gives '.', and "d MMMM yyyy" has no separator, so the fallback is used.
    for (const QChar c : format) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    }
    return fallback;
}

// True when the bytes end inside a UTF-8 sequence (a lead byte without all its continuation
// bytes).
bool endsInsideSequence(const QByteArray &tail)
{
    // `seen` counts the bytes examined from the end, at most four, the longest UTF-8 sequence. For
    // example, a tail ending E2 82 sees the continuation 82, then the lead E2 with length 3 > 2
    // seen, so it returns true; E2 82 AC gives 3 > 3, so it returns false.
    for (qsizetype i = tail.size() - 1, seen = 1; i >= 0 && seen <= 4; --i, ++seen) {
        const auto b = static_cast<unsigned char>(tail.at(i));
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > seen;
    }
    return false;
}

// True when the whole file is well-formed UTF-8, read block by block.
bool fileIsUtf8(QFile &file)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QByteArray last;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kCopyBlock);
        if (block.isEmpty())
            break;
        // decode() converts only when its result becomes a string.
        const QString decoded = decoder.decode(block);
        if (decoder.hasError())
            return false;
        // Four bytes are enough to hold the lead byte of a sequence cut at the end of the file.
        last = block.right(4);
    }
    // The decoder waits for the rest of a sequence cut by the end of the file: that is an error.
    return !endsInsideSequence(last) && file.error() == QFileDevice::NoError;
}

// Copies the old report into `out`, converting a cp1252 file to UTF-8; `endsWithBreak` tells
// whether its last byte was a line feed.
bool copyOldReport(const QString &path, QSaveFile &out, bool *endsWithBreak, QString *error)
{
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Impossible de lire le rapport \"%1\" : %2").arg(path, old.errorString());
        return false;
    }
    // The whole file is scanned for its encoding before any byte is copied, which is why the seek
    // back to the start is needed.
    const bool utf8 = fileIsUtf8(old);
    if (!old.seek(0)) {
        *error = QStringLiteral("Impossible de lire le rapport \"%1\" : %2").arg(path, old.errorString());
        return false;
    }
    // Starting at '\n' makes an empty old file count as ending with a line break, so no extra
    // break is written after it.
    char last = '\n';
    while (!old.atEnd()) {
        QByteArray block = old.read(kCopyBlock);
        if (block.isEmpty())
            break;
        // The last byte is taken before conversion; a line feed is the same single byte in both
        // encodings.
        last = block.back();
        // cp1252 maps byte by byte, so a block boundary never cuts a character.
        if (!utf8)
            block = platform::fromCp1252(block).toUtf8();
        if (out.write(block) != block.size()) {
            *error =
                QStringLiteral("Impossible d'écrire le rapport \"%1\" : %2").arg(path, out.errorString());
            return false;
        }
    }
    // A failed read also ends the loop through an empty block, so the device's error is checked
    // before success is reported.
    if (old.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Impossible de lire le rapport \"%1\" : %2").arg(path, old.errorString());
        return false;
    }
    *endsWithBreak = last == '\n';
    return true;
}

} // namespace

CopyReport::CopyReport(EngineUi *ui) : m_ui(ui) {}

QString CopyReport::formatLine(const QString &text, ReportLineKind kind, bool logDates, const QDateTime &now)
{
    QString line = text;
    // Trimming below also removes the two leading spaces of the date prefix, so a Begin line
    // becomes "[<date> : text]" while other kinds keep "  <date> : text".
    if (logDates)
        line = QStringLiteral("  %1 : %2").arg(shared::FormatStoredDateTime(now), line);
    if (kind == ReportLineKind::End || kind == ReportLineKind::Begin)
        line = QLatin1Char('[') + line.trimmed() + QLatin1Char(']');
    return line;
}

void CopyReport::addLine(const TDuvarelRec &rec, const QString &text, ReportLineKind kind)
{
    if (text.isEmpty() || !accepts(rec, kind))
        return;
    // The timestamp is taken when the line arrives, not when the report is written.
    lines.append(ReportLine{formatLine(text, kind, rec.options.report.logDates, Clock::now()), kind});
}

void CopyReport::trace(const TDuvarelRec &rec, const QString &text, TraceKind kind)
{
    engine::trace(rec, text, kind);
}

QStringList CopyReport::closingHeader(const QString &closing, const QDateTime &now)
{
    QStringList header;
    // Four lines: stars, title, the generation date in the locale's long wording, stars. A
    // non-empty closing text adds a second star-framed block, giving seven lines.
    header << kStars << QStringLiteral("Rapport de copie Sarvio")
           << QStringLiteral("Généré le %1")
                  .arg(QLocale().toString(now, QStringLiteral("dddd d MMMM yyyy 'à' hh:mm:ss")))
           << kStars;
    if (!closing.isEmpty())
        header << kStars << closing << kStars;
    return header;
}

bool CopyReport::shouldSave(int threshold, double successRate)
{
    // With the default threshold of 100, any rate up to 100 saves the report; with a threshold of
    // 50, a rate of 80 does not.
    return static_cast<double>(threshold) >= successRate;
}

QString CopyReport::summaryLine(const TCopySummary &summary, const QDateTime &now)
{
    const QLocale locale;
    // The separators follow the user's region, but the field order stays day, month, year and
    // hours, minutes, seconds.
    const QChar dateSep = regionalSeparator(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    const QChar timeSep = regionalSeparator(locale.timeFormat(QLocale::LongFormat), QLatin1Char(':'));
    const QString date = now.toString(QStringLiteral("dd%1MM%1yyyy").arg(dateSep));
    const QString time = now.toString(QStringLiteral("hh%1mm%1ss").arg(timeSep));
    const QString description = summary.description.isEmpty()
                                    ? QLatin1Char('(') + summary.jobFileName + QLatin1Char(')')
                                    : summary.description;
    // Example: 3 copied, 1 error and 4 processed start the line with "@3|1|4|". An empty
    // description becomes the job file name in parentheses.
    return QStringLiteral("@%1|%2|%3|")
               .arg(summary.filesCopied)
               .arg(summary.errors)
               .arg(summary.filesProcessed) +
           QStringList{date,
                       time,
                       shared::ListToSentence(summary.sources),
                       summary.target,
                       summary.currentFolder,
                       description}
               .join(QLatin1Char('|'));
}

QString CopyReport::reportFilePath(const QString &fileName)
{
    const QString name = fileName.trimmed();
    // An empty name stays empty, which makes finish() skip the file; "rapport.txt" becomes
    // "<reports dir>/rapport.txt".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return name;
    return shared::GetReportsDir() + QLatin1Char('/') + name;
}

bool CopyReport::writeReportFile(const QString &path, const QString &summary, const QStringList &text,
                                 bool overwrite, QString *error)
{
    QString localError;
    // A null `error` sends the messages to a local string, so the code below needs no null checks.
    QString &err = error ? *error : localError;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        err = QStringLiteral("Impossible de créer le dossier du rapport \"%1\".").arg(info.absolutePath());
        return false;
    }
    // An empty file holds no earlier run: it is started afresh, marker included.
    const bool append = !overwrite && info.isFile() && info.size() > 0;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        err = QStringLiteral("Impossible d'écrire le rapport \"%1\" : %2").arg(path, out.errorString());
        return false;
    }
    bool ok = true;
    // After the first failed write, every later put() does nothing, so one check of `ok` after the
    // loop covers all the lines.
    auto put = [&](const QString &line) {
        if (!ok)
            return;
        const QByteArray bytes = line.toUtf8() + kLineBreak;
        ok = out.write(bytes) == bytes.size();
    };

    // Three layouts: appending copies the old runs and adds a blank line; a new or empty file
    // without overwrite starts with the multi-log marker; overwrite writes only the summary and
    // the text, without the marker.
    if (append) {
        bool endsWithBreak = true;
        // QSaveFile writes to a temporary file, so the old report can still be read at `path`
        // while it is copied into `out`.
        if (!copyOldReport(path, out, &endsWithBreak, &err)) {
            out.cancelWriting();
            return false;
        }
        if (!endsWithBreak)
            ok = out.write(kLineBreak) == kLineBreak.size();
        put(QString()); // the line break between two runs
    } else if (!overwrite) {
        put(kMultiLogMarker);
    }
    put(summary);
    for (const QString &line : text)
        put(line);
    // cancelWriting() drops the temporary file, so the old report stays unchanged.
    if (!ok) {
        err = QStringLiteral("Impossible d'écrire le rapport \"%1\" : %2").arg(path, out.errorString());
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        err = QStringLiteral("Impossible d'écrire le rapport \"%1\" : %2").arg(path, out.errorString());
        return false;
    }
    return true;
}

bool CopyReport::appendToReportFile(const QString &path, const QStringList &lines, QString *error)
{
    QString localError;
    QString &err = error ? *error : localError;
    // Unlike writeReportFile(), this makes no folder: the file must already exist, and
    // copyOldReport() fails when it does not.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        err = QStringLiteral("Impossible d'écrire le rapport \"%1\" : %2").arg(path, out.errorString());
        return false;
    }
    bool endsWithBreak = true;
    if (!copyOldReport(path, out, &endsWithBreak, &err)) {
        out.cancelWriting();
        return false;
    }
    // A missing final break is added first. Once a write fails, `ok` stays false and the remaining
    // lines are not written.
    bool ok = endsWithBreak || out.write(kLineBreak) == kLineBreak.size();
    for (const QString &line : lines) {
        const QByteArray bytes = line.toUtf8() + kLineBreak;
        ok = ok && out.write(bytes) == bytes.size();
    }
    if (!ok || !out.commit()) {
        err = QStringLiteral("Impossible d'écrire le rapport \"%1\" : %2").arg(path, out.errorString());
        out.cancelWriting();
        return false;
    }
    return true;
}

QString CopyReport::mailNotSentLine(const QString &reason)
{
    return QStringLiteral("Le rapport n'a pas été envoyé par mail : %1").arg(reason);
}

void CopyReport::finish(TDuvarelRec &rec, const QString &closing)
{
    closingText = closing;
    TReportInfo &o = rec.options.report;
    if (!o.use)
        return;
    const QDateTime now = Clock::now();

    QStringList text = closingHeader(closing, now);
    // Two more slots are reserved for the start and end lines added below when the report is kept.
    text.reserve(text.size() + lines.size() + 2);
    for (const ReportLine &line : std::as_const(lines)) {
        // Framed kinds get a blank line before and after, so a Begin line between two other lines
        // yields line, blank, Begin, blank, line.
        if (isFramed(line.kind))
            text << QString() << line.text << QString();
        else
            text << line.text;
    }
    lines.clear(); // the text now lives in the record only

    // A report that is not kept still leaves its text in the record for offerReport(), but it gets
    // no start or end line, no file and no mail.
    if (!shouldSave(o.successThreshold, rec.options.summary.successRate)) {
        o.lines = std::move(text);
        return;
    }

    // Without a recorded start time, start and end are the same moment.
    const QDateTime start = rec.options.internal.startTime.isValid() ? rec.options.internal.startTime : now;
    text.prepend(QStringLiteral("****** Début de la copie : %1").arg(shared::FormatStoredDateTime(start)));
    text.append(QStringLiteral("****** Fin de la copie : %1, %2")
                    .arg(shared::FormatStoredDateTime(now), shared::FormatDuration(start, now)));
    o.lines = std::move(text);

    const QString path = reportFilePath(o.fileName);
    bool written = false;
    if (!path.isEmpty()) {
        QString error;
        // A report that cannot be written does not stop the run; the trace tells why.
        written = writeReportFile(path, summaryLine(rec.options.summary, now), o.lines, o.overwrite, &error);
        if (!written)
            trace(rec, error, TraceKind::Error);
    }
    if (!o.mail.send)
        return;
    // The mail carries the same lines as the file, start and end lines included.
    const QString mailError = mailReport(o.lines, o.mail, m_ui ? *m_ui : EngineUi::instance());
    if (mailError.isEmpty())
        return;
    // Whoever reads the report, in its file or at the end of the run, must not believe it was
    // mailed.
    const QStringList note{QString(), mailNotSentLine(mailError)};
    o.lines << note;
    trace(rec, note.last(), TraceKind::Error);
    QString error;
    // The note goes into the file only when this run's file was written; otherwise it stays in the
    // record's lines and the trace.
    if (written && !appendToReportFile(path, note, &error))
        trace(rec, error, TraceKind::Error);
}

void offerReport(const TDuvarelRec &rec, EngineUi &ui)
{
    const TReportInfo &o = rec.options.report;
    if (!o.use || !o.showAtEnd)
        return;
    // Any answer other than Yes skips the window.
    if (o.askBeforeShowing && ui.messageBox(QStringLiteral("Sarvio"),
                                            QStringLiteral("Souhaitez vous visualiser le rapport de copie ?"),
                                            MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    ui.reportWindow(o.lines, o.autoValidate);
}

} // namespace sv::engine

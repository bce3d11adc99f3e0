#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sv::engine {

struct TDuvarelRec;

// The engine's copy command line: "source [target] [switches]", the form a job file may carry in
// `Duvarel`/`CmdLine` and the form of the placeholder line every record is fed before its job
// file is read.
//
// Switches start with "-" or "/" and are compared in upper case: SYNCHRONIZE (mirror),
// BISYNCHRONIZE (two-way synchronisation), FORCE, SILENT, the single letters
// A M P S E V W C I Q F L H R T U K N X Y, and D:, SIZE:, EXCLUDE:, INCLUDE:, LOG: with a value.
// Unknown switches are ignored.
//
// Paths on this system start with "/" too, so in the source and target slots an item that starts
// with "/" is a path unless its name is one of the switches above; further items starting with "/"
// are switches as on Windows.

// Splits at blanks; double quotes group blanks into an item and are removed.
QStringList splitCommandLine(const QString &line);

// Parses `line` into the record. Resets the copy switches first (source and target empty, method
// standard, every switch off, no date and size criterion, report level standard, no mask) and
// returns true when the line was accepted. A refused line leaves the record reset; `error`, when
// given, receives the reason in French. `now` is the moment relative dates ("D:+7") count from.
[[nodiscard]] bool parseCopyCommandLine(TDuvarelRec &rec, const QString &line, const QDateTime &now,
                                        QString *error = nullptr);
[[nodiscard]] bool parseCopyCommandLine(TDuvarelRec &rec, const QString &line, QString *error = nullptr);

// The placeholder line: the source and target placeholders separated by one blank.
QString placeholderCommandLine();

} // namespace sv::engine

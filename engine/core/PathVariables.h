#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace sv::engine {

struct TDuvarelRec;

// Path variables: "%SV_NAME%" markers in job texts (source, target, archive name, report file,
// masks, program command lines, restore paths) replaced when the text is used, so that one job
// can write each run into a new dated folder or name the user's folders wherever they are.
//
// Expansion:
//  1. a text that is blank gives an empty text;
//  2. each variable of the table, in table order, is replaced wherever it occurs, in any letter
//     case; a replacement is not scanned again for the same variable, later variables do apply
//     to it. Dates and names come from the regional settings (QLocale()). The job variables
//     (%SV_COPYNAME%, %SV_COPYINFO%, %SV_COPYGUID%, %SV_COPYOWNER%, %SV_RELPATHNAME%) need a job
//     record; without one they stay as written;
//  3. environment variables "%NAME%" are expanded; the result is trimmed. A variable that is not
//     set stays as written. When the result would exceed 16383 characters, the text of step 2 is
//     returned as it is.
//
// Every date and time variable of one expansion shows the same moment, so that a target built
// from %SV_DATE% and %SV_TIME% never mixes two days around midnight.

// The variables in their replacement order, "%SV_DATE%" first.
const QStringList &pathVariableNames();

QString expandPathVariables(const QString &text, const TDuvarelRec *rec, const QDateTime &now);
// The same at the moment given by the clock (see setPathVariablesClock).
QString expandPathVariables(const QString &text, const TDuvarelRec *rec = nullptr);

// The clock of the expansion; tests install a fixed one. An empty function returns to the
// engine's clock (Clock.h).
void setPathVariablesClock(std::function<QDateTime()> clock);
QDateTime pathVariablesNow();

// Step 3 alone: "%NAME%" replaced by the environment variable NAME (exact name first, then
// without regard to case, as names are on Windows). A name that is not set is left as written,
// its closing "%" free to open the next name. False, with `text` returned unchanged, when the
// result would be longer than `maxLength` characters.
QString expandEnvironmentStrings(const QString &text, int maxLength, bool *ok = nullptr);

} // namespace sv::engine

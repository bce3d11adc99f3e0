/*
 * Expands the %SV_...% variables in a job's text, and then the process environment's %NAME%
 * variables. expandPathVariables walks kVariables in order and replaces each name it finds, in any
 * case, with the value from replacementFor. Dates and times come from the default locale at a
 * single moment, folders come from the shell and the settings, and the job fields come from a
 * TDuvarelRec. When no record is given, the job variables are left as typed. The text then goes
 * through expandEnvironmentStrings, and a result over the length limit gives back the text from
 * before that step. The clock used when no moment is passed can be replaced under a mutex.
 */
#include "PathVariables.h"

#include "DuvarelRec.h"
#include "platform/Clock.h"
#include "platform/KnownFolders.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QProcessEnvironment>

namespace sv::engine {

namespace {

// Longest result of the environment step, as the system call allowed.
constexpr int kMaxExpanded = 16383;

// One value for each entry of kVariables; replacementFor switches on it to produce the text.
enum class Var
{
    Date,
    Time,
    Day,
    Month,
    Year,
    Hour,
    Min,
    DayDate,
    MonthNum,
    Year2,
    Hour12,
    ShDayName,
    Sec,
    WinAppData,
    WinCommonFav,
    WinCommonStart,
    WinCommonPgSt,
    WinCommonSt,
    WinCommonDesktop,
    SysDrive,
    WinDir,
    WinMyDocs,
    WinDesktop,
    WinFav,
    WinFonts,
    WinItCache,
    WinStPg,
    WinStartup,
    UserDir,
    ReportDir,
    CopyName,
    CopyInfo,
    CopyGuid,
    CopyOwner,
    RelPathName,
};

// Pairs the literal name, "%" signs included, with the value that replacementFor switches on.
struct VarDef
{
    const char *name;
    Var var;
};

// The replacement order matters: a replacement may hold a later variable, never an earlier one.
constexpr VarDef kVariables[] = {
    {"%SV_DATE%", Var::Date},
    {"%SV_TIME%", Var::Time},
    {"%SV_DAY%", Var::Day},
    {"%SV_MONTH%", Var::Month},
    {"%SV_YEAR%", Var::Year},
    {"%SV_HOUR%", Var::Hour},
    {"%SV_MIN%", Var::Min},
    {"%SV_DAYDATE%", Var::DayDate},
    {"%SV_MONTHNUM%", Var::MonthNum},
    {"%SV_YEAR2%", Var::Year2},
    {"%SV_HOUR12%", Var::Hour12},
    {"%SV_SHDAYNAME%", Var::ShDayName},
    {"%SV_SEC%", Var::Sec},
    {"%SV_WINAPPDATA%", Var::WinAppData},
    {"%SV_WINCOMMONFAV%", Var::WinCommonFav},
    {"%SV_WINCOMMONSTART%", Var::WinCommonStart},
    {"%SV_WINCOMMONPGST%", Var::WinCommonPgSt},
    {"%SV_WINCOMMONST%", Var::WinCommonSt},
    {"%SV_WINCOMMONDESKTOP%", Var::WinCommonDesktop},
    {"%SV_SYSDRIVE%", Var::SysDrive},
    {"%SV_WINDIR%", Var::WinDir},
    {"%SV_WINMYDOCS%", Var::WinMyDocs},
    {"%SV_WINDESKTOP%", Var::WinDesktop},
    {"%SV_WINFAV%", Var::WinFav},
    {"%SV_WINFONTS%", Var::WinFonts},
    {"%SV_WINITCACHE%", Var::WinItCache},
    {"%SV_WINSTPG%", Var::WinStPg},
    {"%SV_WINSTARTUP%", Var::WinStartup},
    {"%SV_USERDIR%", Var::UserDir},
    {"%SV_REPORTDIR%", Var::ReportDir},
    {"%SV_COPYNAME%", Var::CopyName},
    {"%SV_COPYINFO%", Var::CopyInfo},
    {"%SV_COPYGUID%", Var::CopyGuid},
    {"%SV_COPYOWNER%", Var::CopyOwner},
    {"%SV_RELPATHNAME%", Var::RelPathName},
};

// Read only for %SV_USERDIR%.
const QString kUserShellFoldersKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");

// Guards g_clock, which setPathVariablesClock and pathVariablesNow may reach from different
// threads.
QMutex g_clockMutex;
// While empty, Clock::now() gives the moment.
std::function<QDateTime()> g_clock;

QString withoutTrailingSeparator(QString path)
{
    // The size check keeps a lone "/" intact. "C:\" loses its backslash and becomes "C:", and
    // "/data//" becomes "/data".
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

QString shellFolder(int csidl)
{
    return withoutTrailingSeparator(shared::GetSpecialFolder(csidl));
}

// The regional long time format without its time zone: the Windows long time ("HH:mm:ss") has
// none, and a zone name would put blanks and letters into folder names.
QString longTimeFormat(const QLocale &locale)
{
    // A "'" toggles quoting and is itself kept, so quoted literal text passes through. Only an
    // unquoted "t" is dropped: "HH:mm:ss t" becomes "HH:mm:ss " and, once trimmed, "HH:mm:ss".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

QString twoDigits(int n)
{
    // The width is a minimum: 7 gives "07", and 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString replacementFor(Var var, const TDuvarelRec *rec, const QDateTime &now)
{
    // The default locale supplies the date formats and the day and month names.
    const QLocale locale;
    const QDate date = now.date();
    const QTime time = now.time();
    switch (var) {
    case Var::Date:
        // Each "/" of the short date becomes "_", so the value can sit in a folder name.
        return locale.toString(date, QLocale::ShortFormat).replace(QLatin1Char('/'), QLatin1Char('_'));
    case Var::Time:
        // Each ":" becomes "_" for the same reason, so "HH:mm:ss" yields digits like "14_05_09".
        return locale.toString(time, longTimeFormat(locale)).replace(QLatin1Char(':'), QLatin1Char('_'));
    case Var::Day:
        return locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
    case Var::Month:
        return locale.monthName(date.month(), QLocale::LongFormat);
    case Var::Year:
        // The year is padded to four digits.
        return QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    case Var::Hour:
        return twoDigits(time.hour());
    case Var::Min:
        return twoDigits(time.minute());
    case Var::DayDate:
        return twoDigits(date.day());
    case Var::MonthNum:
        return twoDigits(date.month());
    case Var::Year2:
        return twoDigits(date.year() % 100);
    case Var::Hour12:
        // The format "am/pm" writes these two words whatever the language.
        return time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    case Var::ShDayName:
        return locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
    case Var::Sec:
        return twoDigits(time.second());
    case Var::WinAppData:
        return shellFolder(platform::csidl::AppData);
    case Var::WinCommonFav:
        return shellFolder(platform::csidl::CommonFavorites);
    case Var::WinCommonStart:
        return shellFolder(platform::csidl::CommonStartMenu);
    case Var::WinCommonPgSt:
        return shellFolder(platform::csidl::CommonPrograms);
    case Var::WinCommonSt:
        return shellFolder(platform::csidl::CommonStartup);
    case Var::WinCommonDesktop:
        return shellFolder(platform::csidl::CommonDesktopDirectory);
    case Var::SysDrive: {
        // "C:\Windows" gives "C:"; a folder of this system ("/usr") gives the empty root part, so
        // "%SV_SYSDRIVE%/x" still names "/x".
        const QString dir = shared::GetWindowsDir();
        qsizetype cut = dir.indexOf(QLatin1Char('\\'));
        const qsizetype slash = dir.indexOf(QLatin1Char('/'));
        // The earlier of the first "\" and the first "/" is the cut, so "C:/Windows" also gives
        // "C:". A text with neither separator is returned whole.
        if (cut < 0 || (slash >= 0 && slash < cut))
            cut = slash;
        return cut < 0 ? dir : dir.left(cut);
    }
    case Var::WinDir:
        return withoutTrailingSeparator(shared::GetWindowsDir());
    case Var::WinMyDocs:
        return shellFolder(platform::csidl::Personal);
    case Var::WinDesktop:
        return shellFolder(platform::csidl::Desktop);
    case Var::WinFav:
        return shellFolder(platform::csidl::Favorites);
    case Var::WinFonts:
        return shellFolder(platform::csidl::Fonts);
    case Var::WinItCache:
        return shellFolder(platform::csidl::InternetCache);
    case Var::WinStPg:
        return shellFolder(platform::csidl::Programs);
    case Var::WinStartup:
        return shellFolder(platform::csidl::Startup);
    case Var::UserDir: {
        // The documents folder as the user's shell settings store it (it may hold environment
        // variables, which the last step expands); this system keeps no such value unless one
        // was imported, and then the documents folder is the one meant.
        const QString stored =
            shared::RegReadString(kUserShellFoldersKey, QStringLiteral("Personal"), QString());
        return withoutTrailingSeparator(stored.isEmpty() ? shared::GetMyDocuments() : stored);
    }
    case Var::ReportDir:
        return withoutTrailingSeparator(shared::GetReportsDir());
    case Var::CopyName:
        // The record is dereferenced without a check. expandPathVariables skips every variable
        // that isJobVariable names when rec is null, so only a caller that passes a record reaches
        // these cases.
        return QFileInfo(rec->options.internal.jobFilePath).completeBaseName();
    case Var::CopyInfo:
        return rec->options.info.description;
    case Var::CopyGuid:
        return rec->options.info.guid;
    case Var::CopyOwner:
        return rec->options.info.owner;
    case Var::RelPathName:
        return shared::JobDisplayName(rec->options.internal.jobFilePath);
    }
    return QString();
}

// Must name every case of replacementFor that reads rec; a missing one would reach a null record.
bool isJobVariable(Var var)
{
    return var == Var::CopyName || var == Var::CopyInfo || var == Var::CopyGuid || var == Var::CopyOwner ||
           var == Var::RelPathName;
}

// Environment names are compared without regard to case, as on Windows; the exact name wins.
class Environment
{
public:
    Environment() : m_env(QProcessEnvironment::systemEnvironment()) {}

    // The exact name is tried first. The upper-case index is built only on the first miss and
    // reused for later names in the same expansion. Keys that differ only in case share one index
    // entry, the last one inserted.
    bool lookup(const QString &name, QString *value)
    {
        if (m_env.contains(name)) {
            *value = m_env.value(name);
            return true;
        }
        if (!m_upperBuilt) {
            const QStringList keys = m_env.keys();
            for (const QString &key : keys)
                m_upper.insert(key.toUpper(), key);
            m_upperBuilt = true;
        }
        const auto it = m_upper.constFind(name.toUpper());
        if (it == m_upper.constEnd())
            return false;
        *value = m_env.value(it.value());
        return true;
    }

private:
    // A snapshot of the process environment taken when the object is built.
    QProcessEnvironment m_env;
    // Maps each upper-cased key to its actual name in m_env.
    QHash<QString, QString> m_upper;
    bool m_upperBuilt = false;
};

} // namespace

// The names in replacement order, built once on first use.
const QStringList &pathVariableNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const VarDef &def : kVariables)
            list.append(QLatin1String(def.name));
        return list;
    }();
    return names;
}

// Passing an empty function restores Clock::now().
void setPathVariablesClock(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_clock = std::move(clock);
}

QDateTime pathVariablesNow()
{
    QMutexLocker lock(&g_clockMutex);
    // The clock is called with the lock held, so a clock function must not call
    // setPathVariablesClock or pathVariablesNow, or it deadlocks on the non-recursive mutex.
    return g_clock ? g_clock() : Clock::now();
}

QString expandEnvironmentStrings(const QString &text, int maxLength, bool *ok)
{
    if (ok)
        *ok = true;
    // Even with nothing to expand, the length limit still sets *ok.
    if (!text.contains(QLatin1Char('%'))) {
        if (ok && text.size() > maxLength)
            *ok = false;
        return text;
    }

    // Each call takes a fresh environment snapshot, so changes made to the environment between
    // calls are seen.
    Environment env;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        // An unclosed "%" and everything after it is copied as it stands.
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        QString value;
        if (!name.isEmpty() && env.lookup(name, &value)) {
            out += value;
            i = close + 1;
        } else {
            // Not a variable: keep "%name" and let the closing "%" open the next name.
            out += QStringView(text).mid(open, close - open);
            // For example, "%NOPE%PATH%" keeps "%NOPE", then reads "%PATH%" from the second "%"
            // and expands it. "100%%" stays "100%%".
            i = close;
        }
    }
    // The limit applies to the whole result; on overflow the caller gets the input back, never a
    // truncated text.
    if (out.size() > maxLength) {
        if (ok)
            *ok = false;
        return text;
    }
    return out;
}

QString expandPathVariables(const QString &text, const TDuvarelRec *rec, const QDateTime &now)
{
    // Text made only of blanks gives an empty string, not the blanks.
    if (text.trimmed().isEmpty())
        return QString();

    QString result = text;
    // The contains test avoids computing a replacement, such as a shell-folder lookup, for a name
    // the text does not hold.
    for (const VarDef &def : kVariables) {
        const QLatin1String name(def.name);
        if (!result.contains(name, Qt::CaseInsensitive))
            continue;
        // With no record, a job variable stays as typed. The environment step then replaces it
        // only if a variable of that name exists.
        if (isJobVariable(def.var) && !rec)
            continue;
        // The value is computed once and put at every occurrence of the name, so repeated
        // variables agree.
        result.replace(name, replacementFor(def.var, rec, now), Qt::CaseInsensitive);
    }

    bool ok = false;
    const QString expanded = expandEnvironmentStrings(result, kMaxExpanded, &ok);
    // On overflow, the text keeps its %SV_ replacements and its environment names unexpanded, and
    // is not trimmed.
    return ok ? expanded.trimmed() : result;
}

QString expandPathVariables(const QString &text, const TDuvarelRec *rec)
{
    // Taking the moment once here makes every date and time variable in one text describe the same
    // instant.
    return expandPathVariables(text, rec, pathVariablesNow());
}

} // namespace sv::engine

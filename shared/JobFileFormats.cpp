// The formats of a job file's values, and the helpers of its sections that rest on them.

#include "shared/JobFile.h"
#include "shared/Scrambler.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace sv::shared {

// ------------------------------------------------------------------------------------------------
// Section helpers

int showModeFromListIndex(int index)
{
    // List positions 1 to 3 give minimised, maximised and hidden. Position 0 and any other value,
    // negatives included, fall back to ShowNormal.
    switch (index) {
    case 1:
        return ShowMinimised;
    case 2:
        return ShowMaximised;
    case 3:
        return ShowHidden;
    default:
        return ShowNormal;
    }
}

int listIndexFromShowMode(int showMode)
{
    // This is the inverse of showModeFromListIndex. A mode it does not know lands on position 0,
    // so it reads back as ShowNormal.
    switch (showMode) {
    case ShowMinimised:
        return 1;
    case ShowMaximised:
        return 2;
    case ShowHidden:
        return 3;
    default:
        return 0;
    }
}

int Copy::dateValueDays(int def) const
{
    bool ok = false;
    // DateValue holds either a day count or a date text. A date such as "12/03/24" fails toInt and
    // yields def, while " 7 " yields 7.
    const int n = DateValue.trimmed().toInt(&ok);
    return ok ? n : def;
}

void Copy::setDateValueDays(int days)
{
    DateValue = QString::number(days);
}

QDate Copy::dateValueDate() const
{
    // An empty or unreadable text gives an invalid QDate rather than a fallback value.
    return JobFile::parseDate(DateValue);
}

void Copy::setDateValueDate(const QDate &date)
{
    // An invalid date is stored as an empty text.
    DateValue = JobFile::formatDate(date);
}

int AutoDelete::paramValue(int def) const
{
    bool ok = false;
    const int n = Param.trimmed().toInt(&ok);
    return ok ? n : def;
}

int LinkBefore::timerSeconds(int def) const
{
    bool ok = false;
    const int n = TimerValue.trimmed().toInt(&ok);
    return ok ? n : def;
}

ReportShowing ReportOpt::showing() const
{
    // With ShowAtEnd off the answer is Never, whatever AskBeforeShowing holds.
    if (!ShowAtEnd)
        return ReportShowing::Never;
    return AskBeforeShowing ? ReportShowing::Ask : ReportShowing::Always;
}

void ReportOpt::setShowing(ReportShowing showing)
{
    // Never clears both flags, Ask sets both, and Always sets only ShowAtEnd, so showing() reads
    // back the value passed here.
    AskBeforeShowing = showing == ReportShowing::Ask;
    ShowAtEnd = showing != ReportShowing::Never;
}

// ------------------------------------------------------------------------------------------------
// Formats

QString JobFile::newGuid()
{
    // Braced and upper-case, which is the one form isGuid accepts.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool JobFile::isGuid(const QString &text)
{
    // Built once. Lower-case hex, or a GUID without braces, does not match.
    static const QRegularExpression re(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return re.match(text).hasMatch();
}

namespace {

QString dateFormatOf(const QLocale &locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

// The long time form without the time zone, which would not read back reliably.
QString timeFormatOf(const QLocale &locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    // Drops every 't' of the pattern, the time-zone token, and trimming then removes any space
    // left at either end.
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

QList<QLocale> readingLocales()
{
    // The current locale is tried first. French follows unless it is already the current one, so
    // dates saved under a French locale still read elsewhere.
    QList<QLocale> locales{QLocale()};
    const QLocale french(QLocale::French, QLocale::France);
    if (QLocale().name() != french.name())
        locales.append(french);
    return locales;
}

// Two-digit years of older files: the short form of some locales is "dd/MM/yy".
QDate fixCentury(QDate d)
{
    // Year 24 becomes 2024 and year 75 becomes 1975; years of 100 and more are left alone.
    if (d.isValid() && d.year() < 100)
        d = d.addYears(d.year() < 50 ? 2000 : 1900);
    return d;
}

} // namespace

QString JobFile::formatDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(date, dateFormatOf(locale));
}

QString JobFile::formatDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(dateTime, dateFormatOf(locale) + QLatin1Char(' ') + timeFormatOf(locale));
}

QDate JobFile::parseDate(const QString &text)
{
    const QString t = text.trimmed();
    // Empty text gives an invalid date at once, without trying any locale.
    if (t.isEmpty())
        return {};
    for (const QLocale &locale : readingLocales()) {
        QDate d = locale.toDate(t, dateFormatOf(locale));
        if (!d.isValid())
            d = fixCentury(locale.toDate(t, QStringLiteral("dd/MM/yy")));
        if (d.isValid())
            return d;
        // A date-time where a date is expected keeps its date.
        const QDateTime dt = parseDateTime(t);
        if (dt.isValid())
            return dt.date();
    }
    // The last resort is the ISO form, with the year first.
    return QDate::fromString(t, Qt::ISODate);
}

QDateTime JobFile::parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const QLocale &locale : readingLocales()) {
        const QString date = dateFormatOf(locale);
        // Tried in order: the long time without zone, the short time, then the locale's own short
        // and long date-time forms; the first that parses wins.
        const QStringList formats{date + QLatin1Char(' ') + timeFormatOf(locale),
                                  date + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat),
                                  locale.dateTimeFormat(QLocale::ShortFormat),
                                  locale.dateTimeFormat(QLocale::LongFormat)};
        for (const QString &f : formats) {
            const QDateTime dt = locale.toDateTime(t, f);
            if (dt.isValid())
                return dt;
        }
        // A date alone is midnight of that day.
        const QDate d = locale.toDate(t, date);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    // With no locale match, an ISO date-time is tried, then an ISO date taken as midnight.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QString JobFile::formatDrive(QChar letter)
{
    // A null or blank letter means no drive and gives an empty text; 'E' gives "E:\".
    if (letter.isNull() || letter.isSpace())
        return QString();
    return QString(letter) + QStringLiteral(":\\");
}

QString JobFile::passwordDigest(const QString &plain)
{
    return PasswordDigest(plain);
}

QString JobFile::reportFileName(const QString &typed)
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return name;
    // lastIndexOf gives -1 when a character is absent. Only a dot after the last separator counts
    // as an extension, so "logs.old\run" keeps its name and gains ".RP4", while "run.txt" becomes
    // "run.RP4".
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        name.truncate(dot);
    return name + QStringLiteral(".RP4");
}

bool JobFile::isDynamicDestination(const QString &destination)
{
    // A blank destination, or one holding "%SV_" in any letter case, counts as dynamic.
    return destination.trimmed().isEmpty() ||
           destination.contains(QLatin1String("%SV_"), Qt::CaseInsensitive);
}

} // namespace sv::shared

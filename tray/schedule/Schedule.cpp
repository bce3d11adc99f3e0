/*
 * Validating setters for ScheduleRule, plus RunCounts bookkeeping and the creation of a new
 * schedule. Each setter checks the incoming int, and on refusal stores a refusal text through the
 * optional error pointer and returns false without touching the field; otherwise it stores the
 * value. The month-rule setters pick the monthly or yearly MonthRule by the type at call time, so
 * the recurring type has to be set before them. RunCounts::record tallies occurrences and distinct
 * days, and Schedule::makeNew stamps a fresh schedule with the clock's current second.
 */
#include "Schedule.h"

#include "platform/Clock.h"

namespace sv::tray {

namespace {

// Returns false so a setter can refuse and report in one statement; a null `error` just drops the
// text.
bool refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool ScheduleRule::setRecurringType(int type, QString *error)
{
    // The range matches RecurringType's values 0..4, so the cast below always names an enumerator.
    if (type < 0 || type > 4)
        return refuse(error, ScheduleError::InvalidSettings);
    m_type = static_cast<RecurringType>(type);
    return true;
}

bool ScheduleRule::setDailyInterval(int days, QString *error)
{
    if (days < 1)
        return refuse(error, ScheduleError::IntervalZero);
    m_dailyInterval = days;
    m_everyWeekDay = false;
    return true;
}

bool ScheduleRule::setDaysOfWeek(int mask, QString *error)
{
    // Bits above Sunday are masked off before the test, so 128 alone is refused while 129 is
    // stored as 1 (Monday only).
    if ((mask & AllWeekDayBits) == 0)
        return refuse(error, ScheduleError::NoWeekDay);
    m_daysOfWeek = mask & AllWeekDayBits;
    return true;
}

bool ScheduleRule::setWeeklyInterval(int weeks, QString *error)
{
    if (weeks < 1)
        return refuse(error, ScheduleError::IntervalZero);
    m_weeklyInterval = weeks;
    return true;
}

bool ScheduleRule::setIndexKind(int kind, QString *error)
{
    if (kind < 0 || kind > 10)
        return refuse(error, ScheduleError::InvalidSettings);
    // The target is chosen by m_type at the moment of the call: set before the type becomes
    // yearly, the kind lands in the monthly rule.
    MonthRule &rule = m_type == RecurringType::Yearly ? m_yearly : m_monthly;
    rule.indexKind = static_cast<IndexKind>(kind);
    return true;
}

bool ScheduleRule::setIndexValue(int value, QString *error)
{
    MonthRule &rule = m_type == RecurringType::Yearly ? m_yearly : m_monthly;
    // An index value only counts the n-th day of a kind; negative values are kept and count from
    // the month's end in dayInMonth.
    if (rule.indexKind == IndexKind::None)
        return refuse(error, ScheduleError::IndexValueNotSupported);
    if (value == 0)
        return refuse(error, ScheduleError::IndexValueZero);
    rule.indexValue = value;
    return true;
}

bool ScheduleRule::setDay(int day, QString *error)
{
    MonthRule &rule = m_type == RecurringType::Yearly ? m_yearly : m_monthly;
    // A fixed day number is only used with IndexKind::None; 31 in a shorter month is clamped to
    // its last day by dayInMonth.
    if (rule.indexKind != IndexKind::None)
        return refuse(error, ScheduleError::DayNotSupported);
    if (day < 1 || day > 31)
        return refuse(error, ScheduleError::DayRange);
    rule.day = day;
    return true;
}

bool ScheduleRule::setInterval(int interval, QString *error)
{
    if (interval < 1)
        return refuse(error, ScheduleError::IntervalZero);
    // OneShot and Monthly both fall to the default branch and write the monthly rule; Daily goes
    // through setDailyInterval, which also clears EveryWeekDay.
    switch (m_type) {
    case RecurringType::Daily:
        return setDailyInterval(interval, error);
    case RecurringType::Weekly:
        m_weeklyInterval = interval;
        break;
    case RecurringType::Yearly:
        m_yearly.interval = interval;
        break;
    default:
        m_monthly.interval = interval;
        break;
    }
    return true;
}

bool ScheduleRule::setMonth(int month, QString *error)
{
    if (month < 1 || month > 12)
        return refuse(error, ScheduleError::MonthRange);
    m_month = month;
    return true;
}

bool ScheduleRule::setEndType(int type, QString *error)
{
    if (type < 0 || type > 3)
        return refuse(error, ScheduleError::InvalidSettings);
    m_endType = static_cast<EndType>(type);
    return true;
}

bool ScheduleRule::setEndCount(int count, QString *error)
{
    if (count < 0)
        return refuse(error, ScheduleError::InvalidSettings);
    m_endCount = count;
    return true;
}

bool ScheduleRule::setDayStartTime(int ms, QString *error)
{
    if (ms < 0 || ms >= kMsPerDay)
        return refuse(error, ScheduleError::InvalidTime);
    m_dayStart = ms;
    // Keeps end >= start: end 08:00 with a new start of 09:00 becomes end 09:00, one firing a day.
    if (m_dayEnd < m_dayStart)
        m_dayEnd = m_dayStart;
    return true;
}

bool ScheduleRule::setDayEndTime(int ms, QString *error)
{
    if (ms < 0 || ms >= kMsPerDay)
        return refuse(error, ScheduleError::InvalidTime);
    // No such adjustment here; an end below the start is refused, so when both change the start
    // must be set first.
    if (ms < m_dayStart)
        return refuse(error, ScheduleError::EndBeforeStart);
    m_dayEnd = ms;
    return true;
}

bool ScheduleRule::setDayInterval(int ms, QString *error)
{
    if (ms < 0 || ms >= kMsPerDay)
        return refuse(error, ScheduleError::InvalidTime);
    // 0 means once a day: with end equal to start, firingAfter yields only the start time, and the
    // stored interval stays positive.
    if (ms == 0) {
        m_dayEnd = m_dayStart;
        m_dayInterval = 1;
        return true;
    }
    m_dayInterval = ms;
    return true;
}

void RunCounts::record(const QDate &day)
{
    ++triggers;
    // lastDay starts invalid, so the first record always counts a day; records on Mon, Mon, Tue
    // give triggers 3, days 2.
    if (day != lastDay) {
        ++days;
        lastDay = day;
    }
}

Schedule Schedule::makeNew(const QString &name)
{
    Schedule s;
    s.name = name;
    QDateTime now = platform::Clock::now();
    // Rebuilding the time from hour, minute and second drops the milliseconds: 10:15:30.789
    // becomes 10:15:30.000 on the same date.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    s.rule.setStartDate(now);
    return s;
}

} // namespace sv::tray

#include "Recurrence.h"

namespace sv::tray {

namespace {

constexpr int kMaxYear = 9999;
// A due day is found by arithmetic; these bounds only stop a loop over a rule that can never
// apply (no such day in any month, the end of the calendar).
constexpr int kMaxMonthSteps = 12 * 10000;

qint64 civilMs(const QDate &date, int ms)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + ms;
}

qint64 offsetMsAt(qint64 utcMs)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
}

qint64 monthIndex(const QDate &d)
{
    return d.year() * 12 + d.month() - 1;
}

QDate firstOfMonthIndex(qint64 index)
{
    return QDate(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1);
}

bool kindMatches(IndexKind kind, int dayOfWeek)
{
    switch (kind) {
    case IndexKind::Day:
        return true;
    case IndexKind::WeekDay:
        return dayOfWeek <= 5;
    case IndexKind::WeekendDay:
        return dayOfWeek >= 6;
    default:
        return dayOfWeek == static_cast<int>(kind) - static_cast<int>(IndexKind::Monday) + 1;
    }
}

// The first firing time of the day rhythm later than `afterMs` (-1: the whole day), or -1.
int firingAfter(const ScheduleRule &rule, int afterMs)
{
    const int start = rule.dayStartTime();
    const int end = rule.dayEndTime();
    if (afterMs < start)
        return start;
    if (start == end)
        return -1;
    const qint64 step = qMax(1, rule.dayInterval());
    const qint64 t = start + ((afterMs - start) / step + 1) * step;
    return t <= end ? static_cast<int>(t) : -1;
}

bool withinEndRule(const ScheduleRule &rule, const RunCounts &counts, const LocalMoment &candidate)
{
    switch (rule.endType()) {
    case EndType::Date:
        return !rule.endDate().isValid() || candidate <= LocalMoment::fromDateTime(rule.endDate());
    case EndType::TriggerCount:
        return counts.triggers < rule.endCount();
    case EndType::DayCount:
        return candidate.date == counts.lastDay || counts.days < rule.endCount();
    case EndType::None:
        break;
    }
    return true;
}

} // namespace

LocalMoment LocalMoment::fromDateTime(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    return LocalMoment{local.date(), local.time().msecsSinceStartOfDay()};
}

QDateTime LocalMoment::toDateTime() const
{
    if (!date.isValid())
        return QDateTime();
    const qint64 civil = civilMs(date, ms);
    // The offsets in force a day before and a day after: a change of offset in between makes
    // the moment either repeated (both fit) or skipped (neither fits).
    const qint64 before = offsetMsAt(civil - kMsPerDay);
    const qint64 after = offsetMsAt(civil + kMsPerDay);
    std::optional<qint64> best;
    for (const qint64 offset : {before, after}) {
        const qint64 utc = civil - offset;
        if (utc + offsetMsAt(utc) == civil && (!best || utc < *best))
            best = utc;
    }
    if (best)
        return QDateTime::fromMSecsSinceEpoch(*best);
    if (after > before) {
        // Skipped by the clocks going forward: the first valid moment after the gap is the
        // instant of the change.
        qint64 lo = civil - after;  // still on the old offset
        qint64 hi = civil - before; // already on the new one
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (offsetMsAt(mid) == after)
                hi = mid;
            else
                lo = mid;
        }
        return QDateTime::fromMSecsSinceEpoch(hi);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
}

QDate dayInMonth(const MonthRule &rule, int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return QDate();
    const int days = first.daysInMonth();
    if (rule.indexKind == IndexKind::None)
        return QDate(year, month, qMin(rule.day, days));
    const int n = rule.indexValue;
    if (rule.indexKind == IndexKind::Day) {
        if (n > 0)
            return QDate(year, month, qMin(n, days));
        return QDate(year, month, qMax(1, days + n + 1));
    }
    // The days of the month of that kind, at most 23 of them.
    int matching[31];
    int count = 0;
    const int firstDow = first.dayOfWeek();
    for (int d = 1; d <= days; ++d) {
        if (kindMatches(rule.indexKind, (firstDow - 1 + d - 1) % 7 + 1))
            matching[count++] = d;
    }
    if (count == 0 || n == 0)
        return QDate();
    int day;
    if (n > 0)
        day = n <= count ? matching[n - 1] : matching[count - 1];
    else
        day = -n <= count ? matching[count + n] : matching[0];
    return QDate(year, month, day);
}

namespace {

QDate firstDueDay(const ScheduleRule &rule, const QDate &from)
{
    const QDate start = rule.startDate().toLocalTime().date();
    if (!start.isValid() || !from.isValid() || start.year() < 1 || from.year() > kMaxYear)
        return QDate();
    QDate d = qMax(from, start);
    switch (rule.recurringType()) {
    case RecurringType::OneShot:
        return d == start ? d : QDate();
    case RecurringType::Daily: {
        if (rule.everyWeekDay()) {
            while (d.dayOfWeek() > 5)
                d = d.addDays(1);
            return d;
        }
        const qint64 n = qMax(1, rule.dailyInterval());
        const qint64 dist = start.daysTo(d);
        return start.addDays((dist + n - 1) / n * n);
    }
    case RecurringType::Weekly: {
        const int mask = rule.daysOfWeek() & AllWeekDayBits;
        if (mask == 0)
            return QDate();
        const qint64 n = qMax(1, rule.weeklyInterval());
        for (int guard = 0; guard < 16 && d.isValid(); ++guard) {
            const qint64 block = start.daysTo(d) / 7;
            if (block % n != 0) {
                d = start.addDays((block / n + 1) * n * 7);
                continue;
            }
            const QDate blockEnd = start.addDays(block * 7 + 6);
            for (; d <= blockEnd; d = d.addDays(1)) {
                if (mask & (1 << (d.dayOfWeek() - 1)))
                    return d;
            }
        }
        return QDate();
    }
    case RecurringType::Monthly:
    case RecurringType::Yearly: {
        const bool yearly = rule.recurringType() == RecurringType::Yearly;
        const MonthRule &mr = rule.monthRule();
        // 64-bit month numbers: an interval of any size steps past the calendar's end without
        // overflowing.
        const qint64 n = qMax(1, mr.interval);
        const qint64 startIndex = monthIndex(start);
        qint64 index = monthIndex(d);
        for (int guard = 0; guard < kMaxMonthSteps; ++guard) {
            if (index / 12 > kMaxYear)
                return QDate();
            if (yearly) {
                const qint64 year = index / 12;
                const qint64 month = index % 12 + 1;
                const qint64 rem = (year - start.year()) % n;
                if (rem != 0 || month > rule.yearlyMonth()) {
                    const qint64 nextYear = rem != 0 ? year + (n - rem) : year + n;
                    index = nextYear * 12 + rule.yearlyMonth() - 1;
                    continue;
                }
                index = year * 12 + rule.yearlyMonth() - 1;
            } else {
                const qint64 rem = (index - startIndex) % n;
                if (rem != 0) {
                    index += n - rem;
                    continue;
                }
            }
            const QDate first = firstOfMonthIndex(index);
            const QDate day = dayInMonth(mr, first.year(), first.month());
            if (day.isValid() && day >= d)
                return day;
            index += yearly ? 12 * n : n;
        }
        return QDate();
    }
    }
    return QDate();
}

} // namespace

QDate dueDayFrom(const ScheduleRule &rule, const QDate &from)
{
    // Past the year 9999 a schedule has no further occurrence (dates there cannot be written).
    const QDate day = firstDueDay(rule, from);
    return day.isValid() && day.year() <= kMaxYear ? day : QDate();
}

bool isDueDay(const ScheduleRule &rule, const QDate &day)
{
    return day.isValid() && dueDayFrom(rule, day) == day;
}

std::optional<LocalMoment> nextLocalOccurrence(const ScheduleRule &rule, const RunCounts &counts,
                                               const LocalMoment &after)
{
    const LocalMoment start = LocalMoment::fromDateTime(rule.startDate());
    if (!start.date.isValid() || !after.date.isValid())
        return std::nullopt;
    if (rule.recurringType() == RecurringType::OneShot) {
        if (counts.triggers > 0 || !(start > after) || !withinEndRule(rule, counts, start))
            return std::nullopt;
        return start;
    }
    LocalMoment from = after;
    if (from.date < start.date) {
        // Nothing fires before the start moment: the search begins just before it.
        from = start;
        if (from.ms > 0) {
            --from.ms;
        } else {
            from.date = from.date.addDays(-1);
            from.ms = kMsPerDay - 1;
        }
    }
    QDate day = dueDayFrom(rule, from.date);
    int afterMs = day == from.date ? from.ms : -1;
    for (int guard = 0; day.isValid() && guard < 3; ++guard) {
        const int t = firingAfter(rule, afterMs);
        if (t >= 0) {
            const LocalMoment candidate{day, t};
            if (!withinEndRule(rule, counts, candidate))
                return std::nullopt;
            return candidate;
        }
        // The rhythm is over for that day: the next due day fires from its start time on.
        day = dueDayFrom(rule, day.addDays(1));
        afterMs = -1;
    }
    return std::nullopt;
}

std::optional<QDateTime> nextOccurrence(const ScheduleRule &rule, const RunCounts &counts,
                                        const QDateTime &after)
{
    if (!after.isValid())
        return std::nullopt;
    LocalMoment from = LocalMoment::fromDateTime(after);
    // Civil moments come in order; only the hour repeated when the clocks go back maps some of
    // them to instants already past, which are passed over (they fired at their first passage).
    for (int guard = 0; guard < 1000000; ++guard) {
        const std::optional<LocalMoment> next = nextLocalOccurrence(rule, counts, from);
        if (!next)
            return std::nullopt;
        const QDateTime instant = next->toDateTime();
        if (instant > after)
            return instant;
        from = *next;
    }
    return std::nullopt;
}

std::optional<QDateTime> missedOccurrence(const ScheduleRule &rule, const QDateTime &since,
                                          const QDateTime &upTo)
{
    const std::optional<QDateTime> next = nextOccurrence(rule, RunCounts(), since);
    if (!next || *next > upTo)
        return std::nullopt;
    return next;
}

} // namespace sv::tray

#pragma once

// The recurrence engine: pure functions from a schedule's stored fields (and what it has handed
// out since it was started) and a moment to its next occurrence.
//
// Occurrences are computed in local civil time, as the user means them: "08:00 every day" is
// 08:00 on the wall clock whatever the offset of that day. A civil moment that does not exist
// (the hour skipped when the clocks go forward) fires once at the first valid moment after the
// gap; a civil moment that exists twice (the hour repeated when the clocks go back) fires once,
// at its first passage.

#include "tray/schedule/Schedule.h"

#include <QDate>
#include <QDateTime>
#include <compare>
#include <optional>

namespace sv::tray {

// A civil moment: a day and a time of day in milliseconds (0 .. 86399999).
struct LocalMoment
{
    QDate date;
    int ms = 0;

    static LocalMoment fromDateTime(const QDateTime &dt); // its local date and time of day
    // The instant the user means: the first passage of a repeated moment, the end of the gap for
    // a skipped one. Invalid for an invalid date.
    QDateTime toDateTime() const;
    std::strong_ordering operator<=>(const LocalMoment &other) const
    {
        if (date != other.date)
            return date.toJulianDay() <=> other.date.toJulianDay();
        return ms <=> other.ms;
    }
    bool operator==(const LocalMoment &other) const { return date == other.date && ms == other.ms; }
};

// The day chosen in a month by a month rule, or an invalid date when the rule cannot apply.
QDate dayInMonth(const MonthRule &rule, int year, int month);

// Whether `day` is a due day of the rule: not before the start moment's day, end rules aside.
bool isDueDay(const ScheduleRule &rule, const QDate &day);
// The first due day on or after `day` (and not before the start moment's day); invalid when none
// remains in the calendar.
QDate dueDayFrom(const ScheduleRule &rule, const QDate &day);

// The next civil occurrence strictly after `after`, with the start rule (nothing before the
// start moment's day, the search begins one millisecond before it when `after` lies on an
// earlier day) and the end rules applied against `counts`. None when the schedule has no further
// occurrence.
std::optional<LocalMoment> nextLocalOccurrence(const ScheduleRule &rule, const RunCounts &counts,
                                               const LocalMoment &after);

// The same for an instant: the first occurrence whose instant is later than `after`. Handles
// the two changes of offset (a schedule inside the repeated hour does not fire a second time).
std::optional<QDateTime> nextOccurrence(const ScheduleRule &rule, const RunCounts &counts,
                                        const QDateTime &after);

// The first occurrence of the rule later than `since` and not later than `upTo`, as if the
// schedule had been started at `since` (count-based end rules and the one-shot rule start from
// nothing): tells whether an occurrence was missed while the program was not running or the
// machine slept. None when there is none in that span.
std::optional<QDateTime> missedOccurrence(const ScheduleRule &rule, const QDateTime &since,
                                          const QDateTime &upTo);

} // namespace sv::tray

#pragma once

// One timed schedule: its name, its recurrence (a start moment, a repetition rule by day, week,
// month or year, a rhythm within the day and an end rule) and its run state. The setters refuse
// inconsistent values with the English texts that the schedule files and the editor have always
// shown; a refused value leaves the field as it was.

#include <QDateTime>
#include <QString>

namespace sv::tray {

enum class RecurringType : int
{
    OneShot = 0,
    Daily = 1,
    Weekly = 2,
    Monthly = 3,
    Yearly = 4
};

// 0: a fixed day number; otherwise the n-th day of this kind in the month.
enum class IndexKind : int
{
    None = 0,
    Day = 1,
    WeekDay = 2,    // Monday to Friday
    WeekendDay = 3, // Saturday or Sunday
    Monday = 4,
    Tuesday = 5,
    Wednesday = 6,
    Thursday = 7,
    Friday = 8,
    Saturday = 9,
    Sunday = 10
};

enum class EndType : int
{
    None = 0,
    Date = 1,
    TriggerCount = 2,
    DayCount = 3
};

enum class RunState : int
{
    NotStarted,
    Waiting,
    Triggered,
    Executing,
    Paused,
    Ended
};

// Bits of `DaysOfWeek`.
enum WeekDayBit : int
{
    MondayBit = 1,
    TuesdayBit = 2,
    WednesdayBit = 4,
    ThursdayBit = 8,
    FridayBit = 16,
    SaturdayBit = 32,
    SundayBit = 64,
    AllWeekDayBits = 127
};

inline constexpr int kMsPerDay = 86400000;

// The refusal texts.
namespace ScheduleError {
inline const QString InvalidTime = QStringLiteral("Invalid time specification");
inline const QString EndBeforeStart = QStringLiteral("End time can not be before start time");
inline const QString IntervalZero = QStringLiteral("Interval should be larger than 0");
inline const QString NoWeekDay = QStringLiteral("At least one day of the week should be specified");
inline const QString IndexValueNotSupported =
    QStringLiteral("Property IndexValue not supported for current IndexKind");
inline const QString IndexValueZero = QStringLiteral("IndexValue can not be 0");
inline const QString DayNotSupported = QStringLiteral("Property Day not supported for current IndexKind");
inline const QString DayRange = QStringLiteral("Day values should fall in the range 1 .. 31");
inline const QString MonthRange = QStringLiteral("Month values should fall in the range 1 .. 12");
inline const QString InvalidSettings = QStringLiteral("Invalid schedule settings found.");
inline const QString CannotRestart =
    QStringLiteral("Cannot restart: Event is being triggered or is executing");
} // namespace ScheduleError

// The fields of one repetition rule by month or year (the yearly one adds the month).
struct MonthRule
{
    IndexKind indexKind = IndexKind::None;
    int indexValue = 1;
    int day = 1;
    int interval = 1;

    bool operator==(const MonthRule &other) const = default;
};

// The recurrence of a schedule: every stored field, with the defaults of a new schedule except
// the start moment, which the caller sets (a new schedule starts now, cut to whole seconds).
class ScheduleRule
{
public:
    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime &start) { m_startDate = start; }

    RecurringType recurringType() const { return m_type; }
    // Any value outside 0..4 is refused with InvalidSettings.
    [[nodiscard]] bool setRecurringType(int type, QString *error = nullptr);
    void setRecurringType(RecurringType type) { m_type = type; }

    // --- daily
    bool everyWeekDay() const { return m_everyWeekDay; }
    void setEveryWeekDay(bool on) { m_everyWeekDay = on; }
    int dailyInterval() const { return m_dailyInterval; }
    // Also turns `EveryWeekDay` off.
    [[nodiscard]] bool setDailyInterval(int days, QString *error = nullptr);

    // --- weekly
    int daysOfWeek() const { return m_daysOfWeek; } // WeekDayBit mask
    [[nodiscard]] bool setDaysOfWeek(int mask, QString *error = nullptr);
    int weeklyInterval() const { return m_weeklyInterval; }
    [[nodiscard]] bool setWeeklyInterval(int weeks, QString *error = nullptr);

    // --- monthly and yearly: the same setters work on the rule of the schedule's type (the
    // monthly one unless the type is yearly).
    const MonthRule &monthly() const { return m_monthly; }
    const MonthRule &yearly() const { return m_yearly; }
    [[nodiscard]] bool setIndexKind(int kind, QString *error = nullptr); // 0..10
    [[nodiscard]] bool setIndexValue(int value, QString *error = nullptr);
    [[nodiscard]] bool setDay(int day, QString *error = nullptr);
    [[nodiscard]] bool setInterval(int interval, QString *error = nullptr);
    int yearlyMonth() const { return m_month; }
    [[nodiscard]] bool setMonth(int month, QString *error = nullptr);
    // The month rule of the current type (monthly for every type but yearly).
    const MonthRule &monthRule() const { return m_type == RecurringType::Yearly ? m_yearly : m_monthly; }

    // --- end rule
    EndType endType() const { return m_endType; }
    [[nodiscard]] bool setEndType(int type, QString *error = nullptr); // 0..3
    void setEndType(EndType type) { m_endType = type; }
    QDateTime endDate() const { return m_endDate; }
    void setEndDate(const QDateTime &end) { m_endDate = end; }
    int endCount() const { return m_endCount; }
    // Negative counts are refused with InvalidSettings.
    [[nodiscard]] bool setEndCount(int count, QString *error = nullptr);

    // --- day rhythm, milliseconds since midnight
    int dayStartTime() const { return m_dayStart; }
    int dayEndTime() const { return m_dayEnd; }
    int dayInterval() const { return m_dayInterval; }
    // A start time past the end time moves the end time along (once a day).
    [[nodiscard]] bool setDayStartTime(int ms, QString *error = nullptr);
    [[nodiscard]] bool setDayEndTime(int ms, QString *error = nullptr);
    // 0 makes the end time equal to the start time and the interval 1.
    [[nodiscard]] bool setDayInterval(int ms, QString *error = nullptr);
    bool oncePerDay() const { return m_dayStart == m_dayEnd; }

    bool operator==(const ScheduleRule &other) const = default;

private:
    QDateTime m_startDate;
    RecurringType m_type = RecurringType::OneShot;
    bool m_everyWeekDay = true;
    int m_dailyInterval = 1;
    int m_daysOfWeek = MondayBit;
    int m_weeklyInterval = 1;
    MonthRule m_monthly;
    MonthRule m_yearly;
    int m_month = 1;
    EndType m_endType = EndType::None;
    QDateTime m_endDate;
    int m_endCount = 0;
    int m_dayStart = 0;
    int m_dayEnd = kMsPerDay - 1;
    int m_dayInterval = 500;
};

// What has been handed out since the schedule was last started; the count-based end rules and
// the one-shot rule read it.
struct RunCounts
{
    int triggers = 0; // occurrences handed out
    int days = 0;     // different days on which occurrences were handed out
    QDate lastDay;    // the day of the last occurrence handed out

    // Records an occurrence on `day`.
    void record(const QDate &day);
    void reset() { *this = RunCounts(); }
};

// A named schedule with its run state.
struct Schedule
{
    QString name;
    ScheduleRule rule;
    RunState state = RunState::NotStarted;
    RunCounts counts;
    QDateTime nextOccurrence; // invalid when none (not started, paused or ended)

    // A new schedule: start moment now (the clock seam), cut to whole seconds.
    static Schedule makeNew(const QString &name = QString());
    // Stored with `Active` "1": neither paused nor ended.
    bool isActive() const { return state != RunState::Paused && state != RunState::Ended; }
};

} // namespace sv::tray

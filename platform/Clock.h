#pragma once

#include <QDateTime>
#include <QElapsedTimer>

namespace sv::platform {

// The suite's view of time: the wall clock (start times, durations) and a monotonic tick count
// in milliseconds (refresh throttling). Tests install a TestClock that only moves when told to,
// and may shrink the windows' timer intervals so that a countdown of thirty "seconds" runs in a
// blink while the countdown logic stays the real one.
class Clock
{
public:
    virtual ~Clock() = default;

    static QDateTime now() { return current().currentDateTime(); }
    static qint64 elapsedMs() { return current().monotonicMs(); }

    // The interval a window's timer uses for a period of `ms` real milliseconds.
    static int intervalMs(int ms)
    {
        const int scaled = static_cast<int>(static_cast<qint64>(ms) * s_intervalPercent / 100);
        return scaled > 0 ? scaled : 1;
    }
    // Test seam: timers run at `percent` of their real period (100 restores real time).
    static void setIntervalPercent(int percent) { s_intervalPercent = percent > 0 ? percent : 100; }

    // The clock in use is not owned; nullptr returns to the system clock.
    static void setInstance(Clock *clock) { s_instance = clock; }

protected:
    virtual QDateTime currentDateTime() const { return QDateTime::currentDateTime(); }
    virtual qint64 monotonicMs() const
    {
        static QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    }

private:
    static Clock &current()
    {
        static Clock system;
        return s_instance ? *s_instance : system;
    }

    static inline Clock *s_instance = nullptr;
    static inline int s_intervalPercent = 100;
};

// A clock that stands still until advanced; installs itself for its lifetime.
class TestClock final : public Clock
{
public:
    explicit TestClock(const QDateTime &start = QDateTime(QDate(2024, 3, 10), QTime(9, 0))) : m_now(start)
    {
        Clock::setInstance(this);
    }
    ~TestClock() override { Clock::setInstance(nullptr); }
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

    void advanceMs(qint64 ms)
    {
        m_ms += ms;
        m_now = m_now.addMSecs(ms);
    }
    void setNow(const QDateTime &now) { m_now = now; }

protected:
    QDateTime currentDateTime() const override { return m_now; }
    qint64 monotonicMs() const override { return m_ms; }

private:
    QDateTime m_now;
    qint64 m_ms = 1000000;
};

} // namespace sv::platform

// The engine grew up with the clock in its own namespace.
namespace sv::engine {
using platform::Clock;
using platform::TestClock;
} // namespace sv::engine

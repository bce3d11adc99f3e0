#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace sv::engine {

class EngineActions;
class SV4Object;

// Serves the engine's automation object on the session bus: exports SV4Object at /SV4, owns the
// name "Sarvio.SV4", runs the long operations one at a time, and in the automation start mode
// ends once no call has come for a while.
//
// One at a time: a run keeps engine-wide state (the end action armed, the windows' display flags,
// the run's windows), so two runs inside one process would trample each other. The copy pumps
// the event loop between files so that its window answers, which delivers the next D-Bus call in
// the middle of the run; that call is therefore answered later (a delayed reply) and queued, and
// the queue starts its next operation only from the top of the event loop, once the previous one
// has returned.
class AutomationServer : public QObject
{
    Q_OBJECT

public:
    explicit AutomationServer(EngineActions &actions, QObject *parent = nullptr);
    ~AutomationServer() override;

    // Exports the object and takes the name. False with a French text in `error` when there is
    // no session bus or another program serves the name already.
    [[nodiscard]] bool start(QString *error = nullptr);

    // After `milliseconds` without a call or an operation, the name is given back and the
    // application quits. Negative: never (the default, for a resident engine).
    void setIdleExit(int milliseconds);
    // The idle time of an activated engine: the environment variable SV_AUTOMATION_IDLE_MS when
    // set, else the setting `AutomationIdleTime` (seconds, default 60) of the configuration key.
    static int idleExitSetting();

    // A long operation: queued behind the others and run alone from the top of the event loop.
    // The caller gets the answer when `work` returns (an error text becomes the D-Bus error), or
    // at once when `answerFirst`.
    void submitLong(const QDBusMessage &call, const QDBusConnection &bus, bool answerFirst,
                    std::function<QString()> work);
    // A short operation was answered: the idle countdown starts again.
    void noteActivity();

    bool isBusy() const { return m_busy; }
    qsizetype pendingCount() const { return m_queue.size(); }

    // Runs `work`, turning an exception into the French error text of an internal error.
    static QString guarded(const std::function<QString()> &work);

private:
    struct PendingCall
    {
        QDBusMessage call;
        QDBusConnection bus;
        bool answerFirst = false;
        std::function<QString()> work;
    };

    void scheduleNext();
    void runNext();
    void restartIdle();
    void onIdle();
    static void answer(const PendingCall &pending, const QString &error);

    std::unique_ptr<SV4Object> m_object;
    QQueue<PendingCall> m_queue;
    bool m_busy = false;
    bool m_nextScheduled = false;
    bool m_registered = false;
    bool m_ownsName = false;
    bool m_closing = false;
    int m_idleMs = -1;
    QTimer m_idle;
};

// The automation start of svkernel: no command line is handled; the object is served until the
// engine has been idle for idleExitSetting(). Returns the process exit code (0).
int serveAutomation(EngineActions &actions);

} // namespace sv::engine

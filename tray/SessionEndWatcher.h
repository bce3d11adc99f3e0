#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace sv::tray {

// Tells when the machine is about to shut down, from logind on the system bus: the watcher holds
// a "delay" inhibitor, so that logind waits (a few seconds at most) for the tray to save its
// schedules, and lets it go once sessionEnding has been handled. Without logind it does nothing.
class SessionEndWatcher : public QObject
{
    Q_OBJECT

public:
    // The bus is the system bus; tests give a private bus that serves a stand-in for logind.
    explicit SessionEndWatcher(const QDBusConnection &bus = QDBusConnection::systemBus(),
                               QObject *parent = nullptr);

    // Asks logind for the inhibitor and listens for the shutdown; false without logind.
    bool start();
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

Q_SIGNALS:
    // Handled synchronously: the inhibitor is released when the handlers have returned.
    void sessionEnding();

private Q_SLOTS:
    void onPrepareForShutdown(bool starting);

private:
    bool takeInhibitor();

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_listening = false;
};

} // namespace sv::tray

/*
 * Holds a logind "delay" shutdown inhibitor on the given bus and listens for PrepareForShutdown.
 * On a shutdown notice it emits sessionEnding and then drops the inhibitor so logind proceeds; on
 * a cancelled shutdown it takes a new one.
 */
#include "SessionEndWatcher.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace sv::tray {

namespace {

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SessionEndWatcher::SessionEndWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{}

bool SessionEndWatcher::start()
{
    if (!m_bus.isConnected())
        return false;
    // Subscribed once only, so a repeated start retakes the inhibitor without a second
    // subscription that would deliver each notice twice.
    if (!m_listening)
        m_listening =
            m_bus.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForShutdown"),
                          this, SLOT(onPrepareForShutdown(bool)));
    // False when the inhibitor was refused even though listening stays on.
    return m_listening && takeInhibitor();
}

bool SessionEndWatcher::takeInhibitor()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QStringLiteral("Sarvio")
         << QStringLiteral("Enregistrement des planifications de sauvegarde") << QStringLiteral("delay");
    // Without logind the call fails instead of starting a service.
    call.setAutoStartService(false);
    // Blocks the caller for up to 5,000 ms.
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid())
        return false;
    m_inhibitor = reply.value();
    return m_inhibitor.isValid();
}

void SessionEndWatcher::onPrepareForShutdown(bool starting)
{
    if (!starting) {
        // The shutdown was called off: the next one must wait for the tray again.
        if (!m_inhibitor.isValid())
            takeInhibitor();
        return;
    }
    Q_EMIT sessionEnding();
    // Closing our copy of the descriptor is what tells logind it may go on.
    m_inhibitor = QDBusUnixFileDescriptor();
}

} // namespace sv::tray

/*
 * Sends a tray message along one of two routes: the icon's own balloon when the icon exists, is
 * visible and the platform supports messages, otherwise a Notify call posted to the desktop
 * notification service on the session bus. Both routes share the title, the kind-to-icon choice
 * and the timeout, and show returns the route taken. A click on an icon balloon emits a request to
 * open the active folder, but only with Shift held and a folder set.
 */
#include "Balloons.h"

#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace sv::tray {

QString Balloons::title()
{
    return QStringLiteral("Oskane Sarvio 4");
}

QString Balloons::iconName(int kind)
{
    // Kind 2 and any unknown kind fall to the information icon.
    switch (kind) {
    case 1:
        return QStringLiteral("dialog-error");
    case 3:
        return QStringLiteral("dialog-warning");
    default:
        return QStringLiteral("dialog-information");
    }
}

Balloons::Balloons(QSystemTrayIcon *icon, QObject *parent) : QObject(parent), m_icon(icon)
{
    if (m_icon)
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, &Balloons::onMessageClicked);
}

Balloons::Route Balloons::show(int kind, const QString &text)
{
    // With the setting off nothing is shown on either route and the caller gets Route::None.
    if (!shared::readSetting(shared::Setting::ClassicBalloons))
        return Route::None;
    // Texts of the suite keep their Windows line breaks.
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // The icon route needs all three conditions; a hidden icon, such as after the session end
    // hides it, sends messages to the bus instead.
    if (m_icon && m_icon->isVisible() && QSystemTrayIcon::supportsMessages()) {
        // Same mapping as iconName: 1 is critical, 3 is warning, anything else information.
        const QSystemTrayIcon::MessageIcon icon = kind == 1   ? QSystemTrayIcon::Critical
                                                  : kind == 3 ? QSystemTrayIcon::Warning
                                                              : QSystemTrayIcon::Information;
        m_icon->showMessage(title(), body, icon, kTimeoutMs);
        return Route::Icon;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the message is dropped.
    if (!bus.isConnected())
        return Route::None;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The text is shown as it is: a file name holding "<" must not become markup.
    body.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    // Notify's arguments in order: application name, replaced id 0 (always a new notification),
    // icon, summary, body, no actions, no hints, timeout in milliseconds.
    call << QStringLiteral("Sarvio") << uint(0) << iconName(kind) << title() << body << QStringList()
         << QVariantMap() << int(kTimeoutMs);
    // Posted: a slow or absent notification service never holds the tray up.
    bus.send(call);
    // Returned once posted; whether the service showed it is not known here.
    return Route::Notifications;
}

void Balloons::onMessageClicked()
{
    // Only icon balloons reach this slot, since the click signal is connected only when an icon
    // was given.
    if (!m_activeDir.isEmpty() && shared::ShiftKeyDown())
        Q_EMIT openActiveDirRequested(m_activeDir);
}

} // namespace sv::tray

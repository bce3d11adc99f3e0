#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace sv::tray {

// The tray's balloon messages. Through the icon when the desktop shows its messages, otherwise
// through the desktop's notification service (org.freedesktop.Notifications on the session bus):
// title "Oskane Sarvio 4", the kind's icon, 5,000 ms, a new message never replacing the one
// already shown. Nothing at all when the setting ClassicBalloons is off.
class Balloons : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 5000;
    static QString title();
    // The icon name of the desktop's icon theme for a kind (1 error, 2 information, 3 warning).
    static QString iconName(int kind);

    // `icon` may be null (no notification area).
    explicit Balloons(QSystemTrayIcon *icon, QObject *parent = nullptr);

    // The folder opened when a balloon is clicked with Shift held.
    void setActiveDir(const QString &folder) { m_activeDir = folder; }
    QString activeDir() const { return m_activeDir; }

    enum class Route
    {
        None,
        Icon,
        Notifications,
    };
    // Shows the message and tells which way it went.
    Route show(int kind, const QString &text);

Q_SIGNALS:
    // A balloon was clicked with Shift held and the active folder is to be opened.
    void openActiveDirRequested(const QString &folder);

private:
    void onMessageClicked();

    QSystemTrayIcon *m_icon;
    QString m_activeDir;
};

} // namespace sv::tray

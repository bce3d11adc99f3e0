#pragma once

#include "TrayArguments.h"
#include "TrayManager4.h"
#include "forms/SplashStartForm.h"
#include "forms/UnloadForm.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QSessionManager;
class QSystemTrayIcon;

namespace sv::tray {

class Balloons;
class SessionEndWatcher;
class TrayLauncher;
class TrayMenu;
class TrayMessageTarget;

// The schedules as the tray drives them: loaded once at start, saved and stopped at the end, and
// the session triggers run on request.
class TrayScheduling
{
public:
    virtual ~TrayScheduling() = default;
    // Loads every schedule; a French error text when the load stopped early.
    virtual QString loadAll() = 0;
    // Writes the message list and stops every schedule.
    virtual void saveAndStop() = 0;
    virtual void runSessionTrigger(bool atClose) = 0;
    // The scheduler window: modal from the menu, or shown and brought to the front.
    virtual void showScheduler(bool modal) = 0;
};

// svtray's hidden main window: the icon and its menu, the balloons, the automation object, the
// single instance and the messages another instance sends, the start sequence and the ends.
class TrayApp : public QObject, public TrayHost
{
    Q_OBJECT

public:
    // Message 1201's parameters.
    static constexpr int kMsgQuit = 9;
    static constexpr int kMsgFront = 11;
    static constexpr int kMsgShowScheduler = 15;

    TrayApp(const TrayArguments &arguments, TrayLauncher &launcher, QObject *parent = nullptr);
    ~TrayApp() override;

    void setScheduling(TrayScheduling *scheduling) { m_scheduling = scheduling; }

    // The start sequence up to the message loop. False when the program is to end at once (a
    // tray started by the bus while another serves the object already).
    bool start();

    // The ways out; each ends with quitting().
    void quitFromMenu();
    void onSessionEnd();
    void handleMessage(int wParam, int lParam);

    bool quitFlag() const { return m_quitFlag; }
    bool hasIcon() const { return m_icon != nullptr; }
    Balloons &balloons() const { return *m_balloons; }
    TrayMenu &menu() const { return *m_menu; }
    TrayManager4 &automationObject() const { return *m_object; }
    forms::SplashStartForm *splash() const { return m_splash; }
    forms::UnloadForm *unloadForm() const { return m_unloadForm; }

    // TrayHost
    void showBalloon(int kind, const QString &text) override;
    void setActiveDir(const QString &folder) override;
    void unload() override;
    void runSessionTrigger(bool atClose) override;

    static QString schedulerErrorText(const QString &error);
    static QString installGreeting();
    static QString noTrayText();

Q_SIGNALS:
    // The program is to end with this code: at the next idle moment (the program connects it
    // queued to the application's exit), except for Unload, which ends at once.
    void quitting(int exitCode);

private:
    bool takeInstance();
    void createIcon();
    void setStatus(const QString &text);
    // Ends at the next idle moment, with the code.
    void quitAtIdle(int exitCode);
    void saveAndStop();

    TrayArguments m_args;
    TrayLauncher &m_launcher;
    TrayScheduling *m_scheduling = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    std::unique_ptr<TrayMenu> m_menu;
    Balloons *m_balloons = nullptr;
    TrayManager4 *m_object = nullptr;
    TrayMessageTarget *m_messages = nullptr;
    SessionEndWatcher *m_sessionEnd = nullptr;
    QPointer<forms::SplashStartForm> m_splash;
    QPointer<forms::UnloadForm> m_unloadForm;
    bool m_quitFlag = false;
    bool m_saved = false;
    bool m_ownsInstance = false;
};

// The object that receives message 1201 ("Message(int, int)") at the path of the tray's
// single-instance name.
class TrayMessageTarget : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Sarvio.IMessage")

public:
    explicit TrayMessageTarget(TrayApp &app) : QObject(&app), m_app(app) {}

public Q_SLOTS:
    void Message(int wParam, int lParam) { m_app.handleMessage(wParam, lParam); }

private:
    TrayApp &m_app;
};

// Writes (or removes) the activation file that lets the bus start svtray for a client.
int registerTrayServer(bool install);

} // namespace sv::tray

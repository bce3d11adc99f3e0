#pragma once

#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QDBusServiceWatcher;

namespace sv::tray {

// What the automation object asks of the running tray.
class TrayHost
{
public:
    virtual ~TrayHost() = default;
    // Kinds: 1 error, 2 information, 3 warning (BalloonKind).
    virtual void showBalloon(int kind, const QString &text) = 0;
    virtual void setActiveDir(const QString &folder) = 0;
    // Ends the program at once with exit code 1, the message list not saved. Called once the
    // caller has its answer.
    virtual void unload() = 0;
    virtual void runSessionTrigger(bool atClose) = 0;
};

// The tray's automation object "SVTrayMngr.TrayManager4", served at /TrayManager4 with the
// interface "SVTrayMngr.ITrayManager4": the ten methods of the COM interface with their names and
// argument orders. Texts arrive as D-Bus strings.
//
// It also keeps the list of the clients that called it, so that a tray started by the bus can
// end once the last of them has left the bus (clientsGone).
class TrayManager4 : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "SVTrayMngr.ITrayManager4")

public:
    explicit TrayManager4(TrayHost &host, QObject *parent = nullptr);
    ~TrayManager4() override;

    // Exports the object and takes the name "SVTrayMngr.TrayManager4". With `replace` a running
    // tray that allowed it loses the name to this one. False when another program keeps it or
    // without a bus.
    bool publish(bool replace, QString *error = nullptr);
    void unpublish();

    qsizetype clientCount() const { return m_clients.size(); }

public Q_SLOTS:
    void DisplayCriticalMessage(const QString &Msg);
    void DisplayWarningMessage(const QString &Msg);
    void DisplayInfoMessage(const QString &Msg);
    void SetActiveDir(const QString &aDir);
    void Unload();
    void PlanifyOnStart();
    void PlanifyOnClose();
    bool PlanActivated();
    QString NextSdData();
    void ShowScheduler();

Q_SIGNALS:
    // Every client that called the object has left the bus.
    void clientsGone();
    // The bus gave the name to a newer tray.
    void nameLost();

private:
    // Runs a method body: notes the caller, and turns an exception into the call's error answer
    // (nothing is shown in the tray).
    void guarded(const std::function<void()> &body);
    void noteCaller();

    TrayHost &m_host;
    QSet<QString> m_clients;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_published = false;
    bool m_ownsName = false;
};

} // namespace sv::tray

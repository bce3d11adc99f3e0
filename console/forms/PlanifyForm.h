#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeWidget;

namespace sv::console::forms {

class PlanList;

// The planning view: the job and group files of the copies folder flagged to run when the tray
// scheduler starts and when the session closes, the state of the scheduler, and the commands that
// run either list at once, run and shut down, or bring up the tray's scheduler window.
class TPlanifyForm : public QWidget
{
    Q_OBJECT

public:
    explicit TPlanifyForm(QWidget *parent = nullptr);
    ~TPlanifyForm() override;

    // Showing the view marks it stale; the console's idle step then reloads it.
    void markStale();
    bool isStale() const;
    // Refills both lists from the copies folder and asks the tray whether scheduling is on (the
    // answer arrives later; the status line says the tray is unreachable until then).
    void reload();

    QString statusLine() const;

    static QString unreachableText();
    static QString activeText();
    static QString inactiveText();

    // How the view starts svkernel ("/RunShutdown") and svtray. Tests put a recorder here, so
    // that nothing can switch the machine off; an empty function restores the real start.
    using ProgramStarter = std::function<bool(const QString &program, const QStringList &args)>;
    static void setProgramStarter(ProgramStarter starter);
    // How long "&Voir planificateur" waits for a freshly started tray to publish its handle.
    static constexpr int kTrayWaitMs = 10000;

Q_SIGNALS:
    // The message that shows the tray's scheduler window has been sent.
    void schedulerMessageSent();
    // A call that runs a list has been answered (ok false: the tray could not be reached or
    // the call failed, and the error has been shown).
    void listRunFinished(int which, bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillList(int which);
    void askSchedulerState();
    void removeFlag(int which, const QStringList &files);
    void addFlag(int which, const QStringList &files);
    void runList(int which);
    void runAndShutDown();
    void showScheduler();
    void checkTrayReady();
    void placeSplitter();

    PlanList *m_lists[2] = {nullptr, nullptr};
    QPushButton *m_runButtons[2] = {nullptr, nullptr};
    QLabel *m_status = nullptr;
    QWidget *m_statusPanel = nullptr;
    QSplitter *m_splitter = nullptr;
    QTimer *m_trayWait = nullptr;
    qint64 m_trayWaitStarted = 0;
    bool m_stale = false;
    // Answers to an older reload are dropped.
    int m_generation = 0;
};

} // namespace sv::console::forms

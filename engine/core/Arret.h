#pragma once

#include <QString>
#include <functional>

namespace sv::engine {

// What the computer does at the end of a run.
enum FTypeAction : int
{
    taHibernate = 0,
    taLogOff = 1,
    taPowerOff = 2,
    taReboot = 3,
    taShutdown = 4,
    taSuspend = 5,
    taNone = 6,
};

// The end-action component: one engine-wide instance (svChangeState()) that a job arms when it is
// loaded and that the end of its run carries out. The action itself goes through the platform's
// end actions (the session manager, or the command of the EndActionCommand setting).
class TArret
{
public:
    using TArretEvent = std::function<void(TArret *sender, FTypeAction &action)>;

    FTypeAction ActionType = taShutdown;
    bool Force = true;
    bool WinNT = true; // the system lets a program ask for the end actions
    QString Version = QStringLiteral("1.0");
    // Called first by execute(); may change the action.
    TArretEvent OnExecute;

    // Arms the action of a job file, group file or switch number (1 shut down, 2 restart, 3 log off,
    // 4 standby, 5 hibernate, anything else none), forced; with `executeNow` carries it out and
    // returns execute()'s error text (arming alone gives an empty text).
    QString arm(int number, bool executeNow);
    // Carries the armed action out; an error text in French, empty on success or for taNone.
    [[nodiscard]] QString execute();

    static FTypeAction actionFromNumber(int number);
};

// The engine-wide end-action component.
TArret &svChangeState();

} // namespace sv::engine

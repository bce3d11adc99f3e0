/*
 * Maps switch numbers to end actions and carries the armed action out through the platform. arm()
 * stores the action with Force set. execute() lets OnExecute rewrite a local copy of the action,
 * translates it to a platform end action and runs it. svChangeState() hands out the one shared
 * instance.
 */
#include "Arret.h"

#include "platform/EndAction.h"

namespace sv::engine {

FTypeAction TArret::actionFromNumber(int number)
{
    // No number gives taPowerOff; numbers 0, 6 and above, and negatives all give taNone.
    switch (number) {
    case 1:
        return taShutdown;
    case 2:
        return taReboot;
    case 3:
        return taLogOff;
    case 4:
        return taSuspend;
    case 5:
        return taHibernate;
    default:
        return taNone;
    }
}

QString TArret::arm(int number, bool executeNow)
{
    ActionType = actionFromNumber(number);
    Force = true;
    return executeNow ? execute() : QString();
}

QString TArret::execute()
{
    // A copy, so OnExecute can change what is done this time while the armed ActionType stays as
    // it was.
    FTypeAction action = ActionType;
    if (OnExecute)
        OnExecute(this, action);
    platform::EndAction platformAction = platform::EndAction::None;
    switch (action) {
    case taHibernate:
        platformAction = platform::EndAction::Hibernate;
        break;
    case taSuspend:
        platformAction = platform::EndAction::Standby;
        break;
    case taLogOff:
        platformAction = platform::EndAction::LogOff;
        break;
    case taReboot:
        platformAction = platform::EndAction::Reboot;
        break;
    case taPowerOff:
    case taShutdown:
        // The session manager always powers off when it shuts down.
        platformAction = platform::EndAction::Shutdown;
        break;
    case taNone:
        return {};
    }
    return platform::executeEndAction(platformAction, Force);
}

TArret &svChangeState()
{
    // Function-local static: it is built on the first call and shared by every later caller.
    static TArret component;
    return component;
}

} // namespace sv::engine

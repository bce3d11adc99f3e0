#pragma once

#include "platform/Registry.h"

#include <QString>

namespace sv::platform {

// What the computer does at the end of a run, by the numbers that job files, group files and
// the postaction switches store.
enum class EndAction : int
{
    None = 0,
    Shutdown = 1,
    Reboot = 2,
    LogOff = 3,
    Standby = 4,
    Hibernate = 5,
};

// 1..5 give their action, every other number None.
EndAction endActionFromNumber(int number);
// "shutdown", "reboot", "logoff", "standby", "hibernate"; empty for None.
QString endActionName(EndAction action);

// Where the command of the end actions is read: HKCU Software\Oskane\Sarvio\4.0\Config,
// value EndActionCommand (REG_SZ). The environment variable SV_END_ACTION_COMMAND, when set and
// not empty, wins over the setting.
QString endActionSettingKey();
inline constexpr char kEndActionValueName[] = "EndActionCommand";
inline constexpr char kEndActionEnvVar[] = "SV_END_ACTION_COMMAND";

// The command that would carry the action out: the environment variable, else the setting;
// empty when the system's session manager (logind) is to be asked.
QString endActionCommand(const QString &hivePath = Registry::defaultHivePath());

// Carries the action out and returns an error text in French, empty on success. With a command,
// the command is split into a program and its arguments (quotes as a shell would read them, no
// shell is involved); "%action%" becomes the action's name and "%force%" "1" or "0", in every
// argument; the program is waited for and a non-zero exit code is a failure. Without a command,
// logind is asked on the system bus: PowerOff, Reboot, Suspend, Hibernate (not interactive) and
// TerminateSession of the current session for a log off. logind never lets programs veto the
// action (its "delay" locks only delay it), so `force` changes nothing there; a "block" lock held
// by another program refuses the action and its error is returned. None does nothing and
// succeeds.
[[nodiscard]] QString executeEndAction(EndAction action, bool force,
                                       const QString &hivePath = Registry::defaultHivePath());

} // namespace sv::platform

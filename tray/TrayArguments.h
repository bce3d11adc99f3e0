#pragma once

#include <QStringList>

namespace sv::tray {

// svtray's command line: switches begin with "/" or "-" and match a whole argument without regard
// to case. Anything else is ignored, as the tray takes no file.
struct TrayArguments
{
    bool start = false;       // started with the session: session-start triggers and splash window
    bool install = false;     // first start after installation: greeting and start with the session
    bool automation = false;  // started by the bus for a client of the automation object
    bool regServer = false;   // write the activation file and end
    bool unregServer = false; // remove the activation file and end
};

TrayArguments parseTrayArguments(const QStringList &arguments); // without the program name

// The switch with which the activation file starts svtray.
inline constexpr char kAutomationSwitch[] = "-Automation";

} // namespace sv::tray

#pragma once

#include <QString>

namespace sv::engine {

// Messages to the tray program's automation object. They are sent only while the tray program
// runs (its bus name has an owner), unless `onlyIfRunning` is false, which lets the bus start it
// when it is registered for activation; either way a message nobody can take is dropped silently.
// Kinds: 1 critical, 2 information, 3 warning.
void sendTrayMessage(int kind, const QString &text, bool onlyIfRunning = true);
bool trayIsRunning();
// Asks a running tray program to unload; false when none runs.
bool unloadTray();
// Tells a running tray program which folder the last run wrote into.
void setTrayActiveDir(const QString &folder);

} // namespace sv::engine

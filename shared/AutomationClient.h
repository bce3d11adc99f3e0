#pragma once

#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace sv::shared {

// The client side of the engine's automation object "Sarvio.SV4" (object /SV4, interface
// "Sarvio.ISV4"), which the console, the editor and the tray call to make the engine run a job,
// show a window or expand a text. Arguments travel as plain D-Bus types: a text or file name is a
// QString, a flag a bool, a number an int.
//
// When no engine serves the name, the bus starts one through its activation file (written by
// `svkernel /regserver`). Where the engine is not registered, svkernel is started from BinDir in
// its automation mode and the call is made once it serves the name, so the suite also works from
// a build folder that was never registered.

// Waits for the answer however long the operation takes (a run, a modal window).
inline constexpr int kEngineNoTimeout = 0x7fffffff;
// Queries answer at once; this bound only covers an engine that has to be started first.
inline constexpr int kEngineQueryTimeout = 60000;
// How long an engine started by hand may take to serve the name.
inline constexpr int kEngineStartMs = 15000;

// The call of `method` on the engine's automation object. With `autoStart` the bus may start the
// engine registered with it to answer.
QDBusMessage EngineCallMessage(const QString &method, const QVariantList &args, bool autoStart);
// Starts svkernel from BinDir in its automation mode, for a bus that has no engine registered.
// The engine serves the name a moment later; the caller waits for it in its own way.
[[nodiscard]] bool StartEngineServer();

// Calls `method` with `args` and waits for its answer, at most `timeoutMs`. `result` receives the
// method's result (invalid for a method without one). False with a French text in `error` when
// the engine cannot be reached or the operation failed. With `keepEventsFlowing` the caller's
// windows keep painting (and its timers keep firing) while it waits.
[[nodiscard]] bool CallEngine(const QString &method, const QVariantList &args = {},
                              QVariant *result = nullptr, QString *error = nullptr,
                              int timeoutMs = kEngineNoTimeout, bool keepEventsFlowing = false);

// The engine's about window, modal: returns when the user has closed it.
[[nodiscard]] bool ShowAbout(QString *error = nullptr);
// The text with its path variables expanded outside any job (`ExpandEnv`). When the engine cannot
// be reached the text comes back as it was, with the reason in `error`.
QString ExpandPathVariables(const QString &text, QString *error = nullptr);
// The editor of the automatic exclusion list ("Fichiers système exclus"), modal.
[[nodiscard]] bool ShowExcludeList(QString *error = nullptr);

} // namespace sv::shared

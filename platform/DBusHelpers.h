#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace sv::platform {

// Names of the suite on the session bus. The automation objects keep the names of their COM
// classes; the single-instance names keep the names of the old mutexes.
inline constexpr char kEngineService[] = "Sarvio.SV4";
inline constexpr char kEnginePath[] = "/SV4";
inline constexpr char kEngineInterface[] = "Sarvio.ISV4";
inline constexpr char kTrayService[] = "SVTrayMngr.TrayManager4";
inline constexpr char kTrayPath[] = "/TrayManager4";
inline constexpr char kTrayInterface[] = "SVTrayMngr.ITrayManager4";
// A bus name needs at least two dot-separated elements, so the old mutex names get the "Sarvio."
// prefix. The owner of such a name serves the message object below at the path of its name.
inline constexpr char kConsoleInstanceName[] = "Sarvio.Sarvio4CopyMngr";
inline constexpr char kConsoleInstancePath[] = "/Sarvio4CopyMngr";
inline constexpr char kTrayInstanceName[] = "Sarvio.Sarvio4TrayMngr";
inline constexpr char kTrayInstancePath[] = "/Sarvio4TrayMngr";
// The interface and method that replace the window message 1201 and its two parameters.
inline constexpr char kMessageInterface[] = "Sarvio.IMessage";
inline constexpr char kMessageMethod[] = "Message";

// Every function below works on the session bus and returns cleanly (false, 0, empty) when
// there is none.
bool sessionBusAvailable();

// True when some program owns `name` on the session bus.
bool isNameOwned(const QString &name);
// Process id of the owner of `name`; 0 when nobody owns it.
quint32 ownerPid(const QString &name);

// Takes `name` for this process, the single-instance check: false when another program holds
// it (or without a bus). Owning it already counts as success. With `allowReplacement` a later
// program asking with replacement may take it over.
bool ownName(const QString &name, bool allowReplacement = false);
bool releaseName(const QString &name);

// Calls a method and waits at most `timeoutMs` for its answer. `result` receives the first
// value returned (an invalid QVariant for a method without result). A name that has no owner
// is not started by the bus. On failure `error` receives a French text.
[[nodiscard]] bool callMethod(const QString &service, const QString &path, const QString &interface,
                              const QString &method, const QVariantList &args, int timeoutMs = 25000,
                              QVariant *result = nullptr, QString *error = nullptr);

// Posts `Message(p1, p2)` to the owner of `service` without waiting for an answer, as a window
// message was posted. Dropped silently (false) when nobody owns the name or there is no bus.
bool sendMessage(const QString &service, const QString &path, const QString &interface, int p1, int p2);

// D-Bus activation files: $XDG_DATA_HOME/dbus-1/services/<busName>.service, which lets the bus
// start `execLine` when a client calls `busName`. `execLine` is the program path and its
// arguments as the bus reads them: quote a path holding blanks with activationExecLine().
QString activationFilePath(const QString &busName);
QString activationExecLine(const QString &program, const QStringList &args);
[[nodiscard]] bool writeActivationFile(const QString &busName, const QString &execLine,
                                       QString *error = nullptr);
[[nodiscard]] bool removeActivationFile(const QString &busName, QString *error = nullptr);

} // namespace sv::platform

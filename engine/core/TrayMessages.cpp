/*
 * Calls the tray program's automation object through the platform helpers, always with the same
 * service, path and interface constants. Each function first checks that the tray's bus name has
 * an owner. The one exception is sendTrayMessage with onlyIfRunning false. A message call's result
 * is discarded.
 */
#include "TrayMessages.h"

#include "platform/DBusHelpers.h"

namespace sv::engine {

namespace {

bool callTray(const QString &method, const QVariantList &args)
{
    using namespace sv::platform;
    return callMethod(QString::fromLatin1(kTrayService), QString::fromLatin1(kTrayPath),
                      QString::fromLatin1(kTrayInterface), method, args, 5000);
}

} // namespace

bool trayIsRunning()
{
    return platform::isNameOwned(QString::fromLatin1(platform::kTrayService));
}

void sendTrayMessage(int kind, const QString &text, bool onlyIfRunning)
{
    if (onlyIfRunning && !trayIsRunning())
        return;
    QString method;
    // Any kind other than 1 or 3, including out-of-range values, is sent as information.
    switch (kind) {
    case 1:
        method = QStringLiteral("DisplayCriticalMessage");
        break;
    case 3:
        method = QStringLiteral("DisplayWarningMessage");
        break;
    default:
        method = QStringLiteral("DisplayInfoMessage");
        break;
    }
    callTray(method, {text});
}

bool unloadTray()
{
    if (!trayIsRunning())
        return false;
    // Returns the call's own result, so false also covers a call that fails.
    return callTray(QStringLiteral("Unload"), {});
}

void setTrayActiveDir(const QString &folder)
{
    if (trayIsRunning())
        callTray(QStringLiteral("SetActiveDir"), {folder});
}

} // namespace sv::engine

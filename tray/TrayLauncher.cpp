/*
 * Carries out the tray menu's requests: some start programs or open places through shared helpers
 * and the desktop, and the rest become method calls on the engine's automation object over the
 * session bus. Those calls go out without waiting for their answer. When the bus answers that no
 * service owns the engine's name, the engine server is started by hand and the call is sent again
 * once the name appears, polled every 100 ms up to shared::kEngineStartMs.
 */
#include "TrayLauncher.h"

#include "platform/DBusHelpers.h"
#include "shared/AutomationClient.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace sv::tray {

namespace {

constexpr int kEngineStartPollMs = 100;

void sendWhenServed(const QString &method, const QVariantList &args, int waitedMs)
{
    // The engine's name showing on the bus is the sign that the server started by hand is ready,
    // so it is checked before each send.
    if (platform::isNameOwned(QString::fromLatin1(platform::kEngineService))) {
        // The answer comes when the engine's work is over, which may be hours: no timeout.
        QDBusConnection::sessionBus().asyncCall(shared::EngineCallMessage(method, args, false),
                                                shared::kEngineNoTimeout);
        return;
    }
    // Ends without notice once the limit is reached; each turn adds 100 ms, so the call is looked
    // at once plus once per 100 ms of the limit.
    if (waitedMs >= shared::kEngineStartMs)
        return;
    // Parented to the application, so pending retries end with it; method and args are captured by
    // value.
    QTimer::singleShot(kEngineStartPollMs, QCoreApplication::instance(), [method, args, waitedMs] {
        sendWhenServed(method, args, waitedMs + kEngineStartPollMs);
    });
}

} // namespace

void callEngineLater(const QString &method, const QVariantList &args)
{
    // Without a session bus nothing is sent and the request is dropped without a message.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(shared::EngineCallMessage(method, args, true), shared::kEngineNoTimeout),
        QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [method, args](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Only a ServiceUnknown answer leads on; a success or any other error ends here with
        // nothing shown.
        if (!w->isError() || w->error().type() != QDBusError::ServiceUnknown)
            return;
        // Not registered with the bus (a build folder, say): the engine is started by hand.
        if (shared::StartEngineServer())
            sendWhenServed(method, args, 0);
    });
}

void TrayLauncher::startConsole()
{
    shared::StartConsoleElevated();
}

void TrayLauncher::newJob()
{
    shared::NewJob(QString());
}

void TrayLauncher::newGroup()
{
    shared::NewGroup(shared::GetCopiesDir());
}

void TrayLauncher::runAndShutDown()
{
    shared::StartEngine(QString(), {QStringLiteral("/RunShutdown")});
}

void TrayLauncher::openUserFolder()
{
    openFolder(shared::GetUserDir());
}

void TrayLauncher::openWebSite()
{
    QDesktopServices::openUrl(QUrl(shared::readSetting(shared::Setting::WebSiteAddress)));
}

void TrayLauncher::about()
{
    callEngineLater(QStringLiteral("About"), {});
}

void TrayLauncher::runCopy(const QString &file)
{
    // A case-insensitive "sg4" suffix marks a group file: "Daily.SG4" goes to OpenGroupFile, any
    // other file to OpenCopyFile.
    const bool group = QFileInfo(file).suffix().compare(QLatin1String("sg4"), Qt::CaseInsensitive) == 0;
    callEngineLater(group ? QStringLiteral("OpenGroupFile") : QStringLiteral("OpenCopyFile"), {file});
}

void TrayLauncher::restore(const QString &file)
{
    callEngineLater(QStringLiteral("RestoreWiz"), {file});
}

void TrayLauncher::openFolder(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace sv::tray

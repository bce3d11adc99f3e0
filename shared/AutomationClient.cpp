/*
 * Sends method calls to the engine's automation object over the D-Bus session bus and waits for
 * the reply. CallEngine first calls with bus activation allowed. Only when the bus answers
 * ServiceUnknown does it start the engine program itself, poll until the service name is owned,
 * and repeat the call with activation off. The About, ExpandEnv and ShowExcludeList wrappers are
 * thin CallEngine calls that choose a timeout and whether events keep flowing.
 */
#include "AutomationClient.h"

#include "platform/DBusHelpers.h"
#include "platform/Process.h"
#include "shared/SharedProcs.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

namespace sv::shared {

namespace {

constexpr int kEngineStartPollMs = 50;

// Starts the engine by hand and waits until it owns the name.
bool startEngineAndWait()
{
    if (!StartEngineServer())
        return false;
    // Checks every 50 ms until kEngineStartMs runs out, which is at most about 300 checks. Only
    // the launch is awaited here, not the process.
    const QDeadlineTimer deadline(kEngineStartMs);
    while (!deadline.hasExpired()) {
        if (platform::isNameOwned(QString::fromLatin1(platform::kEngineService)))
            return true;
        QThread::msleep(kEngineStartPollMs);
    }
    return false;
}

} // namespace

QDBusMessage EngineCallMessage(const QString &method, const QVariantList &args, bool autoStart)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(platform::kEngineService), QString::fromLatin1(platform::kEnginePath),
        QString::fromLatin1(platform::kEngineInterface), method);
    call.setArguments(args);
    call.setAutoStartService(autoStart);
    return call;
}

bool StartEngineServer()
{
    return platform::startDetached(ProgramPath(kEngineProgram), {QStringLiteral("-Automation")});
}

bool CallEngine(const QString &method, const QVariantList &args, QVariant *result, QString *error,
                int timeoutMs, bool keepEventsFlowing)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(
            QStringLiteral("Le bus de session D-Bus n'est pas disponible : le moteur Sarvio ne peut être "
                           "appelé."));
    // BlockWithGui processes events while waiting and needs an application object. Without one,
    // the call blocks plainly even when keepEventsFlowing is set.
    const QDBus::CallMode mode =
        keepEventsFlowing && QCoreApplication::instance() ? QDBus::BlockWithGui : QDBus::Block;
    QDBusMessage answer = bus.call(EngineCallMessage(method, args, true), mode, timeoutMs);
    // Any other error, such as a timeout or a method error, goes straight to the failure message
    // without a start attempt.
    if (answer.type() == QDBusMessage::ErrorMessage &&
        answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
        // Not registered with the bus: the engine is started by hand, once.
        if (!startEngineAndWait())
            return fail(QStringLiteral("Le moteur Sarvio (%1) n'a pu être démarré.")
                            .arg(ProgramPath(kEngineProgram)));
        // The repeated call turns auto-start off, so the bus does not try activation again for the
        // engine just launched.
        answer = bus.call(EngineCallMessage(method, args, false), mode, timeoutMs);
    }
    if (answer.type() != QDBusMessage::ReplyMessage)
        return fail(QStringLiteral("L'appel de %1 au moteur Sarvio a échoué : %2")
                        .arg(method, answer.errorMessage()));
    // Only the first reply argument is kept; a reply without arguments yields an invalid QVariant.
    if (result) {
        const QVariantList values = answer.arguments();
        *result = values.isEmpty() ? QVariant() : values.first();
    }
    // A successful call clears any text an earlier failure left in error.
    if (error)
        error->clear();
    return true;
}

bool ShowAbout(QString *error)
{
    return CallEngine(QStringLiteral("About"), {}, nullptr, error, kEngineNoTimeout, true);
}

QString ExpandPathVariables(const QString &text, QString *error)
{
    QVariant result;
    // On failure the input text is returned unchanged, with the reason in error.
    if (!CallEngine(QStringLiteral("ExpandEnv"), {text}, &result, error, kEngineQueryTimeout))
        return text;
    return result.toString();
}

bool ShowExcludeList(QString *error)
{
    return CallEngine(QStringLiteral("ShowExcludeList"), {}, nullptr, error, kEngineNoTimeout, true);
}

} // namespace sv::shared

#include "AutomationServer.h"

#include "SV4Object.h"
#include "engine/core/TraceConsole.h"
#include "platform/DBusHelpers.h"
#include "shared/FastReg.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

namespace sv::engine {

namespace {

constexpr char kIdleEnvVar[] = "SV_AUTOMATION_IDLE_MS";
const QString kIdleSetting = QStringLiteral("AutomationIdleTime");
constexpr int kDefaultIdleSeconds = 60;
// Calls already on their way when the name is given back still get their answer.
constexpr int kClosingGraceMs = 250;

} // namespace

AutomationServer::AutomationServer(EngineActions &actions, QObject *parent)
    : QObject(parent), m_object(std::make_unique<SV4Object>(actions, this))
{
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &AutomationServer::onIdle);
}

AutomationServer::~AutomationServer()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_ownsName)
        platform::releaseName(QString::fromLatin1(platform::kEngineService));
    if (m_registered)
        bus.unregisterObject(QString::fromLatin1(platform::kEnginePath));
    // Callers still waiting learn that their operation will not run.
    while (!m_queue.isEmpty())
        answer(m_queue.dequeue(),
               QStringLiteral("Le moteur Sarvio s'est arrêté avant d'exécuter cette opération."));
}

bool AutomationServer::start(QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("Le bus de session D-Bus n'est pas disponible."));
    // The object is in place before the name is taken: an activated engine receives the call
    // that started it as soon as it owns the name.
    if (!m_registered) {
        m_registered = bus.registerObject(QString::fromLatin1(platform::kEnginePath), m_object.get(),
                                          QDBusConnection::ExportAllSlots);
        if (!m_registered)
            return fail(QStringLiteral("Impossible de publier l'objet %1 sur le bus de session.")
                            .arg(QString::fromLatin1(platform::kEnginePath)));
    }
    m_ownsName = platform::ownName(QString::fromLatin1(platform::kEngineService));
    if (!m_ownsName)
        return fail(QStringLiteral("Le service %1 est déjà servi par un autre programme.")
                        .arg(QString::fromLatin1(platform::kEngineService)));
    restartIdle();
    if (error)
        error->clear();
    return true;
}

void AutomationServer::setIdleExit(int milliseconds)
{
    m_idleMs = milliseconds;
    restartIdle();
}

int AutomationServer::idleExitSetting()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue(kIdleEnvVar, &ok);
    if (ok && fromEnv >= 0)
        return fromEnv;
    const int seconds = shared::RegReadInteger(shared::kConfigKey, kIdleSetting, kDefaultIdleSeconds);
    return (seconds > 0 ? seconds : kDefaultIdleSeconds) * 1000;
}

QString AutomationServer::guarded(const std::function<QString()> &work)
{
    try {
        return work();
    } catch (const std::exception &e) {
        const QString text =
            QStringLiteral("Une erreur interne s'est produite : %1").arg(QString::fromLocal8Bit(e.what()));
        traceUnexpected(text);
        return text;
    } catch (...) {
        const QString text = QStringLiteral("Une erreur interne s'est produite.");
        traceUnexpected(text);
        return text;
    }
}

void AutomationServer::submitLong(const QDBusMessage &call, const QDBusConnection &bus, bool answerFirst,
                                  std::function<QString()> work)
{
    m_idle.stop();
    m_queue.enqueue(PendingCall{call, bus, answerFirst, std::move(work)});
    scheduleNext();
}

void AutomationServer::noteActivity()
{
    if (!m_busy && m_queue.isEmpty())
        restartIdle();
}

void AutomationServer::scheduleNext()
{
    // While an operation runs, the next one waits for it: it is started when runNext() returns.
    if (m_busy || m_nextScheduled || m_queue.isEmpty())
        return;
    m_nextScheduled = true;
    // Posted rather than called, so that the operation starts from the event loop with nothing
    // of the caller's stack beneath it.
    QMetaObject::invokeMethod(this, &AutomationServer::runNext, Qt::QueuedConnection);
}

void AutomationServer::runNext()
{
    m_nextScheduled = false;
    if (m_busy || m_queue.isEmpty())
        return;
    m_busy = true;
    const PendingCall pending = m_queue.dequeue();
    if (pending.answerFirst)
        answer(pending, QString());
    const QString error = guarded(pending.work);
    if (!pending.answerFirst)
        answer(pending, error);
    m_busy = false;
    if (!m_queue.isEmpty())
        scheduleNext();
    else if (m_closing)
        QCoreApplication::quit();
    else
        restartIdle();
}

void AutomationServer::answer(const PendingCall &pending, const QString &error)
{
    if (pending.call.isReplyRequired() == false)
        return;
    QDBusConnection bus = pending.bus;
    if (error.isEmpty())
        bus.send(pending.call.createReply());
    else
        bus.send(pending.call.createErrorReply(QLatin1String(SV4Object::kErrorName), error));
}

void AutomationServer::restartIdle()
{
    if (m_idleMs < 0 || m_closing) {
        m_idle.stop();
        return;
    }
    m_idle.start(m_idleMs);
}

void AutomationServer::onIdle()
{
    if (m_busy || !m_queue.isEmpty())
        return;
    // The name goes first: a client calling from now on starts a new engine through activation.
    // Calls already addressed to this process are still served before it ends.
    m_closing = true;
    if (m_ownsName) {
        platform::releaseName(QString::fromLatin1(platform::kEngineService));
        m_ownsName = false;
    }
    QTimer::singleShot(kClosingGraceMs, this, [this] {
        if (!m_busy && m_queue.isEmpty())
            QCoreApplication::quit();
    });
}

int serveAutomation(EngineActions &actions)
{
    AutomationServer server(actions);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 0;
    }
    server.setIdleExit(AutomationServer::idleExitSetting());
    QCoreApplication::exec();
    return 0;
}

} // namespace sv::engine

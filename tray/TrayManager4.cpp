/*
 * Serves the tray's automation object on the session bus and hands each call on to the TrayHost.
 * publish exports the object once and then asks for the well-known name, allowing a later tray to
 * replace it. Two watchers follow the calling clients leaving the bus and this process losing the
 * name, raising clientsGone and nameLost. Every exported method runs its body through guarded,
 * which records the calling client and turns an exception into a D-Bus error named
 * SVTrayMngr.Error.Failed. unpublish, also run by the destructor, releases the name before the
 * object path.
 */
#include "TrayManager4.h"

#include "platform/DBusHelpers.h"
#include "shared/FastReg.h"
#include "tray/schedule/Scheduler.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <exception>

namespace sv::tray {

namespace {

constexpr char kErrorName[] = "SVTrayMngr.Error.Failed";

} // namespace

TrayManager4::TrayManager4(TrayHost &host, QObject *parent) : QObject(parent), m_host(host) {}

TrayManager4::~TrayManager4()
{
    unpublish();
}

bool TrayManager4::publish(bool replace, QString *error)
{
    // Stores the text when the caller gave a holder and yields false, so each failure is a single
    // return.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("Le bus de session D-Bus n'est pas disponible."));
    // Export and watchers are set up only on the first success; a later publish, after losing the
    // name, only asks for the name again. A failed export leaves m_published false, so the next
    // publish tries it again.
    if (!m_published) {
        m_published = bus.registerObject(QString::fromLatin1(platform::kTrayPath), this,
                                         QDBusConnection::ExportAllSlots);
        if (!m_published)
            return fail(QStringLiteral("Impossible de publier l'objet %1 sur le bus de session.")
                            .arg(QString::fromLatin1(platform::kTrayPath)));
        m_watcher = new QDBusServiceWatcher(this);
        m_watcher->setConnection(bus);
        m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        // A client is watched only from its first call (noteCaller). clientsGone fires only when
        // this removal empties the set, so a leaving service that was never noted raises nothing.
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &client) {
            m_watcher->removeWatchedService(client);
            if (m_clients.remove(client) && m_clients.isEmpty())
                Q_EMIT clientsGone();
        });
        auto *owner = new QDBusServiceWatcher(QString::fromLatin1(platform::kTrayService), bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &oldOwner, const QString &) {
                    // Only a change away from this connection's own unique name counts, and only
                    // while the name is thought held, so nameLost fires once per loss.
                    if (m_ownsName && oldOwner == QDBusConnection::sessionBus().baseService()) {
                        m_ownsName = false;
                        Q_EMIT nameLost();
                    }
                });
    }
    // A newer tray started by hand takes the name over, so every tray lets it go.
    const auto reply =
        bus.interface()->registerService(QString::fromLatin1(platform::kTrayService),
                                         replace ? QDBusConnectionInterface::ReplaceExistingService
                                                 : QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::AllowReplacement);
    // Any answer but ServiceRegistered, an invalid reply included, leaves the name unowned.
    m_ownsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_ownsName)
        return fail(QStringLiteral("Le service %1 est déjà servi par un autre programme.")
                        .arg(QString::fromLatin1(platform::kTrayService)));
    if (error)
        error->clear();
    return true;
}

void TrayManager4::unpublish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus connection both flags are left as they are.
    if (!bus.isConnected())
        return;
    // The flag is cleared before the release, so the owner-change notice that follows finds
    // m_ownsName false and does not raise nameLost for the tray's own release.
    if (m_ownsName) {
        m_ownsName = false;
        platform::releaseName(QString::fromLatin1(platform::kTrayService));
    }
    if (m_published) {
        m_published = false;
        bus.unregisterObject(QString::fromLatin1(platform::kTrayPath));
    }
}

void TrayManager4::noteCaller()
{
    // Calls made inside the process are not counted as clients.
    if (!calledFromDBus())
        return;
    // The sender's unique connection name; a client is noted once however many calls it makes.
    const QString client = message().service();
    if (client.isEmpty() || m_clients.contains(client))
        return;
    m_clients.insert(client);
    m_watcher->addWatchedService(client);
    // The client may have left between its call and the watch.
    if (!connection().interface()->isServiceRegistered(client).value()) {
        // Undone at once; when it was the only client, clientsGone is raised as if it had left
        // after its call.
        m_watcher->removeWatchedService(client);
        m_clients.remove(client);
        if (m_clients.isEmpty())
            Q_EMIT clientsGone();
    }
}

void TrayManager4::guarded(const std::function<void()> &body)
{
    noteCaller();
    QString failure;
    try {
        body();
        return;
    } catch (const std::exception &e) {
        // The exception text is taken as local 8-bit text.
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("Une erreur interne s'est produite.");
    }
    // A call made inside the process has no reply to carry the error, so the failure is dropped
    // there.
    if (calledFromDBus())
        sendErrorReply(QLatin1String(kErrorName), failure);
}

// The three Display methods differ only in the balloon kind handed to the host.
void TrayManager4::DisplayCriticalMessage(const QString &Msg)
{
    guarded([&] { m_host.showBalloon(BalloonError, Msg); });
}

void TrayManager4::DisplayWarningMessage(const QString &Msg)
{
    guarded([&] { m_host.showBalloon(BalloonWarning, Msg); });
}

void TrayManager4::DisplayInfoMessage(const QString &Msg)
{
    guarded([&] { m_host.showBalloon(BalloonInfo, Msg); });
}

void TrayManager4::SetActiveDir(const QString &aDir)
{
    guarded([&] { m_host.setActiveDir(aDir); });
}

void TrayManager4::Unload()
{
    guarded([&] {
        // The caller gets its answer before the program goes: the reply leaves with the next
        // turn of the event loop, and the end follows it.
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { m_host.unload(); });
    });
}

void TrayManager4::PlanifyOnStart()
{
    guarded([&] { m_host.runSessionTrigger(false); });
}

void TrayManager4::PlanifyOnClose()
{
    guarded([&] { m_host.runSessionTrigger(true); });
}

bool TrayManager4::PlanActivated()
{
    bool active = false;
    // When the body throws, the caller gets the error reply and active stays false.
    guarded([&] { active = shared::readSetting(shared::Setting::SchActive, false); });
    return active;
}

QString TrayManager4::NextSdData()
{
    guarded([] {});
    return QString();
}

void TrayManager4::ShowScheduler()
{
    guarded([] {});
}

} // namespace sv::tray

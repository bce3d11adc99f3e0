/*
 * Runs the tray process. start claims the single-instance bus name, either asking an older tray to
 * quit or giving way to it. It then publishes the automation object, creates the icon, balloons
 * and splash, loads schedules, and hooks session end from both the session manager and logind.
 * Every exit goes through quitAtIdle or unload, which emit quitting once, and m_saved limits the
 * scheduler save to one run. The destructor releases what start took and clears the stored handle
 * only while it still holds this process id.
 */
#include "TrayApp.h"

#include "Balloons.h"
#include "SessionEndWatcher.h"
#include "TrayLauncher.h"
#include "TrayMenu.h"
#include "forms/SplashStartForm.h"
#include "forms/UnloadForm.h"
#include "platform/DBusHelpers.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"
#include "tray/schedule/Scheduler.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace sv::tray {

namespace {

// A tray started by the bus whose activating call never came ends after this long.
constexpr int kNoClientMs = 60000;

} // namespace

TrayApp::TrayApp(const TrayArguments &arguments, TrayLauncher &launcher, QObject *parent)
    : QObject(parent), m_args(arguments), m_launcher(launcher)
{
    // A planner request is ignored while m_scheduling is null.
    m_menu = std::make_unique<TrayMenu>(m_launcher);
    connect(m_menu.get(), &TrayMenu::quitRequested, this, &TrayApp::quitFromMenu);
    connect(m_menu.get(), &TrayMenu::plannerRequested, this, [this] {
        if (m_scheduling)
            m_scheduling->showScheduler(true);
    });
    // The object exported at the instance path in takeInstance; messages sent to it end in
    // handleMessage.
    m_messages = new TrayMessageTarget(*this);
    m_object = new TrayManager4(*this, this);
}

TrayApp::~TrayApp()
{
    // Both are created without a parent in start and createIcon, so they are deleted by hand.
    delete m_splash;
    delete m_icon;
    m_object->unpublish();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Released only when this tray took the name, so a tray that gave way leaves the running
    // tray's registration alone.
    if (m_ownsInstance && bus.isConnected()) {
        platform::releaseName(QString::fromLatin1(platform::kTrayInstanceName));
        bus.unregisterObject(QString::fromLatin1(platform::kTrayInstancePath));
    }
    // Nobody is to send messages to a tray that has gone; a newer tray wrote its own id.
    if (shared::readSetting(shared::Setting::TrayAppHandle) == static_cast<int>(::getpid()))
        shared::writeSetting(shared::Setting::TrayAppHandle, 0);
}

QString TrayApp::schedulerErrorText(const QString &error)
{
    return QStringLiteral(
               "Une erreur est survenue pendant l'initialisation du planificateur \r\nSarvio :\r\n%1"
               "\r\nMerci de signaler ce problème à Oskane.")
        .arg(error);
}

QString TrayApp::installGreeting()
{
    return QStringLiteral(
        "La barre de lancement rapide Sarvio est active.\r\nEffectuez un clic-droit sur cette "
        "icône pour plus d'options.");
}

QString TrayApp::noTrayText()
{
    return QStringLiteral(
        "svtray : aucune zone de notification n'est disponible, l'icône Sarvio ne peut être "
        "affichée ; les planifications et l'objet d'automatisation restent actifs.");
}

bool TrayApp::takeInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "svtray : le bus de session D-Bus n'est pas disponible.\n");
        // Without a bus the tray still runs, with no single-instance check.
        return true;
    }
    const QString name = QString::fromLatin1(platform::kTrayInstanceName);
    QDBusConnectionInterface *iface = bus.interface();
    const QString previous = iface->serviceOwner(name).value();
    if (!previous.isEmpty()) {
        // Started by the bus while a tray runs: that tray serves the object, this one goes.
        if (m_args.automation)
            return false;
        // Started by hand: the running tray ends at its next idle moment and this one takes over.
        // The message goes to the running tray's own connection, so it cannot reach this one.
        // The handle is this one's before the message leaves, so that the tray that goes finds
        // it no longer its own and leaves it alone.
        const bool posted = shared::readSetting(shared::Setting::TrayAppHandle) != 0;
        shared::writeSetting(shared::Setting::TrayAppHandle, static_cast<int>(::getpid()));
        // A quit message goes only when some tray recorded a handle. Even without it, the name
        // replacement below makes the old tray's watcher end it.
        if (posted) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(previous, QString::fromLatin1(platform::kTrayInstancePath),
                                               QString::fromLatin1(platform::kMessageInterface),
                                               QString::fromLatin1(platform::kMessageMethod));
            call << kMsgQuit << 0;
            // A quit message must not start a tray.
            call.setAutoStartService(false);
            bus.send(call);
        }
    }
    // Registered before the name is taken, so the path exists once the name points to this
    // connection.
    bus.registerObject(QString::fromLatin1(platform::kTrayInstancePath), m_messages,
                       QDBusConnection::ExportAllSlots);
    const auto reply = iface->registerService(name, QDBusConnectionInterface::ReplaceExistingService,
                                              QDBusConnectionInterface::AllowReplacement);
    // True only on ServiceRegistered; a queued or refused request leaves it false, so neither the
    // destructor nor the watcher acts.
    m_ownsInstance = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    // A tray that lost its name to a newer one goes, even if the message did not reach it: two
    // trays would start every scheduled backup twice.
    auto *watcher = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &) {
                // Only the loss of this connection's own name ends this tray.
                if (m_ownsInstance && oldOwner == QDBusConnection::sessionBus().baseService()) {
                    m_ownsInstance = false;
                    quitAtIdle(0);
                }
            });
    QString error;
    // A failure ends start only in automation mode; a tray started by hand goes on without the
    // object.
    if (!m_object->publish(!m_args.automation, &error)) {
        std::fprintf(stderr, "svtray : %s\n", qUtf8Printable(error));
        if (m_args.automation)
            return false;
    }
    return true;
}

void TrayApp::createIcon()
{
    // m_icon stays null; balloons then go to the notification service, and schedules still run.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(noTrayText()));
        return;
    }
    m_icon = new QSystemTrayIcon(shared::ApplicationIcon());
    m_icon->setToolTip(QStringLiteral("Oskane Sarvio 4"));
    m_icon->setContextMenu(m_menu->menu());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            m_menu->defaultAction()->trigger();
    });
    m_icon->show();
}

bool TrayApp::start()
{
    // False only in automation mode, when another tray holds the name or publishing failed.
    if (!takeInstance())
        return false;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sarvio Tray Manager"));
    createIcon();
    // Made after createIcon so it receives the icon or null.
    m_balloons = new Balloons(m_icon, this);
    connect(m_balloons, &Balloons::openActiveDirRequested, this,
            [this](const QString &folder) { m_launcher.openFolder(folder); });
    m_splash = new forms::SplashStartForm;
    // Written on every start; takeInstance wrote it only when another tray was running.
    shared::writeSetting(shared::Setting::TrayAppHandle, static_cast<int>(::getpid()));

    if (m_args.start)
        m_splash->showSplash();
    setStatus(QStringLiteral("Chargement des éléments de planification"));
    setStatus(QStringLiteral("Initialisation du planificateur"));
    if (m_scheduling) {
        const QString error = m_scheduling->loadAll();
        // A load error is reported but start goes on with the schedules that did load.
        if (!error.isEmpty())
            shared::MessageBox::critical(nullptr, schedulerErrorText(error));
    }
    if (m_args.install) {
        showBalloon(BalloonInfo, installGreeting());
        shared::RegisterTrayAtLogon(true);
    }
    setStatus(QStringLiteral("Chargement des ressources externes"));
    setStatus(QStringLiteral("Finalisation..."));

    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The session manager and logind both lead to onSessionEnd; the m_saved and m_quitFlag
        // guards make the second call do nothing.
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { onSessionEnd(); });
    }
    m_sessionEnd = new SessionEndWatcher(QDBusConnection::systemBus(), this);
    connect(m_sessionEnd, &SessionEndWatcher::sessionEnding, this, &TrayApp::onSessionEnd);
    // Its result is ignored: without logind only the session manager path remains.
    m_sessionEnd->start();

    // The start triggers run once the start sequence is over, from the event loop: their group
    // may run for long, and the schedules are loaded and firing meanwhile.
    if (m_args.start)
        QTimer::singleShot(0, this, [this] { runSessionTrigger(false); });
    connect(m_object, &TrayManager4::nameLost, this, [this] { quitAtIdle(0); });
    if (m_args.automation) {
        // Started for a client: the tray goes when the last client has left the bus.
        connect(m_object, &TrayManager4::clientsGone, this, [this] { quitAtIdle(0); });
        // Ends a tray whose activating client never arrived within 60,000 ms; one that came and
        // left has already quit through clientsGone.
        QTimer::singleShot(kNoClientMs, this, [this] {
            if (m_object->clientCount() == 0)
                quitAtIdle(0);
        });
    }
    return true;
}

void TrayApp::setStatus(const QString &text)
{
    if (m_splash)
        m_splash->setStatus(text);
}

void TrayApp::showBalloon(int kind, const QString &text)
{
    // Before start, or with no balloons object, the message is dropped.
    if (m_balloons)
        m_balloons->show(kind, text);
}

void TrayApp::setActiveDir(const QString &folder)
{
    if (m_balloons)
        m_balloons->setActiveDir(folder);
}

void TrayApp::unload()
{
    // At once, without a question and without saving the message list.
    m_quitFlag = true;
    // Setting the flag first makes later quitAtIdle calls no-ops, so exit code 1 stands; nothing
    // is saved.
    Q_EMIT quitting(1);
}

void TrayApp::runSessionTrigger(bool atClose)
{
    if (m_scheduling)
        m_scheduling->runSessionTrigger(atClose);
}

void TrayApp::quitFromMenu()
{
    // exec runs a nested event loop, so the menu can ask again while the dialog is open; it is
    // raised instead of a second one.
    if (m_unloadForm && m_unloadForm->isVisible()) {
        m_unloadForm->raise();
        m_unloadForm->activateWindow();
        return;
    }
    if (shared::readSetting(shared::Setting::ShowCloseDialog)) {
        forms::UnloadForm form;
        // The form lives on the stack, so the pointer is cleared as soon as exec returns.
        m_unloadForm = &form;
        const int answer = form.exec();
        m_unloadForm = nullptr;
        if (answer != QDialog::Accepted)
            return;
    }
    saveAndStop();
    quitAtIdle(0);
}

void TrayApp::onSessionEnd()
{
    // The icon is hidden first, so balloons sent during the save go to the notification service.
    if (m_icon)
        m_icon->hide();
    saveAndStop();
    quitAtIdle(0);
}

void TrayApp::handleMessage(int wParam, int lParam)
{
    // Only kMsgQuit, and kMsgFront with kMsgShowScheduler (non-modal), are acted on; any other
    // pair is ignored.
    if (wParam == kMsgQuit) {
        quitAtIdle(0);
        return;
    }
    if (wParam != kMsgFront)
        return;
    if (lParam == kMsgShowScheduler && m_scheduling)
        m_scheduling->showScheduler(false);
}

void TrayApp::saveAndStop()
{
    if (m_saved)
        return;
    m_saved = true;
    if (m_scheduling)
        m_scheduling->saveAndStop();
}

void TrayApp::quitAtIdle(int exitCode)
{
    // quitting is emitted at most once; the first exit code wins.
    if (m_quitFlag)
        return;
    m_quitFlag = true;
    Q_EMIT quitting(exitCode);
}

int registerTrayServer(bool install)
{
    using namespace sv::platform;
    QString error;
    const QString service = QString::fromLatin1(kTrayService);
    // Installing writes an activation file whose exec line runs this program with the automation
    // switch; otherwise the file is removed.
    const bool ok = install
                        ? writeActivationFile(service,
                                              activationExecLine(QCoreApplication::applicationFilePath(),
                                                                 {QString::fromLatin1(kAutomationSwitch)}),
                                              &error)
                        : removeActivationFile(service, &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    // 0 on success, 1 on failure with the error printed to stderr.
    return ok ? 0 : 1;
}

} // namespace sv::tray

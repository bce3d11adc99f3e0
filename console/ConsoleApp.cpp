#include "ConsoleApp.h"

#include "forms/ConsoleSplashForm.h"
#include "forms/CriticalConfigForm.h"
#include "forms/MainForm.h"
#include "forms/StartForm.h"
#include "forms/WebDriveConfForm.h"
#include "platform/DBusHelpers.h"
#include "shared/FastReg.h"
#include "shared/SharedProcs.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QAction>
#include <QDBusConnection>
#include <QTimer>

namespace sv::console {

namespace {
// How long a second start waits for the first to take its request.
constexpr int kHandOverMs = 5000;
} // namespace

bool ConsoleLauncher::newJob(const QString &folder)
{
    return shared::NewJob(folder);
}

void ConsoleLauncher::showHelp(QWidget *parent)
{
    shared::ShowHelp(parent);
}

void ConsoleMessageTarget::Message(int wParam, int lParam)
{
    QTimer::singleShot(0, &m_app, [app = &m_app, wParam, lParam] { app->handleMessage(wParam, lParam); });
}

ConsoleApp::ConsoleApp(const ConsoleArguments &arguments, ConsoleLauncher &launcher, QObject *parent)
    : QObject(parent), m_args(arguments), m_launcher(launcher)
{
    m_messages = new ConsoleMessageTarget(*this);
}

ConsoleApp::~ConsoleApp()
{
    // The window first: its close keeps what it keeps while the name still says who we are.
    m_main.reset();
    delete m_splash;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_ownsInstance && bus.isConnected()) {
        platform::releaseName(QString::fromLatin1(platform::kConsoleInstanceName));
        bus.unregisterObject(QString::fromLatin1(platform::kConsoleInstancePath));
    }
}

bool ConsoleApp::takeInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus there is nobody to ask nor to tell: this one is the console.
    if (!bus.isConnected())
        return true;
    bus.registerObject(QString::fromLatin1(platform::kConsoleInstancePath), m_messages,
                       QDBusConnection::ExportAllSlots);
    m_ownsInstance = platform::ownName(QString::fromLatin1(platform::kConsoleInstanceName));
    if (!m_ownsInstance)
        bus.unregisterObject(QString::fromLatin1(platform::kConsoleInstancePath));
    return m_ownsInstance;
}

void ConsoleApp::handOver()
{
    // A first console that has not finished starting (or has crashed) has no handle yet.
    if (shared::readSetting(shared::Setting::MainWinHandle) == 0)
        return;
    int lParam = 0;
    if (m_args.loadReport) {
        QString zone;
        for (const QString &file : std::as_const(m_args.files)) {
            // The list is separated by "|": a name holding one cannot travel in it.
            if (!file.contains(QLatin1Char('|')))
                zone += file + QLatin1Char('|');
        }
        shared::writeSetting(shared::Setting::SwapRptZone, zone);
        lParam = forms::TMainForm::kMsgShowReports;
    }
    // Waited for, so that the message has left before this process ends.
    (void)platform::callMethod(
        QString::fromLatin1(platform::kConsoleInstanceName),
        QString::fromLatin1(platform::kConsoleInstancePath), QString::fromLatin1(platform::kMessageInterface),
        QString::fromLatin1(platform::kMessageMethod), {forms::TMainForm::kMsgToFront, lParam}, kHandOverMs);
}

bool ConsoleApp::start()
{
    const bool first = takeInstance();
    if (!first && !m_args.configWd && !m_args.configCritical) {
        handOver();
        return false;
    }

    ConsoleState &state = ConsoleState::instance();
    m_splash = new forms::TConsoleSplashForm;
    m_splash->showSplash();
    m_main = std::make_unique<forms::TMainForm>(m_launcher, [this](const QString &text) {
        if (m_splash)
            m_splash->setStatus(text);
    });
    // A "ConfigWd" start beside a running console leaves that console's handle alone.
    if (first)
        m_main->publishHandle();
    connect(m_main.get(), &forms::TMainForm::closed, this, &ConsoleApp::finished);
    m_splash->setStatus(QStringLiteral("Finalisation"));

    // "ConfigWd" and "ConfigCritical" show their dialog, and the program closes after them.
    if (m_args.configWd) {
        m_splash->hide();
        forms::TWebDriveConfForm dialog;
        if (m_dialogHook)
            m_dialogHook(&dialog);
        else
            dialog.exec();
        state.closeAfterDialogs = true;
    }
    if (m_args.configCritical) {
        m_splash->hide();
        forms::TCriticalConfigForm dialog;
        if (m_dialogHook)
            m_dialogHook(&dialog);
        else
            dialog.exec();
        state.closeAfterDialogs = true;
    }
    m_splash->hide();

    if (state.closeAfterDialogs) {
        QTimer::singleShot(0, m_main.get(), &QWidget::close);
        return true;
    }

    if (shared::readSetting(shared::Setting::MaximizeOnStartup))
        m_main->showMaximized();
    else
        m_main->show();
    if (m_args.loadReport) {
        state.reportListMode = true;
        state.pendingReports = m_args.files;
        m_main->acReports()->trigger();
    } else {
        state.reportListMode = false;
        m_main->acSave()->trigger();
        if (shared::readSetting(shared::Setting::ShowStartPoints))
            m_main->showStartForm();
    }
    return true;
}

void ConsoleApp::handleMessage(int wParam, int lParam)
{
    if (m_main)
        m_main->handleMessage(wParam, lParam);
}

} // namespace sv::console

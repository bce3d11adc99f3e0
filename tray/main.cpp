#include "SchedulerBridge.h"
#include "TrayApp.h"
#include "TrayArguments.h"
#include "TrayLauncher.h"
#include "platform/TempFiles.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {

// A session that ends by signal (the session manager's SIGTERM at logout, SIGHUP when the
// terminal goes, Ctrl+C) ends the tray as a session end does: schedules and message list saved.
int s_signalPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

void watchEndSignals(sv::tray::TrayApp &tray)
{
    if (::pipe(s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &tray);
    QObject::connect(notifier, &QSocketNotifier::activated, &tray, [&tray, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(s_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        tray.onSessionEnd();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the tray still fires its schedules and serves its object.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvio"));
    QApplication::setWindowIcon(sv::shared::ApplicationIcon());
    // The tray lives without windows: closing the scheduler or a box must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const sv::tray::TrayArguments args = sv::tray::parseTrayArguments(QCoreApplication::arguments().mid(1));
    if (args.regServer || args.unregServer)
        return sv::tray::registerTrayServer(args.regServer);

    sv::shared::installWidgetHooks();
    sv::tray::TrayLauncher launcher;
    int exitCode = 0;
    {
        sv::tray::TrayApp tray(args, launcher);
        sv::tray::SchedulerBridge schedules(tray);
        tray.setScheduling(&schedules);
        QObject::connect(
            &tray, &sv::tray::TrayApp::quitting, &app, [](int code) { QCoreApplication::exit(code); },
            Qt::QueuedConnection);
        watchEndSignals(tray);
        if (tray.start())
            exitCode = app.exec();
    }
    // Temporary group files handed to the engine go with the tray.
    sv::platform::deleteRegisteredTempFiles();
    return exitCode;
}

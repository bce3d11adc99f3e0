#include "SchedulerBridge.h"
#include "TrayApp.h"
#include "TrayArguments.h"
#include "TrayLauncher.h"
#include "platform/TempFiles.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Without a display the tray still fires its schedules and serves its object.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvio"));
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
        if (tray.start())
            exitCode = app.exec();
    }
    // Temporary group files handed to the engine go with the tray.
    sv::platform::deleteRegisteredTempFiles();
    return exitCode;
}

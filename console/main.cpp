#include "console/ConsoleApp.h"
#include "console/ConsoleState.h"
#include "console/forms/MainForm.h"
#include "platform/FileNames.h"
#include "platform/TempFiles.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace {

// Ended by a signal (the session's SIGTERM at logout, Ctrl+C), the console closes its window as
// the user would, so that what it keeps on closing is kept.
int s_signalPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
}

void watchEndSignals(sv::console::ConsoleApp &console)
{
    if (::pipe(s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &console);
    QObject::connect(notifier, &QSocketNotifier::activated, &console, [&console, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(s_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        if (console.mainForm())
            console.mainForm()->close();
        else
            QCoreApplication::exit(0);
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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvio"));
    // The console ends when its main window closes, not when a box or the start panel does.
    QApplication::setQuitOnLastWindowClosed(false);
    sv::shared::installWidgetHooks();
    QApplication::setWindowIcon(sv::shared::ApplicationIcon());

    // The arguments as bytes: a report path may hold any byte.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << sv::platform::decodeFileName(QByteArray(argv[i]));
    const sv::console::ConsoleArguments arguments = sv::console::parseConsoleArguments(args);

    sv::console::ConsoleLauncher launcher;
    int exitCode = 0;
    {
        sv::console::ConsoleApp console(arguments, launcher);
        QObject::connect(
            &console, &sv::console::ConsoleApp::finished, &app, [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);
        watchEndSignals(console);
        if (console.start())
            exitCode = app.exec();
    }
    sv::platform::deleteRegisteredTempFiles();
    return exitCode;
}

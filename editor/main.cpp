#include "editor/EditorApp.h"
#include "editor/ProgramWindows.h"
#include "platform/TempFiles.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

using namespace sv::editor;

namespace {

// On the offscreen platform nobody can see a window nor answer a box.
bool windowsCanBeShown()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display the program still says what is wrong with its command line, on its
    // error output, instead of failing to open a window.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvio"));
    // Qt's own texts (file dialogs, standard buttons) in French like the rest, where the system
    // has the translation.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    sv::shared::installWidgetHooks();
    QApplication::setWindowIcon(sv::shared::ApplicationIcon());

    EditorStartOptions options;
    options.windowsVisible = windowsCanBeShown();
    if (!options.windowsVisible) {
        options.showError = [](const QString &text) {
            QString line = text;
            line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            std::fprintf(stderr, "jobeditor: %s\n", line.toUtf8().constData());
        };
    }

    int exitCode = 0;
    {
        ProgramWindows windows;
        exitCode = runEditor(argumentsOf(argc, argv), windows, options);
    }
    sv::platform::deleteRegisteredTempFiles();
    return exitCode;
}

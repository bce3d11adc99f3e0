#include "DiscStartForm.h"
#include "DiscStartOptions.h"
#include "shared/widgets/MessageBox.h"
#include "shared/widgets/SharedWidgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>

using namespace sv::discstart;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("discstart"));
    QApplication::setWindowIcon(sv::shared::ApplicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    DiscStartOptions options = DiscStartOptions::parse(args);
    const QString platform = QGuiApplication::platformName();
    const bool withoutScreen = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (!options.hasParameters) {
        // Without a screen nobody could answer the box: the text goes to standard error.
        if (withoutScreen) {
            std::fputs(kNeedsParameters.toLocal8Bit().constData(), stderr);
            std::fputc('\n', stderr);
        } else {
            sv::shared::MessageBox::information(nullptr, kNeedsParameters);
        }
        return ExitNoParams;
    }

    // Without a screen nobody can click "Graver": the writing starts by itself, as with -start,
    // instead of keeping the backup run that waits for this program waiting for ever.
    if (withoutScreen)
        options.start = true;

    TDiscStartForm form(options);
    QObject::connect(&form, &TDiscStartForm::finishedWith, &app,
                     [](int code) { QCoreApplication::exit(code); });
    form.begin();
    if (form.ended())
        return form.exitCode();
    return QApplication::exec();
}

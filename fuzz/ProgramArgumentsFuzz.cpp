// The command lines of the programs that `cmdline` leaves out: the console's, the disc starter's,
// the mailer's and the network mount tool's argument parsers, and svkernel's switch table with
// every action recorded instead of carried out. The input is text; a NUL byte separates the
// arguments. An argument "@sv4" (likewise "@sg4", "@sl4", "@rg4", "@rp4") stands for an existing
// file of that kind, so that the branches for files that exist are reached too.
#include "FuzzCommon.h"
#include "console/ConsoleState.h"
#include "discstart/DiscStartOptions.h"
#include "engine/core/CommandLine.h"
#include "engine/core/EngineActions.h"
#include "engine/core/Startup.h"
#include "mailer/MailerArgs.h"
#include "webdrive/WebDriveArgs.h"

#include <QDir>
#include <QFile>

namespace {

// Every action only counts that it was asked for; nothing runs, nothing is shown.
class RecordedActions final : public sv::engine::EngineActions
{
public:
    int runJob(const QString &, const QString &) override { return ++calls, 0; }
    int runGroup(const QString &, bool) override { return ++calls, 0; }
    QString jobRestoreCheck(const QString &) override { return ++calls, QString(); }
    void restoreWizard(const QString &) override { ++calls; }
    int restoreTo(const QString &, const QString &, bool, const QString &) override { return ++calls, 0; }
    void cantRestoreWindow(const QString &) override { ++calls; }
    void reinitJob(const QString &, int) override { ++calls; }
    void exportPrefs(const QString &) override { ++calls; }
    void runShutdownWindow() override { ++calls; }
    void aboutWindow() override { ++calls; }
    void decryptWindow() override { ++calls; }
    void excludeListWindow() override { ++calls; }
    void relinkDialog(const QString &) override { ++calls; }
    void openLink(const QString &) override { ++calls; }
    int serveAutomation() override { return ++calls, 0; }

    int calls = 0;
};

const char *const kKinds[] = {"sv4", "sg4", "sl4", "rg4", "rp4"};

QString sampleFile(const char *kind)
{
    return sv::fuzz::workDir() + QStringLiteral("/sample.") + QLatin1String(kind);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    sv::fuzz::setUp(argc, argv);
    for (const char *kind : kKinds) {
        QFile file(sampleFile(kind));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write("[Infos]\r\nName=Exemple\r\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(sv::fuzz::bytesOf(data, size));
    QStringList arguments = text.split(QChar(0));
    for (QString &argument : arguments) {
        for (const char *kind : kKinds) {
            if (argument == QLatin1Char('@') + QLatin1String(kind))
                argument = sampleFile(kind);
        }
    }

    (void)sv::console::parseConsoleArguments(arguments);
    (void)sv::discstart::DiscStartOptions::parse(arguments);
    sv::mailer::MailerArgs mail;
    (void)sv::mailer::parseArguments(arguments, &mail);
    sv::webdrive::WebDriveCommand mount;
    (void)sv::webdrive::parseCommandLine(arguments, &mount);

    // "/initialize" makes folders in the folder its second argument names: keep that one inside
    // the fuzzer's own folder.
    const sv::engine::CommandLine probe(arguments);
    if (probe.has(QStringLiteral("initialize")) && arguments.size() >= 2)
        arguments[1] = sv::fuzz::workDir() + QStringLiteral("/init");
    const sv::engine::CommandLine line(arguments);
    (void)sv::engine::startModeOf(line);
    RecordedActions actions;
    sv::engine::StartupEnv env;
    env.programDir = sv::fuzz::workDir() + QLatin1Char('/');
    env.resolveCopyPath = [](const QString &path) { return path; };
    env.trayMessage = [](int, const QString &, bool) {};
    env.unloadTray = [] { return true; };
    env.startProgram = [](const QString &) {};
    env.executeEndAction = [](int) {};
    env.criticalGroupPath = [] { return sampleFile("sg4"); };
    env.registerServer = [](bool) { return true; };
    int exitCode = 0;
    (void)sv::engine::processCommandLine(line, actions, env, &exitCode);
    return 0;
}

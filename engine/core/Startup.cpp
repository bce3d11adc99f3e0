/*
 * Turns one command line into actions. processCommandLine runs processSwitchesAndFiles inside a
 * try block. That function tests the switches in a fixed order: the first switch that ends
 * processing returns, and when none does, fileLoop dispatches each file argument by its kind. Its
 * boolean result decides whether the closing step runs; that step executes the requested
 * post-actions and then chooses between ending and staying resident. Runs and restores merge their
 * outcomes through worseExitCode. Every StartupEnv callback used here is tested before it is
 * called, so a test environment may leave any of them empty.
 */
#include "Startup.h"

#include "EngineActions.h"
#include "EngineUi.h"
#include "ExitCode.h"
#include "TraceConsole.h"

#include <QDir>
#include <QFileInfo>

namespace sv::engine {

namespace {

// One text serves both restoreEntry and fileLoop whenever a named file cannot be found.
const QString kSourceMissing = QStringLiteral("Le fichier source est introuvable !");

QString expand(const StartupEnv &env, const QString &path)
{
    // Without a resolver, paths are used exactly as given, so "~/x" is not expanded.
    return env.resolveCopyPath ? env.resolveCopyPath(path) : path;
}

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    // A folder that carries a job's name counts as missing, just like an absent file.
    return info.exists() && info.isFile();
}

void sendTray(const StartupEnv &env, int kind, const QString &text, bool onlyIfRunning)
{
    if (env.trayMessage)
        env.trayMessage(kind, text, onlyIfRunning);
}

// Rows of the switch table that end the processing; `true` when one matched.
bool handleExclusiveSwitches(const CommandLine &cl, EngineActions &actions, const StartupEnv &env,
                             int &exitCode)
{
    if (cl.has(QStringLiteral("RestoreFromFile"))) {
        const QString file = EngineUi::instance().openFileDialog(
            QStringLiteral("Restaurer..."),
            QStringLiteral("Fichiers restaurables (*.sv4, *.sg4)|*.sv4;*.sg4"), QStringLiteral("SV4"));
        // Dismissing the dialog reports ExitCancelled instead of running a restore.
        exitCode = file.isEmpty() ? ExitCancelled : restoreEntry(file, actions, env);
        return true;
    }
    if (cl.has(QStringLiteral("about"))) {
        actions.aboutWindow();
        return true;
    }
    if (cl.has(QStringLiteral("reinit"))) {
        // Reinitialising sets no exit code, so the process still reports ExitSuccess unless
        // something else failed.
        actions.reinitJob(expand(env, cl.at(1)), EngineActions::AllReinitActions);
        return true;
    }
    if (cl.has(QStringLiteral("SelectFile"))) {
        const QString file = EngineUi::instance().openFileDialog(
            QStringLiteral("Copier..."), QStringLiteral("Copies SV (*.sv4)|*.sv4"), QStringLiteral("SV4"));
        exitCode = file.isEmpty() ? ExitCancelled : actions.runJob(file, QString());
        return true;
    }
    return false;
}

} // namespace

StartMode startModeOf(const CommandLine &cl)
{
    // When both registration switches are present, regserver is tested first and therefore wins.
    if (cl.has(QStringLiteral("regserver")))
        return StartMode::Register;
    if (cl.has(QStringLiteral("unregserver")))
        return StartMode::Unregister;
    if (cl.has(QStringLiteral("Automation")) || cl.has(QStringLiteral("Embedding")))
        return StartMode::Automation;
    return StartMode::Standalone;
}

QString restorabilityTest(const QString &file, EngineActions &actions)
{
    // Existence is checked before the kind, so a missing ".rl4" file reports "not found" and not
    // "listing".
    if (!QFileInfo::exists(file))
        return QStringLiteral("Fichier non trouvé : \"%1\"").arg(file);
    const QString kind = fileKind(file);
    if (kind == QLatin1String(".rl4"))
        return QStringLiteral(
            "Le fichier sélectionné est un listing de copie. Il ne peut être \r\nrestauré tel "
            "quel.\r\nSélectionnez soit un fichier .SV4, soit un fichier .RG4");
    // For a job file, the text returned by jobRestoreCheck is passed on unchanged, including "#"
    // and empty.
    if (kind == QLatin1String(".sv4"))
        return actions.jobRestoreCheck(file);
    // Every other kind, ".rg4" among them, is taken as restorable without further checks.
    return {};
}

int restoreEntry(const QString &file, EngineActions &actions, const StartupEnv &env)
{
    // Tilde expansion happens first, so both the existence test and the restore see the resolved
    // path.
    const QString path = expand(env, file);
    if (!QFileInfo::exists(path)) {
        EngineUi::instance().endWindowError(kSourceMissing);
        return ExitStopped;
    }
    const QString verdict = restorabilityTest(path, actions);
    // The verdict chooses the outcome: empty opens the wizard, "#" opens the cannot-restore
    // window, and any other text appears in an error box.
    if (verdict.isEmpty())
        actions.restoreWizard(path);
    else if (verdict == QLatin1String("#"))
        actions.cantRestoreWindow(path);
    else
        EngineUi::instance().errorBox(verdict);
    // Without a screen the wizard is refused: nothing was restored.
    return verdict.isEmpty() && EngineUi::instance().canAskUser() ? ExitSuccess : ExitStopped;
}

namespace {

// Each argument's outcome joins the others: the process tells the worst one.
void fileLoop(const CommandLine &cl, EngineActions &actions, const StartupEnv &env, int &exitCode)
{
    const bool init = cl.has(QStringLiteral("init"));
    const bool restore = cl.has(QStringLiteral("restore"));
    const bool masked = cl.has(QStringLiteral("maskname"));
    // Shared by the three launching kinds: shows the end-window error and folds a stop into the
    // running exit code.
    auto missing = [&exitCode] {
        EngineUi::instance().endWindowError(kSourceMissing);
        exitCode = worseExitCode(exitCode, ExitStopped);
    };
    for (const QString &argument : cl.files()) {
        const QString kind = fileKind(argument);
        // With /init, a job file is reinitialised rather than run, and its outcome leaves the exit
        // code untouched.
        if (kind == QLatin1String(".sv4") && init) {
            actions.reinitJob(expand(env, argument), EngineActions::AllReinitActions);
        } else if (kind == QLatin1String(".rg4") || restore) {
            exitCode = worseExitCode(exitCode, restoreEntry(argument, actions, env));
        } else if (kind == QLatin1String(".sg4")) {
            const QString path = expand(env, argument);
            if (fileExists(path))
                exitCode = worseExitCode(exitCode, actions.runGroup(path, masked));
            else
                missing();
        } else if (kind == QLatin1String(".sl4")) {
            // Opening a link file never changes the exit code; only a missing one does.
            const QString path = expand(env, argument);
            if (fileExists(path))
                actions.openLink(path);
            else
                missing();
        } else if (kind == QLatin1String(".sv4")) {
            // Arguments of any kind not listed here fall through every branch and are skipped
            // without a message.
            const QString path = expand(env, argument);
            if (fileExists(path))
                exitCode = worseExitCode(exitCode, actions.runJob(path, QString()));
            else
                missing();
        }
    }
}

// The restore settings files (".RG4") directly in the program's folder, by name.
QStringList restoreFilesBeside(const StartupEnv &env)
{
    QStringList restoreFiles;
    // Only the program folder itself is listed, not its subfolders. Hidden files are included, and
    // the result is sorted by name.
    const QFileInfoList entries = QDir(env.programDir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        // The suffix test ignores case, so "Docs.RG4" and "docs.rg4" both qualify.
        if (info.suffix().compare(QLatin1String("rg4"), Qt::CaseInsensitive) == 0)
            restoreFiles << info.fileName();
    }
    return restoreFiles;
}

// `FILE /restoreto FOLDER`: every file argument (a job file or a restore settings file) is
// restored under the folder without a window. Without a file, the one restore settings file
// beside the program is: the engine copy beside a backup restores that backup.
int restoreToFolder(const CommandLine &cl, EngineActions &actions, const StartupEnv &env)
{
    const QString folder = cl.valueOf(QStringLiteral("restoreto"));
    QStringList files = cl.files();
    // The fallback applies only when no file argument was given, a target folder was named and the
    // program folder is known.
    if (files.isEmpty() && !folder.isEmpty() && !env.programDir.isEmpty()) {
        const QStringList beside = restoreFilesBeside(env);
        // With several candidates, none is picked. The error message lists all of them and uses
        // the first as its example.
        if (beside.size() > 1) {
            EngineUi::instance().errorBox(
                QStringLiteral("Plusieurs copies sont rangées dans \"%1\" (%2) : indiquez celle à restaurer, "
                               "par exemple : sv %3 /restoreto DOSSIER")
                    .arg(env.programDir, beside.join(QStringLiteral(", ")), beside.first()));
            return ExitStopped;
        }
        for (const QString &name : beside)
            files << QDir(env.programDir).filePath(name);
    }
    // Both a target folder and at least one file are required; otherwise only the usage text is
    // shown.
    if (folder.isEmpty() || files.isEmpty()) {
        EngineUi::instance().errorBox(
            QStringLiteral("Usage : svkernel FICHIER.SV4|FICHIER.RG4 /restoreto DOSSIER [/overwrite] "
                           "[/passwordfile FICHIER]"));
        return ExitStopped;
    }
    const bool overwrite = cl.has(QStringLiteral("overwrite"));
    const QString passwordFile = cl.valueOf(QStringLiteral("passwordfile"));
    // Starting value before any outcome; processCommandLine reports a negative final code as
    // ExitSuccess.
    int exitCode = -1;
    for (const QString &file : files) {
        QString path = expand(env, file);
        // "sv Docs.RG4 /restoreto ..." started from another folder names the file beside it.
        if (!fileExists(path) && QFileInfo(path).isRelative() && !env.programDir.isEmpty() &&
            fileExists(QDir(env.programDir).filePath(path)))
            path = QDir(env.programDir).filePath(path);
        // A missing file counts as a stop, but the remaining files are still restored.
        if (!fileExists(path)) {
            EngineUi::instance().errorBox(QStringLiteral("Fichier non trouvé : \"%1\"").arg(path));
            exitCode = worseExitCode(exitCode, ExitStopped);
            continue;
        }
        exitCode = worseExitCode(exitCode, actions.restoreTo(path, folder, overwrite, passwordFile));
    }
    return exitCode;
}

// Returns false when processing must end at once, without the closing step.
bool processSwitchesAndFiles(const CommandLine &cl, EngineActions &actions, const StartupEnv &env,
                             int &exitCode)
{
    // With an empty command line the user may choose a restore file beside the program. Dismissing
    // the choice leaves the exit code at success, and processing continues to the closing step.
    if (cl.isEmpty()) {
        const QStringList restoreFiles = restoreFilesBeside(env);
        const QDir dir(env.programDir);
        if (!restoreFiles.isEmpty()) {
            const QString chosen = EngineUi::instance().chooseRestoreFile(restoreFiles);
            if (!chosen.isEmpty())
                exitCode = restoreEntry(dir.filePath(chosen), actions, env);
        }
    }

    // These two switches return false, which skips the post-actions and the persistent switch
    // entirely.
    if (cl.has(QStringLiteral("ExportPrefs"))) {
        actions.exportPrefs(cl.at(1));
        return false;
    }
    if (cl.has(QStringLiteral("RunShutdown"))) {
        actions.runShutdownWindow();
        return false;
    }
    if (handleExclusiveSwitches(cl, actions, env, exitCode))
        return true;
    // The demo tray message does not end processing, so later switches and files are still
    // handled.
    if (cl.has(QStringLiteral("traydemo")))
        sendTray(env, TrayInformation, QString::fromUtf8(kTrayDemoText), false);
    if (cl.has(QStringLiteral("canrestore"))) {
        // The outcome of the test is not shown.
        (void)restorabilityTest(expand(env, cl.at(1)), actions);
        return true;
    }
    // The folder argument must already exist. Only the two subfolders are created, and the tray
    // message is shown only to a tray program that is already running.
    if (cl.has(QStringLiteral("initialize"))) {
        const QString folder = cl.at(2);
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            QDir(folder).mkpath(QStringLiteral("usr/Copies"));
            QDir(folder).mkpath(QStringLiteral("usr/Rapports"));
        }
        sendTray(env, TrayInformation, QString::fromUtf8(kTrayDemoText), true);
    }
    // Processing ends without the file loop, but the closing step still runs.
    if (cl.has(QStringLiteral("update"))) {
        if (env.unloadTray)
            env.unloadTray();
        const QString program = cl.at(2);
        if (!program.isEmpty() && env.startProgram)
            env.startProgram(program);
        return true;
    }
    if (cl.has(QStringLiteral("decrypt"))) {
        actions.decryptWindow();
        return true;
    }
    if (cl.has(QStringLiteral("excludelist"))) {
        actions.excludeListWindow();
        return true;
    }
    // The critical group always runs with the masked flag set. A group that is missing or not
    // configured counts as a stop.
    if (cl.has(QStringLiteral("criticalRun"))) {
        sendTray(env, TrayInformation,
                 QStringLiteral("La sauvegarde du groupe de sauvegarde critique est lancée."), true);
        const QString group = env.criticalGroupPath ? env.criticalGroupPath() : QString();
        if (!group.isEmpty() && fileExists(group)) {
            exitCode = actions.runGroup(group, true);
        } else {
            exitCode = ExitStopped;
            EngineUi::instance().errorBox(QStringLiteral(
                "Le groupe de sauvegarde critique ne peut être lancé.\r\nIl peut soit avoir été "
                "supprimé, soit ne jamais avoir été encore \r\nconfiguré."));
        }
        return true;
    }
    if (cl.has(QStringLiteral("relink"))) {
        const QString link = expand(env, cl.at(1));
        // A link that does not exist is ignored without any message.
        if (fileExists(link))
            actions.relinkDialog(link);
        return true;
    }
    // Tested last among the switches, so any earlier switch that ends processing takes precedence
    // over /restoreto.
    if (cl.has(QStringLiteral("restoreto"))) {
        exitCode = restoreToFolder(cl, actions, env);
        return true;
    }
    fileLoop(cl, actions, env, exitCode);
    return true;
}

} // namespace

StartupResult processCommandLine(const CommandLine &cl, EngineActions &actions, const StartupEnv &env,
                                 int *exitCode)
{
    bool closingStep = true;
    int code = ExitSuccess;
    try {
        // The result stays true unless a switch asks to end at once.
        closingStep = processSwitchesAndFiles(cl, actions, env, code);
    } catch (const std::exception &e) {
        // Whatever went wrong, the closing step still carries out the end actions asked for.
        traceUnexpected(QStringLiteral("Erreur interne : %1").arg(QString::fromLocal8Bit(e.what())));
        closingStep = true;
        code = worseExitCode(code, ExitStopped);
    } catch (...) {
        traceUnexpected(QStringLiteral("Erreur interne."));
        closingStep = true;
        code = worseExitCode(code, ExitStopped);
    }
    // A negative code means no outcome was recorded, and it is reported as success.
    if (exitCode)
        *exitCode = code < 0 ? ExitSuccess : code;
    if (!closingStep)
        return StartupResult::End;
    // Each switch from postaction1 to postaction5 is tested separately, and the actions run in
    // ascending order of their numbers.
    for (int n = 1; n <= 5; ++n) {
        if (cl.has(QStringLiteral("postaction%1").arg(n)) && env.executeEndAction)
            env.executeEndAction(n);
    }
    return cl.has(QStringLiteral("persistent")) ? StartupResult::StayResident : StartupResult::End;
}

} // namespace sv::engine

#pragma once

#include "JobLoader.h"

#include <QString>
#include <functional>

namespace sv::engine {

class EngineUi;
class ReportSink;
struct StoragePhases;
struct TDuvarelRec;

// The run of one job from its file to its end: loading, the target, the checks that may refuse
// the run, the copy, the end window, then the post-copy work (burning, program after, the target
// shown, network clean-up, the report offered) and, whatever stopped the run, the end action the
// job asks for.
//
// Every stop is shown by the end window with its French text; none ends the process.

// End-window texts of the stops of a run.
inline const QString kRunCancelled = QStringLiteral("La copie a été annulée.");
inline const QString kInvalidFolders = QStringLiteral("Répertoire source ou destination invalide.");
inline const QString kProgramBeforeRefused =
    QStringLiteral("Le programme pré-copie a empêché l'exécution de la copie.");
inline const QString kSourcesMissing = QStringLiteral("Un ou des répertoire(s) source(s) sont introuvables.");
inline const QString kTargetUnreachable = QStringLiteral("Impossible d'accèder au répertoire cible.");
inline const QString kInternalError =
    QStringLiteral("Une erreur interne s'est produite durant le déroulement du traitement de la copie.");
inline const QString kChooseTargetTitle = QStringLiteral("Sélectionnez un répertoire cible :");

// The services a run uses, replaceable in tests. Every member may be left empty: the engine's own
// service is used.
struct JobRunEnv
{
    EngineUi *ui = nullptr;          // EngineUi::instance()
    StoragePhases *phases = nullptr; // StoragePhases::engineDefaults()
    ReportSink *report = nullptr;    // the report writer; none: the lines are kept for the run
    // Tray messages: 1 critical, 2 information, 3 warning. Default: to the tray program if it runs.
    std::function<void(int kind, const QString &text)> trayMessage;
    std::function<void(const QString &folder)> trayActiveDir;
    // Shows a folder to the user. Default: the desktop opens it.
    std::function<void(const QString &folder)> openFolder;
    // Carries out the armed end action. Default: svChangeState().execute(), an error shown in a box.
    std::function<void()> executeEndAction;
    // Either Shift key is down when the run starts (a full copy is then forced). Default:
    // shared::ShiftKeyDown().
    std::function<bool()> shiftKeyDown;
    // Handed to the copy's hooks (CopyHooks::writeFault). Default: none.
    std::function<int(const QString &target, qint64 offset)> writeFault;
};

// Runs the job file. `askForTarget` asks for the target even when the job has one; a non-empty
// `destinationOverride` replaces the job's target. True when the post-copy phases were reached,
// whatever the copy's own result; false when the run stopped earlier. `exitCode`, when given,
// receives the outcome as the process tells it (ExitCode.h).
bool runJob(const QString &jobFile, bool askForTarget, const QString &destinationOverride,
            const JobRunEnv &env = {}, int *exitCode = nullptr);

// The end window of a run: with a record, an FTP target is unmounted first and the trace told;
// nothing is shown when the job hides its end window. Auto close: on success unless NoAutoClose,
// on error unless DontCloseWinOnError; never without a record.
void showEndWindow(bool success, const QString &text, TDuvarelRec *rec, const JobRunEnv &env = {},
                   const QString &details = QString());

} // namespace sv::engine

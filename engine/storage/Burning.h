#pragma once

#include "engine/storage/burner/DiscStartExit.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sv::burner {
class BurnWaitWindow;
}

namespace sv::engine {

class EngineUi;
class ReportSink;
struct TBurnOptions;
struct TDuvarelRec;

// Disc burning of a run. The backup is copied into the staging folder of the disc burner
// (ui/StxCDBurner.h); after the copy the discstart program writes it, or the files stay staged
// for the user. Each step returns an error text, empty for success; a text ends the run with
// the fatal end window.

inline const QString kNoBurnerText = QStringLiteral("Graveur CD indisponible ou version de Windows non-XP.");
inline const QString kNoBurnerReportLine =
    QStringLiteral("Sarvio ne détecte aucun périphérique de gravure exploitable.");
inline const QString kNoBurnAreaText =
    QStringLiteral("La zone de gravure est inaccessible. Redémarrez Windows pour corriger ce problème.");
inline const QString kNoBurnAreaReportLine = QStringLiteral("Zone de gravure inexistante.");
inline const QString kBurnWaitCancelled = QStringLiteral("L'utilisateur a annulé la sauvegarde CD.");
inline const QString kDiscStartNotStarted =
    QStringLiteral("Impossible de lancer le programme de gravure. Les fichiers de la sauvegarde restent dans "
                   "la zone de gravure.");
inline const QString kBurnWriteFailed =
    QStringLiteral("La gravure du disque a échoué. Les fichiers de la sauvegarde restent dans la zone de "
                   "gravure.");

// Before the copy (after the trace "Vérification des paramètres de gravure"), when the job burns:
// records the burner in the record, stops without a writer or staging folder, makes the staging
// folder the run's target, waits for a writing in progress and, with CleanBurnZoneBefore,
// empties the staging folder. Report lines go to `report` when given, else to the record's
// report lines.
[[nodiscard]] QString BurnPrepare(TDuvarelRec &rec, EngineUi &ui, ReportSink *report = nullptr);

// Waits while the staging folder is being written (by this or another process), with the
// window "Attente du graveur....". Its Annuler gives kBurnWaitCancelled.
[[nodiscard]] QString BurnWait();

// After the copy (after the trace "Gestion des options de gravure"), when the job burns: waits
// for a writing in progress, then in mode 1 or 2 runs discstart on the staging folder and waits
// for it. Mode 0 leaves the files staged. A discstart that cannot start or whose writing fails
// gives an error text: the files then stay staged. When nobody can answer a window (`ui` cannot
// ask the user; no `ui`: the engine's windows), mode 1 starts the writing as mode 2 does: a
// writing window waiting for a click would keep the run waiting for ever.
[[nodiscard]] QString BurnFinish(TDuvarelRec &rec, ReportSink *report = nullptr, EngineUi *ui = nullptr);

// The disc title: CDName, or when empty the date in the short date format with "/" made "-".
QString BurnTitle(const TBurnOptions &options, const QDate &today);
// discstart's arguments: "-cd", the title, then "-start" in mode 2 and "-delete" with
// CleanBurnZoneAfter.
QStringList DiscStartArguments(const TBurnOptions &options, const QDate &today);
// The same as one command-line text: -cd "title" -start -delete (inner quotes doubled), as the
// trace shows it.
QString DiscStartCommandLine(const TBurnOptions &options, const QDate &today);

// Test seams. The program runner gets discstart's arguments and returns its exit code (-1: could
// not start); the default runs discstart from BinDir. The wait window factory makes the window
// of BurnWait; without one the wait shows nothing and cannot be cancelled.
using DiscStartRunner = std::function<int(const QStringList &args)>;
void setDiscStartRunner(DiscStartRunner runner);
using BurnWaitWindowFactory = std::function<std::unique_ptr<burner::BurnWaitWindow>()>;
void setBurnWaitWindowFactory(BurnWaitWindowFactory factory);

} // namespace sv::engine

#pragma once

#include "engine/core/StoragePhases.h"

#include <QChar>
#include <QString>

namespace sv::engine {

class EngineUi;
struct TRemovableOptions;

// Checks of the removable medium a job writes to: a medium present in a drive, its volume name,
// its volume serial number. Drives are letters of the drive table; removable volumes get their
// letters when they are discovered (the first free letter from "D", kept per filesystem UUID).

// The drive's root can be read: its letter maps to an existing, readable folder. `drive` is a
// letter, "E:" or "E:\"; an empty name is refused with "IsDriveReady => Nom de lecteur non
// renseigné" in `error`.
[[nodiscard]] bool DriveReady(const QString &drive, QString *error = nullptr);
// Label of the filesystem holding the letter's folder; empty when none (or no medium).
QString VolumeName(QChar letter);
// The 32-bit serial number of that filesystem; 0 when none.
quint32 VolumeSerial(QChar letter);

// The checks of the job, in the order presence, name, serial, each on its own drive. A failed
// check whose job asks for the medium asks the user to insert it (OK / Annuler); OK runs every
// check again from the start. Returns the error that ends the run, empty when it may go on.
QString RemovableCheck(const TRemovableOptions &options, EngineUi *ui = nullptr);

// The run's removable-media phase.
class RemovableMediaPhase final : public RemovablePhase
{
public:
    explicit RemovableMediaPhase(EngineUi *ui = nullptr) : m_ui(ui) {}
    bool available() const override { return true; }
    QString checkMedia(TDuvarelRec &rec) override;

private:
    EngineUi *m_ui;
};

} // namespace sv::engine

#pragma once

#include "engine/core/StoragePhases.h"

#include <QChar>
#include <QString>

namespace sv::engine {

class EngineUi;
struct TDuvarelRec;

// The FTP target of a job, reached through WebDrive: an outside program that presents a site as a
// drive letter. Only its command lines, its exit code (1 means failure) and its connections key
// are used. Both operations do nothing for a job without an FTP target, or when WebDrive's program
// is unknown (setting WebDriveAppPath empty and no program at its default place).

inline const QString kWebDriveMountError =
    QStringLiteral("Il y a eu une erreur inconnue durant le montage du disque réseau Internet. Vérifiez que "
                   "WebDrive est correctement configuré et recommencez.");

// Mounts the job's site (an existing WebDrive site, or a temporary one made from the job's server,
// user and password) on its drive letter, then creates the target folder. Returns the error that
// ends the run, empty when it may go on. A failed mount is undone by WebDriveUnmount().
QString WebDriveMount(TDuvarelRec &rec, EngineUi *ui = nullptr);
// Unmounts the job's drive; a temporary site's connection key is removed whatever happened.
void WebDriveUnmount(TDuvarelRec &rec, EngineUi *ui = nullptr);

// The drive letter WebDrive uses for the job: the loaded one, else the existing site's
// DriveName ("X" when missing). Null for a temporary site without a letter.
QChar WebDriveLetter(const TDuvarelRec &rec);

// The run's FTP phase.
class WebDriveMountPhase final : public WebDrivePhase
{
public:
    explicit WebDriveMountPhase(EngineUi *ui = nullptr) : m_ui(ui) {}
    bool available() const override { return true; }
    QString mount(TDuvarelRec &rec) override { return WebDriveMount(rec, m_ui); }
    void unmount(TDuvarelRec &rec) override { WebDriveUnmount(rec, m_ui); }

private:
    EngineUi *m_ui;
};

} // namespace sv::engine

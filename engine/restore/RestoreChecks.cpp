#include "RestoreChecks.h"

#include "RestoreInfo.h"
#include "engine/storage/NetDrives.h"

#include <QFileInfo>

namespace sv::engine {

QString JobRestoreCheck(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Fichier non trouvé : \"%1\"").arg(file);
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QStringLiteral("rl4"))
        return QStringLiteral(
            "Le fichier sélectionné est un listing de copie. Il ne peut être \r\nrestauré tel "
            "quel.\r\nSélectionnez soit un fichier .SV4, soit un fichier .RG4");
    if (suffix == QStringLiteral("sv4")) {
        // A job is restorable when one of its versions has a listing that holds an entry, or a
        // listing the wizard will ask for (it may lie elsewhere).
        // The versions of a job kept on a network or FTP drive that is not mounted cannot be seen
        // yet: the wizard offers to mount the drive before it lists them.
        bool drivesMissing = false;
        RestoreVersionsHooks hooks;
        hooks.mountDestination = [&drivesMissing](TDuvarelRec &rec) {
            drivesMissing = RestoreDrivesMissing(rec);
        };
        const QStringList versions = RestoreVersions(file, hooks);
        for (const QString &settings : versions) {
            const QFileInfo listing(ChangeFileExt(settings, QStringLiteral(".RL4")));
            if (!listing.exists() || listing.size() > 0)
                return QString();
        }
        return drivesMissing ? QString() : QStringLiteral("#");
    }
    return QString();
}

} // namespace sv::engine

#pragma once

#include "platform/Registry.h"

#include <QChar>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace sv::platform {

// One mounted filesystem as the kernel lists it.
struct MountedVolume
{
    QString device;     // the mount source ("/dev/sdb1", "tmpfs", ...)
    QString mountPoint; // without trailing "/" except for the root itself
    QString fsType;
    QString label; // filesystem label, empty when none or unknown
    QString uuid;  // filesystem UUID or serial as the system prints it, empty when unknown
};

// Parses the text of /proc/self/mountinfo (escapes such as "\040" decoded). Label and UUID are
// left empty. Later entries hide earlier ones on the same mount point, as the kernel does.
QList<MountedVolume> parseMountInfo(const QString &text);
// Fills label and uuid of a volume whose source is a block device, from /dev/disk/by-label and
// /dev/disk/by-uuid, else from `lsblk`.
void fillVolumeIds(MountedVolume &volume);

// The mounted volumes of this system (mountinfo + labels and UUIDs), through a replaceable
// source so that tests can describe mounts of their own. An empty function restores the
// system's source.
using MountSource = std::function<QList<MountedVolume>()>;
void setMountSource(MountSource source);
QList<MountedVolume> mountedVolumes();
// The volume holding `path` (the mount point that is the longest parent of it).
std::optional<MountedVolume> volumeForPath(const QString &path);

// The 32-bit volume serial number of a filesystem: the first 32 bits of its UUID or serial (an
// NTFS serial gives its last 32 bits, the part that Windows shows for the same disk); 0 when
// the text holds no hexadecimal digit.
quint32 volumeSerialFromUuid(const QString &uuid, const QString &fsType = QString());

// The folders where the desktop's gvfs layer shows its mounts (shares, FTP and SFTP sites) as
// folders of this system. Its daemon puts them in its runtime folder ($XDG_RUNTIME_DIR/gvfs) and,
// without one, in its cache folder ($XDG_CACHE_HOME/gvfs, else ~/.cache/gvfs). The daemon was
// started with the desktop's environment, which need not be this program's (a run started by a
// scheduler, a shell without a runtime folder): the folder of this environment comes first (it
// need not exist), then /run/user/<uid>/gvfs and the cache folder when a gvfs FUSE view is mounted
// there. No duplicates.
QStringList gvfsMountFolders();
// The gvfs folder (one of gvfsMountFolders(), or a gvfs FUSE mount point that the kernel lists)
// that holds `path`; empty when `path` is no gvfs mount.
QString gvfsFolderHolding(const QString &path);
// The user this program runs as (its login name).
QString currentUserName();

struct DriveAssignment
{
    QChar letter;
    QString folder; // with trailing "/"
    QString uuid;
};

// Drive letters: jobs keep paths such as "E:\Sauvegardes", so a letter names a folder. The table
// lives in the settings hive under HKCU `Software\Oskane\Sarvio\4.0\Drives` (value name = the
// letter, REG_SZ folder); "C" is "/" unless the table says otherwise. Letters are given in any
// case and stored in upper case; folders are stored with a trailing "/".
class DriveLetters
{
public:
    static QString drivesKey(); // Software\Oskane\Sarvio\4.0\Drives
    static QString byUuidKey(); // ...\Drives\ByUuid: filesystem UUID -> letter
    static QStringList
    removableRoots(const QString &userName = QString()); // /media/$USER/, /run/media/$USER/

    explicit DriveLetters(const QString &hivePath = Registry::defaultHivePath());

    // The folder of a letter (trailing "/"); empty when the letter is not mapped.
    QString folderForLetter(QChar letter) const;
    [[nodiscard]] bool setLetter(QChar letter, const QString &folder);
    [[nodiscard]] bool removeLetter(QChar letter);
    // The mapped letters in alphabetical order, "C" included.
    QList<QChar> letters() const;

    // "X:\rest" (or "X:/rest", "X:") becomes the folder of X followed by rest with "/"
    // separators. Other paths, and paths on an unmapped letter, come back unchanged;
    // `resolved` tells which happened.
    QString resolveDrivePath(const QString &path, bool *resolved = nullptr) const;

    // The letter maps to an existing folder.
    bool driveExists(QChar letter) const;
    // Label and 32-bit serial of the filesystem holding the letter's folder; empty and 0 when
    // the letter is unmapped, its folder missing or the filesystem has none.
    QString volumeName(QChar letter) const;
    quint32 volumeSerial(QChar letter) const;

    // Gives a letter to every volume mounted under the removable roots: the letter it had
    // before (kept by filesystem UUID), else the first free letter from "D". Letters given
    // earlier to volumes that are no longer mounted are taken out of the table but stay
    // reserved for their UUID. Returns the letters of the mounted removable volumes.
    QList<DriveAssignment> discoverRemovableVolumes(const QString &userName = QString());

    QString errorString() const { return m_error; }

private:
    QMap<QChar, QString> table() const;

    Registry m_registry;
    QString m_error;
};

} // namespace sv::platform

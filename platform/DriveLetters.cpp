/*
 * Maps drive letters to folders and ties folders to the mounted volumes beneath them.
 * Letter-to-folder pairs are string values under one registry key of the current user, read afresh
 * on every lookup, with C always present as "/" unless a stored C value overrides it. Mounts come
 * from /proc/self/mountinfo, or from a source set with setMountSource, and get labels and UUIDs
 * from the udev links in /dev/disk or from lsblk. A path is matched to the volume with the longest
 * mount point holding it, and a UUID is reduced to a 32-bit serial. Removable volumes under the
 * user's media folders get letters automatically, with per-UUID reservations kept in a subkey so a
 * volume finds its letter again when it returns. Separate helpers locate the gvfs FUSE folders.
 */
#include "DriveLetters.h"

#include "Folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>

namespace sv::platform {

namespace {

// Letter values sit directly under this key; byUuidKey() appends a subkey holding the UUID
// reservations.
const QString kBaseKey = QStringLiteral("Software\\Oskane\\Sarvio\\4.0\\Drives");

// mountinfo escapes blanks, tabs, new lines and backslashes as three octal digits.
QString decodeOctalEscapes(const QString &field)
{
    // Without a backslash there is nothing to decode, and the string is returned as it is.
    if (!field.contains(QLatin1Char('\\')))
        return field;
    // Decoding is done on UTF-8 bytes so that escaped bytes and multi-byte characters join back
    // into one valid string: "My\040Disk" becomes "My Disk".
    QByteArray bytes = field.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size()) {
            const QByteArray digits = bytes.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            // Only exactly three octal digits whose value fits one byte are decoded; anything else
            // is copied through literally.
            if (ok && digits.size() == 3 && value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

// udev and lsblk escape unusual characters of labels as "\xHH".
QString decodeHexEscapes(const QString &text)
{
    if (!text.contains(QStringLiteral("\\x")))
        return text;
    // An escape "\xHH" takes four bytes, so after a decode `i` skips three and the loop's
    // increment consumes the fourth: "USB\x20Stick" becomes "USB Stick".
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            bool ok = false;
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

QString normalFolder(const QString &path)
{
    // An empty path stays empty, so callers can test isEmpty() for the "no folder" case.
    if (path.isEmpty())
        return QString();
    // cleanPath drops "." and ".." parts and duplicate slashes, so "/media/u//disk/./" and
    // "/media/u/disk" give the same folder.
    return withTrailingSlash(QDir::cleanPath(path));
}

QString mountPointForm(const QString &path)
{
    // "/" is kept as it is; any other path loses a trailing slash, so paths compare equal to
    // mountinfo mount points.
    QString clean = QDir::cleanPath(path);
    if (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

bool isUnderFolder(const QString &path, const QString &folder)
{
    // Both in mount-point form; "/" holds everything.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added '/' keeps "/media/usb10" from counting as under "/media/usb1".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// symlink folder -> (canonical device -> decoded link name)
QHash<QString, QString> readDiskLinks(const QString &folder)
{
    QHash<QString, QString> result;
    // QDir::System is needed because the targets of these links are device nodes, which are not
    // regular files.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The key is the resolved device, such as a partition under /dev, so lookups work
        // whichever link points at it; a link with a vanished target resolves to empty and is
        // skipped.
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            result.insert(target, decodeHexEscapes(info.fileName()));
    }
    return result;
}

void fillFromLsblk(MountedVolume &volume)
{
    const QString lsblk = QStandardPaths::findExecutable(QStringLiteral("lsblk"));
    if (lsblk.isEmpty())
        return;
    // Standard input comes from the null device so the child can never wait for input.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // -P prints KEY="value" pairs, -n drops the header line, -d leaves out child devices and -o
    // picks the two columns.
    process.start(lsblk, {QStringLiteral("-Pndo"), QStringLiteral("LABEL,UUID"), volume.device});
    // After five seconds the child is killed and given one more second to finish, and nothing is
    // filled in.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return;
    // Captures a key and its quoted value, where the value may hold backslash-escaped characters,
    // including escaped quotes.
    static const QRegularExpression pair(QStringLiteral("(\\w+)=\"((?:[^\"\\\\]|\\\\.)*)\""));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString value = decodeHexEscapes(m.captured(2));
        // A field already set is left alone, so values found earlier win over lsblk's.
        if (m.captured(1) == QLatin1String("LABEL") && volume.label.isEmpty())
            volume.label = value;
        else if (m.captured(1) == QLatin1String("UUID") && volume.uuid.isEmpty())
            volume.uuid = value;
    }
}

struct DiskLinks
{
    // Both tables map a canonical device path to the decoded label or UUID taken from the link's
    // file name.
    QHash<QString, QString> byLabel;
    QHash<QString, QString> byUuid;
    // Without udev's links (containers, minimal systems) lsblk is asked instead; with them a
    // device missing from by-uuid has no UUID and asking again would only cost a process.
    bool haveUdevLinks = false;
};

DiskLinks readAllDiskLinks()
{
    DiskLinks links;
    // The UUID folder alone decides whether udev links exist; the label folder may be missing when
    // no volume has a label.
    links.haveUdevLinks = QFileInfo(QStringLiteral("/dev/disk/by-uuid")).isDir();
    links.byLabel = readDiskLinks(QStringLiteral("/dev/disk/by-label"));
    links.byUuid = readDiskLinks(QStringLiteral("/dev/disk/by-uuid"));
    return links;
}

void fillVolumeIdsWith(MountedVolume &volume, const DiskLinks &links)
{
    // Sources such as "tmpfs", "proc" or a network share are not device paths and keep empty IDs.
    if (!volume.device.startsWith(QLatin1String("/dev/")))
        return;
    // Resolving the device gives the same form as the keys of the link tables, even when mountinfo
    // names it through another link.
    const QString device = QFileInfo(volume.device).canonicalFilePath();
    if (device.isEmpty())
        return;
    // Both fields are overwritten, so a device missing from a table ends with an empty value.
    volume.label = links.byLabel.value(device);
    volume.uuid = links.byUuid.value(device);
    if (volume.uuid.isEmpty() && !links.haveUdevLinks)
        fillFromLsblk(volume);
}

// The mounts as the kernel lists them, without labels and UUIDs.
QList<MountedVolume> kernelMounts()
{
    // The mount list of this process's own mount namespace; an unreadable file gives an empty
    // list.
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(QString::fromUtf8(file.readAll()));
}

// A FUSE view of gvfs ("fuse.gvfsd-fuse").
bool isGvfsView(const MountedVolume &v)
{
    return v.fsType.startsWith(QLatin1String("fuse.gvfs"));
}

QList<MountedVolume> systemMounts()
{
    QList<MountedVolume> volumes = kernelMounts();
    const DiskLinks links = readAllDiskLinks();
    for (MountedVolume &volume : volumes)
        fillVolumeIdsWith(volume, links);
    return volumes;
}

QMutex &sourceMutex()
{
    static QMutex mutex;
    return mutex;
}

MountSource &mountSource()
{
    static MountSource source;
    return source;
}

bool isLetter(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    return u >= u'A' && u <= u'Z';
}

} // namespace

QString currentUserName()
{
    // USER is read first; the password entry of the real user id is the fallback, and both failing
    // gives an empty name.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        if (const passwd *pw = getpwuid(getuid()))
            user = QString::fromLocal8Bit(pw->pw_name);
    }
    return user;
}

QStringList gvfsMountFolders()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString cache = !cacheHome.isEmpty() ? cacheHome : QDir::homePath() + QStringLiteral("/.cache");
    // A daemon of this environment uses the runtime folder when there is one, else the cache.
    const QString own = runtime.startsWith(QLatin1Char('/')) ? runtime : cache;
    // The folder this environment's daemon uses is always listed first, mounted or not.
    QStringList folders{QDir::cleanPath(own + QStringLiteral("/gvfs"))};
    // Elsewhere, only a live FUSE view counts: a plain folder left there by anything else is no
    // mount, and a run must not write into it thinking it reached the share.
    QList<MountedVolume> volumes;
    bool volumesRead = false;
    // The two usual places are checked in turn; a folder already listed or a base that is not
    // absolute, such as a relative XDG_CACHE_HOME, is skipped.
    for (const QString &base : {QStringLiteral("/run/user/%1").arg(::getuid()), cache}) {
        const QString folder = QDir::cleanPath(base + QStringLiteral("/gvfs"));
        if (folders.contains(folder) || !base.startsWith(QLatin1Char('/')))
            continue;
        // The mount table is read at most once, and only when a candidate needs checking.
        if (!volumesRead) {
            volumes = kernelMounts();
            volumesRead = true;
        }
        for (const MountedVolume &v : std::as_const(volumes)) {
            // Only a gvfs FUSE mount exactly at that folder counts; a mount below it does not.
            if (v.mountPoint == folder && isGvfsView(v)) {
                folders << folder;
                break;
            }
        }
    }
    return folders;
}

QString gvfsFolderHolding(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString &folder : gvfsMountFolders()) {
        // The '/' suffix means only paths strictly inside a folder match; the folder itself
        // returns empty.
        if (clean.startsWith(folder + QLatin1Char('/')))
            return folder;
    }
    // A FUSE view somewhere else (a daemon with a runtime folder of its own).
    for (const MountedVolume &v : kernelMounts()) {
        if (isGvfsView(v) && clean.startsWith(v.mountPoint + QLatin1Char('/')))
            return v.mountPoint;
    }
    return {};
}

QList<MountedVolume> parseMountInfo(const QString &text)
{
    QList<MountedVolume> result;
    QHash<QString, qsizetype> byMountPoint;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Fields are split on single blanks, which works because blanks inside paths are
        // octal-escaped.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype dash = fields.indexOf(QStringLiteral("-"), 6);
        // Lines with too few fields or no type and source after the separator are skipped.
        if (fields.size() < 7 || dash < 0 || dash + 2 >= fields.size())
            continue;
        MountedVolume volume;
        volume.mountPoint = mountPointForm(decodeOctalEscapes(fields.at(4)));
        volume.fsType = fields.at(dash + 1);
        volume.device = decodeOctalEscapes(fields.at(dash + 2));
        const auto seen = byMountPoint.constFind(volume.mountPoint);
        // A later line with the same mount point replaces the earlier entry in place, so the list
        // keeps one volume per mount point, at its first position, with the data of the last line.
        if (seen != byMountPoint.constEnd()) {
            result[*seen] = volume;
        } else {
            byMountPoint.insert(volume.mountPoint, result.size());
            result.append(volume);
        }
    }
    return result;
}

void fillVolumeIds(MountedVolume &volume)
{
    // The disk links are read afresh on every call.
    fillVolumeIdsWith(volume, readAllDiskLinks());
}

void setMountSource(MountSource source)
{
    QMutexLocker lock(&sourceMutex());
    // The source is replaced under the lock, so a concurrent mountedVolumes() sees either the old
    // source or the new one.
    mountSource() = std::move(source);
}

QList<MountedVolume> mountedVolumes()
{
    MountSource source;
    {
        QMutexLocker lock(&sourceMutex());
        // The source is copied under the lock and called after it is released, so a slow source
        // never holds the mutex.
        source = mountSource();
    }
    // An empty source falls back to the system mount table with its labels and UUIDs.
    return source ? source() : systemMounts();
}

std::optional<MountedVolume> volumeForPath(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // Symlinks are followed when the path exists; a path that does not exist yet is matched by its
    // cleaned absolute form.
    QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    canonical = mountPointForm(canonical);
    std::optional<MountedVolume> best;
    for (const MountedVolume &volume : mountedVolumes()) {
        if (!isUnderFolder(canonical, volume.mountPoint))
            continue;
        // The longest holding mount point wins: "/media/u/usb/doc" lies under both "/" and
        // "/media/u/usb", and the latter is kept.
        if (!best || volume.mountPoint.size() >= best->mountPoint.size())
            best = volume;
    }
    return best;
}

quint32 volumeSerialFromUuid(const QString &uuid, const QString &fsType)
{
    QString hex;
    // Only hexadecimal digits are kept, so "1A2B-3C4D" becomes "1A2B3C4D" and yields 0x1A2B3C4D.
    for (QChar c : uuid) {
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            hex.append(c);
    }
    if (hex.isEmpty())
        return 0;
    static const QSet<QString> ntfsTypes{QStringLiteral("ntfs"), QStringLiteral("ntfs3"),
                                         QStringLiteral("fuseblk")};
    // A 16-digit UUID on an NTFS type keeps its last eight digits ("0123456789ABCDEF" gives
    // 0x89ABCDEF); any other UUID keeps its first eight, which always fit in 32 bits.
    if (hex.size() == 16 && ntfsTypes.contains(fsType.toLower()))
        hex = hex.right(8);
    else
        hex = hex.left(8);
    return hex.toUInt(nullptr, 16);
}

QString DriveLetters::drivesKey()
{
    return kBaseKey;
}

QString DriveLetters::byUuidKey()
{
    return kBaseKey + QStringLiteral("\\ByUuid");
}

QStringList DriveLetters::removableRoots(const QString &userName)
{
    const QString user = userName.isEmpty() ? currentUserName() : userName;
    // A name holding '/' would change the depth of the folders, so it gives no roots at all.
    if (user.isEmpty() || user.contains(QLatin1Char('/')))
        return {};
    return {QStringLiteral("/media/%1/").arg(user), QStringLiteral("/run/media/%1/").arg(user)};
}

DriveLetters::DriveLetters(const QString &hivePath) : m_registry(hivePath) {}

QMap<QChar, QString> DriveLetters::table() const
{
    QMap<QChar, QString> result;
    // C defaults to "/", and a stored value named C replaces it because insert overwrites.
    result.insert(QLatin1Char('C'), QStringLiteral("/"));
    const QList<RegValue> values = m_registry.values(RegRoot::CurrentUser, kBaseKey);
    for (const RegValue &value : values) {
        // Only single-letter value names are letters; other values under the key are ignored.
        if (value.name.size() != 1 || !isLetter(value.name.at(0)))
            continue;
        if (value.type != RegType::Sz && value.type != RegType::ExpandSz)
            continue;
        const QString folder = normalFolder(value.text.trimmed());
        // A lowercase value name is stored under its uppercase letter; an empty or blank folder
        // leaves the letter out.
        if (!folder.isEmpty())
            result.insert(value.name.at(0).toUpper(), folder);
    }
    return result;
}

QString DriveLetters::folderForLetter(QChar letter) const
{
    if (!isLetter(letter))
        return QString();
    // The table is rebuilt from the store on each call, so a letter set elsewhere is seen at once.
    return table().value(letter.toUpper());
}

bool DriveLetters::setLetter(QChar letter, const QString &folder)
{
    if (!isLetter(letter)) {
        m_error = QStringLiteral("Lettre de lecteur invalide : \"%1\".").arg(letter);
        return false;
    }
    const QString clean = normalFolder(folder.trimmed());
    // Relative folders are refused because resolveDrivePath appends the rest of a path directly to
    // the folder.
    if (clean.isEmpty() || !clean.startsWith(QLatin1Char('/'))) {
        m_error =
            QStringLiteral("Le dossier du lecteur %1: doit être un chemin absolu.").arg(letter.toUpper());
        return false;
    }
    if (!m_registry.writeValue(RegRoot::CurrentUser, kBaseKey,
                               RegValue::string(QString(letter.toUpper()), clean))) {
        m_error = m_registry.errorString();
        return false;
    }
    // m_error always describes the last call: it is set on failure and cleared on success.
    m_error.clear();
    return true;
}

bool DriveLetters::removeLetter(QChar letter)
{
    if (!isLetter(letter)) {
        m_error = QStringLiteral("Lettre de lecteur invalide : \"%1\".").arg(letter);
        return false;
    }
    const QString name(letter.toUpper());
    // A letter with no stored value counts as removed; removing the C value brings back the
    // default "/".
    if (m_registry.valueExists(RegRoot::CurrentUser, kBaseKey, name) &&
        !m_registry.deleteValue(RegRoot::CurrentUser, kBaseKey, name)) {
        m_error = m_registry.errorString();
        return false;
    }
    m_error.clear();
    return true;
}

QList<QChar> DriveLetters::letters() const
{
    return table().keys();
}

QString DriveLetters::resolveDrivePath(const QString &path, bool *resolved) const
{
    if (resolved)
        *resolved = false;
    // Anything not starting with a letter and a colon is returned unchanged, with `resolved`
    // false.
    if (path.size() < 2 || path.at(1) != QLatin1Char(':') || !isLetter(path.at(0)))
        return path;
    const QString folder = folderForLetter(path.at(0));
    if (folder.isEmpty())
        return path;
    // Backslashes become slashes and leading slashes go, since the folder already ends in '/':
    // "E:\Docs\a.txt" with E mapped to "/media/u/usb/" gives "/media/u/usb/Docs/a.txt".
    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (resolved)
        *resolved = true;
    return folder + rest;
}

bool DriveLetters::driveExists(QChar letter) const
{
    const QString folder = folderForLetter(letter);
    // A letter counts as present only while its folder exists as a directory.
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

QString DriveLetters::volumeName(QChar letter) const
{
    if (!driveExists(letter))
        return QString();
    const auto volume = volumeForPath(folderForLetter(letter));
    return volume ? volume->label : QString();
}

quint32 DriveLetters::volumeSerial(QChar letter) const
{
    if (!driveExists(letter))
        return 0;
    const auto volume = volumeForPath(folderForLetter(letter));
    // A volume without a UUID gives serial 0, the same as a missing drive.
    return volume ? volumeSerialFromUuid(volume->uuid, volume->fsType) : 0;
}

QList<DriveAssignment> DriveLetters::discoverRemovableVolumes(const QString &userName)
{
    m_error.clear();
    const QStringList roots = removableRoots(userName);
    QList<MountedVolume> removable;
    // A volume counts as removable when its folder lies strictly below a root: "/media/u/usb/"
    // qualifies, "/media/u/" itself does not.
    for (const MountedVolume &volume : mountedVolumes()) {
        const QString mountFolder = normalFolder(volume.mountPoint);
        for (const QString &root : roots) {
            if (mountFolder.startsWith(root) && mountFolder.size() > root.size()) {
                removable.append(volume);
                break;
            }
        }
    }

    // A working copy of the table, updated as letters are set or removed so later steps see the
    // current state.
    QMap<QChar, QString> mapped = table();
    // UUID -> letter given earlier; compared without regard to case, as UUIDs are printed
    // either way by different tools.
    QHash<QString, QChar> reserved;
    const QList<RegValue> reservations = m_registry.values(RegRoot::CurrentUser, byUuidKey());
    // Each reservation is a value named by a UUID whose text is one letter; any other value there
    // is ignored.
    for (const RegValue &value : reservations) {
        if (!value.name.isEmpty() && value.text.size() == 1 && isLetter(value.text.at(0)))
            reserved.insert(value.name.toLower(), value.text.at(0).toUpper());
    }

    QSet<QString> mountedFolders;
    for (const MountedVolume &volume : std::as_const(removable))
        mountedFolders.insert(normalFolder(volume.mountPoint));

    auto underRoots = [&roots](const QString &folder) {
        for (const QString &root : roots) {
            if (folder.startsWith(root) && folder.size() > root.size())
                return true;
        }
        return false;
    };

    // Letters that discovery gave to volumes that are gone leave the table (their folder no
    // longer means anything) but stay reserved for their UUID.
    for (auto it = reserved.cbegin(); it != reserved.cend(); ++it) {
        const QChar letter = it.value();
        const QString folder = mapped.value(letter);
        if (!folder.isEmpty() && underRoots(folder) && !mountedFolders.contains(folder)) {
            if (removeLetter(letter))
                mapped.remove(letter);
        }
    }

    QList<DriveAssignment> result;
    QList<const MountedVolume *> pending;
    auto assign = [&](QChar letter, const MountedVolume &volume) {
        const QString folder = normalFolder(volume.mountPoint);
        // The store is written only when the mapping changes; a failed write leaves the volume out
        // of the result.
        if (mapped.value(letter) != folder && !setLetter(letter, folder))
            return false;
        mapped.insert(letter, folder);
        // The reservations only keep a volume's letter for its next return: one that cannot be
        // stored costs that volume its letter later, never the mapping made now.
        if (!volume.uuid.isEmpty()) {
            const QString key = volume.uuid.toLower();
            // A reservation already pointing at this letter is left untouched, so repeated passes
            // write nothing.
            if (reserved.value(key) != letter) {
                // A stale reservation of the same letter by another UUID goes away.
                for (auto it = reserved.begin(); it != reserved.end();) {
                    if (it.value() == letter && it.key() != key) {
                        (void)m_registry.deleteValue(RegRoot::CurrentUser, byUuidKey(), it.key());
                        it = reserved.erase(it);
                    } else {
                        ++it;
                    }
                }
                reserved.insert(key, letter);
                (void)m_registry.writeValue(RegRoot::CurrentUser, byUuidKey(),
                                            RegValue::string(key, QString(letter)));
            }
        }
        // Only volumes actually assigned appear in the result, each with its letter, folder and
        // UUID.
        result.append({letter, folder, volume.uuid});
        return true;
    };

    // First the volumes that come back to their letter or already hold one, so that new
    // volumes never take a letter that belongs to a volume of this same pass.
    for (const MountedVolume &volume : std::as_const(removable)) {
        const QString folder = normalFolder(volume.mountPoint);
        const QChar kept = volume.uuid.isEmpty() ? QChar() : reserved.value(volume.uuid.toLower());
        if (!kept.isNull()) {
            const QString current = mapped.value(kept);
            // The reserved letter is used only when it is free or already maps to this volume's
            // folder; otherwise the volume looks for another letter.
            if (current.isEmpty() || current == folder) {
                assign(kept, volume);
                continue;
            }
        }
        QChar holder;
        for (auto it = mapped.cbegin(); it != mapped.cend(); ++it) {
            // A letter already mapped to this folder is kept, except C, which keeps its own
            // meaning.
            if (it.value() == folder && it.key() != QLatin1Char('C')) {
                holder = it.key();
                break;
            }
        }
        if (!holder.isNull()) {
            assign(holder, volume);
            continue;
        }
        pending.append(&volume);
    }

    // Computed after the first pass, so reservations written there also keep their letters from
    // new volumes.
    QSet<QChar> reservedLetters;
    for (auto it = reserved.cbegin(); it != reserved.cend(); ++it)
        reservedLetters.insert(it.value());
    for (const MountedVolume *volume : std::as_const(pending)) {
        QChar chosen;
        // The first choice is the lowest letter from D to Z that is neither mapped nor reserved:
        // with D and E mapped and F reserved by an absent stick, a new volume gets G.
        for (char16_t c = u'D'; c <= u'Z' && chosen.isNull(); ++c) {
            if (!mapped.contains(QChar(c)) && !reservedLetters.contains(QChar(c)))
                chosen = QChar(c);
        }
        // With every letter taken or reserved, a reservation of an absent volume gives way.
        for (char16_t c = u'D'; c <= u'Z' && chosen.isNull(); ++c) {
            if (!mapped.contains(QChar(c)))
                chosen = QChar(c);
        }
        if (chosen.isNull()) {
            // A volume left without a letter sets m_error and the loop goes on, so the message
            // names the last such volume.
            m_error = QStringLiteral("Aucune lettre de lecteur libre pour \"%1\".").arg(volume->mountPoint);
            continue;
        }
        assign(chosen, *volume);
    }
    return result;
}

} // namespace sv::platform

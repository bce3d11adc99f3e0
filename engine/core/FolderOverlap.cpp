#include "FolderOverlap.h"

#include "DuvarelRec.h"
#include "SourceWalker.h"
#include "platform/DriveLetters.h"
#include "platform/FileNames.h"
#include "shared/SharedProcs.h"

#include <QDir>
#include <QList>
#include <cerrno>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace sv::engine {

namespace {

// Symbolic links followed in one path before the rest is taken as written (the kernel's own
// limit is 40 as well): a loop of links must not hang the run.
constexpr int kMaxLinks = 40;

QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray childOf(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? folder + name : folder + '/' + name;
}

QByteArray readLink(const QByteArray &path)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return {};
        if (n < buffer.size())
            return buffer.left(n);
        buffer.resize(buffer.size() * 2);
    }
}

// File systems whose names are compared without regard to case. FUSE mounts say what they carry
// only through their mount type (ntfs-3g and exfat-fuse are "fuseblk", SMB shares of the desktop
// are gvfs mounts).
bool isCaselessFileSystem(const QByteArray &existingPath)
{
    struct statfs fs;
    if (::statfs(existingPath.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:     // FAT
    case 0x2011BAB0UL: // exFAT
    case 0x5346544eUL: // NTFS (ntfs3 and the old driver)
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL:     // SMB
        return true;
    case 0x65735546UL: { // FUSE
        const auto volume = platform::volumeForPath(platform::decodeFileName(existingPath));
        if (!volume)
            return false;
        const QString type = volume->fsType.toLower();
        return type == QLatin1String("fuseblk") || type.contains(QLatin1String("gvfs")) ||
               type.contains(QLatin1String("smb")) || type.contains(QLatin1String("ntfs")) ||
               type.contains(QLatin1String("exfat")) || type.contains(QLatin1String("fat"));
    }
    default:
        return false;
    }
}

// `inner` is `outer` or lies inside it; both are real forms.
bool sameOrInside(const QString &inner, const QString &outer, Qt::CaseSensitivity cs)
{
    if (inner.compare(outer, cs) == 0)
        return true;
    if (outer == QLatin1String("/"))
        return true;
    return inner.size() > outer.size() && inner.at(outer.size()) == QLatin1Char('/') &&
           inner.startsWith(outer, cs);
}

QString stripTrailingSeparators(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

QString joined(const QString &folder, const QString &name)
{
    const QString f = stripTrailingSeparators(folder);
    return f == QLatin1String("/") ? f + name : f + QLatin1Char('/') + name;
}

} // namespace

QByteArray realPathOf(const QString &path, bool *caseless)
{
    if (caseless)
        *caseless = false;
    const QByteArray native = platform::encodeFileName(path.trimmed());
    if (!native.startsWith('/'))
        return {};
    QList<QByteArray> pending = componentsOf(native);
    QByteArray current("/");
    QByteArray lastExisting("/");
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part == ".")
            continue;
        if (part == "..") {
            // `current` holds no link, so its parent is the real parent.
            current = parentOf(current);
            continue;
        }
        const QByteArray next = childOf(current, part);
        struct stat st;
        if (::lstat(next.constData(), &st) != 0) {
            // Not there (yet): the rest is taken as written; no link can hide in it.
            current = next;
            continue;
        }
        if (S_ISLNK(st.st_mode) && links < kMaxLinks) {
            ++links;
            const QByteArray target = readLink(next);
            if (target.isEmpty()) {
                current = next;
                continue;
            }
            // The link's text takes its place, relative to the folder that holds it. A dangling
            // link is followed all the same: writing through it would land where it points.
            if (target.startsWith('/'))
                current = "/";
            pending = componentsOf(target) + pending;
            continue;
        }
        current = next;
        lastExisting = next;
    }
    if (caseless)
        *caseless = isCaselessFileSystem(lastExisting);
    return current;
}

bool pathsOverlap(const QString &a, const QString &b)
{
    bool caselessA = false;
    bool caselessB = false;
    const QByteArray realA = realPathOf(a, &caselessA);
    const QByteArray realB = realPathOf(b, &caselessB);
    if (realA.isEmpty() || realB.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = caselessA || caselessB ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString textA = platform::decodeFileName(realA);
    const QString textB = platform::decodeFileName(realB);
    return sameOrInside(textA, textB, cs) || sameOrInside(textB, textA, cs);
}

QStringList archiveFilesOf(const TDuvarelRec &rec)
{
    const TZipOptions &z = rec.options.zip;
    const QString name = z.archiveName.trimmed().isEmpty() ? QStringLiteral("Sauvegarde.zip") : z.archiveName;
    const QString target = rec.destination.trimmed();
    if (z.inPlace)
        return {joined(target, name)};
    QString work = z.workFolder.trimmed();
    if (work.isEmpty())
        work = QDir::tempPath() + QStringLiteral("/SvTemp");
    return {joined(work, name), joined(target, name)};
}

SourceOverlap findSourceOverlap(const TDuvarelRec &rec)
{
    if (rec.isNulTarget())
        return {};
    const QStringList sources = sourceFolders(rec);
    const QString target = stripTrailingSeparators(rec.destination.trimmed());

    QStringList written;
    if (rec.isZip()) {
        written = archiveFilesOf(rec);
    } else if (rec.method == CopyMethod::Synchronize) {
        written.append(target);
    } else {
        for (const QString &source : sources)
            written.append(joined(target, shared::LastPathComponent(stripTrailingSeparators(source))));
    }

    for (const QString &place : std::as_const(written)) {
        if (!QDir::isAbsolutePath(place))
            continue;
        for (const QString &source : sources) {
            if (QDir::isAbsolutePath(source) && pathsOverlap(place, source))
                return {place, source};
        }
    }
    return {};
}

} // namespace sv::engine

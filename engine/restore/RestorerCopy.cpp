#include "RestorerCopy.h"

#include "RestorePaths.h"
#include "platform/FileNames.h"

#include <QDateTime>
#include <QList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::engine {

namespace {

using namespace restorepaths;
using platform::decodeFileName;
using platform::encodeFileName;

// Names of the bundle being written and of the one being replaced, beside the bundle's place.
const QByteArray kNewPrefix = QByteArrayLiteral(".sv-restauration.nouveau-");
const QByteArray kOldPrefix = QByteArrayLiteral(".sv-restauration.ancien-");
// A leftover of a run killed while it wrote the bundle, unless it is that recent: another engine
// may be writing it now.
constexpr qint64 kLeftoverAgeSeconds = 3600;
const QByteArray kManifestHead = QByteArrayLiteral("sv-restauration ");

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole of a small file; empty when it cannot be read.
QByteArray readSmallFile(const QByteArray &path, qint64 limit = 1 << 20)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return bytes;
    char block[16384];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(block, n);
        if (bytes.size() > limit) {
            bytes.clear();
            break;
        }
    }
    ::close(fd);
    return bytes;
}

// The files a manifest names (its lines after the first: "sha256 size path").
QList<QByteArray> manifestFiles(const QByteArray &manifest)
{
    QList<QByteArray> files;
    const QList<QByteArray> lines = manifest.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            continue;
        const QByteArray path = line.mid(second + 1);
        // The manifest of a bundle on a backup disc is read too: it never names a file outside.
        if (path.isEmpty() || path.startsWith('/') || path == ".." || path.startsWith("../") ||
            path.contains("/../") || path.endsWith("/.."))
            continue;
        files << path;
    }
    return files;
}

bool isBundle(const QByteArray &manifest)
{
    return manifest.startsWith(kManifestHead);
}

// True when `target` holds the same bundle as `source`: the same manifest, and every file of it
// present as a regular file of the size the source's has.
bool bundleUpToDate(const QByteArray &source, const QByteArray &sourceManifest, const QByteArray &target)
{
    const QByteArray targetManifest = readSmallFile(joined(target, encodeFileName(kRestorerManifest)));
    if (targetManifest != sourceManifest)
        return false;
    for (const QByteArray &file : manifestFiles(sourceManifest)) {
        struct stat from;
        struct stat to;
        if (::stat(joined(source, file).constData(), &from) != 0 ||
            ::lstat(joined(target, file).constData(), &to) != 0 || !S_ISREG(to.st_mode) ||
            from.st_size != to.st_size)
            return false;
    }
    return true;
}

// Copies one file, block by block, with the source's permissions, and flushes it to the disc.
bool copyFile(const QByteArray &from, const QByteArray &to, QString *error)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = QStringLiteral("lecture de \"%1\" : %2").arg(decodeFileName(from), errnoText());
        return false;
    }
    struct stat info;
    ::fstat(in, &info);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (out < 0) {
        *error = QStringLiteral("écriture de \"%1\" : %2").arg(decodeFileName(to), errnoText());
        ::close(in);
        return false;
    }
    bool ok = true;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, block.data(), static_cast<size_t>(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            *error = QStringLiteral("lecture de \"%1\" : %2").arg(decodeFileName(from), errnoText());
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, block.constData() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                *error = QStringLiteral("écriture de \"%1\" : %2").arg(decodeFileName(to), errnoText());
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    if (ok && ::fsync(out) != 0) {
        ok = false;
        *error = QStringLiteral("écriture de \"%1\" : %2").arg(decodeFileName(to), errnoText());
    }
    if (::close(out) != 0 && ok) {
        ok = false;
        *error = QStringLiteral("écriture de \"%1\" : %2").arg(decodeFileName(to), errnoText());
    }
    // Whatever the disc keeps of the execution right, a copy that lost it is still started by
    // the launcher through the system's loader.
    if (ok)
        (void)::chmod(to.constData(), info.st_mode & 0777);
    return ok;
}

void removeTree(const QByteArray &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
}

// Leftovers of an engine killed while it wrote or replaced the bundle in `folder`.
void removeLeftovers(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(kNewPrefix) && !name.startsWith(kOldPrefix))
            continue;
        struct stat info;
        const QByteArray path = joined(folder, name);
        if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            now - info.st_mtime > kLeftoverAgeSeconds)
            stale << path;
    }
    ::closedir(dir);
    for (const QByteArray &path : std::as_const(stale))
        removeTree(path);
}

// Builds a copy of the bundle beside `target` under a temporary name and swaps it in. The previous
// bundle stays until the new one is complete.
bool writeBundle(const QByteArray &source, const QByteArray &sourceManifest, const QByteArray &folder,
                 const QByteArray &target, QString *error)
{
    QByteArray staging = joined(folder, kNewPrefix + "XXXXXX");
    if (!::mkdtemp(staging.data())) {
        *error =
            QStringLiteral("création d'un dossier dans \"%1\" : %2").arg(decodeFileName(folder), errnoText());
        return false;
    }
    ::chmod(staging.constData(), 0755);
    bool ok = true;
    for (const QByteArray &file : manifestFiles(sourceManifest)) {
        const QByteArray to = joined(staging, file);
        const qsizetype slash = file.lastIndexOf('/');
        if (slash > 0) {
            std::error_code failed;
            std::filesystem::create_directories(
                std::filesystem::path(joined(staging, file.left(slash)).toStdString()), failed);
            if (failed) {
                *error = QStringLiteral("création de \"%1\" : %2")
                             .arg(decodeFileName(joined(staging, file.left(slash))),
                                  QString::fromStdString(failed.message()));
                ok = false;
                break;
            }
        }
        if (!copyFile(joined(source, file), to, error)) {
            ok = false;
            break;
        }
    }
    // The manifest comes last: a bundle with a manifest is a complete one.
    if (ok)
        ok = copyFile(joined(source, encodeFileName(kRestorerManifest)),
                      joined(staging, encodeFileName(kRestorerManifest)), error);
    if (!ok) {
        removeTree(staging);
        return false;
    }

    struct stat info;
    if (::lstat(target.constData(), &info) != 0) {
        if (::rename(staging.constData(), target.constData()) == 0)
            return true;
    } else {
        // One step where the system allows it: the new bundle and the old one change places.
        if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
            removeTree(staging);
            return true;
        }
        // Two steps elsewhere; a crash between them leaves the old bundle under its temporary
        // name and no bundle in place: the next run writes a new one.
        QByteArray old = joined(folder, kOldPrefix + "XXXXXX");
        if (::mkdtemp(old.data()) && ::rmdir(old.constData()) == 0 &&
            ::rename(target.constData(), old.constData()) == 0) {
            if (::rename(staging.constData(), target.constData()) == 0) {
                removeTree(old);
                return true;
            }
            (void)::rename(old.constData(), target.constData());
        }
    }
    *error = QStringLiteral("mise en place de \"%1\" : %2").arg(decodeFileName(target), errnoText());
    removeTree(staging);
    // Another engine may have put the same bundle in place at the same time.
    return bundleUpToDate(source, sourceManifest, target);
}

// Writes the launcher through a temporary name; an identical launcher is left as it is.
bool writeLauncher(const QByteArray &folder, const QByteArray &text, QString *error)
{
    const QByteArray path = joined(folder, encodeFileName(QStringLiteral("sv")));
    struct stat info;
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) &&
        readSmallFile(path) == text)
        return true;
    QByteArray temp = joined(folder, QByteArrayLiteral(".sv.XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = QStringLiteral("écriture dans \"%1\" : %2").arg(decodeFileName(folder), errnoText());
        return false;
    }
    bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() &&
              ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.constData(), path.constData()) == 0)
        return true;
    *error = QStringLiteral("écriture de \"%1\" : %2").arg(decodeFileName(path), errnoText());
    ::unlink(temp.constData());
    return false;
}

// The path from `from` down or up to `to`, both absolute and clean, "/" separators.
QString relativePath(const QString &from, const QString &to)
{
    const QStringList a = from.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList b = to.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < a.size() && common < b.size() && a.at(common) == b.at(common))
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < a.size(); ++i)
        parts << QStringLiteral("..");
    for (qsizetype i = common; i < b.size(); ++i)
        parts << b.at(i);
    return parts.isEmpty() ? QStringLiteral(".") : parts.join(QLatin1Char('/'));
}

// A path as its components, "." dropped and ".." taken back; empty for a relative path.
QString cleanAbsolute(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace

QString RunningRestorerBundle(const QString &programDir)
{
    const QString dir = withoutTrailingSeparators(programDir);
    for (const QString &candidate :
         {dir + QStringLiteral("/../lib/sarvio/") + kRestorerFolderName, dir + QStringLiteral("/..")}) {
        const QString clean = cleanAbsolute(candidate);
        if (!clean.isEmpty() &&
            isBundle(readSmallFile(joined(encodeFileName(clean), encodeFileName(kRestorerManifest)))))
            return clean;
    }
    return {};
}

QString SharedRestorerFolder(const QString &rawDestination, const QString &folder,
                             const std::function<QString(const QString &)> &expand)
{
    const QString own = cleanAbsolute(withoutTrailingSeparators(folder));
    if (own.isEmpty())
        return withoutTrailingSeparators(folder);
    QString raw = rawDestination.trimmed();
    raw.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype variable = raw.indexOf(QStringLiteral("%SV_"), 0, Qt::CaseInsensitive);
    if (variable < 0)
        return own;
    const qsizetype cut = raw.lastIndexOf(QLatin1Char('/'), variable);
    if (cut <= 0)
        return own;
    const QString shared = cleanAbsolute(expand ? expand(raw.left(cut)) : raw.left(cut));
    if (shared.isEmpty() || shared == QLatin1String("/") || !own.startsWith(shared + QLatin1Char('/')))
        return own;
    return shared;
}

QByteArray RestorerLauncherText(const QString &bundleRelative)
{
    // The relative path is made of ".." and folder names the engine chose; quoted all the same.
    QString quoted = bundleRelative;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    QByteArray text = QByteArray(R"launcher(#!/bin/sh
# Sarvio : restauration autonome de la sauvegarde rangée dans ce dossier, sur un ordinateur où
# Sarvio n'est pas installé.
#   ./sv                                 ouvre l'assistant de restauration
#   ./sv /restoreto DOSSIER -unattended  restaure sans fenêtre dans DOSSIER
# Le programme de restauration est dans le dossier "sv-restauration" nommé ci-dessous (ici ou
# dans un dossier parent) : il doit rester avec la sauvegarde.
bundle_relative='@BUNDLE@'
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd -P) || exit 2
bundle="$here/$bundle_relative"
if [ ! -f "$bundle/MANIFEST" ] || [ ! -f "$bundle/bin/svkernel" ]; then
  # Copied elsewhere with its parent folders: the nearest bundle above serves.
  bundle=
  dir=$here
  while :; do
    if [ -f "$dir/sv-restauration/MANIFEST" ] && [ -f "$dir/sv-restauration/bin/svkernel" ]; then
      bundle=$dir/sv-restauration
      break
    fi
    [ "$dir" = / ] && break
    dir=$(dirname -- "$dir")
  done
fi
if [ -z "$bundle" ]; then
  echo "sv : le programme de restauration (dossier sv-restauration) est introuvable dans \"$here\" et les dossiers au-dessus. Copiez-le avec la sauvegarde." >&2
  exit 2
fi
export QT_PLUGIN_PATH="$bundle/plugins"
unset QT_QPA_PLATFORM_PLUGIN_PATH
export SV_LAUNCHER_DIR="$here"
engine="$bundle/bin/svkernel"
if [ -x "$engine" ]; then
  exec "$engine" "$@"
fi
# A disc that does not keep the right to execute (FAT): the system's loader starts the engine.
exec "$(cat "$bundle/bin/interpreter")" "$engine" "$@"
)launcher");
    text.replace("@BUNDLE@", quoted.toUtf8());
    return text;
}

RestorerCopyResult CopyRestorer(const QString &bundle, const QString &folder, const QString &sharedFolder)
{
    RestorerCopyResult result;
    const QString fail =
        QStringLiteral("Le programme de restauration autonome n'a pu être copié dans \"%1\" : %2");
    const QString own = cleanAbsolute(withoutTrailingSeparators(folder));
    if (own.isEmpty()) {
        result.warning = fail.arg(folder, QStringLiteral("dossier relatif"));
        return result;
    }
    const QByteArray source = encodeFileName(bundle);
    const QByteArray sourceManifest = readSmallFile(joined(source, encodeFileName(kRestorerManifest)));
    if (bundle.isEmpty() || !isBundle(sourceManifest)) {
        result.warning =
            fail.arg(own, QStringLiteral("le programme de restauration de cette installation est "
                                         "introuvable (%1).")
                              .arg(bundle.isEmpty() ? QStringLiteral("lib/sarvio/sv-restauration") : bundle));
        return result;
    }

    QString shared = cleanAbsolute(withoutTrailingSeparators(sharedFolder));
    if (shared.isEmpty() || !(own == shared || own.startsWith(shared + QLatin1Char('/'))))
        shared = own;
    const QByteArray sharedBytes = encodeFileName(shared);
    const QByteArray target = joined(sharedBytes, encodeFileName(kRestorerFolderName));
    const QString targetText = decodeFileName(target);

    QString error;
    struct stat info;
    const bool exists = ::lstat(target.constData(), &info) == 0;
    if (exists && !(S_ISDIR(info.st_mode) &&
                    isBundle(readSmallFile(joined(target, encodeFileName(kRestorerManifest)))))) {
        // A source folder of that name backed up there, or a file: never ours to replace.
        result.warning = fail.arg(own, QStringLiteral("\"%1\" existe déjà et n'est pas un programme de "
                                                      "restauration de Sarvio.")
                                           .arg(targetText));
        return result;
    }
    if (exists && bundleUpToDate(source, sourceManifest, target)) {
        result.bundlePath = targetText;
    } else {
        removeLeftovers(sharedBytes);
        if (writeBundle(source, sourceManifest, sharedBytes, target, &error)) {
            result.bundleWritten = true;
            result.bundlePath = targetText;
        } else {
            result.warning = fail.arg(own, error);
            // A complete earlier bundle still serves the launcher; a half one never stays.
            if (!exists)
                return result;
            result.bundlePath = targetText;
        }
    }

    const QString relative = relativePath(own, shared) + QLatin1Char('/') + kRestorerFolderName;
    QString launcherError;
    if (!writeLauncher(
            encodeFileName(own),
            RestorerLauncherText(relative.startsWith(QLatin1String("./")) ? relative.mid(2) : relative),
            &launcherError))
        result.warning = fail.arg(own, launcherError);
    return result;
}

} // namespace sv::engine

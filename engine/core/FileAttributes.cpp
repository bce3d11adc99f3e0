/*
 * Wraps the Linux system calls the backup engine needs: stat results reduced to FileStat, the
 * archive bit kept as an extended-attribute stamp, times, permission bits, in-kernel block copies
 * and descriptor-based folder work. Paths become raw file-system bytes through nativePath before
 * any call. The archive bit is a comparison between the stamp clearArchiveBit wrote and stampFor
 * of a fresh stat, so both sides must build the stamp the same way. The folder helpers hand
 * descriptors down the tree: openFolderAt gives the descriptor that listFolder and removeTreeAt
 * work through, and raiseOpenFileLimit makes room for one per level.
 */
#include "FileAttributes.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sv::engine::FileAttributes {

namespace {

// Keeps only the permission, setuid, setgid and sticky bits, dropping the file-type bits of
// st_mode; writable adds owner write, so 0100444 with writable gives 0644.
mode_t modeBits(mode_t mode, bool writable)
{
    return (mode & 07777) | (writable ? 0200 : 0);
}

// The stamp holds what the bit depends on: the size and the modification time to the nanosecond.
QByteArray stampFor(const FileStat &st)
{
    // The nanoseconds are not zero-padded, which is harmless because a stamp is only compared with
    // another built here: size 1234, 1700000000 s and 5 ns give "1234:1700000000.5".
    return QByteArray::number(st.size) + ':' + QByteArray::number(st.mtimeSec) + '.' +
           QByteArray::number(static_cast<qlonglong>(st.mtimeNsec));
}

} // namespace

FileStat fromStat(const struct stat &s)
{
    FileStat st;
    st.exists = true;
    st.isDir = S_ISDIR(s.st_mode);
    st.isFile = S_ISREG(s.st_mode);
    st.isSymlink = S_ISLNK(s.st_mode);
    // The kinds of entry the walk must never open; a regular file, folder or link leaves this
    // false.
    st.isSpecial = S_ISFIFO(s.st_mode) || S_ISSOCK(s.st_mode) || S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode);
    st.size = static_cast<qint64>(s.st_size);
    st.mtimeSec = static_cast<qint64>(s.st_mtim.tv_sec);
    st.mtimeNsec = s.st_mtim.tv_nsec;
    st.atimeSec = static_cast<qint64>(s.st_atim.tv_sec);
    st.atimeNsec = s.st_atim.tv_nsec;
    // The whole st_mode, type bits included; setMode masks them off through modeBits.
    st.mode = s.st_mode;
    st.device = s.st_dev;
    return st;
}

QByteArray nativePath(const QString &path)
{
    return platform::encodeFileName(path);
}

FileStat stat(const QByteArray &native, bool followLinks)
{
    struct stat s;
    // On failure only error is set and exists stays false, so callers test exists.
    const int rc = followLinks ? ::stat(native.constData(), &s) : ::lstat(native.constData(), &s);
    if (rc != 0) {
        FileStat st;
        st.error = errno;
        return st;
    }
    return fromStat(s);
}

FileStat stat(const QString &path, bool followLinks)
{
    return stat(nativePath(path), followLinks);
}

FileStat statAt(int dirFd, const QByteArray &name, bool followLinks)
{
    struct stat s;
    // AT_SYMLINK_NOFOLLOW is the lstat counterpart; the name is resolved relative to dirFd, so no
    // path above it is looked up again.
    if (::fstatat(dirFd, name.constData(), &s, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        FileStat st;
        st.error = errno;
        return st;
    }
    return fromStat(s);
}

bool isHiddenName(QStringView name)
{
    // Only a leading dot counts: ".bashrc" is hidden, "a.b" is not.
    return name.startsWith(QLatin1Char('.'));
}

bool hasArchiveBit(const QByteArray &native, const FileStat &st)
{
    char buffer[96];
    // A stamp needs under 50 bytes (two 64-bit numbers and up to nine nanosecond digits); a longer
    // value makes getxattr fail with ERANGE, which also counts as changed.
    const ssize_t n = ::getxattr(native.constData(), kArchiveXattr, buffer, sizeof buffer);
    if (n <= 0)
        return true; // no stamp, no extended attributes, or unreadable: the file counts as changed
    // Any difference in size, seconds or nanoseconds sets the bit, such as a rewrite that keeps
    // the size but moves the modification time.
    return QByteArray(buffer, static_cast<qsizetype>(n)) != stampFor(st);
}

bool hasArchiveBit(const QString &path)
{
    const QByteArray native = nativePath(path);
    const FileStat st = stat(native, true);
    // A path that cannot be stat'ed counts as having the bit, so it is never skipped as unchanged.
    return !st.exists || hasArchiveBit(native, st);
}

bool clearArchiveBit(const QString &path)
{
    const QByteArray native = nativePath(path);
    const FileStat st = stat(native, true);
    if (!st.exists)
        return false;
    const QByteArray stamp = stampFor(st);
    // Flags 0 create the attribute or replace an older stamp.
    return ::setxattr(native.constData(), kArchiveXattr, stamp.constData(), static_cast<size_t>(stamp.size()),
                      0) == 0;
}

bool clearArchiveBit(const QString &path, const FileStat &st)
{
    const QByteArray stamp = stampFor(st);
    return ::setxattr(nativePath(path).constData(), kArchiveXattr, stamp.constData(),
                      static_cast<size_t>(stamp.size()), 0) == 0;
}

bool clearArchiveBit(int fd, const FileStat &st)
{
    const QByteArray stamp = stampFor(st);
    // Stamps through the descriptor, so the open copy needs no path lookup.
    return ::fsetxattr(fd, kArchiveXattr, stamp.constData(), static_cast<size_t>(stamp.size()), 0) == 0;
}

bool setArchiveBit(const QString &path)
{
    const QByteArray native = nativePath(path);
    if (::removexattr(native.constData(), kArchiveXattr) == 0)
        return true;
    // No stamp (ENODATA) or no extended attributes at all (ENOTSUP) already means the bit is set,
    // so both count as success.
    return errno == ENODATA || errno == ENOTSUP;
}

qint64 evenSeconds(qint64 seconds)
{
    // Round towards minus infinity so that times before 1970 keep 2-second steps too.
    const qint64 rem = ((seconds % 2) + 2) % 2;
    // 7 gives remainder 1 and returns 6; -3 gives ((-1) + 2) % 2 = 1 and returns -4.
    return seconds - rem;
}

bool copyTimes(int fd, const FileStat &source)
{
    struct timespec times[2];
    // Element 0 is the access time and element 1 the modification time, the order futimens and
    // utimensat expect.
    times[0].tv_sec = static_cast<time_t>(source.atimeSec);
    times[0].tv_nsec = source.atimeNsec;
    times[1].tv_sec = static_cast<time_t>(source.mtimeSec);
    times[1].tv_nsec = source.mtimeNsec;
    return ::futimens(fd, times) == 0;
}

bool copyTimes(const QString &target, const FileStat &source)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(source.atimeSec);
    times[0].tv_nsec = source.atimeNsec;
    times[1].tv_sec = static_cast<time_t>(source.mtimeSec);
    times[1].tv_nsec = source.mtimeNsec;
    // Flags 0 follow a link at the target, setting the times of what it points to.
    return ::utimensat(AT_FDCWD, nativePath(target).constData(), times, 0) == 0;
}

bool setMode(const QString &path, mode_t mode, bool writable)
{
    return ::chmod(nativePath(path).constData(), modeBits(mode, writable)) == 0;
}

bool setMode(int fd, mode_t mode, bool writable)
{
    return ::fchmod(fd, modeBits(mode, writable)) == 0;
}

namespace {

// Takes ownership of dir and closes it on every path.
bool readFolder(DIR *dir, QList<QByteArray> &names, int *error)
{
    // The whole listing is read before the caller works on it: deletions cannot disturb the
    // reading, and the caller may recurse without this listing's descriptor.
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared first, tells
        // them apart.
        errno = 0;
        const struct dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const char *name = entry->d_name;
        // Skips exactly "." and ".."; a name such as "..x" is kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        names.append(QByteArray(name));
    }
    // Saved before closedir, which may change errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        if (error)
            *error = readError;
        return false;
    }
    return true;
}

} // namespace

ssize_t copyBlockInKernel(int in, int out, size_t size, bool &available)
{
    for (;;) {
        // Null offsets make the kernel use and advance both descriptors' file offsets, so a
        // fallback continues where this call stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // These errors mean the kernel cannot copy between this pair; others, such as ENOSPC or
        // EIO, leave available true so the caller reports a write failure.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
            errno == ETXTBSY)
            available = false;
        return -1;
    }
}

bool listFolder(const QString &folder, QList<QByteArray> &names, int *error)
{
    // Cleared first, so a failure leaves an empty list rather than stale names.
    names.clear();
    DIR *dir = ::opendir(nativePath(folder).constData());
    if (!dir) {
        if (error)
            *error = errno;
        return false;
    }
    return readFolder(dir, names, error);
}

bool listFolder(int dirFd, QList<QByteArray> &names, int *error)
{
    names.clear();
    // fdopendir() takes the descriptor it is given: it gets a copy, read from the start.
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (error)
            *error = errno;
        // Closed here only when fdopendir failed; on success the DIR owns the copy and
        // readFolder's closedir closes it.
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    return readFolder(dir, names, error);
}

int openFolderAt(int dirFd, const QByteArray &name, bool forListing)
{
    const int access = forListing ? O_RDONLY : O_PATH;
    int fd;
    // Retried while a signal interrupts the open.
    do
        fd = ::openat(dirFd, name.constData(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool makePath(const QByteArray &native)
{
    if (native.isEmpty())
        return false;
    struct stat s;
    // An existing path succeeds only if it is a folder; a file in its place returns false and
    // nothing is made.
    if (::stat(native.constData(), &s) == 0)
        return S_ISDIR(s.st_mode);
    // Each prefix ending before a '/' is made, then the whole path when i reaches the size: "/a/b"
    // makes "/a", then "/a/b". Starting at 1 avoids mkdir of an empty string.
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        const QByteArray part = native.left(i);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is tolerated on the way, which could hide a file; this final stat confirms a folder.
    return ::stat(native.constData(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool removeTreeAt(int dirFd, const QByteArray &name)
{
    struct stat s;
    // An entry that is already gone counts as removed.
    if (::fstatat(dirFd, name.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Links and other non-folders are unlinked themselves, never followed.
    if (!S_ISDIR(s.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
    const int fd = openFolderAt(dirFd, name, true);
    if (fd < 0)
        return false;
    QList<QByteArray> names;
    // A listing failure is remembered, but whatever was read is still removed.
    bool ok = listFolder(fd, names);
    for (const QByteArray &entry : std::as_const(names))
        ok = removeTreeAt(fd, entry) && ok;
    ::close(fd);
    // Fails if anything was left below, since only an empty folder can be removed.
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 && ok;
}

quint64 raiseOpenFileLimit()
{
    // Enough for a tree thousands of levels deep; a higher hard limit is left unused so that the
    // programs the run starts inherit nothing unusual.
    constexpr rlim_t kWanted = 1 << 20;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const quint64 previous = limit.rlim_cur;
    // Soft limit 1024 with hard limit 524288 becomes 524288; a hard limit of 4194304 is capped at
    // 1048576 (1 << 20).
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kWanted : qMin<rlim_t>(limit.rlim_max, kWanted);
    // A soft limit that is unlimited or already high enough is left alone. A refused setrlimit
    // keeps the old limit, and previous is still returned.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return previous;
}

void restoreOpenFileLimit(quint64 previous)
{
    struct rlimit limit;
    // 0 (getrlimit failed in raiseOpenFileLimit) or an unchanged limit leaves nothing to restore.
    if (previous == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == previous)
        return;
    limit.rlim_cur = static_cast<rlim_t>(previous);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

QString pathThroughDescriptor(int dirFd, const QByteArray &name)
{
    // dirFd 7 and name "a b" give "/proc/self/fd/7/a b".
    return QStringLiteral("/proc/self/fd/%1/").arg(dirFd) + platform::decodeFileName(name);
}

// Opens a path folder by folder from "/" (or from the current folder for a relative one): what a
// path longer than the system's limit needs. Links are followed as a direct open would. The last
// component is opened with `lastFlags`; when `create`, missing folders are made on the way.
int openByComponents(const QByteArray &native, int lastFlags, bool create)
{
    // close may change errno; the caller must see the errno of the open that failed.
    const auto closeKeepingErrno = [](int fd) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    };
    int dir = ::open(native.startsWith('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    // "/a/b/c" splits into "", "a", "b", "c", so last is 3.
    const QList<QByteArray> parts = native.split('/');
    qsizetype last = parts.size() - 1;
    // Trailing slashes are skipped: "/a/b/" ends on "b", and "/" leaves last at 0 with an empty
    // part.
    while (last > 0 && parts.at(last).isEmpty())
        --last;
    for (qsizetype i = 0; i < last; ++i) {
        const QByteArray &part = parts.at(i);
        // Empty parts come from the leading slash or doubled slashes.
        if (part.isEmpty())
            continue;
        int next = ::openat(dir, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // EEXIST covers another process making the folder between the open and the mkdirat.
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir, part.constData(), 0777) == 0 || errno == EEXIST)
                next = ::openat(dir, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        // Each folder is closed once the next is open, so at most two descriptors are held.
        closeKeepingErrno(dir);
        if (next < 0)
            return -1;
        dir = next;
    }
    if (parts.at(last).isEmpty()) // the path was "/"
        return dir;
    int fd = ::openat(dir, parts.at(last).constData(), lastFlags);
    // Only a final folder is made here; a final file is created by O_CREAT in lastFlags, if
    // present.
    if (fd < 0 && errno == ENOENT && create && (lastFlags & O_DIRECTORY)) {
        if (::mkdirat(dir, parts.at(last).constData(), 0777) == 0 || errno == EEXIST)
            fd = ::openat(dir, parts.at(last).constData(), lastFlags);
    }
    closeKeepingErrno(dir);
    return fd;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that stores nothing would loop forever, so it is treated as a failure.
        if (n == 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

int openLongPath(const QByteArray &native, int flags)
{
    const int fd = ::open(native.constData(), flags);
    // Only ENAMETOOLONG leads to the walk by components; any other result is returned as is.
    if (fd >= 0 || errno != ENAMETOOLONG)
        return fd;
    return openByComponents(native, flags, false);
}

QString systemErrorText(int error)
{
    // strerror gives text in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace sv::engine::FileAttributes

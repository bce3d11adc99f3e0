#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <sys/stat.h>
#include <sys/types.h>

namespace sv::engine {

// What the file attributes of the backup rules mean on Linux.
//
// - Hidden: a name that starts with "." (the convention every Linux file manager follows).
// - System: no Linux file is a system file; the HiddenAndSystem option therefore only concerns
//   hidden names.
// - Read-only: the owner has no write permission (S_IWUSR clear).
// - Archive: "changed since the backup that cleared it". Clearing the bit stamps the extended
//   attribute `user.sarvio.archive` on the file with its size and modification time; a file whose
//   stamp is missing, unreadable or no longer matches its size and modification time has the bit,
//   so any later change brings the bit back by itself. On a filesystem without extended attributes
//   nothing can be stamped and every file has the bit (a differential backup by archive bit then
//   copies everything, which loses nothing). User extended attributes need write permission on the
//   file: a read-only file cannot be stamped and keeps the bit.
// - Short (8.3) names do not exist: the ShortNames option is ignored.
// - Special files (FIFOs, sockets, character and block devices) are never opened: opening a FIFO
//   blocks until a writer comes. The walk skips them.

// The facts of one directory entry that the selection and the copy need, read once per file.
struct FileStat
{
    bool exists = false;
    bool isDir = false;
    bool isFile = false;    // a regular file (after following a link when asked to)
    bool isSymlink = false; // the entry itself is a symbolic link (lstat)
    bool isSpecial = false; // FIFO, socket or device
    qint64 size = 0;
    qint64 mtimeSec = 0;
    long mtimeNsec = 0;
    qint64 atimeSec = 0;
    long atimeNsec = 0;
    mode_t mode = 0;
    dev_t device = 0;
    int error = 0; // errno of a failed stat
};

namespace FileAttributes {

inline constexpr char kArchiveXattr[] = "user.sarvio.archive";

QByteArray nativePath(const QString &path);

// stat() (followLinks) or lstat() of a path.
FileStat stat(const QString &path, bool followLinks = true);
FileStat stat(const QByteArray &nativePath, bool followLinks);

// The same for an entry `name` of the folder open as `dirFd`.
FileStat statAt(int dirFd, const QByteArray &name, bool followLinks);

bool isHiddenName(QStringView name);
inline bool isReadOnly(mode_t mode)
{
    return (mode & 0200) == 0;
}

// The archive bit of a file whose stat the caller already holds.
bool hasArchiveBit(const QByteArray &nativePath, const FileStat &st);
bool hasArchiveBit(const QString &path);
// Clears the bit by stamping the file's present size and time; false when the filesystem or the
// permissions refuse the stamp (the file keeps the bit).
bool clearArchiveBit(const QString &path);
// Clears the bit of the file at `path` (or of an open file) by stamping the size and time of `st`:
// give the stat taken when the file was opened for its backup, so that a change made during the
// copy leaves the bit set and the next backup takes the file again.
bool clearArchiveBit(const QString &path, const FileStat &st);
bool clearArchiveBit(int fd, const FileStat &st);
// Sets the bit again by removing the stamp (nothing to do when there is none).
bool setArchiveBit(const QString &path);

// The last-write time at the 2-second resolution of the up-to-date test: seconds since the epoch
// rounded down to an even number, the form the comparison of the backup rules has always used.
qint64 evenSeconds(qint64 seconds);

// Gives `fd` the source's last-write and last-access times with full precision (utimensat).
// Linux has no settable creation time: the target's birth time is the moment of the copy.
bool copyTimes(int fd, const FileStat &source);
bool copyTimes(const QString &target, const FileStat &source);

// Gives the file the permission bits `mode` (& 07777); with `writable` the owner keeps write
// permission whatever `mode` says (OverwriteRO: "the attributes without read-only").
bool setMode(const QString &path, mode_t mode, bool writable = false);
bool setMode(int fd, mode_t mode, bool writable = false);

// One block of an in-kernel copy from `in` to `out` (copy_file_range, reflinks where the file
// system has them): the bytes copied, 0 at the end of the file, or -1 with errno set. When the
// kernel cannot copy between these two files, `available` turns false and nothing was copied:
// the caller reads and writes the rest itself (the offsets stay where the kernel left them).
ssize_t copyBlockInKernel(int in, int out, size_t size, bool &available);

// The facts of a stat() result.
FileStat fromStat(const struct stat &s);

// The names of a folder's entries ("." and ".." left out), in the order the file system returns
// them, as raw file-system bytes. False with `error` set when the folder cannot be read.
bool listFolder(const QString &folder, QList<QByteArray> &names, int *error = nullptr);
// The same for a folder open as `dirFd` (which stays open).
bool listFolder(int dirFd, QList<QByteArray> &names, int *error = nullptr);

// Opens the folder `name` of the folder open as `dirFd` without following a link: a link (or
// anything but a folder) in its place fails with ELOOP or ENOTDIR. `forListing` opens it for
// reading its entries; otherwise the descriptor only serves as the base of *at() calls (it needs
// no read permission). -1 with errno set on failure.
int openFolderAt(int dirFd, const QByteArray &name, bool forListing);
// Creates the folder and its missing parents (links on the way are followed: this is for a folder
// the user named, never for one below it).
bool makePath(const QByteArray &nativePath);
// Removes the entry `name` of the folder open as `dirFd`: a folder with everything below it,
// reached through descriptors and never through a link (a link is removed itself). False when
// something could not be removed.
bool removeTreeAt(int dirFd, const QByteArray &name);
// Raises the soft limit of open files to the hard limit (capped): the walk keeps one descriptor
// per level of a deep tree on each side. Returns the previous soft limit, for restoreOpenFileLimit.
quint64 raiseOpenFileLimit();
void restoreOpenFileLimit(quint64 previous);
// A path that reaches the entry `name` of the folder open as `dirFd` through the descriptor
// (/proc/self/fd/N/name): short whatever the depth, and no link above the entry is followed. For
// the calls that only take a path.
QString pathThroughDescriptor(int dirFd, const QByteArray &name);

// Opens a path folder by folder from "/" (or from the current folder for a relative one): what a
// path longer than the system's limit needs. Links are followed as a direct open would. The last
// component is opened with `lastFlags`; when `create`, missing folders are made on the way.
int openByComponents(const QByteArray &nativePath, int lastFlags, bool create);
// open() of a path, reached folder by folder when it is longer than the system's limit.
int openLongPath(const QByteArray &nativePath, int flags);

// Writes the whole buffer, retrying interrupted and short writes; false on an error (errno set).
bool writeAll(int fd, const char *data, qint64 size);

// The text of a system error number (strerror, in the user's language).
QString systemErrorText(int error);

} // namespace FileAttributes

} // namespace sv::engine

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sv::engine {

struct TDuvarelRec;

// Whether a run would write into, clean or delete one of its own sources. A target that is the
// parent of a source makes each file its own copy (and "delete copied files" then deletes the
// only copy); a mirror whose cleaned folder holds a source deletes it; a target or archive inside
// a source is walked by the next run and nests one level deeper each time. Texts cannot tell:
// "/data/../home/u", "/backup/link" (a link to the source) and "/home/u/" all name "/home/u".
//
// Paths are compared by their real form: every existing component's links resolved, "." and ".."
// taken away, separators doubled or trailing ignored. For a path that does not exist yet, the
// real path of its nearest existing ancestor followed by the rest. Letter case counts as the
// file system counts it: exactly on Linux file systems, without regard to case when either path
// lies on a FAT, exFAT, NTFS or SMB mount (case-insensitive there).

// The real form of an absolute path (see above), as the bytes of a Linux path; `caseless` is set
// when the file system holding it compares names without case. Empty for a relative path.
QByteArray realPathOf(const QString &path, bool *caseless = nullptr);

// True when the two absolute paths name the same folder or one lies inside the other, by their
// real forms. False when either is relative.
bool pathsOverlap(const QString &a, const QString &b);

// A place the run writes or cleans that overlaps one of its sources.
struct SourceOverlap
{
    QString written; // the folder (or archive file) the run would write or clean
    QString source;
    bool found() const { return !written.isEmpty(); }
};

// The places a run writes and cleans, against every source of the record:
// - standard and mirror layouts: the folder each source is copied into and a mirror cleans, the
//   target's sub-folder named after the source's last component;
// - synchronisation: the target itself, which also feeds the copy back into the sources;
// - ZIP: the archive file, in the target or in the working folder, and the target's archive that
//   a working-folder archive replaces at the end.
// Paths that are not absolute (a drive letter not mapped yet) are left out: the caller refuses
// them on their own. The NUL target writes nothing.
SourceOverlap findSourceOverlap(const TDuvarelRec &rec);

// The archive files of a ZIP run: where it is built (the target, or the working folder) and,
// for a working-folder build, the target's archive that replaces the previous one.
QStringList archiveFilesOf(const TDuvarelRec &rec);

} // namespace sv::engine

#include "editor/FolderSizeCounter.h"

#include "engine/core/FileAttributes.h"

#include <QList>
#include <fcntl.h>
#include <unistd.h>

namespace sv::editor {

namespace FA = engine::FileAttributes;

namespace {

// Sums the folder open as `fd` (which the caller closes). The walk keeps one descriptor per level
// and the names of one folder at a time per level: memory follows the depth, not the file count.
qint64 sumFolder(int fd, const std::atomic_bool &stop)
{
    QList<QByteArray> names;
    if (!FA::listFolder(fd, names))
        return 0;
    qint64 total = 0;
    for (const QByteArray &name : std::as_const(names)) {
        if (stop.load(std::memory_order_relaxed))
            break;
        const engine::FileStat st = FA::statAt(fd, name, false);
        if (st.isSymlink || !st.exists)
            continue;
        if (st.isFile) {
            total += st.size;
        } else if (st.isDir) {
            const int child = FA::openFolderAt(fd, name, true);
            if (child < 0)
                continue;
            total += sumFolder(child, stop);
            ::close(child);
        }
    }
    return total;
}

} // namespace

qint64 countFolderSizes(const QStringList &folders, const std::atomic_bool &stop, bool *stopped)
{
    qint64 total = 0;
    for (const QString &folder : folders) {
        if (stop.load(std::memory_order_relaxed))
            break;
        const int fd = FA::openLongPath(FA::nativePath(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        total += sumFolder(fd, stop);
        ::close(fd);
    }
    if (stopped)
        *stopped = stop.load();
    return total;
}

} // namespace sv::editor

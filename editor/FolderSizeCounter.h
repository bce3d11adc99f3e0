#pragma once

#include <QString>
#include <QStringList>
#include <atomic>

namespace sv::editor {

// The size estimate of the source page: the sum of the sizes of the regular files under each
// folder, hidden ones included. Links below a folder are never followed (a link to "/" inside a
// source must not make the estimate walk the whole disc); a source that is itself a link is
// counted as the folder it names, as the backup does. Names are handled as bytes, so a folder
// whose name is not UTF-8 is counted like any other. Unreadable folders count for nothing.
//
// Made to run on a worker thread: `stop` is polled between entries, and a stopped count returns
// what it had summed so far with `*stopped` set.
qint64 countFolderSizes(const QStringList &folders, const std::atomic_bool &stop, bool *stopped = nullptr);

} // namespace sv::editor

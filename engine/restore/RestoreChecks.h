#pragma once

#include <QString>

namespace sv::engine {

// The restorability test of the restore entry: empty when the file can be opened by the restore
// wizard; "#" when it is a job that has no restorable version (no restore information found);
// otherwise the French error text to show. The path is taken after the tilde expansion.
QString JobRestoreCheck(const QString &file);

} // namespace sv::engine

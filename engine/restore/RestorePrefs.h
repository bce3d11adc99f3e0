#pragma once

#include "RestoreEngine.h"

#include <QString>

namespace sv::engine {

// The wizard's saved choices (".svp", section `SVRestorePrefs_OptPanel`) beside a version's
// settings file.
void ReadRestorePrefs(const QString &path, TRestoreToken &token, bool *selective);
bool WriteRestorePrefs(const QString &path, const TRestoreToken &token, bool selective);

} // namespace sv::engine

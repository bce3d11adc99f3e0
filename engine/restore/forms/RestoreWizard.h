#pragma once

#include <QString>

namespace sv::engine::forms {

// The restore entry's windows, for the engine's command line.
void ShowRestoreWizard(const QString &file);
void ShowCantRestoreWindow(const QString &file);
void ShowDecryptWindow();

} // namespace sv::engine::forms

#pragma once

namespace sv::engine::forms {

// Hands the storage module's windows to the engine: the manual connection window of network
// drives, and the registry backup's progress text in the wait window. Called once by a program
// with a screen after it installed its WidgetEngineUi.
void installStorageWindows();

} // namespace sv::engine::forms

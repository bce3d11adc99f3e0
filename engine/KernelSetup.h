#pragma once

namespace sv::engine {

// Hands every engine module to the run: the storage phases and the restore information, and,
// when a person sits at a screen, the windows of those modules.
void installKernelModules(bool withWindows);

} // namespace sv::engine

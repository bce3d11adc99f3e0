#pragma once

// What the parts of the restore engine (RestoreEngine*.cpp) share.
namespace sv::engine::restoreparts {

// Lets the progress window's buttons work, at most every 50 ms.
void pumpEvents();

} // namespace sv::engine::restoreparts

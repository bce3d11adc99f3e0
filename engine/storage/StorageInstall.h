#pragma once

namespace sv::engine {

struct StoragePhases;

// Puts every storage module (burning, network drives, removable media, ZIP, encryption, WebDrive,
// versions, registry backup) into the phases a run uses. The modules reach the windows through
// EngineUi::instance() at the moment they need them.
void installStoragePhases(StoragePhases &phases);

} // namespace sv::engine

#pragma once

#include <QString>

namespace sv::engine {

// The engine's sounds, chosen by the user in the configuration (UseSound, Snd*).
enum class SoundKind : int
{
    EndWithErrors = 0,
    EndOk = 1,
    ErrorPrompt = 2,
    Message = 3,
};

// The file the settings name for a sound of this kind; empty when sounds are off or none is set.
QString soundFileFor(SoundKind kind);
// Plays that file without waiting for it; nothing is heard without a file or an audio device.
void PlaySound(SoundKind kind);

} // namespace sv::engine

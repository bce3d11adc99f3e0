#pragma once

#include <QString>
#include <functional>

namespace sv::platform {

// Plays a WAV file without waiting for it: the program goes on at once. Silent when the path is
// empty, the file is missing, or no player (paplay, then aplay) is installed; a player that finds
// no audio device fails on its own, quietly (its output is discarded).
void playSoundAsync(const QString &wavPath);

// Test seam: when set, every request for an existing file goes to the recorder instead of a
// player. Pass an empty function to restore playback.
using SoundRecorder = std::function<void(const QString &wavPath)>;
void setSoundRecorder(SoundRecorder recorder);

} // namespace sv::platform

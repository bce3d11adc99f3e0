/*
 * Maps each sound kind to the sound file chosen in the settings and plays it without waiting. With
 * UseSound off, or no file set, nothing plays.
 */
#include "Sounds.h"

#include "platform/Sound.h"
#include "shared/FastReg.h"

namespace sv::engine {

QString soundFileFor(SoundKind kind)
{
    using namespace sv::shared;
    if (!readSetting(Setting::UseSound))
        return {};
    switch (kind) {
    case SoundKind::EndWithErrors:
    // End with errors and error prompts share one sound.
    case SoundKind::ErrorPrompt:
        return readSetting(Setting::SndFinishedErr);
    case SoundKind::EndOk:
        return readSetting(Setting::SndFinishedOK);
    case SoundKind::Message:
        return readSetting(Setting::SndPopupMsg);
    }
    return {};
}

void PlaySound(SoundKind kind)
{
    const QString file = soundFileFor(kind);
    if (!file.isEmpty())
        sv::platform::playSoundAsync(file);
}

} // namespace sv::engine

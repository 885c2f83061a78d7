// Sound: wave files and the system beeps, played through the desktop's event sound library when
// a display is used; headless, a silent sink records what would have played.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/sys/platform_export.h"

constexpr DWORD SND_SYNC = 0x0, SND_ASYNC = 0x1, SND_NODEFAULT = 0x2, SND_MEMORY = 0x4, SND_LOOP = 0x8,
                SND_NOSTOP = 0x10, SND_PURGE = 0x40, SND_ALIAS = 0x10000, SND_FILENAME = 0x20000,
                SND_RESOURCE = 0x40004;

// Plays a wave file (SND_FILENAME, or any name that is not an alias) or a system sound alias
// ("SystemAsterisk", ...); a null name or SND_PURGE stops what plays. False when the file is
// missing or not a wave file (the default beep plays instead unless SND_NODEFAULT).
QV_PLATFORM_API BOOL PlaySound(const char* name, HINSTANCE module, DWORD flags);
QV_PLATFORM_API BOOL sndPlaySound(const char* name, UINT flags);

namespace qvp {

// One sound the sink heard: "file:<path>", "event:<desktop sound name>" or "stop".
struct QV_PLATFORM_API PlayedSound {
    std::string what;
    bool async = false;
    bool loop = false;
};

// Sends sounds to the recording sink (true; the headless default) or the desktop (false).
QV_PLATFORM_API void RecordSounds(bool record);
QV_PLATFORM_API std::vector<PlayedSound> RecordedSounds();
QV_PLATFORM_API void ClearRecordedSounds();

}  // namespace qvp

// The system speaker's tone of the frequency (Hz) for the duration (ms), without waiting; headless
// it is recorded as "beep:<frequency>:<duration>".
QV_PLATFORM_API BOOL Beep(DWORD frequency, DWORD duration);

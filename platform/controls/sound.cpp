// Sounds through libcanberra on a display, or into the recording sink.
#include "platform/controls/sound.h"

#include <canberra.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/ui/internal/backend.h"

namespace qvp::sound {

namespace {

// Plays or records sounds for the Win32-style calls PlaySound, sndPlaySound and MessageBeep. Those
// calls turn a name or beep type into a desktop event id or a wave file path and pass it to Emit,
// which either appends it to a list or hands it to libcanberra. The choice between the two is made
// once, at the first sound, unless RecordSounds has set it before. One process-wide state holds
// the choice, the list and the context, and its mutex is held for the whole of each operation on
// it.
struct SoundState {
    std::mutex mutex;
    bool decided = false;
    bool record = true;
    std::vector<PlayedSound> heard;
    ca_context* context = nullptr;  // made on first use, kept for the process
};

SoundState& State() {
    static SoundState state;
    return state;
}

// Records or plays one sound; `property` is a canberra property naming it.
bool Emit(const char* property, const std::string& value_utf8, const std::string& label, bool async, bool loop) {
    SoundState& s = State();
    std::lock_guard lock(s.mutex);
    // Only the first sound asks for the backend name, and every backend except "gtk" records. A
    // choice already made through RecordSounds is left alone.
    if (!s.decided) {
        s.record = std::strcmp(CurrentBackend().Name(), "gtk") != 0;
        s.decided = true;
    }
    // Recording counts as success, so PlaySound returns TRUE here without any audio device.
    if (s.record) {
        s.heard.push_back({label, async, loop});
        return true;
    }
    if (!s.context && ca_context_create(&s.context) != CA_SUCCESS)
        return false;
    // The id 0 given here is the one Stop cancels, so the two must stay equal. The nullptr ends
    // the property list.
    return ca_context_play(s.context, 0, property, value_utf8.c_str(), nullptr) == CA_SUCCESS;
}

void Stop() {
    SoundState& s = State();
    std::lock_guard lock(s.mutex);
    // While no choice has been made nothing can be playing, so the stop is only noted and the
    // backend is not queried.
    if (s.record || !s.decided) {
        s.heard.push_back({"stop", false, false});
        return;
    }
    if (s.context)
        ca_context_cancel(s.context, 0);
}

// The desktop's sound for a beep type or a system alias.
const char* EventFor(UINT beep) {
    switch (beep) {
        case MB_ICONASTERISK:
            return "dialog-information";
        case 0x30:  // exclamation
            return "dialog-warning";
        case 0x10:  // hand
            return "dialog-error";
        case 0x20:  // question
            return "dialog-question";
        default:
            return "bell";
    }
}

const char* EventForAlias(const char* alias) {
    struct Alias {
        const char* name;
        const char* event;
    };
    static const Alias kAliases[] = {{"SystemAsterisk", "dialog-information"}, {"SystemExclamation", "dialog-warning"},
                                     {"SystemHand", "dialog-error"},          {"SystemQuestion", "dialog-question"},
                                     {"SystemDefault", "bell"},               {".Default", "bell"}};
    // Alias names match in any letter case, so "systemhand" gives "dialog-error". An unknown name
    // gives null, which leaves the fallback to PlaySound.
    for (const Alias& a : kAliases)
        if (strcasecmp(a.name, alias) == 0)
            return a.event;
    return nullptr;
}

bool IsWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    // A missing file, or one shorter than the 12 header bytes, fails this read and counts as no
    // wave file.
    if (!in.read(head, sizeof head))
        return false;
    // Bytes 4 to 7 between the two tags hold the RIFF size and are not checked.
    return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

}  // namespace

}  // namespace qvp::sound

BOOL PlaySound(const char* name, HINSTANCE, DWORD flags) {
    using namespace qvp::sound;
    if (!name || (flags & SND_PURGE)) {
        Stop();
        return TRUE;
    }
    bool async = (flags & SND_ASYNC) != 0, loop = (flags & SND_LOOP) != 0;
    // With both flags set the name is taken as a file, not as an alias.
    if ((flags & SND_ALIAS) && !(flags & SND_FILENAME)) {
        const char* event = EventForAlias(name);
        if (event)
            return Emit(CA_PROP_EVENT_ID, event, std::string("event:") + event, async, loop) ? TRUE : FALSE;
        // The bell stands in for an unknown alias, but the result is still FALSE because the
        // requested sound was not found.
        if (!(flags & SND_NODEFAULT))
            Emit(CA_PROP_EVENT_ID, "bell", "event:bell", async, false);
        return FALSE;
    }
    if (flags & SND_MEMORY)
        return FALSE;  // sounds come from files here
    std::string path = qvp::ResolvePath(name);
    if (!IsWaveFile(path)) {
        if (!(flags & SND_NODEFAULT))
            Emit(CA_PROP_EVENT_ID, "bell", "event:bell", async, false);
        return FALSE;
    }
    // The label keeps the name as the caller gave it, so recorded entries do not depend on where
    // the path resolved to.
    return Emit(CA_PROP_MEDIA_FILENAME, qvp::GbkToUtf8(path), "file:" + std::string(name), async, loop) ? TRUE : FALSE;
}

BOOL sndPlaySound(const char* name, UINT flags) {
    // Without SND_ALIAS the name is forced to mean a file.
    return PlaySound(name, nullptr, flags | ((flags & SND_ALIAS) ? 0 : SND_FILENAME));
}

BOOL MessageBeep(UINT type) {
    const char* event = qvp::sound::EventFor(type);
    qvp::sound::Emit(CA_PROP_EVENT_ID, event, std::string("event:") + event, true, false);
    return TRUE;
}

namespace qvp {

void RecordSounds(bool record) {
    sound::SoundState& s = sound::State();
    std::lock_guard lock(s.mutex);
    s.record = record;
    // Marking the choice as made keeps the next Emit from replacing it with the backend's default.
    s.decided = true;
}

std::vector<PlayedSound> RecordedSounds() {
    sound::SoundState& s = sound::State();
    std::lock_guard lock(s.mutex);
    return s.heard;
}

void ClearRecordedSounds() {
    sound::SoundState& s = sound::State();
    std::lock_guard lock(s.mutex);
    s.heard.clear();
}

}  // namespace qvp

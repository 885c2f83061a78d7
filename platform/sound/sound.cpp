// Sounds through libcanberra on a display, or into the recording sink.
#include "platform/sound/sound.h"

#include <canberra.h>
#include <dlfcn.h>
#include <strings.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/window.h"  // MessageBeep and its export mark

namespace qvp::sound {

namespace {

struct SoundState {
    std::mutex mutex;
    bool decided = false;
    bool record = true;
    bool silent = false;  // no sound device: the desktop is not asked again
    std::vector<PlayedSound> heard;
    ca_context* context = nullptr;  // made on first use, kept for the process
    std::string memory_file;        // a wave from memory, written out for the desktop to play
};

// The sound that loops: its play id and the file it plays. A new sound or a stop moves the
// generation on, and the finished callback of an older one then does not start it again.
std::atomic<uint32_t> g_sound_loop_generation{0};
constexpr uint32_t kSoundPlayId = 1;

struct SoundLoop {
    uint32_t generation;
    std::string property, value;
};

void OnSoundFinished(ca_context* context, uint32_t, int error, void* data) {
    auto* loop = static_cast<SoundLoop*>(data);
    if (error == CA_SUCCESS && loop->generation == g_sound_loop_generation.load()) {
        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) == CA_SUCCESS) {
            ca_proplist_sets(props, loop->property.c_str(), loop->value.c_str());
            if (ca_context_play_full(context, kSoundPlayId, props, OnSoundFinished, loop) == CA_SUCCESS) {
                ca_proplist_destroy(props);
                return;  // the loop goes on with the same record
            }
            ca_proplist_destroy(props);
        }
    }
    delete loop;
}

SoundState& State() {
    static SoundState state;
    return state;
}

// What the sound library's ALSA back end complains of. Without a sound device it writes eight
// lines to stderr on every sound; the first line of a play is kept here instead, and the rest
// dropped.
struct AlsaComplaint {
    std::mutex mutex;
    std::string first;
};

AlsaComplaint& Complaint() {
    static AlsaComplaint complaint;
    return complaint;
}

void KeepAlsaComplaint(const char*, int, const char*, int, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AlsaComplaint& c = Complaint();
    std::lock_guard lock(c.mutex);
    if (c.first.empty())
        c.first = line;
}

std::string TakeAlsaComplaint() {
    AlsaComplaint& c = Complaint();
    std::lock_guard lock(c.mutex);
    return std::exchange(c.first, std::string());
}

// Points ALSA's error reports at KeepAlsaComplaint; the library is the one the sound library's
// back end loads, when it is there at all.
void QuietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(KeepAlsaComplaint);
}

// Records or plays one sound; `property` is a canberra property naming it.
bool Emit(const char* property, const std::string& value_utf8, const std::string& label, bool async, bool loop) {
    SoundState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.decided) {
        s.record = std::strcmp(CurrentBackend().Name(), "gtk") != 0;
        s.decided = true;
    }
    if (s.record) {
        s.heard.push_back({label, async, loop});
        return true;
    }
    if (s.silent)
        return false;
    if (!s.context) {
        QuietAlsa();
        if (ca_context_create(&s.context) != CA_SUCCESS)
            return false;
    }
    const uint32_t generation = ++g_sound_loop_generation;
    ca_context_cancel(s.context, kSoundPlayId);
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS)
        return false;
    ca_proplist_sets(props, property, value_utf8.c_str());
    auto* again = loop ? new SoundLoop{generation, property, value_utf8} : nullptr;
    TakeAlsaComplaint();  // one a looping sound left
    const int r = ca_context_play_full(s.context, kSoundPlayId, props, loop ? OnSoundFinished : nullptr, again);
    ca_proplist_destroy(props);
    const std::string complaint = TakeAlsaComplaint();
    if (r != CA_SUCCESS) {
        delete again;  // no callback comes for a sound that did not start
        // The device could not be opened: said once, and no sound tries again.
        if (!complaint.empty()) {
            s.silent = true;
            std::fprintf(stderr, "qvp: sound: no sound device, sounds are not played: %s\n", complaint.c_str());
        }
    }
    return r == CA_SUCCESS;
}

// A wave image in memory: its size from the RIFF header, 0 when it is not one or is larger
// than any sound the program plays.
size_t SoundImageSize(const void* image) {
    const auto* p = static_cast<const unsigned char*>(image);
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return 0;
    const uint32_t chunk = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
    constexpr uint32_t kLargest = 64u << 20;
    return chunk >= 4 && chunk <= kLargest ? static_cast<size_t>(chunk) + 8 : 0;
}

// Writes a wave image to a private file the desktop can play; empty on failure.
std::string WriteSoundImage(const void* image, size_t size) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/qv-sound-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    const bool ok = write(fd, image, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!ok) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

void Stop() {
    SoundState& s = State();
    std::lock_guard lock(s.mutex);
    ++g_sound_loop_generation;
    if (s.record || !s.decided) {
        s.heard.push_back({"stop", false, false});
        return;
    }
    if (s.context)
        ca_context_cancel(s.context, kSoundPlayId);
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
    for (const Alias& a : kAliases)
        if (strcasecmp(a.name, alias) == 0)
            return a.event;
    return nullptr;
}

bool IsWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    if (!in.read(head, sizeof head))
        return false;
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
    // A loop only ends when stopped: played synchronously it would never give the caller back.
    if (loop && !async)
        return FALSE;
    if ((flags & SND_ALIAS) && !(flags & SND_FILENAME)) {
        const char* event = EventForAlias(name);
        if (event)
            return Emit(CA_PROP_EVENT_ID, event, std::string("event:") + event, async, loop) ? TRUE : FALSE;
        if (!(flags & SND_NODEFAULT))
            Emit(CA_PROP_EVENT_ID, "bell", "event:bell", async, false);
        return FALSE;
    }
    if (flags & SND_MEMORY) {
        const size_t size = SoundImageSize(name);
        if (!size) {
            if (!(flags & SND_NODEFAULT))
                Emit(CA_PROP_EVENT_ID, "bell", "event:bell", async, false);
            return FALSE;
        }
        SoundState& s = State();
        std::string file;
        {
            std::lock_guard lock(s.mutex);
            if (!s.record && s.decided) {
                if (!s.memory_file.empty())
                    unlink(s.memory_file.c_str());
                s.memory_file = file = WriteSoundImage(name, size);
                if (file.empty())
                    return FALSE;
            }
        }
        return Emit(CA_PROP_MEDIA_FILENAME, file, "memory:" + std::to_string(size), async, loop) ? TRUE : FALSE;
    }
    const std::string path = qvp::OsPath(name);
    if (!IsWaveFile(path)) {
        if (!(flags & SND_NODEFAULT))
            Emit(CA_PROP_EVENT_ID, "bell", "event:bell", async, false);
        return FALSE;
    }
    return Emit(CA_PROP_MEDIA_FILENAME, path, "file:" + std::string(name), async, loop) ? TRUE : FALSE;
}

BOOL sndPlaySound(const char* name, UINT flags) {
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

BOOL Beep(DWORD frequency, DWORD duration) {
    // The desktop has no tone generator to reach: its bell stands in for the tone.
    const std::string label = "beep:" + std::to_string(frequency) + ":" + std::to_string(duration);
    return qvp::sound::Emit(CA_PROP_EVENT_ID, "bell", label, true, false) ? TRUE : FALSE;
}

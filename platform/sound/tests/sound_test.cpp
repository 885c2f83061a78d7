// Sounds into the recording sink: wave files, aliases, beeps by type, stops, and files that are
// missing or not wave files falling back to the default beep; and the desktop without a sound
// device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "platform/ui/window.h"

namespace {

// Drives the sound calls and compares what the recording sink heard, as plain strings, with tables
// of expected results. The table tests switch the sink on, clear it before each case, run the call
// and then read the sink back. The last test switches the sink off, so that sounds take the
// desktop path against an ALSA configuration naming a missing card, and reads what was written to
// stderr. The sink and its switch belong to the whole process, so each test sets the mode it needs
// first.
std::vector<std::string> HeardSounds() {
    std::vector<std::string> out;
    // Suffixes come in a fixed order, so a looping file reads "file:<path> async loop"; a
    // synchronous sound has none.
    for (const qvp::PlayedSound& s : qvp::RecordedSounds())
        out.push_back(s.what + (s.async ? " async" : "") + (s.loop ? " loop" : ""));
    return out;
}

// A wave file of silence: the RIFF header, a format chunk and a short data chunk.
std::string WriteWave(const std::string& path) {
    // The size field holds 40 and leaves out the first eight bytes: 40 + 8 = 48, the length of the
    // array and the number in the "memory:48" labels.
    const unsigned char wave[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                  1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                  'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(wave, 1, sizeof wave, f);
    std::fclose(f);
    return path;
}

TEST(Sound, TheSinkRecordsFilesAliasesAndBeeps) {
    // An explicit choice also marks the sink as decided, so the first sound does not pick it by
    // the backend's name.
    qvp::RecordSounds(true);
    qvp::ClearRecordedSounds();
    std::string dir = ::testing::TempDir();
    std::string wave = WriteWave(dir + "/alert.wav");
    std::string text = dir + "/not_a_wave.wav";
    FILE* f = std::fopen(text.c_str(), "w");
    // Sixteen characters, more than the twelve IsWaveFile reads, so this file fails on its tags
    // while the missing one fails on the read.
    std::fputs("this is no sound", f);
    std::fclose(f);

    struct Case {
        // A closure, so that the call runs inside the loop after the sink is cleared and not while
        // the table is built.
        std::function<BOOL()> play;
        BOOL result;
        std::vector<std::string> heard;
    };
    // sndPlaySound is given no SND_FILENAME and adds it itself. The last beep type has no case in
    // EventFor and ends at the bell.
    const Case cases[] = {
        {[&] { return PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_ASYNC); }, TRUE, {"file:" + wave + " async"}},
        {[&] { return sndPlaySound(wave.c_str(), SND_ASYNC | SND_LOOP); }, TRUE, {"file:" + wave + " async loop"}},
        {[&] { return PlaySound("SystemExclamation", nullptr, SND_ALIAS); }, TRUE, {"event:dialog-warning"}},
        {[&] { return PlaySound((dir + "/missing.wav").c_str(), nullptr, SND_FILENAME); }, FALSE, {"event:bell"}},
        {[&] { return PlaySound(text.c_str(), nullptr, SND_FILENAME | SND_NODEFAULT); }, FALSE, {}},
        {[&] { return PlaySound(nullptr, nullptr, 0); }, TRUE, {"stop"}},
        {[&] { return MessageBeep(MB_ICONASTERISK); }, TRUE, {"event:dialog-information async"}},
        {[&] { return MessageBeep(0xFFFFFFFF); }, TRUE, {"event:bell async"}},
    };
    for (const Case& c : cases) {
        qvp::ClearRecordedSounds();
        EXPECT_EQ(c.play(), c.result) << (c.heard.empty() ? "" : c.heard[0]);
        EXPECT_EQ(HeardSounds(), c.heard);
    }
}

TEST(Sound, WavesFromMemoryAndLoopsUntilStopped) {
    qvp::RecordSounds(true);
    const std::string wave = WriteWave(::testing::TempDir() + "/memory.wav");
    std::string image;
    if (FILE* f = std::fopen(wave.c_str(), "rb")) {
        char buffer[256];
        image.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    // Stops here if the file was not read back whole: substr(4) and huge[7] below need those
    // bytes.
    ASSERT_EQ(image.size(), 48u);
    std::string not_wave = "RIFX" + image.substr(4);
    // Byte 7 is the top byte of the little-endian size, which becomes 0x7F000028, far above the 64
    // MiB that SoundImageSize accepts.
    std::string huge = image;
    huge[7] = 0x7F;  // a RIFF chunk of two gigabytes
    struct Case {
        const char* name;
        std::function<BOOL()> play;
        BOOL result;
        std::vector<std::string> heard;
    };
    // The synchronous loop is refused before anything is emitted, so not even the default beep is
    // heard.
    const Case cases[] = {
        {"a wave image", [&] { return PlaySound(image.data(), nullptr, SND_MEMORY | SND_ASYNC); }, TRUE,
         {"memory:48 async"}},
        {"a wave image looping", [&] { return PlaySound(image.data(), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP); },
         TRUE, {"memory:48 async loop"}},
        {"not a wave image", [&] { return PlaySound(not_wave.data(), nullptr, SND_MEMORY); }, FALSE, {"event:bell"}},
        {"not a wave image, no default",
         [&] { return PlaySound(not_wave.data(), nullptr, SND_MEMORY | SND_NODEFAULT); }, FALSE, {}},
        {"a header claiming more than any sound", [&] { return PlaySound(huge.data(), nullptr, SND_MEMORY); }, FALSE,
         {"event:bell"}},
        {"a loop asked to play synchronously", [&] { return PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_LOOP); },
         FALSE, {}},
        {"an alias looping", [&] { return PlaySound("SystemQuestion", nullptr, SND_ALIAS | SND_ASYNC | SND_LOOP); },
         TRUE, {"event:dialog-question async loop"}},
        {"the loop stopped", [&] { return PlaySound(nullptr, nullptr, SND_PURGE); }, TRUE, {"stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvp::ClearRecordedSounds();
        EXPECT_EQ(c.play(), c.result);
        EXPECT_EQ(HeardSounds(), c.heard);
    }
}

// Without a sound device the sound library's ALSA back end writes eight lines to stderr for every
// sound: the first failure is said in one line, and later sounds go on silently.
TEST(Sound, WithoutASoundDeviceItIsSaidOnceAndLaterSoundsStaySilent) {
    // ALSA's default device on a card that is not there, whatever this machine has.
    const std::string conf = ::testing::TempDir() + "/no_card.conf";
    if (FILE* f = std::fopen(conf.c_str(), "w")) {
        std::fputs("pcm.!default { type hw card { @func card_inum card \"NoSuchCard\" } }\n", f);
        std::fclose(f);
    }
    // Both variables must be set before the first desktop sound, which creates the sound library's
    // context that the process then keeps.
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", conf.c_str(), 1), 0);
    ASSERT_EQ(setenv("CANBERRA_DRIVER", "alsa", 1), 0);
    const std::string wave = WriteWave(::testing::TempDir() + "/device.wav");

    std::fflush(stderr);
    FILE* said = std::tmpfile();
    ASSERT_NE(said, nullptr);
    // Redirects the descriptor and not just the stream, so that lines written by the libraries are
    // caught too; the copy brings the real stderr back.
    const int kept = dup(2);
    dup2(fileno(said), 2);
    qvp::RecordSounds(false);
    // A braced list is evaluated left to right: the first sound meets the missing device and sets
    // the silent flag, and the other three return false on that flag.
    const BOOL played[] = {PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_ASYNC),
                           PlaySound("SystemExclamation", nullptr, SND_ALIAS | SND_ASYNC), Beep(800, 100),
                           PlaySound(wave.c_str(), nullptr, SND_FILENAME | SND_ASYNC)};
    // Later sounds go to the sink again, though the silent flag stays set for the process.
    qvp::RecordSounds(true);
    std::fflush(stderr);
    dup2(kept, 2);
    close(kept);

    // The duplicated descriptor shares its file position with this stream, which therefore stands
    // at the end of what was written.
    std::rewind(said);
    std::vector<std::string> lines;
    std::string all;
    char line[512];
    while (std::fgets(line, sizeof line, said)) {
        lines.emplace_back(line);
        all += line;
    }
    std::fclose(said);
    for (BOOL p : played)
        EXPECT_EQ(p, FALSE) << "a sound without a device";
    ASSERT_EQ(lines.size(), 1u) << all;
    EXPECT_EQ(lines[0].rfind("qvp: sound: no sound device", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("NoSuchCard"), std::string::npos) << "the device's complaint: " << lines[0];
}

}  // namespace

// Path resolution across letter case and separators, plain components, atomic replace.
#include "platform/sys/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/tests/temp_dir.h"

namespace {

using qvp::testing::ReadFile;
using qvp::testing::TempDir;
using qvp::testing::WriteFile;

// Walks a path from the left: each component takes the spelling found on disk, and from the first
// one missing the rest stays as given. So sys/New/market becomes Sys/New/market; its last part is
// not changed to Market, which lies under Sys and not under New.
TEST(ResolvePath, MatchesEachComponentIgnoringCaseAndKeepsMissingTail) {
    TempDir dir;
    ASSERT_TRUE(qvp::CreateDirs(dir / "Sys/Market"));
    WriteFile(dir / "Sys/Market/CONFIG_01.INI", "x");
    WriteFile(dir / "Sys/exact.ini", "x");
    // Needs a file system that tells case apart. An exact spelling wins over the other file;
    // Exact.INI equals neither, and the expected answer is EXACT.ini, which sorts first by bytes
    // ('E' is 0x45, 'e' is 0x65).
    WriteFile(dir / "Sys/EXACT.ini", "x");

    struct Case {
        std::string given;
        std::string expected;
    } cases[] = {
        {dir.path() + "\\sys\\market\\config_01.ini", dir / "Sys/Market/CONFIG_01.INI"},
        {dir.path() + "/SYS/Market/Config_01.ini", dir / "Sys/Market/CONFIG_01.INI"},
        {dir.path() + "/Sys/exact.ini", dir / "Sys/exact.ini"},
        {dir.path() + "/Sys/EXACT.ini", dir / "Sys/EXACT.ini"},
        {dir.path() + "/Sys/Exact.INI", dir / "Sys/EXACT.ini"},  // first of several matches
        {dir.path() + "/sys/New/Deeper/file.ini", dir / "Sys/New/Deeper/file.ini"},
        {dir.path() + "/sys/New/market", dir / "Sys/New/market"},
        {dir.path() + "\\SYS\\", dir / "Sys/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvp::ResolvePath(c.given), c.expected) << "for " << c.given;
    }
}

// The given ".." and the lack of a leading slash must survive: the answer is not turned into an
// absolute path.
TEST(ResolvePath, RelativePathsStayRelative) {
    TempDir dir;
    ASSERT_TRUE(qvp::CreateDirs(dir / "Bin"));
    ASSERT_TRUE(qvp::CreateDirs(dir / "Sys"));
    WriteFile(dir / "Sys/Guest.ini", "x");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir((dir / "Bin").c_str()), 0);
    // Has to run while Bin is the working folder, since the look-up of "..\SYS" starts there. The
    // answer is held in a string and checked only after the old folder is back.
    const std::string resolved = qvp::ResolvePath("..\\SYS\\guest.INI");
    // The working folder belongs to the whole process, so it is restored before the temporary
    // folder is removed and other tests run.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(resolved, "../Sys/Guest.ini");
}

TEST(IsPlainComponent, AcceptsOnlyOneComponent) {
    // Only the exact names "." and ".." are special; "..a" and "..." are ordinary file names. The
    // last entry gives its length, 5, because a view made from the bare literal would end at the
    // NUL and show the plain name "nul".
    struct Case {
        std::string_view name;
        bool plain;
    } cases[] = {
        {"QVBoard.dll", true}, {"a", true},      {"..a", true},          {"...", true},   {"", false},
        {".", false},          {"..", false},    {"a/b", false},         {"a\\b", false}, {"/abs", false},
        {"C:\\x", false},      {"../up", false}, {{"nul\0x", 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvp::IsPlainComponent(c.name), c.plain) << "for \"" << c.name << "\"";
    }
}

TEST(ReplaceFileAtomic, ReplacesContentKeepsModeAndLeavesNoTemporary) {
    TempDir dir;
    const std::string file = dir / "state.dat";
    // Longer than the new content, so that writing over the old bytes without cutting the file
    // would leave a visible tail.
    WriteFile(file, "old content that is longer");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    // No mode is passed here, so the 0600 set above must be carried over from the old file to the
    // one that replaces it.
    ASSERT_TRUE(qvp::ReplaceFileAtomic(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The length of 3 is given because the content holds a NUL; text taken up to the NUL would be
    // just "a".
    ASSERT_TRUE(qvp::ReplaceFileAtomic(dir / "fresh.dat", std::string("a\0b", 3)));
    EXPECT_EQ(ReadFile(dir / "fresh.dat"), std::string("a\0b", 3));
    // The folder of the target must exist already; the call fails instead of making it.
    EXPECT_FALSE(qvp::ReplaceFileAtomic(dir / "missing/x.dat", "x"));

    int entries = 0;
    for (const char* name : {"state.dat", "fresh.dat"}) {
        entries += qvp::FileExists(dir / name) ? 1 : 0;
    }
    EXPECT_EQ(entries, 2);
    // Reads the folder directly, so that files the test did not name are counted too.
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    int count = 0;
    while (dirent* e = readdir(d)) {
        // Leaves out "." and "..". A leftover named like those in the next test, with the target's
        // name first, would raise the count to 3.
        count += e->d_name[0] == '.' ? 0 : 1;
    }
    closedir(d);
    EXPECT_EQ(count, 2) << "a temporary file was left behind";
}

// The clean-up is part of a save: it looks for the target's own name, ".tmp." and exactly six
// letters or digits, and removes such a file only when it is old enough. Suffixes of seven and
// five characters, another file's temporary and a .bak all stay.
TEST(ReplaceFileAtomic, RemovesItsOwnLeftoversOlderThanAMinute) {
    // What a save killed before its rename leaves, beside files that only look alike.
    TempDir dir;
    const std::string file = dir / "Layout.xml";
    WriteFile(file, "old");
    struct Case {
        const char* name;
        // How far the file's times are set back. The 61 + 5 case lies just past the minute, with a
        // few seconds to spare.
        long age_seconds;
        bool removed;
    } cases[] = {
        {"Layout.xml.tmp.a1B2c3", 3600, true},  {"Layout.xml.tmp.ZZZZZZ", 61 + 5, true},
        {"Layout.xml.tmp.q9q9q9", 0, false},    // may be another save under way
        {"Layout.xml.tmp.abcdefg", 3600, false}, {"Layout.xml.tmp.abcde", 3600, false},
        {"Other.xml.tmp.a1B2c3", 3600, false},  {"Layout.xml.bak", 3600, false},
    };
    const time_t now = time(nullptr);
    for (const Case& c : cases) {
        WriteFile(dir / c.name, std::string(4096, 'x'));
        const timespec times[2] = {{now - c.age_seconds, 0}, {now - c.age_seconds, 0}};
        // Done after the write, which would otherwise set the modification time to the present and
        // make every file look new.
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
    }
    ASSERT_TRUE(qvp::ReplaceFileAtomic(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    for (const Case& c : cases) {
        EXPECT_EQ(!qvp::FileExists(dir / c.name), c.removed) << c.name;
    }
}

// The rename puts a new file in the place of the link itself. Opening the link for writing would
// have changed the victim instead.
TEST(ReplaceFileAtomic, ReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    const std::string victim = dir / "victim.txt";
    WriteFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), (dir / "ppp").c_str()), 0);
    ASSERT_TRUE(qvp::ReplaceFileAtomic(dir / "ppp", "masked", 0600));
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link that was still there and report
    // the victim as a regular file.
    ASSERT_EQ(lstat((dir / "ppp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(dir / "ppp"), "masked");
}

// Every damaged start keeps its own copy of the user's file: a kept copy is never replaced, the
// same bytes are not kept twice, and with every name taken nothing is made.
TEST(KeepFileCopy, NeverReplacesAKeptCopy) {
    struct Case {
        const char* what;
        // name, bytes ("/": a folder, "|": a pipe, "@": a link to the file itself)
        std::vector<std::pair<std::string, std::string>> before;
        // The result expected from KeepFileCopy. True with an empty kept_as means that a copy with
        // the same bytes was there already, so no new one was needed; false means that the bytes
        // could not be kept.
        bool kept;
        std::string kept_as;  // "": none made
    };
    // Takes every name a copy may have, from 1 to kMaxKeptCopies. The contents "copy 1", "copy 2"
    // and so on all differ from "now", so none of them can pass as a copy already kept.
    std::vector<std::pair<std::string, std::string>> full;
    for (int n = 1; n <= qvp::kMaxKeptCopies; ++n) {
        full.push_back({qvp::KeptCopyName("Lines.dat", n), "copy " + std::to_string(n)});
    }
    auto full_with_folder = full;
    // Index 3 is the name for n = 4. A folder there still uses up the name, so the list stays
    // full.
    full_with_folder[3].second = "/";
    const Case cases[] = {
        {"the first damaged start", {}, true, "Lines.dat.bak"},
        {"a second one keeps the first copy", {{"Lines.dat.bak", "50 lines"}}, true, "Lines.dat.bak2"},
        {"a third one", {{"Lines.dat.bak", "50 lines"}, {"Lines.dat.bak2", "30 lines"}}, true, "Lines.dat.bak3"},
        {"a gap is filled", {{"Lines.dat.bak", "50 lines"}, {"Lines.dat.bak3", "30 lines"}}, true, "Lines.dat.bak2"},
        {"the same bytes again", {{"Lines.dat.bak", "50 lines"}, {"Lines.dat.bak2", "now"}}, true, ""},
        {"the same bytes again, the first copy removed since", {{"Lines.dat.bak2", "now"}}, true, ""},
        {"a link to the file itself is taken, never followed", {{"Lines.dat.bak", "@"}}, true, "Lines.dat.bak2"},
        {"another spelling is taken", {{"LINES.DAT.BAK", "50 lines"}}, true, "Lines.dat.bak2"},
        {"a folder is taken", {{"Lines.dat.bak", "/"}}, true, "Lines.dat.bak2"},
        {"a pipe is taken, never waited on", {{"Lines.dat.bak", "|"}}, true, "Lines.dat.bak2"},
        {"every name taken", full, false, ""},
        {"every name taken, one by a folder", full_with_folder, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so that copies made by one do not take names in the next.
        TempDir dir;
        WriteFile(dir / "Lines.dat", "now");
        for (const auto& [name, bytes] : c.before) {
            if (bytes == "/") {
                // The join binds tighter than the plus, so this makes the folder under the copy's
                // name with another one inside it.
                ASSERT_TRUE(qvp::CreateDirs(dir / name + "/inside"));
            } else if (bytes == "|") {
                // Opening a pipe for reading waits for a writer, and none comes: code that opened
                // it to compare bytes would hang the test here.
                ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
            } else if (bytes == "@") {
                // The target is relative to the link's own folder, so it leads to the file being
                // kept. Followed, it would show the bytes "now" and pass for a finished copy,
                // though it would be lost together with the file.
                ASSERT_EQ(symlink("Lines.dat", (dir / name).c_str()), 0);
            } else {
                WriteFile(dir / name, bytes);
            }
        }
        std::string kept_as;
        // Asked for in another letter case; the copy must still be named after the spelling on
        // disk, Lines.dat.
        EXPECT_EQ(qvp::KeepFileCopy(dir / "lines.DAT", &kept_as), c.kept);
        for (const auto& [name, bytes] : c.before) {
            // The markers stand for things without bytes of their own to compare, and reading the
            // pipe would wait.
            if (bytes != "/" && bytes != "|" && bytes != "@") {
                EXPECT_EQ(ReadFile(dir / name), bytes) << name << " stays as it was";
            }
        }
        if (!c.kept_as.empty()) {
            EXPECT_EQ(kept_as, dir / c.kept_as);
            EXPECT_EQ(ReadFile(dir / c.kept_as), "now");
        }
        // Nothing but the file and the copies: no temporary, no copy where none was due.
        size_t files = 0;
        for (const qvp::DirEntry& e : qvp::ListDir(dir.path())) {
            files += e.is_dir ? 0 : 1;
        }
        size_t planted_files = 0;
        for (const auto& [name, bytes] : c.before) {
            planted_files += bytes == "/" ? 0 : 1;  // a pipe is listed as no folder
        }
        // The file itself, what was planted, and one more if a copy was due. For a second damaged
        // start that is 1 + 1 + 1 = 3; with the same bytes kept already beside another copy it is
        // 1 + 2 + 0 = 3.
        EXPECT_EQ(files, 1 + planted_files + (c.kept_as.empty() || !c.kept ? 0 : 1));
        EXPECT_EQ(ReadFile(dir / "Lines.dat"), "now");
    }
    TempDir dir;
    EXPECT_FALSE(qvp::KeepFileCopy(dir / "missing.dat")) << "nothing to keep";
    ASSERT_TRUE(qvp::CreateDirs(dir / "folder.dat"));
    EXPECT_FALSE(qvp::KeepFileCopy(dir / "folder.dat")) << "no file to keep";
    // Here the source is the pipe, not a copy's name, so the check for a regular file has to come
    // before any open that waits.
    ASSERT_EQ(mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    EXPECT_FALSE(qvp::KeepFileCopy(dir / "pipe.dat")) << "a pipe is not waited on";
}

// The copy has the bytes and the permissions of the file it keeps.
TEST(KeepFileCopy, KeepsTheModeOfTheFile) {
    TempDir dir;
    // Begins with a NUL, so a copy made through C strings would come out empty.
    WriteFile(dir / "Alerts.bin", std::string("\0\1\2", 3));
    ASSERT_EQ(chmod((dir / "Alerts.bin").c_str(), 0600), 0);
    ASSERT_TRUE(qvp::KeepFileCopy(dir / "Alerts.bin"));
    EXPECT_EQ(ReadFile(dir / "Alerts.bin.bak"), std::string("\0\1\2", 3));
    struct stat st {};
    ASSERT_EQ(stat((dir / "Alerts.bin.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Paths, ExistenceChecksAndCreateDirsResolveCase) {
    TempDir dir;
    EXPECT_TRUE(qvp::CreateDirs(dir / "A/B/C"));
    // Success means that the folder is there afterwards, not that it was made by this call.
    EXPECT_TRUE(qvp::CreateDirs(dir / "a\\b\\c"));  // already there under another spelling
    EXPECT_FALSE(qvp::DirExists(dir / "a/B/c/d"));
    EXPECT_TRUE(qvp::DirExists(dir / "a/b/c"));
    WriteFile(dir / "A/file.txt", "x");
    EXPECT_TRUE(qvp::FileExists(dir / "a/FILE.TXT"));
    // Each check answers for its own kind only: a folder is no file, and a file is no folder.
    EXPECT_FALSE(qvp::FileExists(dir / "a/b"));
    EXPECT_FALSE(qvp::DirExists(dir / "A/file.txt"));
    // A file stands where a folder is needed, so nothing can be made beneath it.
    EXPECT_FALSE(qvp::CreateDirs(dir / "A/file.txt/sub"));
}

TEST(ReadWholeFile, ReadsTheFileResolvePathFinds) {
    TempDir dir;
    ASSERT_TRUE(qvp::CreateDirs(dir / "Sys/Market"));
    // More than 64 KiB, so that a reader content with one block of that size would be caught.
    const std::string big(70000, 'x');
    WriteFile(dir / "Sys/Market/CONFIG.INI", "config");
    WriteFile(dir / "Sys/exact.xml", "lower");
    WriteFile(dir / "Sys/EXACT.xml", "upper");
    WriteFile(dir / "Sys/empty.xml", "");
    WriteFile(dir / "Sys/big.xml", big);
    // Reading follows a link, unlike the replacing and keeping of files tested above. The case
    // below asks for LINK.xml, so the link's name is also matched without regard to case.
    ASSERT_EQ(symlink((dir / "Sys/exact.xml").c_str(), (dir / "Sys/link.xml").c_str()), 0);
    struct Case {
        std::string path;
        bool read;
        std::string bytes;
    } cases[] = {
        {dir / "Sys/Market/CONFIG.INI", true, "config"},
        {dir / "sys/market/config.ini", true, "config"},
        {dir.path() + "\\Sys\\Market\\CONFIG.INI", true, "config"},
        {dir / "Sys/./Market/../Market/config.ini", true, "config"},
        {dir / "Sys/exact.xml", true, "lower"},
        {dir / "Sys/EXACT.xml", true, "upper"},
        {dir / "Sys/Exact.XML", true, "upper"},  // the first of several matches, as resolved
        {dir / "Sys/empty.xml", true, ""},
        {dir / "Sys/big.xml", true, big},
        {dir / "Sys/LINK.xml", true, "lower"},
        {dir / "Sys/missing.xml", false, ""},
        {dir / "Sys/Market", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a read replaces the old content instead of adding to it,
        // and that a failed one leaves the string empty.
        std::string bytes = "left over";
        EXPECT_EQ(qvp::ReadWholeFile(c.path, bytes), c.read) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
}

// A file whose size is not known ahead (what the system makes up as it is read) is read to its end.
TEST(ReadWholeFile, ReadsAFileOfNoSizeToItsEnd) {
    std::string bytes;
    // Files under /proc report a size of zero, so a reader that trusted the size would return
    // nothing and still look successful.
    ASSERT_TRUE(qvp::ReadWholeFile("/proc/self/maps", bytes));
    // Longer than one read of it gives, and the stack is listed after the libraries.
    ASSERT_GT(bytes.size(), 8192u);
    EXPECT_NE(bytes.find("[stack]"), std::string::npos);
    // Each line of this listing ends in a newline, so any other last byte would mean a cut line or
    // padding after the end.
    EXPECT_EQ(bytes.back(), '\n');
}

TEST(ProgramDir, IsTheExecutablesFolderUnlessOverridden) {
    const std::string real = qvp::ProgramDir();
    EXPECT_TRUE(qvp::DirExists(real));
    // Callers add "/name" directly to this folder, so it must not end in a slash itself. The
    // override below is given one and has to lose it.
    EXPECT_NE(real.back(), '/');
    qvp::SetProgramDirForTests("/opt/qv/Bin/");
    EXPECT_EQ(qvp::ProgramDir(), "/opt/qv/Bin");
    // Clears the override for later tests too, and the real folder must be found again unchanged.
    qvp::SetProgramDirForTests("");
    EXPECT_EQ(qvp::ProgramDir(), real);
}

}  // namespace

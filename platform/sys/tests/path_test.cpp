// Path resolution across letter case and separators, plain components, atomic replace.
#include "platform/sys/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/sys/tests/temp_dir.h"

namespace {

using qvp::testing::ReadFile;
using qvp::testing::TempDir;
using qvp::testing::WriteFile;

TEST(ResolvePath, MatchesEachComponentIgnoringCaseAndKeepsMissingTail) {
    TempDir dir;
    ASSERT_TRUE(qvp::CreateDirs(dir / "Sys/Market"));
    WriteFile(dir / "Sys/Market/CONFIG_01.INI", "x");
    WriteFile(dir / "Sys/exact.ini", "x");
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

TEST(ResolvePath, RelativePathsStayRelative) {
    TempDir dir;
    ASSERT_TRUE(qvp::CreateDirs(dir / "Bin"));
    ASSERT_TRUE(qvp::CreateDirs(dir / "Sys"));
    WriteFile(dir / "Sys/Guest.ini", "x");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir((dir / "Bin").c_str()), 0);
    const std::string resolved = qvp::ResolvePath("..\\SYS\\guest.INI");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(resolved, "../Sys/Guest.ini");
}

TEST(IsPlainComponent, AcceptsOnlyOneComponent) {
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
    WriteFile(file, "old content that is longer");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(qvp::ReplaceFileAtomic(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(qvp::ReplaceFileAtomic(dir / "fresh.dat", std::string("a\0b", 3)));
    EXPECT_EQ(ReadFile(dir / "fresh.dat"), std::string("a\0b", 3));
    EXPECT_FALSE(qvp::ReplaceFileAtomic(dir / "missing/x.dat", "x"));

    int entries = 0;
    for (const char* name : {"state.dat", "fresh.dat"}) {
        entries += qvp::FileExists(dir / name) ? 1 : 0;
    }
    EXPECT_EQ(entries, 2);
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    int count = 0;
    while (dirent* e = readdir(d)) {
        count += e->d_name[0] == '.' ? 0 : 1;
    }
    closedir(d);
    EXPECT_EQ(count, 2) << "a temporary file was left behind";
}

TEST(ReplaceFileAtomic, RemovesItsOwnLeftoversOlderThanAMinute) {
    // What a save killed before its rename leaves, beside files that only look alike.
    TempDir dir;
    const std::string file = dir / "Layout.xml";
    WriteFile(file, "old");
    struct Case {
        const char* name;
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
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
    }
    ASSERT_TRUE(qvp::ReplaceFileAtomic(file, "new"));
    EXPECT_EQ(ReadFile(file), "new");
    for (const Case& c : cases) {
        EXPECT_EQ(!qvp::FileExists(dir / c.name), c.removed) << c.name;
    }
}

TEST(ReplaceFileAtomic, ReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    const std::string victim = dir / "victim.txt";
    WriteFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), (dir / "ppp").c_str()), 0);
    ASSERT_TRUE(qvp::ReplaceFileAtomic(dir / "ppp", "masked", 0600));
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat st {};
    ASSERT_EQ(lstat((dir / "ppp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(dir / "ppp"), "masked");
}

TEST(Paths, ExistenceChecksAndCreateDirsResolveCase) {
    TempDir dir;
    EXPECT_TRUE(qvp::CreateDirs(dir / "A/B/C"));
    EXPECT_TRUE(qvp::CreateDirs(dir / "a\\b\\c"));  // already there under another spelling
    EXPECT_FALSE(qvp::DirExists(dir / "a/B/c/d"));
    EXPECT_TRUE(qvp::DirExists(dir / "a/b/c"));
    WriteFile(dir / "A/file.txt", "x");
    EXPECT_TRUE(qvp::FileExists(dir / "a/FILE.TXT"));
    EXPECT_FALSE(qvp::FileExists(dir / "a/b"));
    EXPECT_FALSE(qvp::DirExists(dir / "A/file.txt"));
    EXPECT_FALSE(qvp::CreateDirs(dir / "A/file.txt/sub"));
}

TEST(ProgramDir, IsTheExecutablesFolderUnlessOverridden) {
    const std::string real = qvp::ProgramDir();
    EXPECT_TRUE(qvp::DirExists(real));
    EXPECT_NE(real.back(), '/');
    qvp::SetProgramDirForTests("/opt/qv/Bin/");
    EXPECT_EQ(qvp::ProgramDir(), "/opt/qv/Bin");
    qvp::SetProgramDirForTests("");
    EXPECT_EQ(qvp::ProgramDir(), real);
}

}  // namespace

// File names holding Chinese text: GBK in the program, UTF-8 on disk, and names on disk that
// GBK cannot hold.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"
#include "platform/sys/tests/temp_dir.h"
#include "tests/peers/peer_control.h"

namespace {

using qvp::testing::ReadFile;
using qvp::testing::TempDir;
using qvp::testing::WriteFile;

// Narrow literals are GBK at run time; u8 literals are the names as they stand on disk.
std::string PathGbkUtf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

std::string ReadAll(FILE* f) {
    std::string out;
    char buf[256];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

bool OnDisk(const std::string& utf8_path) {
    struct stat st {};
    return lstat(utf8_path.c_str(), &st) == 0;
}

// An install root whose own folder is Chinese text: <tmp>/行情终端 with Sys and Bin.
class GbkInstallRoot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(mkdir(root_utf8().c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_utf8() + "/Sys").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_utf8() + "/Bin").c_str(), 0755), 0);
    }
    std::string root_utf8() const { return dir_.path() + PathGbkUtf8(u8"/行情终端"); }
    std::string root_gbk() const { return dir_.path() + "/行情终端"; }

    TempDir dir_;
};

TEST_F(GbkInstallRoot, WritesAndReadsBackByGbkNameUnderUtf8OnDisk) {
    const std::string gbk = root_gbk() + "/Sys/自选股.blk";
    const std::string utf8 = root_utf8() + PathGbkUtf8(u8"/Sys/自选股.blk");
    ASSERT_TRUE(qvp::ReplaceFileAtomic(gbk, "600000\n"));
    EXPECT_EQ(ReadFile(utf8), "600000\n") << "not under its UTF-8 name";
    EXPECT_FALSE(OnDisk(dir_.path() + "/行情终端")) << "a folder under GBK bytes appeared";

    EXPECT_TRUE(qvp::FileExists(gbk));
    EXPECT_FALSE(qvp::DirExists(gbk));
    FILE* f = qvp::OpenFile(root_gbk() + "\\sys\\自选股.BLK", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "600000\n");

    // Resolution answers the program's spelling; OsPath the disk's.
    EXPECT_EQ(qvp::ResolvePath(root_gbk() + "/SYS/自选股.BLK"), gbk);
    EXPECT_EQ(qvp::OsPath(root_gbk() + "/SYS/自选股.BLK"), utf8);
    EXPECT_EQ(qvp::ResolvePath(gbk), gbk) << "resolving twice changed the path";

    ASSERT_TRUE(qvp::CreateDirs(root_gbk() + "/用户/张三/公式"));
    EXPECT_TRUE(OnDisk(root_utf8() + PathGbkUtf8(u8"/用户/张三/公式")));
    EXPECT_TRUE(qvp::DirExists(root_gbk() + "/用户/张三"));
}

// 誠 and 乗 end in the byte of '\\' (D5 5C, 81 5C): that byte is part of the name, not a separator.
TEST_F(GbkInstallRoot, BackslashByteInsideAGbkCharacterIsNoSeparator) {
    ASSERT_EQ(std::string("誠乗"), "\xD5\x5C\x81\x5C");
    ASSERT_TRUE(qvp::ReplaceFileAtomic(root_gbk() + "\\Sys\\誠信乗.ini", "v"));
    EXPECT_EQ(ReadFile(root_utf8() + PathGbkUtf8(u8"/Sys/誠信乗.ini")), "v");
    EXPECT_EQ(qvp::ResolvePath(root_gbk() + "\\sys\\誠信乗.ini"), root_gbk() + "/Sys/誠信乗.ini");
}

TEST_F(GbkInstallRoot, ListingGivesGbkNames) {
    WriteFile(root_utf8() + PathGbkUtf8(u8"/Sys/板块.dat"), "x");
    WriteFile(root_utf8() + "/Sys/plain.ini", "x");
    ASSERT_EQ(mkdir((root_utf8() + PathGbkUtf8(u8"/Sys/用户")).c_str(), 0755), 0);

    const std::vector<qvp::DirEntry> entries = qvp::ListDir(root_gbk() + "/Sys");
    ASSERT_EQ(entries.size(), 3u);
    struct Want {
        std::string name;
        std::string os_name;
        bool is_dir;
    } want[] = {
        {"plain.ini", "plain.ini", false},
        {"板块.dat", PathGbkUtf8(u8"板块.dat"), false},
        {"用户", PathGbkUtf8(u8"用户"), true},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, want[i].name) << i;
        EXPECT_EQ(entries[i].os_name, want[i].os_name) << i;
        EXPECT_EQ(entries[i].is_dir, want[i].is_dir) << i;
        EXPECT_TRUE(qvp::FileExists(root_gbk() + "/Sys/" + entries[i].name) != entries[i].is_dir)
            << "listed name does not find the entry again: " << i;
    }
    EXPECT_TRUE(qvp::ListDir(root_gbk() + "/missing").empty());
}

TEST_F(GbkInstallRoot, AsciiPathsPassUnchanged) {
    const char* const paths[] = {"/tmp/a/B.ini", "rel/x.dat", "", "/", "a//b/./c/../d"};
    for (const char* p : paths) {
        EXPECT_EQ(qvp::OsPath(p), qvp::ResolvePath(p)) << p;
    }
    EXPECT_EQ(qvp::FromOsName("Sys/Guest.ini"), "Sys/Guest.ini");
    EXPECT_EQ(qvp::FromOsName(PathGbkUtf8(u8"上证.ini")), "上证.ini");
}

// OsName only converts: no letter-case resolution, no look-up for ASCII, and the '?' form of a
// name GBK cannot hold still finds it.
TEST_F(GbkInstallRoot, OsNameConvertsWithoutResolving) {
    WriteFile(root_utf8() + "/Sys/Guest.ini", "x");
    WriteFile(root_utf8() + PathGbkUtf8(u8"/Sys/k😀.ini"), "x");
    struct Case {
        std::string given;
        std::string expected;
    } cases[] = {
        {"Sys/GUEST.INI", "Sys/GUEST.INI"},
        {"a\\b", "a\\b"},
        {root_gbk() + "/SYS/guest.ini", root_utf8() + "/SYS/guest.ini"},
        {root_gbk() + "/Sys/新建.ini", root_utf8() + PathGbkUtf8(u8"/Sys/新建.ini")},
        {root_gbk() + "/Sys/k?.ini", root_utf8() + PathGbkUtf8(u8"/Sys/k😀.ini")},
        {root_gbk() + "/Sys/\xFF.ini", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvp::OsName(c.given), c.expected) << c.given;
    }
}

// Names on disk that GBK cannot hold are listed with '?' per character, and that name opens
// them; of several with the same listed name the byte-wise smallest on disk wins, and a file
// really named so wins over all of them.
TEST_F(GbkInstallRoot, NamesGbkCannotHoldAreListedWithQuestionMarksAndOpen) {
    struct Case {
        std::string on_disk;  // bytes of the name on disk
        std::string content;
        std::string listed;  // GBK
        bool opened_by_listed_name;
    } cases[] = {
        {PathGbkUtf8(u8"a😀.blk"), "emoji", "a?.blk", true},
        {PathGbkUtf8(u8"한글.blk"), "hangul", "??.blk", true},
        {"b\xFF.blk", "not utf-8", "b?.blk", true},
        {PathGbkUtf8(u8"c😀.blk"), "first", "c?.blk", true},
        {PathGbkUtf8(u8"c😁.blk"), "second", "c?.blk", false},  // same listed name, sorts after
        {PathGbkUtf8(u8"d😀.blk"), "shadowed", "d?.blk", false},
        {"d?.blk", "literal", "d?.blk", true},
    };
    const std::string sys = root_gbk() + "/Sys";
    for (const Case& c : cases) {
        WriteFile(root_utf8() + "/Sys/" + c.on_disk, c.content);
    }
    const std::vector<qvp::DirEntry> entries = qvp::ListDir(sys);
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const Case& c : cases) {
        bool listed = false;
        for (const qvp::DirEntry& e : entries) {
            listed = listed || (e.os_name == c.on_disk && e.name == c.listed);
        }
        EXPECT_TRUE(listed) << c.content;
        if (c.opened_by_listed_name) {
            FILE* f = qvp::OpenFile(sys + "/" + c.listed, "rb");
            ASSERT_NE(f, nullptr) << c.content;
            EXPECT_EQ(ReadAll(f), c.content);
            EXPECT_EQ(qvp::OsPath(sys + "/" + c.listed), root_utf8() + "/Sys/" + c.on_disk);
        }
    }
    // Letter case is still ignored, and an install root GBK cannot hold is found the same way.
    EXPECT_EQ(qvp::ResolvePath(sys + "/A?.BLK"), sys + "/a?.blk");
    // Kept out of the assertions: their text is quoted as a GBK literal, which has no Hangul.
    const std::string hangul_dir = root_utf8() + PathGbkUtf8(u8"/Sys/사용자");
    ASSERT_EQ(mkdir(hangul_dir.c_str(), 0755), 0);
    const std::string three_unknown = "/\?\?\?";
    ASSERT_TRUE(qvp::ReplaceFileAtomic(sys + three_unknown + "/x.ini", "k=v"));
    EXPECT_EQ(ReadFile(hangul_dir + "/x.ini"), "k=v");
    EXPECT_FALSE(OnDisk(root_utf8() + "/Sys" + three_unknown)) << "a folder named ??? was made";
}

// A name the program holds that is not GBK text names no file: every call fails, nothing is
// made, and nothing is opened under a '?' spelling of it.
TEST_F(GbkInstallRoot, NamesThatAreNotGbkFailClearly) {
    const std::string sys = root_gbk() + "/Sys";
    WriteFile(root_utf8() + "/Sys/e?.blk", "must not open");
    const std::string bad[] = {
        sys + "/e\xFF.blk",         // never a GBK byte
        sys + "/e\x81\x7F.blk",     // lead byte with a byte no character ends with
        sys + "/e\xD6",             // lead byte cut off at the end
        sys + "/\xFF/e.blk",        // bad folder
    };
    for (const std::string& path : bad) {
        errno = 0;
        EXPECT_EQ(qvp::OpenFile(path, "rb"), nullptr) << path;
        EXPECT_EQ(errno, EILSEQ) << path;
        EXPECT_EQ(qvp::OsPath(path), "") << path;
        EXPECT_EQ(qvp::ResolvePath(path), path) << "not given back as it stands";
        EXPECT_FALSE(qvp::FileExists(path));
        EXPECT_FALSE(qvp::ReplaceFileAtomic(path, "x"));
        EXPECT_FALSE(qvp::CreateDirs(path));
        EXPECT_TRUE(qvp::ListDir(path).empty());
    }
    EXPECT_EQ(qvp::ListDir(sys).size(), 1u) << "something was made under a bad name";
}

// The program folder comes from /proc/self/exe as UTF-8 and is answered as GBK: a copy of this
// test program, started from the Chinese install root, reports what it finds.
constexpr char kProgramDirProbe[] = "QV_PROGRAM_DIR_PROBE";

TEST(ProgramDirProbe, WritesTheProgramFolderWhenAsked) {
    const char* out = std::getenv(kProgramDirProbe);
    if (out != nullptr) {
        WriteFile(out, qvp::ProgramDir());
    }
}

TEST_F(GbkInstallRoot, ProgramFolderIsFoundAsGbk) {
    const std::string exe_gbk = root_gbk() + "/Bin/probe";
    const std::string self = qvp::OsPath(qvp::ProgramDir()) + "/platform_sys_tests";
    ASSERT_TRUE(qvp::FileExists(self)) << self;
    // Copied with the program's own calls: read by an ASCII name, written by a GBK one.
    FILE* in = qvp::OpenFile(self, "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(qvp::ReplaceFileAtomic(exe_gbk, ReadAll(in), 0755));

    const std::string report = dir_.path() + "/program_dir.txt";
    ASSERT_EQ(setenv(kProgramDirProbe, report.c_str(), 1), 0);
    qvp::Process probe;
    const bool started = qvtest::StartPeer(probe, exe_gbk, {"--gtest_filter=ProgramDirProbe.*"});
    unsetenv(kProgramDirProbe);
    ASSERT_TRUE(started);
    ASSERT_TRUE(probe.wait(60000));
    EXPECT_EQ(probe.exit_code(), 0u);
    EXPECT_EQ(ReadFile(report), root_gbk() + "/Bin");
}

}  // namespace

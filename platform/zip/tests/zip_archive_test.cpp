// The confined extractor against archives written here with libzip: stored paths kept under the
// folder, names that would leave it, links and oversized archives refused before anything is
// written, and links already in the folder never followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;

// Runs the zip extractor on real archives in a fresh folder for each test and compares what is on
// disk afterwards. Write turns ZipItems into an archive with libzip, Unpack checks and extracts it
// into folder_, and Read and Tree look at the result, while why_ keeps the extractor's reason
// after a refusal. The root around folder_ belongs to the test too, so a file that escapes by one
// level is seen. The helpers in twin give folder names and spellings; those in temporaries give
// names of leftover files and the id of an ended process.
struct ZipItem {
    std::string name;  // raw bytes as stored
    std::string data;
    bool link = false;
    bool directory = false;
};

class ZipArchive : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvzip-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ / "Data";
        fs::create_directories(folder_);
    }
    // Links are removed as links, so a test may leave some that point out of folder_.
    void TearDown() override { fs::remove_all(root_); }

    std::string Write(const std::vector<ZipItem>& items, const std::string& file = "x.zip") {
        const std::string path = (root_ / file).string();
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        for (const ZipItem& item : items) {
            zip_int64_t at = -1;
            if (item.directory) {
                // The raw flag stores the name's bytes as given, so backslashes, ".." and GBK
                // reach the extractor unchanged.
                at = zip_dir_add(z, item.name.c_str(), ZIP_FL_ENC_RAW);
            } else {
                // With 0 as last argument libzip does not take over the buffer; it reads it in
                // zip_close, so items must live until then.
                zip_source_t* source = zip_source_buffer(z, item.data.data(), item.data.size(), 0);
                at = zip_file_add(z, item.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
            }
            EXPECT_GE(at, 0) << item.name;
            // The Unix mode goes in the upper 16 bits of the attributes: a plain file with 0755 is
            // 0x81ED, stored as 0x81ED0000. A link is marked by this type alone, and its data is
            // the target.
            const mode_t mode = item.link ? (S_IFLNK | 0777) : item.directory ? (S_IFDIR | 0755) : (S_IFREG | 0755);
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(at), 0, ZIP_OPSYS_UNIX,
                                              static_cast<zip_uint32_t>(mode) << 16);
        }
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }

    // Unpacks as the download tools do: all entries checked, then each written.
    bool Unpack(const std::string& archive, const qvp::ZipLimits& limits = {}) {
        qvp::CZipArchive zip;
        // A failed Open leaves why_ as it was, so a filled why_ shows that the archive opened and
        // was refused later.
        if (!zip.Open(archive))
            return false;
        // Covers the whole archive before the first ExtractFile, so a bad last entry also keeps
        // the good ones before it from being written.
        if (!zip.CheckEntries(limits)) {
            why_ = zip.LastError();
            return false;
        }
        for (size_t i = 0; i < zip.GetCount(); ++i) {
            if (!zip.ExtractFile(i, folder_.string())) {
                why_ = zip.LastError();
                return false;
            }
        }
        return true;
    }

    // A missing file reads as an empty string, so comparing with non-empty text checks that it
    // exists too.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every file and folder under the test's root but the archives.
    std::vector<std::string> Tree() const {
        // Sorted below because directory order is not fixed. A fresh root gives just "Data".
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            if (e.path().extension() != ".zip")
                out.push_back(fs::relative(e.path(), root_).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root_;
    fs::path folder_;
    std::string why_;
};

TEST_F(ZipArchive, KeepsTheStoredPathsUnderTheFolder) {
    // "sub" and "dot" have no entries of their own, so the extractor must make them from the file
    // names; "empty/" has an entry and no files.
    const std::string archive = Write({
        {"top.txt", "top"},
        {"sub\\deeper\\a.dat", "backslashes"},
        {"sub/b.dat", "slashes"},
        {"empty/", "", false, true},
        {"./dot/./c.dat", "dots"},
        {"数据\\文件.txt", "gbk"},  // the system's GBK names
    });
    ASSERT_TRUE(Unpack(archive)) << why_;
    EXPECT_EQ(Read(folder_ / "top.txt"), "top");
    EXPECT_EQ(Read(folder_ / "sub/deeper/a.dat"), "backslashes");
    EXPECT_EQ(Read(folder_ / "sub/b.dat"), "slashes");
    EXPECT_TRUE(fs::is_directory(folder_ / "empty"));
    EXPECT_EQ(Read(folder_ / "dot/c.dat"), "dots");
    // Stored in GBK bytes, the name must be UTF-8 on disk.
    EXPECT_EQ(Read(folder_ / fs::path(u8"数据/文件.txt")), "gbk");
    // Stored as executable, made as a plain file; no temporary file left.
    struct stat st {};
    ASSERT_EQ(stat((folder_ / "top.txt").c_str(), &st), 0);
    // Write stored the entry with 0755, so an execute bit here would have come from the archive.
    EXPECT_EQ(st.st_mode & 0111, 0u);
    for (const auto& e : fs::recursive_directory_iterator(folder_))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(ZipArchive, AFolderOrFileOfAnotherCaseIsTheSameOne) {
    fs::create_directories(folder_ / "Sub");
    std::ofstream(folder_ / "Sub/Old.txt") << "old";
    ASSERT_TRUE(Unpack(Write({{"SUB\\old.TXT", "new"}}))) << why_;
    EXPECT_EQ(Read(folder_ / "Sub/Old.txt"), "new");
    // Where the file system tells case apart, a missed match would show up as this second folder.
    EXPECT_FALSE(fs::exists(folder_ / "SUB"));
}

TEST_F(ZipArchive, RefusesArchivesThatWouldLeaveTheFolderBeforeWritingAnything) {
    // A good entry stands before each bad one: were entries written as they are met, it would be
    // left behind. The limits are the number of entries and the total unpacked size. Three entries
    // exceed 2, and 2 << 20 (2097152) zeros exceed 1 << 20 (1048576), although they compress to
    // very little.
    const struct {
        const char* name;
        std::vector<ZipItem> items;
        qvp::ZipLimits limits;
    } cases[] = {
        {"parent", {{"ok.txt", "a"}, {"../x", "out"}}, {}},
        {"parent through a folder", {{"ok.txt", "a"}, {"sub\\..\\..\\x", "out"}}, {}},
        {"absolute", {{"ok.txt", "a"}, {"/tmp/x", "out"}}, {}},
        {"absolute with a backslash", {{"ok.txt", "a"}, {"\\tmp\\x", "out"}}, {}},
        {"drive letter", {{"ok.txt", "a"}, {"C:\\x", "out"}}, {}},
        {"a link", {{"ok.txt", "a"}, {"ln", "/etc", true}}, {}},
        {"too many entries", {{"a", "1"}, {"b", "2"}, {"c", "3"}}, {2, 1 << 20}},
        {"a bomb over the cap", {{"ok.txt", "a"}, {"zeros", std::string(2 << 20, '\0')}}, {100, 1 << 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        why_.clear();
        EXPECT_FALSE(Unpack(Write(c.items), c.limits));
        EXPECT_FALSE(why_.empty());
        // Tree starts at the root, where "../x" and "sub\..\..\x" would both land.
        EXPECT_EQ(Tree(), std::vector<std::string>{"Data"}) << "something was written";
    }
}

TEST_F(ZipArchive, LinksAlreadyInTheFolderAreNeverFollowed) {
    // Beside folder_ but within the root, so that whatever is written through a link can be seen
    // and goes with TearDown.
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directory_symlink(outside, folder_ / "away");
    fs::create_symlink(outside / "keep.txt", folder_ / "file.txt");

    // Through a linked folder: fails, nothing written there.
    EXPECT_FALSE(Unpack(Write({{"away\\new.txt", "x"}})));
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    // Over a linked file: the link is replaced, its target kept.
    ASSERT_TRUE(Unpack(Write({{"file.txt", "fresh"}}))) << why_;
    // Read follows links, so "fresh" alone would not tell a replaced link from an overwritten
    // target; this check and the one on keep.txt do.
    EXPECT_FALSE(fs::is_symlink(folder_ / "file.txt"));
    EXPECT_EQ(Read(folder_ / "file.txt"), "fresh");
    EXPECT_EQ(Read(outside / "keep.txt"), "keep");
}

// Sets the uncompressed size the archive declares for its only entry, in both headers.
void DeclareSize(const std::string& path, uint32_t size) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Finds the first header with the signature, enough for an archive of one entry. The bytes are
    // copied in the machine's order, which on a little-endian one matches the format: 1000 becomes
    // E8 03 00 00.
    auto patch = [&](const char* signature, size_t offset) {
        const size_t at = bytes.find(std::string(signature, 4));
        ASSERT_NE(at, std::string::npos);
        std::memcpy(&bytes[at + offset], &size, 4);
    };
    // The size sits at byte 22 of the local header and byte 24 of the central one. Both are
    // changed, so that the archive is not refused merely because they differ.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    // The iterators read the stream's buffer directly and set no end-of-file state, so the stream
    // can still write; a seek is needed between reading and writing.
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ZipArchive, AnEntryThatInflatesPastItsDeclaredSizeFailsAndLeavesNothing) {
    const std::string archive = Write({{"big.dat", std::string(1 << 20, 'z')}});
    // The headers now say 1000 bytes while the data inflates to 1048576, so the declared size
    // gives no hint of the excess.
    DeclareSize(archive, 1000);
    EXPECT_FALSE(Unpack(archive));
    // Neither a cut-off big.dat nor a temporary may remain.
    EXPECT_EQ(Tree(), std::vector<std::string>{"Data"});
}

TEST_F(ZipArchive, WhatIsNotAnArchiveDoesNotOpen) {
    std::ofstream(root_ / "bad.zip") << "not a zip at all";
    qvp::CZipArchive zip;
    EXPECT_FALSE(zip.Open((root_ / "bad.zip").string()));
    EXPECT_FALSE(zip.Open((root_ / "missing.zip").string()));
    // After a failed open the archive counts as empty, so index 0 is already past the end and must
    // be refused.
    EXPECT_EQ(zip.GetCount(), 0u);
    EXPECT_FALSE(zip.ExtractFile(0, folder_.string()));
    EXPECT_FALSE(zip.OpenBytes("not a zip at all"));
}

// Read from memory: names as stored, folders told apart; modes by the installing options.
TEST_F(ZipArchive, AnArchiveInMemoryKeepsModesOnlyWhenAsked) {
    std::ifstream in(Write({{"bin/", "", false, true}, {"bin/tool", "new tool"}, {"bin\\lib.so", "new lib"}}),
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::create_directories(folder_ / "bin");
    std::ofstream(folder_ / "bin/lib.so") << "old lib";
    // 0600 differs from the default 0644 and from the stored 0755, so the last mode check can tell
    // a kept mode from either.
    fs::permissions(folder_ / "bin/lib.so", fs::perms(0600));

    qvp::CZipArchive zip;
    ASSERT_TRUE(zip.OpenBytes(bytes));
    ASSERT_TRUE(zip.CheckEntries({}));
    EXPECT_EQ(zip.EntryName(1), "bin/tool");
    // Stored with a backslash, the name comes back with a slash. Index 3 below is one past the end
    // and gives an empty name.
    EXPECT_EQ(zip.EntryName(2), "bin/lib.so");
    EXPECT_TRUE(zip.IsFolder(0));
    EXPECT_FALSE(zip.IsFolder(1));
    EXPECT_EQ(zip.EntryName(3), "");
    auto mode = [&](const char* name) { return static_cast<unsigned>(fs::status(folder_ / name).permissions()); };

    ASSERT_TRUE(zip.ExtractFile(1, folder_.string()));
    EXPECT_EQ(mode("bin/tool"), 0644u) << "a download is never executable";
    // Removed so that the next extraction makes a new file; a replaced one would keep its 0644, as
    // lib.so keeps its mode below.
    fs::remove(folder_ / "bin/tool");
    const qvp::ZipExtractOptions install{true, true};
    ASSERT_TRUE(zip.ExtractFile(1, folder_.string(), install));
    EXPECT_EQ(mode("bin/tool"), 0755u) << "a new file takes the entry's bits";
    ASSERT_TRUE(zip.ExtractFile(2, folder_.string(), install));
    EXPECT_EQ(mode("bin/lib.so"), 0600u) << "a replaced file keeps its mode";
    EXPECT_EQ(Read(folder_ / "bin/lib.so"), "new lib");
}

}  // namespace

namespace twin {

// Folders of the target, enough of them that a listing read from where an earlier search stopped
// misses some.
std::vector<std::string> Folders() {
    // 43 names in all, each with a capital, so Lower changes every one.
    std::vector<std::string> names = {"Sys", "Bin", "Dat"};
    for (int i = 0; i < 40; ++i)
        names.push_back("Folder" + std::to_string(i));
    return names;
}

// The cast to unsigned char is needed because tolower is undefined for other negative values than
// EOF.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace twin

// Every folder already there is found in any spelling, by the extractor and by ResolveEntryPath,
// whichever spelling comes first and however often the same folder is searched.
TEST_F(ZipArchive, AnExistingFolderIsFoundInEverySpellingAndOrder) {
    const std::vector<std::string> folders = twin::Folders();
    for (const bool lower_first : {true, false}) {
        SCOPED_TRACE(lower_first ? "other spelling first" : "stored spelling first");
        // Both orders start from the same state; create_directories makes folder_ again with the
        // first folder.
        fs::remove_all(folder_);
        for (const std::string& f : folders) {
            fs::create_directories(folder_ / f);
            std::ofstream(folder_ / f / "old.txt") << "old";
        }
        std::vector<ZipItem> items;
        // Two entries for each folder, 86 in all: "Folder7/stored.txt" and "folder7/other.txt", in
        // the order of the round. Their different file names show later that both landed in the
        // one folder.
        for (const std::string& f : folders) {
            const std::string other = twin::Lower(f) == f ? f : twin::Lower(f);
            for (const std::string& spelling : lower_first ? std::vector<std::string>{other, f}
                                                          : std::vector<std::string>{f, other})
                items.push_back({spelling + "/" + (spelling == f ? "stored.txt" : "other.txt"), spelling});
        }
        const std::string archive = Write(items);
        // Asked before unpacking: "sys/OLD.TXT" must give "Sys/old.txt", the spelling on disk in
        // both parts.
        for (const std::string& f : folders)
            EXPECT_EQ(qvp::ResolveEntryPath(folder_.string(), twin::Lower(f) + "/OLD.TXT"), f + "/old.txt");
        ASSERT_TRUE(Unpack(archive)) << why_;
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(folder_))
            made.push_back(e.path().filename().string());
        // Listing order is not fixed, so both sides are sorted; a twin would add a name to the 43.
        std::sort(made.begin(), made.end());
        std::vector<std::string> expected = folders;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected) << "no twin folder made beside an existing one";
        for (const std::string& f : folders) {
            EXPECT_TRUE(fs::exists(folder_ / f / "stored.txt")) << f;
            EXPECT_TRUE(fs::exists(folder_ / f / "other.txt")) << f;
        }
    }
}

TEST_F(ZipArchive, ResolveEntryPathKeepsWhatIsMissingAsGiven) {
    fs::create_directories(folder_ / "Sub");
    std::ofstream(folder_ / "Sub/Old.txt") << "old";
    // Parts that exist take the spelling on disk and the rest stays as given: "sub/new/deeper.txt"
    // gives "Sub/new/deeper.txt". "new/old.txt" must not pick up Sub's Old.txt, and a name that
    // leads out gives an empty string.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"sub/old.txt", "Sub/Old.txt"},
        {"SUB\\OLD.TXT", "Sub/Old.txt"},
        {"Sub/new.txt", "Sub/new.txt"},
        {"sub/new/deeper.txt", "Sub/new/deeper.txt"},
        {"new/old.txt", "new/old.txt"},
        {"../old.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvp::ResolveEntryPath(folder_.string(), c.name), c.expected) << c.name;
}

namespace temporaries {

// The id of a process that has ended.
int DeadPid() {
    const pid_t child = fork();
    // _exit skips the test program's exit handlers and the flushing of output buffers copied by
    // fork.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Until it is waited for, the child is a zombie whose id still counts as a process.
    waitpid(child, &status, 0);
    return child;
}

// Temp(123, 7) gives ".unzip.123.7.part".
std::string Temp(int pid, int n) {
    return ".unzip." + std::to_string(pid) + "." + std::to_string(n) + ".part";
}

}  // namespace temporaries

// Entries may bear any name, also one of the extractor's temporaries: each is unpacked, and no
// later entry's temporary takes its place.
TEST_F(ZipArchive, AnEntryNamedLikeATemporaryIsKept) {
    // The extractor runs in this process, so names with this id can meet its own temporaries,
    // while names with the ended one look like leftovers to be swept.
    const int self = getpid();
    const int dead = temporaries::DeadPid();
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"a temporary of this process", temporaries::Temp(self, 1)},
        {"the next temporary of this process", temporaries::Temp(self, 0)},
        {"a temporary of an ended process", temporaries::Temp(dead, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The odd name comes first, so that the two entries after it have the chance to overwrite
        // it or sweep it away.
        ASSERT_TRUE(Unpack(Write({{c.name, "entry"}, {"b.txt", "b"}, {"c.txt", "c"}}))) << why_;
        EXPECT_EQ(Read(folder_ / c.name), "entry");
        EXPECT_EQ(Read(folder_ / "b.txt"), "b");
        EXPECT_EQ(Read(folder_ / "c.txt"), "c");
    }
}

// A temporary left by an unpacking that was killed goes with the next unpacking into its folder;
// one of a process still running, and files merely named alike, stay.
TEST_F(ZipArchive, StaleTemporariesOfEndedProcessesAreRemoved) {
    const int dead = temporaries::DeadPid();
    const int alive = getppid();
    fs::create_directories(folder_ / "Sub");
    // The two stale files lie one in each folder unpacked into. The others must stay: a running
    // process's file, one with "x" for the process id, one that goes on after ".part" and an
    // ordinary one.
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {"Sub/" + temporaries::Temp(dead, 7), false},
        {temporaries::Temp(dead, 8), false},
        {"Sub/" + temporaries::Temp(alive, 9), true},
        {"Sub/.unzip.x.1.part", true},
        {"Sub/" + temporaries::Temp(dead, 10) + ".txt", true},
        {"Sub/keep.txt", true},
    };
    for (const auto& c : cases)
        std::ofstream(folder_ / c.name) << "left";
    // One entry goes into Sub, spelled in another case, and one into the top folder, so that both
    // are swept.
    ASSERT_TRUE(Unpack(Write({{"sub/new.txt", "new"}, {"top.txt", "top"}}))) << why_;
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(folder_ / c.name), c.stays) << c.name;
    EXPECT_EQ(Read(folder_ / "Sub/new.txt"), "new");
}

// Sweeping the folder of an entry without unpacking (an install put back after it was killed):
// the folder is found as the extractor finds it, ignoring case and never through a link.
TEST_F(ZipArchive, RemoveStaleTemporariesSweepsTheEntrysFolderOnly) {
    const int dead = temporaries::DeadPid();
    fs::create_directories(folder_ / "Sub/Deeper");
    fs::create_directories(root_ / "Outside");
    fs::create_directory_symlink(root_ / "Outside", folder_ / "Linked");
    const struct {
        std::string name;
        bool stays;
    } files[] = {
        {"Sub/" + temporaries::Temp(dead, 1), false},
        {"Sub/" + temporaries::Temp(dead, 2), true},  // named like an entry
        {"Sub/Deeper/" + temporaries::Temp(dead, 3), true},
        {temporaries::Temp(dead, 4), true},
        {"Linked/" + temporaries::Temp(dead, 5), true},
    };
    // Writing through Linked follows the link, so that file really lies in Outside, where the
    // sweep must not reach.
    for (const auto& f : files)
        std::ofstream(folder_ / f.name) << "left";
    // The folder named here is "other", yet Sub's file of the same name must stay: the file name
    // alone counts.
    const std::vector<std::string> keep = {"other/" + temporaries::Temp(dead, 2)};
    // a.txt does not exist; the name serves to find its folder. The call through the link must
    // remove nothing, and the one for a missing folder must do no harm.
    qvp::RemoveStaleTemporaries(folder_.string(), "sub/a.txt", keep);
    qvp::RemoveStaleTemporaries(folder_.string(), "linked/b.txt", keep);
    qvp::RemoveStaleTemporaries(folder_.string(), "Missing/c.txt", keep);
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(folder_ / f.name), f.stays) << f.name;
}

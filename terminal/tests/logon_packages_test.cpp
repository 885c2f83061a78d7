// The logon-time packages put in place from zips built here: what a skin may change unsigned,
// what needs a good signature over a skin's own manifest, what no skin may write, the user's own
// files, refused entries, INI merges, the refresh list that never rolls back; and handing an
// update to the updater.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "terminal/internal/staged_files.h"
#include "terminal/logon_packages.h"
#include "terminal/patcher_start.h"
#include "terminal/tests/test_packages.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"
#include "tests/support/own_mounts.h"

namespace {

using qvterm::PackageOutcome;
using qvtermtest::Ini;
using qvtermtest::MakeZip;
using qvtermtest::ZipEntry;


// How a test package is signed: nullptr signer leaves it unsigned; kind is the script's kind or
// "-" for a signature over the bytes alone (the form old update packages carry).
struct Signing {
    const char* signer = nullptr;
    const char* kind = "--skin";
    const char* product_serial = " 17 1";
};
const Signing kUnsigned{};
const Signing kSignedSkin{"signer.pem"};

class LogonPackagesTest : public ::testing::Test {
public:
    void SetUp() override {
        keys_ = root_.path("keys");
        if (!std::filesystem::exists(keys_)) {
            std::filesystem::create_directories(keys_);
            ASSERT_EQ(qvtermtest::SignPackage("--new " + keys_ + "/signer.pem"), 0);
            ASSERT_EQ(qvtermtest::SignPackage("--new " + keys_ + "/stranger.pem"), 0);
            ASSERT_EQ(qvtermtest::SignPackage("--public " + keys_ + "/signer.pem > " + root_.path("Bin/package-key.pub")),
                      0);
        }
        root_.write(root_.sys("Colors.ini"), "; the user's colours\n[Quote]\nUp=red\nDown=green\n");
        root_.write(root_.sys("QVSock.ini"), "[CONNECT]\nSERVER_COUNT=1\nSERVER_IP_1=10.0.0.1\n");
        root_.write(root_.sys("Version.ini"), "[SYSTEM]\nProductID=17\nVERSION=2.0\n[FILE_VERTION]\nFILE1=7\n");
        std::filesystem::create_directories(root_.sys("res"));
    }

    std::string Package(const std::string& path, const std::vector<ZipEntry>& entries, const Signing& signing) {
        MakeZip(path, entries);
        Sign(path, signing);
        return path;
    }
    void Sign(const std::string& path, const Signing& signing) {
        std::filesystem::remove(path + ".sig");
        if (!signing.signer) {
            return;
        }
        const std::string key = keys_ + "/" + signing.signer;
        if (std::string(signing.kind) == "-") {
            EXPECT_EQ(qvtermtest::SignBytesAlone(key, path), 0);
        } else {
            EXPECT_EQ(qvtermtest::SignPackage(std::string(signing.kind) + " " + key + " " + path + signing.product_serial),
                      0);
        }
    }
    std::string SkinZip() const { return root_.sys("17/1/Face.zip"); }

    void LogWarnings() { qvtermtest::LogWarnings(root_); }
    std::string MainLog() const { return qvtermtest::MainLog(root_); }
    // The last package of its kind at zip was skipped for wanting a signature, with a log line
    // that holds why.
    void ExpectSkipped(const std::string& kind, const std::string& zip, const std::string& why) const {
        const std::string log = MainLog();
        const size_t at = log.rfind(kind + " package " + zip + " skipped: it needs a signature (");
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(why), std::string::npos) << line;
    }
    int StagedLeft() const { return qvtermtest::StagedLeft(root_); }
    // The files of the configuration folder, by their paths below it.
    std::map<std::string, std::string> SysFiles() const {
        std::map<std::string, std::string> files;
        const std::string sys = root_.path("Sys");
        for (const auto& e : std::filesystem::recursive_directory_iterator(sys)) {
            if (e.is_regular_file()) {
                files[std::filesystem::relative(e.path(), sys).string()] = root_.read(e.path().string());
            }
        }
        return files;
    }

    qvtest::InstallTree root_;
    std::string keys_;
};

TEST_F(LogonPackagesTest, SkinPackagesApplyUnsignedOnlyWithLookAndFeelFiles) {
    const std::string elf("\x7f" "ELF\x02\x01", 6);
    const std::string sock = "[CONNECT]\nSERVER_IP_1=10.0.0.2\n";
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        Signing signing;
        PackageOutcome outcome;
        const char* server_ip = "10.0.0.1";  // QVSock.ini afterwards
        const char* last_serial = "";        // Version.ini [PACKAGE_SERIAL] SKIN before
    } cases[] = {
        {"look and feel, unsigned", {{"Colors.ini", "[Quote]\nUp=orange\nFlat=white\n"}, {"Sys/res/logo.bmp", "BM"}},
         kUnsigned, PackageOutcome::Applied},
        {"network settings, unsigned", {{"QVSock.ini", sock}}, kUnsigned, PackageOutcome::Refused},
        {"network settings, signed", {{"QVSock.ini", sock}}, kSignedSkin, PackageOutcome::Applied, "10.0.0.2"},
        {"network settings, signed by another key", {{"QVSock.ini", sock}}, {"stranger.pem"}, PackageOutcome::Refused},
        {"network settings, signed over the bytes alone", {{"QVSock.ini", sock}}, {"signer.pem", "-"},
         PackageOutcome::Refused},
        {"network settings, signed as a refresh package", {{"QVSock.ini", sock}}, {"signer.pem", "--refresh"},
         PackageOutcome::Refused},
        {"network settings, signed as a run-once batch", {{"QVSock.ini", sock}}, {"signer.pem", "--run-once"},
         PackageOutcome::Refused},
        {"network settings, signed for another product", {{"QVSock.ini", sock}}, {"signer.pem", "--skin", " 18 1"},
         PackageOutcome::Refused},
        {"network settings, signed older than the last skin applied", {{"QVSock.ini", sock}},
         {"signer.pem", "--skin", " 17 4"}, PackageOutcome::Refused, "10.0.0.1", "5"},
        {"network settings, signed as new as the last skin applied", {{"QVSock.ini", sock}},
         {"signer.pem", "--skin", " 17 5"}, PackageOutcome::AlreadyApplied, "10.0.0.1", "5"},
        {"network settings, signed newer than the last skin applied", {{"QVSock.ini", sock}},
         {"signer.pem", "--skin", " 17 6"}, PackageOutcome::Applied, "10.0.0.2", "5"},
        {"network settings, signed, over a damaged record of the last skin applied", {{"QVSock.ini", sock}},
         {"signer.pem", "--skin", " 17 6"}, PackageOutcome::Refused, "10.0.0.1", "5x"},
        {"a shared object", {{"Sys/res/libx.so", elf}}, kUnsigned, PackageOutcome::Refused},
        {"code under a picture's name", {{"Sys/res/a.bmp", elf}}, kUnsigned, PackageOutcome::Refused},
        {"data that is not look and feel", {{"Sys/mem.dat", "x"}}, kUnsigned, PackageOutcome::Refused},
        {"the program folder", {{"Bin/logo.bmp", "BM"}}, kUnsigned, PackageOutcome::Refused},
        {"the program folder behind a dot step", {{"./Bin/logo.bmp", "BM"}}, kUnsigned, PackageOutcome::Refused},
        {"the program folder behind an empty step", {{".//Bin/logo.bmp", "BM"}}, kUnsigned, PackageOutcome::Refused},
        // A skin writes the configuration folder only, however it is signed.
        {"the program folder, signed", {{"QVSock.ini", sock}, {"Bin/libQVCore.so", elf}}, kSignedSkin,
         PackageOutcome::Refused},
        {"the run-once batch, signed", {{"bin/RunOnce/RunOnce.bat", "echo x\n"}}, kSignedSkin, PackageOutcome::Refused},
        {"the version file, signed", {{"QVSock.ini", sock}, {"Version.ini", "[SYSTEM]\nVERSION=1.0\n"}}, kSignedSkin,
         PackageOutcome::Refused},
        {"the version file in its folder, signed", {{"SYS/version.INI", "[SYSTEM]\nVERSION=1.0\n"}}, kSignedSkin,
         PackageOutcome::Refused},
        {"another folder of the install root, signed", {{"Dat/mem.dat", "x"}}, kSignedSkin, PackageOutcome::Refused},
        {"a look-and-feel file outside the configuration folder", {{"Res/logo.bmp", "BM"}}, kUnsigned,
         PackageOutcome::Refused},
        {"a folder named like the configuration folder further down", {{"Res/Sys/logo.bmp", "BM"}}, kUnsigned,
         PackageOutcome::Refused},
        {"the program folder's own Sys, signed", {{"QVSock.ini", sock}, {"Bin/Sys/libQVCore.so", elf}}, kSignedSkin,
         PackageOutcome::Refused},
        {"a parent step", {{"../x.bmp", "BM"}}, kSignedSkin, PackageOutcome::Refused},
        {"an absolute path", {{"/tmp/x.bmp", "BM"}}, kSignedSkin, PackageOutcome::Refused},
        {"a link", {{"Sys/res/l.bmp", "/etc/passwd", S_IFLNK | 0777}}, kSignedSkin, PackageOutcome::Refused},
        {"not a zip", {}, kUnsigned, PackageOutcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        WritePrivateProfileString("PACKAGE_SERIAL", "SKIN", *c.last_serial ? c.last_serial : nullptr,
                                  root_.sys("Version.ini").c_str());
        std::string zip = SkinZip();
        if (c.entries.empty()) {
            root_.write(zip, "not a zip");
        } else {
            Package(zip, c.entries, c.signing);
        }
        EXPECT_EQ(qvterm::ApplySkinPackage(zip), c.outcome);
        // A package changes only the keys it holds.
        EXPECT_EQ(Ini(root_.sys("QVSock.ini"), "CONNECT", "SERVER_IP_1"), c.server_ip);
        EXPECT_EQ(Ini(root_.sys("QVSock.ini"), "CONNECT", "SERVER_COUNT"), "1");
        EXPECT_EQ(Ini(root_.sys("Version.ini"), "SYSTEM", "VERSION"), "2.0");
        // A signed skin applied is the last one; a refused one changes nothing.
        const bool recorded = c.outcome == PackageOutcome::Applied && c.signing.signer;
        EXPECT_EQ(Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"),
                  recorded ? std::string(c.signing.product_serial).substr(4) : *c.last_serial ? c.last_serial : "<none>");
    }
    for (const char* never : {"Sys/res/libx.so", "Bin/logo.bmp", "Bin/libQVCore.so", "Bin/RunOnce/RunOnce.bat",
                              "Dat/mem.dat", "Res/logo.bmp", "Res/Sys/logo.bmp", "Bin/Sys/libQVCore.so", "x.bmp"}) {
        EXPECT_FALSE(std::filesystem::exists(root_.path(never))) << never;
    }
}

TEST_F(LogonPackagesTest, ASkinMergesTopLevelIniFilesAndPutsSubFoldersBelowTheRoot) {
    Package(SkinZip(),
            {{"Colors.ini", "[Quote]\nUp=orange\nFlat=white\n[New]\nk=v\n"},
             {"Face.xml", "<face/>"},
             {"Sys/res/logo.bmp", "BM-new"},
             {"Sys/Missing/a.bmp", "BM"}},
            kUnsigned);
    int low = 0, high = 0, last = 0;
    const qvterm::PackageProgress progress{[&](int l, int h) { low = l, high = h; }, [&](int p) { last = p; }};
    ASSERT_EQ(qvterm::ApplySkinPackage(SkinZip(), progress), PackageOutcome::Applied);
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Up"), "orange");
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Down"), "green") << "keys the skin lacks stay";
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "New", "k"), "v");
    EXPECT_NE(root_.read(root_.sys("Colors.ini")).find("; the user's colours"), std::string::npos);
    EXPECT_EQ(root_.read(root_.sys("Face.xml")), "<face/>");
    EXPECT_EQ(root_.read(root_.sys("res/logo.bmp")), "BM-new");
    EXPECT_FALSE(std::filesystem::exists(root_.sys("Missing"))) << "target folders are not created";
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 4);
    EXPECT_EQ(last, 4);
}

// A skin entry that inflates past the size it declares ends the package there: nothing of it is
// left in the package's folder or put in place.
TEST_F(LogonPackagesTest, ASkinEntryInflatesNoFurtherThanItsDeclaredSize) {
    qvtermtest::MakeLyingZip(SkinZip(), "Sys/res/big.bmp", std::string(8u << 20, 'B'), 100);
    EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(root_.sys("17/1/Sys/res/big.bmp")));
    EXPECT_FALSE(std::filesystem::exists(root_.sys("res/big.bmp")));
}

// Names stored in UTF-8 land under the same names on disk, in the package's folder and in place.
TEST_F(LogonPackagesTest, ASkinKeepsNonAsciiNames) {
    const std::string name = "\xE9\xA2\x9C\xE8\x89\xB2.bmp";  // two Chinese characters, UTF-8
    Package(SkinZip(), {{"Sys/res/" + name, "BM-colour"}}, kUnsigned);
    ASSERT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
    EXPECT_EQ(root_.read(root_.sys("17/1/Sys/res/" + name)), "BM-colour");
    EXPECT_EQ(root_.read(root_.sys("res/" + name)), "BM-colour");
    std::vector<std::string> in_res;
    for (const auto& e : std::filesystem::directory_iterator(root_.sys("res"))) {
        in_res.push_back(e.path().filename().string());
    }
    EXPECT_EQ(in_res, std::vector<std::string>{name}) << "no other spelling of it";
}

// An unsigned skin's names are the files' own, the letter case of ASCII aside: one holding '?' does
// not stand for the user's file whose name GBK cannot hold (where '?' stands for what it cannot),
// in a folder or as the file; unsigned, such a skin is refused and that file stays as it was.
TEST_F(LogonPackagesTest, AnUnsignedSkinsNamesAreTheFilesOwn) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        std::string file;   // below Sys, the user's
        std::string entry;  // the skin's
        PackageOutcome outcome;
    } cases[] = {
        {"a picture", "res/a" + emoji + ".bmp", "Sys/res/a?.bmp", PackageOutcome::Refused},
        {"a file of the configuration folder", "b" + emoji + ".xml", "b?.xml", PackageOutcome::Refused},
        {"a folder", "x" + emoji + "/c.bmp", "Sys/x?/c.bmp", PackageOutcome::Refused},
        {"another letter case", "res/Logo.BMP", "Sys/res/logo.bmp", PackageOutcome::Applied},
    };
    LogWarnings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::filesystem::remove_all(root_.sys("res"));
        root_.write(root_.sys(c.file), "mine");
        Package(SkinZip(), {{c.entry, "BM-skin"}}, kUnsigned);
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), c.outcome);
        EXPECT_EQ(root_.read(root_.sys(c.file)), c.outcome == PackageOutcome::Applied ? "BM-skin" : "mine");
        if (c.outcome == PackageOutcome::Refused) {
            ExpectSkipped("skin", SkinZip(), "a name that stands for a file of another name: " + c.entry);
        }
        EXPECT_TRUE(qvtermtest::ListedAdded(root_.sys("Version.ini")).empty());
        EXPECT_EQ(StagedLeft(), 0);
    }
}

TEST_F(LogonPackagesTest, MergeReadsWholeKeyListsAndValues) {
    std::string source = "[Big]\n";
    for (int i = 0; i < 400; ++i) {
        source += "key_number_" + std::to_string(i) + "=" + std::string(300, char('a' + i % 26)) + "\n";
    }
    root_.write(root_.path("big.ini"), source);
    ASSERT_TRUE(qvterm::MergeIniFile(root_.path("big.ini"), root_.sys("Colors.ini")));
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Big", "key_number_399").size(), 255u) << "past 2048 bytes of keys";
    char value[400] = {};
    GetPrivateProfileString("Big", "key_number_0", "", value, sizeof value, root_.sys("Colors.ini").c_str());
    EXPECT_EQ(std::string(value).size(), 300u) << "values past 260 characters stay whole";
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Up"), "red");
}

// An INI file of "keys" keys in "sections" sections, each value "width" characters long.
std::string IniOf(int sections, int keys, int width = 1) {
    const int per = (keys + sections - 1) / sections;
    std::string text;
    for (int k = 0; k < keys; ++k) {
        if (k % per == 0) {
            text += "[S" + std::to_string(k / per) + "]\n";
        }
        text += "k" + std::to_string(k) + "=" + std::string(width, 'v') + "\n";
    }
    return text;
}

// What a skin applied unsigned merges into the configuration is bounded by the size of its INI
// files (as declared, before anything is unpacked), the size of each file it makes, and its keys
// and sections; past a bound the whole skin needs a signature, and unsigned it is refused with a
// log line saying why. A signed skin merges what it holds.
TEST_F(LogonPackagesTest, AnUnsignedSkinMergesOnlyWithinItsBounds) {
    const std::string near_full = "[Big]\n" + std::string(qvterm::kSkinIniMaxBytes - 100, 'x') + "=1\n";
    // An INI file of `bytes` bytes: one key in one section.
    auto one_key = [](const std::string& section, size_t bytes) {
        const std::string head = "[" + section + "]\nk0=";
        return head + std::string(bytes - head.size() - 1, 'v') + "\n";
    };
    const size_t half = qvterm::kSkinIniMaxBytes / 2;
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        Signing signing;
        PackageOutcome outcome;
        const char* logged;  // in the refusal's log line
        bool unpacked;       // the INI files reached the package's folder
    } cases[] = {
        {"an INI file larger than the bound", {{"Colors.ini", IniOf(10, 200000)}}, kUnsigned, PackageOutcome::Refused,
         "bytes an unsigned skin may merge (Colors.ini)", false},
        {"INI files larger together", {{"Colors.ini", IniOf(1, 2, 300000)}, {"Sys/More.ini", IniOf(1, 2, 300000)}},
         kUnsigned, PackageOutcome::Refused, "bytes an unsigned skin may merge (Sys/More.ini)", false},
        {"more keys", {{"Colors.ini", IniOf(10, 6000)}, {"Sys/More.ini", IniOf(10, 4001)}}, kUnsigned,
         PackageOutcome::Refused, "keys an unsigned skin may merge (Sys/More.ini)", true},
        {"more sections", {{"Colors.ini", IniOf(1001, 1001)}}, kUnsigned, PackageOutcome::Refused,
         "sections an unsigned skin may merge (Colors.ini)", true},
        {"a merged file past the bound", {{"Big.ini", "[Big]\nk=" + std::string(200, 'y') + "\n"}}, kUnsigned,
         PackageOutcome::Refused, "Big.ini would hold more than", true},
        {"up to every bound", {{"Colors.ini", IniOf(600, 6000)}, {"Sys/More.ini", IniOf(400, 4000)}}, kUnsigned,
         PackageOutcome::Applied, nullptr, true},
        {"INI files of as many bytes together as it may merge",
         {{"Colors.ini", one_key("S0", half)}, {"Sys/More.ini", one_key("S1", half)}}, kUnsigned,
         PackageOutcome::Applied, nullptr, true},
        {"one byte more", {{"Colors.ini", one_key("S0", half)}, {"Sys/More.ini", one_key("S1", half + 1)}}, kUnsigned,
         PackageOutcome::Refused, "bytes an unsigned skin may merge (Sys/More.ini)", false},
        {"signed, past every bound", {{"Colors.ini", IniOf(2000, 30000, 40)}}, kSignedSkin, PackageOutcome::Applied,
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogWarnings();
        root_.write(root_.sys("Big.ini"), near_full);
        std::filesystem::remove(root_.sys("More.ini"));
        std::filesystem::remove_all(root_.sys("17"));
        Package(SkinZip(), c.entries, c.signing);
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), c.outcome);
        const bool applied = c.outcome == PackageOutcome::Applied;
        EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Up"), "red") << "the user's keys stay";
        EXPECT_EQ(Ini(root_.sys("Colors.ini"), "S0", "k0") != "<none>", applied);
        EXPECT_EQ(root_.read(root_.sys("Big.ini")), near_full);
        EXPECT_FALSE(std::filesystem::exists(root_.sys("More.ini")) && !applied);
        EXPECT_EQ(std::filesystem::exists(root_.sys("17/1/Colors.ini")) ||
                      std::filesystem::exists(root_.sys("17/1/Big.ini")),
                  c.unpacked);
        EXPECT_EQ(StagedLeft(), 0);
        if (c.logged) {
            ExpectSkipped("skin", SkinZip(), c.logged);
        }
    }
}

// A stop asked for while a large INI file merges gives the skin up there, with nothing of it in
// place: it is heard inside the merge, not only between entries.
TEST_F(LogonPackagesTest, AStopIsHeardInsideAMerge) {
    Package(SkinZip(), {{"Colors.ini", IniOf(100, 200000)}}, kSignedSkin);
    int asked = 0;
    qvterm::PackageProgress progress;
    progress.stop = [&asked] { return ++asked == 5; };
    EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip(), progress), PackageOutcome::Stopped);
    EXPECT_EQ(asked, 5) << "given up at the first stop asked for";
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "S0", "k0"), "<none>");
    EXPECT_EQ(Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), "<none>");
    EXPECT_EQ(StagedLeft(), 0);
}

// The checks a package's entries go through before it is unpacked ask for the stop at each entry,
// as its unpacking does: those of a package of many entries take seconds on a busy machine, and a
// Cancel then ends the logon at once. Given up there, its unpacking never begins.
TEST_F(LogonPackagesTest, AStopIsHeardWhileAPackagesEntriesAreChecked) {
    constexpr int kPictures = 300;
    std::vector<ZipEntry> pictures;
    for (int i = 0; i < kPictures; ++i) {
        pictures.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
    }
    const struct Case {
        const char* name;
        std::string zip;
        Signing signing;
        PackageOutcome (*apply)(const std::string&, const qvterm::PackageProgress&);
        std::vector<ZipEntry> more;  // beside the pictures
        std::string unpacked;        // the first picture, once unpacked
    } cases[] = {
        {"skin", SkinZip(), kSignedSkin, &qvterm::ApplySkinPackage, {}, root_.sys("17/1/Sys/res/s0.bmp")},
        {"refresh",
         root_.path("Dat/Temp/Initial.zip"),
         {"signer.pem", "--refresh"},
         &qvterm::ApplyRefreshPackage,
         {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=0\n"}},
         root_.path("Dat/Temp/Sys/res/s0.bmp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ZipEntry> entries = pictures;
        entries.insert(entries.end(), c.more.begin(), c.more.end());
        Package(c.zip, entries, c.signing);
        bool ranged = false;
        qvterm::PackageProgress progress;
        progress.range = [&ranged](int, int) { ranged = true; };
        progress.stop = [] { return true; };
        EXPECT_EQ(c.apply(c.zip, progress), PackageOutcome::Stopped);
        EXPECT_FALSE(ranged) << "the unpacking began";
        EXPECT_FALSE(std::filesystem::exists(c.unpacked));
        // Never stopped, it is asked for at each entry checked before the unpacking begins.
        int asked = 0;
        int before_unpacking = -1;
        progress.range = [&](int, int) {
            if (before_unpacking < 0) {
                before_unpacking = asked;
            }
        };
        progress.stop = [&asked] {
            ++asked;
            return false;
        };
        EXPECT_EQ(c.apply(c.zip, progress), PackageOutcome::Applied);
        EXPECT_GE(before_unpacking, kPictures);
    }
}

TEST_F(LogonPackagesTest, RefreshPackagesApplyOnlySignedAndRecordWhatWasCopied) {
    const std::string zip = root_.path("Dat/Temp/Initial.zip");
    const std::string list =
        "[DOWNLOAD]\nCOUNT=6\n"
        "[FILE0]\nCurrentVertion=8\nSERVER_PATH=\\files\\a.xml\nCLIENT_PATH=\\Sys\\a.xml\n"
        "[FILE1]\nCurrentVertion=7\nSERVER_PATH=\\files\\b.xml\nCLIENT_PATH=\\Sys\\b.xml\n"
        "[FILE2]\nSERVER_PATH=\\files\\c.xml\nCLIENT_PATH=\\Sys\\c.xml\n"
        "[FILE3]\nCurrentVertion=3\nSERVER_PATH=\\files\\absent.xml\nCLIENT_PATH=\\Sys\\d.xml\n"
        "[FILE4]\nCurrentVertion=4\nSERVER_PATH=\\files\\a.xml\nCLIENT_PATH=\\..\\..\\escaped.xml\n"
        "[FILE5]\nCurrentVertion=5\nSERVER_PATH=\\files\\v.ini\nCLIENT_PATH=\\.\\SYS\\\\version.ini\n";
    const std::vector<ZipEntry> entries = {{"DownLoad.ini", list},
                                           {"files/a.xml", "<a/>"},
                                           {"files/b.xml", "<b/>"},
                                           {"files/c.xml", "<c/>"},
                                           {"files/v.ini", "[SYSTEM]\nProductID=18\n"}};

    for (const Signing& refused : {kUnsigned, Signing{"stranger.pem", "--refresh"}, Signing{"signer.pem", "-"},
                                   Signing{"signer.pem", "--skin"}, Signing{"signer.pem", "--refresh", " 18 1"}}) {
        SCOPED_TRACE(std::string(refused.signer ? refused.signer : "unsigned") + " " + refused.kind +
                     refused.product_serial);
        Package(zip, entries, refused);
        EXPECT_EQ(qvterm::ApplyRefreshPackage(zip), PackageOutcome::Refused);
        EXPECT_FALSE(std::filesystem::exists(root_.sys("a.xml")));
    }

    Package(zip, entries, {"signer.pem", "--refresh", " 17 12"});
    ASSERT_EQ(qvterm::ApplyRefreshPackage(zip), PackageOutcome::Failed) << "FILE3's file is not in the package";
    const std::string version = root_.sys("Version.ini");
    EXPECT_FALSE(std::filesystem::exists(root_.sys("a.xml"))) << "a package not whole copies nothing";
    EXPECT_FALSE(std::filesystem::exists(root_.sys("c.xml")));
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), "<none>");
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE3"), "<none>") << "a failed copy is not recorded as installed";
    EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", "REFRESH"), "<none>") << "not all it lists can go in: it stays due";

    // Served again with the file it lacked, the same package goes in.
    std::vector<ZipEntry> whole = entries;
    whole.push_back({"files/absent.xml", "<d/>"});
    Package(zip, whole, {"signer.pem", "--refresh", " 17 12"});
    ASSERT_EQ(qvterm::ApplyRefreshPackage(zip), PackageOutcome::Applied);
    EXPECT_EQ(root_.read(root_.sys("a.xml")), "<a/>");
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), "8");
    EXPECT_FALSE(std::filesystem::exists(root_.sys("b.xml"))) << "the installed version is current";
    EXPECT_EQ(root_.read(root_.sys("c.xml")), "<c/>") << "no version: copied by every package applied";
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE2"), "");
    EXPECT_EQ(root_.read(root_.sys("d.xml")), "<d/>");
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE3"), "3");
    EXPECT_FALSE(std::filesystem::exists(root_.path("../escaped.xml")));
    EXPECT_EQ(Ini(version, "SYSTEM", "ProductID"), "17") << "no list entry writes the version file";
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE5"), "<none>");
    EXPECT_EQ(Ini(version, "SYSTEM", "VERSION"), "2.0");
    EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", "REFRESH"), "12");
}

// A refresh package never brings older program files back: not one served again with the serial
// last applied or replayed with an older one, and no file whose stated version is below the
// installed one (versions ordered by the platform's rule, numbers as numbers).
TEST_F(LogonPackagesTest, ARefreshPackageNeverRollsBack) {
    const std::string zip = root_.path("Dat/Temp/Initial.zip");
    struct Case {
        const char* name;
        const char* serial;      // the package's
        const char* stated;      // FILE0's CurrentVertion in its list
        PackageOutcome outcome;
        bool copied;             // Bin/libQVCore.so replaced
    } cases[] = {
        {"a newer package", "6", "10", PackageOutcome::Applied, true},
        {"the last package again", "5", "10", PackageOutcome::AlreadyApplied, false},
        {"an older package replayed", "4", "10", PackageOutcome::Refused, false},
        {"a file older than the installed one", "6", "3", PackageOutcome::Applied, false},
        {"a file older by a later part", "6", "9.9.8", PackageOutcome::Applied, false},
        {"a file newer by a number, not by text", "6", "9.9.10", PackageOutcome::Applied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root_.write(root_.sys("Version.ini"),
                    "[SYSTEM]\nProductID=17\nVERSION=2.0\n[FILE_VERTION]\nFILE0=9.9.9\nFILE1=1\n"
                    "[PACKAGE_SERIAL]\nREFRESH=5\n");
        root_.write(root_.path("Bin/libQVCore.so"), "core 9.9.9");
        root_.write(root_.sys("new.xml"), "old new.xml");
        const std::string list = std::string("[DOWNLOAD]\nCOUNT=2\n[FILE0]\nCurrentVertion=") + c.stated +
                                 "\nSERVER_PATH=\\Bin\\libQVCore.so\nCLIENT_PATH=\\Bin\\libQVCore.so\n"
                                 "[FILE1]\nCurrentVertion=2\nSERVER_PATH=\\new.xml\nCLIENT_PATH=\\Sys\\new.xml\n";
        Package(zip, {{"DownLoad.ini", list}, {"Bin/libQVCore.so", std::string("core ") + c.stated}, {"new.xml", "2"}},
                {"signer.pem", "--refresh", (std::string(" 17 ") + c.serial).c_str()});
        EXPECT_EQ(qvterm::ApplyRefreshPackage(zip), c.outcome);
        const bool applied = c.outcome == PackageOutcome::Applied;
        EXPECT_EQ(root_.read(root_.path("Bin/libQVCore.so")), c.copied ? std::string("core ") + c.stated : "core 9.9.9");
        EXPECT_EQ(Ini(root_.sys("Version.ini"), "FILE_VERTION", "FILE0"), c.copied ? c.stated : "9.9.9");
        EXPECT_EQ(root_.read(root_.sys("new.xml")), applied ? "2" : "old new.xml") << "the other files of the list";
        EXPECT_EQ(Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "REFRESH"), applied ? c.serial : "5");
    }
}

// A record of the last serials that cannot be read whole may hide the serial a replayed package
// is older than: the signed skin and refresh package are refused with a log line saying what hides
// it, as over a damaged value; over an ordinary record they apply.
TEST_F(LogonPackagesTest, SignedPackagesAreRefusedOverARecordThatCannotBeReadWhole) {
    const std::string serials = "[PACKAGE_SERIAL]\nSKIN=5\nREFRESH=5\n";
    const std::string system = "[SYSTEM]\nProductID=17\nVERSION=2.0\n";
    const struct {
        const char* name;
        std::string record;
        const char* logged;  // nullptr: read whole
    } cases[] = {
        {"a byte-order mark before the first section", "\xEF\xBB\xBF" + serials + system,
         "(a byte-order mark before the first section)"},
        {"a NUL byte ending an earlier line", system + std::string("TELEPHONE=010\n\0", 15) + serials,
         "(a NUL byte in line 5)"},
        {"CR and LF", "[SYSTEM]\r\nProductID=17\r\nVERSION=2.0\r\n[PACKAGE_SERIAL]\r\nSKIN=5\r\nREFRESH=5\r\n", nullptr},
    };
    const std::string sock = "[CONNECT]\nSERVER_IP_1=10.0.0.2\n";
    const std::string refresh = root_.path("Dat/Temp/Initial.zip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogWarnings();
        root_.write(root_.sys("Version.ini"), c.record);
        root_.write(root_.sys("a.xml"), "<old/>");
        Package(SkinZip(), {{"QVSock.ini", sock}}, {"signer.pem", "--skin", " 17 6"});
        Package(refresh,
                {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=1\n[FILE0]\nCurrentVertion=8\nSERVER_PATH=\\a.xml\nCLIENT_PATH=\\Sys\\a.xml\n"},
                 {"a.xml", "<a/>"}},
                {"signer.pem", "--refresh", " 17 6"});
        const PackageOutcome outcome = c.logged ? PackageOutcome::Refused : PackageOutcome::Applied;
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), outcome);
        EXPECT_EQ(qvterm::ApplyRefreshPackage(refresh), outcome);
        EXPECT_EQ(Ini(root_.sys("QVSock.ini"), "CONNECT", "SERVER_IP_1"), c.logged ? "10.0.0.1" : "10.0.0.2");
        EXPECT_EQ(root_.read(root_.sys("a.xml")), c.logged ? "<old/>" : "<a/>");
        if (c.logged) {
            const std::string why =
                "the version file's record of the last serials applied cannot be read whole " + std::string(c.logged);
            ExpectSkipped("skin", SkinZip(), why);
            ExpectSkipped("refresh", refresh, why);
        }
    }
}

// A file kept from going in place at its rename: once the put-in-place is journalled, a folder
// that is not empty takes the file's name.
std::string g_renamed_over;
void FolderAtTheRename(qvterm::PutInPlaceStep step, size_t) {
    if (step == qvterm::PutInPlaceStep::Committed) {
        std::filesystem::remove(g_renamed_over);
        std::filesystem::create_directories(g_renamed_over + "/held");
    }
}

// A signed package one of whose files cannot go in place, and what keeps it from going in.
struct NotWhole {
    const char* name;
    bool skin;            // else the refresh package
    std::string blocked;  // below the root: the file that cannot go in
    std::string before;   // its bytes before
    std::string after;    // as the package has them
    std::string logged;   // in the line naming it
    std::function<void(LogonPackagesTest&)> hinder = {};
    std::function<void(LogonPackagesTest&)> mend = {};
    bool staged = true;   // it cannot go in at its rename; else it cannot be staged (nor its user's copy kept)
};

// Kept from going in at its rename, the package goes in but for that file; kept from being staged,
// nothing of it goes in. Either way its serial is not recorded, so that the next logon applies it
// again, and the log names that file; once the cause is gone, the next logon puts it in place and
// records the serial.
void StaysDueUntilWhole(LogonPackagesTest& t, const NotWhole& c) {
    const std::string zip = c.skin ? t.SkinZip() : t.root_.path("Dat/Temp/Initial.zip");
    const std::string list =
        "[DOWNLOAD]\nCOUNT=2\n"
        "[FILE0]\nCurrentVertion=6.0\nSERVER_PATH=\\files\\blocked\nCLIENT_PATH=\\" + c.blocked + "\n"
        "[FILE1]\nCurrentVertion=8\nSERVER_PATH=\\files\\a.xml\nCLIENT_PATH=\\Sys\\a.xml\n";
    if (c.skin) {
        // Network settings need the signature, which brings the serial.
        t.Package(zip, {{"Sys/res/logo.bmp", "BM-new"}, {"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"},
                        {c.blocked, c.after}},
                  {"signer.pem", "--skin", " 17 6"});
    } else {
        t.Package(zip, {{"DownLoad.ini", list}, {"files/blocked", c.after}, {"files/a.xml", "<a/>"}},
                  {"signer.pem", "--refresh", " 17 12"});
    }
    const std::string blocked = t.root_.path(c.blocked);
    const std::string went_in = t.root_.sys(c.skin ? "res/logo.bmp" : "a.xml");
    const std::string version = t.root_.sys("Version.ini");
    const char* kind = c.skin ? "SKIN" : "REFRESH";
    auto apply = [&] { return c.skin ? qvterm::ApplySkinPackage(zip) : qvterm::ApplyRefreshPackage(zip); };
    t.root_.write(blocked, c.before);
    std::filesystem::remove(went_in);
    t.LogWarnings();
    c.hinder(t);

    EXPECT_EQ(apply(), PackageOutcome::Failed);
    EXPECT_FALSE(std::filesystem::is_regular_file(blocked) && t.root_.read(blocked) == c.after);
    if (c.staged) {
        EXPECT_EQ(t.root_.read(went_in), c.skin ? "BM-new" : "<a/>") << "what could go in went in";
    } else {
        EXPECT_FALSE(std::filesystem::exists(went_in)) << "a file went in although one could not be staged";
        EXPECT_EQ(std::filesystem::is_directory(blocked) ? "" : t.root_.read(blocked), c.before);
    }
    EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", kind), "<none>") << "the package stays due";
    if (!c.skin) {
        EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE1"), c.staged ? "8" : "7") << "as installed before";
        EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), "<none>");
    }
    const std::string log = t.MainLog();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("stays due for the next logon"), std::string::npos) << log;
    EXPECT_EQ(t.StagedLeft(), 0);

    c.mend(t);
    EXPECT_EQ(apply(), PackageOutcome::Applied) << "at the next logon";
    EXPECT_EQ(t.root_.read(blocked), c.after);
    EXPECT_EQ(t.root_.read(went_in), c.skin ? "BM-new" : "<a/>");
    EXPECT_EQ(Ini(version, "PACKAGE_SERIAL", kind), c.skin ? "6" : "12");
    if (!c.skin) {
        EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), "6.0");
    }
    EXPECT_EQ(t.StagedLeft(), 0);
}

TEST_F(LogonPackagesTest, APackageNotWhollyPutInPlaceStaysDueForTheNextLogon) {
    auto rename_fails = [](const char* file) {
        return [file](LogonPackagesTest& t) {
            g_renamed_over = t.root_.path(file);
            qvterm::SetPutInPlaceHookForTests(&FolderAtTheRename);
        };
    };
    auto rename_mended = [](const char* file, const char* before) {
        return [file, before](LogonPackagesTest& t) {
            qvterm::SetPutInPlaceHookForTests(nullptr);
            std::filesystem::remove_all(t.root_.path(file));
            t.root_.write(t.root_.path(file), before);
        };
    };
    std::vector<NotWhole> cases = {
        {"a refresh package whose program file cannot be renamed over", false, "Bin/libQVCore.so", "core 5.0",
         "core 6.0", "Bin/libQVCore.so not copied", rename_fails("Bin/libQVCore.so"),
         rename_mended("Bin/libQVCore.so", "core 5.0")},
        {"a signed skin one of whose files cannot be renamed over", true, "Sys/Face.xml", "<old face/>", "<face/>",
         "Sys/Face.xml not put in place", rename_fails("Sys/Face.xml"), rename_mended("Sys/Face.xml", "<old face/>")},
        {"a signed skin that cannot keep the user's copy of the layout", true, "Sys/VSptScheme.xml", "mine",
         "<skin's layout/>", "VSptScheme.xml not replaced, the user's copy could not be kept",
         [](LogonPackagesTest& t) {
             for (int n = 1; n <= 100; ++n) {
                 t.root_.write(t.root_.sys("VSptScheme.xml.user" + (n > 1 ? "." + std::to_string(n) : "")),
                               "an older layout " + std::to_string(n));
             }
         },
         [](LogonPackagesTest& t) { std::filesystem::remove(t.root_.sys("VSptScheme.xml.user.100")); }, false},
    };
    // A file with no place to go: nothing of the package goes in, and the log says why.
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        const char* file;  // below the root
        const char* why;
        void (*hinder)(LogonPackagesTest& t, const std::string& file);
        void (*mend)(LogonPackagesTest& t, const std::string& file);
    } homeless[] = {
        {"its folder missing", "Sys/extra/x.xml", "its folder Sys/extra is missing",
         [](LogonPackagesTest& t, const std::string&) { fs::remove_all(t.root_.sys("extra")); },
         [](LogonPackagesTest& t, const std::string&) { fs::create_directories(t.root_.sys("extra")); }},
        {"a folder at its name", "Sys/res/x.xml", "a folder has its name",
         [](LogonPackagesTest&, const std::string& file) {
             fs::remove(file);
             fs::create_directories(file + "/inside");
         },
         [](LogonPackagesTest&, const std::string& file) { fs::remove_all(file); }},
        {"a link on its way", "Sys/linked/x.xml", "Sys/linked on its way is a link",
         [](LogonPackagesTest& t, const std::string&) {
             fs::remove_all(t.root_.sys("linked"));
             fs::create_directories(t.root_.path("elsewhere"));
             fs::create_directory_symlink(t.root_.path("elsewhere"), t.root_.sys("linked"));
         },
         [](LogonPackagesTest& t, const std::string&) {
             fs::remove(t.root_.sys("linked"));
             fs::create_directories(t.root_.sys("linked"));
         }},
    };
    for (const bool skin : {true, false}) {
        for (const auto& h : homeless) {
            const auto hinder = h.hinder;
            const auto mend = h.mend;
            const std::string file = h.file;
            cases.push_back({h.name, skin, file, "", "<x/>",
                             file + (skin ? " not put in place: " : " not copied: ") + h.why,
                             [hinder, file](LogonPackagesTest& t) { hinder(t, t.root_.path(file)); },
                             [mend, file](LogonPackagesTest& t) { mend(t, t.root_.path(file)); }, false});
        }
    }
    struct HookOff {
        ~HookOff() { qvterm::SetPutInPlaceHookForTests(nullptr); }
    } hook_off;
    for (const NotWhole& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.skin ? " (skin)" : " (refresh package)"));
        SetUp();
        StaysDueUntilWhole(*this, c);
        qvterm::SetPutInPlaceHookForTests(nullptr);
    }
}

// The disk has room for the unpacked package but not for a second copy of its program file beside
// it: a small file system of its own in the program folder, in a mount namespace of the test's.
TEST_F(LogonPackagesTest, ARefreshPackageThatFindsTheDiskFullStaysDueForTheNextLogon) {
    const std::string bin = root_.path("Bin");
    const std::string key = root_.read(bin + "/package-key.pub");
    const std::string filler = bin + "/filler";
    const NotWhole full = {
        "the program file's copy finds no room", false, "Bin/libQVCore.so", std::string(4 << 20, 'o'),
        std::string(4 << 20, 'n'), "Bin/libQVCore.so not copied",
        [&filler](LogonPackagesTest& t) { t.root_.write(filler, std::string(6 << 20, 'f')); },
        [&filler](LogonPackagesTest&) { std::filesystem::remove(filler); }, false};
    const qvtest::OwnMounts run = qvtest::InOwnMounts(
        [&] { return qvtest::MountTmpfs(bin, "12m"); },
        [&] {
            root_.write(bin + "/package-key.pub", key);
            StaysDueUntilWhole(*this, full);
        });
    if (!run.made) {
        GTEST_SKIP() << run.why;
    }
    EXPECT_TRUE(run.passed) << run.why;
}

// A signed skin that replaces the user's layout and brings a picture there is no room to stage
// beside the unpacked skin (a small configuration folder, nearly full): logon after logon, nothing
// of it goes in, the user's layout stays as it is and no copy of it is made, and the skin stays
// due; once there is room, it goes in whole, the user's layout kept beside the skin's. The same
// for an unsigned skin over what the last one added.
TEST_F(LogonPackagesTest, ASkinThatCannotBeStagedLeavesTheUsersFilesAsTheyAre) {
    const std::string sys = root_.path("Sys");
    const std::string filler = root_.sys("filler");
    const std::map<std::string, std::string> kept = SysFiles();  // as the test lays it out
    const std::string mine = "<VSptScheme_v1><Scheme Name=\"mine\"/></VSptScheme_v1>";
    const std::string skins = "<VSptScheme_v1><Scheme Name=\"skin\"/></VSptScheme_v1>";
    auto body = [&] {
        for (const auto& [name, bytes] : kept) {
            root_.write(root_.sys(name), bytes);
        }
        std::filesystem::create_directories(root_.sys("res"));
        root_.write(root_.sys("VSptScheme.xml"), mine);
        LogWarnings();
        // The layout is staged and its user's copy would be kept before the picture finds no room.
        Package(SkinZip(), {{"VSptScheme.xml", skins}, {"Sys/res/big.bmp", std::string(4 << 20, 'P')}},
                {"signer.pem", "--skin", " 17 6"});
        root_.write(filler, std::string(6 << 20, 'f'));
        for (int logon = 1; logon <= 3; ++logon) {
            SCOPED_TRACE("logon " + std::to_string(logon));
            std::filesystem::remove_all(root_.sys("17/1/Sys"));  // as the download empties it
            EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Failed);
            EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), mine) << "the user's layout was replaced";
            for (const auto& e : std::filesystem::directory_iterator(sys)) {
                EXPECT_EQ(e.path().filename().string().find("VSptScheme.xml."), std::string::npos) << e.path();
            }
            EXPECT_FALSE(std::filesystem::exists(root_.sys("res/big.bmp")));
            EXPECT_EQ(Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), "<none>") << "it stays due";
            EXPECT_EQ(StagedLeft(), 0);
        }
        const std::string log = MainLog();
        EXPECT_NE(log.find("skin package: Sys/res/big.bmp not put in place"), std::string::npos) << log;
        EXPECT_NE(log.find("nothing of it put in place: it stays due for the next logon"), std::string::npos) << log;

        std::filesystem::remove(filler);
        std::filesystem::remove_all(root_.sys("17/1/Sys"));
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
        EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), skins);
        EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml.user")), mine);
        EXPECT_FALSE(std::filesystem::exists(root_.sys("VSptScheme.xml.user.2")));
        EXPECT_EQ(root_.read(root_.sys("res/big.bmp")).size(), size_t(4) << 20);
        EXPECT_EQ(Ini(root_.sys("Version.ini"), "PACKAGE_SERIAL", "SKIN"), "6");

        // An unsigned skin that cannot be staged whole puts nothing of itself in place, not even the
        // file it could stage, and what the last skin added stays in place and listed.
        std::filesystem::remove(root_.sys("res/big.bmp"));
        Package(SkinZip(), {{"Sys/res/a1.bmp", "A1"}}, kUnsigned);
        ASSERT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
        root_.write(root_.sys("res/logo.bmp"), "BM-old");
        Package(SkinZip(), {{"Sys/res/logo.bmp", "BM-new"}, {"Sys/res/b1.bmp", std::string(1 << 20, 'P')}},
                kUnsigned);
        std::filesystem::remove_all(root_.sys("17/1/Sys"));
        // Room for the unpacked skin, not for a second copy of its picture beside its target.
        struct statvfs room {};
        ASSERT_EQ(::statvfs(sys.c_str(), &room), 0);
        root_.write(filler, std::string(room.f_bavail * room.f_frsize - (3u << 19), 'f'));
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Failed);
        EXPECT_EQ(root_.read(root_.sys("res/logo.bmp")), "BM-old") << "a file it could stage went in";
        EXPECT_FALSE(std::filesystem::exists(root_.sys("res/b1.bmp")));
        EXPECT_EQ(root_.read(root_.sys("res/a1.bmp")), "A1") << "what the last skin added was taken away";
        EXPECT_EQ(qvtermtest::ListedAdded(root_.sys("Version.ini")).count("Sys/res/a1.bmp"), 1u);
        EXPECT_EQ(StagedLeft(), 0);
        std::filesystem::remove(filler);
        std::filesystem::remove_all(root_.sys("17/1/Sys"));
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
        EXPECT_EQ(root_.read(root_.sys("res/logo.bmp")), "BM-new");
        EXPECT_EQ(root_.read(root_.sys("res/b1.bmp")).size(), size_t(1) << 20);
        EXPECT_FALSE(std::filesystem::exists(root_.sys("res/a1.bmp")));
    };
    const qvtest::OwnMounts run = qvtest::InOwnMounts([&] { return qvtest::MountTmpfs(sys, "12m"); }, body);
    if (!run.made) {
        GTEST_SKIP() << run.why;
    }
    EXPECT_TRUE(run.passed) << run.why;
}

// The disk fills once the last file of a package is renamed over its target, before what the
// package records is written.
std::string g_filled;
size_t g_fill_after = 0;
void FillAtTheLastRename(qvterm::PutInPlaceStep step, size_t done) {
    if (step != qvterm::PutInPlaceStep::Renamed || done != g_fill_after) {
        return;
    }
    const int fd = ::open(g_filled.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string chunk(64 << 10, 'f');
    for (size_t size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
}

// A package whose files all went in but whose record (the serial, the list of what an unsigned skin
// added, the refresh package's file versions) finds the disk full is not applied yet: its journal
// stays, and the next recovery, once there is room, writes the record, so that the signed package
// is not applied again and what the unsigned skin added goes with the next skin. So it does when
// the user arranged the screen meanwhile, changing the layout the skin replaced: the skin is not
// put in place over it again.
TEST_F(LogonPackagesTest, ARecordThatCannotBeWrittenIsWrittenByTheNextRecovery) {
    const std::string sys = root_.path("Sys");
    const std::string version = root_.sys("Version.ini");
    const std::string refresh = root_.path("Dat/Temp/Initial.zip");
    const std::map<std::string, std::string> kept = SysFiles();  // as the test lays it out
    struct Case {
        const char* name;
        std::function<PackageOutcome()> apply;
        size_t renames;
        const char* went_in;  // below Sys
        std::function<bool()> recorded;
        std::function<void()> meanwhile = {};  // before the recovery that has room
        std::function<void()> then = {};       // once the package is served again
    } cases[] = {
        {"a signed skin's serial",
         [&] {
             Package(SkinZip(), {{"Sys/res/logo.bmp", "BM-new"}, {"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"}},
                     {"signer.pem", "--skin", " 17 6"});
             return qvterm::ApplySkinPackage(SkinZip());
         },
         2, "res/logo.bmp", [&] { return Ini(version, "PACKAGE_SERIAL", "SKIN") == "6"; }},
        {"a signed skin's serial, the user arranging the screen before the recovery",
         [&] {
             if (!std::filesystem::exists(root_.sys("VSptScheme.xml"))) {
                 root_.write(root_.sys("VSptScheme.xml"), "mine");
             }
             Package(SkinZip(),
                     {{"Sys/res/logo.bmp", "BM-new"},
                      {"VSptScheme.xml", "<skin layout/>"},
                      {"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"}},
                     {"signer.pem", "--skin", " 17 6"});
             return qvterm::ApplySkinPackage(SkinZip());
         },
         3, "res/logo.bmp", [&] { return Ini(version, "PACKAGE_SERIAL", "SKIN") == "6"; },
         [&] { root_.write(root_.sys("VSptScheme.xml"), "mine, arranged"); },
         [&] {
             EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), "mine, arranged");
             EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml.user")), "mine");
             EXPECT_FALSE(std::filesystem::exists(root_.sys("VSptScheme.xml.user.2")));
         }},
        {"what an unsigned skin added",
         [&] {
             Package(SkinZip(), {{"Sys/res/added.bmp", "BM-new"}}, kUnsigned);
             return qvterm::ApplySkinPackage(SkinZip());
         },
         1, "res/added.bmp", [&] { return qvtermtest::ListedAdded(version).count("Sys/res/added.bmp") == 1; }},
        {"a refresh package's file version and serial",
         [&] {
             Package(refresh,
                     {{"DownLoad.ini", "[DOWNLOAD]\nCOUNT=1\n[FILE0]\nCurrentVertion=8\nSERVER_PATH=\\a.xml\n"
                                       "CLIENT_PATH=\\Sys\\res\\logo.bmp\n"},
                      {"a.xml", "BM-new"}},
                     {"signer.pem", "--refresh", " 17 6"});
             return qvterm::ApplyRefreshPackage(refresh);
         },
         1, "res/logo.bmp",
         [&] {
             return Ini(version, "PACKAGE_SERIAL", "REFRESH") == "6" && Ini(version, "FILE_VERTION", "FILE0") == "8";
         }},
    };
    struct HookOff {
        ~HookOff() { qvterm::SetPutInPlaceHookForTests(nullptr); }
    } hook_off;
    auto journals = [this] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root_.path("Dat/PutInPlace"), ec)) {
            n += e.path().extension() == ".journal";
        }
        return n;
    };
    auto body = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const auto& e : std::filesystem::directory_iterator(sys)) {
                std::filesystem::remove_all(e.path());
            }
            for (const auto& [name, bytes] : kept) {
                root_.write(root_.sys(name), bytes);
            }
            root_.write(root_.sys("res/logo.bmp"), "BM-old");
            LogWarnings();
            const size_t logged = MainLog().size();
            g_filled = root_.sys("filler");
            g_fill_after = c.renames;
            qvterm::SetPutInPlaceHookForTests(&FillAtTheLastRename);

            EXPECT_EQ(c.apply(), PackageOutcome::Failed) << "applied without its record";
            qvterm::SetPutInPlaceHookForTests(nullptr);
            EXPECT_EQ(root_.read(root_.sys(c.went_in)), "BM-new");
            EXPECT_FALSE(c.recorded());
            EXPECT_EQ(journals(), 1) << "the journal went before its record was written";
            const std::string log = MainLog().substr(logged);
            EXPECT_NE(log.find("its record could not be written"), std::string::npos) << log;

            // A recovery while the disk is still full keeps the journal.
            EXPECT_EQ(qvterm::RecoverPutInPlace(), 0);
            EXPECT_EQ(journals(), 1);
            std::filesystem::remove(g_filled);
            if (c.meanwhile) {
                c.meanwhile();
            }
            EXPECT_EQ(qvterm::RecoverPutInPlace(), 1);
            EXPECT_TRUE(c.recorded());
            EXPECT_EQ(root_.read(root_.sys(c.went_in)), "BM-new");
            EXPECT_EQ(journals(), 0);
            EXPECT_EQ(StagedLeft(), 0);
            EXPECT_NE(c.apply(), PackageOutcome::Failed);
            if (c.then) {
                c.then();
            }
        }
        // What the unsigned skin added, listed by the recovery, goes with the next skin.
        Package(SkinZip(), {{"Sys/res/other.bmp", "BM"}}, kUnsigned);
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
        EXPECT_FALSE(std::filesystem::exists(root_.sys("res/added.bmp")));
    };
    const qvtest::OwnMounts run = qvtest::InOwnMounts([&] { return qvtest::MountTmpfs(sys, "4m"); }, body);
    if (!run.made) {
        GTEST_SKIP() << run.why;
    }
    EXPECT_TRUE(run.passed) << run.why;
}

// The user's own files (layouts, per-user settings, studies, alerts, ...) are never replaced by
// an unsigned skin, however they are named or placed; the whole skin is refused.
TEST_F(LogonPackagesTest, AnUnsignedSkinNeverReplacesTheUsersOwnFiles) {
    const std::string big(1400 * 1024, '<');  // a layout file the next load refuses
    const struct {
        const char* entry;
        const char* installed;  // below the configuration folder
    } cases[] = {
        {"VSptScheme.xml", "VSptScheme.xml"},
        {"Sys/vsptscheme.XML", "VSptScheme.xml"},
        {"VSptScheme.xml.mx", "VSptScheme.xml.mx"},
        {"VSptScheme.xml.user", "VSptScheme.xml.user"},
        {"Guest.ini", "Guest.ini"},
        {"Sys/TA/QVCalcGroup.xml", "TA/QVCalcGroup.xml"},
        {"Sys/TA/TAStudyUse.dat", "TA/TAStudyUse.dat"},
        {"StockFAlert.bin", "StockFAlert.bin"},
        {"ppp", "ppp"},
        {"Sys/mine.SBS", "mine.SBS"},
        // What the settings manager writes back for the user.
        {"AlertSet.ini", "AlertSet.ini"},
        {"Sys/alertset.INI", "AlertSet.ini"},
        {"TimeView.xml", "TimeView.xml"},
        {"Sys/TA/TAConfig.xml", "TA/TAConfig.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        root_.write(root_.sys(c.installed), "[USER]\nmine=1\n");
        // An INI file the bounds of an unsigned skin would let through: the alerts turned off.
        const bool ini = qvp::AsciiLower(c.entry).find(".ini") != std::string::npos;
        Package(SkinZip(), {{"Colors.ini", "[Quote]\nUp=orange\n"}, {c.entry, ini ? "[Set]\nPopDialog=0\nSoundType=0\n" : big}},
                kUnsigned);
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Refused);
        EXPECT_TRUE(root_.read(root_.sys(c.installed)) == "[USER]\nmine=1\n") << "the user's file was replaced";
        EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Up"), "red") << "nothing of the skin applied";
    }
}

// A signed skin may replace a user's file; the user's copy is kept beside it first, and a kept
// copy is never replaced. The skin served again at the next logon changes nothing, whatever the
// user changed since; a newer skin keeps the user's file as it is then under the next name.
TEST_F(LogonPackagesTest, ASignedSkinKeepsTheUsersCopyBesideWhatItReplaces) {
    const std::string mine = "<?xml version=\"1.0\"?><VSptScheme_v1><Scheme Name=\"mine\"/></VSptScheme_v1>";
    const std::string skins = "<?xml version=\"1.0\"?><VSptScheme_v1><Scheme Name=\"skin\"/></VSptScheme_v1>";
    root_.write(root_.sys("VSptScheme.xml"), mine);
    root_.write(root_.sys("Guest.ini"), "; the user's\n[QuoteView]\nSort=3\nRows=20\n");
    root_.write(root_.sys("ppp"), "remembered trader1");
    std::filesystem::permissions(root_.sys("ppp"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    root_.write(root_.sys("AlertSet.ini"), "[Set]\nSoundType=2\nPopDialog=1\n");
    root_.write(root_.sys("TA/TAConfig.xml"), "<configuration><tawindow cycle=\"5\"/></configuration>");
    const std::vector<ZipEntry> skin = {{"VSptScheme.xml", skins},
                                        {"Guest.ini", "[QuoteView]\nSort=1\n"},
                                        {"ppp", "remembered nobody"},
                                        {"AlertSet.ini", "[Set]\nPopDialog=0\n"},
                                        {"Sys/TA/TAConfig.xml", "<configuration/>"}};
    auto apply = [&](const char* serial, PackageOutcome outcome = PackageOutcome::Applied) {
        Package(SkinZip(), skin, {"signer.pem", "--skin", serial});
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), outcome);
    };

    apply(" 17 1");
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), skins);
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml.user")), mine);
    EXPECT_EQ(Ini(root_.sys("Guest.ini"), "QuoteView", "Sort"), "1");
    EXPECT_EQ(Ini(root_.sys("Guest.ini"), "QuoteView", "Rows"), "20") << "merged key by key";
    EXPECT_EQ(root_.read(root_.sys("Guest.ini.user")), "; the user's\n[QuoteView]\nSort=3\nRows=20\n");
    EXPECT_EQ(root_.read(root_.sys("ppp.user")), "remembered trader1");
    EXPECT_EQ(Ini(root_.sys("AlertSet.ini"), "Set", "PopDialog"), "0");
    EXPECT_EQ(Ini(root_.sys("AlertSet.ini"), "Set", "SoundType"), "2") << "merged key by key";
    EXPECT_EQ(root_.read(root_.sys("AlertSet.ini.user")), "[Set]\nSoundType=2\nPopDialog=1\n");
    EXPECT_EQ(root_.read(root_.sys("TA/TAConfig.xml")), "<configuration/>");
    EXPECT_EQ(root_.read(root_.sys("TA/TAConfig.xml.user")), "<configuration><tawindow cycle=\"5\"/></configuration>");
    EXPECT_EQ(std::filesystem::status(root_.sys("ppp.user")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "a kept copy is as private as the user's file";

    // The user lays the screen out again and sorts another way; the skin is served again at the
    // next logon.
    const std::string changed = "<?xml version=\"1.0\"?><VSptScheme_v1><Scheme Name=\"later\"/></VSptScheme_v1>";
    root_.write(root_.sys("VSptScheme.xml"), changed);
    WritePrivateProfileString("QuoteView", "Sort", "4", root_.sys("Guest.ini").c_str());
    apply(" 17 1", PackageOutcome::AlreadyApplied);
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), changed) << "the user's layout stays";
    EXPECT_EQ(Ini(root_.sys("Guest.ini"), "QuoteView", "Sort"), "4");
    EXPECT_FALSE(std::filesystem::exists(root_.sys("VSptScheme.xml.user.2")));
    EXPECT_FALSE(std::filesystem::exists(root_.sys("Guest.ini.user.2")));
    WritePrivateProfileString("QuoteView", "Sort", "1", root_.sys("Guest.ini").c_str());

    apply(" 17 2");
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), skins);
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml.user")), mine) << "the first kept copy stays";
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml.user.2")), changed);
    EXPECT_FALSE(std::filesystem::exists(root_.sys("Guest.ini.user.2"))) << "Guest.ini was as the skin has it";
}

// A kept copy's name that is a link is taken by other bytes, never read through: one pointing at
// the user's file itself would hold nothing of it once the skin has replaced it.
TEST_F(LogonPackagesTest, AUsersCopyNamedByALinkIsNeverTakenForAKeptCopy) {
    const std::string mine = "<?xml version=\"1.0\"?><VSptScheme_v1><Scheme Name=\"mine\"/></VSptScheme_v1>";
    const std::string skins = "<?xml version=\"1.0\"?><VSptScheme_v1><Scheme Name=\"skin\"/></VSptScheme_v1>";
    root_.write(root_.sys("VSptScheme.xml"), mine);
    std::filesystem::create_symlink("VSptScheme.xml", root_.sys("VSptScheme.xml.user"));
    Package(SkinZip(), {{"VSptScheme.xml", skins}}, {"signer.pem", "--skin", " 17 1"});
    EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml")), skins);
    EXPECT_TRUE(std::filesystem::is_symlink(root_.sys("VSptScheme.xml.user"))) << "the link was replaced";
    EXPECT_EQ(root_.read(root_.sys("VSptScheme.xml.user.2")), mine) << "the user's layout is kept nowhere";
}

// Given up at any step (before an entry is unpacked or made ready to go in place), a package
// leaves every file of the install root as it was, with nothing staged beside them; not given
// up, it goes in place whole, the skin's two writers of one file both merged into it.
TEST_F(LogonPackagesTest, APackageGivenUpAtAnyStepChangesNothing) {
    const std::string refresh_list =
        "[DOWNLOAD]\nCOUNT=2\n"
        "[FILE0]\nCurrentVertion=8\nSERVER_PATH=\\files\\a.xml\nCLIENT_PATH=\\Sys\\a.xml\n"
        "[FILE1]\nCurrentVertion=9\nSERVER_PATH=\\files\\logo.bmp\nCLIENT_PATH=\\Res\\logo.bmp\n";
    struct Case {
        const char* name;
        std::function<std::string(LogonPackagesTest&)> make;  // the package's path
        PackageOutcome (*apply)(const std::string&, const qvterm::PackageProgress&);
        int steps;  // entries unpacked, then entries put in place
        std::function<void(LogonPackagesTest&)> applied;
    } cases[] = {
        {"skin",
         [](LogonPackagesTest& t) {
             return t.Package(t.SkinZip(),
                              {{"Colors.ini", "[Quote]\nUp=orange\n"},
                               {"Face.xml", "<face/>"},
                               {"Sys/res/logo.bmp", "BM-new"},
                               {"Sys/Colors.ini", "[Extra]\nk=v\n"}},
                              kUnsigned);
         },
         &qvterm::ApplySkinPackage, 4 + 4,
         [](LogonPackagesTest& t) {
             EXPECT_EQ(Ini(t.root_.sys("Colors.ini"), "Quote", "Up"), "orange");
             EXPECT_EQ(Ini(t.root_.sys("Colors.ini"), "Quote", "Down"), "green");
             EXPECT_EQ(Ini(t.root_.sys("Colors.ini"), "Extra", "k"), "v");
             EXPECT_EQ(t.root_.read(t.root_.sys("Face.xml")), "<face/>");
             EXPECT_EQ(t.root_.read(t.root_.sys("res/logo.bmp")), "BM-new");
         }},
        {"refresh",
         [&refresh_list](LogonPackagesTest& t) {
             return t.Package(
                 t.root_.path("Dat/Temp/Initial.zip"),
                 {{"DownLoad.ini", refresh_list}, {"files/a.xml", "<a/>"}, {"files/logo.bmp", "BM-9"}},
                 {"signer.pem", "--refresh"});
         },
         &qvterm::ApplyRefreshPackage, 3 + 2,
         [](LogonPackagesTest& t) {
             EXPECT_EQ(t.root_.read(t.root_.sys("a.xml")), "<a/>");
             EXPECT_EQ(t.root_.read(t.root_.path("Res/logo.bmp")), "BM-9");
             EXPECT_EQ(Ini(t.root_.sys("Version.ini"), "FILE_VERTION", "FILE0"), "8");
             EXPECT_EQ(Ini(t.root_.sys("Version.ini"), "FILE_VERTION", "FILE1"), "9");
         }},
    };
    // Every file of the root but the packages' own folders, the keys, the logs and the tree's
    // lock, which stays once made.
    auto snapshot = [this] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.root())) {
            const std::string rel = std::filesystem::relative(e.path(), root_.root()).string();
            bool own = rel == "Dat/PutInPlace/tree.lock";
            for (const char* folder : {"Sys/17/", "Dat/Temp/", "keys/", "Log/"}) {
                own |= rel.rfind(folder, 0) == 0;
            }
            if (!own && e.is_regular_file()) {
                files[rel] = root_.read(e.path().string());
            }
        }
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        for (int stop_at = 1;; ++stop_at) {
            SCOPED_TRACE("given up at step " + std::to_string(stop_at));
            SetUp();
            root_.write(root_.path("Res/logo.bmp"), "BM-old");
            root_.write(root_.sys("res/logo.bmp"), "BM-old");
            std::filesystem::remove(root_.sys("Face.xml"));
            std::filesystem::remove(root_.sys("a.xml"));
            const std::string zip = c.make(*this);
            const auto before = snapshot();
            asked = 0;
            qvterm::PackageProgress progress;
            progress.stop = [&asked, stop_at] { return ++asked >= stop_at; };
            const PackageOutcome outcome = c.apply(zip, progress);
            if (outcome == PackageOutcome::Applied) {
                c.applied(*this);
                break;
            }
            ASSERT_EQ(outcome, PackageOutcome::Stopped);
            EXPECT_EQ(snapshot(), before);
        }
        EXPECT_GE(asked, c.steps) << "asked before every entry unpacked and every one put in place, and inside merges";
    }
}

// An unsigned skin replaces what the installation has and adds what it lacks; what it added goes
// when the next skin comes, unless that one brings it again, and only while it holds what the
// skin put there. A signed skin's files are its own, and stay. However many skins come with new
// names, the configuration folder holds one skin's additions at most.
TEST_F(LogonPackagesTest, WhatAnUnsignedSkinAddedGoesWhenTheNextSkinComes) {
    const std::string version = root_.sys("Version.ini");
    root_.write(root_.sys("res/logo.bmp"), "BM-shipped");
    auto apply = [this](const std::vector<ZipEntry>& entries, const Signing& signing) {
        Package(SkinZip(), entries, signing);
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
    };
    auto there = [this](const char* name) { return std::filesystem::exists(root_.sys(name)); };

    apply({{"Sys/res/a1.bmp", "A1"},
           {"Sys/res/a2.bmp", "A2"},
           {"Sys/res/logo.bmp", "BM-A"},
           {"Look.ini", "[L]\nk=a\n"},
           {"Colors.ini", "[Quote]\nUp=orange\n"}},
          kUnsigned);
    EXPECT_EQ(root_.read(root_.sys("res/a1.bmp")), "A1");
    EXPECT_EQ(root_.read(root_.sys("res/logo.bmp")), "BM-A");
    EXPECT_EQ(Ini(root_.sys("Look.ini"), "L", "k"), "a");
    std::map<std::string, std::string> listed = qvtermtest::ListedAdded(version);
    EXPECT_EQ(listed.size(), 3u) << "a replaced file of the installation is no addition";
    EXPECT_EQ(listed["Sys/res/a1.bmp"], qvp::ContentDigest("A1"));
    EXPECT_EQ(listed["Sys/Look.ini"], qvp::ContentDigest(root_.read(root_.sys("Look.ini"))));
    EXPECT_EQ(listed.count("Sys/res/logo.bmp"), 0u);

    // Written since by something else, an added file is no longer the skin's.
    root_.write(root_.sys("res/a2.bmp"), "A2, as the user keeps it");
    apply({{"Sys/res/b1.bmp", "B1"}, {"Sys/res/a1.bmp", "A1 again"}, {"Sys/Look.ini", "[L]\nj=b\n"}}, kUnsigned);
    EXPECT_EQ(root_.read(root_.sys("res/a1.bmp")), "A1 again");
    EXPECT_EQ(root_.read(root_.sys("res/a2.bmp")), "A2, as the user keeps it");
    EXPECT_EQ(root_.read(root_.sys("res/b1.bmp")), "B1");
    EXPECT_EQ(root_.read(root_.sys("res/logo.bmp")), "BM-A") << "a replaced file stays";
    EXPECT_EQ(Ini(root_.sys("Look.ini"), "L", "k"), "<none>") << "an added INI file is made again from nothing";
    EXPECT_EQ(Ini(root_.sys("Look.ini"), "L", "j"), "b");
    listed = qvtermtest::ListedAdded(version);
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed["Sys/res/a1.bmp"], qvp::ContentDigest("A1 again"));
    EXPECT_EQ(listed.count("Sys/res/a2.bmp"), 0u);

    // A signed skin's files are its own: what it puts in place stays, what it does not goes.
    apply({{"QVSock.ini", "[CONNECT]\nSERVER_IP_1=10.0.0.2\n"}, {"Sys/res/b1.bmp", "B1 signed"}, {"Sys/res/c1.bmp", "C1"}},
          kSignedSkin);
    EXPECT_FALSE(there("res/a1.bmp"));
    EXPECT_FALSE(there("Look.ini"));
    EXPECT_EQ(root_.read(root_.sys("res/b1.bmp")), "B1 signed");
    EXPECT_EQ(root_.read(root_.sys("res/c1.bmp")), "C1");
    EXPECT_TRUE(qvtermtest::ListedAdded(version).empty());
    apply({{"Sys/res/d1.bmp", "D1"}}, kUnsigned);
    EXPECT_EQ(root_.read(root_.sys("res/b1.bmp")), "B1 signed");
    EXPECT_EQ(root_.read(root_.sys("res/c1.bmp")), "C1");
    EXPECT_EQ(qvtermtest::ListedAdded(version).size(), 1u);

    // Skin after skin with pictures under new names: one skin's pictures at a time.
    const uint64_t before = qvtermtest::BytesBelow(root_.sys("res"));
    const std::string picture(256 << 10, 'P');
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE("skin " + std::to_string(n));
        std::vector<ZipEntry> pictures;
        for (int k = 0; k < 4; ++k) {
            pictures.push_back({"Sys/res/n" + std::to_string(n) + "_" + std::to_string(k) + ".bmp", picture});
        }
        apply(pictures, kUnsigned);
        EXPECT_TRUE(there(("res/n" + std::to_string(n) + "_3.bmp").c_str()));
        EXPECT_FALSE(n > 0 && there(("res/n" + std::to_string(n - 1) + "_0.bmp").c_str()));
        EXPECT_LE(qvtermtest::BytesBelow(root_.sys("res")), before + 4 * picture.size());
        EXPECT_EQ(qvtermtest::ListedAdded(version).size(), 4u);
    }
    EXPECT_FALSE(there("res/d1.bmp"));
    EXPECT_EQ(StagedLeft(), 0);
}

// An unsigned skin adds at most kSkinAddedMaxFiles files of kSkinAddedMaxBytes together, and puts
// no file past kSkinFileMaxBytes in place, as its entries declare, judged before anything is
// unpacked; past that it needs a signature and unsigned it is refused with a log line saying why.
// What it adds is listed, so it adds nothing over a record that cannot be read whole.
TEST_F(LogonPackagesTest, WhatAnUnsignedSkinMayAddIsBounded) {
    auto pictures = [](int count, size_t size, const char* prefix = "Sys/res/p") {
        std::vector<ZipEntry> entries;
        for (int i = 0; i < count; ++i) {
            entries.push_back({prefix + std::to_string(i) + ".bmp", std::string(size, 'P')});
        }
        return entries;
    };
    auto plus = [](std::vector<ZipEntry> entries, const ZipEntry& more) {
        entries.push_back(more);
        return entries;
    };
    const size_t file_max = qvterm::kSkinFileMaxBytes;
    const int files_max = static_cast<int>(qvterm::kSkinAddedMaxFiles);
    const int full = static_cast<int>(qvterm::kSkinAddedMaxBytes / file_max);
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        Signing signing;
        PackageOutcome outcome;
        const char* logged;  // in the refusal's log line
        std::string record = "";  // Version.ini appended with
    } cases[] = {
        {"as many new files as it may add", pictures(files_max, 1), kUnsigned, PackageOutcome::Applied, nullptr},
        {"one more", pictures(files_max + 1, 1), kUnsigned, PackageOutcome::Refused,
         "more than the 1000 files an unsigned skin may add (Sys/res/p1000.bmp)"},
        {"new files of as many bytes as it may add", pictures(full, file_max), kUnsigned, PackageOutcome::Applied,
         nullptr},
        {"one byte more", plus(pictures(full, file_max), {"Sys/res/more.bmp", "B"}), kUnsigned, PackageOutcome::Refused,
         "hold more than the 8388608 bytes an unsigned skin may add (Sys/res/more.bmp)"},
        {"a picture of the installation replaced with a file as large as it may be",
         {{"Sys/res/logo.bmp", std::string(file_max, 'L')}}, kUnsigned, PackageOutcome::Applied, nullptr},
        {"one byte larger", {{"Sys/res/logo.bmp", std::string(file_max + 1, 'L')}}, kUnsigned, PackageOutcome::Refused,
         "a file larger than the 1048576 bytes an unsigned skin may put in place (Sys/res/logo.bmp)"},
        {"a new picture one byte larger", {{"Sys/res/new.bmp", std::string(file_max + 1, 'L')}}, kUnsigned,
         PackageOutcome::Refused, "a file larger than the 1048576 bytes"},
        {"a new picture whose name's GBK form holds a '\\' byte", {{"Sys/res/\xE4\xB9\x97.bmp", "BM"}}, kUnsigned,
         PackageOutcome::Applied, nullptr},
        {"a new file under a name no list can hold", {{"Sys/res/a=b.bmp", "BM"}}, kUnsigned, PackageOutcome::Refused,
         "it adds a file under a name the list of added files cannot hold (Sys/res/a=b.bmp)"},
        {"adding over a record that cannot be read whole", {{"Sys/res/new.bmp", "BM"}}, kUnsigned,
         PackageOutcome::Refused, "the last skin added cannot be read whole (a NUL byte in line 6)",
         std::string("TELEPHONE=010\0\n", 15)},
        {"replacing only, over a record that cannot be read whole", {{"Sys/res/logo.bmp", "BM-new"}}, kUnsigned,
         PackageOutcome::Applied, nullptr, std::string("TELEPHONE=010\0\n", 15)},
        {"signed, past every bound",
         plus(pictures(files_max + 1, 1), {"Sys/res/logo.bmp", std::string(file_max + 1, 'L')}), kSignedSkin,
         PackageOutcome::Applied, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LogWarnings();
        std::filesystem::remove_all(root_.sys("res"));
        std::filesystem::remove_all(root_.sys("17"));
        root_.write(root_.sys("res/logo.bmp"), "BM-shipped");
        root_.write(root_.sys("Version.ini"), root_.read(root_.sys("Version.ini")) + c.record);
        MakeZip(SkinZip(), c.entries, true);
        Sign(SkinZip(), c.signing);
        EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), c.outcome);
        const bool applied = c.outcome == PackageOutcome::Applied;
        size_t in_place = 0;
        for (const ZipEntry& e : c.entries) {
            in_place += root_.read(root_.path(e.name)) == e.bytes;
        }
        EXPECT_EQ(in_place, applied ? c.entries.size() : 0u);
        EXPECT_EQ(qvtermtest::ListedAdded(root_.sys("Version.ini")).size(),
                  applied && !c.signing.signer ? c.entries.size() - (c.entries[0].name == "Sys/res/logo.bmp") : 0u);
        if (c.logged) {
            EXPECT_FALSE(std::filesystem::exists(root_.sys("17/1/Sys"))) << "refused before it was unpacked";
            ExpectSkipped("skin", SkinZip(), c.logged);
        }
        EXPECT_EQ(StagedLeft(), 0);
    }
}

// The list of what the last skin added is the program's, but a list written by something else
// takes nothing away that such a skin could not have added: nothing outside the configuration
// folder, through a link, of the user's own, the network settings or the version file, nor a
// file that holds other bytes than listed.
TEST_F(LogonPackagesTest, AListOfAddedFilesTakesAwayOnlyWhatASkinCouldHaveAdded) {
    namespace fs = std::filesystem;
    const struct {
        const char* listed;
        const char* file;  // below the root, holding "bytes"; nullptr: the listed one
    } cases[] = {
        {"Sys/res/ok.bmp", nullptr},  // the one a skin could have added: taken away
        {"Sys/../outside.bmp", "outside.bmp"},
        {"Bin/x.bmp", "Bin/x.bmp"},
        {"Sys/res\\..\\..\\Bin\\y.bmp", "Bin/y.bmp"},
        {"Sys/VSptScheme.xml", nullptr},
        {"Sys/Guest.ini", nullptr},
        {"Sys/QVSock.ini", nullptr},
        {"Sys/code.so", nullptr},
        {"Sys/linked/x.bmp", "elsewhere/x.bmp"},
        {"Sys/res/link.bmp", "elsewhere/y.bmp"},
        {"Sys/res/other.bmp", nullptr},  // listed with another digest
        {"Sys/res/fifo.bmp", nullptr},   // made a FIFO
    };
    fs::create_directories(root_.path("elsewhere"));
    fs::create_directory_symlink(root_.path("elsewhere"), root_.sys("linked"));
    std::string list = "[SKIN_ADDED]\n";
    for (const auto& c : cases) {
        const std::string file = root_.path(c.file ? c.file : c.listed);
        fs::create_directories(fs::path(file).parent_path());
        root_.write(file, "bytes");
        list += std::string(c.listed) + "=" + qvp::ContentDigest(std::string(c.listed) == "Sys/res/other.bmp" ? "other" : "bytes") + "\n";
    }
    fs::create_symlink(root_.path("elsewhere/y.bmp"), root_.sys("res/link.bmp"));
    fs::remove(root_.sys("res/fifo.bmp"));
    ASSERT_EQ(::mkfifo(root_.sys("res/fifo.bmp").c_str(), 0600), 0);
    root_.write(root_.sys("Version.ini"), root_.read(root_.sys("Version.ini")) + list);
    Package(SkinZip(), {{"Sys/res/new.bmp", "BM"}}, kUnsigned);
    ASSERT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        const bool gone = std::string(c.listed) == "Sys/res/ok.bmp";
        EXPECT_EQ(fs::exists(root_.path(c.file ? c.file : c.listed)), !gone);
    }
    EXPECT_TRUE(fs::is_symlink(root_.sys("res/link.bmp")));
    const std::map<std::string, std::string> listed = qvtermtest::ListedAdded(root_.sys("Version.ini"));
    EXPECT_EQ(listed.size(), 1u) << "the list names only what this skin added";
    EXPECT_EQ(listed.count("Sys/res/new.bmp"), 1u);
}

TEST_F(LogonPackagesTest, TheUpdaterStartsWithAnArgumentVectorOnlyWhenPresent) {
    EXPECT_FALSE(qvterm::StartPatcher("2.1")) << "no updater in the program folder";
    // The real updater of this build, run from the program folder of the test's tree.
    const char* build = std::getenv("QV_TEST_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    std::filesystem::create_symlink(std::string(build) + "/Bin/QVPatcher", root_.path("Bin/QVPatcher"));
    EXPECT_FALSE(qvterm::StartPatcher("2.1/../x"));
    EXPECT_FALSE(qvterm::StartPatcher("A B"));

    // What the updater starts again is this program's name in the program folder: a script here.
    const std::string restarted = root_.path("restarted");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    root_.write(root_.path("Bin/" + self), "#!/bin/sh\necho \"$#\" > '" + restarted + "'\n");
    std::filesystem::permissions(root_.path("Bin/" + self), std::filesystem::perms::owner_all);
    // An update is signed for its version.
    MakeZip(qvterm::UpdatePackagePath("2.1"), {{"Sys/updated.txt", "2.1"}});
    ASSERT_EQ(qvtermtest::SignPackage(keys_ + "/signer.pem " + qvterm::UpdatePackagePath("2.1") + " 2.1"), 0);

    // Like the terminal: a process in the program folder starts the updater and ends.
    const pid_t test = ::getpid();
    const pid_t terminal = ::fork();
    ASSERT_GE(terminal, 0);
    if (terminal == 0) {
        qvtest::EndWithParent(test);
        const bool started = ::chdir(root_.path("Bin").c_str()) == 0 && qvterm::StartPatcher("2.1");
        ::_exit(started ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(terminal, &status, 0), terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string args;
    for (int i = 0; i < 3000 && args.empty(); ++i) {
        Sleep(10);
        args = root_.read(restarted);
    }
    EXPECT_EQ(args, "0\n") << "the terminal is started again, with no arguments";
    EXPECT_EQ(root_.read(root_.sys("updated.txt")), "2.1");
    EXPECT_EQ(Ini(root_.sys("Version.ini"), "SYSTEM", "VERSION"), "2.1");
    EXPECT_EQ(qvterm::UpdatePackagePath("2.1"), root_.root() + "/Update/2.1.zip");
}

}  // namespace

// The logon-time packages put in place from zips built here: what a skin may change unsigned,
// what needs a good signature, refused entries, INI merges, the refresh list; and handing an
// update to the updater.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "terminal/logon_packages.h"
#include "terminal/patcher_start.h"
#include "terminal/tests/test_packages.h"
#include "tests/support/install_tree.h"

namespace {

using qvterm::PackageOutcome;
using qvtermtest::MakeZip;
using qvtermtest::ZipEntry;

std::string Ini(const std::string& file, const char* section, const char* key) {
    char value[256] = {};
    GetPrivateProfileString(section, key, "<none>", value, sizeof value, file.c_str());
    return value;
}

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
        root_.write(root_.sys("Version.ini"), "[SYSTEM]\nVERSION=2.0\n[FILE_VERTION]\nFILE1=7\n");
        std::filesystem::create_directories(root_.path("Res"));
    }

    // sign: nullptr leaves the package unsigned.
    std::string Package(const std::string& path, const std::vector<ZipEntry>& entries, const char* sign) {
        MakeZip(path, entries);
        std::filesystem::remove(path + ".sig");
        if (sign) {
            EXPECT_EQ(qvtermtest::SignPackage(keys_ + "/" + sign + " " + path), 0);
        }
        return path;
    }
    std::string SkinZip() const { return root_.sys("17/1/Face.zip"); }

    qvtest::InstallTree root_;
    std::string keys_;
};

TEST_F(LogonPackagesTest, SkinPackagesApplyUnsignedOnlyWithLookAndFeelFiles) {
    const std::string elf("\x7f" "ELF\x02\x01", 6);
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* sign;
        PackageOutcome outcome;
        const char* server_ip = "10.0.0.1";  // QVSock.ini afterwards
    } cases[] = {
        {"look and feel, unsigned", {{"Colors.ini", "[Quote]\nUp=orange\nFlat=white\n"}, {"Res/logo.bmp", "BM"}},
         nullptr, PackageOutcome::Applied},
        {"network settings, unsigned", {{"QVSock.ini", "[CONNECT]\nSERVER_IP_1=203.0.113.9\n"}}, nullptr,
         PackageOutcome::Refused},
        {"network settings, signed", {{"QVSock.ini", "[CONNECT]\nSERVER_IP_1=10.0.0.2\n"}}, "signer.pem",
         PackageOutcome::Applied, "10.0.0.2"},
        {"network settings, signed by another key", {{"QVSock.ini", "[CONNECT]\nSERVER_IP_1=203.0.113.9\n"}},
         "stranger.pem", PackageOutcome::Refused},
        {"a shared object", {{"Res/libx.so", elf}}, nullptr, PackageOutcome::Refused},
        {"code under a picture's name", {{"Res/a.bmp", elf}}, nullptr, PackageOutcome::Refused},
        {"the program folder", {{"Bin/logo.bmp", "BM"}}, nullptr, PackageOutcome::Refused},
        {"the program folder behind a dot step", {{"./Bin/logo.bmp", "BM"}}, nullptr, PackageOutcome::Refused},
        {"the program folder behind an empty step", {{".//Bin/logo.bmp", "BM"}}, nullptr, PackageOutcome::Refused},
        {"data that is not look and feel", {{"Dat/mem.dat", "x"}}, nullptr, PackageOutcome::Refused},
        {"a parent step", {{"../x.bmp", "BM"}}, "signer.pem", PackageOutcome::Refused},
        {"an absolute path", {{"/tmp/x.bmp", "BM"}}, "signer.pem", PackageOutcome::Refused},
        {"a link", {{"Res/l.bmp", "/etc/passwd", S_IFLNK | 0777}}, "signer.pem", PackageOutcome::Refused},
        {"not a zip", {}, nullptr, PackageOutcome::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::string zip = SkinZip();
        if (c.entries.empty()) {
            root_.write(zip, "not a zip");
        } else {
            Package(zip, c.entries, c.sign);
        }
        EXPECT_EQ(qvterm::ApplySkinPackage(zip), c.outcome);
        // A package changes only the keys it holds.
        EXPECT_EQ(Ini(root_.sys("QVSock.ini"), "CONNECT", "SERVER_IP_1"), c.server_ip);
        EXPECT_EQ(Ini(root_.sys("QVSock.ini"), "CONNECT", "SERVER_COUNT"), "1");
    }
    EXPECT_FALSE(std::filesystem::exists(root_.path("Res/libx.so")));
    EXPECT_FALSE(std::filesystem::exists(root_.path("Bin/logo.bmp")));
    EXPECT_FALSE(std::filesystem::exists(root_.path("x.bmp")));
}

TEST_F(LogonPackagesTest, ASkinMergesTopLevelIniFilesAndPutsSubFoldersBelowTheRoot) {
    Package(SkinZip(),
            {{"Colors.ini", "[Quote]\nUp=orange\nFlat=white\n[New]\nk=v\n"},
             {"Face.xml", "<face/>"},
             {"Res/logo.bmp", "BM-new"},
             {"Missing/a.bmp", "BM"}},
            nullptr);
    int low = 0, high = 0, last = 0;
    const qvterm::PackageProgress progress{[&](int l, int h) { low = l, high = h; }, [&](int p) { last = p; }};
    ASSERT_EQ(qvterm::ApplySkinPackage(SkinZip(), progress), PackageOutcome::Applied);
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Up"), "orange");
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "Quote", "Down"), "green") << "keys the skin lacks stay";
    EXPECT_EQ(Ini(root_.sys("Colors.ini"), "New", "k"), "v");
    EXPECT_NE(root_.read(root_.sys("Colors.ini")).find("; the user's colours"), std::string::npos);
    EXPECT_EQ(root_.read(root_.sys("Face.xml")), "<face/>");
    EXPECT_EQ(root_.read(root_.path("Res/logo.bmp")), "BM-new");
    EXPECT_FALSE(std::filesystem::exists(root_.path("Missing"))) << "target folders are not created";
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 4);
    EXPECT_EQ(last, 4);
}

// A skin entry that inflates past the size it declares ends the package there: nothing of it is
// left in the package's folder or put in place.
TEST_F(LogonPackagesTest, ASkinEntryInflatesNoFurtherThanItsDeclaredSize) {
    qvtermtest::MakeLyingZip(SkinZip(), "Res/big.bmp", std::string(8u << 20, 'B'), 100);
    EXPECT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(root_.sys("17/1/Res/big.bmp")));
    EXPECT_FALSE(std::filesystem::exists(root_.path("Res/big.bmp")));
}

// Names stored in UTF-8 land under the same names on disk, in the package's folder and in place.
TEST_F(LogonPackagesTest, ASkinKeepsNonAsciiNames) {
    const std::string name = "\xE9\xA2\x9C\xE8\x89\xB2.bmp";  // two Chinese characters, UTF-8
    Package(SkinZip(), {{"Res/" + name, "BM-colour"}}, nullptr);
    ASSERT_EQ(qvterm::ApplySkinPackage(SkinZip()), PackageOutcome::Applied);
    EXPECT_EQ(root_.read(root_.sys("17/1/Res/" + name)), "BM-colour");
    EXPECT_EQ(root_.read(root_.path("Res/" + name)), "BM-colour");
    std::vector<std::string> in_res;
    for (const auto& e : std::filesystem::directory_iterator(root_.path("Res"))) {
        in_res.push_back(e.path().filename().string());
    }
    EXPECT_EQ(in_res, std::vector<std::string>{name}) << "no other spelling of it";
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

TEST_F(LogonPackagesTest, RefreshPackagesApplyOnlySignedAndRecordWhatWasCopied) {
    const std::string zip = root_.path("Dat/Temp/Initial.zip");
    const std::string list =
        "[DOWNLOAD]\nCOUNT=5\n"
        "[FILE0]\nCurrentVertion=8\nSERVER_PATH=\\files\\a.xml\nCLIENT_PATH=\\Sys\\a.xml\n"
        "[FILE1]\nCurrentVertion=7\nSERVER_PATH=\\files\\b.xml\nCLIENT_PATH=\\Sys\\b.xml\n"
        "[FILE2]\nSERVER_PATH=\\files\\c.xml\nCLIENT_PATH=\\Sys\\c.xml\n"
        "[FILE3]\nCurrentVertion=3\nSERVER_PATH=\\files\\absent.xml\nCLIENT_PATH=\\Sys\\d.xml\n"
        "[FILE4]\nCurrentVertion=4\nSERVER_PATH=\\files\\a.xml\nCLIENT_PATH=\\..\\..\\escaped.xml\n";
    const std::vector<ZipEntry> entries = {
        {"DownLoad.ini", list}, {"files/a.xml", "<a/>"}, {"files/b.xml", "<b/>"}, {"files/c.xml", "<c/>"}};

    Package(zip, entries, nullptr);
    EXPECT_EQ(qvterm::ApplyRefreshPackage(zip), PackageOutcome::Refused) << "unsigned";
    Package(zip, entries, "stranger.pem");
    EXPECT_EQ(qvterm::ApplyRefreshPackage(zip), PackageOutcome::Refused) << "signed by another key";
    EXPECT_FALSE(std::filesystem::exists(root_.sys("a.xml")));

    Package(zip, entries, "signer.pem");
    ASSERT_EQ(qvterm::ApplyRefreshPackage(zip), PackageOutcome::Applied);
    const std::string version = root_.sys("Version.ini");
    EXPECT_EQ(root_.read(root_.sys("a.xml")), "<a/>");
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE0"), "8");
    EXPECT_FALSE(std::filesystem::exists(root_.sys("b.xml"))) << "the installed version is current";
    EXPECT_EQ(root_.read(root_.sys("c.xml")), "<c/>") << "no version: copied every time";
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE2"), "");
    EXPECT_EQ(Ini(version, "FILE_VERTION", "FILE3"), "<none>") << "a failed copy is not recorded as installed";
    EXPECT_FALSE(std::filesystem::exists(root_.path("../escaped.xml")));
    EXPECT_EQ(Ini(version, "SYSTEM", "VERSION"), "2.0");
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
                               {"Res/logo.bmp", "BM-new"},
                               {"Sys/Colors.ini", "[Extra]\nk=v\n"}},
                              nullptr);
         },
         &qvterm::ApplySkinPackage, 4 + 4,
         [](LogonPackagesTest& t) {
             EXPECT_EQ(Ini(t.root_.sys("Colors.ini"), "Quote", "Up"), "orange");
             EXPECT_EQ(Ini(t.root_.sys("Colors.ini"), "Quote", "Down"), "green");
             EXPECT_EQ(Ini(t.root_.sys("Colors.ini"), "Extra", "k"), "v");
             EXPECT_EQ(t.root_.read(t.root_.sys("Face.xml")), "<face/>");
             EXPECT_EQ(t.root_.read(t.root_.path("Res/logo.bmp")), "BM-new");
         }},
        {"refresh",
         [&refresh_list](LogonPackagesTest& t) {
             return t.Package(
                 t.root_.path("Dat/Temp/Initial.zip"),
                 {{"DownLoad.ini", refresh_list}, {"files/a.xml", "<a/>"}, {"files/logo.bmp", "BM-9"}},
                 "signer.pem");
         },
         &qvterm::ApplyRefreshPackage, 3 + 2,
         [](LogonPackagesTest& t) {
             EXPECT_EQ(t.root_.read(t.root_.sys("a.xml")), "<a/>");
             EXPECT_EQ(t.root_.read(t.root_.path("Res/logo.bmp")), "BM-9");
             EXPECT_EQ(Ini(t.root_.sys("Version.ini"), "FILE_VERTION", "FILE0"), "8");
             EXPECT_EQ(Ini(t.root_.sys("Version.ini"), "FILE_VERTION", "FILE1"), "9");
         }},
    };
    // Every file of the root but the packages' own folders, the keys and the logs.
    auto snapshot = [this] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.root())) {
            const std::string rel = std::filesystem::relative(e.path(), root_.root()).string();
            bool own = false;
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
        EXPECT_EQ(asked, c.steps) << "asked before every entry unpacked and every one put in place";
    }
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
    const pid_t terminal = ::fork();
    ASSERT_GE(terminal, 0);
    if (terminal == 0) {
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

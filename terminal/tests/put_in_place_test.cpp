// A logon package whose process is killed while it is being put in place, on the install tree
// the build lays out: the killed process is a real one, held at the chosen point and killed
// there; the next start of the program or the next logon finds the package either whole or not
// there at all, and no staged file left. While the process lives, nothing of it is swept.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "terminal/internal/staged_files.h"
#include "terminal/logon_packages.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"
#include "terminal/tests/test_packages.h"
#include "tests/peers/peer_control.h"
#include "tests/support/modal_watch.h"

namespace {

namespace fs = std::filesystem;
using termtest::TerminalRoot;

constexpr int kPictures = 300;

// The put-in-place program started from the root's program folder, its output read from a pipe.
class HeldPackage {
public:
    HeldPackage(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const int saved = ::dup(1);
        ::dup2(fds[1], 1);
        started_ = qvtest::StartPeer(process_, program, args);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(fds[1]);
        out_ = fds[0];
        EXPECT_TRUE(started_);
    }
    ~HeldPackage() {
        if (started_ && !process_.wait(0)) {
            process_.terminate(true);
            process_.wait(INFINITE);
        }
        ::close(out_);
    }
    // What it printed once a line came, within ms; empty when none came.
    std::string Line(uint32_t ms) {
        const uint64_t start = qvtest::SteadyMs();
        std::string text;
        while (text.find('\n') == std::string::npos) {
            const uint64_t spent = qvtest::SteadyMs() - start;
            pollfd p{out_, POLLIN, 0};
            if (spent >= ms || ::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) {
                return {};
            }
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) {
                return text;
            }
            text.append(buf, static_cast<size_t>(n));
        }
        return text;
    }
    // Killed where it holds, and waited for.
    bool Kill() { return process_.terminate(true) && process_.wait(60000); }

private:
    qvp::Process process_;
    bool started_ = false;
    int out_ = -1;
};

class PutInPlaceKillTest : public ::testing::Test {
protected:
    void TearDown() override { termtest::DropQuit(); }

    int PicturesInPlace(const TerminalRoot& root) const {
        int n = 0;
        for (int i = 0; i < kPictures; ++i) {
            n += root.tree.read(root.tree.sys("res/s" + std::to_string(i) + ".bmp")) == "BM" + std::to_string(i);
        }
        return n;
    }
    int StagedLeft(const TerminalRoot& root) const { return qvtermtest::StagedLeft(root.tree); }
    int JournalsLeft(const TerminalRoot& root) const {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root.tree.path("Dat/PutInPlace"), ec)) {
            n += e.path().extension() == ".journal";
        }
        return n;
    }

    // The program's next start, up to its logon, which is cancelled.
    void StartAndCancelTheLogon() {
        termtest::Answers answers(driver);
        answers.Dialog([](HWND logon) { qvp::AnswerDialog(logon, IDCANCEL); });
        CQVTerminalApp app;
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
        termtest::DropQuit();
    }

    qvp::HeadlessDriver driver;
};

TEST_F(PutInPlaceKillTest, AKilledPutInPlaceIsWholeOrNothingAtTheNextStartOrLogon) {
    enum class Next { Start, Logon };
    struct Case {
        const char* name;
        std::vector<std::string> point;
        bool signed_skin;
        Next next;
        bool whole;       // the skin in place afterwards; otherwise nothing of it
        int before_next;  // pictures in place right after the kill
    } cases[] = {
        // The stop is asked once per entry unpacked (301), then before each entry is staged.
        {"killed while staging, before the 150th picture", {"stop", std::to_string(kPictures + 1 + 150)}, false,
         Next::Logon, false, 0},
        {"killed once 150 stagings are written", {"staged", "150"}, false, Next::Start, false, 0},
        {"killed once the put-in-place is recorded", {"committed"}, true, Next::Start, true, 0},
        {"killed after 150 renames", {"renamed", "150"}, true, Next::Logon, true, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRoot root;
        qvtest::InstallTree& tree = root.tree;
        const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
        tree.write(tree.sys("Colors.ini"), "[Quote]\nUp=red\nDown=green\n");
        std::vector<qvtermtest::ZipEntry> entries;
        for (int i = 0; i < kPictures; ++i) {
            entries.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
        }
        entries.push_back({"Colors.ini", "[Quote]\nUp=orange\n"});
        if (c.signed_skin) {
            entries.push_back({"QVSock.ini", "[CONNECT]\nSERVER_IP_9=10.0.0.9\n"});  // only signed
        }
        const std::string zip = qvtermtest::MakeZip(tree.sys("1/1/Face.zip"), entries, true);
        if (c.signed_skin) {
            const std::string key = tree.path("keys/signer.pem");
            fs::create_directories(tree.path("keys"));
            ASSERT_EQ(qvtermtest::SignPackage("--new " + key), 0);
            ASSERT_EQ(qvtermtest::SignPackage("--public " + key + " > " + tree.path("Bin/package-key.pub")), 0);
            ASSERT_EQ(qvtermtest::SignPackage("--skin " + key + " " + zip + " 1 9"), 0);
        }

        std::vector<std::string> args = {"skin", zip};
        args.insert(args.end(), c.point.begin(), c.point.end());
        HeldPackage held(program, args);
        ASSERT_EQ(held.Line(120000), "reached\n");
        const int staged = StagedLeft(root);
        EXPECT_GT(staged + PicturesInPlace(root), 0);
        EXPECT_EQ(JournalsLeft(root), 1);
        // A logon while that process lives leaves its put-in-place alone.
        EXPECT_EQ(qvterm::RecoverPutInPlace(), 0);
        EXPECT_EQ(StagedLeft(root), staged);
        ASSERT_TRUE(held.Kill());
        EXPECT_EQ(PicturesInPlace(root), c.before_next) << "as the kill left it";

        if (c.next == Next::Start) {
            StartAndCancelTheLogon();
        } else {
            // The next logon brings another skin.
            const std::string other = qvtermtest::MakeZip(tree.sys("1/2/Face.zip"), {{"Face.xml", "<face/>"}});
            EXPECT_EQ(qvterm::ApplySkinPackage(other), qvterm::PackageOutcome::Applied);
            EXPECT_EQ(tree.read(tree.sys("Face.xml")), "<face/>");
        }
        EXPECT_EQ(PicturesInPlace(root), c.whole ? kPictures : 0);
        char up[32] = {}, serial[32] = {};
        GetPrivateProfileString("Quote", "Up", "", up, sizeof up, tree.sys("Colors.ini").c_str());
        EXPECT_STREQ(up, c.whole ? "orange" : "red");
        GetPrivateProfileString("PACKAGE_SERIAL", "SKIN", "", serial, sizeof serial, tree.sys("Version.ini").c_str());
        EXPECT_STREQ(serial, c.whole && c.signed_skin ? "9" : "") << "recorded with the put-in-place";
        EXPECT_EQ(StagedLeft(root), 0);
        EXPECT_EQ(JournalsLeft(root), 0);
    }
}

// Earlier builds named a staging "<file>.tmp.staged" and kept no journal: what a kill left of
// them goes at the next start, and nothing else does (another process's stagings, a file that
// only looks alike).
TEST_F(PutInPlaceKillTest, AnEarlierBuildsStagingsGoAtTheNextStart) {
    TerminalRoot root;
    qvtest::InstallTree& tree = root.tree;
    const std::string live = std::to_string(::getpid());
    const std::vector<std::string> gone = {"Sys/Colors.ini.tmp.staged", "Sys/res/logo.bmp.tmp.staged",
                                           "Sys/1A/SEC_1A.tmp.staged", "Bin/RunOnce/RunOnce.bat.tmp.staged"};
    const std::vector<std::string> kept = {"Sys/Colors.ini." + live + ".tmp.staged", "Sys/res/notes.tmp.staged.txt",
                                           "Sys/Colors.ini"};
    for (const std::string& name : gone) {
        fs::create_directories(fs::path(tree.path(name)).parent_path());
        tree.write(tree.path(name), "half");
    }
    for (const std::string& name : kept) {
        tree.write(tree.path(name), "[Quote]\nUp=red\n");
    }
    fs::create_directories(tree.path("elsewhere"));
    tree.write(tree.path("elsewhere/Colors.ini.tmp.staged"), "not the program's");
    fs::create_directory_symlink(tree.path("elsewhere"), tree.sys("linked"));

    StartAndCancelTheLogon();

    for (const std::string& name : gone) {
        EXPECT_FALSE(fs::exists(tree.path(name))) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(tree.path(name))) << name;
    }
    EXPECT_TRUE(fs::exists(tree.path("elsewhere/Colors.ini.tmp.staged"))) << "swept through a link";
}

// What an unsigned skin adds is listed with its put-in-place, so that a kill cannot lose it: killed
// half way through its renames, the skin is finished with its list at the next start, and the
// next skin takes all it added away.
TEST_F(PutInPlaceKillTest, WhatAKilledUnsignedSkinAddedIsTakenAwayByTheNextSkin) {
    TerminalRoot root;
    qvtest::InstallTree& tree = root.tree;
    const std::string program = root.InstallProgram(termtest::BuildDir() + "/tests/terminal_put_in_place");
    std::vector<qvtermtest::ZipEntry> entries;
    for (int i = 0; i < kPictures; ++i) {
        entries.push_back({"Sys/res/s" + std::to_string(i) + ".bmp", "BM" + std::to_string(i)});
    }
    const std::string zip = qvtermtest::MakeZip(tree.sys("1/1/Face.zip"), entries, true);
    {
        HeldPackage held(program, {"skin", zip, "renamed", "150"});
        ASSERT_EQ(held.Line(120000), "reached\n");
        ASSERT_TRUE(held.Kill());
    }
    ASSERT_EQ(PicturesInPlace(root), 150);
    StartAndCancelTheLogon();
    EXPECT_EQ(PicturesInPlace(root), kPictures);
    EXPECT_EQ(qvtermtest::ListedAdded(tree.sys("Version.ini")).size(), static_cast<size_t>(kPictures));

    const std::string other = qvtermtest::MakeZip(tree.sys("1/2/Face.zip"), {{"Sys/res/other.bmp", "BM"}});
    EXPECT_EQ(qvterm::ApplySkinPackage(other), qvterm::PackageOutcome::Applied);
    EXPECT_EQ(PicturesInPlace(root), 0) << "what the killed skin added stays";
    EXPECT_EQ(tree.read(tree.sys("res/other.bmp")), "BM");
    EXPECT_EQ(qvtermtest::ListedAdded(tree.sys("Version.ini")).size(), 1u);
    EXPECT_EQ(StagedLeft(root), 0);
    EXPECT_EQ(JournalsLeft(root), 0);
}

}  // namespace

// The program's start-up in a throw-away install root: the settings library bound by name (or
// missing, or lacking an entry point), the logon's outcomes, and the run-once batch, which runs
// only when signed with the package key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"
#include "util/settings_functions.h"
#include "tests/support/package_signing.h"

namespace {

namespace fs = std::filesystem;
using termtest::Answers;
using termtest::Prefs;
using termtest::TerminalRoot;

using qvtest::SignPackage;

// Starts the application object in throw-away install roots and checks each way the start can go
// before a frame is shown, then the run-once batch on its own. The start-up tests build a
// TerminalRoot, queue the expected answers in order, and only then call LoadSettingsLibrary or
// InitInstance, since boxes and dialogs are answered from that script. They finish with
// ExitInstance, which also unbinds the settings. The batch tests keep one root with its keys for
// all their cases and reset the batch, the recorded serial and the key around each case.
class StartUpTest : public ::testing::Test {
protected:
    void TearDown() override { termtest::DropQuit(); }

    qvp::HeadlessDriver driver;
};

TEST_F(StartUpTest, TheSettingsLibraryIsBoundByNameOrTreatedAsMissing) {
    struct Case {
        const char* name;
        Prefs prefs;
        bool bound;
    } cases[] = {
        {"shipped library", Prefs::Real, true},
        {"no library", Prefs::Missing, false},
        {"library lacking GetSettingsHandle", Prefs::LackingExport, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unsetenv("QV_TEST_LACKING_PREFS_CALLED");
        // Built before the application, so that the settings library is looked for in this root.
        TerminalRoot root(c.prefs);
        Answers answers(driver);
        if (!c.bound) {
            // Only a failed binding tells the user something, so the shipped library gets no
            // scripted box.
            answers.Box(IDOK);
        }
        CQVTerminalApp app;
        EXPECT_EQ(app.LoadSettingsLibrary(), c.bound ? TRUE : FALSE);
        EXPECT_EQ(app.SettingsBound(), c.bound);
        // Item 126 serves as the probe: its name comes from the settings store, so it is 开盘价 when
        // bound and empty when not.
        EXPECT_EQ(QV_GetItemNoName(126), c.bound ? "开盘价" : "") << "every read answers its default unbound";
        if (!c.bound) {
            EXPECT_EQ(answers.boxes, std::vector<std::string>{"加载QVPrefs.dll失败！"});
            // The variable was cleared at the top of the round; if it is set now, a library that
            // lacks one entry point was used all the same.
            EXPECT_EQ(std::getenv("QV_TEST_LACKING_PREFS_CALLED"), nullptr) << "an entry point of it was called";
        }
        app.ExitInstance();
        EXPECT_EQ(QV_GetItemNoName(126), "") << "the store is unbound when the library goes";
        EXPECT_EQ(std::getenv("QV_TEST_LACKING_PREFS_CALLED"), nullptr);
    }
}

TEST_F(StartUpTest, CancellingTheLogonEndsTheProgramWithoutAFrame) {
    // A missing library is reported but does not stop the start: the logon still comes, and
    // cancelling it ends the program the same way.
    for (Prefs prefs : {Prefs::Real, Prefs::Missing}) {
        TerminalRoot root(prefs);
        Answers answers(driver);
        if (prefs == Prefs::Missing)
            answers.Box(IDOK);
        // Queued after the box, as the library's failure is told before the logon appears.
        answers.Dialog([](HWND logon) { qvp::AnswerDialog(logon, IDCANCEL); });
        CQVTerminalApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_EQ(FindWindow(kMainFrameClass, nullptr), nullptr) << "the frame is gone";
        // Called by hand because the test never enters the application's run loop.
        app.ExitInstance();
        termtest::DropQuit();
    }
}

// An update whose updater was killed is put back by the updater before the logon: the program
// starts the updater's restart form (its handle, its id, its name) and ends; without such an
// update the logon comes.
TEST_F(StartUpTest, AnInterruptedUpdateGoesToTheUpdaterBeforeTheLogon) {
    for (const bool interrupted : {true, false}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "none");
        TerminalRoot root;
        const std::string record = root.tree.path("patcher-args");
        qvtest::WriteFile(root.tree.path("Bin/QVPatcher"), "#!/bin/sh\necho \"$#:$3\" > '" + record + "'\n");
        fs::permissions(root.tree.path("Bin/QVPatcher"), fs::perms::owner_all);
        // The backup folder exists in both rounds, so the install-under-way file alone decides
        // whether the update counts as interrupted.
        qvtest::WriteFile(root.tree.path("Bin/UpdateBackup/2.0/Sys/a.ini"), "old");
        if (interrupted)
            qvtest::WriteFile(root.tree.path("Bin/UpdateBackup/2.0/install-under-way"), "from 1.0\nto 2.0\n");
        Answers answers(driver);
        bool logon = false;
        // Scripted in the interrupted round too, so that a logon which wrongly appears is noticed
        // through the flag and cancelled.
        answers.Dialog([&logon](HWND d) {
            logon = true;
            qvp::AnswerDialog(d, IDCANCEL);
        });
        CQVTerminalApp app;
        EXPECT_FALSE(app.InitInstance());
        app.ExitInstance();
        termtest::DropQuit();
        EXPECT_EQ(logon, !interrupted);
        if (interrupted) {
            // The stub writes its line once it runs; the deadline is only for a stub that never does.
            for (int i = 0; i < 6000 && qvtest::ReadFile(record).find('\n') == std::string::npos; ++i)
                ::usleep(5000);
            // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
            char exe[4096] = {};
            const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
            ASSERT_GT(n, 0);
            // Three arguments arrived, and the third is the file name of the running executable,
            // here the test program itself.
            EXPECT_EQ(qvtest::ReadFile(record), "3:" + fs::path(exe).filename().string() + "\n");
        } else {
            // Without an interrupted update the updater is not started, so its record never
            // appears.
            EXPECT_FALSE(fs::exists(record));
        }
    }
}

// Holds two key pairs, signer and stranger, of which only the signer's public half is put in the
// program folder as the package key. A batch signed by the stranger therefore has a well-formed
// signature that must still be refused.
class RunOnceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SignPackage("--new " + root.tree.path("signer.pem")), 0);
        ASSERT_EQ(SignPackage("--new " + root.tree.path("stranger.pem")), 0);
        ASSERT_EQ(SignPackage("--public " + root.tree.path("signer.pem") + " > " + root.tree.path("Bin/package-key.pub")), 0);
        ASSERT_TRUE(qvp::CreateDirs(root.tree.path("Bin/RunOnce")));
        // The tests start in the program folder, the place the run-once step has to come back to.
        ASSERT_EQ(::chdir(root.tree.path("Bin").c_str()), 0);
    }
    // Leaves the tree before the root member is destroyed, so the process is not left standing in
    // a removed folder.
    void TearDown() override { (void)::chdir("/"); }

    std::string Batch() const { return root.tree.path("Bin/RunOnce/RunOnce.bat"); }

    TerminalRoot root;
};

// The batch runs only when signed with the package key as a run-once batch of this product (the
// shipped Version.ini's, 1), with a serial above the last batch that ran: it runs once.
TEST_F(RunOnceTest, RunsOnlyWhenSignedAndIsDeletedInEveryCase) {
    struct Case {
        const char* name;
        const char* kind;            // the script's kind; "-": over the bytes alone; nullptr: not signed
        const char* signer;
        const char* product_serial;  // " PRODUCT SERIAL" after the batch
        const char* last;            // [PACKAGE_SERIAL] RUNONCE before; nullptr: none
        const char* changed_after;   // bytes written after signing, or nullptr
        bool remove_key;
        bool runs;
    } cases[] = {
        {"signed with the package key", "--run-once", "signer.pem", " 1 7", nullptr, nullptr, false, true},
        {"not signed", nullptr, nullptr, "", nullptr, nullptr, false, false},
        {"signed with another key", "--run-once", "stranger.pem", " 1 7", nullptr, nullptr, false, false},
        {"changed after signing", "--run-once", "signer.pem", " 1 7", nullptr, "echo changed > ../../changed\n", false,
         false},
        {"no package key in the program folder", "--run-once", "signer.pem", " 1 7", nullptr, nullptr, true, false},
        {"signed over its bytes alone", "-", "signer.pem", "", nullptr, nullptr, false, false},
        {"signed as a skin", "--skin", "signer.pem", " 1 7", nullptr, nullptr, false, false},
        {"signed for another product", "--run-once", "signer.pem", " 2 7", nullptr, nullptr, false, false},
        {"older than the last batch that ran", "--run-once", "signer.pem", " 1 6", "7", nullptr, false, false},
        {"the batch that ran, brought back", "--run-once", "signer.pem", " 1 7", "7", nullptr, false, false},
        {"newer than the last batch that ran", "--run-once", "signer.pem", " 1 7", "6", nullptr, false, true},
        {"over a damaged record of the last", "--run-once", "signer.pem", " 1 7", "6x", nullptr, false, false},
    };
    const std::string version = root.tree.path("Sys/Version.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is the proof that a batch ran; one left by an earlier row would pass for this
        // row's.
        fs::remove(root.tree.path("ran-in"));
        // A null value deletes the key, which gives the rows without an earlier batch a
        // Version.ini that has no recorded serial.
        WritePrivateProfileString("PACKAGE_SERIAL", "RUNONCE", c.last, version.c_str());
        // The batch runs in Bin/RunOnce, so ../../ran-in lands in the root of the tree, and its
        // content names the folder it ran in.
        qvtest::WriteFile(Batch(), "pwd > ../../ran-in\n");
        if (c.kind && std::string(c.kind) == "-") {
            // Made with the right key, but over the batch alone: kind, product and serial are not
            // covered, so it must not count as a run-once signature.
            ASSERT_EQ(qvtest::SignBytesAlone(root.tree.path(c.signer), Batch()), 0);
        } else if (c.kind) {
            // The arguments are kind, key, batch, product and serial, for example --run-once,
            // signer.pem, the batch, 1 and 7.
            ASSERT_EQ(SignPackage(std::string(c.kind) + " " + root.tree.path(c.signer) + " " + Batch() + c.product_serial),
                      0);
        }
        // The signature made above stays beside the new bytes. The new script writes another file,
        // so a run of it shows up as "changed" rather than "ran-in".
        if (c.changed_after)
            qvtest::WriteFile(Batch(), c.changed_after);
        if (c.remove_key)
            fs::rename(root.tree.path("Bin/package-key.pub"), root.tree.path("key.away"));

        // The serial must be strictly greater than the recorded one: 7 after 6 runs, 7 after 7
        // does not. A record of "6x" is not read as 6; the batch is refused.
        EXPECT_EQ(qvterm::RunOnceBatchIfSigned(root.tree.path("Bin")), c.runs);

        EXPECT_EQ(fs::exists(root.tree.path("ran-in")), c.runs);
        EXPECT_FALSE(fs::exists(root.tree.path("changed"))) << "an unsigned change ran";
        if (c.runs) {
            // Compared with the canonical path, since the temporary folder may itself be reached
            // through a link.
            EXPECT_EQ(qvtest::ReadFile(root.tree.path("ran-in")),
                      fs::canonical(root.tree.path("Bin/RunOnce")).string() + "\n")
                << "the batch runs in its own folder";
        }
        char last[32] = {};
        GetPrivateProfileString("PACKAGE_SERIAL", "RUNONCE", "", last, sizeof last, version.c_str());
        // A run stores its serial, 7 in the rows that run. A refusal leaves the record untouched,
        // even the damaged "6x", and creates none where there was none.
        EXPECT_STREQ(last, c.runs ? "7" : c.last ? c.last : "") << "the serial of the batch that ran is kept";
        EXPECT_FALSE(fs::exists(Batch())) << "the batch is deleted";
        EXPECT_FALSE(fs::exists(Batch() + ".sig"));
        char here[4096] = {};
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        // Holds for refused batches as well as for those that ran.
        EXPECT_EQ(fs::path(here), fs::canonical(root.tree.path("Bin"))) << "back in the program folder";
        // The key goes back for the rows that follow, which would otherwise be refused for lack of
        // it.
        if (c.remove_key)
            fs::rename(root.tree.path("key.away"), root.tree.path("Bin/package-key.pub"));
    }
}

TEST_F(RunOnceTest, NoBatchLeavesTheCurrentFolderAlone) {
    // A folder other than Bin, so that a needless change into the program folder would be seen.
    ASSERT_EQ(::chdir(root.tree.path("Sys").c_str()), 0);
    EXPECT_FALSE(qvterm::RunOnceBatchIfSigned(root.tree.path("Bin")));
    char here[4096] = {};
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(fs::path(here), fs::canonical(root.tree.path("Sys")));
}

}  // namespace

// The program itself, run as a process in a temporary install tree: a whole install ending in
// the restarted terminal, a refused command line, and an updater killed while installing, whose
// tree the next run puts back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "patcher/installer.h"
#include "patcher/tests/patcher_fixture.h"
#include "platform/sys/profile.h"
#include "tests/peers/peer_control.h"

namespace {

using qvpatchtest::DummyTerminal;
using qvpatchtest::Entry;
using qvpatchtest::Tree;
using qvpatchtest::WaitUntil;

// Starts the program from the tree's program folder, handing it the terminal's pidfd.
bool StartPatcher(qvp::Process& patcher, const Tree& tree, std::vector<std::string> args, int inherit = -1) {
    char here[4096] = {};
    if (!::getcwd(here, sizeof here) || ::chdir(tree.bin().c_str()) != 0)
        return false;
    const int fds[] = {inherit};
    const bool started = qvtest::StartPeer(patcher, qvtest::BinDir() + "/QVPatcher", args,
                                           inherit >= 0 ? std::span<const int>(fds) : std::span<const int>());
    return ::chdir(here) == 0 && started;
}

// Starts the install of version 2.0 as the terminal would, handing on a pidfd of terminal.
bool StartInstall(qvp::Process& patcher, const Tree& tree, const DummyTerminal& terminal) {
    const int handle = terminal.Handle();
    const bool started =
        StartPatcher(patcher, tree, {std::to_string(handle), std::to_string(terminal.pid()), "2.0", "QVTerminal"}, handle);
    qvp::CloseProcessHandle(handle);
    return started;
}

TEST(PatcherProgram, InstallsAndStartsTheNewTerminal) {
    Tree tree;
    tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
    tree.Write("Sys/a.ini", "old a");
    tree.MakePackage("2.0", {{"Bin/QVTerminal", tree.ProgramScript("started", "new"), 0755},
                             {"Sys/a.ini", "new a"},
                             {"Sys/new/b.ini", "b"}});
    DummyTerminal terminal(tree, "terminal");
    qvp::Process patcher;
    ASSERT_TRUE(StartInstall(patcher, tree, terminal));
    ASSERT_TRUE(patcher.wait(60000));
    EXPECT_TRUE(terminal.Ended(30000));
    EXPECT_TRUE(terminal.GotTerm());
    EXPECT_EQ(tree.Read("Sys/a.ini"), "new a");
    EXPECT_EQ(tree.Read("Sys/new/b.ini"), "b");
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "new 0 \n"; })) << tree.Read("started");
}

TEST(PatcherProgram, RefusesToOpenAFileOrAMissingHandle) {
    Tree tree;
    tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
    tree.MakePackage("2.0", {{"Sys/a.ini", "new a"}});
    const auto before = tree.Snapshot();
    DummyTerminal terminal(tree, "terminal");
    const std::vector<std::vector<std::string>> refused = {
        {tree.path("Bin/QVTerminal")},
        // A descriptor number that is no handle of the terminal (the test's standard input).
        {"0", std::to_string(terminal.pid()), "2.0", "QVTerminal"},
        {"0", std::to_string(terminal.pid()), "QVTerminal"},
    };
    for (const auto& args : refused) {
        qvp::Process patcher;
        ASSERT_TRUE(StartPatcher(patcher, tree, args));
        ASSERT_TRUE(patcher.wait(60000));
    }
    EXPECT_FALSE(tree.Exists("started")) << "nothing was run";
    EXPECT_EQ(tree.Snapshot(), before);
    EXPECT_FALSE(terminal.Ended(0));
}

// Stops process (SIGSTOP) and waits until the stop has reached every thread of it, or until it
// has ended: it then changes nothing more until it is killed or continued.
bool StopWhole(qvp::Process& process) {
    // Not yet reaped, a child keeps its id, so kill and waitid name no other process.
    const auto pid = static_cast<pid_t>(process.pid());
    if (process.wait(0))
        return true;
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    return WaitUntil([pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT | WNOHANG) == 0 &&
               info.si_pid == pid;
    });
}

// Installs a package of small files and one big one in tree and kills the updater while it is
// installing: whether it was. Once the marker shows the updater is stopped, and killed stopped,
// so the kill lands where it was found (marker there: installing), however the machine
// schedules the two. It keeps the priority it was started with: lowered, on a busy machine it
// waited most of a minute for its turn before reaching the marker.
bool KillWhileInstalling(Tree& tree) {
    tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "Data/f" + std::to_string(i) + ".txt";
        if (i % 2 == 0)
            tree.Write(name, "old " + std::to_string(i));
        entries.push_back({name, "new " + std::to_string(i)});
        if (i == 10)
            entries.push_back({"Data/big.bin", std::string(64 << 20, '\0')});
    }
    tree.MakePackage("2.0", entries);
    DummyTerminal terminal(tree, "terminal");
    qvp::Process patcher;
    EXPECT_TRUE(StartInstall(patcher, tree, terminal));
    // The terminal ends by itself, as it does after starting the updater.
    terminal.Kill();
    const std::string marker = Tree::Backup("2.0", "install-under-way");
    EXPECT_TRUE(WaitUntil([&] { return tree.Exists(marker) || patcher.wait(0); })) << "the install never began";
    EXPECT_TRUE(StopWhole(patcher)) << "the updater did not stop";
    const bool installing = tree.Exists(marker);
    patcher.terminate(true);
    EXPECT_TRUE(patcher.wait(30000));
    return installing;
}

// An updater killed while installing leaves whole files and its marker; the tree is put back
// by the next install, or by the restart form that the terminal runs when it finds the marker
// at start, which then starts the terminal.
TEST(PatcherProgram, KilledWhileInstallingLeavesWholeFilesThatTheNextRunRestores) {
    for (const bool by_restart : {false, true}) {
        SCOPED_TRACE(by_restart ? "restart form" : "next install");
        // A kill that came after the install ended checks nothing: it is made again.
        std::unique_ptr<Tree> made;
        bool killed = false;
        for (int attempt = 0; attempt < 5 && !killed && !HasFailure(); ++attempt) {
            made = std::make_unique<Tree>();
            killed = KillWhileInstalling(*made);
        }
        ASSERT_TRUE(killed) << "every kill came after the install ended";
        Tree& tree = *made;

        for (int i = 0; i < 20; ++i) {
            const std::string name = "Data/f" + std::to_string(i) + ".txt";
            const std::string now = tree.Exists(name) ? tree.Read(name) : "<none>";
            const std::string old = i % 2 == 0 ? "old " + std::to_string(i) : "<none>";
            EXPECT_TRUE(now == old || now == "new " + std::to_string(i)) << name << ": " << now;
        }
        if (tree.Exists("Data/big.bin")) {
            EXPECT_EQ(std::filesystem::file_size(tree.path("Data/big.bin")), 64u << 20);
        }

        if (by_restart) {
            DummyTerminal again(tree, "again");
            const int handle = again.Handle();
            qvp::Process recover;
            ASSERT_TRUE(StartPatcher(recover, tree, {std::to_string(handle), std::to_string(again.pid()), "QVTerminal"},
                                     handle));
            qvp::CloseProcessHandle(handle);
            ASSERT_TRUE(recover.wait(60000));
            EXPECT_TRUE(again.Ended(30000));
            EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << tree.Read("started");
        } else {
            // The next run (of another version) first puts the interrupted one back.
            tree.MakePackage("3.0", {{"Sys/v3.txt", "three"}});
            DummyTerminal again(tree, "again");
            qvpatch::CInstaller next(qvpatchtest::SetupFor(tree, again, "3.0"));
            ASSERT_TRUE(next.Start());
            ASSERT_TRUE(next.Join(60000));
            EXPECT_EQ(next.Snapshot().outcome, qvpatch::Outcome::Installed);
            EXPECT_EQ(tree.Read("Sys/v3.txt"), "three");
        }
        for (int i = 0; i < 20; ++i) {
            const std::string name = "Data/f" + std::to_string(i) + ".txt";
            if (i % 2 == 0) {
                EXPECT_EQ(tree.Read(name), "old " + std::to_string(i)) << name;
            } else {
                EXPECT_FALSE(tree.Exists(name)) << name;
            }
        }
        EXPECT_FALSE(tree.Exists("Data/big.bin"));
        EXPECT_FALSE(tree.Exists(Tree::Backup("2.0", "install-under-way")));
    }
}

}  // namespace

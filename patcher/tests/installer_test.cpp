// The install on the worker, on a temporary tree and a dummy terminal: what a clean install
// leaves, what is refused before anything changes, how failures restore the backup, and how
// the terminal is ended.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "patcher/installer.h"
#include "patcher/tests/patcher_fixture.h"
#include "platform/sys/profile.h"

namespace {

namespace fs = std::filesystem;

using qvpatch::CInstaller;
using qvpatch::FileStep;
using qvpatch::Outcome;
using qvpatchtest::DummyTerminal;
using qvpatchtest::Entry;
using qvpatchtest::Tree;
using qvpatchtest::WaitUntil;

std::string IniVersion(const Tree& tree) {
    char buf[64] = {};
    GetPrivateProfileString("SYSTEM", "VERSION", "", buf, sizeof buf, tree.path("Sys/Version.ini").c_str());
    return buf;
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
        tree.Write("Bin/libQVCore.so", "old core", 0755);
        tree.Write("Sys/a.ini", "old a");
    }

    // Runs the install of version to its end against terminal; fault may fail steps.
    qvpatch::Progress Install(DummyTerminal& terminal, const std::string& version = "2.0",
                              std::function<bool(FileStep, const std::string&)> fault = nullptr) {
        qvpatch::InstallSetup setup = qvpatchtest::SetupFor(tree, terminal, version);
        setup.fault = std::move(fault);
        installer = std::make_unique<CInstaller>(std::move(setup));
        EXPECT_TRUE(installer->Start());
        EXPECT_TRUE(installer->Join(60000));
        return installer->Snapshot();
    }

    std::vector<Entry> NewVersion() const {
        return {
            {"Bin/", "", 0755},
            {"Bin/QVTerminal", tree.ProgramScript("started", "new"), 0755},
            {"Bin/libQVCore.so", "new core", 0644},  // keeps the installed file's 0755
            {"Sys/a.ini", "new a"},
            {"Data/new/", ""},
            {"Data/new/tool", "new tool", 04750},  // no set-id bit on disk
            {"Data/new/plain.txt", "plain", 0},    // no Unix attributes: 0644
        };
    }

    Tree tree;
    std::unique_ptr<CInstaller> installer;
};

TEST_F(InstallerTest, ACleanInstallReplacesAddsKeepsModesAndStartsTheNewProgram) {
    tree.MakePackage("2.0", NewVersion());
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p = Install(terminal);
    EXPECT_EQ(p.outcome, Outcome::Installed) << p.status;
    EXPECT_EQ(p.position, 7u);
    EXPECT_EQ(p.count, 7u);
    EXPECT_TRUE(terminal.Ended(30000));
    EXPECT_TRUE(terminal.GotTerm());

    EXPECT_EQ(tree.Read("Bin/QVTerminal"), tree.ProgramScript("started", "new"));
    EXPECT_EQ(tree.Read("Bin/libQVCore.so"), "new core");
    EXPECT_EQ(tree.Mode("Bin/libQVCore.so"), 0755u);
    EXPECT_EQ(tree.Read("Sys/a.ini"), "new a");
    EXPECT_EQ(tree.Read("Data/new/tool"), "new tool");
    EXPECT_EQ(tree.Mode("Data/new/tool"), 0750u);
    EXPECT_EQ(tree.Mode("Data/new/plain.txt"), 0644u);
    EXPECT_EQ(IniVersion(tree), "2.0");
    // The new program, started with no arguments at all.
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "new 0 \n"; })) << tree.Read("started");

    // The old files stay in the backup; the marker is gone; nothing temporary is left.
    EXPECT_EQ(tree.Read("Update/Backup/2.0/Sys/a.ini"), "old a");
    EXPECT_EQ(tree.Mode("Update/Backup/2.0/Bin/libQVCore.so"), 0755u);
    EXPECT_FALSE(tree.Exists("Update/Backup/2.0/Data/new/tool"));
    EXPECT_FALSE(tree.Exists("Update/Backup/2.0/install-under-way"));
    for (const auto& [name, bytes] : tree.Snapshot()) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

TEST_F(InstallerTest, AnEarlierBackupOfTheSameVersionIsMovedAside) {
    tree.Write("Update/Backup/2.0/Sys/a.ini", "an earlier run's copy");
    tree.MakePackage("2.0", NewVersion());
    DummyTerminal terminal(tree, "terminal");
    EXPECT_EQ(Install(terminal).outcome, Outcome::Installed);
    EXPECT_EQ(tree.Read("Update/Backup/2.0.1/Sys/a.ini"), "an earlier run's copy");
    EXPECT_EQ(tree.Read("Update/Backup/2.0/Sys/a.ini"), "old a");
}

TEST_F(InstallerTest, AnOemInstallationKeepsItsOwnConfigurationButGetsTheVersion) {
    tree.Write("Sys/Version.ini", "[SYSTEM]\nVERSION=1.0\nISOEM=1\n");
    tree.Write("Sys/MainMenu.dat", "oem menu");
    tree.Write("Sys/Assistant.ini", "oem assistant");
    tree.MakePackage("2.0", {{"Sys/MainMenu.dat", "menu"},
                             {"Sys/VERSION.INI", "[SYSTEM]\nVERSION=9.9\nISOEM=0\n"},
                             {"Sys/assistant.ini", "assistant"},
                             {"Sys/res/sys_main_icon.ico", "icon"},
                             {"Sys/other.xml", "other"}});
    DummyTerminal terminal(tree, "terminal");
    EXPECT_EQ(Install(terminal).outcome, Outcome::Installed);
    EXPECT_EQ(tree.Read("Sys/MainMenu.dat"), "oem menu");
    EXPECT_EQ(tree.Read("Sys/Assistant.ini"), "oem assistant");
    EXPECT_FALSE(tree.Exists("Sys/res/sys_main_icon.ico"));
    EXPECT_EQ(tree.Read("Sys/other.xml"), "other");
    EXPECT_EQ(IniVersion(tree), "2.0");
    char oem[8] = {};
    GetPrivateProfileString("SYSTEM", "ISOEM", "", oem, sizeof oem, tree.path("Sys/Version.ini").c_str());
    EXPECT_STREQ(oem, "1");
}

TEST_F(InstallerTest, APackageOfFoldersOnlyRunsThroughAllEntries) {
    tree.MakePackage("2.0", {{"Data/", ""}, {"Data/empty/", ""}, {"Logs/", ""}});
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p = Install(terminal);
    EXPECT_EQ(p.outcome, Outcome::Installed);
    EXPECT_EQ(p.position, 3u);
    EXPECT_TRUE(fs::is_directory(tree.path("Data/empty")));
    EXPECT_TRUE(fs::is_directory(tree.path("Logs")));
    EXPECT_EQ(IniVersion(tree), "2.0");
}

TEST_F(InstallerTest, ABadPackageIsRefusedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string signer;
        bool truncate = false;
    };
    const std::vector<Entry> good = {{"Sys/a.ini", "new a"}};
    const Case cases[] = {
        {"unsigned", good, ""},
        {"signed by another key", good, "stranger.pem"},
        {"cut after signing", good, "signer.pem", true},
        {"parent folder", {{"Sys/a.ini", "x"}, {"../x", "x"}}, "signer.pem"},
        {"absolute", {{"/etc/x", "x"}}, "signer.pem"},
        {"drive", {{"C:\\x", "x"}}, "signer.pem"},
        {"parent inside", {{"a/../../x", "x"}}, "signer.pem"},
        {"empty component", {{"Sys//a.ini", "x"}}, "signer.pem"},
        {"symbolic link", {{"Sys/a.ini", "x"}, {"Bin/link", "/etc/passwd", 0, true}}, "signer.pem"},
    };
    const auto before = tree.Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.MakePackage("2.0", c.entries, c.signer);
        if (c.truncate)
            fs::resize_file(tree.Package("2.0"), fs::file_size(tree.Package("2.0")) - 10);
        DummyTerminal terminal(tree, "terminal");
        const qvpatch::Progress p = Install(terminal);
        EXPECT_EQ(p.outcome, Outcome::Refused);
        EXPECT_EQ(p.status, CInstaller::kUnpackFailed);
        EXPECT_FALSE(terminal.Ended(0)) << "the terminal must keep running";
        EXPECT_FALSE(terminal.GotTerm());
        EXPECT_EQ(tree.Snapshot(), before);
        EXPECT_FALSE(tree.Exists("Update/Backup"));
    }
    fs::remove(tree.Package("2.0"));
    DummyTerminal terminal(tree, "terminal");
    EXPECT_EQ(Install(terminal).outcome, Outcome::Refused) << "no package at all";
}

TEST_F(InstallerTest, AFailedBackupInstallsNothingAndStartsTheOldProgram) {
    tree.MakePackage("2.0", NewVersion());
    const auto before = tree.Snapshot();
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p =
        Install(terminal, "2.0", [](FileStep step, const std::string& name) { return step == FileStep::Backup && name == "Sys/a.ini"; });
    EXPECT_EQ(p.outcome, Outcome::BackupFailed);
    EXPECT_EQ(p.status, CInstaller::kBackupFailed);
    auto after = tree.Snapshot();
    after.erase("started");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; }));
}

TEST_F(InstallerTest, AFailedEntryRestoresTheReplacedFilesAndRemovesTheAddedOnes) {
    tree.MakePackage("2.0", NewVersion());
    const auto before = tree.Snapshot();
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p = Install(terminal, "2.0", [](FileStep step, const std::string& name) {
        return step == FileStep::Install && name == "Data/new/plain.txt";  // the last entry: all others are in
    });
    EXPECT_EQ(p.outcome, Outcome::Restored);
    EXPECT_EQ(p.status, CInstaller::kRestored);
    auto after = tree.Snapshot();
    // Folders the package made stay, empty.
    EXPECT_EQ(after.erase("Data/new"), 1u);
    EXPECT_EQ(after.erase("Data"), 1u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(IniVersion(tree), "1.0");
    EXPECT_FALSE(tree.Exists("Update/Backup/2.0/install-under-way"));
}

TEST_F(InstallerTest, ARestoreThatFailsSaysSoAndKeepsItsMarker) {
    tree.MakePackage("2.0", NewVersion());
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p = Install(terminal, "2.0", [](FileStep step, const std::string& name) {
        return (step == FileStep::Install && name == "Data/new/plain.txt") ||
               (step == FileStep::Restore && name == "Sys/a.ini");
    });
    EXPECT_EQ(p.outcome, Outcome::PartlyRestored);
    EXPECT_EQ(p.status, CInstaller::kPartlyRestored);
    EXPECT_EQ(tree.Read("Bin/libQVCore.so"), "old core") << "the others still come back";
    EXPECT_FALSE(tree.Exists("Data/new/tool"));
    EXPECT_TRUE(tree.Exists("Update/Backup/2.0/install-under-way"));
}

TEST_F(InstallerTest, ANewProgramThatCannotStartBringsTheOldVersionBack) {
    std::vector<Entry> entries = NewVersion();
    entries[1].bytes = std::string("\x7f" "garbage, no program", 20);
    tree.MakePackage("2.0", entries);
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p = Install(terminal);
    EXPECT_EQ(p.outcome, Outcome::Restored);
    EXPECT_EQ(tree.Read("Bin/QVTerminal"), tree.ProgramScript("started", "old"));
    EXPECT_EQ(tree.Read("Sys/a.ini"), "old a");
    EXPECT_FALSE(tree.Exists("Data/new/tool"));
    EXPECT_EQ(IniVersion(tree), "1.0");
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; }));
}

TEST_F(InstallerTest, CancelIsRefusedWhileFilesAreInstalled) {
    tree.MakePackage("2.0", NewVersion());
    DummyTerminal terminal(tree, "terminal");
    std::vector<bool> answers;
    const qvpatch::Progress p = Install(terminal, "2.0", [&](FileStep step, const std::string&) {
        if (step == FileStep::Install)
            answers.push_back(installer->Cancel());
        return false;
    });
    EXPECT_EQ(p.outcome, Outcome::Installed);
    EXPECT_EQ(answers, std::vector<bool>(7, false));
    EXPECT_EQ(IniVersion(tree), "2.0");
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "new 0 \n"; }));
}

TEST_F(InstallerTest, CancelWhileBackingUpStopsBeforeAnythingIsInstalled) {
    tree.MakePackage("2.0", NewVersion());
    const auto before = tree.Snapshot();
    DummyTerminal terminal(tree, "terminal");
    bool answer = false;
    const qvpatch::Progress p = Install(terminal, "2.0", [&](FileStep step, const std::string&) {
        if (step == FileStep::Backup)
            answer = installer->Cancel();
        return false;
    });
    EXPECT_TRUE(answer);
    EXPECT_EQ(p.outcome, Outcome::Cancelled);
    EXPECT_EQ(tree.Snapshot(), before);
    EXPECT_TRUE(terminal.Ended(30000)) << "the terminal was already ended";
}

TEST(EndThroughHandle, TermFirstThenKillAndNothingForAnEndedProcess) {
    Tree tree;
    {
        DummyTerminal obeying(tree, "obeying");
        qvpatch::EndThroughHandle(obeying.Handle(), obeying.pid(), 20, 5000);
        EXPECT_TRUE(obeying.Ended(30000));
        EXPECT_TRUE(obeying.GotTerm());
    }
    {
        DummyTerminal stubborn(tree, "stubborn", false);
        const int handle = stubborn.Handle();
        qvpatch::EndThroughHandle(handle, stubborn.pid(), 20, 100);
        qvp::CloseProcessHandle(handle);
        EXPECT_TRUE(stubborn.Ended(30000));
        EXPECT_EQ(stubborn.ExitCode(), 128u + 9u) << "ended by SIGKILL";
    }
    {
        // The handle of an ended process, with the id of a running one (as after reuse).
        qvp::Process gone;
        ASSERT_TRUE(gone.start("/bin/true", {}));
        const int handle = qvp::OpenProcessHandle(gone.pid());
        ASSERT_TRUE(gone.wait(30000));
        DummyTerminal other(tree, "other");
        qvpatch::EndThroughHandle(handle, other.pid(), 20, 20);
        qvp::CloseProcessHandle(handle);
        EXPECT_FALSE(other.Ended(0));
        EXPECT_FALSE(other.GotTerm());
    }
}

}  // namespace

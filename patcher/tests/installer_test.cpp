// The install on the worker, on a temporary tree and a dummy terminal: what a clean install
// leaves, what is refused before anything changes, how failures restore the backup, and how
// the terminal is ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "patcher/installer.h"
#include "patcher/tests/patcher_fixture.h"
#include "platform/sys/package_signature.h"
#include "platform/sys/profile.h"
#include "tests/support/fifo_reader.h"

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
    EXPECT_EQ(tree.Read(Tree::Backup("2.0", "Sys/a.ini")), "old a");
    EXPECT_EQ(tree.Mode(Tree::Backup("2.0", "Bin/libQVCore.so")), 0755u);
    EXPECT_FALSE(tree.Exists(Tree::Backup("2.0", "Data/new/tool")));
    EXPECT_FALSE(tree.Exists(Tree::Backup("2.0", "install-under-way")));
    for (const auto& [name, bytes] : tree.Snapshot()) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

TEST_F(InstallerTest, AnEarlierBackupOfTheSameVersionIsMovedAside) {
    tree.Write(Tree::Backup("2.0", "Sys/a.ini"), "an earlier run's copy");
    tree.MakePackage("2.0", NewVersion());
    DummyTerminal terminal(tree, "terminal");
    EXPECT_EQ(Install(terminal).outcome, Outcome::Installed);
    EXPECT_EQ(tree.Read(Tree::Backup("2.0.1", "Sys/a.ini")), "an earlier run's copy");
    EXPECT_EQ(tree.Read(Tree::Backup("2.0", "Sys/a.ini")), "old a");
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

// A release's Version.ini never erases nor lowers what the logon packages recorded here: the
// serials of the packages applied (so that no older or the same signed package applies again) and
// the versions of the files the refresh packages brought (so that the last one does not put its
// file back over the release's). A serial is read as the terminal reads it.
TEST_F(InstallerTest, ARereleasedVersionIniNeverErasesNorLowersWhatTheLogonPackagesRecorded) {
    struct Row {
        const char* section;
        const char* key;
        const char* installed;  // nullptr: none
        const char* release;    // nullptr: none
        const char* after;      // nullptr: none
        const char* what;
    };
    const std::vector<std::vector<Row>> releases = {
        {
            {"PACKAGE_SERIAL", "SKIN", "12", "2", "12", "the release's older serial loses"},
            {"PACKAGE_SERIAL", "REFRESH", "7", "40", "40", "a newer one stands"},
            {"PACKAGE_SERIAL", "RUNONCE", "3", nullptr, "3", "one the release does not name is kept"},
            {"FILE_VERTION", "FILE0", "5.0.3", nullptr, "5.0.3", "a version the release does not name is kept"},
            {"FILE_VERTION", "FILE1", "2.10", "2.9", "2.10", "an older version loses"},
            {"FILE_VERTION", "FILE2", "1.0", "1.0.1", "1.0.1", "a newer one stands"},
            {"FILE_VERTION", "FILE3", "4", "", "4", "an empty one erases nothing"},
            {"FILE_VERTION", "FILE4", "", nullptr, "", "a file copied without a version stays recorded"},
            {"FILE_VERTION", "FILE5", nullptr, "6", "6", "the release's own record"},
            {"SKIN_ADDED", "Sys/res/a.bmp", "0f1e", nullptr, "0f1e", "what the last skin added stays listed"},
            {"SKIN_ADDED", "Sys/res/b.bmp", "0f1e", "9a9a", "0f1e", "as it was listed"},
        },
        {
            {"PACKAGE_SERIAL", "SKIN", "12", "12x", "12", "a release's damaged serial is none"},
            {"PACKAGE_SERIAL", "REFRESH", "7x", "40", "7x", "a damaged record stays until it is mended"},
            {"PACKAGE_SERIAL", "RUNONCE", "3", "18446744073709551616", "3", "past 2^64 is no serial"},
        },
    };
    for (const std::vector<Row>& rows : releases) {
        std::string installed = "[SYSTEM]\nVERSION=1.0\n", release = "[SYSTEM]\nVERSION=9.9\nProductID=17\n";
        for (const Row& r : rows) {
            if (r.installed)
                installed += std::string("[") + r.section + "]\n" + r.key + "=" + r.installed + "\n";
            if (r.release)
                release += std::string("[") + r.section + "]\n" + r.key + "=" + r.release + "\n";
        }
        tree.Write("Sys/Version.ini", installed);
        tree.MakePackage("2.0", {{"Sys/VERSION.INI", release}});
        DummyTerminal terminal(tree, "terminal");
        EXPECT_EQ(Install(terminal).outcome, Outcome::Installed);
        const std::string ini = tree.path("Sys/Version.ini");
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            char value[32] = {};
            GetPrivateProfileString(r.section, r.key, "<none>", value, sizeof value, ini.c_str());
            EXPECT_STREQ(value, r.after ? r.after : "<none>") << r.section << " " << r.key;
        }
        EXPECT_EQ(IniVersion(tree), "2.0");
        char product[8] = {};
        GetPrivateProfileString("SYSTEM", "ProductID", "", product, sizeof product, ini.c_str());
        EXPECT_STREQ(product, "17") << "the rest is the release's";
        installer.reset();
        fs::remove_all(tree.path("Bin/UpdateBackup"));
    }
}

// A record that cannot be read whole may hide serials the release's Version.ini would lower: read
// as the terminal reads it, it stays as it is, still refusing signed packages until it is mended,
// and gets only the version; the rest of the release goes in.
TEST_F(InstallerTest, AVersionIniThatCannotBeReadWholeIsKeptAsItIs) {
    const std::string hidden = "\xEF\xBB\xBF[PACKAGE_SERIAL]\nSKIN=12\n";
    tree.Write("Sys/Version.ini", hidden + "[SYSTEM]\nVERSION=1.0\nProductID=17\n");
    tree.MakePackage("2.0", {{"Sys/VERSION.INI", "[SYSTEM]\nVERSION=9.9\nProductID=17\n"}, {"Sys/a.ini", "new a"}});
    DummyTerminal terminal(tree, "terminal");
    EXPECT_EQ(Install(terminal).outcome, Outcome::Installed);
    EXPECT_EQ(tree.Read("Sys/a.ini"), "new a");
    EXPECT_EQ(IniVersion(tree), "2.0");
    EXPECT_EQ(tree.Read("Sys/Version.ini"), hidden + "[SYSTEM]\nVERSION=2.0\nProductID=17\n");
    const qvp::AppliedSerial skin = qvp::ReadAppliedSerial(tree.path("Sys/Version.ini"), qvp::PackageKind::Skin);
    EXPECT_FALSE(skin.whole) << "the next logon would apply any signed skin";
}

// A terminal of the tree that the updater did not end (another session's, another machine's)
// records a logon package while the update installs: it writes under the tree's record lock, as
// the terminal does, and waits for the updater, so that its entry is neither lost to the release's
// Version.ini nor to the one a failed install's restore puts back.
TEST_F(InstallerTest, ARecordWrittenWhileTheUpdateInstallsIsKept) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the install fails and is restored" : "installed");
        tree.Write("Sys/Version.ini", "[SYSTEM]\nVERSION=1.0\n[PACKAGE_SERIAL]\nSKIN=8\n");
        const std::string lock = tree.path(std::string("Dat/PutInPlace/") + qvp::kRecordLockName);
        fs::create_directories(tree.path("Dat/PutInPlace"));
        tree.MakePackage("2.0", {{"Sys/Version.ini", "[SYSTEM]\nVERSION=9.9\nProductID=17\n"}, {"Sys/a.ini", "new a"}});
        enum { kNotYet, kWaiting, kWritten };
        std::atomic<int> writer{kNotYet};
        std::unique_ptr<std::thread> terminal_writes;
        DummyTerminal terminal(tree, "terminal");
        const qvpatch::Progress p = Install(terminal, "2.0", [&](FileStep step, const std::string& name) {
            if (step == FileStep::Install && !terminal_writes) {
                terminal_writes = std::make_unique<std::thread>([&] {
                    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                        writer = kWaiting;
                        ::flock(fd, LOCK_EX);
                    }
                    WritePrivateProfileString("PACKAGE_SERIAL", "SKIN", "9", tree.path("Sys/Version.ini").c_str());
                    ::close(fd);
                    writer = kWritten;
                });
                EXPECT_TRUE(WaitUntil([&] { return writer != kNotYet; }));
                EXPECT_EQ(writer, kWaiting) << "written while the update installs";
            }
            return fails && step == FileStep::Install && name == "Sys/a.ini";
        });
        ASSERT_TRUE(terminal_writes);
        terminal_writes->join();
        EXPECT_EQ(p.outcome, fails ? Outcome::Restored : Outcome::Installed);
        const std::string ini = tree.path("Sys/Version.ini");
        char serial[16] = {};
        GetPrivateProfileString("PACKAGE_SERIAL", "SKIN", "<none>", serial, sizeof serial, ini.c_str());
        EXPECT_STREQ(serial, "9");
        EXPECT_EQ(IniVersion(tree), fails ? "1.0" : "2.0");
        installer.reset();
        fs::remove_all(tree.path("Bin/UpdateBackup"));
    }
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
        EXPECT_FALSE(tree.Exists("Bin/UpdateBackup"));
    }
    fs::remove(tree.Package("2.0"));
    DummyTerminal terminal(tree, "terminal");
    EXPECT_EQ(Install(terminal).outcome, Outcome::Refused) << "no package at all";
    // A FIFO at the package's name is refused as it stands, not waited on.
    ASSERT_EQ(::mkfifo(tree.Package("2.0").c_str(), 0600), 0);
    qvpatch::Progress p;
    EXPECT_TRUE(qvtest::ReturnsPromptlyBesideFifo([&] { p = Install(terminal); }, tree.Package("2.0")))
        << "the updater waited on the FIFO";
    EXPECT_EQ(p.outcome, Outcome::Refused);
    EXPECT_FALSE(terminal.GotTerm());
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
    EXPECT_FALSE(tree.Exists(Tree::Backup("2.0", "install-under-way")));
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
    EXPECT_TRUE(tree.Exists(Tree::Backup("2.0", "install-under-way")));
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

// A Cancel taken while the backup is made stops the update before anything is installed, also
// one taken at the package's last file, after which the backup has only its flush to go.
TEST_F(InstallerTest, CancelWhileBackingUpStopsBeforeAnythingIsInstalled) {
    for (const char* at : {"Bin/QVTerminal", "Sys/a.ini"}) {
        SCOPED_TRACE(at);
        tree.MakePackage("2.0",
                         {{"Bin/QVTerminal", tree.ProgramScript("started", "new"), 0755}, {"Sys/a.ini", "new a"}});
        const auto before = tree.Snapshot();
        DummyTerminal terminal(tree, "terminal");
        bool answer = false;
        const qvpatch::Progress p = Install(terminal, "2.0", [&](FileStep step, const std::string& name) {
            if (step == FileStep::Backup && name == at)
                answer = installer->Cancel();
            return false;
        });
        EXPECT_TRUE(answer);
        EXPECT_EQ(p.outcome, Outcome::Cancelled);
        EXPECT_TRUE(terminal.Ended(30000)) << "the terminal was already ended";
        EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << "and is started again";
        auto after = tree.Snapshot();
        after.erase("started");
        EXPECT_EQ(after, before);
        EXPECT_EQ(IniVersion(tree), "1.0");
        fs::remove(tree.path("started"));
        installer.reset();
    }
}

// A Cancel while the terminal is being ended sends it no signal. A terminal that then ends by
// itself, as it does after starting the updater, is started again, also when it ends after the
// updater's waits ran out (and the updater has ended), and later than end_wait_ms after the Cancel
// while the wait the Cancel cut short would still have run; one that goes on running past that is
// left alone, never started twice.
TEST_F(InstallerTest, CancelWhileTheTerminalEndsLeavesItRunning) {
    enum class Ends { InTheWait, AfterTheUpdater, PastEndWait, Never };
    struct Case {
        const char* what;
        bool cancel_first;  // the Cancel before the updater's first wait ran out, for certain
        uint32_t wait_ms;
        uint32_t end_wait_ms;
        Ends ends;  // when the terminal ends by itself, after the Cancel
    } cases[] = {
        {"it ends during the first wait", false, 60000, 15000, Ends::InTheWait},
        {"it ends after the waits ran out", true, 50, 15000, Ends::AfterTheUpdater},
        {"it ends past end_wait_ms, within the wait the Cancel cut short", false, 60000, 200, Ends::PastEndWait},
        {"it goes on running", true, 50, 200, Ends::Never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.MakePackage("2.0", NewVersion());
        const auto before = tree.Snapshot();
        DummyTerminal terminal(tree, "terminal");
        qvpatch::InstallSetup setup = qvpatchtest::SetupFor(tree, terminal);
        setup.wait_ms = c.wait_ms;
        setup.end_wait_ms = c.end_wait_ms;
        installer = std::make_unique<CInstaller>(std::move(setup));
        if (c.cancel_first) {
            EXPECT_TRUE(installer->Cancel());
            ASSERT_TRUE(installer->Start());
        } else {
            ASSERT_TRUE(installer->Start());
            ASSERT_TRUE(WaitUntil([&] { return installer->Snapshot().status == "正在关闭系统，请耐心等待 ... ..."; }));
            EXPECT_TRUE(installer->Cancel());
        }
        if (c.ends == Ends::InTheWait)
            terminal.Kill();
        // The updater ends at once, long before a terminal ending later does: what it left behind
        // starts the terminal once it ends.
        ASSERT_TRUE(installer->Join(8000)) << "the updater still waited for the terminal after the Cancel";
        EXPECT_EQ(installer->Snapshot().outcome, Outcome::Cancelled);
        EXPECT_FALSE(terminal.GotTerm());
        if (c.ends == Ends::Never) {
            // The waiter gives up once its time has run out; the terminal ends only after that.
            EXPECT_TRUE(WaitUntil([&] { return qvpatchtest::WaitersFor(terminal.pid()).empty(); }))
                << "still waiting for the terminal past its bound";
            EXPECT_FALSE(terminal.Ended(0));
            terminal.Kill();
            EXPECT_FALSE(WaitUntil([&] { return tree.Exists("started"); }, 2));
        } else {
            if (c.ends != Ends::InTheWait) {
                EXPECT_TRUE(WaitUntil([&] { return qvpatchtest::AWaiterWaitsFor(terminal.pid()); }))
                    << "nothing was left to start the terminal once it ends";
                // The waiter was left before Join returned: end_wait_ms since are surely past.
                if (c.ends == Ends::PastEndWait)
                    ::usleep(3 * c.end_wait_ms * 1000);
                terminal.Kill();
            }
            EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << tree.Read("started");
        }
        auto after = tree.Snapshot();
        after.erase("started");
        EXPECT_EQ(after, before);
        fs::remove(tree.path("started"));
        installer.reset();
    }
}

// A Cancel while the terminal hangs (it runs on after SIGTERM) ends the updater at once, wherever
// in its waits the Cancel comes: no further signal, and the terminal is left running. When it
// ends after all, what the updater left behind starts it again.
TEST_F(InstallerTest, CancelWhileTheTerminalHangsEndsTheUpdaterAtOnce) {
    struct Case {
        const char* what;
        uint32_t wait_ms;
        bool after_term;  // the Cancel comes once SIGTERM was sent
    } cases[] = {
        {"while it is given time to end by itself", 60000, false},
        {"after SIGTERM", 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.MakePackage("2.0", NewVersion());
        const auto before = tree.Snapshot();
        DummyTerminal terminal(tree, "terminal", false);
        qvpatch::InstallSetup setup = qvpatchtest::SetupFor(tree, terminal);
        setup.wait_ms = c.wait_ms;
        setup.kill_ms = 60000;
        installer = std::make_unique<CInstaller>(std::move(setup));
        ASSERT_TRUE(installer->Start());
        ASSERT_TRUE(WaitUntil([&] { return installer->Snapshot().status == "正在关闭系统，请耐心等待 ... ..."; }));
        if (c.after_term) {
            ASSERT_TRUE(WaitUntil([&] { return terminal.GotTerm(); }));
        }
        EXPECT_TRUE(installer->Cancel());
        // Far within the wait it was in (a minute), which an unheard Cancel would run out.
        EXPECT_TRUE(installer->Join(8000)) << "the updater still waited for the terminal after the Cancel";
        ASSERT_TRUE(installer->Join(60000));
        EXPECT_EQ(installer->Snapshot().outcome, Outcome::Cancelled);
        EXPECT_EQ(terminal.TermCount(), c.after_term ? 1u : 0u) << "a signal after the Cancel";
        EXPECT_FALSE(terminal.Ended(0)) << "the terminal was ended after the Cancel";
        EXPECT_FALSE(tree.Exists("started"));
        EXPECT_TRUE(WaitUntil([&] { return qvpatchtest::AWaiterWaitsFor(terminal.pid()); }))
            << "nothing was left to start the terminal once it ends";
        terminal.Kill();
        EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << tree.Read("started");
        auto after = tree.Snapshot();
        after.erase("started");
        EXPECT_EQ(after, before);
        fs::remove(tree.path("started"));
        installer.reset();
    }
}

// An updater waiting for another one's install lock takes a Cancel at once: the wait ends, nothing
// is installed and the terminal it ended starts again.
TEST_F(InstallerTest, CancelWhileAnotherUpdaterHoldsTheLockEndsTheWait) {
    tree.MakePackage("2.0", NewVersion());
    const auto before = tree.Snapshot();
    fs::create_directories(tree.path("Bin/UpdateBackup"));
    const int lock = ::open(tree.path("Bin/UpdateBackup/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    DummyTerminal terminal(tree, "terminal");
    installer = std::make_unique<CInstaller>(qvpatchtest::SetupFor(tree, terminal));
    ASSERT_TRUE(installer->Start());
    EXPECT_TRUE(WaitUntil([&] { return installer->Snapshot().status == CInstaller::kWaitingForUpdater; }));
    EXPECT_TRUE(installer->Cancel());
    EXPECT_TRUE(installer->Join(30000)) << "still waiting for the lock after the Cancel";
    ::close(lock);
    ASSERT_TRUE(installer->Join(60000));
    EXPECT_EQ(installer->Snapshot().outcome, Outcome::Cancelled);
    EXPECT_TRUE(terminal.Ended(30000));
    EXPECT_TRUE(WaitUntil([&] { return tree.Read("started") == "old 0 \n"; })) << tree.Read("started");
    auto after = tree.Snapshot();
    after.erase("started");
    EXPECT_EQ(after, before);
}

// The signature names the version: a package is installed only as the version it was signed
// for, and never over a newer installed one.
TEST_F(InstallerTest, APackageInstallsOnlyAsTheVersionItWasSignedForAndNeverOlder) {
    struct Case {
        const char* what;
        std::string installed;  // VERSION before
        std::string offered;    // the command line's version
        std::string signed_as;  // "-": the bytes alone
        Outcome outcome;
    };
    const Case cases[] = {
        {"an old release offered as a newer one", "5.0", "9.9", "1.0", Outcome::Refused},
        {"signed without a version", "1.0", "2.0", "-", Outcome::Refused},
        {"an older release as itself", "5.0", "1.0", "1.0", Outcome::Refused},
        {"older by a later part", "2.0.10", "2.0.9", "2.0.9", Outcome::Refused},
        {"newer by a number, not by text", "2.0.9", "2.0.10", "2.0.10", Outcome::Installed},
        {"older by a missing part", "5.0.1", "5.0", "5.0", Outcome::Refused},
        {"newer by a further part", "5.0", "5.0.1", "5.0.1", Outcome::Installed},
        {"the same version again", "2.0", "2.0", "2.0", Outcome::Installed},
        {"a release candidate over its release", "2.0", "2.0-rc1", "2.0-rc1", Outcome::Refused},
        {"a beta over its release", "2.0", "2.0.beta", "2.0.beta", Outcome::Refused},
        {"a lettered pre-release over its release", "2.0", "2.0a", "2.0a", Outcome::Refused},
        {"the release over its release candidate", "2.0-rc1", "2.0", "2.0", Outcome::Installed},
        {"nothing installed yet", "", "2.0", "2.0", Outcome::Installed},
    };
    int terminals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.Write("Sys/Version.ini", c.installed.empty() ? "[SYSTEM]\n" : "[SYSTEM]\nVERSION=" + c.installed + "\n");
        tree.Write("Sys/a.ini", "old a");
        tree.MakePackage(c.offered, {{"Sys/a.ini", "new a"}}, "signer.pem", c.signed_as);
        const auto before = tree.Snapshot();
        // A record of its own: an earlier case's terminal was told to end.
        DummyTerminal terminal(tree, "terminal" + std::to_string(++terminals));
        const qvpatch::Progress p = Install(terminal, c.offered);
        EXPECT_EQ(p.outcome, c.outcome) << p.status;
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(tree.Snapshot(), before);
            EXPECT_FALSE(terminal.GotTerm());
        } else {
            EXPECT_EQ(tree.Read("Sys/a.ini"), "new a");
            EXPECT_EQ(IniVersion(tree), c.offered);
        }
        fs::remove_all(tree.path("Bin/UpdateBackup"));
    }
}

// An entry spelled otherwise than the installed file replaces that file (the extractor matches
// ignoring case), so that file is what is backed up and what a failed install puts back.
TEST_F(InstallerTest, AFileReplacedUnderAnotherSpellingIsBackedUpAndRestored) {
    tree.Write("Sys/Sub/Other.ini", "old other");
    tree.MakePackage("2.0", {{"bin/libqvcore.so", "new core"},
                             {"SYS/sub/other.INI", "new other"},
                             {"sys/added.ini", "added"},
                             {"Sys/last.ini", "last"}});
    const auto before = tree.Snapshot();
    DummyTerminal terminal(tree, "terminal");
    const qvpatch::Progress p = Install(terminal, "2.0", [](FileStep step, const std::string& name) {
        return step == FileStep::Install && name == "Sys/last.ini";
    });
    EXPECT_EQ(p.outcome, Outcome::Restored) << p.status;
    EXPECT_EQ(tree.Read("Bin/libQVCore.so"), "old core");
    EXPECT_EQ(tree.Read(Tree::Backup("2.0", "Bin/libQVCore.so")), "old core");
    EXPECT_EQ(tree.Snapshot(), before) << "every file back as it was, the added one gone, no twin folder";
}

// Markers of interrupted installs: only one the updater wrote for this tree's install is replayed.
// One planted where downloads land, or one whose install this tree has left behind, is not.
TEST_F(InstallerTest, OnlyAnInterruptedInstallOfThisTreeIsPutBack) {
    struct Case {
        const char* what;
        std::string folder;    // holds the marker and the copies it names
        std::string journal;   // the marker's text
        std::string installed; // VERSION now
        bool replayed;
    };
    const std::string lines = "B Bin/package-key.pub\nB Sys/a.ini\n";
    const Case cases[] = {
        {"planted where the update is downloaded", "Update/Backup/x", lines, "1.0", false},
        {"planted in the old backup place", "Update/Backup/1.5", "from 1.0\nto 1.5\n" + lines, "1.0", false},
        {"this tree's install of 1.5, interrupted", Tree::Backup("1.5"), "from 1.0\nto 1.5\n" + lines, "1.0", true},
        {"interrupted after VERSION was written", Tree::Backup("1.5"), "from 1.0\nto 1.5\n" + lines, "1.5", true},
        {"an older install, a newer one since", Tree::Backup("1.5"), "from 0.9\nto 1.5\n" + lines, "1.8", false},
        {"a marker of another folder's version", Tree::Backup("1.5"), "from 1.0\nto 1.6\n" + lines, "1.0", false},
        {"a marker of the old form", Tree::Backup("1.5"), lines, "1.0", false},
    };
    const std::string key = tree.Read("Bin/package-key.pub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tree.path("Update/Backup"));
        fs::remove_all(tree.path("Bin/UpdateBackup"));
        tree.Write("Sys/Version.ini", "[SYSTEM]\nVERSION=" + c.installed + "\n");
        tree.Write("Sys/a.ini", "a now");
        tree.Write(c.folder + "/install-under-way", c.journal);
        // A replayed copy is the key itself, as in a real backup; a planted one is a stranger's.
        tree.Write(c.folder + "/Bin/package-key.pub", c.replayed ? key : std::string(64, 'a') + "\n");
        tree.Write(c.folder + "/Sys/a.ini", "a from the marker");
        tree.MakePackage("2.0", {{"Sys/b.ini", "b"}});
        DummyTerminal terminal(tree, "terminal");
        const qvpatch::Progress p = Install(terminal);
        EXPECT_EQ(p.outcome, Outcome::Installed) << p.status;
        EXPECT_EQ(tree.Read("Sys/a.ini"), c.replayed ? "a from the marker" : "a now");
        EXPECT_EQ(tree.Read("Bin/package-key.pub"), key);
        if (c.folder.rfind("Bin/", 0) == 0) {
            EXPECT_FALSE(tree.Exists(c.folder + "/install-under-way")) << "never looked at again";
        }
        EXPECT_EQ(IniVersion(tree), "2.0");
    }
}

// An updater killed while the extractor wrote left its temporaries in the folders it was writing.
// Putting that install back sweeps every folder its marker names, by the next install (which
// writes elsewhere) or by the restart form; a temporary of a process still running stays, and so
// does a file the marker names, however it is named.
TEST_F(InstallerTest, AnInterruptedInstallLeavesNoTemporaryInTheFoldersItNames) {
    qvp::Process ended;
    ASSERT_TRUE(ended.start("/bin/true", {}));
    ASSERT_TRUE(ended.wait(30000));
    auto temp = [](int pid, int n) { return ".unzip." + std::to_string(pid) + "." + std::to_string(n) + ".part"; };
    const std::string named = "Data/" + temp(ended.pid(), 9);
    for (const bool by_restart : {false, true}) {
        SCOPED_TRACE(by_restart ? "restart form" : "next install");
        fs::remove_all(tree.path("Data"));
        fs::remove_all(tree.path("Bin/UpdateBackup"));
        tree.Write("Sys/Version.ini", "[SYSTEM]\nVERSION=1.0\n");
        tree.Write(Tree::Backup("1.5", "install-under-way"),
                   "from 1.0\nto 1.5\nB Sys/a.ini\nN Data/deep/new.txt\nN top.txt\nB " + named + "\n");
        tree.Write(Tree::Backup("1.5", "Sys/a.ini"), "a before 1.5");
        tree.Write(Tree::Backup("1.5", named), "an installed file");
        DummyTerminal terminal(tree, "terminal");
        const struct {
            std::string name;
            bool stays;
        } files[] = {
            {"Data/deep/" + temp(ended.pid(), 1), false},
            {"Sys/" + temp(ended.pid(), 2), false},
            {temp(ended.pid(), 3), false},
            {"Data/deep/" + temp(terminal.pid(), 4), true},
            {"Data/other/" + temp(ended.pid(), 5), true},  // a folder the marker does not name
            {named, true},
        };
        for (const auto& f : files)
            tree.Write(f.name, "left");
        if (by_restart) {
            EXPECT_TRUE(qvpatch::RecoverInterruptedInstall(tree.bin()));
        } else {
            tree.MakePackage("2.0", {{"Sys2/b.ini", "b"}});
            EXPECT_EQ(Install(terminal).outcome, Outcome::Installed);
        }
        EXPECT_EQ(tree.Read("Sys/a.ini"), "a before 1.5") << "the install was put back";
        for (const auto& f : files)
            EXPECT_EQ(tree.Exists(f.name), f.stays) << f.name;
        EXPECT_EQ(tree.Read(named), "an installed file");
    }
}

// A terminal started while an updater is at work finds its marker; the second updater it starts
// waits for the first instead of restoring under it.
TEST(RecoverInterruptedInstall, WaitsForTheUpdaterAtWork) {
    Tree tree;
    tree.Write("Sys/a.ini", "a now");
    tree.Write(Tree::Backup("1.5", "install-under-way"), "from 1.0\nto 1.5\nB Sys/a.ini\n");
    tree.Write(Tree::Backup("1.5", "Sys/a.ini"), "a before 1.5");
    const int lock = ::open(tree.path("Bin/UpdateBackup/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::atomic<bool> whole{false};
    std::thread second([&] { whole = qvpatch::RecoverInterruptedInstall(tree.bin()); });
    ::usleep(300000);
    EXPECT_EQ(tree.Read("Sys/a.ini"), "a now") << "nothing restored while the first updater works";
    ::close(lock);
    second.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(tree.Read("Sys/a.ini"), "a before 1.5");
    EXPECT_EQ(IniVersion(tree), "1.0");
}

// The tree's record lock held past the bound (a stopped terminal, another user): the interrupted
// install is left as it is for the next start, and the updater ends instead of waiting without end;
// with the lock free, the next start puts it back.
TEST(RecoverInterruptedInstall, GivesUpOnARecordLockHeldPastItsBound) {
    Tree tree;
    tree.Write("Sys/a.ini", "a now");
    tree.Write(Tree::Backup("1.5", "install-under-way"), "from 1.0\nto 1.5\nB Sys/a.ini\n");
    tree.Write(Tree::Backup("1.5", "Sys/a.ini"), "a before 1.5");
    fs::create_directories(tree.path("Dat/PutInPlace"));
    const int lock = ::open(tree.path(std::string("Dat/PutInPlace/") + qvp::kRecordLockName).c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const int64_t start = qvp::RealMonotonicMs();
    EXPECT_FALSE(qvpatch::RecoverInterruptedInstall(tree.bin()));
    const int64_t took = qvp::RealMonotonicMs() - start;
    EXPECT_GE(took, 10000);
    EXPECT_LT(took, 25000) << "it waited past its bound";
    EXPECT_EQ(tree.Read("Sys/a.ini"), "a now");
    EXPECT_TRUE(fs::exists(tree.path(Tree::Backup("1.5", "install-under-way"))));
    ::close(lock);
    EXPECT_TRUE(qvpatch::RecoverInterruptedInstall(tree.bin()));
    EXPECT_EQ(tree.Read("Sys/a.ini"), "a before 1.5");
}

TEST(OemKept, WholeFileNamesOnly) {
    // Only what the installed configuration of an OEM keeps is skipped.
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"Sys/MainMenu.xml", true},
        {"Sys/mainmenu.xml.mx", true},
        {"Sys/Version.ini", true},
        {"Sys/res/SYS_MAIN_ICON.ICO", true},
        {"Sys/Assistant.ini", true},
        {"Sys/SubMainMenu.xml", false},
        {"Sys/Version.ini.bak", false},
        {"Sys/MyAssistant.ini", false},
        {"Sys/MainMenu.d/x.txt", false},
    };
    for (const auto& c : cases) {
        qvpatchtest::Tree tree;
        tree.Write("Bin/QVTerminal", tree.ProgramScript("started", "old"), 0755);
        tree.Write("Sys/Version.ini", "[SYSTEM]\nVERSION=1.0\nISOEM=1\n");
        tree.MakePackage("2.0", {{c.name, "from the package"}});
        DummyTerminal terminal(tree, "terminal");
        qvpatch::InstallSetup setup = qvpatchtest::SetupFor(tree, terminal);
        CInstaller installer(std::move(setup));
        ASSERT_TRUE(installer.Start());
        ASSERT_TRUE(installer.Join(60000));
        EXPECT_EQ(installer.Snapshot().outcome, Outcome::Installed) << c.name;
        const bool written = tree.Exists(c.name) && tree.Read(c.name) == "from the package";
        EXPECT_EQ(written, !c.kept) << c.name;
    }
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

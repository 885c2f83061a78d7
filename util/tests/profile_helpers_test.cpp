// Install paths, logon information, the user record in Guest.ini, Version.ini, signal names,
// the unit table and the text helpers, all on a temporary install root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys/profile.h"
#include "tests/support/end_with_parent.h"
#include "tests/support/install_tree.h"
#include "util/install_paths.h"
#include "platform/sys/tick.h"
#include "util/logon_info.h"
#include "util/profile_helpers.h"

namespace {

// No secret service is reachable: the password is then never remembered.
class NoSecretStore : public ::testing::Environment {
public:
    // An environment's SetUp runs before the first test, and the final 1 replaces an address
    // already set in the user's session, so tests cannot reach a real secret store.
    void SetUp() override { ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-test-bus", 1); }
};
// The initializer registers the environment before main runs, and gtest takes ownership of the
// object, so it must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new NoSecretStore);

// XOR with 0x5A undoes itself, so the same function masks and unmasks. The length stays the same
// and zero bytes are masked too: 00 becomes 5A and 'a' (61) becomes 3B.
std::string Masked(const std::string& plain) {
    std::string out = plain;
    for (char& c : out) {
        c = static_cast<char>(c ^ 0x5A);
    }
    return out;
}

TEST(InstallPaths, MainIsTheParentOfTheProgramFolderWhateverItsName) {
    qvtest::InstallTree root;
    qvp::SetProgramDirForTests(root.root() + "/Programs");
    QV_ResetPathsForTests();
    EXPECT_EQ(QV_GetMainPath(), root.root());
    EXPECT_EQ(QV_GetBinPath(), root.root() + "/Bin");
    EXPECT_EQ(QV_GetDatPath(0), root.root() + "/Dat");
    // A non-zero number adds a folder named with four upper-case hex digits, so 0x1A gives 001A.
    // Zero, as in the line above, stands for the folder itself.
    EXPECT_EQ(QV_GetDatPath(0x1A), root.root() + "/Dat/001A");
    EXPECT_EQ(QV_GetSysPath(0xFF), root.root() + "/Sys/00FF");
    EXPECT_EQ(QV_GetVersionPath(), root.root() + "/Sys/Version.ini");
    // Asking for a path creates nothing on disk; a caller that wants to write there must make the
    // folder.
    EXPECT_FALSE(std::filesystem::exists(root.root() + "/Dat"));
}

TEST(LogonInfo, ReadsServersProxyAndDefaults) {
    qvtest::InstallTree root;
    root.write(root.sys("QVSock.ini"),
               "[CONNECT]\nSERVER_COUNT= 2x\nCURRENT_SERVER=2\nSERVER_IP_1=10.0.0.1\n"
               "[PROXY]\nPROXY_TYPE=5\nPROXY_NAME=proxy.lan\nPROXY_PORT=1080\nPROXY_PWD=secret\n");
    _tag_LogonInfo info;
    // Servers read from the file are appended to what the caller already has, so this entry stays
    // at index 0 and the file's two follow it. A caller that reuses the structure must clear the
    // list itself.
    info.servers.push_back({"kept", "0.0.0.0", 1});
    QV_GetLogonInfo(info);
    // The count is written as " 2x": leading blanks are skipped and reading stops at the first
    // character that is not a digit.
    EXPECT_EQ(info.serverCount, 2);
    EXPECT_EQ(info.currentServer, 2);
    ASSERT_EQ(info.servers.size(), 3u);
    // A missing text key answers "#" and a missing number 0, so "#" means not set and must not be
    // taken for a real name or address.
    EXPECT_EQ(info.servers[1].name, "#");
    EXPECT_EQ(info.servers[1].address, "10.0.0.1");
    EXPECT_EQ(info.servers[2].address, "#");
    EXPECT_EQ(info.servers[2].port, 0);
    EXPECT_EQ(info.proxyType, 5);
    EXPECT_EQ(info.proxyHost, "proxy.lan");
    EXPECT_EQ(info.proxyPort, 1080);
    EXPECT_EQ(info.proxyUser, "#");
    EXPECT_EQ(info.proxyPassword, "secret");
    EXPECT_EQ(info.downloadUrl, "http://127.0.0.1/qvfds/");
}

TEST(LogonInfo, AClearTextProxyPasswordIsTakenOnceAndBlankedInTheFile) {
    qvtest::InstallTree root;
    root.write(root.sys("QVSock.ini"),
               "; proxy\n[PROXY]\nPROXY_TYPE=3\nPROXY_NAME=proxy.lan\nPROXY_UNAME=bob\nPROXY_PWD=s3&cret\n");
    _tag_LogonInfo first;
    QV_GetLogonInfo(first);
    // The first read still hands over the password from the file, although there is no store to
    // move it to. Blanking the file does not depend on the store having accepted it.
    EXPECT_EQ(first.proxyPassword, "s3&cret");
    const std::string file = root.read(root.sys("QVSock.ini"));
    EXPECT_EQ(file.find("s3&cret"), std::string::npos) << file;
    EXPECT_NE(file.find("; proxy"), std::string::npos) << "the rest of the file stays: " << file;
    EXPECT_NE(file.find("PROXY_UNAME=bob"), std::string::npos) << file;
    _tag_LogonInfo second;  // no secret store answers here: the password is gone
    QV_GetLogonInfo(second);
    // The password is now empty, not the "#" that the test above gets for a missing user key.
    EXPECT_EQ(second.proxyPassword, "");
    EXPECT_FALSE(QV_SetProxyPassword("proxy.lan", "bob", "again"));
}

TEST(LogonInfo, ServerCountIsBoundedAndTheFileReadOnce) {
    qvtest::InstallTree root;
    struct Case {
        const char* what;
        const char* count;
        int present;  // servers with entries in the file
        int servers;  // servers answered
    } cases[] = {
        {"huge count, three servers", "2147483647", 3, 500},
        {"more servers than the bound, all present", "1000", 1000, 500},
        {"count at the bound", "500", 2, 500},
        {"negative count", "-5", 2, 0},
    };
    for (const Case& c : cases) {
        std::string ini = "[CONNECT]\r\nSERVER_COUNT=" + std::string(c.count) + "\r\nCURRENT_SERVER=1\r\n";
        for (int i = 1; i <= c.present; ++i) {
            const std::string n = std::to_string(i);
            ini += "SERVER_NAME_" + n + "=Server " + n + "\r\nserver_ip_" + n + "= \"10.0.0." + n +
                   "\" \r\nSERVER_PORT_" + n + "=70" + n + "\r\n";
        }
        ini += "[PROXY]\r\nPROXY_TYPE=4\r\n";
        root.write(root.sys("QVSock.ini"), ini);
        _tag_LogonInfo info;
        // The tick count is an unsigned 32-bit number, so the difference below stays right even if
        // the counter wraps during the read.
        const uint32_t start = GetTickCount();
        QV_GetLogonInfo(info);
        // Reading 2^31 servers one by one takes days; one pass takes well under a second.
        EXPECT_LT(GetTickCount() - start, 20000u) << c.what;
        ASSERT_EQ(info.servers.size(), static_cast<size_t>(c.servers)) << c.what;
        // A count above 500 is cut to 500 in the result, while a negative one is kept as read and
        // gives no servers.
        EXPECT_EQ(info.serverCount, c.servers > 0 ? c.servers : -5) << c.what;
        // The proxy section comes after all the servers, so this also shows that the bound on
        // servers does not end the reading early.
        EXPECT_EQ(info.proxyType, 4) << c.what;
        if (c.servers > 0) {
            EXPECT_EQ(info.servers[1].name, "Server 2") << c.what;
            EXPECT_EQ(info.servers[1].address, "10.0.0.2") << c.what;
            EXPECT_EQ(info.servers[1].port, 702) << c.what;
            EXPECT_EQ(info.servers[2].name, c.present > 2 ? "Server 3" : "#") << c.what;
            // The last server is number 500, whose port is written as "70" followed by "500". The
            // value 70500 is beyond 16 bits and must come back whole; where the file has no such
            // entry the port is 0.
            EXPECT_EQ(info.servers.back().port, c.present >= c.servers ? 70500 : 0) << c.what;
        }
    }
}

TEST(LogonInfo, RememberedUserFromPppAndNoPasswordWithoutASecretStore) {
    qvtest::InstallTree root;
    struct Case {
        const char* what;
        // Unmasked, the file holds the user, a zero, a password field, a zero and the flag as last
        // byte. Strings with zeros inside need their explicit length of 7; the user in the first
        // case takes four bytes in GBK.
        std::string file;
        std::string user;
        uint8_t flag;
    } cases[] = {
        {"user and flag", Masked(std::string("张三\0\0\1", 7)), "张三", 1},
        {"old file with a password", Masked(std::string("li\0pw\0\0", 7)), "li", 0},
        {"no zero byte", Masked("abc"), "", 'c'},
        {"empty", "", "", 0},
    };
    for (const Case& c : cases) {
        root.write(root.sys("ppp"), c.file);
        _tag_LogonInfo info;
        info.rememberedPassword = "stale";
        QV_GetLogonInfo(info);
        // With no zero byte to end the name, "abc" gives no user, yet its last byte is still taken
        // as the flag.
        EXPECT_EQ(info.rememberedUser, c.user) << c.what;
        EXPECT_EQ(info.rememberFlag, c.flag) << c.what;
        // An existing file clears the stale password even when the file is empty or still carries
        // an old one.
        EXPECT_EQ(info.rememberedPassword, "") << c.what;
    }
    // Without the file the call leaves the caller's remembered user and password alone, unlike the
    // empty file above, which clears them.
    std::filesystem::remove(root.sys("ppp"));
    _tag_LogonInfo untouched;
    untouched.rememberedUser = "u";
    untouched.rememberedPassword = "p";
    untouched.rememberFlag = 1;
    QV_GetLogonInfo(untouched);
    EXPECT_EQ(untouched.rememberedUser, "u");
    EXPECT_EQ(untouched.rememberedPassword, "p");
}

TEST(LogonInfo, RememberingWritesOwnerOnlyAndKeepsNoPasswordInTheFile) {
    qvtest::InstallTree root;
    // Starts as true so that the false below can only come from the call. The call itself
    // succeeds, since the user and flag are saved even when the password is not.
    bool kept = true;
    ASSERT_TRUE(QV_SetRememberedLogon("王五", "hunter2", 1, &kept));
    EXPECT_FALSE(kept);  // no secret store answers here
    struct stat st {};
    ASSERT_EQ(::stat(root.sys("ppp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string bytes = root.read(root.sys("ppp"));
    // The password field is written empty, so two zero bytes stand side by side before the flag.
    EXPECT_EQ(bytes, Masked(std::string("王五\0\0\1", 7)));
    // The search uses the masked form because the file is masked; looking for the plain password
    // would find nothing even if it had been stored.
    EXPECT_EQ(bytes.find(Masked("hunter2")), std::string::npos);
    _tag_LogonInfo info;
    QV_GetLogonInfo(info);
    EXPECT_EQ(info.rememberedUser, "王五");
    EXPECT_EQ(info.rememberFlag, 1);
    EXPECT_EQ(info.rememberedPassword, "");
}

TEST(LogonInfo, RememberingFollowsNoLinkPlantedAtTheTemporaryName) {
    qvtest::InstallTree root;
    const std::string victim = root.root() + "/victim.txt";
    root.write(victim, "precious");
    // The link is planted first at the temporary name, then at the final one. Writing through
    // either would overwrite the victim, so its content is checked after each call.
    for (const char* planted : {"ppp.tmp", "ppp"}) {
        // Removes the result of the previous round. For a link, remove takes away the link itself
        // and not the file it points to.
        std::filesystem::remove(root.sys("ppp"));
        ASSERT_EQ(::symlink(victim.c_str(), root.sys(planted).c_str()), 0) << planted;
        ASSERT_TRUE(QV_SetRememberedLogon("zhao", "", 0, nullptr)) << planted;
        EXPECT_EQ(root.read(victim), "precious") << planted;
        struct stat st {};
        // lstat does not follow links, so a ppp that was still a link would be reported as one and
        // fail the next check.
        ASSERT_EQ(::lstat(root.sys("ppp").c_str(), &st), 0) << planted;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << planted << ": ppp must be a file of its own";
        EXPECT_EQ(st.st_mode & 0777, 0600u) << planted;
        EXPECT_EQ(root.read(root.sys("ppp")), Masked(std::string("zhao\0\0\0", 7))) << planted;
        std::filesystem::remove(root.sys(planted));
    }
}

TEST(UserConfig, StructFormReadsGoodRecordsAndFallsBackOnBadOnes) {
    // The record is read once per process: check the stored forms through the profile layer.
    qvtest::InstallTree root;
    _tag_UserConfig rec;
    rec.multiViewCols = 4;
    rec.multiViewRows = 1;
    rec.aSharesOnly = 0;
    rec.bigTradeVolume = 900;
    const std::string guest = root.sys("Guest.ini");
    ASSERT_TRUE(WritePrivateProfileStruct("USER_CONFIG", "CONFIG", &rec, sizeof(rec), guest.c_str()));
    _tag_UserConfig back;
    ASSERT_TRUE(GetPrivateProfileStruct("USER_CONFIG", "CONFIG", &back, sizeof(back), guest.c_str()));
    EXPECT_EQ(back.multiViewCols, 4);
    EXPECT_EQ(back.bigTradeVolume, 900);

    struct Case {
        const char* what;
        const char* value;
    } bad[] = {{"wrong length", "0400000001000000"}, {"bad checksum", "04000000010000000100000084030000FF"}};
    for (const Case& c : bad) {
        // Writing the value as plain text bypasses the struct writer, which would store a matching
        // length and checksum.
        WritePrivateProfileString("USER_CONFIG", "CONFIG", c.value, guest.c_str());
        _tag_UserConfig untouched;
        EXPECT_FALSE(
            GetPrivateProfileStruct("USER_CONFIG", "CONFIG", &untouched, sizeof(untouched), guest.c_str()))
            << c.what;
    }
}

constexpr char kUserConfigProbe[] = "QV_USER_CONFIG_PROBE";

// Run as a program of its own by the test below, so that the record is fresh: reads the record of
// the root it is given, changes it when told to, and ends, the write-back at unload with it.
TEST(UserConfigProbe, ReadsTheRecordThenEnds) {
    const char* probe = std::getenv(kUserConfigProbe);
    if (probe == nullptr) {
        GTEST_SKIP() << "run only as the child of UserConfig's tests";
    }
    // The order is a mode, a space and the root. Only the first space splits it, so the root's
    // path may contain spaces itself.
    const std::string order = probe;
    const size_t space = order.find(' ');
    ASSERT_NE(space, std::string::npos);
    const std::string root = order.substr(space + 1);
    // The root and program folder must be set before the record is first asked for, because that
    // first call loads it and ties it to the root of that moment.
    qvSetInstallRoot(root);
    qvp::SetProgramDirForTests(root + "/Bin");
    QV_ResetPathsForTests();
    _tag_UserConfig& config = QV_GetUserConfig();
    if (order.substr(0, space) == "change") {
        // The change is made through the reference, straight in the process's own record, and
        // nothing is saved here: the parent checks that ending the program is enough.
        config.bigTradeVolume = 901;
    }
}

// What Guest.ini is after a program read the record and ended: its bytes, and whether it was
// written at all (a rename gives it another inode).
struct GuestFile {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const GuestFile&) const = default;
};

// A missing file gives no bytes and inode 0, so two missing files compare equal, while a file that
// has since appeared differs.
GuestFile GuestFileOf(const std::string& path) {
    GuestFile file;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        file.inode = st.st_ino;
        std::ifstream in(path, std::ios::binary);
        file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return file;
}

TEST(UserConfig, TheRecordIsWrittenBackAtTheEndOnlyWhenItChanged) {
    // The link is resolved to this test program's own path before the fork, so that the child can
    // run the same program with another filter.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    _tag_UserConfig stored;
    stored.multiViewCols = 4;
    const struct {
        const char* what;
        const char* mode;
        bool record;  // Guest.ini holds a record before
        bool written;
    } cases[] = {
        {"a program that only read the record", "read", true, false},
        {"a program that only read the defaults of a file with no record", "read", false, false},
        {"a program that changed the record", "change", true, true},
        {"a program that changed the defaults", "change", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::InstallTree root;
        const std::string guest = root.sys("Guest.ini");
        // The comment line and the other section show whether writing the record keeps the rest of
        // the file.
        root.write(guest, "; the user's own line\n[QuoteView]\n");
        if (c.record) {
            ASSERT_TRUE(WritePrivateProfileStruct("USER_CONFIG", "CONFIG", &stored, sizeof(stored), guest.c_str()));
        }
        // Taken after the stored record is written, so only what the child does can make a
        // difference.
        const GuestFile before = GuestFileOf(guest);

        // Set before the fork: the child calls only what is safe after one.
        ASSERT_EQ(::setenv(kUserConfigProbe, (std::string(c.mode) + " " + root.root()).c_str(), 1), 0);
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        // The child turns into a fresh program, with no record loaded. If that fails, _exit ends
        // it with 127 without running the parent's exit handlers, and the status check below
        // reports it.
        if (child == 0) {
            qvtest::EndWithParent(parent);
            ::execl(self.c_str(), self.c_str(), "--gtest_filter=UserConfigProbe.*", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::unsetenv(kUserConfigProbe);
        // Checked only after the variable is removed again, so a failed fork, which gives -1, does
        // not leave it set for later tests.
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe ended with " << status;

        if (!c.written) {
            EXPECT_EQ(GuestFileOf(guest), before) << "Guest.ini was rewritten";
            continue;
        }
        _tag_UserConfig back;
        ASSERT_TRUE(GetPrivateProfileStruct("USER_CONFIG", "CONFIG", &back, sizeof(back), guest.c_str()));
        EXPECT_EQ(back.bigTradeVolume, 901);
        // The 4 comes from the record stored beforehand; without one the child started from the
        // defaults, where it is 2. The whole record is written, not just the changed field.
        EXPECT_EQ(back.multiViewCols, c.record ? 4 : 2);
        EXPECT_NE(GuestFileOf(guest).bytes.find("; the user's own line"), std::string::npos);
    }
}

TEST(UserConfig, ProcessRecordLoadsOnFirstUseAndSavesBack) {
    {
        // The inner block removes this root before the checks at the end of the test, which need
        // it gone.
        qvtest::InstallTree root;
        _tag_UserConfig stored;
        stored.multiViewCols = 5;
        // The record must be on disk before the first QV_GetUserConfig of this process; a value
        // stored later would not be picked up.
        WritePrivateProfileStruct("USER_CONFIG", "CONFIG", &stored, sizeof(stored),
                                  root.sys("Guest.ini").c_str());
        _tag_UserConfig& cfg = QV_GetUserConfig();
        EXPECT_EQ(&cfg, &QV_GetUserConfig());
        EXPECT_EQ(cfg.multiViewCols, 5);
        cfg.bigTradeVolume = 777;
        ASSERT_TRUE(QV_SaveUserConfig());
        _tag_UserConfig back;
        ASSERT_TRUE(GetPrivateProfileStruct("USER_CONFIG", "CONFIG", &back, sizeof(back),
                                            root.sys("Guest.ini").c_str()));
        EXPECT_EQ(back.bigTradeVolume, 777);
    }
    // The record belongs to the root it was read from: once that root is gone, saving (as at
    // unload) writes nowhere else, neither into a later root nor into the program's own Sys.
    qvtest::InstallTree later;
    EXPECT_FALSE(QV_SaveUserConfig());
    EXPECT_FALSE(std::filesystem::exists(later.sys("Guest.ini")));
    // These are fresh structures and so show the built-in defaults; the process's own record still
    // holds the 5 read above.
    EXPECT_EQ(_tag_UserConfig().multiViewCols, 2);
    EXPECT_EQ(_tag_UserConfig().multiViewRows, 3);
    EXPECT_EQ(_tag_UserConfig().unusedFlag, 1);
    EXPECT_EQ(_tag_UserConfig().aSharesOnly, 1);
    EXPECT_EQ(_tag_UserConfig().bigTradeVolume, 500);
}

TEST(GuestSettings, LastSaveAllKLineDate) {
    qvtest::InstallTree root;
    // With no entry in the file the answer is 1 January 1980. Dates are plain numbers of the form
    // year, month, day, so 20240131 is 31 January 2024.
    EXPECT_EQ(QV_GetLastSaveAllKLineDate(), 19800101ul);
    QV_SetLastSaveAllKLineDate(20240131);
    EXPECT_EQ(QV_GetLastSaveAllKLineDate(), 20240131ul);
}

TEST(VersionIni, VersionProductIdAndName) {
    qvtest::InstallTree root;
    EXPECT_EQ(QV_GetClientVersion(), "");
    EXPECT_EQ(QV_GetProductName(), "#");
    EXPECT_EQ(QV_GetProductID(), 0);
    root.write(root.sys("version.INI"),
               "[SYSTEM]\nVERSION=1234567890123456789012345678901234\nProductID=0\nProductName=行情\n");
    EXPECT_EQ(QV_GetClientVersion(), "12345678901234567890123456789");  // at most 29 characters
    EXPECT_EQ(QV_GetProductName(), "行情");
    // A zero read from the file is not remembered, which is why the 3 written next is still picked
    // up.
    EXPECT_EQ(QV_GetProductID(), 0);
    root.write(root.sys("version.INI"), "[SYSTEM]\nProductID=3\n");
    EXPECT_EQ(QV_GetProductID(), 3);
    root.write(root.sys("version.INI"), "[SYSTEM]\nProductID=4\n");
    EXPECT_EQ(QV_GetProductID(), 3);  // remembered once non-zero
}

TEST(SignalNames, ParsedOncePerKey) {
    qvtest::InstallTree root;
    // The list holds the awkward forms: an empty piece and one without a number are passed over,
    // 3:a:b with its second colon is not accepted, and of the two names for 2 the later wins.
    root.write(root.sys("signal.ini"), "[ID_NAME]\nK1=1:Buy,2:Sell,,x,3:a:b,2:Sell2\n");
    EXPECT_EQ(QV_GetSignalName("K1", 1), "Buy");
    EXPECT_EQ(QV_GetSignalName("K1", 2), "Sell2");
    EXPECT_EQ(QV_GetSignalName("K1", 3), "信号3");
    EXPECT_EQ(QV_GetSignalName("KEmpty", 4), "信号4");
    root.write(root.sys("signal.ini"), "[ID_NAME]\nK1=1:Other\nKEmpty=4:Late\n");
    EXPECT_EQ(QV_GetSignalName("K1", 1), "Buy");
    // A key that was missing is remembered as well, so the entry added to the file afterwards is
    // not seen and the made-up name stays.
    EXPECT_EQ(QV_GetSignalName("KEmpty", 4), "信号4");
}

TEST(BaseUnit, TableByServiceSectionAndCode) {
    struct Case {
        uint8_t service, section;
        const char* code;
        int decimals, unit;
    } cases[] = {
        {8, 21, "", 3, 100},   {26, 17, "", 2, 1},  {8, 19, "", 3, 1},    {26, 1, "", 2, 100},
        {14, 2, "", 2, 10},    {27, 2, "", 2, 1},   {14, 4, "", 3, 1},    {27, 31, "", 3, 100},
        {14, 255, "", 2, 1},   {27, 9, "", 2, 100}, {50, 1, "", 2, 1},    {51, 1, "", 0, 1},
        {40, 1, "", 1, 1},     {99, 1, "", 4, 1},   {49, 1, "GT", 0, 1},  {49, 1, "GTX", 2, 1},
        {59, 1, "xAgy", 0, 1}, {60, 1, "ag", 2, 1}, {61, 1, "CU1", 0, 1}, {61, 1, "cu", 2, 1},
        {1, 1, "", 2, 1},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a result left unwritten would show.
        int decimals = -1, unit = -1;
        // The code decides only in some rows: for service 49, GT gives 0 decimals and GTX gives 2,
        // so a longer code with the same start is not enough there. Other rows turn on the
        // section, as in service 14, where section 2 has a unit of 10 and section 255 a unit of 1.
        QV_GetBaseUnitBySectionID(c.service, c.section, decimals, unit, c.code);
        EXPECT_EQ(decimals, c.decimals) << int(c.service) << "/" << int(c.section) << " " << c.code;
        EXPECT_EQ(unit, c.unit) << int(c.service) << "/" << int(c.section) << " " << c.code;
    }
}

TEST(TextHelpers, StringToInt) {
    struct Case {
        const char* text;
        int value, allDigits;
    } cases[] = {{"-0x1A", -26, 0}, {"010", 8, 1},   {"0", 0, 1}, {"12a", 12, 0},
                 {"0x10", 16, 1},   {"-15", -15, 1}, {"", 0, 1},  {"99999999999", INT32_MAX, 1}};
    // The prefix picks the base: 010 is octal 8 and 0x10 is 16. Reading stops at the first
    // character that does not fit, so 12a gives 12 with the flag 0, and a number too large stops
    // at INT32_MAX. Empty text gives 0 with the flag 1, so the flag alone does not prove that
    // there was a number.
    for (const Case& c : cases) {
        int all = -1;
        EXPECT_EQ(QV_StringToInt(c.text, &all), c.value) << c.text;
        EXPECT_EQ(all, c.allDigits) << c.text;
    }
    // The flag is optional, and null may be passed for it.
    EXPECT_EQ(QV_StringToInt("7", nullptr), 7);
}

TEST(TextHelpers, SplitDropsEmptyPieces) {
    EXPECT_EQ(QV_StringSplitWith(",a,,b,", ","), (std::vector<std::string>{"a", "b"}));
    // Each character of the second argument is a separator by itself, not the two together as one.
    EXPECT_EQ(QV_StringSplitWith("a:b;c", ":;"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(QV_StringSplitWith(",,,", ",").empty());
    // With no separators the whole text comes back as a single piece.
    EXPECT_EQ(QV_StringSplitWith("abc", ""), (std::vector<std::string>{"abc"}));
}

}  // namespace

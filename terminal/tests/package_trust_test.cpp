// Package signatures made by scripts/sign-package and checked by the terminal: each over a manifest
// of its kind, never over the bytes alone, and the signature file never waited on; the versions an
// update may be offered for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "terminal/package_trust.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/package_signing.h"

namespace {

namespace fs = std::filesystem;
using qvterm::PackageKind;
using qvterm::Signature;

class PackageTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qv-trust-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(Run("--new " + Path("signer.pem")), 0);
        ASSERT_EQ(Run("--new " + Path("stranger.pem")), 0);
        ASSERT_EQ(Run("--public " + Path("signer.pem") + " > " + Path("key.pub")), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static int Run(const std::string& args) { return qvtest::SignPackage(args); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }

    // Checks p.zip as the skin package of product 17.
    Signature CheckSkin(const std::string& key = "key.pub", uint64_t* serial = nullptr) const {
        return qvp::CheckSignedPackage(Path("p.zip"), PackageKind::Skin, 17, Path(key), serial);
    }


    fs::path dir_;
};

TEST_F(PackageTrustTest, SignaturesAsTheyCome) {
    struct Case {
        const char* name;
        const char* signer;          // nullptr: no signature
        std::string after_signing;   // the package's bytes after it was signed; empty: unchanged
        const char* key;             // the program folder's key file
        Signature expected;
    };
    const Case cases[] = {
        {"signed by the key", "signer.pem", "", "key.pub", Signature::Good},
        {"changed after signing", "signer.pem", "PK\x03\x04 changed", "key.pub", Signature::Bad},
        {"signed by another key", "stranger.pem", "", "key.pub", Signature::Bad},
        {"not signed", nullptr, "", "key.pub", Signature::Missing},
        {"no key in the program folder", "signer.pem", "", "absent.pub", Signature::NoKey},
        {"a key file that is no key", "signer.pem", "", "bad.pub", Signature::NoKey},
    };
    Write("bad.pub", "not a key\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("p.zip", std::string("PK\x03\x04 package body", 17));
        fs::remove(Path("p.zip.sig"));
        if (c.signer) {
            ASSERT_EQ(Run("--skin " + Path(c.signer) + " " + Path("p.zip") + " 17 42"), 0);
        }
        if (!c.after_signing.empty()) {
            Write("p.zip", c.after_signing);
        }
        uint64_t serial = 0;
        EXPECT_EQ(CheckSkin(c.key, &serial), c.expected);
        EXPECT_EQ(serial, c.expected == Signature::Good ? 42u : 0u);
    }
}

// What a signature was made for is what it is good for: its kind, its product, its serial as
// signed, and never the bytes alone (the form old update packages carry).
TEST_F(PackageTrustTest, ASignatureIsGoodOnlyForWhatItWasMadeFor) {
    struct Case {
        const char* name;
        std::string sign;  // arguments to the script before the key, then after the package; "-": bytes alone
        std::string after;
        PackageKind kind;  // checked as; with update_version set, as that update
        long product;
        const char* update_version;
        Signature expected;
    };
    const Case cases[] = {
        {"a skin as a skin", "--skin", " 17 5", PackageKind::Skin, 17, nullptr, Signature::Good},
        {"a refresh package as one", "--refresh", " 17 5", PackageKind::Refresh, 17, nullptr, Signature::Good},
        {"a run-once batch as one", "--run-once", " 17 5", PackageKind::RunOnce, 17, nullptr, Signature::Good},
        {"a skin as a refresh package", "--skin", " 17 5", PackageKind::Refresh, 17, nullptr, Signature::Bad},
        {"a skin as a run-once batch", "--skin", " 17 5", PackageKind::RunOnce, 17, nullptr, Signature::Bad},
        {"a refresh package as a skin", "--refresh", " 17 5", PackageKind::Skin, 17, nullptr, Signature::Bad},
        {"a skin of another product", "--skin", " 18 5", PackageKind::Skin, 17, nullptr, Signature::Bad},
        {"a skin as an update", "--skin", " 17 5", PackageKind::Skin, 17, "5", Signature::Bad},
        {"an update as a skin", "--update", " 9.9", PackageKind::Skin, 17, nullptr, Signature::Bad},
        {"an update as a refresh package", "", " 9.9", PackageKind::Refresh, 17, nullptr, Signature::Bad},
        {"the bytes alone as a skin", "-", "", PackageKind::Skin, 17, nullptr, Signature::Bad},
        {"the bytes alone as a refresh package", "-", "", PackageKind::Refresh, 17, nullptr, Signature::Bad},
        {"the bytes alone as a run-once batch", "-", "", PackageKind::RunOnce, 17, nullptr, Signature::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("p.zip", std::string("PK\x03\x04 package body", 17));
        fs::remove(Path("p.zip.sig"));
        if (c.sign == "-") {
            ASSERT_EQ(qvtest::SignBytesAlone(Path("signer.pem"), Path("p.zip")), 0);
        } else {
            ASSERT_EQ(Run(c.sign + " " + Path("signer.pem") + " " + Path("p.zip") + c.after), 0);
        }
        const Signature got =
            c.update_version ? qvterm::CheckUpdatePackage(Path("p.zip"), c.update_version, Path("key.pub"))
                             : qvp::CheckSignedPackage(Path("p.zip"), c.kind, c.product, Path("key.pub"), nullptr);
        EXPECT_EQ(got, c.expected);
    }
}

// The manifest travels in the signature file: one edited there (its serial raised, written
// another way, its kind changed) is no longer what was signed.
TEST_F(PackageTrustTest, AnEditedManifestIsBad) {
    const struct {
        const char* from;
        const char* to;
    } edits[] = {
        {"serial 5\n", "serial 9\n"},
        {"serial 5\n", "serial 05\n"},
        {"serial 5\n", "serial +5\n"},
        {"skin package", "SKIN package"},
        {"product 17\n", "product 017\n"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.to);
        Write("p.zip", "body");
        ASSERT_EQ(Run("--skin " + Path("signer.pem") + " " + Path("p.zip") + " 17 5"), 0);
        std::ifstream in(Path("p.zip.sig"), std::ios::binary);
        std::string sig((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = sig.find(e.from);
        ASSERT_NE(at, std::string::npos);
        sig.replace(at, std::strlen(e.from), e.to);
        Write("p.zip.sig", sig);
        EXPECT_EQ(CheckSkin(), Signature::Bad);
    }
}

// The script says what it signs; it takes no other form, nor a product or serial the terminal
// would not write that way.
TEST_F(PackageTrustTest, TheScriptSignsOnlyANamedKind) {
    Write("p.zip", "body");
    for (const std::string& args : {Path("signer.pem") + " " + Path("p.zip"),
                                   "--skin " + Path("signer.pem") + " " + Path("p.zip") + " 17",
                                   "--skin " + Path("signer.pem") + " " + Path("p.zip") + " 17 05",
                                   "--skin " + Path("signer.pem") + " " + Path("p.zip") + " x 5",
                                   "--refresh " + Path("signer.pem") + " " + Path("p.zip") + " 17 -1",
                                   "--theme " + Path("signer.pem") + " " + Path("p.zip") + " 17 5"}) {
        SCOPED_TRACE(args);
        fs::remove(Path("p.zip.sig"));
        EXPECT_NE(Run(args + " 2>/dev/null"), 0);
        EXPECT_FALSE(fs::exists(Path("p.zip.sig")));
    }
}

// A signed package applies only above the last serial of its kind applied here, as Version.ini
// records it; the package served again changes nothing, and a record that is no plain decimal
// number refuses the kind's signed packages, saying so.
TEST_F(PackageTrustTest, ASignedPackageAppliesOnlyAboveTheLastSerialApplied) {
    struct Case {
        const char* last;  // [PACKAGE_SERIAL] SKIN; nullptr: none
        bool usable;
        bool already;
        const char* why;  // part of the log line's reason
    };
    const Case cases[] = {
        {nullptr, true, false, "good"},
        {"5", true, false, "good"},
        {"0", true, false, "good"},
        {"6", false, true, "serial 6 already applied"},
        {"06", false, true, "serial 6 already applied"},
        {"7", false, false, "serial 6 older than the last applied, 7"},
        {"18446744073709551615", false, false, "older than the last applied, 18446744073709551615"},
        {"5x", false, false, "[PACKAGE_SERIAL] SKIN of the version file, \"5x\", is no plain decimal number"},
        {"+5", false, false, "\"+5\", is no plain decimal number"},
        {"-1", false, false, "no plain decimal number"},
        {"5 5", false, false, "no plain decimal number"},
        {"18446744073709551616", false, false, "no plain decimal number"},
        {"", false, false, "\"\", is no plain decimal number"},
    };
    Write("p.zip", "body");
    ASSERT_EQ(Run("--skin " + Path("signer.pem") + " " + Path("p.zip") + " 17 6"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last ? std::string("\"") + c.last + "\"" : "none");
        Write("Version.ini", "[SYSTEM]\nProductID=17\n" +
                                 (c.last ? std::string("[PACKAGE_SERIAL]\nREFRESH=9\nSKIN=") + c.last + "\n" : ""));
        const qvterm::SignedPackage checked =
            qvterm::CheckInstalledPackage(Path("p.zip"), PackageKind::Skin, Path("Version.ini"), Path("key.pub"));
        EXPECT_EQ(checked.signature, Signature::Good);
        EXPECT_EQ(checked.Usable(), c.usable);
        EXPECT_EQ(checked.AlreadyApplied(), c.already);
        EXPECT_NE(checked.Why().find(c.why), std::string::npos) << checked.Why();
    }
    // One reader for the terminal and the updater: a key is there or not, its value a serial or not.
    Write("Version.ini", "[package_serial]\nskin=42\nREFRESH=\n");
    const qvp::AppliedSerial skin = qvp::ReadAppliedSerial(Path("Version.ini"), PackageKind::Skin);
    EXPECT_TRUE(skin.recorded && skin.plain);
    EXPECT_EQ(skin.serial, 42u);
    const qvp::AppliedSerial refresh = qvp::ReadAppliedSerial(Path("Version.ini"), PackageKind::Refresh);
    EXPECT_TRUE(refresh.recorded);
    EXPECT_FALSE(refresh.plain) << "an empty value is a damaged record, not none";
    EXPECT_FALSE(qvp::ReadAppliedSerial(Path("Version.ini"), PackageKind::RunOnce).recorded);
    EXPECT_FALSE(qvp::ReadAppliedSerial(Path("absent.ini"), PackageKind::Skin).recorded);
}

// A record of the last serials that cannot be read whole may hide [PACKAGE_SERIAL]: it refuses
// the signed packages of every kind, saying what hides it, as a damaged value does, and the
// updater reads it alike. Ordinary files, whatever their line ends, comments or text, read whole.
TEST_F(PackageTrustTest, ARecordThatCannotBeReadWholeRefusesEveryKind) {
    const std::string serials = "[PACKAGE_SERIAL]\nSKIN=7\nREFRESH=7\nRUNONCE=7\n";
    const std::string product = "[SYSTEM]\nProductID=17\n";
    std::string shipped;
    {
        std::ifstream in(qvtest::ScriptsDir() + "/../dist/Sys/Version.ini", std::ios::binary);
        shipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    struct Case {
        const char* what;
        std::string text;
        const char* damage;  // part of the log line's reason; nullptr: read whole, serial 7 applied
    } cases[] = {
        {"a byte-order mark before the first section", "\xEF\xBB\xBF" + serials + product,
         "cannot be read whole (a byte-order mark before the first section)"},
        {"a NUL byte ending an earlier line", product + std::string("TELEPHONE=010\n\0", 15) + serials,
         "a NUL byte in line 4"},
        {"a NUL byte in an earlier value", product + std::string("TELEPHONE=010\0-1\n", 17) + serials,
         "a NUL byte in line 3"},
        {"a CR inside an earlier line", product + "TELEPHONE=010\r" + serials, "a CR inside line 3"},
        {"a control byte before the header", product + "\x1A" + serials, "a control byte 0x1A in line 3"},
        {"a line before the first section", "x" + serials + product, "line 1 before the first section"},
        {"a byte-order mark before a later header", product + "\xEF\xBB\xBF" + serials, "[PACKAGE_SERIAL]\" in [SYSTEM]"},
        {"a byte-order mark before the key", product + "[PACKAGE_SERIAL]\n\xEF\xBB\xBFSKIN=7\nREFRESH=7\nRUNONCE=7\n",
         "in [PACKAGE_SERIAL]"},
        {"larger than any record the program writes",
         product + serials + "[PAD]\n" + std::string(qvp::kAppliedRecordMax, ';'), "cannot be read as a plain file"},
        {"line feeds", product + serials, nullptr},
        {"CR and LF, comments and blanks", "; the installation\r\n\r\n[SYSTEM]\r\nProductID=17\r\n\r\n"
                                           "[PACKAGE_SERIAL]\r\nSKIN=7\r\nREFRESH=7\r\n\tRUNONCE = 7",
         nullptr},
        {"the file the build ships, with serials", shipped + serials, nullptr},
    };
    Write("p.zip", "body");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        if (std::string(c.what).rfind("the file the build ships", 0) == 0) {
            ASSERT_NE(shipped.find("ProductID=1\n"), std::string::npos);
            text.replace(text.find("ProductID=1\n"), 12, "ProductID=17\n");
        }
        Write("Version.ini", text);
        EXPECT_EQ(qvp::ReadAppliedRecord(Path("Version.ini")).whole, c.damage == nullptr);
        for (const auto& [kind, flag] : {std::pair{PackageKind::Skin, "--skin"}, {PackageKind::Refresh, "--refresh"},
                                         {PackageKind::RunOnce, "--run-once"}}) {
            SCOPED_TRACE(flag);
            // Older than the serial the record holds, hidden or not.
            ASSERT_EQ(Run(std::string(flag) + " " + Path("signer.pem") + " " + Path("p.zip") + " 17 6"), 0);
            const qvterm::SignedPackage checked =
                qvterm::CheckInstalledPackage(Path("p.zip"), kind, Path("Version.ini"), Path("key.pub"));
            EXPECT_EQ(checked.signature, Signature::Good);
            EXPECT_FALSE(checked.Usable());
            EXPECT_FALSE(checked.AlreadyApplied());
            const qvp::AppliedSerial last = qvp::ReadAppliedSerial(Path("Version.ini"), kind);
            EXPECT_EQ(last.whole, c.damage == nullptr);
            if (c.damage) {
                EXPECT_NE(checked.Why().find("record of the last serials applied cannot be read whole"),
                          std::string::npos)
                    << checked.Why();
                EXPECT_NE(checked.Why().find(c.damage), std::string::npos) << checked.Why();
            } else {
                EXPECT_TRUE(last.recorded && last.plain);
                EXPECT_EQ(last.serial, 7u);
                EXPECT_NE(checked.Why().find("older than the last applied, 7"), std::string::npos) << checked.Why();
            }
        }
    }
    // A FIFO in its place is no record, and is not waited on; a missing file records nothing.
    fs::remove(Path("Version.ini"));
    ASSERT_EQ(::mkfifo(Path("Version.ini").c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [this] { return qvp::ReadAppliedSerial(Path("Version.ini"), PackageKind::Skin); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the reading waits on the FIFO";
    EXPECT_FALSE(read.get().whole);
    fs::remove(Path("Version.ini"));
    const qvp::AppliedSerial none = qvp::ReadAppliedSerial(Path("Version.ini"), PackageKind::Skin);
    EXPECT_TRUE(none.whole && !none.recorded);
}

// What the program is about to record is judged as the record's reader judges it: a line it tells
// is good, written with the profile functions, leaves the record whole and reads back as written;
// a line it refuses is one the reader would not read back or would take for damage.
TEST_F(PackageTrustTest, ALineIsRecordedOnlyAsTheRecordsReaderReadsIt) {
    const std::string digest(32, 'a');
    const struct Case {
        const char* what;
        qvp::ProfileEntry entry;
        bool holds;
    } cases[] = {
        {"a picture's path", {"SKIN_ADDED", "Sys/res/logo.bmp", digest}, true},
        {"a GBK name", {"SKIN_ADDED", "Sys/res/\xD1\xD5\xC9\xAB.bmp", digest}, true},
        {"a file version", {"FILE_VERTION", "FILE3", "6.0.1"}, true},
        {"an empty file version", {"FILE_VERTION", "FILE3", ""}, true},
        {"the section's header inside a name", {"SKIN_ADDED", "Sys/res/[PACKAGE_SERIAL].bmp", digest}, false},
        {"its header in other letters inside a name", {"SKIN_ADDED", "Sys/res/a[package_serial]b.xml", digest}, false},
        {"a DEL byte", {"SKIN_ADDED", "Sys/res/a\x7f" "b.bmp", digest}, false},
        {"another control byte", {"SKIN_ADDED", "Sys/res/a\x01" "b.bmp", digest}, false},
        {"a CR", {"SKIN_ADDED", "Sys/res/a\rb.bmp", digest}, false},
        {"an '=' in the name", {"SKIN_ADDED", "Sys/res/a=b.bmp", digest}, false},
        {"a blank ending the name", {"SKIN_ADDED", "Sys/res/a.bmp ", digest}, false},
        {"a DEL byte in a version", {"FILE_VERTION", "FILE3", "6.0\x7f"}, false},
        {"a quoted version", {"FILE_VERTION", "FILE3", "\"6.0\""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qvp::UnreadRecordEntry(c.entry).empty(), c.holds) << qvp::UnreadRecordEntry(c.entry);
        if (!c.holds || c.entry.key.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        Write("Version.ini", "[SYSTEM]\nProductID=17\n[PACKAGE_SERIAL]\nSKIN=7\n");
        ASSERT_TRUE(qvp::WriteProfileEntries(Path("Version.ini").c_str(), {c.entry}));
        const qvp::AppliedRecord record = qvp::ReadAppliedRecord(Path("Version.ini"));
        EXPECT_TRUE(record.whole) << record.damage;
        bool back = false;
        for (const qvp::ProfileEntry& e : record.entries) {
            back |= e.section == c.entry.section && e.key == c.entry.key && e.value == c.entry.value;
        }
        EXPECT_TRUE(back);
        EXPECT_EQ(qvp::ReadAppliedSerial(Path("Version.ini"), PackageKind::Skin).serial, 7u);
    }
}

TEST_F(PackageTrustTest, TruncatedSignatureIsBad) {
    Write("p.zip", "body");
    ASSERT_EQ(Run("--skin " + Path("signer.pem") + " " + Path("p.zip") + " 17 5"), 0);
    fs::resize_file(Path("p.zip.sig"), fs::file_size(Path("p.zip.sig")) - 1);
    EXPECT_EQ(CheckSkin(), Signature::Bad);
    ASSERT_EQ(Run("--update " + Path("signer.pem") + " " + Path("p.zip") + " 1.0"), 0);
    fs::resize_file(Path("p.zip.sig"), 63);
    EXPECT_EQ(qvterm::CheckUpdatePackage(Path("p.zip"), "1.0", Path("key.pub")), Signature::Bad);
}

TEST(UpdateVersion, OfferedOnlyForAPlainDifferentName) {
    struct Case {
        const char* offered;
        bool offer;
    };
    const Case cases[] = {
        {"", false},
        {"2.1", true},
        {"2.1/../x", false},
        {"A B", false},
        {"V2.0", false},  // differs from the current "v2.0" in case only
        {"v2.0", false},
        {"2.1_rc-1", true},
        {"12345678901234567890123456789", true},
        {"123456789012345678901234567890", false},
        {"2.1;rm", false},
        {".", false},
        {"..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        EXPECT_EQ(qvterm::IsOfferableVersion(c.offered, "v2.0"), c.offer);
    }
}

// An older release than the installed one is never offered.
TEST(UpdateVersion, NeverOfferedOlderThanInstalled) {
    const struct {
        const char* offered;
        const char* current;
        bool offer;
    } cases[] = {
        {"1.0", "5.0", false},
        {"9.9", "5.0", true},
        {"10.0.1", "9.9.9", true},
        {"9.9.10", "9.9.9", true},
        {"9.9.8", "9.9.9", false},
        {"5.0", "5.0.1", false},
        {"5.0.1", "5.0", true},
        {"5.0", "5.00", false},
        {"2.1b", "2.1a", true},
        {"2.1a", "2.1B", false},
        // A pre-release comes before its release: never offered over it, and the release over it.
        {"2.0-rc1", "2.0", false},
        {"2.0.beta", "2.0", false},
        {"2.0a", "2.0", false},
        {"2.0", "2.0-rc1", true},
        {"2.0-rc2", "2.0-rc1", true},
        {"2.0-rc1", "1.9", true},
        {"2.0-rc1", "2.0.1", false},  // text before a number where both go on
        {"1.0", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " over " + c.current);
        EXPECT_EQ(qvterm::IsOfferableVersion(c.offered, c.current), c.offer);
    }
}

// An update's signature covers its version: a package signed for one version does not pass as
// another, nor does one signed over its bytes alone.
TEST_F(PackageTrustTest, AnUpdateIsSignedForItsVersion) {
    struct Case {
        const char* name;
        const char* signed_as;  // nullptr: the bytes alone
        const char* checked_as;
        Signature expected;
    };
    const Case cases[] = {
        {"signed for the version", "9.9", "9.9", Signature::Good},
        {"signed for another version", "1.0", "9.9", Signature::Bad},
        {"a version that only begins alike", "9.9", "9.9.1", Signature::Bad},
        {"signed over the bytes alone", nullptr, "9.9", Signature::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("u.zip", std::string("PK\x03\x04 update body", 16));
        fs::remove(Path("u.zip.sig"));
        if (c.signed_as) {
            ASSERT_EQ(Run(Path("signer.pem") + " " + Path("u.zip") + " " + c.signed_as), 0);
        } else {
            ASSERT_EQ(qvtest::SignBytesAlone(Path("signer.pem"), Path("u.zip")), 0);
        }
        EXPECT_EQ(qvterm::CheckUpdatePackage(Path("u.zip"), c.checked_as, Path("key.pub")), c.expected);
    }
    // The signing script takes only a version the updater accepts.
    EXPECT_NE(Run(Path("signer.pem") + " " + Path("u.zip") + " .. 2>/dev/null"), 0);
}

// The signature file is measured before it is read: a huge one is refused as it stands.
TEST_F(PackageTrustTest, AnOversizedSignatureIsBadWithoutBeingRead) {
    Write("p.zip", "body");
    Write("p.zip.sig", "");
    fs::resize_file(Path("p.zip.sig"), 1ull << 40);  // sparse: reading it would take all memory
    EXPECT_EQ(CheckSkin(), Signature::Bad);
    EXPECT_EQ(qvterm::CheckUpdatePackage(Path("p.zip"), "1.0", Path("key.pub")), Signature::Bad);
}

// A signature, key or package file that is no plain file is refused at once: a FIFO is never
// waited on, a link never followed.
TEST_F(PackageTrustTest, AFileThatIsNoPlainFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        const char* file;  // the one that is no plain file
        bool fifo;         // else a link to a good copy of itself
        Signature expected;
    };
    const Case cases[] = {
        {"a FIFO as the signature", "p.zip.sig", true, Signature::Bad},
        {"a FIFO as the key", "key.pub", true, Signature::NoKey},
        {"a FIFO as the package", "p.zip", true, Signature::Bad},
        {"a link as the signature", "p.zip.sig", false, Signature::Bad},
        {"a link as the key", "key.pub", false, Signature::NoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("p.zip", "body");
        ASSERT_EQ(Run("--skin " + Path("signer.pem") + " " + Path("p.zip") + " 17 5"), 0);
        ASSERT_EQ(CheckSkin(), Signature::Good);
        fs::rename(Path(c.file), Path("good-copy"));
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(Path(c.file).c_str(), 0600), 0);
        } else {
            fs::create_symlink(Path("good-copy"), Path(c.file));
        }
        auto check = std::async(std::launch::async, [this] { return CheckSkin(); });
        if (check.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the check still waits on " << c.file;
            // A writer that comes and goes lets the waiting open return.
            const int writer = ::open(Path(c.file).c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        EXPECT_EQ(check.get(), c.expected);
        fs::remove(Path(c.file));
        fs::rename(Path("good-copy"), Path(c.file));
    }
}

}  // namespace

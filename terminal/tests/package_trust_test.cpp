// Package signatures made by scripts/sign-package and checked by the terminal; the versions an
// update may be offered for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "terminal/package_trust.h"
#include "tests/support/checkout_paths.h"

namespace {

namespace fs = std::filesystem;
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
    static int Run(const std::string& args) {
        return std::system((qvtest::ScriptsDir() + "/sign-package " + args).c_str());
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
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
            ASSERT_EQ(Run(Path(c.signer) + " " + Path("p.zip")), 0);
        }
        if (!c.after_signing.empty()) {
            Write("p.zip", c.after_signing);
        }
        EXPECT_EQ(qvterm::CheckPackageSignature(Path("p.zip"), Path(c.key)), c.expected);
    }
}

TEST_F(PackageTrustTest, TruncatedSignatureIsBad) {
    Write("p.zip", "body");
    ASSERT_EQ(Run(Path("signer.pem") + " " + Path("p.zip")), 0);
    fs::resize_file(Path("p.zip.sig"), 63);
    EXPECT_EQ(qvterm::CheckPackageSignature(Path("p.zip"), Path("key.pub")), Signature::Bad);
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
        ASSERT_EQ(Run(Path("signer.pem") + " " + Path("u.zip") + (c.signed_as ? std::string(" ") + c.signed_as : "")), 0);
        EXPECT_EQ(qvterm::CheckUpdatePackage(Path("u.zip"), c.checked_as, Path("key.pub")), c.expected);
    }
    // The signing script takes only a version the updater accepts.
    EXPECT_NE(Run(Path("signer.pem") + " " + Path("u.zip") + " .. 2>/dev/null"), 0);
}

// The signature file is measured before it is read: a huge one is refused as it stands.
TEST_F(PackageTrustTest, AnOversizedSignatureIsBadWithoutBeingRead) {
    Write("p.zip", "body");
    ASSERT_EQ(Run(Path("signer.pem") + " " + Path("p.zip")), 0);
    fs::resize_file(Path("p.zip.sig"), 1ull << 40);  // sparse: reading it would take all memory
    EXPECT_EQ(qvterm::CheckPackageSignature(Path("p.zip"), Path("key.pub")), Signature::Bad);
    EXPECT_EQ(qvterm::CheckUpdatePackage(Path("p.zip"), "1.0", Path("key.pub")), Signature::Bad);
}

}  // namespace

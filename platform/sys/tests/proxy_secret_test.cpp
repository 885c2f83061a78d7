// The proxy's password: a clear-text one in QVSock.ini wins until it is taken into the secret
// store, the store is keyed by the file's proxy host and user, and reading never changes the file.
#include "platform/sys/proxy_secret.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/tests/temp_dir.h"
#include "tests/support/proxy_secrets.h"

namespace {

using qvp::testing::ReadFile;
using qvp::testing::TempDir;
using qvp::testing::WriteFile;

TEST(ProxySecret, PasswordComesFromTheFileWhileThereElseFromTheStoreByHostAndUser) {
    struct Case {
        const char* proxy;  // the [PROXY] lines
        const char* storedHost;
        const char* storedUser;
        const char* want;
    };
    const Case cases[] = {
        {"PROXY_NAME=proxy.lan\nPROXY_UNAME=bob\nPROXY_PWD=cl3ar\n", "proxy.lan", "bob", "cl3ar"},
        {"PROXY_NAME=proxy.lan\nPROXY_UNAME=bob\nPROXY_PWD=\n", "proxy.lan", "bob", "st0red"},
        {"PROXY_NAME=proxy.lan\nPROXY_UNAME=bob\n", "proxy.lan", "bob", "st0red"},
        {"PROXY_NAME=proxy.lan\nPROXY_UNAME=bob\n", "proxy.lan", "alice", ""},
        {"PROXY_NAME=other.lan\nPROXY_UNAME=bob\n", "proxy.lan", "bob", ""},
        // Missing names are keyed "#", as the logon information has always read them.
        {"PROXY_TYPE=2\n", "#", "#", "st0red"},
    };
    TempDir dir;
    const std::string ini = dir / "QVSock.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy);
        qvtest::ProxySecrets secrets;
        ASSERT_TRUE(secrets.Store(c.storedHost, c.storedUser, "st0red"));
        const std::string file = std::string("[PROXY]\n") + c.proxy;
        WriteFile(ini, file);
        EXPECT_EQ(qvp::ProxyPassword(ini), c.want);
        EXPECT_EQ(ReadFile(ini), file) << "reading the password changed the file";
    }
}

TEST(ProxySecret, TakingAClearTextPasswordMovesItToTheStoreAndBlanksTheFile) {
    TempDir dir;
    const std::string ini = dir / "QVSock.ini";
    WriteFile(ini, "; proxy\n[PROXY]\nPROXY_NAME=proxy.lan\nPROXY_UNAME=bob\nPROXY_PWD=s3&cret\nPROXY_PORT=8080\n");
    qvtest::ProxySecrets secrets;

    const qvp::ProxyPasswordTaken first = qvp::TakeProxyPassword(ini);
    EXPECT_EQ(first.password, "s3&cret");
    EXPECT_TRUE(first.inFile);
    EXPECT_TRUE(first.kept);
    EXPECT_TRUE(first.blanked);
    const std::string file = ReadFile(ini);
    EXPECT_EQ(file.find("s3&cret"), std::string::npos) << file;
    EXPECT_NE(file.find("PROXY_PORT=8080"), std::string::npos) << file;
    EXPECT_EQ(secrets.Lookup("proxy.lan", "bob"), "s3&cret");

    // From now on the store answers, and the feed's read gives the same.
    const qvp::ProxyPasswordTaken again = qvp::TakeProxyPassword(ini);
    EXPECT_EQ(again.password, "s3&cret");
    EXPECT_FALSE(again.inFile);
    EXPECT_EQ(qvp::ProxyPassword(ini), "s3&cret");
}

TEST(ProxySecret, AStoreThatRefusesStillLeavesNoPasswordInTheFile) {
    TempDir dir;
    const std::string ini = dir / "QVSock.ini";
    WriteFile(ini, "[PROXY]\nPROXY_NAME=proxy.lan\nPROXY_UNAME=bob\nPROXY_PWD=s3cret\n");
    qvtest::ProxySecrets refusing(false);

    const qvp::ProxyPasswordTaken taken = qvp::TakeProxyPassword(ini);
    EXPECT_EQ(taken.password, "s3cret");
    EXPECT_TRUE(taken.inFile);
    EXPECT_FALSE(taken.kept);
    EXPECT_TRUE(taken.blanked);
    EXPECT_EQ(ReadFile(ini).find("s3cret"), std::string::npos);
    EXPECT_EQ(qvp::ProxyPassword(ini), "");
}

}  // namespace

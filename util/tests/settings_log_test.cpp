// The settings functions' log lines: binding changes, new roots, refused keys and refused
// writes (with paths and types, never values).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/folders.h"
#include "base/log.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"
#include "util/settings_functions.h"
#include "util/internal/util_log.h"

namespace {

// An install root whose QVDM.INI asks for every level, a pinned log date and a tick that
// makes the log read its level again.
class SettingsLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tree.set_log_level(5);
        // The fields follow struct tm: years count from 1900 and months from 0, so month 2 is
        // March and the log file is named QVUTIL-20240307.LOG, the name LogText reads.
        std::tm day{};
        day.tm_year = 2024 - 1900;
        day.tm_mon = 2;
        day.tm_mday = 7;
        day.tm_hour = 10;
        QVSetLogTimeForTests(&day);
        // Whenever the level was last read, it is read again after twice the recheck time.
        m_clock.set(1000000);
        // The answer is ignored, as the level may still be one read before this test's tree
        // existed. After the clock moves on, the same question must be answered yes, which proves
        // that the new setting was read.
        QVUtilLog().IsLevelEnable(LL_DEBUG);
        m_clock.advance(2 * kLogLevelRecheckMs);
        ASSERT_TRUE(QVUtilLog().IsLevelEnable(LL_DEBUG));
    }
    void TearDown() override {
        // The bound store is a member of the fixture, so it is unbound before the members are
        // destroyed. This also comes before the pinned date is released, so the line it may log
        // still goes to the file of this test.
        QVS_Init(nullptr);
        QVSetLogTimeForTests(nullptr);
    }
    std::string LogText() const { return m_tree.read(m_tree.path("Log/QVUTIL-20240307.LOG")); }

    qvtest::InstallTree m_tree;
    qvp::TestClock m_clock;
    CQVSettings m_store;
    CQVSettings m_other;
};

TEST_F(SettingsLogTest, BindingChangesAndNewRootsAreEvents) {
    QVS_Init(&m_store);
    QVS_Init(&m_other);
    QVS_CreateRootKey("Alert");
    QVS_CreateRootKey("Alert");  // exists: nothing to say
    QVS_Init(nullptr);
    const std::string text = LogText();
    const char* expected[] = {
        "EV> settings: store bound\n",
        "EV> settings: store replaced\n",
        "EV> settings: root key [Alert] created\n",
        "EV> settings: store unbound\n",
    };
    size_t at = 0;
    for (const char* line : expected) {
        // Each search starts after the previous hit, so the lines must appear in this order, not
        // merely somewhere in the log.
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "log:\n" << text;
        at = found + 1;
    }
    const std::string created = "root key [Alert] created";
    // The second search begins one character past the first hit; finding nothing shows that the
    // repeated QVS_CreateRootKey logged no creation.
    EXPECT_EQ(text.find(created, text.find(created) + 1), std::string::npos) << "logged twice:\n" << text;
}

TEST_F(SettingsLogTest, RefusedKeysAndWritesSayWhyWithoutTheValue) {
    // This node has no parent and was never added to a store, so calls that receive it must refuse
    // it even while a store is bound.
    CQVAttrTreeNode stray("Loose", nullptr);
    // Runs before QVS_Init on purpose, to reach the refusal for an unbound store.
    QVS_SetStringAttr(nullptr, "Proxy", "unbound-secret");
    QVS_Init(&m_store);
    CQVAttrTreeNode* sys = QVS_CreateRootKey("Sys");
    CQVAttrTreeNode* color = QVS_CreateKey(sys, "Color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(QVS_CreateKey(sys, "Color"), nullptr);
    EXPECT_EQ(QVS_CreateKey(&stray, "Child"), nullptr);
    ASSERT_EQ(QVS_SetStringAttr(color, "Text", "clash-secret"), 1);
    // Text already holds a string, type 3 in the log, so the integer, type 1, is refused and the
    // string survives, as the read below confirms.
    EXPECT_EQ(QVS_SetIntAttr(color, "Text", 5), 0);
    EXPECT_EQ(QVS_SetColorAttr(&stray, "Back", 0x123456), 0);
    EXPECT_EQ(QVS_GetStringAttr(color, "Text", ""), "clash-secret");

    const std::string text = LogText();
    const char* expected[] = {
        "DT> settings: attribute [Proxy] not set: no store is bound\n",
        "DT> settings: key [Color] not created: the path exists\n",
        "WN> settings: key [Child] not created: the parent is null or not in the store\n",
        "WN> settings: attribute [Color+Text] holds type 3, a value of type 1 refused\n",
        "WN> settings: attribute [Back] not set: the key is null or not in the store\n",
    };
    // Each line is searched from the start, so order does not matter here. The logged path begins
    // below the root key: Text in Color under Sys appears as Color+Text.
    for (const char* line : expected) {
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "log:\n" << text;
    }
    // Both string values passed in contain this word, so one search covers the unbound and the
    // clashing write.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

}  // namespace

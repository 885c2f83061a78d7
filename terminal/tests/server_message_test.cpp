// The logon reply's message: at most once a calendar day, again on demand, in the web dialog
// for a web address (its logon marks left as they are), else in a message box.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/sys/profile.h"
#include "platform/sys/wall_time.h"
#include "terminal/server_message.h"
#include "terminal/tests/terminal_root.h"
#include "util/install_paths.h"
#include "views/browser/web_dialog.h"

namespace {

// Runs the server-message functions against a scripted driver and checks what the user saw and
// what was remembered. A call to ShowServerMessageOnce leaves its traces in two places: the boxes
// and captions that Answers records, and the RET_MESSAGE and SHOW_TIMES keys that Guest reads back
// from Guest.ini. Day fixes the calendar date a case runs on, so the once-a-day rule is tested
// without the real clock. Each test has its own install tree and driver from the fixture.
std::tm Day(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 9;
    return t;
}

std::string Guest(const char* key) {
    char buf[64] = {};
    GetPrivateProfileString("USER_SETTING", key, "<none>", buf, sizeof buf, QV_SysFile("Guest.ini").c_str());
    return buf;
}

class ServerMessageTest : public ::testing::Test {
protected:
    void TearDown() override { driver.ClearScript(); }

    // Declared before the driver, so it is destroyed after it.
    qvtest::InstallTree tree;
    qvp::HeadlessDriver driver;
};

TEST_F(ServerMessageTest, ShownOncePerCalendarDayUnlessForced) {
    struct Case {
        const char* name;
        const char* stored;  // RET_MESSAGE before, nullptr: none
        const char* times;
        std::tm today;
        bool force;
        bool shown;
        const char* timesAfter;
    } cases[] = {
        {"first time", nullptr, nullptr, Day(2024, 12, 5), false, true, "1"},
        {"shown today already", "20241205", "1", Day(2024, 12, 5), false, false, "1"},
        {"same day of another month", "20241105", "4", Day(2024, 12, 5), false, true, "5"},
        {"same day of the month last year", "20231205", "2", Day(2024, 12, 5), false, true, "3"},
        {"an older file's day of the month", "5", "7", Day(2024, 12, 5), false, true, "8"},
        {"forced on a day it was shown", "20241205", "1", Day(2024, 12, 5), true, true, "2"},
    };
    qvtest::WriteFile(QV_SysFile("Version.ini"), "[SYSTEM]\nProductName=模拟行情终端\n");
    // Each round starts from a Guest.ini holding only the section header, so the marks of the row
    // before do not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::WriteFile(QV_SysFile("Guest.ini"), "[USER_SETTING]\n");
        if (c.stored) {
            WritePrivateProfileString("USER_SETTING", "RET_MESSAGE", c.stored, QV_SysFile("Guest.ini").c_str());
            WritePrivateProfileString("USER_SETTING", "SHOW_TIMES", c.times, QV_SysFile("Guest.ini").c_str());
        }
        qvp::TestWallTime now(c.today);
        termtest::Answers answers(driver);
        // Scripted for the silent rows too: a box that comes up against expectation is recorded
        // and fails the size check.
        answers.Box(IDOK);
        // The whole date is compared, not the day of the month: with 20241105 stored and 20241205
        // as today, both on the 5th, the message is shown and SHOW_TIMES goes from 4 to 5.
        qvterm::ShowServerMessageOnce(nullptr, "今日系统维护", c.force);
        // Asserted: the box's text is read next.
        ASSERT_EQ(answers.boxes.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(answers.boxes[0], "今日系统维护");
            EXPECT_EQ(answers.captions[0], "模拟行情终端") << "the box carries the product's name";
            EXPECT_EQ(Guest("RET_MESSAGE"), "20241205");
        }
        // Checked for silent rows as well, where the count has to stay as it was.
        EXPECT_EQ(Guest("SHOW_TIMES"), c.timesAfter);
    }
}

TEST_F(ServerMessageTest, NothingHappensForAnEmptyText) {
    termtest::Answers answers(driver);
    answers.Box(IDOK);
    // Forced, so the once-a-day rule cannot be what keeps the box away.
    qvterm::ShowServerMessageOnce(nullptr, "", true);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(Guest("SHOW_TIMES"), "<none>");
}

TEST_F(ServerMessageTest, AWebAddressOpensTheWebDialogWithItsMarksUnfilled) {
    struct Case {
        const char* text;
        bool web;
        const char* address;
    } cases[] = {
        {"http://notice.example/today.html", true, "http://notice.example/today.html"},
        {"HTTP://NOTICE.EXAMPLE/", true, "HTTP://NOTICE.EXAMPLE/"},
        {"http://notice.example/?u=#USERNAME#&p=#PASSWORD#", true,
         "http://notice.example/?u=%23USERNAME%23&p=%23PASSWORD%23"},
        {"https://notice.example/", false, nullptr},
        {"http:/", false, nullptr},
        {"请访问 http://notice.example/", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The scheme is matched without regard to case and only at the start of the text, so an
        // address after other words stays a plain message.
        EXPECT_EQ(qvterm::IsWebAddressMessage(c.text), c.web);
        if (c.address) {
            // Each # of a mark becomes %23; left raw, the first one would begin the URL's
            // fragment.
            EXPECT_EQ(qvterm::ServerMessageAddress(c.text), c.address);
        }
    }
    const int before = CQVWebDialog::OpenCount();
    termtest::Answers answers(driver);
    answers.Box(IDOK);
    qvterm::ShowServerMessageOnce(nullptr, "Http://notice.example/today.html", true);
    EXPECT_TRUE(answers.boxes.empty()) << "a web address is no message box";
    EXPECT_EQ(CQVWebDialog::OpenCount(), before + 1);
    EXPECT_EQ(Guest("SHOW_TIMES"), "1");
    // The dialog deletes itself with its window.
    for (HWND w = GetTopWindow(nullptr); w;) {
        // Fetched before the window may be destroyed, since a destroyed handle no longer leads to
        // its neighbour.
        HWND next = GetWindow(w, GW_HWNDNEXT);
        if (dynamic_cast<CQVWebDialog*>(CWnd::FromHandlePermanent(w)))
            DestroyWindow(w);
        w = next;
    }
    driver.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), before);
}

}  // namespace

// The date and time picker: fields edited by arrows, digits, spin arrows and the wheel, days kept
// inside their month, the allowed range, dates that do not exist refused, the "none" check box,
// and pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/date_time_picker.h"
#include "platform/controls/tests/control_host.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace date_time_picker_test {

// Drives a real picker child window through headless input and checks it from three sides: the
// text it shows, the value its messages return and the notifications its parent hears. The fixture
// makes a fresh host for each test, and the host's window procedure appends every date change to
// this vector. Tests create pickers on that host, inject keys, clicks or wheel turns, let the
// driver run until idle, and only then read results. The vector is global because a plain window
// procedure has no access to the fixture, so SetUp must clear it.
std::vector<NMDATETIMECHANGE> g_picker_changes;

// NMDATETIMECHANGE begins with an NMHDR, so the code can be checked before the wider cast. The
// struct is copied because lparam points to the sender's data, which need not outlive the message.
LRESULT PickerHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == DTN_DATETIMECHANGE)
        g_picker_changes.push_back(*reinterpret_cast<NMDATETIMECHANGE*>(lparam));
    return DefWindowProc(hwnd, message, wparam, lparam);
}

SYSTEMTIME Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(m);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    return t;
}

class DateTimePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_picker_changes.clear();
        host = qvtest::MakeControlHost("PickerHost", PickerHostProc, 300, 120);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        // Destroying the host also destroys its child pickers, so tests never destroy them
        // themselves.
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // The y argument lets a second picker sit below the first: at 10 with height 22 the first ends
    // at 32, clear of one placed at 50.
    HWND Make(DWORD style, int y = 10) {
        HWND p =
            CreateWindowEx(0, WC_DATETIMEPICK, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y, 160, 22,
                           host, reinterpret_cast<HMENU>(static_cast<intptr_t>(70)), nullptr, nullptr);
        driver.RunUntilIdle();
        return p;
    }
    static std::string Text(HWND p) {
        char text[64];
        GetWindowText(p, text, sizeof text);
        return text;
    }
    // Drops the GDT_VALID or GDT_NONE answer, so it suits only a picker that currently holds a
    // date.
    static SYSTEMTIME Value(HWND p) {
        SYSTEMTIME t;
        SendMessage(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
        return t;
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(DateTimePickerTest, KeysAndDigitsEditTheFields) {
    HWND p = Make(DTS_SHORTDATEFORMAT);
    SYSTEMTIME start = Date(2024, 1, 31);
    ASSERT_TRUE(SendMessage(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start)));
    EXPECT_EQ(Text(p), "2024-01-31");
    EXPECT_TRUE(g_picker_changes.empty()) << "the program's own setting is not told back";
    SetFocus(p);
    struct Step {
        std::vector<int> keys;  // virtual keys, or '0'..'9' typed
        const char* shown;
    };
    // The steps are cumulative: each starts from the date and the active field the previous one
    // left. The first Right moves from year to month, and the day cut from 31 to 29 stays 29 in
    // March. After the typed 5 the day is still active, so two Lefts reach the year.
    const std::vector<Step> steps = {
        {{VK_RIGHT, VK_UP}, "2024-02-29"},  // January 31 becomes the last day of February
        {{VK_UP}, "2024-03-29"},
        {{VK_RIGHT, VK_DOWN}, "2024-03-28"},
        {{VK_LEFT, VK_LEFT, '2', '0', '2', '3'}, "2023-03-28"},  // the year typed, then on to the month
        {{'1', '2'}, "2023-12-28"},
        {{'5'}, "2023-12-05"},  // no day starts with 5 and goes on: done at once
        {{VK_LEFT, VK_LEFT, VK_DOWN}, "2022-12-05"},
    };
    for (const Step& st : steps) {
        for (int k : st.keys) {
            // Digits go in as typed text and the rest as key presses. The arrow key codes lie
            // below '0', so the two kinds cannot be confused.
            if (k >= '0' && k <= '9')
                driver.Commit(std::string(1, static_cast<char>(k)));
            else
                driver.Key(k);
        }
        driver.RunUntilIdle();
        EXPECT_EQ(Text(p), st.shown);
    }
    ASSERT_FALSE(g_picker_changes.empty());
    EXPECT_EQ(g_picker_changes.back().dwFlags, GDT_VALID);
    EXPECT_EQ(g_picker_changes.back().st.wYear, 2022);
    // Date() never sets the weekday, so the picker must have worked it out; 0 is Sunday.
    EXPECT_EQ(g_picker_changes.back().st.wDayOfWeek, 1) << "5 December 2022 was a Monday";
    EXPECT_FALSE(driver.SavePng(host, "date_time_picker.png").empty());
}

TEST_F(DateTimePickerTest, DatesThatDoNotExistAreRefused) {
    HWND p = Make(0);
    SYSTEMTIME good = Date(2023, 6, 1);
    ASSERT_TRUE(SendMessage(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&good)));
    // Each entry breaks one limit: a non-leap February 29, month 13, April 31, a year before 1601,
    // hour 24 and minute 60.
    const SYSTEMTIME bad[] = {Date(2023, 2, 29), Date(2023, 13, 1),    Date(2023, 4, 31),
                              Date(1600, 1, 1),  Date(2023, 1, 1, 24), Date(2023, 1, 1, 0, 60)};
    for (const SYSTEMTIME& b : bad) {
        EXPECT_FALSE(SendMessage(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&b)))
            << b.wYear << "-" << b.wMonth << "-" << b.wDay << " " << b.wHour << ":" << b.wMinute;
        // Every bad entry has another date than June 1, so one wrongly accepted would show here.
        EXPECT_EQ(Text(p), "2023-06-01");
    }
    SYSTEMTIME leap = Date(2024, 2, 29);
    EXPECT_TRUE(SendMessage(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&leap)));
    EXPECT_FALSE(SendMessage(p, DTM_SETSYSTEMTIME, GDT_NONE, 0)) << "no check box: there is always a date";
}

TEST_F(DateTimePickerTest, RangeHoldsTheValue) {
    HWND p = Make(DTS_UPDOWN);
    SYSTEMTIME range[2] = {Date(2020, 1, 1), Date(2020, 12, 31)};
    ASSERT_TRUE(SendMessage(p, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    SYSTEMTIME late = Date(2021, 5, 5);
    SendMessage(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&late));
    EXPECT_EQ(Text(p), "2020-12-31");
    SYSTEMTIME got[2];
    EXPECT_EQ(SendMessage(p, DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(got)),
              static_cast<LRESULT>(GDTR_MIN | GDTR_MAX));
    EXPECT_EQ(got[0].wYear, 2020);
    // The spin arrows step the year; up wraps to 1601 but the range brings it back to the minimum.
    SetFocus(p);
    RECT r;
    GetClientRect(p, &r);
    // The arrows share the right edge: y = 5 hits the upper one, r.bottom - 5 the lower.
    driver.Click(p, POINT{r.right - 8, 5});
    driver.RunUntilIdle();
    EXPECT_EQ(Text(p), "2020-12-31") << "a year past the maximum stays at it";
    // One year down from 2020-12-31 is 2019-12-31, which lies before the range and so becomes its
    // first day, not just its first year.
    driver.Click(p, POINT{r.right - 8, r.bottom - 5});
    driver.RunUntilIdle();
    EXPECT_EQ(Text(p), "2020-01-01") << "a year before the minimum stays at it";
    SYSTEMTIME reversed[2] = {Date(2021, 1, 1), Date(2020, 1, 1)};
    EXPECT_FALSE(SendMessage(p, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(reversed)));
}

TEST_F(DateTimePickerTest, NoneCheckBoxAndFormats) {
    HWND p = Make(DTS_SHOWNONE | DTS_LONGDATEFORMAT);
    SYSTEMTIME d = Date(2024, 3, 8);
    SendMessage(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&d));
    EXPECT_EQ(Text(p), "2024年3月8日");
    // The check box is at the left edge, and 11 is half the picker's height of 22. This click
    // clears it, the later one sets it again.
    driver.Click(p, POINT{8, 11});
    driver.RunUntilIdle();
    SYSTEMTIME out;
    EXPECT_EQ(SendMessage(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&out)),
              static_cast<LRESULT>(GDT_NONE));
    // Exactly one entry: the click is told to the parent, the DTM_SETSYSTEMTIME before it is not.
    ASSERT_EQ(g_picker_changes.size(), 1u);
    EXPECT_EQ(g_picker_changes[0].dwFlags, GDT_NONE);
    driver.Click(p, POINT{8, 11});
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&out)),
              static_cast<LRESULT>(GDT_VALID));

    HWND t = Make(DTS_TIMEFORMAT, 50);
    SYSTEMTIME time = Date(2024, 3, 8, 9, 30, 5);
    SendMessage(t, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    EXPECT_EQ(Text(t), "09:30:05");
    // Quoted text is copied literally, so 'h' shows the letter while the bare h shows the hour
    // unpadded, 9 and not 09.
    SendMessage(t, DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>("h:mm 'h' yy/M/d"));
    EXPECT_EQ(Text(t), "9:30 h 24/3/8");
    SetFocus(t);
    // One wheel notch down lowers the active field, here the hour as the first in the format: 9
    // becomes 8.
    driver.Wheel(t, POINT{10, 10}, -120);
    driver.RunUntilIdle();
    EXPECT_EQ(Value(t).wHour, 8);
    EXPECT_FALSE(driver.SavePng(host, "date_time_picker_formats.png").empty());
}

}  // namespace date_time_picker_test

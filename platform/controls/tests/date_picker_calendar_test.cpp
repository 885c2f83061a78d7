// The date picker's drop-down month calendar: opened by its button, F4 or Alt+Down with
// DTN_DROPDOWN, a day picked by a click or by keys (the time kept, DTN_DATETIMECHANGE, then
// DTN_CLOSEUP), the month arrows, Escape and a press elsewhere leaving the value, and days
// outside the allowed range refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/date_time_picker.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Drives a date picker by mouse and keyboard and compares its value, its notifications and whether
// its calendar is open. The host window's procedure turns notifications into short strings in a
// shared log, which shows their order as well as their number. Clicks on days are worked out from
// the calendar's grid, and a test clock keeps separate clicks from merging into double clicks. The
// calendar's handle is asked for anew at each use, since the window comes and goes.
std::vector<std::string> g_calendar_notes;

LRESULT CalendarHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lparam);
        if (nm->code == DTN_DROPDOWN)
            g_calendar_notes.push_back("drop");
        if (nm->code == DTN_CLOSEUP)
            g_calendar_notes.push_back("close");
        if (nm->code == DTN_DATETIMECHANGE) {
            const SYSTEMTIME& st = reinterpret_cast<NMDATETIMECHANGE*>(lparam)->st;
            // Packs the date into one number, so 14 December 2026 is logged as change 20261214.
            g_calendar_notes.push_back("change " + std::to_string(st.wYear * 10000 + st.wMonth * 100 + st.wDay));
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

SYSTEMTIME CalendarDate(int y, int m, int d, int hour = 0) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(m);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(hour);
    return t;
}

// The middle of day d's cell for a month starting on weekday `first` (0 Sunday): cells of
// 24 x 18 from (4, 42), Sunday first.
POINT CalendarCellMiddle(int first, int d) {
    // Empty cells before the 1st shift the index. With the month starting on a Tuesday (2), the
    // 3rd has index 4, column 4 of row 0, and its middle is (112, 51). With a Friday start (5),
    // the 31st has index 35, column 0 of row 5, at (16, 141).
    const int index = first + d - 1;
    return POINT{4 + (index % 7) * 24 + 12, 42 + (index / 7) * 18 + 9};
}

class DatePickerCalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calendar_notes.clear();
        host = qvtest::MakeControlHost("CalendarHost", CalendarHostProc, 320, 260);
        picker = CreateWindowEx(0, WC_DATETIMEPICK, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 160, 24, host,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(60)), nullptr, nullptr);
        SYSTEMTIME start = CalendarDate(2026, 12, 14, 9);
        SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
        SetFocus(picker);
        driver.RunUntilIdle();
        // Cleared a second time, so that nothing sent while the picker was set up and focused
        // counts in a test.
        g_calendar_notes.clear();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    HWND Calendar() { return reinterpret_cast<HWND>(SendMessage(picker, DTM_GETMONTHCAL, 0, 0)); }
    // Also checks the hour at each reading: the start value has 9 o'clock, and no pick of a day
    // may change it.
    int Value() {
        SYSTEMTIME t;
        SendMessage(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t));
        EXPECT_EQ(t.wHour, 9) << "the time stays";
        return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
    }
    void OpenByButton() {
        // Moves past the double-click time so that this click cannot pair with the one before it.
        clock.advance(GetDoubleClickTime() + 10);
        // The picker is 160 wide, so x = 150 falls on the drop-down button at its right end.
        driver.Click(picker, POINT{150, 12});
        driver.RunUntilIdle();
    }
    void ClickCalendar(POINT p) {
        clock.advance(GetDoubleClickTime() + 10);
        driver.Click(Calendar(), p);
        driver.RunUntilIdle();
    }
    qvp::TestClock clock{5000};
    HWND host = nullptr, picker = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(DatePickerCalendarTest, DaysArePickedByClicksAndKeys) {
    // December 2026 starts on a Tuesday (2), November on a Sunday (0), January 2027 on a Friday (5).
    struct Case {
        const char* name;
        std::function<void()> act;
        int value;
        std::vector<std::string> notes;
        bool open_after;
    };
    // The rows share one picker and run in order: each starts from the value and the open or
    // closed calendar the previous one left. Moving or removing a row changes what the later ones
    // should expect.
    const Case cases[] = {
        {"the button opens it on the value's month", [&] { OpenByButton(); }, 20261214, {"drop"}, true},
        {"a click on the 3rd picks it", [&] { ClickCalendar(CalendarCellMiddle(2, 3)); }, 20261203,
         {"change 20261203", "close"}, false},
        {"F4 opens, arrows and Enter pick", [&] {
             // This is F4. The calendar opens on the 3rd; Right goes to the 4th and Down a week on
             // to the 11th.
             driver.Key(VK_F1 + 3);
             driver.Key(VK_RIGHT);
             driver.Key(VK_DOWN);
             driver.Key(VK_RETURN);
         }, 20261211, {"drop", "change 20261211", "close"}, false},
        {"Alt+Down opens, Page Down and a day in January", [&] {
             // Alt has to be held while Down is pressed, as the two together open the calendar.
             driver.KeyDown(VK_MENU);
             driver.Key(VK_DOWN);
             driver.KeyUp(VK_MENU);
             driver.Key(VK_NEXT);
             // Lets the calendar finish turning to January before a cell is clicked, since the
             // cell's place depends on the month shown.
             driver.RunUntilIdle();
             ClickCalendar(CalendarCellMiddle(5, 31));
         }, 20270131, {"drop", "change 20270131", "close"}, false},
        {"left across the month's start", [&] {
             driver.Key(VK_F1 + 3);
             // Starting from 31 January, 31 steps back end on 31 December, so the calendar must
             // change month on the way.
             for (int i = 0; i < 31; ++i)
                 driver.Key(VK_LEFT);
             driver.Key(VK_RETURN);
         }, 20261231, {"drop", "change 20261231", "close"}, false},
        {"the previous-month arrow, then a day", [&] {
             OpenByButton();
             // The arrow sits in the calendar's top left corner, above the day cells, which begin
             // at y = 42.
             ClickCalendar(POINT{12, 12});
             ClickCalendar(CalendarCellMiddle(0, 30));
         }, 20261130, {"drop", "change 20261130", "close"}, false},
        {"Escape leaves the value", [&] {
             driver.Key(VK_F1 + 3);
             // Moves only the calendar's selection; the picker takes a new value on Enter, so
             // Escape can drop the move.
             driver.Key(VK_RIGHT);
             driver.Key(VK_ESCAPE);
         }, 20261130, {"drop", "close"}, false},
        {"a press elsewhere leaves it too", [&] {
             OpenByButton();
             // A point inside the host but to the right of the picker and the calendar's seven
             // columns.
             driver.Click(host, POINT{300, 240});
         }, 20261130, {"drop", "close"}, false},
    };
    for (const Case& c : cases) {
        g_calendar_notes.clear();
        c.act();
        driver.RunUntilIdle();
        EXPECT_EQ(Value(), c.value) << c.name;
        EXPECT_EQ(g_calendar_notes, c.notes) << c.name;
        // DTM_GETMONTHCAL answers null while no calendar is open.
        EXPECT_EQ(Calendar() != nullptr, c.open_after) << c.name;
        if (c.open_after) {
            RECT pr, cr;
            GetWindowRect(picker, &pr);
            GetWindowRect(Calendar(), &cr);
            EXPECT_EQ(cr.top, pr.bottom) << "the calendar hangs under the picker";
            EXPECT_EQ(cr.left, pr.left);
            qvp::HeadlessDriver::SavePng(Calendar(), "controls_date_picker_calendar.png");
        }
    }
    // After all the openings and closings the mouse must be free; a capture left behind would keep
    // drawing input to one window.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DatePickerCalendarTest, DaysOutsideTheRangeAreRefused) {
    // The upper limit carries the hour 23 because the picker's value keeps its 9 o'clock: the 20th
    // at 9 must still lie within the range.
    SYSTEMTIME range[2] = {CalendarDate(2026, 12, 10), CalendarDate(2026, 12, 20, 23)};
    ASSERT_TRUE(SendMessage(picker, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range)));
    OpenByButton();
    ASSERT_NE(Calendar(), nullptr) << ::testing::PrintToString(g_calendar_notes);
    g_calendar_notes.clear();
    ClickCalendar(CalendarCellMiddle(2, 5));
    EXPECT_NE(Calendar(), nullptr) << "the 5th is before the range: the calendar stays";
    EXPECT_EQ(Value(), 20261214);
    ClickCalendar(CalendarCellMiddle(2, 25));
    EXPECT_NE(Calendar(), nullptr) << "the 25th is after it";
    // The refused clicks did not move the selection, so it is still on the 14th and seven steps
    // reach the 21st, one day past the limit.
    for (int i = 0; i < 7; ++i)
        driver.Key(VK_RIGHT);
    driver.Key(VK_RETURN);  // the 21st
    driver.RunUntilIdle();
    EXPECT_NE(Calendar(), nullptr) << "Enter on a day past the range is refused";
    driver.Key(VK_LEFT);
    driver.Key(VK_RETURN);  // the 20th
    driver.RunUntilIdle();
    EXPECT_EQ(Calendar(), nullptr);
    EXPECT_EQ(Value(), 20261220);
    // Just one change and one close for the whole series: the refused clicks and the refused Enter
    // sent neither.
    EXPECT_EQ(g_calendar_notes, (std::vector<std::string>{"change 20261220", "close"}));
}

}  // namespace

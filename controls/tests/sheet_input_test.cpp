// The sheet list's input through the test driver: selection with Ctrl and Shift and its
// notifications, heading click against heading drag, drops on fixed columns, dividers, row
// drags, right and double clicks, the wheel and the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/tests/sheet_fixture.h"
#include "platform/sys/tick.h"

namespace {

using qvtest::SheetFixture;

// Builds the line that SheetNotifyText writes for a click on a cell, so the two formats must
// change together. The point comes before the column in the arguments but after it in the text.
std::string SheetClickAt(const char* what, int row, POINT p, int column) {
    return std::string(what) + " " + std::to_string(row) + " " + std::to_string(column) + " " +
           std::to_string(p.x) + "," + std::to_string(p.y);
}

TEST(SheetInputTest, SelectionNotifiesBeforeTheClick) {
    SheetFixture f;
    f.Fill(4, 3);
    const POINT p = SheetFixture::Cell(2, 1);
    f.driver.Click(f.sheet, p);
    f.driver.RunUntilIdle();
    // Comparing the whole log checks the order and also that nothing else was sent.
    EXPECT_EQ(f.Log(), (std::vector<std::string>{"SELCHANGED 2", SheetClickAt("CLICK", 2, p, 1)}));
    EXPECT_EQ(f.sheet.GetItemState(2), 0x06);
}

TEST(SheetInputTest, CtrlAndShiftSelection) {
    SheetFixture f;
    f.Fill(5, 2);
    struct Step {
        const char* what;
        int modifier;  // 0, VK_CONTROL or VK_SHIFT
        int row;
        std::vector<int> selected;
        bool notified;
    };
    // The steps build on each other: each starts from the selection the previous one left, so they
    // can't be reordered. A shift step takes the row of the plain click before it as its anchor
    // and lists it first, so 3 then 1 gives 3, 2, 1.
    const Step steps[] = {
        {"plain click", 0, 1, {1}, true},
        {"ctrl adds", VK_CONTROL, 3, {1, 3}, true},
        {"ctrl on a selected row changes nothing", VK_CONTROL, 3, {1, 3}, false},
        {"plain click on one of two", 0, 3, {3}, true},
        {"plain click on the only selected row", 0, 3, {3}, false},
        {"shift two above the anchor", VK_SHIFT, 1, {3, 2, 1}, true},
        {"plain click clears", 0, 4, {4}, true},
        {"shift two below the anchor", VK_SHIFT, 2, {4, 3, 2}, true},
    };
    // Several steps in a row click the same point of row 3, which the sheet could otherwise
    // receive as double clicks.
    qvp::TestClock clock(10000);
    for (const Step& s : steps) {
        clock.advance(2000);  // no two clicks make a double click
        // Cleared before the modifier goes down, so the log holds this step alone.
        f.Clear();
        if (s.modifier)
            f.driver.KeyDown(s.modifier);
        f.driver.Click(f.sheet, SheetFixture::Cell(s.row, 0));
        if (s.modifier)
            f.driver.KeyUp(s.modifier);
        f.driver.RunUntilIdle();
        EXPECT_EQ(f.sheet.SelectedRows(), s.selected) << s.what;
        // The modifier key itself reaches the parent as a key; only the selection notice counts here.
        const bool notified =
            std::find(f.Log().begin(), f.Log().end(), "SELCHANGED " + std::to_string(s.row)) != f.Log().end();
        EXPECT_EQ(notified, s.notified) << s.what;
        // The click stays the last entry even though the modifier is released after it, because
        // the host logs key presses but not releases.
        EXPECT_EQ(f.Log().back().substr(0, 5), "CLICK") << s.what;
    }
    // The last step selected rows 4, 3 and 2; rows 0 and 1, selected or passed over earlier, must
    // be back at 0x00 or still there.
    for (int row = 0; row < 5; ++row) {
        const bool selected = row >= 2;
        EXPECT_EQ(f.sheet.GetItemState(row), selected ? 0x06 : 0x00) << "row " << row;
    }
}

TEST(SheetInputTest, Row0x08CountsAsSelectedAndIsCleared) {
    SheetFixture f;
    f.Fill(3, 1);
    // This state is set from outside, not by a click. The two clicks below show the difference:
    // row 1 gets selected by the first and is cleared by the second, while row 0 keeps its bits.
    f.sheet.SetItemState(0, 0x18);
    f.driver.Click(f.sheet, SheetFixture::Cell(1, 0));
    f.driver.Click(f.sheet, SheetFixture::Cell(2, 0));
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.sheet.GetItemState(0), 0x18) << "the sheet never owned it";
    EXPECT_EQ(f.sheet.GetItemState(1), 0x00);
    EXPECT_EQ(f.sheet.GetItemState(2), 0x06);
}

TEST(SheetInputTest, ShiftRangeLeavesARowThatCountsAsSelected) {
    // The owner's 0x08 already counts as selected: the range passes over that row untouched.
    SheetFixture f;
    f.Fill(5, 1);
    // This click makes row 0 the anchor of the range that follows.
    f.driver.Click(f.sheet, SheetFixture::Cell(0, 0));
    f.sheet.SetItemState(2, 0x08);
    qvp::TestClock clock(10000);
    clock.advance(2000);
    f.driver.KeyDown(VK_SHIFT);
    f.driver.Click(f.sheet, SheetFixture::Cell(3, 0));
    f.driver.KeyUp(VK_SHIFT);
    f.driver.RunUntilIdle();
    // The range covers rows 0 to 3, but row 2 is missing from the list, since the sheet did not
    // select it itself.
    EXPECT_EQ(f.sheet.SelectedRows(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(f.sheet.GetItemState(2), 0x08);
    EXPECT_EQ(f.sheet.GetItemState(1), 0x06);
}

TEST(SheetInputTest, HeadingClickAgainstHeadingDrag) {
    struct Case {
        const char* what;
        bool fixed_first;
        POINT press, release;
        std::vector<std::string> log;
        std::string first_headings;
    };
    // Columns are 60 pixels wide, so x 90 and 100 lie in column 1, 150 in column 2, 215 in column
    // 3, and 290 is past the last edge at 240 but still inside the 300-pixel sheet. A click
    // reports the release point, not the press point. A move takes the column out and puts it in
    // at the target index: 1 to 3 turns 0, 1, 2, 3 into 0, 2, 3, 1.
    const Case cases[] = {
        {"pressed and released in place",
         false,
         {90, 10},
         {90, 10},
         {"COLUMNCLICK 1 90,10"},
         "col0col1col2col3"},
        {"moved within its own heading",
         false,
         {90, 10},
         {100, 12},
         {"COLUMNCLICK 1 100,12"},
         "col0col1col2col3"},
        {"dragged onto column 3", false, {90, 10}, {215, 10}, {"COLUMNMOVED 1 3"}, "col0col2col3col1"},
        {"dragged onto a fixed column", true, {150, 10}, {30, 10}, {}, "col0col1col2col3"},
        {"dragged beyond the columns", false, {90, 10}, {290, 10}, {}, "col0col1col2col3"},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(3, 4);
        if (c.fixed_first)
            f.sheet.SetColumnStyle(0, 1);
        // The pointer goes through a halfway point first, so a drag arrives as more than one move.
        // For the in-place case these moves have no distance and must still end as a click.
        f.driver.Press(f.sheet, c.press);
        f.driver.MoveTo(f.sheet, POINT{(c.press.x + c.release.x) / 2, c.release.y});
        f.driver.MoveTo(f.sheet, c.release);
        f.driver.Release(f.sheet, c.release);
        f.driver.RunUntilIdle();
        EXPECT_EQ(f.Log(), c.log) << c.what;
        std::string headings;
        for (int col = 0; col < 4; ++col)
            headings += f.sheet.GetColumnText(col);
        // The headings are compared even where nothing is logged, so a refused drop is also shown
        // to leave the columns alone.
        EXPECT_EQ(headings, c.first_headings) << c.what;
    }
}

TEST(SheetInputTest, ColumnDragPicture) {
    SheetFixture f(300, 95, SSS_PARENTSCROLLBAR | SSS_HGRIDLINE | SSS_VGRIDLINE);
    f.Fill(4, 4);
    // The header gets a known red value of 60, the lower bound for the ghost's colour below.
    f.sheet.SetHeaderBkColor(RGB(60, 60, 90));
    f.driver.Press(f.sheet, POINT{90, 10});
    f.driver.MoveTo(f.sheet, POINT{150, 10});
    f.driver.MoveTo(f.sheet, POINT{190, 10});
    // The button is still down here: the ghost and the drop bar have to be painted before the
    // picture and the pixels are taken.
    f.driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(f.host(), "sheet_column_drag.png");
    CClientDC dc(&f.sheet);
    // Ghost moved 100 pixels to 160..220: the drop bar at column 2's left edge (120), the ghost a
    // blend of its grey over the header.
    EXPECT_EQ(dc.GetPixel(120, 15), RGB(0, 0, 255)) << "the drop bar";
    const COLORREF ghost = dc.GetPixel(200, 3);
    // Red must lie strictly between the header's 60 and the ghost's 0xDC, so neither plain colour
    // passes for the blend.
    EXPECT_GT(GetRValue(ghost), 60);
    EXPECT_LT(GetRValue(ghost), 0xDC);
    f.driver.Release(f.sheet, POINT{190, 10});
    f.driver.RunUntilIdle();
    // The pointer at 190 is over column 3 (180 to 239), yet the column lands at 2: the target is
    // where the drop bar stood, in line with the ghost's left edge at 160.
    EXPECT_EQ(f.Log(), std::vector<std::string>{"COLUMNMOVED 1 2"});
}

TEST(SheetInputTest, DividerDragAndDoubleClick) {
    SheetFixture f;
    f.Fill(3, 3);
    // The divider is at 60 and the press one pixel beside it. The width grows by the distance
    // moved, 61 to 91, so it becomes 60 + 30 = 90 and not 91.
    f.driver.Press(f.sheet, POINT{61, 10});
    f.driver.MoveTo(f.sheet, POINT{81, 10});
    f.driver.MoveTo(f.sheet, POINT{91, 10});
    f.driver.Release(f.sheet, POINT{91, 10});
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.sheet.GetColumnWidth(0), 90);
    EXPECT_TRUE(f.Log().empty()) << "resizing notifies nothing";
    f.sheet.SetItemText(1, 0, "a considerably longer text");
    f.driver.Click(f.sheet, POINT{90, 10});
    // Drops what the single click on the divider may have logged, so the check below sees only the
    // double click.
    f.Clear();
    // Sent straight to the sheet, so it arrives as a double click whatever the clock says, and it
    // is handled by the time SendMessage returns.
    f.sheet.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(90, 10));
    const int width = f.sheet.GetColumnWidth(0);
    EXPECT_GT(width, 120) << "the widest text plus 8";
    EXPECT_TRUE(f.Log().empty());
    // The column has just been widened, so the point is derived from its new width: 30 pixels into
    // column 1, at the height of row 2.
    const POINT p{width + 30, 70};
    f.sheet.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(f.Log(), std::vector<std::string>{SheetClickAt("DBLCLK", 2, p, 1)});
}

TEST(SheetInputTest, RowDrag) {
    struct Case {
        const char* what;
        POINT release;
        std::vector<std::string> moved;  // what follows the selection and the click
        std::string order;
    };
    const Case cases[] = {
        {"onto row 3", SheetFixture::Cell(3, 0), {"ITEMMOVED 1 3"}, "r0r2r3r1r4"},
        {"back onto itself", SheetFixture::Cell(1, 0), {}, "r0r1r2r3r4"},
        {"over the header", POINT{30, 10}, {}, "r0r1r2r3r4"},
        {"outside the sheet", POINT{30, 200}, {}, "r0r1r2r3r4"},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(5, 1);
        // Row dragging is switched on here for the sheet under test.
        f.sheet.SupportTrackItem(TRUE);
        f.driver.Press(f.sheet, SheetFixture::Cell(1, 0));
        // Row 1 covers y 40 to 59, so 60 is already row 2. The case that ends on row 1 therefore
        // really leaves it and comes back.
        f.driver.MoveTo(f.sheet, POINT{30, 60});
        f.driver.MoveTo(f.sheet, c.release);
        f.driver.Release(f.sheet, c.release);
        f.driver.RunUntilIdle();
        // The selection and the click are expected in all four cases, and the click carries the
        // press point even when the button is released elsewhere.
        std::vector<std::string> expected{"SELCHANGED 1",
                                          SheetClickAt("CLICK", 1, SheetFixture::Cell(1, 0), 0)};
        expected.insert(expected.end(), c.moved.begin(), c.moved.end());
        EXPECT_EQ(f.Log(), expected) << c.what;
        std::string order;
        for (const std::string& t : f.sheet.Column(0))
            order += t.substr(0, 2);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST(SheetInputTest, RightClicks) {
    SheetFixture f;
    f.Fill(3, 3);
    // x 150 lies in column 2 and y 12 in the header, so this reports a heading and selects
    // nothing. The second click lands on a cell and selects its row before it is reported.
    f.driver.Click(f.sheet, POINT{150, 12}, qvp::MouseButton::Right);
    const POINT p = SheetFixture::Cell(2, 1);
    f.driver.Click(f.sheet, p, qvp::MouseButton::Right);
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.Log(), (std::vector<std::string>{"RCLICK 2 150,12", "SELCHANGED 2",
                                                 SheetClickAt("ITEMRCLICK", 2, p, 1)}));
}

TEST(SheetInputTest, Wheel) {
    struct Case {
        int delta;
        int position;  // from position 3
    };
    // A full 120 scrolls one row and a smaller delta none. From 3, a delta of 240 goes up two rows
    // to 1, -360 goes down three to 6, and 600 would reach -2 but stops at 0.
    const Case cases[] = {{240, 1}, {-60, 3}, {60, 3}, {-120, 4}, {-360, 6}, {600, 0}};
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(10, 1);
        for (int i = 0; i < 3; ++i)
            f.sheet.SendMessage(WM_VSCROLL, SB_LINEDOWN);
        f.sheet.SetFocus();
        f.driver.Wheel(f.sheet, POINT{30, 50}, c.delta);
        f.driver.RunUntilIdle();
        EXPECT_EQ(f.sheet.GetVScrollPos(), c.position) << "delta " << c.delta;
    }
}

TEST(SheetInputTest, ArrowKeysMoveTheSelection) {
    struct Case {
        const char* what;
        int fixed;
        int scroll;  // lines down first
        int select;  // -1: nothing selected
        int key;
        int selected;
        int position;
    };
    // The 95 pixels below the header show four whole rows of 20 and part of a fifth. With two
    // fixed rows and position 3, the scrolled part starts at row 2 + 3 = 5, so Down from row 1
    // skips the hidden rows 2 to 4. Up with nothing selected takes row 4, the partly visible one.
    const Case cases[] = {
        {"down from the last fixed row", 2, 3, 1, VK_DOWN, 5, 3},
        {"down with nothing selected, fixed rows", 2, 3, -1, VK_DOWN, 0, 3},
        {"down with nothing selected", 0, 0, -1, VK_DOWN, 0, 0},
        {"down from the last partly visible row", 0, 0, 4, VK_DOWN, 5, 1},
        {"up from the first scrolled row", 0, 2, 2, VK_UP, 1, 1},
        {"up from row 0", 0, 0, 0, VK_UP, 0, 0},
        {"up with nothing selected", 0, 0, -1, VK_UP, 4, 0},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(10, 1);
        for (int r = 0; r < c.fixed; ++r)
            f.sheet.SetItemStyle(r, 1);
        for (int i = 0; i < c.scroll; ++i)
            f.sheet.SendMessage(WM_VSCROLL, SB_LINEDOWN);
        if (c.select >= 0)
            f.sheet.SelectItem(c.select);
        f.sheet.SetFocus();
        f.driver.Key(c.key);
        f.driver.RunUntilIdle();
        // Comparing the whole list also shows that the old row was deselected.
        EXPECT_EQ(f.sheet.SelectedRows(), std::vector<int>{c.selected}) << c.what;
        EXPECT_EQ(f.sheet.GetVScrollPos(), c.position) << c.what;
    }
}

TEST(SheetInputTest, NavigationKeysScrollOtherKeysReachTheParentTwice) {
    SheetFixture f;
    // Twenty rows and 8 x 60 = 480 pixels of columns exceed the sheet both ways, so there is room
    // to scroll in each direction.
    f.Fill(20, 8);
    f.sheet.SetFocus();
    struct Case {
        int key;
        std::vector<std::string> log;
        int vpos, hpos;
    };
    // One sheet serves all the cases, so each position follows from the one before: a page is four
    // rows, the end is 20 - 4 = 16, and a page back from there is 12. A scrolling key leaves only
    // its scroll notice, while another key arrives first as a notification and then as WM_KEYDOWN.
    const Case cases[] = {
        {VK_NEXT, {"VSCROLL"}, 4, 0},
        {VK_END, {"VSCROLL"}, 16, 0},
        {VK_PRIOR, {"VSCROLL"}, 12, 0},
        {VK_HOME, {"VSCROLL"}, 0, 0},
        {VK_RIGHT, {"HSCROLL"}, 0, 1},
        {VK_LEFT, {"HSCROLL"}, 0, 0},
        {'A', {"KEYDOWN 65 0", "WM_KEYDOWN 65 repeat 1"}, 0, 0},
        {VK_RETURN, {"KEYDOWN 13 0", "WM_KEYDOWN 13 repeat 1"}, 0, 0},
    };
    for (const Case& c : cases) {
        f.Clear();
        f.driver.Key(c.key);
        f.driver.RunUntilIdle();
        EXPECT_EQ(f.Log(), c.log) << "key " << c.key;
        EXPECT_EQ(f.sheet.GetVScrollPos(), c.vpos) << "key " << c.key;
        EXPECT_EQ(f.sheet.GetHScrollPos(), c.hpos) << "key " << c.key;
    }
}

}  // namespace

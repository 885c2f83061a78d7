// The grid's clipboard: copy with gaps, the tab-or-comma paste rule, read-only cells and
// non-editable grids, hidden rows and columns, cut, clear, and refused changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/clipboard.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

// ORs the flag into the present state, so a call adds one cell to the selection and leaves its
// other state bits, such as read-only, as they were.
void GridClipSelect(CTestGrid& grid, int row, int col) {
    grid.SetItemState(row, col, grid.GetItemState(row, col) | GVIS_SELECTED);
}

// What a data source offers as CF_TEXT, the terminating zero included.
std::string GridClipBlock(COleDataSource* source) {
    COleDataObject data;
    data.Attach(source);
    // The handle that comes back belongs to the caller, so it is unlocked and freed below once its
    // bytes are copied out.
    HGLOBAL block = data.GetGlobalData(CF_TEXT);
    if (!block)
        return "<none>";
    // The length comes from the block and not from the text, so the terminating zero is part of
    // the result and a missing or extra byte fails a comparison.
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return bytes;
}

// Pastes with the first field at `target` and returns the grid's own answer. The text travels in a
// data source of its own, so the system clipboard is neither read nor changed, and what an earlier
// test copied has no influence.
BOOL GridClipPaste(CTestGrid& grid, CCellID target, const std::string& text, BOOL select = TRUE) {
    COleDataSource source;
    HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    // From here on the data source owns the block; freeing it in this function as well would
    // release it twice.
    source.CacheGlobalData(CF_TEXT, block);
    COleDataObject data;
    data.Attach(&source);
    return grid.PasteTextToGrid(target, &data, select);
}

// The selected cells (1,1), (1,3) and (3,2) span rows and columns 1 to 3, and the copy walks that
// whole rectangle. Row 2 has no selected cell yet still gives its two tabs, and row 3 gives an
// empty field on both sides of "3,2", so the fields keep their positions relative to one another.
TEST(GridClipboard, CopyWritesEmptyFieldsForUnselectedCellsInsideTheRange) {
    GridHostFixture f(5, 5, 1, 1);
    f.grid.FillCoordinates();
    GridClipSelect(f.grid, 1, 1);
    GridClipSelect(f.grid, 1, 3);
    GridClipSelect(f.grid, 3, 2);
    EXPECT_EQ(f.grid.SelectedText(), "1,1\t\t1,3\r\n\t\t\r\n\t3,2\t");
    std::unique_ptr<COleDataSource> source(f.grid.CopyTextFromGrid());
    ASSERT_TRUE(source);
    // The three lines make 10 + 4 + 5 = 19 characters, line ends included; the block must hold
    // exactly one zero more.
    EXPECT_EQ(GridClipBlock(source.get()), std::string("1,1\t\t1,3\r\n\t\t\r\n\t3,2\t", 19) + '\0');
    // A hidden row or column inside the range leaves no line or field at all.
    f.grid.SetRowHeight(2, 0);
    f.grid.SetColumnWidth(2, 0);
    // Rows 1 and 3 and columns 1 and 3 are left. The selected cell (3,2) lies in the hidden
    // column, so the second line is just the tab between two unselected cells.
    EXPECT_EQ(f.grid.SelectedText(), "1,1\t1,3\r\n\t");
    f.grid.ResetSelectedRange();
    EXPECT_EQ(f.grid.CopyTextFromGrid(), nullptr) << "nothing selected, no data";
}

TEST(GridClipboard, CopyGoesToTheClipboardAndPastesBackAsTheSameCells) {
    GridHostFixture f(6, 5, 1, 1);
    f.grid.FillCoordinates();
    // The comma in this text must not split it on the way back: the copied line holds tabs, so the
    // paste cuts at those and "1,234.5" lands in one cell.
    f.grid.SetItemText(1, 2, "1,234.5");
    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 3; ++col)
            GridClipSelect(f.grid, row, col);
    ASSERT_TRUE(f.grid.CanEditCopy());
    f.grid.OnEditCopy();
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // With the copied range cleared, the selection checked at the end can come from the paste
    // alone.
    f.grid.ResetSelectedRange();
    f.grid.SetFocusCell(3, 2);
    f.grid.OnEditPaste();
    EXPECT_EQ(f.grid.Row(3), (std::vector<std::string>{"3,0", "3,1", "1,1", "1,234.5", "1,3"}));
    EXPECT_EQ(f.grid.Row(4), (std::vector<std::string>{"4,0", "4,1", "2,1", "2,2", "2,3"}));
    EXPECT_EQ(f.grid.GetSelectedCellRange(), CCellRange(3, 2, 4, 4)) << "the pasted range is selected";
    EXPECT_TRUE(f.grid.GetModified(3, 3));
}

// The separator is chosen line by line: in the third case the first line splits at its tab and the
// second, which has none, at its comma. Blanks around a field are trimmed, a leading tab writes an
// empty text into the target cell, and of six fields pasted at column 1 of five columns the last
// two are dropped.
TEST(GridClipboard, PasteSplitsAtTabsWhenALineHoldsOneElseAtCommas) {
    struct Case {
        const char* text;
        std::vector<std::string> row1, row2;
    } cases[] = {
        {"a,b\tc", {"a,b", "c", "1,3", "1,4"}, {"2,1", "2,2", "2,3", "2,4"}},
        {"a,b,c", {"a", "b", "c", "1,4"}, {"2,1", "2,2", "2,3", "2,4"}},
        {" x \t y\r\nz,w\r\n", {"x", "y", "1,3", "1,4"}, {"z", "w", "2,3", "2,4"}},
        {"\tq", {"", "q", "1,3", "1,4"}, {"2,1", "2,2", "2,3", "2,4"}},
        {"1\t2\t3\t4\t5\t6", {"1", "2", "3", "4"}, {"2,1", "2,2", "2,3", "2,4"}},
    };
    for (const Case& c : cases) {
        GridHostFixture f(3, 5, 0, 1);
        f.grid.FillCoordinates();
        ASSERT_TRUE(GridClipPaste(f.grid, CCellID(1, 1), c.text)) << c.text;
        std::vector<std::string> row1 = f.grid.Row(1), row2 = f.grid.Row(2);
        // Column 0 lies left of the paste target and is not part of the expectation.
        row1.erase(row1.begin());
        row2.erase(row2.begin());
        EXPECT_EQ(row1, c.row1) << c.text;
        EXPECT_EQ(row2, c.row2) << c.text;
    }
}

// Hidden rows and columns use up no text. From (2,1), "a" and "b" go to columns 1 and 3 and "c"
// falls off the right edge; the second line passes over row 3 into row 4, and the third has no row
// left.
TEST(GridClipboard, PasteSkipsHiddenRowsAndColumnsAndDropsWhatFallsOutside) {
    GridHostFixture f(5, 4, 1, 0);
    f.grid.FillCoordinates();
    f.grid.SetRowHeight(3, 0);
    f.grid.SetColumnWidth(2, 0);
    ASSERT_TRUE(GridClipPaste(f.grid, CCellID(2, 1), "a\tb\tc\r\nd\te\tf\r\ng\th\r\n", FALSE));
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"2,0", "a", "2,2", "b"}));
    EXPECT_EQ(f.grid.Row(3), (std::vector<std::string>{"3,0", "3,1", "3,2", "3,3"}));
    EXPECT_EQ(f.grid.Row(4), (std::vector<std::string>{"4,0", "d", "4,2", "e"}));
    EXPECT_EQ(f.grid.GetSelectedCount(), 0) << "without select, the selection is reset";
}

TEST(GridClipboard, PasteSelectsThePastedRangeOnlyWhileSelectionIsEnabled) {
    GridHostFixture f(4, 4, 1, 1);
    f.grid.FillCoordinates();
    f.grid.SetSelectedRange(3, 1, 3, 3, FALSE, TRUE);
    ASSERT_TRUE(GridClipPaste(f.grid, CCellID(1, 2), "a\tb\r\nc"));
    // The second line holds one field, yet (2,3) is selected too: the selection is the full
    // rectangle, as wide as the longest line.
    EXPECT_EQ(f.grid.GetSelectedCellRange(), CCellRange(1, 2, 2, 3));
    EXPECT_EQ(f.grid.GetSelectedCount(), 4) << "the old selection gives way to the pasted range";

    f.grid.EnableSelection(FALSE);
    ASSERT_TRUE(GridClipPaste(f.grid, CCellID(2, 1), "x\ty"));
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"2,0", "x", "y", "2,3"}));
    EXPECT_EQ(f.grid.GetSelectedCount(), 0) << "a grid without selection selects nothing";
    EXPECT_EQ(f.grid.GetItemState(2, 1) & GVIS_SELECTED, 0u);
}

// A read-only target refuses the whole paste, while a read-only cell further along is passed over.
// Unlike a hidden column it does use up its field: "q" is lost and "r" still lands in column 2.
TEST(GridClipboard, ReadOnlyCellsAndNonEditableGridsRefuseOrSkip) {
    GridHostFixture f(3, 3, 0, 0);
    f.grid.FillCoordinates();
    f.grid.SetItemState(0, 1, f.grid.GetItemState(0, 1) | GVIS_READONLY);
    EXPECT_FALSE(GridClipPaste(f.grid, CCellID(0, 1), "x")) << "read-only target";
    EXPECT_EQ(f.grid.GetItemText(0, 1), "0,1");
    ASSERT_TRUE(GridClipPaste(f.grid, CCellID(0, 0), "p\tq\tr"));
    EXPECT_EQ(f.grid.Row(0), (std::vector<std::string>{"p", "0,1", "r"})) << "a read-only cell is skipped";
    EXPECT_FALSE(GridClipPaste(f.grid, CCellID(5, 0), "x")) << "outside the grid";
    f.grid.SetEditable(FALSE);
    EXPECT_FALSE(GridClipPaste(f.grid, CCellID(1, 0), "x"));
    EXPECT_EQ(f.grid.GetItemText(1, 0), "1,0");
    // Something has to be selected here, or the refused cut could be put down to an empty
    // selection.
    GridClipSelect(f.grid, 1, 0);
    EXPECT_FALSE(f.grid.CanEditCut());
    f.grid.CutSelectedText();
    EXPECT_EQ(f.grid.GetItemText(1, 0), "1,0");
}

TEST(GridClipboard, CutCopiesThenEmptiesTheSelectedCellsAndClearSkipsHiddenOnes) {
    GridHostFixture f(4, 3, 0, 0);
    f.grid.FillCoordinates();
    GridClipSelect(f.grid, 1, 1);
    GridClipSelect(f.grid, 1, 2);
    f.grid.OnEditCut();
    EXPECT_EQ(f.grid.Row(1), (std::vector<std::string>{"1,0", "", ""}));
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    HGLOBAL block = data.GetGlobalData(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(block)), "1,1\t1,2");
    GlobalUnlock(block);
    GlobalFree(block);

    f.grid.SetColumnWidth(1, 0);
    // The range reaches to row 9 of a grid of four rows, so the part outside must be ignored.
    // Column 1 is hidden and keeps its text.
    f.grid.ClearCells(CCellRange(2, 0, 9, 2));
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"", "2,1", ""}));
    EXPECT_EQ(f.grid.Row(3), (std::vector<std::string>{"", "3,1", ""}));
}

// A menu item that remembers what the grid's update handler answered.
class GridClipCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        enabled = on;
    }
    // Stays -1 until Enable is called, which tells "no answer" apart from a plain 0 or 1.
    int enabled = -1;
};

// Sends one command's update through the grid as a menu would. The TRUE asks for the item to be
// disabled when the target has no handler for the command.
int GridClipUpdate(CTestGrid& grid, UINT id) {
    GridClipCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&grid, TRUE);
    return ui.enabled;
}

// The clipboard outlives a single test, so text copied earlier would still be there. It must be
// closed again, or the grid's own copy could not open it.
void GridClipEmptyClipboard() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

TEST(GridClipboard, EditCommandsReachTheGridAndTheirUpdatesFollowItsState) {
    GridHostFixture f(4, 3, 1, 1);
    f.grid.FillCoordinates();
    GridClipEmptyClipboard();
    struct Case {
        UINT id;
        int enabled;
    };
    // Nothing selected, no focus cell, an empty clipboard: only select all is possible.
    for (const Case& c : {Case{ID_EDIT_COPY, 0}, Case{ID_EDIT_CUT, 0}, Case{ID_EDIT_PASTE, 0},
                          Case{ID_EDIT_SELECT_ALL, 1}})
        EXPECT_EQ(GridClipUpdate(f.grid, c.id), c.enabled) << "empty grid state, command " << c.id;

    f.grid.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
    // Select all leaves the fixed row and column out, hence the start at (1,1).
    EXPECT_EQ(f.grid.GetSelectedCellRange(), CCellRange(1, 1, 3, 2));
    f.grid.SetSelectedRange(1, 1, 1, 2, FALSE, TRUE);
    f.grid.SetFocusCell(2, 1);
    f.grid.SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    for (const Case& c : {Case{ID_EDIT_COPY, 1}, Case{ID_EDIT_CUT, 1}, Case{ID_EDIT_PASTE, 1},
                          Case{ID_EDIT_SELECT_ALL, 1}})
        EXPECT_EQ(GridClipUpdate(f.grid, c.id), c.enabled) << "after copy, command " << c.id;

    f.grid.SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_EQ(f.grid.Row(1), (std::vector<std::string>{"1,0", "", ""}));
    f.grid.ResetSelectedRange();
    // The cut has replaced the copied text with the same two fields, so this paste proves that the
    // cut filled the clipboard before emptying the cells.
    f.grid.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(f.grid.Row(2), (std::vector<std::string>{"2,0", "1,1", "1,2"})) << "pasted at the focus cell";

    // A read-only focus cell refuses paste; a grid that cannot be edited refuses cut; a grid
    // without selection refuses select all.
    f.grid.SetItemState(2, 1, f.grid.GetItemState(2, 1) | GVIS_READONLY);
    EXPECT_EQ(GridClipUpdate(f.grid, ID_EDIT_PASTE), 0);
    f.grid.SetEditable(FALSE);
    EXPECT_EQ(GridClipUpdate(f.grid, ID_EDIT_CUT), 0);
    // Copy changes no cell and stays possible without editing; what it would copy is the range
    // that the last paste selected.
    EXPECT_EQ(GridClipUpdate(f.grid, ID_EDIT_COPY), 1);
    f.grid.EnableSelection(FALSE);
    EXPECT_EQ(GridClipUpdate(f.grid, ID_EDIT_SELECT_ALL), 0);
}

// A grid whose cells accept only digits.
class GridClipDigitsGrid : public CTestGrid {
public:
    using CTestGrid::CTestGrid;
    // strspn counts the leading digits, so the two lengths agree when nothing else follows them:
    // "12" gives 2 and 2, "ab" gives 0 and 2. An empty text passes as 0 and 0.
    BOOL ValidateEdit(int, int, const char* text) override {
        return std::strspn(text, "0123456789") == std::strlen(text);
    }
};

TEST(GridClipboard, ARefusedChangeLeavesTheOldText) {
    qvctest::CRecordingHost host;
    host.CreateHost(300, 200);
    GridClipDigitsGrid grid(2, 3, 0, 0);
    grid.Create(CRect(0, 0, 280, 180), &host, 5, WS_CHILD | WS_VISIBLE);
    grid.FillCoordinates();
    // Clears the marks left by filling, so a modified cell afterwards is one that the paste
    // changed.
    grid.SetModified(FALSE);
    // One refused field does not fail the paste: it still returns TRUE, and "7" goes to its own
    // column after the refused "ab".
    ASSERT_TRUE(GridClipPaste(grid, CCellID(0, 0), "12\tab\t7"));
    EXPECT_EQ(grid.Row(0), (std::vector<std::string>{"12", "0,1", "7"}));
    EXPECT_TRUE(grid.GetModified(0, 0));
    EXPECT_FALSE(grid.GetModified(0, 1));
    grid.DestroyWindow();
    host.DestroyWindow();
}

}  // namespace

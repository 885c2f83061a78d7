// The sheet records: sparse cells grown on demand, setters that make cells only for non-default
// values, removing and moving cells, the append-only header with add-only column state, and the
// byte-wise row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/grid/sheet_item.h"

namespace {

// Texts of the first n cells, "." for a missing cell.
std::string SheetItemCells(const CSItem& row, int n) {
    // A cell that exists but holds an empty text adds nothing, so only a missing cell shows as a
    // dot and the result can be shorter than n. Columns past the end of the row count as missing,
    // which lets a caller ask for more cells than the row has.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += row.GetGridAt(i) ? row.GetGridText(i) : std::string(".");
    return out;
}

// Column 0 takes the first letter, so "ABCDE" gives five cells with E at column 4, and the row can
// later be compared as a string through SheetItemCells.
void SheetItemFill(CSItem& row, const std::string& letters) {
    for (size_t i = 0; i < letters.size(); ++i)
        row.SetGridText(static_cast<int>(i), std::string(1, letters[i]));
}

// A row like the quote row: colour cells without text, text operations that refuse.
class CColourOnlyItem : public CSItem {
protected:
    // The attribute setters take their new cell from this override, so it decides whether that
    // cell can hold text. The base record returned here fails the cast to tagSSTextItemGrid that
    // the test below makes.
    tagSSBaseItemGrid* CreateGrid(int) override { return new tagSSBaseItemGrid; }
};

TEST(SheetItemTest, SetGridTextGrowsSparselyAndOnlyForText) {
    CSItem row;
    // An empty text is what a missing cell already reads as, so the call reports no change and the
    // row stays at zero cells.
    EXPECT_EQ(row.SetGridText(3, ""), 0);
    EXPECT_EQ(row.GetGridCount(), 0);
    // The row grows to the highest column written plus one, 5 + 1 = 6, and columns 0 to 4 stay
    // null rather than being filled with empty cells.
    EXPECT_EQ(row.SetGridText(5, "X"), 1);
    EXPECT_EQ(row.GetGridCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(row.GetGridAt(i), nullptr) << "column " << i;
    EXPECT_EQ(row.SetGridText(5, "X"), 0) << "equal text";
    EXPECT_EQ(row.SetGridText(5, ""), 1) << "an existing cell takes an empty text";
    // Reads outside the row give an empty text on either side, while a write to a negative column
    // is refused with 0.
    EXPECT_EQ(row.GetGridText(-1), "");
    EXPECT_EQ(row.GetGridText(40), "");
    EXPECT_EQ(row.SetGridText(-1, "X"), 0);
}

TEST(SheetItemTest, AttributeSettersMakeCellsOnlyForNonDefaults) {
    struct Case {
        const char* what;
        // One function pointer covers both halves of a case: with defaulted true it writes the
        // value a missing cell reads as, otherwise a distinct one. The lambdas capture nothing,
        // which is what lets them convert to this type.
        int (*set)(CSItem&, bool defaulted);
        bool (*carries)(const CSItem&);
    };
    const Case cases[] = {
        {"text colour",
         [](CSItem& r, bool d) { return r.SetGridTextColor(2, d ? SHEET_NO_COLOR : 0x0000FF); },
         [](const CSItem& r) { return r.GetGridTextColor(2) == 0x0000FF; }},
        {"back colour", [](CSItem& r, bool d) { return r.SetGridBkColor(2, d ? SHEET_NO_COLOR : 0x00FF00); },
         [](const CSItem& r) { return r.GetGridBkColor(2) == 0x00FF00; }},
        {"image", [](CSItem& r, bool d) { return r.SetGridImage(2, d ? -1 : 7); },
         [](const CSItem& r) { return r.GetGridImage(2) == 7; }},
        {"state", [](CSItem& r, bool d) { return r.SetGridState(2, d ? 0 : 0x10); },
         [](const CSItem& r) { return r.GetGridState(2) == 0x10; }},
    };
    // The order of the calls matters. The default value goes first, while the row is still empty,
    // to show that it makes no cell; the same call at the end returns 1 because the cell exists by
    // then and its value really changes.
    for (const Case& c : cases) {
        CSItem row;
        EXPECT_EQ(c.set(row, true), 0) << c.what;
        EXPECT_EQ(row.GetGridCount(), 0) << c.what;
        EXPECT_EQ(c.set(row, false), 1) << c.what;
        // Column 2 is the one written, so the row holds 2 + 1 = 3 cells, the first two of them
        // null.
        EXPECT_EQ(row.GetGridCount(), 3) << c.what;
        EXPECT_TRUE(c.carries(row)) << c.what;
        // A plain CSItem makes text cells even when only a colour, image or state is set, unlike
        // CColourOnlyItem above.
        EXPECT_NE(dynamic_cast<const tagSSTextItemGrid*>(row.GetGridAt(2)), nullptr) << c.what;
        EXPECT_EQ(c.set(row, false), 0) << c.what << " repeated";
        EXPECT_EQ(c.set(row, true), 1) << c.what << " back to the default on an existing cell";
    }
    // A fresh row answers with the defaults without making a cell, so a caller cannot tell a
    // missing cell from a default one by these getters.
    CSItem row;
    EXPECT_EQ(row.GetGridTextColor(0), SHEET_NO_COLOR);
    EXPECT_EQ(row.GetGridImage(0), -1);
    EXPECT_EQ(row.GetGridState(0), 0);
}

TEST(SheetItemTest, SixArgumentSetGrid) {
    CSItem row;
    // After the column come text, state, image, text colour and back colour. Here all five hold
    // their defaults, so no cell is made; the next call differs in the text colour alone and that
    // is enough to make one.
    EXPECT_EQ(row.SetGrid(1, "", 0, -1, SHEET_NO_COLOR, SHEET_NO_COLOR), 0);
    EXPECT_EQ(row.GetGridCount(), 0);
    EXPECT_EQ(row.SetGrid(1, "", 0, -1, 0x0000FF, SHEET_NO_COLOR), 1);
    const tagSSBaseItemGrid* cell = row.GetGridAt(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->crText, 0x0000FFu);
    EXPECT_EQ(cell->crBack, SHEET_NO_COLOR);
    EXPECT_EQ(cell->nImage, -1);
    EXPECT_EQ(row.GetGridText(1), "");
    EXPECT_EQ(row.SetGrid(1, "", 0, -1, 0x0000FF, SHEET_NO_COLOR), 0) << "all five equal";
    // The overload that takes a whole record replaces all five values at once. The copy made
    // afterwards checks that the record's copy constructor carries each of them.
    tagSSTextItemGrid g;
    g.strText = "600000";
    g.nState = 2;
    g.nImage = 3;
    g.crText = 1;
    g.crBack = 2;
    EXPECT_EQ(row.SetGrid(1, g), 1);
    tagSSTextItemGrid copy(*dynamic_cast<const tagSSTextItemGrid*>(row.GetGridAt(1)));
    EXPECT_EQ(copy.strText, "600000");
    EXPECT_EQ(copy.nState, 2);
    EXPECT_EQ(copy.nImage, 3);
    EXPECT_EQ(copy.crText, 1u);
    EXPECT_EQ(copy.crBack, 2u);
}

TEST(SheetItemTest, TextOperationsRefuseCellsWithoutText) {
    CColourOnlyItem row;
    // The colour setter creates the cell through the overridden CreateGrid, so column 0 now holds
    // a record without text. The text calls below depend on this cell being there already.
    ASSERT_EQ(row.SetGridTextColor(0, 0x0000FF), 1);
    ASSERT_EQ(dynamic_cast<const tagSSTextItemGrid*>(row.GetGridAt(0)), nullptr);
    EXPECT_EQ(row.SetGridText(0, "overflow"), 0);
    EXPECT_EQ(row.GetGridText(0), "");
    // The refusal covers the whole call: the state and colours passed along with the text are not
    // stored either, as the checks on colour and state below show.
    EXPECT_EQ(row.SetGrid(0, "text", 1, 2, 3, 4), 0);
    tagSSTextItemGrid g;
    g.strText = "text";
    EXPECT_EQ(row.SetGrid(0, g), 0);
    EXPECT_EQ(row.GetGridTextColor(0), 0x0000FFu) << "the base cell is unchanged";
    EXPECT_EQ(row.GetGridState(0), 0);
    // A missing cell still gets a text cell from the text setters.
    EXPECT_EQ(row.SetGridText(1, "B"), 1);
    EXPECT_EQ(row.GetGridText(1), "B");
}

TEST(SheetItemTest, RemoveSwapAndMoveCells) {
    struct Case {
        const char* what;
        int (*op)(CSItem&);
        int result;
        // Six cells are compared although the row starts with five, so growth, shrinking and a gap
        // all show up as dots or letters in the string.
        std::string after;  // cells 0..5
    };
    // A move takes the cell out first and then inserts it at the target index of the shortened
    // row: for (0, 3), ABCDE becomes BCDE and then BCDAE. Moving to column 6 puts B just outside
    // the six cells compared, which leaves "ACDE..".
    const Case cases[] = {
        {"RemoveGrid(2)", [](CSItem& r) { return r.RemoveGrid(2); }, 1, "ABDE.."},
        {"RemoveGrid(5)", [](CSItem& r) { return r.RemoveGrid(5); }, 0, "ABCDE."},
        {"RemoveGrid(-1)", [](CSItem& r) { return r.RemoveGrid(-1); }, 0, "ABCDE."},
        {"MoveGrid(0, 3)", [](CSItem& r) { return r.MoveGrid(0, 3); }, 1, "BCDAE."},
        {"MoveGrid(3, 0)", [](CSItem& r) { return r.MoveGrid(3, 0); }, 1, "DABCE."},
        {"MoveGrid(1, 1)", [](CSItem& r) { return r.MoveGrid(1, 1); }, 0, "ABCDE."},
        {"MoveGrid(-1, 2)", [](CSItem& r) { return r.MoveGrid(-1, 2); }, 0, "ABCDE."},
        {"MoveGrid(1, 6) grows", [](CSItem& r) { return r.MoveGrid(1, 6); }, 1, "ACDE.."},
        {"SwapGrid(0, 4)", [](CSItem& r) { return r.SwapGrid(0, 4); }, 1, "EBCDA."},
        {"SwapGrid(1, 5) grows", [](CSItem& r) { return r.SwapGrid(1, 5); }, 1, "A.CDEB"},
        {"SwapGrid(-1, 0)", [](CSItem& r) { return r.SwapGrid(-1, 0); }, 0, "ABCDE."},
        {"RemoveAll", [](CSItem& r) { return r.RemoveAll(); }, 1, "......"},
    };
    // Each case gets a fresh row, because most operations change the order that the next case
    // would start from.
    for (const Case& c : cases) {
        CSItem row;
        SheetItemFill(row, "ABCDE");
        EXPECT_EQ(c.op(row), c.result) << c.what;
        EXPECT_EQ(SheetItemCells(row, 6), c.after) << c.what;
    }
    CSItem row;
    SheetItemFill(row, "ABCD");
    row.MoveGrid(0, 3);
    row.MoveGrid(3, 0);
    EXPECT_EQ(SheetItemCells(row, 4), "ABCD") << "moving back restores the order";
}

TEST(SheetItemTest, RowAttributesReportChanges) {
    CSItem row;
    EXPECT_EQ(row.GetHeight(), -1);
    EXPECT_EQ(row.SetStyle(1), 1);
    EXPECT_EQ(row.SetStyle(1), 0);
    EXPECT_EQ(row.SetState(0x06), 1);
    // The height starts at -1 and the colours at SHEET_NO_COLOR, so writing those values to a
    // fresh row is no change and returns 0.
    EXPECT_EQ(row.SetHeight(-1), 0);
    EXPECT_EQ(row.SetTextColor(SHEET_NO_COLOR), 0);
    EXPECT_EQ(row.SetBkColor(0x123456), 1);
    int owner = 0;
    EXPECT_EQ(row.SetData(&owner), 1);
    // SetData returns 1 even for the pointer it already holds, so its result does not mean that
    // something changed, as it does for the style.
    EXPECT_EQ(row.SetData(&owner), 1);
    EXPECT_EQ(row.GetData(), &owner);
}

TEST(SheetHeaderTest, InsertColumnOnlyAppends) {
    CSHeader header;
    EXPECT_EQ(header.GetHeight(), 20);
    EXPECT_EQ(header.GetTextColor(), 0x00FFFFu);
    ASSERT_EQ(header.InsertColumn(0, "A", 0, 0, 60), 0);
    ASSERT_EQ(header.InsertColumn(1, "B", 1, 1, 50), 1);
    // The index must not lie below the current count. With two columns, 0 is refused with -1,
    // while 7 is accepted and lands at the end as column 2; the return value is the index really
    // used.
    EXPECT_EQ(header.InsertColumn(0, "X", 0, 0, 10), -1);
    EXPECT_EQ(header.GetColumnCount(), 2);
    EXPECT_EQ(header.InsertColumn(7, "C", 0, 2, -1), 2);
    EXPECT_EQ(header.InsertColumn(2, "D", 0, 0, 1), -1);
    EXPECT_EQ(header.InsertColumn(3, "D", 0, 0, 1), 3);
    EXPECT_EQ(header.GetColumnText(2), "C");
    EXPECT_EQ(header.GetColumnWidth(2), -1);
    EXPECT_EQ(header.GetColumnTextColor(2), SHEET_NO_COLOR);
    EXPECT_EQ(header.GetColumnFormat(1), 1);
    EXPECT_EQ(header.GetColumnStyle(1), 1);
}

TEST(SheetHeaderTest, MissingColumnDefaultsAndSetters) {
    CSHeader header;
    header.InsertColumn(0, "A", 0, 0, 60);
    EXPECT_EQ(header.GetColumnText(3), "");
    EXPECT_EQ(header.GetColumnTextColor(3), SHEET_NO_COLOR);
    EXPECT_EQ(header.GetColumnBkColor(-1), SHEET_NO_COLOR);
    EXPECT_EQ(header.GetColumnStyle(3), 0);
    EXPECT_EQ(header.GetColumnState(3), 0);
    EXPECT_EQ(header.GetColumnWidth(3), -1);
    // The format of a missing column is 0xFFFF, not the 0 that style and state give, so a caller
    // must not treat it as a usable format.
    EXPECT_EQ(header.GetColumnFormat(3), 0xFFFF);
    EXPECT_EQ(header.FindColumn(3), nullptr);
    struct Case {
        const char* what;
        int (*set)(CSHeader&, int column);
    };
    const Case cases[] = {
        {"text", [](CSHeader& h, int c) { return h.SetColumnText(c, "B"); }},
        {"text colour", [](CSHeader& h, int c) { return h.SetColumnTextColor(c, 5); }},
        {"back colour", [](CSHeader& h, int c) { return h.SetColumnBkColor(c, 6); }},
        {"style", [](CSHeader& h, int c) { return h.SetColumnStyle(c, 1); }},
        {"width", [](CSHeader& h, int c) { return h.SetColumnWidth(c, 2); }},
    };
    // The cases can share one header because each setter writes a different field of column 0. A
    // result of 0 has two meanings, value unchanged and column missing.
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(header, 0), 1) << c.what;
        EXPECT_EQ(c.set(header, 0), 0) << c.what << " unchanged";
        EXPECT_EQ(c.set(header, 1), 0) << c.what << " missing column";
    }
    EXPECT_EQ(header.GetColumnWidth(0), 2) << "the record keeps the narrow width; the sheet widens it";
}

TEST(SheetHeaderTest, ColumnStateOnlyAddsBits) {
    CSHeader header;
    header.InsertColumn(0, "A", 0, 0, 60);
    // New bits are merged into the old ones: 0x0001 then 0x0003 adds one bit and returns 1.
    // Passing 0x0000 adds nothing, returns 0 and clears nothing, so this setter cannot take a bit
    // away.
    EXPECT_EQ(header.SetColumnState(0, 0x0001), 1);
    EXPECT_EQ(header.SetColumnState(0, 0x0003), 1);
    EXPECT_EQ(header.SetColumnState(0, 0x0003), 0);
    EXPECT_EQ(header.SetColumnState(0, 0x0000), 0);
    EXPECT_EQ(header.GetColumnState(0), 0x0003);
    EXPECT_EQ(header.SetColumnState(1, 0x0004), 0);
}

TEST(SheetHeaderTest, DeleteSwapMove) {
    struct Case {
        const char* what;
        int (*op)(CSHeader&);
        int result;
        std::string after;
    };
    // Unlike the cells of a row, the header does not grow: an index of 4 with four columns is
    // refused for delete, swap and move. MoveColumn(3, 1) takes D out of ABCD and inserts it at 1,
    // giving ADBC.
    const Case cases[] = {
        {"DeleteColumn(1)", [](CSHeader& h) { return h.DeleteColumn(1); }, 1, "ACD"},
        {"DeleteColumn(4)", [](CSHeader& h) { return h.DeleteColumn(4); }, 0, "ABCD"},
        {"SwapColumn(0, 3)", [](CSHeader& h) { return h.SwapColumn(0, 3); }, 1, "DBCA"},
        {"SwapColumn(0, 4)", [](CSHeader& h) { return h.SwapColumn(0, 4); }, 0, "ABCD"},
        {"MoveColumn(0, 3)", [](CSHeader& h) { return h.MoveColumn(0, 3); }, 1, "BCDA"},
        {"MoveColumn(3, 1)", [](CSHeader& h) { return h.MoveColumn(3, 1); }, 1, "ADBC"},
        {"MoveColumn(2, 2)", [](CSHeader& h) { return h.MoveColumn(2, 2); }, 0, "ABCD"},
        {"MoveColumn(2, 4)", [](CSHeader& h) { return h.MoveColumn(2, 4); }, 0, "ABCD"},
        {"DeleteAllColumns", [](CSHeader& h) { return h.DeleteAllColumns(); }, 1, ""},
    };
    for (const Case& c : cases) {
        CSHeader header;
        for (const char* t : {"A", "B", "C", "D"})
            header.InsertColumn(header.GetColumnCount(), t, 0, 0, 40);
        EXPECT_EQ(c.op(header), c.result) << c.what;
        std::string order;
        for (int i = 0; i < header.GetColumnCount(); ++i)
            order += header.GetColumnText(i);
        EXPECT_EQ(order, c.after) << c.what;
    }
}

TEST(SheetItemCompareTest, OrdersByBytes) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> sorted;
    };
    // Digits compare as characters, not as numbers: "10" is a prefix of "100" and comes first, and
    // both come before "9" because '1' is less than '9'.
    const Case cases[] = {
        {{"B", "a", "A"}, {"A", "B", "a"}},
        {{"9", "10", "100"}, {"10", "100", "9"}},
        {{"\xD6\xD0", "Z", ""}, {"", "Z", "\xD6\xD0"}},  // a GBK lead byte sorts above ASCII
    };
    for (const Case& c : cases) {
        std::vector<CSItem*> rows;
        for (const std::string& t : c.texts) {
            rows.push_back(new CSItem);
            // The text goes to column 1, so column 0 stays missing. For the empty text no cell is
            // made at all, and that row is sorted by what a missing cell reads as.
            rows.back()->SetGridText(1, t);
        }
        CQVSheetItemCompare by_column(1);
        // The comparison is a named method rather than a call operator, so a lambda adapts it for
        // std::sort.
        std::sort(rows.begin(), rows.end(), [&](CSItem* a, CSItem* b) { return by_column.compare(a, b); });
        std::vector<std::string> got;
        // The vector holds plain pointers, so each row is deleted here, after its text has been
        // copied out.
        for (CSItem* r : rows) {
            got.push_back(r->GetGridText(1));
            delete r;
        }
        EXPECT_EQ(got, c.sorted);
    }
    CQVSheetItemCompare cmp(0);
    CSItem row;
    row.SetGridText(0, "A");
    EXPECT_TRUE(cmp.compare(nullptr, &row)) << "a null row has an empty text";
    EXPECT_FALSE(cmp.compare(&row, nullptr));
}

}  // namespace

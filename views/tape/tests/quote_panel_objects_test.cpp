// The quote panel's objects over a settings store of the test's own: the value texts and colours of
// the tables, their cell rectangles and item lists, the separator's line, the page tabs' hit test,
// and the display-format set.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"
#include "views/tape/display_format_set.h"
#include "views/tape/page_tab_chart.h"
#include "views/tape/table_pane_td_obj.h"
#include "views/tape/table_td_obj.h"
#include "views/tape/td_objects.h"

namespace {

// Packs an item's display attributes into one number: showType from bit 0, comp from bit 4, color
// from bit 8 and digits from bit 13. Nothing is masked, so showType and comp must stay below 16
// and color below 32, or they spill into the next field. Attr(1, 4, 0) is 1 + 64 + 16384 = 16449.
uint32_t Attr(int showType, int comp, int color, int digits = 2) {
    return static_cast<uint32_t>(showType | comp << 4 | color << 8 | digits << 13);
}

// A store bound for the test; keys built from "name=value" attribute lists.
class PanelSettings : public ::testing::Test {
protected:
    // The QVS_ functions work on the store bound here, so it has to be bound before a test makes
    // its first key.
    void SetUp() override { QVS_Init(&store_); }
    // Unbound while store_ is still alive, so no later test reaches a destroyed store.
    void TearDown() override { QVS_Init(nullptr); }

    // The value's first character picks the attribute's type: a digit or a minus sign makes a
    // number, which goes to the colour setter if the attribute's name contains "Color", and the
    // rest is text. A text that begins with a digit, such as "1,3", would therefore be stored as
    // the number 1.
    CQVAttrTreeNode* Key(CQVAttrTreeNode* parent, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& attrs = {}) {
        CQVAttrTreeNode* key = QVS_CreateKey(parent, name);
        for (const auto& [attr, value] : attrs) {
            // The cast matters for names such as "最新": their bytes may be negative as char, which
            // isdigit must not be given.
            const bool number = !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-');
            if (number && attr.find("Color") != std::string::npos)
                QVS_SetColorAttr(key, attr, static_cast<COLORREF>(std::stoul(value, nullptr, 0)));
            else if (number)
                QVS_SetIntAttr(key, attr, static_cast<int>(std::stoul(value, nullptr, 0)));
            else
                QVS_SetStringAttr(key, attr, value);
        }
        return key;
    }
    // A table key: the grid, column formats and rows of "attr=value" cells.
    CQVAttrTreeNode* Table(CQVAttrTreeNode* parent, const std::string& name, int cols, int height,
                           const std::vector<std::vector<std::pair<std::string, std::string>>>& rows) {
        // "Rows" is the attribute with the row count as well as the name of the key that holds the
        // rows. The count comes from the list itself, so the two can't disagree.
        CQVAttrTreeNode* table = Key(parent, name,
                                     {{"Cols", std::to_string(cols)}, {"Rows", std::to_string(rows.size())},
                                      {"Height", std::to_string(height)}});
        CQVAttrTreeNode* colKeys = Key(table, "Cols");
        // Even columns get format 0 and odd ones 2.
        for (int c = 0; c < cols; ++c)
            Key(colKeys, "C" + std::to_string(c), {{"Format", c % 2 ? "2" : "0"}});
        CQVAttrTreeNode* rowKeys = Key(table, "Rows");
        for (size_t r = 0; r < rows.size(); ++r)
            Key(rowKeys, "R" + std::to_string(r), rows[r]);
        return table;
    }

    CQVSettings store_;
};

// The cases pair an item with its value and the last price. 401 turns 234567890 into 2.3亿 but
// leaves 98765 whole; 1468 counts in 万 already, so 25000 becomes 2.5亿. 1480 carries a quarter in
// its thousands: 3002.125 splits into quarter 3 and 2.125, and -1000.5 into quarter 1 and -0.500.
TEST(TableValueText, AmountsScaleQuartersSplitAndNothingShowsBeforeAPrice) {
    const struct {
        uint16_t item;
        double value;
        unsigned char decimals;
        double price;
        const char* text;
        int quarter;
    } cases[] = {
        {401, 234567890, 0, 10, "2.3亿", 0},   {401, 98765, 0, 10, "98765", 0},   {401, 0, 0, 10, "--", 0},
        {1776, 150000, 0, 10, "15万", 0},      {420, 150000, 0, 10, "15.0万", 0}, {1776, 3e8, 0, 10, "3亿", 0},
        {1468, 25000, 2, 10, "2.5亿", 0},      {1480, 3002.125, 3, 10, "2.125", 3}, {1480, -1000.5, 3, 10, "-0.500", 1},
        {1480, 5000, 3, 10, "0.000", 0},       {184, 0, 0, 10, "0", 0},           {130, 0, 2, 10, "--", 0},
        {130, 10.5, 2, 0, "--", 0},            {130, 10.5, 2, 10, "10.50", 0},    {1480, 1e300, 3, 10, "", 0},
    };
    for (const auto& c : cases) {
        const CQVDoubleFormat holder(c.value, c.decimals);
        // Starts at a value no case expects, so a call that leaves the quarter unset fails.
        int quarter = -1;
        const std::string text = TableValueText(c.item, holder, c.price, 0, quarter);
        // The 1e300 case has no expected text. What counts there is that a value far beyond an
        // integer's range reports quarter 0.
        if (*c.text) {
            EXPECT_EQ(text, c.text) << c.item << " " << c.value;
        }
        EXPECT_EQ(quarter, c.quarter) << c.item << " " << c.value;
    }
    int quarter = 0;
    // The price is 0 here, which gave "--" in the table above. A second reference of 9.8 is enough
    // for the value to show.
    EXPECT_EQ(TableValueText(130, CQVDoubleFormat(10.5, 2), 0, 9.8, quarter), "10.50") << "the second reference";
    // Scaled items bound to integer or text fields keep their own text.
    EXPECT_EQ(TableValueText(401, CQVUnsignedFormat(234567890, 0), 10, 0, quarter), "234567890");
    EXPECT_EQ(TableValueText(1468, CQVTextFormat("n/a"), 10, 0, quarter), "n/a");
}

// The flag given to SetDouble adds the percent sign. Clear drops the symbol together with the
// values, so a cleared set can't be taken for the former symbol's.
TEST(DisplayFormatSet, ValuesReplaceTheirHolderOrItsTypeAndClearEmptiesIt) {
    CQVDisplayFormatSet set;
    set.symbol = CSymbolInfo(0x1A, "600001");
    set.SetDouble(125, false, 10.5, 2);
    set.SetDouble(185, true, 1.25, 2);
    set.SetUnsigned(179, 2);
    set.SetText(2020, "股票一");
    EXPECT_EQ(set.Find(125)->GetText(), "10.50");
    EXPECT_EQ(set.Find(185)->GetText(), "1.25%");
    EXPECT_EQ(set.Find(179)->GetText(), "2");
    EXPECT_EQ(set.Find(2020)->GetText(), "股票一");
    // 125 held a number until now; the text takes its place under the same item.
    set.SetText(125, "停牌");
    EXPECT_EQ(set.Find(125)->GetText(), "停牌");
    EXPECT_EQ(set.Find(1), nullptr);
    set.Clear();
    EXPECT_EQ(set.Find(125), nullptr);
    EXPECT_EQ(set.symbol.symbol_id, "");
}

// Two columns over 100 pixels are 50 wide and two rows over 40 are 20 high.
TEST_F(PanelSettings, TableCellsSplitTheRectangleAndTheLastColumnTakesTheRest) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("T");
    CQVTableTdObj table(nullptr, Table(root, "Tbl1", 2, 40, {{{"Title1", "a"}, {"ItemNo2", "125"}},
                                                            {{"Title1", "b"}, {"ItemNo2", "126"}}}));
    // The cells are cut out of the table's rectangle, so the rectangle is set before the layout is
    // calculated.
    table.SetRect(RECT{0, 0, 100, 40});
    table.RecalcLayout();
    const RECT expected[2][2] = {{{0, 0, 50, 20}, {50, 0, 100, 20}}, {{0, 20, 50, 40}, {50, 20, 100, 40}}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const RECT& r = table.Cell(i, j).rect;
            EXPECT_TRUE(r.left == expected[i][j].left && r.top == expected[i][j].top &&
                        r.right == expected[i][j].right && r.bottom == expected[i][j].bottom)
                << i << "," << j << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
        }
    EXPECT_EQ(table.Cell(1, 0).text, "b");

    // 100 / 3 is 33, so the columns end at 33 and 66, and the last is stretched from 99 to 100 to
    // leave no gap at the right edge.
    CQVTableTdObj odd(nullptr, Table(root, "Tbl2", 3, 20, {{{"Title1", "x"}}}));
    odd.SetRect(RECT{0, 0, 100, 20});
    odd.RecalcLayout();
    EXPECT_EQ(odd.Cell(0, 2).rect.right, 100);
    EXPECT_EQ(odd.Cell(0, 1).rect.right, 66);
}

TEST_F(PanelSettings, APaneFetchesItsTablesItemsThenThePreviousCloseAndOpen) {
    CQVAttrTreeNode* pane = Key(QVS_CreateRootKey("T"), "TableP1");
    Table(pane, "Tbl1", 2, 18, {{{"Title1", "最新"}, {"ItemNo2", "420"}}, {{"Title1", "x"}, {"ItemNo2", "125"}}});
    Key(pane, "Sep2", {{"Height", "3"}, {"LineWidth", "1"}});
    Table(pane, "Tbl3", 2, 18, {{{"ItemNo1", "129"}, {"ItemNo2", "401"}}, {{"ItemNo1", "125"}}});
    Key(pane, "Other4", {{"Height", "30"}});
    CQVTablePaneTdObj object(nullptr, pane);
    // The first table gives 125 and 420, in rising order although its rows name 420 first. Then
    // come 129 and 126, and from the second table only 401, as its other items are already listed:
    // an item is fetched once however many cells show it.
    EXPECT_EQ(object.ItemList(), (std::vector<uint16_t>{125, 420, 129, 126, 401}));
    EXPECT_EQ(object.Tables().size(), 2u);
    EXPECT_EQ(object.GetHeight(), 18 + 3 + 18) << "the other key makes nothing";
}

// The colour of a cell comes from its item's attributes under the symbol's market. The key "1A" is
// service 0x1A in hex, the service of the symbol in the set below.
TEST_F(PanelSettings, ValuesAreColouredByTheirItemsAttributes) {
    CQVAttrTreeNode* market = Key(QVS_CreateRootKey("SEV"), "1A");
    Key(market, "125", {{"A", std::to_string(Attr(0, 1, 0))}});
    Key(market, "185", {{"A", std::to_string(Attr(1, 4, 0))}});
    Key(market, "130", {{"A", std::to_string(Attr(0, 9, 1))}});
    Key(market, "126", {{"A", std::to_string(Attr(0, 0, 3))}});
    CQVAttrTreeNode* sys = Key(QVS_CreateRootKey("Sys"), "Color");
    // Each theme entry has a colour of its own, so a cell's colour tells which entry was looked
    // up. A COLORREF keeps red in its lowest byte.
    const struct {
        const char* name;
        COLORREF colour;
    } theme[] = {{"Up", 0x0000F0}, {"Down", 0x00F000}, {"Equal", 0xF0F0F0}, {"Value", 0x00F0F0}, {"Red", 0x0000E0},
                 {"Text", 0xE0E0E0}};
    for (const auto& t : theme)
        QVS_SetColorAttr(sys, t.name, t.colour);
    CQVTableTdObj table(nullptr, Table(QVS_CreateRootKey("T"), "Tbl1", 4, 18,
                                       {{{"ItemNo1", "125"}, {"ItemNo2", "185"}, {"ItemNo3", "130"}, {"ItemNo4", "126"}},
                                        {{"ItemNo1", "131"}, {"TitleQ2", "收益"}, {"ItemNo3", "1480"}}}));
    CQVDisplayFormatSet values;
    values.symbol = CSymbolInfo(0x1A, "600001");
    values.SetDouble(129, false, 10.0, 2);
    // Equal to 129, the previous close set above, which is what Comp 1 measures it against.
    values.SetDouble(125, false, 10.0, 2);
    values.SetDouble(185, false, -1.5, 2);
    values.SetDouble(130, false, 10.5, 2);
    values.SetDouble(126, false, 9.9, 2);
    values.SetDouble(131, false, 9.5, 2);
    // One value feeds two cells: the thousands give quarter 3, shown as ㈢ after the TitleQ2 label,
    // and the rest is the 2.125 of the value cell.
    values.SetDouble(1480, false, 3002.125, 3);
    // The list includes 129 although no cell shows it, as the colour of 125 depends on it.
    table.UpdateCells({129, 125, 185, 130, 126, 131, 1480}, values);
    const struct {
        int row, col;
        const char* text;
        COLORREF colour;
    } cells[] = {{0, 0, "10.00", 0xF0F0F0},  // Comp 1 equal to the previous close
                 {0, 1, "-1.50%", 0x00F000},  // ShowType 1: percent; below zero yet a signed item
                 {0, 2, "10.50", 0xF0F0F0},   // another Comp: Equal
                 {0, 3, "9.90", 0x0000E0},    // Color bits: Red
                 {1, 0, "9.50", 0x00F0F0},    // an item the market does not describe: Value
                 {1, 1, "收益㈢", 0xE0E0E0},
                 {1, 2, "2.125", 0x00F0F0}};
    for (const auto& c : cells) {
        EXPECT_EQ(table.Cell(c.row, c.col).text, c.text) << c.row << "," << c.col;
        // The label's colour is listed but not checked.
        if (c.row != 1 || c.col != 1) {
            EXPECT_EQ(table.Cell(c.row, c.col).colour, c.colour) << c.row << "," << c.col;
        }
    }
    // 185 was set without the percent flag. UpdateCells changes the holder in the caller's set,
    // not just the cell's text.
    EXPECT_NE(values.Find(185)->GetText().find('%'), std::string::npos) << "ShowType 1 writes a percent";

    table.ChangeSymbol(CSymbolInfo(0x1A, "600002"));
    EXPECT_EQ(table.Cell(0, 0).text, "");
    EXPECT_EQ(table.Cell(1, 1).text, "收益㈢") << "labels stay";
}

// The line's offset is 10 / 2 = 5 from the configured height, which puts it at y 15. Half of the
// actual 20 pixel rectangle would put it at y 20.
TEST_F(PanelSettings, ASeparatorDrawsItsLineHalfItsConfiguredHeightDown) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("T");
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(60, 40, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> attrs;
        int lineY;  // -1: no line
    } cases[] = {{"a line", {{"Height", "10"}, {"LineWidth", "1"}, {"LineColor", "255"}}, 5},
                 {"no width", {{"Height", "10"}}, -1}};
    int n = 0;
    for (const auto& c : cases) {
        // A new key name for each case, so the second separator doesn't inherit the first one's
        // line width.
        CQVSeperatorTdObj sep(nullptr, Key(root, "Sep" + std::to_string(n++), c.attrs));
        sep.SetBkColor(0x101010);
        sep.SetRect(RECT{0, 10, 60, 30});  // taller than configured: the line stays at 5
        sep.Draw(&dc);
        EXPECT_EQ(sep.GetHeight(), 10);
        // Without a line, 10 + -1 is row 9, which the loop never visits, so each row is expected
        // to be background.
        for (int y = 10; y < 30; ++y)
            EXPECT_EQ(dc.GetPixel(30, y), y == 10 + c.lineY ? 0x0000FFu : 0x101010u) << c.what << " y " << y;
    }
    // The bitmap is declared after the dc and so is destroyed first; GDI wants it selected out of
    // the dc before that.
    dc.SelectObject(old);
}

// Two tabs over 101 pixels are 50 wide: x 50 still belongs to the first and 51 to the second. Four
// over 106 are 26 wide and end at 104, so 105 is in the remainder and hits nothing. A bar without
// pages must not divide by zero.
TEST_F(PanelSettings, PageTabsSplitTheBarAndABoundaryBelongsToTheLeftPage) {
    CQVAttrTreeNode* root = QVS_CreateRootKey("T");
    const struct {
        int pages, width, x, hit;  // hit: page index, -1 none
    } cases[] = {{2, 101, 50, 0}, {2, 101, 51, 1}, {2, 101, 0, 0}, {4, 106, 104, 3}, {4, 106, 105, -1},
                 {4, 106, 106, -1}, {0, 106, 10, -1}};
    int n = 0;
    for (const auto& c : cases) {
        CQVAttrTreeNode* pages = Key(root, "Pages" + std::to_string(n++));
        for (int p = 0; p < c.pages; ++p)
            Key(pages, "P" + std::to_string(p), {{"CmdID", std::to_string(p + 1)}, {"Name", "页" + std::to_string(p)}});
        // A page key without a name makes no tab, which the count below confirms.
        Key(pages, "Nameless", {{"CmdID", "9"}});
        CQVPageTabChart bar(nullptr, pages);
        ASSERT_EQ(bar.Pages().size(), static_cast<size_t>(c.pages));
        bar.SetRect(RECT{0, 100, c.width, 120});
        const CQVPageTabChart::_tagPageStr* hit = bar.HitTest(POINT{c.x, 110});
        // The commands were numbered from 1, so one less gives the page index.
        const int index = hit ? hit->CmdID - 1 : -1;
        EXPECT_EQ(index, c.hit) << c.pages << " pages of " << c.width << " at " << c.x;
        EXPECT_EQ(bar.HitTest(POINT{c.x, 99}), nullptr) << "above the bar";
        // The first tab is selected from the start. An empty bar has no front to compare with.
        if (c.pages) {
            EXPECT_EQ(bar.Selected(), bar.Pages().front().get());
        }
    }
    CQVAttrTreeNode* plain = Key(root, "PagesPlain", {{"LineColor", "0x123456"}});
    EXPECT_EQ(CQVPageTabChart(nullptr, plain).LineColour(), 0x123456u);
    EXPECT_EQ(CQVPageTabChart(nullptr, Key(root, "PagesNoLine")).LineColour(), 150u) << "the theme's Border default";
}

// The service alone picks the index for these cases, as the stock's id is the same in each. A
// service with no main index yields an empty id but keeps its service number.
TEST(PaneObject, TheMainIndexOfAMarket) {
    const struct {
        uint8_t service;
        const char* id;
    } cases[] = {{8, "399001"}, {26, "399001"}, {14, "000001"}, {27, "000001"}, {0x30, ""}};
    for (const auto& c : cases) {
        const CSymbolInfo index = CQVPaneTdObj::MainIndexOf(CSymbolInfo(c.service, "600001"));
        EXPECT_EQ(index.service_id, c.service);
        EXPECT_EQ(index.symbol_id, c.id) << int(c.service);
    }
}

}  // namespace

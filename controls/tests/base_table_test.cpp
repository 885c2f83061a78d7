// The nested table and the proportional table as tables of scripted cases: each case a layout
// and its edits, compared with a dump of the resulting tree (sizes, rectangles, nested tables and
// their parent links), plus lookups by point.
#include <gtest/gtest.h>

#include <type_traits>

#include "controls/tests/layout_script.h"

using layouttest::DumpTable;
using layouttest::MakeTable;
using layouttest::RunScript;
using layouttest::TableKind;

namespace {

struct TableCase {
    const char* script;
    const char* answers;  // of the steps that answer, one per line
    const char* tree;
};

void RunCases(TableKind kind, const std::vector<TableCase>& cases) {
    for (const TableCase& c : cases) {
        auto table = MakeTable(kind);
        std::string answers = RunScript(*table, c.script);
        EXPECT_EQ(answers, c.answers) << c.script;
        EXPECT_EQ(DumpTable(*table), c.tree) << c.script;
    }
}

TEST(BaseTable, EditsGiveTheExpectedTree) {
    RunCases(TableKind::Plain, {
        {"rect 0 0 60 60; 3x3", "", "table 0,0-60,60 h 20,20,20 w 20,20,20\n"},
        {"rect 0 0 60 60; 3x3; 0x3", "", "table 0,0-60,60 h - w -\n"},
        // Inserting into an empty table makes it 1 x 1 whatever is asked.
        {"rect 0 0 60 60; InsertRowBefore 4 50", "InsertRowBefore => 0\n", "table 0,0-60,60 h 20 w 20\n"},
        {"rect 0 0 60 60; InsertColumnAfter 3", "InsertColumnAfter => 0\n", "table 0,0-60,60 h 20 w 20\n"},
        // Appending answers the new last index; a position beyond the count or below 0 is refused.
        {"rect 0 0 60 60; 2x2; InsertRowBefore 2 30; InsertRowBefore 5 30; InsertRowBefore -1 30",
         "InsertRowBefore => 2\nInsertRowBefore => -1\nInsertRowBefore => -1\n",
         "table 0,0-60,60 h 20,20,30 w 20,20\n"},
        {"rect 0 0 60 60; 2x2; InsertRowAfter -3 0; InsertColumnAfter 1; InsertColumnBefore 9; InsertColumnBefore 0",
         "InsertRowAfter => 0\nInsertColumnAfter => 2\nInsertColumnBefore => -1\nInsertColumnBefore => 0\n",
         "table 0,0-60,60 h 20,20,20 w 20,20,20,20\n"},
        // The removed height goes to the row below, or for the last row to the row above; a
        // child table in the growing row has its edge moved with it.
        {"rect 0 0 60 100; 4x1; Heights 10 20 30 40; RemoveRow 1", "", "table 0,0-60,100 h 10,50,40 w 20\n"},
        {"rect 0 0 60 100; 4x1; Heights 10 20 30 40; RemoveRow 3", "", "table 0,0-60,100 h 10,20,70 w 20\n"},
        {"rect 0 0 60 100; 4x1; Heights 10 20 30 40; Split 2 0 1 2; RemoveRow 1", "Split => 1\n",
         "table 0,0-60,100 h 10,50,40 w 20\n"
         " (1,0) table 0,10-20,60 h 40 w 20,20\n"},
        // Columns likewise, in every row: the cells of the column are freed from all rows.
        {"rect 0 0 100 60; 2x4; Widths 10 20 30 40; RemoveColumn 1", "", "table 0,0-100,60 h 20,20 w 10,50,40\n"},
        {"rect 0 0 100 60; 2x4; Widths 10 20 30 40; Split 1 3 2 1; RemoveColumn 3", "Split => 1\n",
         "table 0,0-100,60 h 20,20 w 10,20,70\n"},
        {"rect 0 0 60 60; 3x3; RemoveRow 7; RemoveColumn -1; RemoveGrid 3 0 0", "",
         "table 0,0-60,60 h 20,20,20 w 20,20,20\n"},
        // The only column of a top table: one cell again; of a nested table: the table leaves
        // its parent's cell, which is merged upwards.
        {"rect 0 0 60 60; 2x1; RemoveColumn 0", "", "table 0,0-60,60 h 20 w 20\n"},
        {"rect 0 0 60 60; 3x3; Split 1 1 2 1; in 1 1: RemoveColumn 0", "Split => 1\n",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 40,20 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        {"rect 0 0 60 60; 3x3; Split 1 1 1 2; in 1 1: RemoveRow 0", "Split => 1\n",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 40,20 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        // RemoveGrid in the four directions.
        {"rect 0 0 60 60; 3x3; RemoveGrid 1 1 0", "",
         "table 0,0-60,60 h 20,20,20 w 60\n"
         " (0,0) table 0,0-60,20 h 20 w 20,20,20\n"
         " (1,0) table 0,20-60,40 h 20 w 40,20\n"
         " (2,0) table 0,40-60,60 h 20 w 20,20,20\n"},
        {"rect 0 0 60 60; 3x3; RemoveGrid 1 1 1", "",
         "table 0,0-60,60 h 20,20,20 w 60\n"
         " (0,0) table 0,0-60,20 h 20 w 20,20,20\n"
         " (1,0) table 0,20-60,40 h 20 w 20,40\n"
         " (2,0) table 0,40-60,60 h 20 w 20,20,20\n"},
        {"rect 0 0 60 60; 3x3; RemoveGrid 1 1 2", "",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 40,20 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        {"rect 0 0 60 60; 3x3; RemoveGrid 1 1 3", "",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 20,40 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        // Edge rows and columns: the top row gives its height down, the bottom row up, the
        // first column's cell to the right; toward a missing neighbour nobody takes it.
        {"rect 0 0 60 60; 3x3; RemoveGrid 0 1 3", "",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 40,20 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        {"rect 0 0 60 60; 3x3; RemoveGrid 2 1 2", "",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 20,40 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        {"rect 0 0 60 60; 3x3; RemoveGrid 1 0 0", "",
         "table 0,0-60,60 h 20,20,20 w 60\n"
         " (0,0) table 0,0-60,20 h 20 w 20,20,20\n"
         " (1,0) table 0,20-60,40 h 20 w 20,20\n"
         " (2,0) table 0,40-60,60 h 20 w 20,20,20\n"},
        {"rect 0 0 60 60; 3x3; RemoveGrid 0 1 2", "",
         "table 0,0-60,60 h 60 w 20,20,20\n"
         " (0,0) table 0,0-20,60 h 20,20,20 w 20\n"
         " (0,1) table 20,0-40,60 h 20,20 w 20\n"
         " (0,2) table 40,0-60,60 h 20,20,20 w 20\n"},
        {"rect 0 0 60 60; 2x2; RemoveGrid 0 0 9", "", "table 0,0-60,60 h 20,20 w 20,20\n"},
        // A cell moved into a piece keeps its child table, whose parent becomes the piece.
        {"rect 0 0 60 60; 3x3; Split 1 2 1 2; RemoveGrid 1 1 0", "Split => 1\n",
         "table 0,0-60,60 h 20,20,20 w 60\n"
         " (0,0) table 0,0-60,20 h 20 w 20,20,20\n"
         " (1,0) table 0,20-60,40 h 20 w 40,20\n"
         "  (0,1) table 40,20-60,40 h 20 w 20,20\n"
         " (2,0) table 0,40-60,60 h 20 w 20,20,20\n"},
        // A one-row table loses a column; a lone top cell is made anew.
        {"rect 0 0 60 60; 1x3; RemoveGrid 0 1 0", "", "table 0,0-60,60 h 20 w 20,40\n"},
        {"rect 0 0 60 60; 1x1; RemoveGrid 0 0 0", "", "table 0,0-60,60 h 20 w 20\n"},
        // Optimize folds a one-cell child away: its cell, still holding the grandchild, sits in
        // the parent, and the grandchild names the parent as its own.
        {"rect 0 0 60 60; 1x2; Split 0 1 2 1; in 0 1: Split 1 0 2 1; in 0 1: RemoveGrid 0 0 3",
         "Split => 1\nSplit => 1\n",
         "table 0,0-60,60 h 20 w 20,20\n"
         " (0,1) table 20,0-40,20 h 40 w 20\n"
         "  (0,0) table 20,0-40,40 h 40,20 w 20\n"},
        {"rect 0 0 60 60; 1x2; Split 0 1 2 1; in 0 1: Split 1 0 2 1; in 0 1: RemoveGrid 0 0 3; Optimize",
         "Split => 1\nSplit => 1\n",
         "table 0,0-60,60 h 20 w 20,20\n"
         " (0,1) table 20,0-40,20 h 40,20 w 20\n"},
        // ... so removing the grandchild's rows later merges the right parent's cell.
        {"rect 0 0 60 60; 1x2; Split 0 1 2 1; in 0 1: Split 1 0 2 1; in 0 1: RemoveGrid 0 0 3; Optimize;"
         " in 0 1: RemoveRow 0; in 0 1: RemoveRow 0",
         "Split => 1\nSplit => 1\n", "table 0,0-60,60 h 20 w 40\n"},
        {"rect 0 0 60 60; 3x3; Optimize", "", "table 0,0-60,60 h 20,20,20 w 20,20,20\n"},
        {"rect 0 0 60 60; Optimize", "", "table 0,0-60,60 h 20 w 20\n"},
        // Splitting a cell of a 1 x 1 table splits the table itself; bad splits are refused.
        {"rect 0 0 60 60; 1x1; Split 0 0 2 3; Split 5 0 2 2; Split 0 0 0 2", "Split => 1\nSplit => 0\nSplit => 0\n",
         "table 0,0-60,60 h 20,20 w 20,20,20\n"},
        // Tracking: idle changes nothing and lays nothing out; an armed row or column edge moves.
        {"rect 0 0 60 60; 3x3; Track 0 0 1 0 20 0 25", "Track => recalc 0\n",
         "table 0,0-60,60 h 20,20,20 w 20,20,20\n"},
        {"rect 0 0 60 60; 3x3; Track 1 0 1 0 20 0 25", "Track => recalc 1\n",
         "table 0,0-60,60 h 25,15,20 w 20,20,20\n"},
        {"rect 0 0 60 60; 3x3; Track 2 1 2 40 0 33 0", "Track => recalc 1\n",
         "table 0,0-60,60 h 20,20,20 w 20,13,27\n"},
        // Track limits and minimum sizes.
        {"rect 0 0 60 60; 3x3; Widths 50 50 50; MinCell 0 1 15 5; MinCell 1 1 30 5; MinCell 2 1 25 5;"
         " LimitX 1 0; LimitX 7 0; LimitY 7 0; LimitY 0 0",
         "LimitX => 20\nLimitX => 60\nLimitY => 10\nLimitY => 0\n",
         "table 0,0-60,60 h 20,20,20 w 50,50,50\n"},
        {"rect 0 0 60 60; 3x3; MinCell 0 0 5 5; MinCell 1 1 40 8; MinSize; 1x1; MinCell 0 0 5 5; MinSize",
         "MinSize => 80,60\nMinSize => 10,10\n", "table 0,0-60,60 h 20 w 20\n"},
        // A top table whose last row goes is an empty table, as after Split(0, n).
        {"rect 0 0 60 60; 1x3; RemoveRow 0; Recalc; Optimize", "", "table 0,0-60,60 h 20 w 20\n"},
        {"rect 0 0 60 60; 1x3; RemoveRow 0", "", "table 0,0-60,60 h - w -\n"},
    });
}

TEST(BaseSplitter, FittingHonoursRatiosAndFixedSizes) {
    RunCases(TableKind::Proportional, {
        {"rect 0 0 100 300; 3x1", "", "table 0,0-100,300 h 100,100,100 w 100\n"},
        {"rect 0 0 100 301; 3x1", "", "table 0,0-100,301 h 100,100,101 w 100\n"},
        // The free rows share what the fixed row leaves; the last free row takes the remainder.
        {"rect 0 0 100 300; 3x1; Fixed 0 0 50; Recalc", "", "table 0,0-100,300 h 50,124,126 w 100\n"},
        {"rect 0 0 100 300; 3x1; Fixed 0 0 290; Recalc", "", "table 0,0-100,300 h 100,100,100 w 100\n"},
        {"rect 0 0 100 300; 3x1; Fixed 2 0 50; Recalc", "", "table 0,0-100,300 h 124,126,50 w 100\n"},
        // The second fixed row would take the proportions to 0.99: it is free.
        {"rect 0 0 100 300; 2x1; Fixed 0 0 50; Fixed 1 0 60; Recalc", "", "table 0,0-100,300 h 50,250 w 100\n"},
        {"rect 0 0 300 100; 1x3; FixedW 0 1 60; Recalc", "", "table 0,0-300,100 h 100 w 119,60,121\n"},
        // A child fixed in all its rows is fixed at their sum; with one free row it is not.
        {"rect 0 0 100 300; 3x1; Split 1 0 2 1; in 1 0: Fixed 0 0 30; in 1 0: Fixed 1 0 40; Recalc;"
         " FixedHeight 1; FixedHeight 0; in 1 0: FixedHeight 1",
         "Split => 1\nFixedHeight => 0\nFixedHeight => 70\nFixedHeight => 70\n",
         "table 0,0-100,300 h 114,70,116 w 100\n"
         " (1,0) table 0,114-100,184 h 30,40 w 100\n"},
        {"rect 0 0 100 300; 3x1; Split 1 0 2 1; in 1 0: Fixed 0 0 30; Recalc; in 1 0: FixedHeight 1;"
         " in 1 0: FixedHeight 0",
         "Split => 1\nFixedHeight => 0\nFixedHeight => 30\n",
         "table 0,0-100,300 h 100,100,100 w 100\n"
         " (1,0) table 0,100-100,200 h 30,70 w 100\n"},
        // Pieces of RemoveGrid have no ratios yet: they keep their stored sizes.
        {"rect 0 0 300 300; 3x3; RemoveGrid 1 1 0; Resize 0 0 600 600", "",
         "table 0,0-600,600 h 200,200,200 w 600\n"
         " (0,0) table 0,0-600,200 h 100 w 100,100,100\n"
         " (1,0) table 0,200-600,400 h 100 w 200,100\n"
         " (2,0) table 0,400-600,600 h 100 w 100,100,100\n"},
        // Inserting needs room beyond the minimum sizes; an inserted row takes its share.
        {"InsertRowBefore 0 20; InsertColumnBefore 0", "InsertRowBefore => -1\nInsertColumnBefore => -1\n",
         "table 0,0-0,0 h - w -\n"},
        {"rect 0 0 100 300; 3x1; InsertRowAfter 2 30", "InsertRowAfter => 3\n",
         "table 0,0-100,300 h 90,90,90,30 w 100\n"},
        // A dragged edge changes the proportions, which the next resize keeps.
        {"rect 0 0 100 300; 3x1; Track 1 0 1 0 100 0 130; Resize 0 0 100 600", "Track => recalc 1\n",
         "table 0,0-100,600 h 260,140,200 w 100\n"},
        // Stored sizes become proportions only through AdjustLayout.
        {"rect 0 0 100 300; 3x1; Heights 50 50 200; Recalc", "", "table 0,0-100,300 h 100,100,100 w 100\n"},
        {"rect 0 0 100 300; 3x1; Heights 50 50 200; Adjust; Resize 0 0 100 600", "",
         "table 0,0-100,600 h 100,100,400 w 100\n"},
        {"rect 0 0 100 300; 2x1; RemoveRow 0", "", "table 0,0-100,300 h 300 w 100\n"},
    });
}

TEST(BaseTable, PointLookupDescendsAndFindsNothingOnRowBoundaries) {
    auto table = MakeTable(TableKind::Plain);
    RunScript(*table, "rect 0 0 60 60; 3x3; Split 1 1 2 2");
    CSBaseTable* child = table->GetGrid(1, 1)->GetChildTable();
    ASSERT_NE(child, nullptr);
    struct Lookup {
        CPoint point;
        CSBaseTableGrid* expected;
    } lookups[] = {
        {{10, 10}, table->GetGrid(0, 0)},  {{10, 20}, nullptr},  // on the boundary of rows 0 and 1
        {{20, 10}, table->GetGrid(0, 1)},  {{25, 25}, child->GetGrid(0, 0)},
        {{45, 35}, table->GetGrid(1, 2)},  {{59, 59}, table->GetGrid(2, 2)},
        {{60, 30}, nullptr},               {{-1, 5}, nullptr},
        {{30, 60}, nullptr},
    };
    for (const Lookup& l : lookups)
        EXPECT_EQ(table->GetGrid(l.point), l.expected) << l.point.x << "," << l.point.y;
    EXPECT_EQ(table->HitTest(CPoint(25, 25)), 0) << "plain tables have no edges to drag";
}

TEST(BaseTable, AnEmptyTableAnswersNothingAndLaysOutNothing) {
    for (const char* script : {"rect 0 0 60 60; 0x3", "rect 0 0 60 60; 1x3; RemoveRow 0"}) {
        for (TableKind kind : {TableKind::Plain, TableKind::Proportional}) {
            auto table = MakeTable(kind);
            RunScript(*table, script);
            EXPECT_EQ(table->GetRows(), 0) << script;
            EXPECT_EQ(table->GetColumns(), 0) << script;
            EXPECT_FALSE(table->IsValide()) << script;
            EXPECT_EQ(table->GetGrid(0, 0), nullptr) << script;
            EXPECT_EQ(table->GetGrid(CPoint(5, 5)), nullptr) << script;
            CRect rc(1, 2, 3, 4);
            EXPECT_EQ(table->GetRect(0, 0, rc), 0) << script;
            EXPECT_EQ(table->HitTest(CPoint(5, 5)), 0) << script;
            table->RecalcLayout();
            EXPECT_EQ(table->GetMinSize(), CSize(0, 0)) << script;
            EXPECT_EQ(table->InsertRowBefore(0, 30), 0) << script << ": an insert makes it 1 x 1";
            EXPECT_EQ(table->GetRows() * table->GetColumns(), 1) << script;
        }
    }
}

// Tables and cells own what they hold: a copy would free it twice.
static_assert(!std::is_copy_constructible_v<CSBaseTable> && !std::is_copy_assignable_v<CSBaseTable>);
static_assert(!std::is_copy_constructible_v<CSBaseSplitter> && !std::is_copy_assignable_v<CSBaseSplitter>);
static_assert(!std::is_copy_constructible_v<CSBaseTableGrid> && !std::is_copy_assignable_v<CSBaseTableGrid>);
static_assert(!std::is_copy_constructible_v<CSBaseSplitterGrid>);

}  // namespace

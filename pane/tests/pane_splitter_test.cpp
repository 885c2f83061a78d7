// The named-pane table without a window: names and rectangles, look-up by name and point in
// nested tables, the bars it answers, and that tables and cells cannot be copied.
#include <gtest/gtest.h>

#include <type_traits>

#include "pane/pane_splitter.h"

namespace {

// A 200 x 100 table at (0, 0): rows 50 and 50, or the nested table of FindGrid.
std::unique_ptr<CQVPaneSplitter> TwoRows() {
    auto table = std::make_unique<CQVPaneSplitter>(nullptr, nullptr);
    table->SetRect(CRect(0, 0, 200, 100));
    table->Split(2, 1);
    table->SetRowHeight(0, 50);
    table->SetRowHeight(1, 50);
    table->SetGridName(0, 0, "0");
    table->SetGridName(1, 0, "1");
    table->AdjustLayout();
    table->RecalcLayout();
    return table;
}

// Rows of 100; (0,0) holds a child of two rows named "a" and "dup", (0,1) is "dup", (1,0) "b"
// and (1,1) "dup" again.
std::unique_ptr<CQVPaneSplitter> Nested() {
    auto table = std::make_unique<CQVPaneSplitter>(nullptr, nullptr);
    table->SetRect(CRect(0, 0, 200, 200));
    table->Split(2, 2);
    for (int i = 0; i < 2; ++i) {
        table->SetRowHeight(i, 100);
        table->SetColumnWidth(i, 100);
    }
    table->Split(0, 0, 2, 1);
    auto* child = dynamic_cast<CQVPaneSplitter*>(table->GetGrid(0, 0)->GetChildTable());
    child->SetGridName(0, 0, "a");
    child->SetGridName(1, 0, "dup");
    table->SetGridName(0, 1, "dup");
    table->SetGridName(1, 0, "b");
    table->SetGridName(1, 1, "dup");
    table->AdjustLayout();
    table->RecalcLayout();
    return table;
}

TEST(PaneSplitter, CellsKeepNamesAndTheRectanglesOfTheLastLayout) {
    auto table = TwoRows();
    EXPECT_EQ(table->GetGridName(0, 0), "0");
    EXPECT_EQ(table->GetGridRect(0, 0), CRect(0, 0, 200, 50));
    EXPECT_EQ(table->GetGridRect(1, 0), CRect(0, 50, 200, 100));
    table->SetRect(CRect(10, 10, 210, 210));
    table->RecalcLayout();
    EXPECT_EQ(table->GetGridRect(0, 0), CRect(10, 10, 210, 110)) << "the proportions stay";
    EXPECT_EQ(table->GetGridRect(1, 0), CRect(10, 110, 210, 210));

    // Outside the table nothing is named and nothing answers.
    const std::pair<int, int> outside[] = {{2, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (auto [row, column] : outside) {
        table->SetGridName(row, column, "x");
        EXPECT_EQ(table->GetGridName(row, column), "") << row << "," << column;
        EXPECT_EQ(table->GetGridRect(row, column), CRect(0, 0, 0, 0)) << row << "," << column;
    }
    CQVPaneSplitter* found = nullptr;
    EXPECT_EQ(table->FindGrid("x", &found, nullptr, nullptr), 0);
    EXPECT_EQ(table->GetGridName(0, 0), "0");
}

TEST(PaneSplitter, FindGridTakesTheFirstMatchRowByRowAndDepthFirst) {
    auto table = Nested();
    auto* child = dynamic_cast<CQVPaneSplitter*>(table->GetGrid(0, 0)->GetChildTable());
    ASSERT_NE(child, nullptr);
    struct Case {
        const char* name;
        int found;
        CQVPaneSplitter* table;
        int row, column;
    } cases[] = {
        {"dup", 1, child, 1, 0},  // inside (0,0) before the root's (0,1)
        {"a", 1, child, 0, 0},
        {"b", 1, table.get(), 1, 0},
        {"DUP", 0, nullptr, -7, -7},  // names match exactly
        {"", 0, nullptr, -7, -7},      // the child's holding cell has no name of its own to match
    };
    for (const Case& c : cases) {
        CQVPaneSplitter* where = nullptr;
        int row = -7, column = -7;
        EXPECT_EQ(table->FindGrid(c.name, &where, &row, &column), c.found) << c.name;
        EXPECT_EQ(where, c.table) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
    }
    EXPECT_EQ(table->FindGrid("b", nullptr, nullptr, nullptr), 1) << "out-pointers are optional";
}

TEST(PaneSplitter, PtInGridExcludesTheRightAndBottomEdges) {
    auto table = Nested();
    auto* child = dynamic_cast<CQVPaneSplitter*>(table->GetGrid(0, 0)->GetChildTable());
    struct Case {
        CPoint point;
        int found;
        CQVPaneSplitter* table;
        int row, column;
    } cases[] = {
        {{0, 0}, 1, child, 0, 0},         {{99, 49}, 1, child, 0, 0},   {{99, 50}, 1, child, 1, 0},
        {{100, 0}, 1, table.get(), 0, 1}, {{199, 199}, 1, table.get(), 1, 1},
        {{200, 10}, 0, nullptr, -7, -7},  {{10, 200}, 0, nullptr, -7, -7}, {{-1, 5}, 0, nullptr, -7, -7},
    };
    for (const Case& c : cases) {
        CQVPaneSplitter* where = nullptr;
        int row = -7, column = -7;
        EXPECT_EQ(table->PtInGrid(c.point, &where, &row, &column), c.found) << c.point.x << "," << c.point.y;
        EXPECT_EQ(where, c.table) << c.point.x << "," << c.point.y;
        EXPECT_EQ(row, c.row) << c.point.x << "," << c.point.y;
        EXPECT_EQ(column, c.column) << c.point.x << "," << c.point.y;
    }
}

TEST(PaneSplitter, BarsAnswerWithinTwoPixelsWithTheirTableAndLimits) {
    auto table = Nested();
    auto* child = dynamic_cast<CQVPaneSplitter*>(table->GetGrid(0, 0)->GetChildTable());
    struct Case {
        const char* name;
        CPoint point;
        int hit;
        CSBaseTable* table;
        CRect limit;
        CPoint begin;
    } cases[] = {
        // The root's rows of 100 shrink to the 20-pixel minimum, the upper one only as far as
        // the lower pane of its child table (50) allows.
        {"root row bar", {150, 101}, 1, table.get(), {0, 70, 200, 180}, {150, 100}},
        {"root row bar, above", {150, 98}, 1, table.get(), {0, 70, 200, 180}, {150, 100}},
        {"root column bar", {102, 150}, 2, table.get(), {20, 0, 180, 200}, {100, 150}},
        // The child's rows of 50 inside (0,0).
        {"child row bar", {40, 50}, 1, child, {0, 20, 100, 80}, {40, 50}},
        {"in a pane", {40, 20}, 0, nullptr, {}, {}},
        {"three pixels away", {150, 103}, 0, nullptr, {}, {}},
        {"outer edge", {150, 0}, 0, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        CSBaseTable* tracked = nullptr;
        EXPECT_EQ(table->StartTracking(c.point, &tracked), c.hit) << c.name;
        EXPECT_EQ(tracked, c.table) << c.name;
        EXPECT_EQ(table->HitTest(c.point), c.hit) << c.name;
        if (tracked) {
            EXPECT_EQ(tracked->GetTrackLimitRect(), c.limit) << c.name;
            EXPECT_EQ(tracked->GetTrackBegin(), c.begin) << c.name;
        }
    }
    CQVPaneSplitter empty(nullptr, nullptr);
    EXPECT_EQ(empty.HitTest(CPoint(0, 0)), 0);
}

// Tables and cells own what they hold: a copy would free it twice.
static_assert(!std::is_copy_constructible_v<CQVPaneSplitter> && !std::is_copy_assignable_v<CQVPaneSplitter>);
static_assert(!std::is_copy_constructible_v<CQVPaneSplitterGrid> &&
              !std::is_copy_assignable_v<CQVPaneSplitterGrid>);

}  // namespace

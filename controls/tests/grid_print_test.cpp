// The grid's printing: a 200-row grid over three pages with headings and footers, at least one
// row on every page, and a page too small for the headings reported instead of printed. The
// first page goes to <build>/artifacts/grid_print_page1.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/dialog.h"
#include "platform/controls/print.h"

namespace {

using qvgridtest::CTestGrid;

// One heading line as printed: its row, the page's columns, whether the fixed columns led it,
// where it started and where it ended.
struct GridPrintHeadingLine {
    int row, start_col, end_col;
    BOOL first;
    int left, end;
    bool operator==(const GridPrintHeadingLine&) const = default;
    // GoogleTest finds this friend by argument lookup, so a failed vector comparison shows
    // readable lines instead of raw bytes.
    friend void PrintTo(const GridPrintHeadingLine& l, std::ostream* os) {
        *os << "{row " << l.row << ", cols " << l.start_col << ".." << l.end_col << ", first " << l.first << ", x "
            << l.left << ".." << l.end << "}";
    }
};

// Records the page numbers each footer saw and the heading lines of every page.
class GridPrintRecordingGrid : public CTestGrid {
public:
    using CTestGrid::CTestGrid;
    using CTestGrid::PrintFixedRowCells;
    std::vector<std::pair<UINT, UINT>> footers;
    std::vector<GridPrintHeadingLine> headings;
    // Notes the page number and page total as they stand when the footer is asked for, then lets
    // the base class draw it. A page that never reaches its footer leaves no entry.
    void PrintFooter(CDC* dc, CPrintInfo* info) override {
        footers.emplace_back(info->m_nCurPage, info->GetMaxPage());
        CTestGrid::PrintFooter(dc, info);
    }
    void PrintFixedRowCells(int start_col, int end_col, int& row, CRect& rect, CDC* dc, BOOL& first) override {
        // The base call moves rect.left along as it prints, so the start has to be saved first;
        // afterwards rect.left is the end of the line.
        const int left = rect.left;
        CTestGrid::PrintFixedRowCells(start_col, end_col, row, rect, dc, first);
        headings.push_back({row, start_col, end_col, first, left, static_cast<int>(rect.left)});
    }
};

std::string GridPrintArtifact(const std::string& name) {
    // Set for every test program by its common environment.
    const std::string dir = std::string(std::getenv("QV_TEST_BUILD_DIR")) + "/artifacts";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Each test calls MakeGrid, then PrintTo, and reads the results from the recorded documents and
// from the grid's own lists. The grid is declared after its host, so it is also destructed before
// it.
class GridPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.CreateHost(420, 320);
        host.SetWindowText("行情报价");
        // The list of printed documents outlives a single test; without clearing it, the checks
        // for exactly one document and the at(0) lookups would see earlier jobs.
        qvp::ClearPrintedDocuments();
    }
    void TearDown() override {
        driver.ClearScript();
        // The child window goes before its parent, and the loop then runs until idle so that
        // nothing still queued reaches the next test.
        grid.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // The count includes the heading row: MakeGrid(200) gives data rows 1 to 199. Column 0 is
    // fixed, which leaves columns 1 to 3 for data.
    void MakeGrid(int rows) {
        grid.SetRowCount(rows);
        grid.SetColumnCount(4);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        grid.Create(CRect(0, 0, 400, 300), &host, 9, WS_CHILD | WS_VISIBLE);
        const char* headings[] = {"序号", "代码", "名称", "价格"};
        for (int col = 0; col < 4; ++col) {
            grid.SetItemText(0, col, headings[col]);
            grid.SetColumnWidth(col, 90);
        }
        for (int row = 1; row < rows; ++row) {
            grid.SetItemText(row, 0, std::to_string(row).c_str());
            grid.SetItemText(row, 1, std::to_string(600000 + row).c_str());
            grid.SetItemText(row, 2, "浦发银行");
            // Row 45, for example, gets 10 + 45 % 7 = 13 and 45 % 100 = 45, so "13.45".
            grid.SetItemTextFmt(row, 3, "%d.%02d", 10 + row % 7, row % 100);
            grid.SetRowHeight(row, 16);
        }
    }
    // A print dialog answered with a printer of the given paper that writes PNG pages.
    BOOL PrintTo(int width, int height, const std::string& file) {
        qvp::PrinterSetup setup;
        setup.paper_width = width;
        setup.paper_height = height;
        setup.to_file = file;
        CPrintDialog dlg(FALSE);
        // The dialog is never shown. Its device context is filled in by hand, as if the user had
        // already chosen a printer.
        dlg.m_pd.hDC = qvp::CreatePrinterDC(setup);
        return grid.Print(&dlg);
    }

    qvp::HeadlessDriver driver;
    qvctest::CRecordingHost host;
    GridPrintRecordingGrid grid;
};

TEST_F(GridPrintTest, TwoHundredRowsPrintOnThreePagesWithNumberedFooters) {
    MakeGrid(200);
    ASSERT_TRUE(PrintTo(1240, 3700, GridPrintArtifact("grid_print_page.png")));
    const std::vector<qvp::PrintedDocument> docs = qvp::PrintedDocuments();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].pages, 3);
    EXPECT_FALSE(docs[0].aborted);
    // The total is already 3 on the first footer, so the page count must be settled before the
    // first page is finished.
    EXPECT_EQ(grid.footers, (std::vector<std::pair<UINT, UINT>>{{1, 3}, {2, 3}, {3, 3}}));
    // Each entry is the first data row of a page, and a page runs up to the row before the next
    // entry. The first is 1 because row 0 is the heading.
    const std::vector<int>& starts = grid.GetPrintPageRows();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], 1);
    EXPECT_LT(starts[0], starts[1]);
    EXPECT_LT(starts[1], starts[2]);
    // The last data row is 199, so a start below 200 means the last page has at least one row.
    EXPECT_LT(starts[2], 200);
    EXPECT_LE(starts[2] - starts[1], starts[1] - starts[0]) << "full pages before the last";
    ASSERT_EQ(docs[0].files.size(), 3u);
    // The copy gives the first page a fixed name. Without overwrite_existing, a second run would
    // throw because the file is already there.
    std::filesystem::copy_file(docs[0].files[0], GridPrintArtifact("grid_print_page1.png"),
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(GridPrintTest, ARowTallerThanThePageGetsAPageOfItsOwn) {
    MakeGrid(12);
    grid.SetRowHeight(5, 5000);
    ASSERT_TRUE(PrintTo(1240, 1754, GridPrintArtifact("grid_print_tall.png")));
    const std::vector<int>& starts = grid.GetPrintPageRows();
    // Rows 1 to 4 share a page, row 5 stands alone although it exceeds the paper, and rows 6 to 11
    // follow. Paging has to move on past a row that can never fit.
    EXPECT_EQ(starts, (std::vector<int>{1, 5, 6}));
    EXPECT_EQ(qvp::PrintedDocuments().at(0).pages, 3);
}

TEST_F(GridPrintTest, APageTooSmallForTheHeadingsIsReportedAndNothingPrinted) {
    MakeGrid(20);
    std::vector<std::string> boxes;
    // The answer is scripted before printing because the message box is modal: PrintTo can't
    // return until something closes it. The script runs inside that call, while boxes is still in
    // scope.
    driver.Script([&boxes] {
        HWND box = qvp::ActiveModalDialog();
        char text[512] = {};
        GetDlgItemText(box, 0xFFFF, text, sizeof text);
        boxes.push_back(text);
        qvp::AnswerDialog(box, IDOK);
    });
    EXPECT_FALSE(PrintTo(3000, 60, GridPrintArtifact("grid_print_small.png")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("too small"), std::string::npos);
    const std::vector<qvp::PrintedDocument> docs = qvp::PrintedDocuments();
    // The refused job still counts as a document, marked aborted and without page files.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_TRUE(docs[0].aborted);
    EXPECT_TRUE(docs[0].files.empty());
    EXPECT_TRUE(grid.footers.empty());
}

TEST_F(GridPrintTest, ColumnPagesCarryTheHeadingsOfTheirColumnsAndTheFirstAlsoTheCorner) {
    MakeGrid(6);
    // Row 1 becomes a second heading row, so every page prints two heading lines and rows 2 to 5
    // remain as data.
    grid.SetFixedRowCount(2);
    for (int col = 1; col < 4; ++col)
        grid.SetColumnWidth(col, 3000);  // each wider than a page: one column page each
    grid.EnableWysiwygPrinting(TRUE);
    ASSERT_TRUE(PrintTo(2480, 3508, GridPrintArtifact("grid_print_columns.png")));
    EXPECT_EQ(qvp::PrintedDocuments().at(0).pages, 3);
    // With unscaled widths, the first page starts at 0 and ends at 90 + 3000 = 3090. Later pages
    // skip the fixed column but start at 90, leaving its space free, and so also end at 3090.
    const std::vector<GridPrintHeadingLine> expected = {
        {0, 1, 1, TRUE, 0, 3090},    {1, 1, 1, TRUE, 0, 3090},    {0, 2, 2, FALSE, 90, 3090},
        {1, 2, 2, FALSE, 90, 3090}, {0, 3, 3, FALSE, 90, 3090}, {1, 3, 3, FALSE, 90, 3090}};
    EXPECT_EQ(grid.headings, expected);
}

TEST_F(GridPrintTest, AFixedRowLinePrintsTheFixedColumnsOnlyWhenAskedAndEndsAfterItsLastColumn) {
    MakeGrid(4);
    // One narrower column makes the sums tell which columns were printed: the widths are now 90,
    // 90, 50 and 90.
    grid.SetColumnWidth(2, 50);
    CClientDC window(&grid);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&window));
    CBitmap bitmap;
    // The bitmap is made compatible with the window, not with the memory context, which starts out
    // with a monochrome bitmap and would yield another one.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&window, 400, 40));
    CBitmap* old = dc.SelectObject(&bitmap);
    // Expected ends: columns 0 to 3 give 90 + 90 + 50 + 90 = 320 from 0; columns 1 to 3 give 230
    // more from 90, again 320; columns 2 and 3 give 90 + 140 = 230. In the last case the range
    // 3..2 is empty, so only the fixed column prints and the line ends at 90.
    struct Case {
        BOOL first;
        int start_col, end_col, left, end;
    } cases[] = {{TRUE, 1, 3, 0, 320}, {FALSE, 1, 3, 90, 320}, {FALSE, 2, 3, 90, 230}, {TRUE, 3, 2, 0, 90}};
    for (const Case& c : cases) {
        int row = 0;
        // The flag is passed by reference, so each case hands over its own copy.
        BOOL first = c.first;
        CRect rect(c.left, 0, c.left, 20);
        grid.PrintFixedRowCells(c.start_col, c.end_col, row, rect, &dc, first);
        EXPECT_EQ(rect.left, c.end) << c.first << " " << c.start_col << ".." << c.end_col;
        EXPECT_EQ(row, 0);
    }
    // The old bitmap goes back before the destructors run: bitmap is destructed before dc, and GDI
    // does not delete a bitmap that is still selected.
    dc.SelectObject(old);
}

}  // namespace

// The multi-symbol grid view in a logging frame: its cell layout, the saved symbol list in
// Guest.ini, the caption's size and period boxes, the study bar, empty cells with their pictures,
// symbol changes of the active cell and the keyboard wizard's reply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/forms_functions.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/mul_base_view.h"
#include "pane/tests/view_fixture.h"
#include "platform/afx/frame_wnd.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/controls/dialog.h"
#include "clientdata/session/qv_session.h"
#include "tests/support/install_tree.h"
#include "util/message_records.h"
#include "util/profile_helpers.h"

namespace {

using viewtest::CLogFrame;
using viewtest::CProbeView;

// ---- the pure parts --------------------------------------------------------------------------------

TEST(MulGridLayout, CellsTakeEqualSharesAndTheLastRowAndColumnTheRest) {
    struct Case {
        CRect area;
        int columns, rows;
        std::vector<int> widths, heights;  // of the first row's cells, of the first column's cells
    };
    // The remainder of the division goes to the last column or row: 450 / 4 is 112 with 2 left, so
    // the fourth column is 114 wide. 100 / 3 gives 33, 33, 34 in both directions.
    const Case cases[] = {
        {CRect(0, 21, 450, 321), 4, 1, {112, 112, 112, 114}, {300}},
        {CRect(0, 21, 450, 321), 3, 2, {150, 150, 150}, {150, 150}},
        {CRect(5, 10, 105, 110), 3, 3, {33, 33, 34}, {33, 33, 34}},
    };
    for (const Case& c : cases) {
        // Cells come row by row, so the cell at row i and column j has index i * columns + j. The
        // two loops below rely on that to walk the first row and the first column.
        const std::vector<CRect> cells = mulgrid::CellRects(c.area, c.columns, c.rows);
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.columns * c.rows));
        for (int j = 0; j < c.columns; ++j)
            EXPECT_EQ(cells[static_cast<size_t>(j)].Width(), c.widths[static_cast<size_t>(j)]) << "column " << j;
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(cells[static_cast<size_t>(i * c.columns)].Height(), c.heights[static_cast<size_t>(i)])
                << "row " << i;
        // The outer corners must meet the area exactly. Here the area does not start at (0, 0), so
        // a layout that forgot the offset or dropped the remainder would fail.
        EXPECT_EQ(cells.front().left, c.area.left);
        EXPECT_EQ(cells.front().top, c.area.top);
        EXPECT_EQ(cells.back().right, c.area.right);
        EXPECT_EQ(cells.back().bottom, c.area.bottom);
    }
    // With zero columns there is nothing to divide, and the answer is an empty vector.
    EXPECT_TRUE(mulgrid::CellRects(CRect(0, 0, 100, 100), 0, 2).empty());
}

TEST(MulGridSymbolList, PiecesGiveSymbolsOrEmptyCells) {
    struct Case {
        std::string text;
        std::vector<std::string> want;  // "service:id", "" for an empty cell
    };
    // Sixteen entries of 44 or 45 characters and fifteen commas make 725 characters, so a parser
    // that cut the text at 259 would lose the later symbols.
    const std::string longId(40, '7');
    std::string sixteen;
    std::vector<std::string> sixteenWant;
    for (int k = 0; k < 16; ++k) {
        sixteen += (k ? "," : "") + std::string("26:") + longId + std::to_string(k);
        sixteenWant.push_back("26:" + longId + std::to_string(k));
    }
    ASSERT_GT(sixteen.size(), 259u);
    // A piece that does not give a symbol still takes an empty cell and keeps the later ones in
    // place. A piece with no characters takes no cell at all: "0:0,,27:000001" gives two cells,
    // not three, and "" gives none.
    const Case cases[] = {
        {"1:600000,0:0", {"1:600000", ""}},
        {"1", {""}},
        {":", {""}},
        {"01:x", {""}},
        {"300:600000", {""}},
        {"0:0,,27:000001", {"", "27:000001"}},
        {"", {}},
        {sixteen, sixteenWant},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // A cell counts as empty when both the service and the id are blank. A half-parsed piece
        // would come out as something like "1:" and fail the comparison.
        for (const CSymbolInfo& s : mulgrid::ParseSymbolList(c.text))
            got.push_back(s.service_id == 0 && s.symbol_id.empty() ? ""
                                                                  : std::to_string(s.service_id) + ":" + s.symbol_id);
        EXPECT_EQ(got, c.want) << c.text.substr(0, 40);
    }
    const CSymbolInfo a(1, "600000");
    // Null entries are written as "0:0", which parses back to an empty cell, so the symbols after
    // a gap keep their positions.
    EXPECT_EQ(mulgrid::FormatSymbolList({&a, nullptr, nullptr}), "1:600000,0:0,0:0");
}

// ---- the grid in a frame -----------------------------------------------------------------------------

// Makes grids, and probe views for the cells the base grid asks for.
class CGridViewMan : public viewtest::CTestViewMan {
public:
    explicit CGridViewMan(CFrameWnd* frame) : CTestViewMan(frame) {}
    // Replaces the cells' views with probes, which the tests can count through CProbeView::alive.
    // Other names go to the base manager. InitView runs before the window is created, and a window
    // that cannot be created gives null.
    CView* CreateView(const std::string& name, CWnd* parent, CCreateContext* context) override {
        CQVBaseView* view = nullptr;
        if (name == "CQVMulBaseView")
            view = new CQVMulBaseView;
        else if (name == "CQVBaseView")
            view = new CProbeView;
        else
            return CTestViewMan::CreateView(name, parent, context);
        InitView(view);
        if (!CreateViewWindow(view, parent, context))
            return nullptr;
        return view;
    }
    // Counts the call before the base class destroys the view, so a test can tell how many cells a
    // smaller grid gave up.
    void DestroyView(CView* view) override {
        ++destroyed;
        CTestViewMan::DestroyView(view);
    }
    int destroyed = 0;
};

// A test sets the configuration, the saved list and the current symbol first and then calls
// OpenGrid, because the grid takes its size and its cells' contents from them as it opens.
class MulGrid : public viewtest::ViewHostTest {
protected:
    void SetUp() override {
        tree_ = std::make_unique<qvtest::InstallTree>();
        // The two settings are used crosswise: multiViewCols holds the rows and multiViewRows the
        // columns, so 2 and 3 give two rows of three cells. They are set again for each test
        // because clicks on the size boxes change them.
        QV_GetUserConfig().multiViewCols = 2;  // rows
        QV_GetUserConfig().multiViewRows = 3;  // columns
        // The current symbol outlives a test. Left over from another one, it could match a listed
        // cell and make that cell the active view on opening.
        CQVSession::SetCurrentSymbol(CSymbolInfo(0, ""));
    }
    void WriteList(const std::string& text) {
        // The assertion ends this helper on failure, not the test that called it.
        ASSERT_TRUE(WritePrivateProfileString("CQVMulBaseView", "SYMBOL_LIST", text.c_str(), tree_->sys("Guest.ini").c_str()));
    }
    // Reads the file and not the cells, so a test sees what was really saved. A missing key gives
    // an empty string.
    std::string SavedList() {
        char buffer[4096] = {};
        GetPrivateProfileString("CQVMulBaseView", "SYMBOL_LIST", "", buffer, sizeof buffer, tree_->sys("Guest.ini").c_str());
        return buffer;
    }
    // A grid of w x h pixels filling a logging frame, described as the main program's manager does.
    CQVMulBaseView& OpenGrid(int w = 452, int h = 400) {
        CLogFrame& frame = MakeFrame(w, h);
        gridMan_ = std::make_unique<CGridViewMan>(&frame);
        // The cast holds because CreateView makes a CQVMulBaseView for this name. The grid gets
        // its size before InitialViewInfo, and the loop then runs until idle so that the tests
        // start from a settled layout.
        grid_ = static_cast<CQVMulBaseView*>(gridMan_->CreateView("CQVMulBaseView", &frame, nullptr));
        grid_->MoveWindow(CRect(0, 0, w, h));
        grid_->InitialViewInfo(tagViewInfo());
        driver.RunUntilIdle();
        return *grid_;
    }
    // Counts cells that have a view, hidden ones included, since an empty cell keeps a hidden
    // view. OpenGrid must have run, as grid_ is null until then.
    int ProbeCells() const {
        int n = 0;
        for (const auto& cell : grid_->Cells())
            n += cell.GetView() != nullptr;
        return n;
    }
    // Runs the loop after the click so that messages posted by the handler have arrived before the
    // test looks at the result.
    void ClickAt(const CRect& box) {
        driver.Click(grid_->GetSafeHwnd(), box.CenterPoint());
        driver.RunUntilIdle();
    }

    // Members are destroyed in reverse order, so the view manager goes before the install tree.
    std::unique_ptr<qvtest::InstallTree> tree_;
    std::unique_ptr<CGridViewMan> gridMan_;
    CQVMulBaseView* grid_ = nullptr;
};

TEST_F(MulGrid, FirstCellShowsTheListedSymbolAndTheOthersAreEmpty) {
    WriteList("1:600000,0:0");
    CQVMulBaseView& grid = OpenGrid();
    ASSERT_EQ(grid.GetColumns(), 3);
    ASSERT_EQ(grid.GetRows(), 2);
    ASSERT_EQ(grid.Cells().size(), 6u);
    EXPECT_TRUE(grid.Cells()[0].IsActive());
    EXPECT_EQ(grid.Cells()[0].GetSymbolInfo().symbol_id, "600000");
    EXPECT_TRUE(grid.Cells()[0].GetView()->IsWindowVisible());
    // Cell 1 is empty through its "0:0" entry, cells 2 to 5 because the list has ended. Both kinds
    // have a view that stays hidden.
    for (size_t k = 1; k < 6; ++k) {
        EXPECT_FALSE(grid.Cells()[k].IsActive()) << k;
        EXPECT_FALSE(grid.Cells()[k].GetView()->IsWindowVisible()) << k;
    }
    // The grid itself is active: no cell showed the current symbol.
    EXPECT_EQ(frame_->GetActiveView(), &grid);
}

TEST_F(MulGrid, CellsLieUnderTheCaptionAboveTheStudyBarWithAOnePixelRim) {
    QV_GetUserConfig().multiViewRows = 4;  // columns
    QV_GetUserConfig().multiViewCols = 1;
    WriteList("1:600000,1:600036,1:600519,1:601318");
    // Of the 321 pixels the caption takes the top 21 and the study bar the last 21, which leaves
    // the cells from 21 to 300.
    CQVMulBaseView& grid = OpenGrid(450, 321);
    ASSERT_EQ(grid.Cells().size(), 4u);
    EXPECT_EQ(grid.StudyBar(), CRect(0, 300, 450, 321));
    const int widths[] = {112, 112, 112, 114};
    int left = 0;
    for (size_t k = 0; k < 4; ++k) {
        const CRect cell = grid.Cells()[k].GetRect();
        EXPECT_EQ(cell, CRect(left, 21, left + widths[k], 300)) << k;
        CRect view;
        // GetWindowRect answers in screen coordinates, while the cell rectangles are in the grid's
        // client coordinates.
        grid.Cells()[k].GetView()->GetWindowRect(&view);
        grid.ScreenToClient(&view);
        // For the first cell, (0, 21, 112, 300) becomes (1, 22, 111, 299).
        CRect inner = cell;
        inner.DeflateRect(1, 1);
        EXPECT_EQ(view, inner) << "the rim is the grid's, cell " << k;
        left += widths[k];
    }
    // The study bar holds the eleven names, left to right from its left + 2.
    ASSERT_EQ(grid.StudyBoxRects().size(), 11u);
    EXPECT_EQ(grid.StudyBoxRects()[0].left, 2);
    EXPECT_EQ(grid.StudyBoxRects()[1].left, grid.StudyBoxRects()[0].right);
}

TEST_F(MulGrid, EmptyCellsShowThePictureAndTheHoverPictureOnceTheMouseRests) {
    // Time moves only when the test advances this clock, so the hover delay can be checked without
    // waiting.
    qvp::TestClock clock(1000);
    WriteList("1:600000");
    CQVMulBaseView& grid = OpenGrid();
    const CRect empty = grid.Cells()[4].GetRect();
    const CPoint centre = empty.CenterPoint();
    // The pictures' plus: grey at rest, amber under the mouse (draw_empty_cells.py).
    const CPoint plus(centre.x, centre.y - 6);
    grid.Invalidate(TRUE);
    driver.RunUntilIdle();
    // The mask drops the top byte, so just the three colour channels are compared.
    EXPECT_EQ(PixelOf(grid, plus.x, plus.y) & 0xFFFFFF, RGB(150, 150, 150));
    driver.MoveTo(grid.GetSafeHwnd(), centre);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelOf(grid, plus.x, plus.y) & 0xFFFFFF, RGB(150, 150, 150)) << "not before the mouse rests";
    // One past the delay, so the result does not depend on whether the limit itself counts. The
    // mouse does not move again: the idle loop alone must bring up the hover picture.
    clock.advance(CQVMulBaseView::kHoverDelay + 1);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelOf(grid, plus.x, plus.y) & 0xFFFFFF, RGB(255, 220, 96));
    qvp::HeadlessDriver::SavePng(grid.GetSafeHwnd(), "mul_grid_empty_cells.png");
}

TEST_F(MulGrid, SizeBoxesAddHiddenViewsOrDestroyTheLastOnes) {
    // The list has eight entries for six cells, so the last symbol has no cell until the grid
    // grows.
    WriteList("1:600000,0:0,1:600036,0:0,0:0,0:0,0:0,1:600519");
    CQVMulBaseView& grid = OpenGrid();
    ASSERT_EQ(grid.SizeBoxRects().size(), 4u);
    // The count already includes the six probes of the open grid, so the later checks use the
    // difference from here.
    const int before = CProbeView::alive;
    ClickAt(grid.SizeBoxRects()[2]);  // "9"
    EXPECT_EQ(grid.GetColumns(), 3);
    EXPECT_EQ(grid.GetRows(), 3);
    EXPECT_EQ(CProbeView::alive - before, 3);
    EXPECT_EQ(ProbeCells(), 9);
    // Refilled from the list: the eighth entry now has its cell.
    EXPECT_TRUE(grid.Cells()[7].IsActive());
    EXPECT_EQ(grid.Cells()[7].GetSymbolInfo().symbol_id, "600519");
    EXPECT_FALSE(grid.Cells()[8].IsActive());
    ClickAt(grid.SizeBoxRects()[0]);  // "4"
    EXPECT_EQ(grid.Cells().size(), 4u);
    // Going from nine cells to four destroys five views, and growing before that destroyed none.
    // Against the six at the start that leaves two fewer alive.
    EXPECT_EQ(gridMan_->destroyed, 5);
    EXPECT_EQ(CProbeView::alive - before, -2);
    EXPECT_EQ(QV_GetUserConfig().multiViewCols, 2);
    EXPECT_EQ(QV_GetUserConfig().multiViewRows, 2);
}

TEST_F(MulGrid, PeriodBoxesAndTheStudyBarSendTheirParameters) {
    WriteList("1:600000");
    CQVMulBaseView& grid = OpenGrid(700, 400);
    struct Case {
        size_t box;
        int cycle;
    };
    // The box order is not the cycle order: boxes 1 to 5 send 6 to 10, boxes 6 to 9 send 0 to 3,
    // and box 10 sends 5. Box 0 is checked apart below.
    const Case periods[] = {{1, 6}, {2, 7}, {3, 8}, {4, 9}, {5, 10}, {6, 0}, {7, 1}, {8, 2}, {9, 3}, {10, 5}};
    ASSERT_EQ(grid.PeriodBoxRects().size(), 11u);
    for (const Case& c : periods) {
        // Cleared before the click so that the single record found afterwards belongs to this box.
        frame_->log.clear();
        ClickAt(grid.PeriodBoxRects()[c.box]);
        const auto sent = frame_->Of(QVRWM_CHANGE_PARAM);
        ASSERT_EQ(sent.size(), 1u) << "box " << c.box;
        const CQVParamSet& params = sent[0]->record->params;
        ASSERT_EQ(params.GetCount(), 1);
        // The type has to be checked first, because the static_cast below does not verify it.
        ASSERT_EQ(params.GetParam(0)->GetType(), QVPT_CYCLE);
        const int cycle = static_cast<const TQVParam<uint8_t, QVPT_CYCLE>*>(params.GetParam(0))->m_value;
        EXPECT_EQ(cycle, c.cycle);
        EXPECT_TRUE(frame_->Of(QVRWM_CHANGE_VIEW).empty()) << "a plain grid changes no view";
    }
    frame_->log.clear();
    ClickAt(grid.PeriodBoxRects()[0]);  // "分时" in a grid that is not a chart grid
    EXPECT_TRUE(frame_->log.empty());
    for (size_t i = 0; i < grid.StudyNames().size(); ++i) {
        frame_->log.clear();
        // Box i belongs to name i, so the two lists must keep the same order and length.
        ClickAt(grid.StudyBoxRects()[i]);
        const auto sent = frame_->Of(QVRWM_CHANGE_PARAM);
        ASSERT_EQ(sent.size(), 1u) << grid.StudyNames()[i];
        const CQVParam* p = sent[0]->record->params.GetParam(0);
        ASSERT_EQ(p->GetType(), QVPT_STUDY);
        const std::string name = static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value;
        EXPECT_EQ(name, grid.StudyNames()[i]);
    }
}

TEST_F(MulGrid, ASymbolChangeReachesOnlyTheActiveCellAndIsSaved) {
    WriteList("1:600000,1:600036,0:0");
    CQVMulBaseView& grid = OpenGrid();
    const CSymbolInfo bank(1, "601988");
    // Cell 0 answers IsActive() because it shows a symbol, but the frame's active view is still
    // the grid, so no cell takes the change.
    grid.ChangeSymbol(nullptr, bank);
    EXPECT_EQ(grid.Cells()[0].GetSymbolInfo().symbol_id, "600000") << "the grid itself is active";
    EXPECT_EQ(grid.Cells()[1].GetSymbolInfo().symbol_id, "600036");
    frame_->SetActiveView(grid.Cells()[1].GetView(), FALSE);
    grid.ChangeSymbol(nullptr, bank);
    EXPECT_EQ(grid.Cells()[0].GetSymbolInfo().symbol_id, "600000");
    EXPECT_EQ(grid.Cells()[1].GetSymbolInfo().symbol_id, "601988");
    // Saving writes all six cells, so the three listed entries become six with "0:0" for the empty
    // ones.
    EXPECT_EQ(SavedList(), "1:600000,1:601988,0:0,0:0,0:0,0:0");
    // Cell 1 is still the active view here, so it is the sender being the grid itself that stops
    // the change.
    grid.ChangeSymbol(&grid, CSymbolInfo(1, "600519"));
    EXPECT_EQ(grid.Cells()[1].GetSymbolInfo().symbol_id, "601988") << "its own change is ignored";
}

TEST_F(MulGrid, TheCellShowingTheCurrentSymbolBecomesActive) {
    WriteList("1:600000,1:600036");
    // Set before the grid opens, since the match with the current symbol is made while the cells
    // are filled.
    CQVSession::SetCurrentSymbol(CSymbolInfo(1, "600036"));
    CQVMulBaseView& grid = OpenGrid();
    EXPECT_EQ(frame_->GetActiveView(), grid.Cells()[1].GetView());
}

TEST_F(MulGrid, AClickOnAnEmptyCellOpensTheWizardAndItsReplyFillsThatCell) {
    WriteList("1:600000");
    CQVMulBaseView& grid = OpenGrid();
    std::vector<std::string> opened;
    // Queued before the click because the wizard is modal: the click does not return until the
    // dialog closes, and the script is what closes it with Escape.
    driver.Script([&] {
        if (const HWND dialog = qvp::ActiveModalDialog()) {
            char caption[64] = {};
            ::GetWindowText(dialog, caption, sizeof caption);
            opened.push_back(caption);
        }
        driver.Key(VK_ESCAPE);
    });
    ClickAt(grid.Cells()[3].GetRect());
    EXPECT_EQ(opened, std::vector<std::string>{"键盘精灵"});
    // The clicked cell is remembered even after a cancel, and the reply posted below goes to it.
    EXPECT_EQ(grid.GetClickedCell(), 3);
    EXPECT_FALSE(grid.Cells()[3].IsActive()) << "cancelled: nothing changes";

    // The wizard's reply comes to the grid's own window.
    auto record = std::make_unique<tagQVMessageStr>();
    record->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(CSymbolInfo(1, "601318")));
    // The reply carries no cell number. It lands in cell 3 because that was the last one clicked,
    // which makes it the fourth entry of the saved list.
    ASSERT_TRUE(PostOwned(grid.GetSafeHwnd(), QVRWM_CHANGE_SYMBOL, 0, std::move(record)));
    driver.RunUntilIdle();
    EXPECT_TRUE(grid.Cells()[3].IsActive());
    EXPECT_EQ(grid.Cells()[3].GetSymbolInfo().symbol_id, "601318");
    EXPECT_EQ(SavedList(), "1:600000,0:0,0:0,1:601318,0:0,0:0");
    // A reply without a symbol, and a null record, change nothing.
    ASSERT_TRUE(PostOwned(grid.GetSafeHwnd(), QVRWM_CHANGE_SYMBOL, 0, std::make_unique<tagQVMessageStr>()));
    ::SendMessage(grid.GetSafeHwnd(), QVRWM_CHANGE_SYMBOL, 0, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(SavedList(), "1:600000,0:0,0:0,1:601318,0:0,0:0");
}

// An indicator picked in the wizard for an empty cell sends a layout and a parameter record to
// the grid's window: no cell changes, and the grid frees both (the leak checker sees them).
TEST_F(MulGrid, AnIndicatorPickedForAnEmptyCellChangesNothingAndItsRecordsAreFreed) {
    WriteList("1:600000");
    CQVMulBaseView& grid = OpenGrid();
    const auto code = reinterpret_cast<const unsigned char*>("GRIDIND");
    const auto name = reinterpret_cast<const unsigned char*>("格子指标");
    std::vector<tagQVMessageMapStr> messages(2);
    messages[0].msg = QVRWM_CHANGE_LAYOUT;
    messages[0].message.params.Add(new TQVParam<std::string, QVPT_LAYOUT>("系统技术分析"));
    messages[1].msg = QVRWM_CHANGE_PARAM;
    messages[1].message.params.Add(new TQVParam<std::string, QVPT_STUDY>("GRIDIND"));
    // Registers the two records under the typed code, so choosing it in the wizard sends both to
    // the window that opened it.
    ASSERT_EQ(AddKeyWizzard(code, name, "Indicator", messages), 1);
    bool opened = false;
    // The first script types the code into the open wizard and the second presses Enter. Both are
    // queued before the click, which blocks while the dialog is open.
    driver.Script([&] {
        opened = qvp::ActiveModalDialog() != nullptr;
        for (char c : std::string("GRIDIND"))
            driver.Key(static_cast<UINT>(c));
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    ClickAt(grid.Cells()[4].GetRect());
    driver.RunUntilIdle();
    EXPECT_TRUE(opened);
    EXPECT_EQ(qvp::ActiveModalDialog(), nullptr) << "the wizard closed on Enter";
    EXPECT_EQ(grid.GetClickedCell(), 4);
    EXPECT_FALSE(grid.Cells()[4].IsActive());
    // A save would have padded the list to six entries, so the unchanged short text shows that
    // nothing was written at all.
    EXPECT_EQ(SavedList(), "1:600000");
    // Records posted by anyone else are freed the same way.
    for (UINT message : {QVRWM_CHANGE_LAYOUT, QVRWM_CHANGE_PARAM, QVRWM_CHANGE_VIEW, QVRWM_INSERT_DELETE_VIEW})
        ASSERT_TRUE(PostOwned(grid.GetSafeHwnd(), message, 0, std::make_unique<tagQVMessageStr>()));
    driver.RunUntilIdle();
    // Takes the entry out again so that it does not stay in the wizard for later tests.
    DeleteKeyWizzard(code, name, "Indicator");
}

TEST(MulGridAlone, WithoutAFramePagingAndSymbolChangesActAsIfNoViewWereActive) {
    // This grid has no window and no frame to ask for an active view. Both calls must return
    // without touching a cell, and the page stays at 0.
    CQVMulBaseView grid;
    grid.ToPage(0);
    grid.ChangeSymbol(nullptr, CSymbolInfo(1, "600000"));
    EXPECT_EQ(grid.GetPage(), 0);
    EXPECT_TRUE(grid.Cells().empty());
}

}  // namespace

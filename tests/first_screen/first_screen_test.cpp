// The first screen as the shipped settings make it: the layout "系统盘中选股" holds one tabbed
// page view, which opens on its default page "上证A股" with that section's quote board, whose
// fully visible rows register at the quote-server peer. Settings come from the real settings
// library, views from the main program's view manager and the libraries of the program folder.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "board/quote_colouring.h"
#include "board/quote_sheet_wnd.h"
#include "board/tests/board_fixture.h"
#include "controls/grid/sheet_wnd.h"
#include "controls/layout/tabbed_panel.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/dialog.h"
#include "terminal/pane_man.h"
#include "tests/support/checkout_paths.h"

namespace {

constexpr uint8_t kShanghai = 0x1B, kShenzhen = 0x1A;
constexpr int kStocks = 60;

// The main frame's part: it frees the record of every view message it receives.
class CHostFrame : public CFrameWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_SYMBOL || message == QVRWM_CHANGE_PARAM ||
            message == QVRWM_CHANGE_VIEW || message == QVRWM_INSERT_DELETE_VIEW) {
            TakeOwned<tagQVMessageStr>(lparam);
            return 0;
        }
        return CFrameWnd::WindowProc(message, wparam, lparam);
    }

protected:
    void PostNcDestroy() override {}
};

// The board's peer fixture with markets that hold the sections the shipped pages name
// (Shanghai 7, Shenzhen 1 and 48) and the tabbed page view's library beside the board's.
class FirstScreen : public boardtest::BoardPeer {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::copy(qvtest::DistSysDir(), tree_.path("Sys"), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        qvtest::MarketFiles sh = boardtest::BoardMarket(kShanghai, kStocks);
        sh.sections = {{7, "上证A股", 2}, {9, "上证指数", 3}};
        for (auto& s : sh.symbols)
            s.section = s.kind == 1 ? 9 : 7;
        qvtest::MarketFiles sz = boardtest::BoardMarket(kShenzhen, 3);
        sz.sections = {{1, "深圳A股", 2}, {48, "创业板", 2}};
        tree_.write_market(sh);
        tree_.write_market(sz);
        for (const char* lib : {"libQVPrefs.so", "libQVBoard.so", "libQVTabs.so"})
            fs::create_symlink(qvtest::BinDir() + "/" + lib, tree_.path(std::string("Bin/") + lib));
        // Kept loaded for the process, so that the leak checker at exit still knows their code.
        for (const char* lib : {"QVBoard", "QVTabs"})
            ASSERT_NE(LoadLibrary(lib), nullptr) << lib;
        LogOn();
    }
    void TearDown() override {
        if (host_.GetSafeHwnd())
            host_.DestroyWindow();
        driver_.RunUntilIdle();
        BoardPeer::TearDown();
    }

    CHostFrame host_;
};

TEST_F(FirstScreen, TheIntradayScreeningLayoutOpensOnTheShanghaiQuoteBoard) {
    ASSERT_TRUE(host_.Create(nullptr, "QVTerminal", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 560)));
    CQVPaneMan man(&host_);
    CQVPaneSptWnd layout(&man);
    CRect client;
    host_.GetClientRect(&client);
    ASSERT_TRUE(layout.Create(&host_, client, nullptr, WS_CHILD | WS_VISIBLE));
    man.SetLayoutName("系统盘中选股");
    ASSERT_TRUE(layout.LoadScheme("系统盘中选股"));
    Pump();

    std::vector<CView*> views;
    layout.GetCurrentSchemeViews(views);
    ASSERT_EQ(views.size(), 1u);
    auto* tabs = dynamic_cast<CQVBaseView*>(views[0]);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetClassName(), "CQVTabs");
    EXPECT_EQ(tabs->GetCaption(), "上证A股") << "the default page is shown without a key pressed";
    auto* panel = dynamic_cast<CSTabbedPanel*>(CWnd::FromHandlePermanent(::GetDlgItem(tabs->m_hWnd, 256)));
    ASSERT_NE(panel, nullptr);
    std::vector<std::string> texts;
    for (int i = 0; i < panel->GetButtonCount(); ++i) {
        UINT id = 0;
        std::string text;
        panel->GetButtonInfo(i, id, text);
        texts.push_back(text);
    }
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"上证A股", "深圳A股", "创业板", "沪深市场"}));
    EXPECT_EQ(panel->GetSelectedIndex(), 0);

    // The page's view: the base view among the container's children.
    CQVBaseView* board = nullptr;
    for (HWND w = ::GetWindow(tabs->m_hWnd, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
        if (auto* v = dynamic_cast<CQVBaseView*>(CWnd::FromHandlePermanent(w)))
            board = v;
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(board->GetRuntimeClass()->m_lpszClassName, "CQVBoard");
    EXPECT_EQ(board->GetCaption(), "上证A股");
    auto* sheet = dynamic_cast<CSSheetWnd*>(CWnd::FromHandlePermanent(::GetDlgItem(board->m_hWnd, 256)));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetItemCount(), kStocks) << "the stocks of Shanghai section 7";

    // Its fully visible rows, and only those, register at the peer.
    CRect rows;
    sheet->GetClientRect(&rows);
    const int whole = (rows.Height() - sheet->GetHeaderHeight()) / 24;
    ASSERT_GT(whole, 5);
    std::vector<CSymbolInfo> visible;
    for (int n = 1; n <= whole; ++n)
        visible.push_back(boardtest::Stock(n, kShanghai));
    std::vector<CSymbolInfo> registered;
    ASSERT_TRUE(PumpUntil([&] {
        registered = RegisteredRows();
        return registered.size() >= visible.size();
    }));
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, visible);

    std::vector<std::pair<CSymbolInfo, boardtest::Quote>> answers;
    for (int n = 1; n <= whole; ++n) {
        // Prices around a previous close of 10.50, within the day's range.
        const double last = 10.50 + ((n * 37) % 21 - 10) * 0.05;
        answers.push_back({boardtest::Stock(n, kShanghai),
                           {{125, last}, {129, 10.50}, {126, last - 0.05}, {130, 11.20}, {131, 9.80},
                            {401, 1200.0 * n}}});
    }
    ASSERT_TRUE(AnswerMemory(answers));
    auto* quotes = dynamic_cast<CQVQuoteSheetWnd*>(sheet);
    ASSERT_NE(quotes, nullptr);
    const int price = quotes->FindItemColumn(125);
    ASSERT_GE(price, 0);
    ASSERT_TRUE(PumpUntil([&] { return sheet->GetItemText(whole - 1, price) != "-"; }))
        << "the last row's price";
    // What the page shows: 10.80 and 10.55 above the close of 10.50 in the rising colour, 10.30
    // in the falling one, as drawn in the price column.
    const tagQuoteTheme theme = tagQuoteTheme::Load();
    sheet->Invalidate(FALSE);
    sheet->UpdateWindow();
    int left = 0;
    for (int c = 0; c < price; ++c)
        left += sheet->GetColumnWidth(c);
    const auto drawn = [&](int row, COLORREF colour) {
        CClientDC dc(sheet);
        const int top = sheet->GetHeaderHeight() + row * 24;
        int n = 0;
        for (int y = top; y < top + 24; ++y)
            for (int x = left; x < left + sheet->GetColumnWidth(price); ++x)
                n += dc.GetPixel(x, y) == colour ? 1 : 0;
        return n;
    };
    const struct {
        int row;
        const char* text;
        COLORREF colour, other;
    } rowsShown[] = {{0, "10.80", theme.up, theme.down},
                     {1, "10.55", theme.up, theme.down},
                     {2, "10.30", theme.down, theme.up}};
    for (const auto& r : rowsShown) {
        EXPECT_EQ(sheet->GetItemText(r.row, price), r.text);
        EXPECT_GT(drawn(r.row, r.colour), 3) << "row " << r.row;
        EXPECT_EQ(drawn(r.row, r.other), 0) << "row " << r.row;
    }
    qvp::HeadlessDriver::SavePng(host_.GetSafeHwnd(), "tabs_view.png");
    layout.DestroyWindow();
    driver_.RunUntilIdle();
}

}  // namespace

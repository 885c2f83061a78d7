// The related-blocks window through its export: when it is made, shown, refreshed and destroyed,
// what it lists for a symbol, the linkage box, and the layout it opens on a double click.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/relate_block_info_dlg.h"
#include "forms/tests/forms_fixture.h"
#include "platform/afx/win_app.h"
#include "platform/controls/afx_common_controls.h"

namespace formstest {
namespace {

const CSymbolInfo kPufaBank(kShanghai, "600000");
const CSymbolInfo kChinaBank(kShanghai, "601988");
const CSymbolInfo kVanke(kShenzhen, "000002");

// The window under test is one shared instance, reached through RelateBlockInfoWindow(), so it
// would outlive a test unless TearDown destroyed it. Tests drive it with
// ShowReleateBlockInfoDlg(symbol, show, destroy) and read the result back from the real controls.
class RelatedBlocks : public FormsMarkets {
protected:
    void SetUp() override {
        FormsMarkets::SetUp();
        ASSERT_TRUE(main_.Make(640, 480));
        // The layout, block and symbol orders of a double click arrive at the application's main
        // window, so a recording window stands in that place.
        app_.m_pMainWnd = &main_;
    }
    void TearDown() override {
        // The destroy call returns 1 with or without a window, so this also holds for a test that
        // has already destroyed it.
        EXPECT_EQ(ShowReleateBlockInfoDlg(CSymbolInfo(), false, true), 1);
        app_.m_pMainWnd = nullptr;
        main_.DestroyWindow();
        FormsMarkets::TearDown();
    }
    static CQVRelateBlockInfoDlg* Shown(HWND w) {
        // The permanent map yields the C++ object attached to the handle. A temporary wrapper from
        // FromHandle would not be a CQVRelateBlockInfoDlg, and the cast would give null.
        return dynamic_cast<CQVRelateBlockInfoDlg*>(CWnd::FromHandlePermanent(w));
    }
    static std::vector<std::string> Rows(HWND w) {
        const HWND list = ::GetDlgItem(w, 7004);
        // The cast serves only to send list messages to the handle through CListCtrl's methods; no
        // state of the dialog's own list object is used.
        auto* l = static_cast<CListCtrl*>(CWnd::FromHandle(list));
        std::vector<std::string> rows;
        for (int i = 0; i < l->GetItemCount(); ++i)
            rows.push_back(l->GetItemText(i, 0) + "|" + l->GetItemText(i, 1) + "|" + l->GetItemText(i, 2));
        return rows;
    }
    static std::string Caption(HWND w) {
        char text[128] = {};
        ::GetWindowText(w, text, sizeof text);
        return text;
    }
    // What the store answers for the symbol, as the rows should show it.
    static std::vector<std::string> Expected(const CSymbolInfo& symbol) {
        // Takes the blocks in the store's order and counts the members of each, giving rows such
        // as "name|type|3". Comparing with this keeps the tests independent of the fixture's exact
        // blocks, but it also fixes the row order.
        std::vector<CBlockInfo> blocks;
        DMS_GetSymbolBlock(symbol, blocks, DMS_BLOCK_SYSTEM | DMS_BLOCK_SELF_SYMBOL | DMS_BLOCK_SELF_BLOCK);
        std::vector<std::string> rows;
        for (const CBlockInfo& b : blocks) {
            std::vector<CSymbolInfo> members;
            DMS_GetBlockSymbol(b, members);
            rows.push_back(b.GetBlockName() + "|" + b.GetBlockType() + "|" + std::to_string(members.size()));
        }
        return rows;
    }
    // Shows the window for the symbol and lets pending messages run before the handle is read.
    // Returns null if no window came up, so callers assert on it first.
    HWND Open(const CSymbolInfo& symbol) {
        ShowReleateBlockInfoDlg(symbol, true, false);
        driver_.RunUntilIdle();
        return handle_ = RelateHandle();
    }
    static HWND RelateHandle() {
        CQVRelateBlockInfoDlg* window = RelateBlockInfoWindow();
        return window ? window->m_hWnd : nullptr;
    }

    CWinApp app_;
    CRecordingTarget main_;
    HWND handle_ = nullptr;
};

TEST_F(RelatedBlocks, NothingHappensWithoutAnOpenWindow) {
    ShowReleateBlockInfoDlg(kPufaBank, false, false);
    EXPECT_EQ(RelateHandle(), nullptr) << "show false makes no window";
    EXPECT_EQ(ShowReleateBlockInfoDlg(kPufaBank, false, true), 1) << "destroy with no window";
    const HWND w = Open(kPufaBank);
    ASSERT_NE(w, nullptr);
    ::SendMessage(w, WM_COMMAND, IDCANCEL, 0);
    // Cancel hides the window and does not destroy it, which is why the handle can still be used
    // below.
    EXPECT_FALSE(::IsWindowVisible(w));
    ShowReleateBlockInfoDlg(kVanke, false, false);
    EXPECT_EQ(Shown(w)->ShownSymbol(), kPufaBank) << "a hidden window is not refreshed";
}

TEST_F(RelatedBlocks, ListsEveryBlockOfTheSymbolWithItsTypeAndSize) {
    const HWND w = Open(kPufaBank);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Caption(w), "浦发银行(600000)所属板块");
    EXPECT_EQ(Rows(w), Expected(kPufaBank));
    // The fixed count keeps the comparison above from passing with two empty lists.
    EXPECT_EQ(Rows(w).size(), 3u) << "an industry, a concept and the own list";
    qvp::HeadlessDriver::SavePng(w, "related_blocks.png");

    ShowReleateBlockInfoDlg(CSymbolInfo(), false, false);
    EXPECT_EQ(Shown(w)->ShownSymbol(), kPufaBank) << "an empty symbol changes nothing";
    ShowReleateBlockInfoDlg(CSymbolInfo(kShanghai, "600600"), false, false);
    EXPECT_EQ(Rows(w), Expected(CSymbolInfo(kShanghai, "600600")));
    const CSymbolInfo none(kShanghai, "601111");
    // A symbol in no block still counts as a refresh: the rows go and the caption changes. Its
    // name is empty here, so the caption starts directly with the id in brackets.
    ShowReleateBlockInfoDlg(none, false, false);
    EXPECT_TRUE(Rows(w).empty());
    EXPECT_EQ(Caption(w), "(601111)所属板块");
}

TEST_F(RelatedBlocks, TheLinkageBoxHoldsTheListAndShowsTheLastSymbolWhenSetAgain) {
    const HWND w = Open(kPufaBank);
    ASSERT_NE(w, nullptr);
    ::SendMessage(::GetDlgItem(w, 1006), BM_CLICK, 0, 0);
    // The click has switched linkage off. Both calls leave the rows alone, but the later symbol is
    // remembered.
    ShowReleateBlockInfoDlg(kVanke, false, false);
    ShowReleateBlockInfoDlg(kChinaBank, false, false);
    EXPECT_EQ(Rows(w), Expected(kPufaBank)) << "not linked: the list stays";
    EXPECT_EQ(Caption(w), "浦发银行(600000)所属板块");
    ::SendMessage(::GetDlgItem(w, 1006), BM_CLICK, 0, 0);
    // Switching linkage on refreshes at once, without another call to the export, and goes
    // straight to the last symbol; the one before it is never listed.
    EXPECT_EQ(Rows(w), Expected(kChinaBank));
    EXPECT_EQ(Caption(w), "中国银行(601988)所属板块");
}

TEST_F(RelatedBlocks, ClosingHidesAndShowingAgainRefreshesTheSameWindowCentred) {
    const HWND w = Open(kPufaBank);
    ASSERT_NE(w, nullptr);
    ::SendMessage(w, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(::IsWindowVisible(w)) << "Enter leaves it open";
    ::MoveWindow(w, 0, 0, 300, 200, TRUE);
    ::SendMessage(w, WM_CLOSE, 0, 0);
    driver_.RunUntilIdle();
    EXPECT_TRUE(::IsWindow(w));
    EXPECT_FALSE(::IsWindowVisible(w));
    EXPECT_EQ(Open(kVanke), w);
    EXPECT_TRUE(::IsWindowVisible(w));
    EXPECT_EQ(Rows(w), Expected(kVanke));
    RECT r{};
    ::GetWindowRect(w, &r);
    // The window was moved to the corner with a width of 300, so its middle was at 150. It matches
    // the screen's middle only if showing it again centres it.
    EXPECT_EQ((r.left + r.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2);
    EXPECT_EQ(ShowReleateBlockInfoDlg(kVanke, false, true), 1);
    EXPECT_FALSE(::IsWindow(w));
}

TEST_F(RelatedBlocks, ADoubleClickOpensTheClassifiedLayoutOnTheBlockAndLocatesTheSymbol) {
    const HWND w = Open(kPufaBank);
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> rows = Rows(w);
    ASSERT_FALSE(rows.empty());
    auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(w, 7004)));
    RECT item{};
    ASSERT_TRUE(list->GetItemRect(0, &item, LVIR_LABEL));
    // Four pixels into the label and halfway down the row, so the click hits the item itself and
    // not the space beside it.
    const POINT at{item.left + 4, (item.top + item.bottom) / 2};
    // Two clicks at the same point make the double click.
    driver_.Click(list->m_hWnd, at);
    driver_.Click(list->m_hWnd, at);
    driver_.RunUntilIdle();
    // The rows follow the order of Blocks(), so row 0 is the first block.
    const CBlockInfo& first = Shown(w)->Blocks()[0];
    EXPECT_EQ(main_.received, (std::vector<std::string>{"layout 系统分类报价",
                                                        "block " + first.GetBlockType() + "/" + first.GetBlockName(),
                                                        "symbol 1B:600000"}));
    // Signed by the window: an unsigned symbol change sends the quote board off to the intraday layout.
    const auto* window = reinterpret_cast<const CView*>(static_cast<CWnd*>(Shown(w)));
    // Only the address is compared; the pointer is never used as a view. Three messages arrive but
    // two senders are recorded, both of them this window.
    EXPECT_EQ(main_.senders, (std::vector<const CView*>{window, window}));
}

}  // namespace
}  // namespace formstest

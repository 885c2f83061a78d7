// The block tab strip: a click on a tab selects it and offers the blocks of its type in columns
// of 15; the block chosen is posted to the main window, again when chosen again; a click off the
// tabs and a dismissed menu change nothing.
#include "board/tests/board_fixture.h"

#include "board/block_tab_strip.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/afx/win_app.h"

namespace {

using boardtest::AnswerMenu;
using boardtest::BoardView;

class BlockTabStrip : public BoardView {
protected:
    void SetUp() override {
        BoardView::SetUp();
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        int id = 1;
        for (int n = 1; n <= 40; ++n) {
            char name[8];
            std::snprintf(name, sizeof name, "B%02d", n);
            system.rows.push_back({' ', {std::to_string(id++), "行业", name, "1A", "600001"}});
        }
        for (const char* name : {"芯片", "电池"})
            system.rows.push_back({' ', {std::to_string(id++), "概念", name, "1A", "600002"}});
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(system));
        DMS_InitBlock();

        Open(900, 500, SectionParam(0x1A, 1, "A股"));
        app_.m_pMainWnd = frame_.get();
        ASSERT_TRUE(strip_.Create(WS_CHILD | WS_VISIBLE, CRect(0, 430, 600, 470), frame_.get(), 0xE900));
        strip_.SetALingTabs(CGuiTabWnd::ALN_BOTTOM);
        strip_.SetTabSpace(12);
        for (const char* title : {"全部", "行业", "概念"})
            strip_.Addtab(title, title, title);
        strip_.TabType(1) = "行业";
        strip_.TabType(2) = "概念";
        strip_.SetCurtab(0, true);
        strip_.RecalLayout();
        driver_.RunUntilIdle();
    }
    void TearDown() override {
        if (strip_.GetSafeHwnd())
            strip_.DestroyWindow();
        app_.m_pMainWnd = nullptr;
        BoardView::TearDown();
        std::filesystem::remove(tree_.path("DB/Block.dbf"));
        DMS_InitBlock();
    }

    CPoint TabPoint(int tab) {
        CRect rect;
        EXPECT_TRUE(strip_.GetTabRect(rect, tab));
        return rect.CenterPoint();
    }
    // A left click at the point; the menu it opens (if any) answered with command id.
    std::string ClickStrip(CPoint p, UINT id, const std::string& png = "") {
        std::string seen = "no menu";
        AnswerMenu(driver_, id, &seen, png);
        strip_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        strip_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        driver_.ClearScript();
        Pump();
        return seen;
    }
    std::vector<std::string> PostedBlocks() {
        std::vector<std::string> out;
        for (const std::string& p : frame_->posted)
            if (p.rfind("block ", 0) == 0)
                out.push_back(p);
        return out;
    }

    CWinApp app_;
    CGuiTabWndSys strip_;
};

TEST_F(BlockTabStrip, ATabOffersItsBlocksInColumnsAndTheChoiceIsPosted) {
    // Off the tabs (the tabs abut, so above the band they fill): nothing selected, nothing offered.
    CRect first;
    ASSERT_TRUE(strip_.GetTabRect(first, 1));
    ASSERT_GT(first.top, 4);
    EXPECT_EQ(ClickStrip(CPoint(first.CenterPoint().x, first.top - 3), 0), "no menu");
    EXPECT_EQ(strip_.GetCurtab(), 0);
    EXPECT_EQ(ClickStrip(TabPoint(0), 0), "no menu") << "a tab without a type selects only";

    std::string expected;
    for (int n = 1; n <= 40; ++n) {
        char item[24];
        std::snprintf(item, sizeof item, "%s%sB%02d#%d", n > 1 ? " " : "", n == 16 || n == 31 ? "|" : "", n, n);
        expected += item;
    }
    EXPECT_EQ(ClickStrip(TabPoint(1), 17, "block_tab_menu.png"), expected) << "columns of 15, 15 and 10";
    EXPECT_EQ(strip_.GetCurtab(), 1);
    EXPECT_EQ(strip_.CurrentBlock().GetBlockName(), "B17");
    EXPECT_EQ(PostedBlocks(), std::vector<std::string>{"block 行业/B17"});

    // The current block is checked and posted again when chosen again.
    const std::string again = ClickStrip(TabPoint(1), 17);
    EXPECT_NE(again.find("B17#17*"), std::string::npos) << again;
    EXPECT_EQ(PostedBlocks(), (std::vector<std::string>{"block 行业/B17", "block 行业/B17"}));

    // Another type: nothing checked there; a dismissed menu keeps the current block.
    EXPECT_EQ(ClickStrip(TabPoint(2), 0), "芯片#1 电池#2");
    EXPECT_EQ(strip_.GetCurtab(), 2);
    EXPECT_EQ(strip_.CurrentBlock().GetBlockType(), "行业");
    EXPECT_EQ(strip_.CurrentBlock().GetBlockName(), "B17");
    EXPECT_EQ(PostedBlocks().size(), 2u);
}

// A click that opens the block menu ends the wait for the tab's tip, so none comes up behind the
// menu, and none stays over the window once the user has chosen and moved on in one jump.
TEST_F(BlockTabStrip, ItsMenuLeavesNoTipBehind) {
    qvp::TestClock clock(1000);
    // Over the layout, as the star field holds it, so that the mouse is the strip's.
    ::SetWindowPos(strip_.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    strip_.SetFocus();
    driver_.MoveTo(strip_.m_hWnd, TabPoint(2));
    driver_.RunUntilIdle();
    EXPECT_EQ(ClickStrip(TabPoint(2), 2), "芯片#1 电池#2");
    clock.advance(500);
    Pump();
    EXPECT_FALSE(strip_.GetTip().IsWindowVisible()) << "the tip came after the click";
    driver_.MoveTo(frame_->m_hWnd, CPoint(450, 100));
    Pump();
    clock.advance(500);
    Pump();
    EXPECT_FALSE(strip_.GetTip().IsWindowVisible()) << "the tip stayed";
    EXPECT_EQ(PostedBlocks(), std::vector<std::string>{"block 概念/电池"});
}

}  // namespace

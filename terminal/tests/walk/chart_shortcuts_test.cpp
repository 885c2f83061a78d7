// The keys the charts' context menus show beside their items, typed on the chart in the logged-on
// frame: each does what its item does. They are the frame's accelerators, so they work over
// whichever view has the keys; one the frame's update handler disables runs nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "feed/dms_api.h"
#include "terminal/tests/walk/walk_fixture.h"

namespace {

using termtest::Answers;
using walktest::kAlt;
using walktest::kCtrl;
using walktest::kShown;
using walktest::WindowText;

const CBlockInfo kWatchList(kBlockTypeSelfSymbol, kBlockTypeSelfSymbol);
const CBlockInfo kOwnBlock(kBlockTypeSelfBlock, "短线");

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The visible top-level window the frame owns whose caption ends with `tail`, or null.
HWND OwnedWindowEndingWith(HWND frame, const std::string& tail) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetWindow(w, GW_OWNER) == frame && IsWindowVisible(w) && EndsWith(WindowText(w), tail))
            return w;
    return nullptr;
}

class ChartShortcutsTest : public walktest::WalkTest {};

TEST_F(ChartShortcutsTest, EachKeyAMenuShowsDoesWhatItsItemDoes) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(DMS_AddBlock(kOwnBlock), DM_OK);

    // What a key opens: the caption of a box it brings up (answered with Escape), or a check
    // of what it changed.
    struct Case {
        const char* what;
        int vk;
        int modifiers;
        std::function<void()> before;
        const char* box;              // the end of the caption of the box the key opens, or null
        std::function<bool()> done;   // with no box: what the key has done
    };
    const std::string related = "(" + std::string(kShown.symbol_id) + ")所属板块";
    const Case shared[] = {
        {"Ctrl+R 所属板块", 'R', kCtrl, [] {}, nullptr,
         [&] { return OwnedWindowEndingWith(frame->m_hWnd, related) != nullptr; }},
        {"Alt+Z 加入到自选股", 'Z', kAlt, [] { DMS_DeleteBlockSymbolRelationship(kWatchList, kShown); }, nullptr,
         [] { return DMS_bHaveBlockSymbolRelationship(kWatchList, kShown) != 0; }},
        {"Ctrl+Z 加入到板块股", 'Z', kCtrl, [] {}, "加入到自选/板块", nullptr},
        // The item is enabled while the symbol is in one of the user's blocks.
        {"Alt+D 从板块中删除", 'D', kAlt, [] { DMS_AddBlockSymbolRelationship(kOwnBlock, kShown); }, "]在下列自定义板块中", nullptr},
    };
    struct Chart {
        const char* layout;
        const char* view;
        int cycle;
        std::vector<Case> cases;
    };
    std::vector<Case> daily(std::begin(shared), std::end(shared));
    daily.push_back({"Ctrl+F 公式管理器", 'F', kCtrl, [] {}, "公式管理器", nullptr});
    // The frame's other accelerators, which no chart menu shows, over the intraday chart.
    std::vector<Case> intraday(std::begin(shared), std::end(shared));
    intraday.push_back({"Ctrl+T 条件选股", 'T', kCtrl, [] {}, "条件选股", nullptr});
    const Chart charts[] = {
        {"系统技术分析", "CQVChart", 0, daily},
        {"系统分时图", "CQVMinute", -1, intraday},
    };
    for (const Chart& chart : charts) {
        SCOPED_TRACE(chart.view);
        CQVBaseView* view = Show(frame, chart.layout, chart.view, chart.cycle);
        ASSERT_NE(view, nullptr);
        for (const Case& c : chart.cases) {
            SCOPED_TRACE(c.what);
            c.before();
            std::string opened;
            bool done = false;
            {
                Answers answers(driver);
                if (c.box)
                    answers.Dialog([&](HWND box) {
                        opened = WindowText(box);
                        driver.Key(VK_ESCAPE);
                    });
                Type(c.vk, c.modifiers);
                done = WaitFor([&] { return c.box ? answers.Done() && !qvp::ActiveModalDialog() : c.done(); });
            }
            EXPECT_TRUE(done) << "the key did nothing";
            if (c.box) {
                EXPECT_TRUE(EndsWith(opened, c.box)) << opened;
            }
            // The related-blocks window stays open beside the frame: closed again.
            if (HWND window = OwnedWindowEndingWith(frame->m_hWnd, related)) {
                PostMessage(window, WM_CLOSE, 0, 0);
                WaitFor([&] { return !IsWindowVisible(window); });
            }
            SetFocus(view->m_hWnd);
        }
        DMS_DeleteBlockSymbolRelationship(kWatchList, kShown);
        DMS_DeleteBlockSymbolRelationship(kOwnBlock, kShown);
    }

    // An item the frame has disabled does nothing from its key either: Alt+D with the symbol in
    // none of the user's blocks (the key runs, as from the menu, only what the item would).
    bool opened = false;
    {
        Answers answers(driver, 3000);
        answers.Dialog([&](HWND) { opened = true; });
        Type('D', kAlt);
        RunAsTheProgram();
        driver.ClearScript();
    }
    EXPECT_FALSE(opened) << "a box came up for a disabled item";
}

}  // namespace

// The keys the charts' context menus show beside their items, typed on the chart in the logged-on
// frame: each does what its item does. They are the frame's accelerators, so they work over
// whichever view has the keys; one the frame's update handler disables runs nothing.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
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

class ChartShortcutsTest : public walktest::WalkTest {
protected:
    // Logs on with a block of the user's to put the symbol in; the frame, or null.
    CMainFrame* LogOnWithOwnBlock() {
        CMainFrame* frame = LogOn();
        return frame && DMS_AddBlock(kOwnBlock) == DM_OK ? frame : nullptr;
    }
};

TEST_F(ChartShortcutsTest, EachKeyAMenuShowsDoesWhatItsItemDoes) {
    CMainFrame* frame = LogOnWithOwnBlock();
    ASSERT_NE(frame, nullptr);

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

// The frame's block items in each chart's menu show what their keys find: an item is greyed
// where its key runs nothing, and chosen where it is not, it does what the key does.
TEST_F(ChartShortcutsTest, EachChartMenuShowsItsBlockItemsAsTheirKeysFindThem) {
    CMainFrame* frame = LogOnWithOwnBlock();
    ASSERT_NE(frame, nullptr);
    struct Membership {
        const char* what;
        bool watched;  // in 自选股
        bool owned;    // in a block of the user's
    };
    const Membership memberships[] = {
        {"in no block", false, false},
        {"in the watch list and a block of the user's", true, true},
    };
    struct Item {
        UINT id;
        bool (*enabled)(const Membership&);
    };
    const Item items[] = {
        {2302, [](const Membership& m) { return !m.watched; }},  // 加入到自选股 Alt+Z
        {2303, [](const Membership& m) { return m.watched; }},   // 从自选股删除
        {2305, [](const Membership& m) { return m.owned; }},     // 从板块中删除 Alt+D
    };
    const std::pair<const char*, const char*> charts[] = {{"系统技术分析", "CQVChart"}, {"系统分时图", "CQVMinute"}};
    for (const auto& [layout, name] : charts) {
        SCOPED_TRACE(name);
        CQVBaseView* view = Show(frame, layout, name, std::string(name) == "CQVChart" ? 0 : -1);
        ASSERT_NE(view, nullptr);
        for (const Membership& m : memberships) {
            SCOPED_TRACE(m.what);
            DMS_DeleteBlockSymbolRelationship(kWatchList, kShown);
            DMS_DeleteBlockSymbolRelationship(kOwnBlock, kShown);
            if (m.watched)
                DMS_AddBlockSymbolRelationship(kWatchList, kShown);
            if (m.owned)
                DMS_AddBlockSymbolRelationship(kOwnBlock, kShown);
            std::vector<UINT> shown;  // the states the menu shows, by item
            bool tracked = false;
            driver.Script([&] {
                const std::vector<HMENU> open = qvp::TrackedPopupMenus();
                tracked = !open.empty();
                for (const Item& item : items)
                    shown.push_back(tracked ? GetMenuState(open.front(), item.id, MF_BYCOMMAND) : 0u);
                EndMenu();
            });
            driver.Click(view->m_hWnd, Inside(view->m_hWnd), qvp::MouseButton::Right);
            ASSERT_TRUE(WaitFor([&] { return tracked && qvp::TrackedPopupMenus().empty(); })) << "no menu came up";
            for (size_t i = 0; i < std::size(items); ++i) {
                SCOPED_TRACE(items[i].id);
                ASSERT_NE(shown[i], static_cast<UINT>(-1)) << "the menu has no such item";
                const bool enabled = (shown[i] & (MF_GRAYED | MF_DISABLED)) == 0;
                EXPECT_EQ(enabled, items[i].enabled(m));
                EXPECT_EQ(enabled, AfxIsCommandEnabled(frame, items[i].id, FALSE)) << "the key finds it otherwise";
            }
        }
        // Chosen while enabled, 从板块中删除 opens what Alt+D opens.
        std::string item, opened;
        {
            Answers answers(driver);
            answers.Dialog([&](HWND box) {
                opened = WindowText(box);
                driver.Key(VK_ESCAPE);
            });
            ChooseFromViewMenu(view, 2305, item);
            EXPECT_TRUE(WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); })) << "no box came up";
        }
        EXPECT_EQ(item, "从板块中删除\tAlt+D");
        EXPECT_TRUE(EndsWith(opened, "]在下列自定义板块中")) << opened;
        DMS_DeleteBlockSymbolRelationship(kWatchList, kShown);
        DMS_DeleteBlockSymbolRelationship(kOwnBlock, kShown);
    }
}

// The period chart's items that it leaves to the frame do what the keys they show do, chosen from
// its menu as typed on it: 进入分时图 (F5) puts the intraday chart in the period chart's place and
// 基本资料 (F10) opens the company texts.
TEST_F(ChartShortcutsTest, TheChartsItemsForTheFrameDoWhatTheirKeysDo) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    const struct {
        UINT id;
        const char* item;
        int vk;
        std::function<bool()> done;
    } cases[] = {
        {32848, "进入分时图\tF5", VK_F1 + 4,
         [&] {
             CQVBaseView* minute = ViewNamed(frame, "CQVMinute");
             return LayoutOf(frame) == "系统技术分析" && minute && minute->IsWindowVisible() &&
                    !ViewNamed(frame, "CQVChart");
         }},
        {32849, "基本资料\tF10", VK_F10, [&] { return LayoutOf(frame) == "系统F10公告"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        for (const bool fromMenu : {false, true}) {
            SCOPED_TRACE(fromMenu ? "the item" : "the key");
            CQVBaseView* chart = Show(frame, "系统技术分析", "CQVChart", 0);
            ASSERT_NE(chart, nullptr);
            ASSERT_FALSE(c.done());
            std::string text = c.item;
            if (fromMenu)
                ChooseFromViewMenu(chart, c.id, text);
            else
                Type(c.vk, 0);
            EXPECT_TRUE(WaitFor(c.done, 10000)) << "it did nothing";
            EXPECT_EQ(text, c.item);
            driver.ClearScript();
        }
    }
}

}  // namespace

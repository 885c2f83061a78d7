// The period chart the user left and comes back to in the logged-on frame: what the chart's menu
// set on the main pane (its type, its coordinates, the market index laid over it) shows again
// with the period, as the chart is made anew for the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/menu.h"
#include "terminal/tests/walk/walk_fixture.h"

namespace {

enum : UINT {
    ID_BAR_CHART = 32872,    // 主图类型 ▸ 美国线
    ID_LOG_COORD = 32910,    // 主图坐标 ▸ 对数坐标
    ID_INDEX_OVERLAY = 32913,  // 叠加品种 ▸ 自动叠加对应大盘
    ID_WEEKLY = 32860,       // 分析周期 ▸ 周线图
};

// Whether item `id` of a menu or its cascades is checked; false when it has no such item.
bool Checked(HMENU menu, UINT id) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (Checked(sub, id))
                return true;
        } else if (GetMenuItemID(menu, i) == id) {
            return (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0;
        }
    }
    return false;
}

class ChartReturnTest : public walktest::WalkTest {
protected:
    // Chooses the item from the chart's own menu, as the user does; its text.
    std::string Choose(CQVBaseView* chart, UINT id) {
        std::string text;
        ChooseFromViewMenu(chart, id, text);
        RunAsTheProgram();
        driver.ClearScript();
        return text;
    }
    // The items of `ids` that the chart's menu shows checked, in that order.
    std::vector<UINT> CheckedItems(CQVBaseView* chart, const std::vector<UINT>& ids) {
        std::vector<UINT> checked;
        driver.Script([&] {
            const std::vector<HMENU> open = qvp::TrackedPopupMenus();
            for (UINT id : ids)
                if (!open.empty() && Checked(open.front(), id))
                    checked.push_back(id);
            EndMenu();
        });
        driver.Click(chart->m_hWnd, Inside(chart->m_hWnd), qvp::MouseButton::Right);
        RunAsTheProgram();
        driver.ClearScript();
        return checked;
    }
};

TEST_F(ChartReturnTest, TheMainPanesTypeCoordinatesAndOverlayComeBackWithTheLayout) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    CQVBaseView* chart = Show(frame, "系统技术分析", "CQVChart", 0);
    ASSERT_NE(chart, nullptr);
    const std::vector<UINT> chosen = {ID_INDEX_OVERLAY, ID_BAR_CHART, ID_LOG_COORD, ID_WEEKLY};
    for (UINT id : chosen)
        EXPECT_FALSE(Choose(chart, id).empty()) << "the chart's menu has no item " << id;
    ASSERT_EQ(CheckedItems(chart, chosen), chosen);

    ASSERT_NE(Show(frame, "系统行情报价-表", "CQVBoard"), nullptr);
    chart = Show(frame, "系统技术分析", "CQVChart");
    ASSERT_NE(chart, nullptr);
    // 自动叠加对应大盘 (上证指数 laid over the chart), 美国线, 对数坐标 and the period 周线图.
    EXPECT_EQ(CheckedItems(chart, chosen), chosen);
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "chart_back_on_its_layout.png");
}

// 系统K线图 reached as users reach it, from 系统分时图 by F5, keeps what the chart's menu set for
// itself: opened again from the layout list it shows it, and 系统技术分析, never changed, shows
// none of the main pane's look. F5 back to the intraday chart and again to the chart finds it too.
TEST_F(ChartReturnTest, AChartReachedByF5KeepsItsLookForTheLayoutOnShow) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(Show(frame, "系统分时图", "CQVMinute"), nullptr);
    const auto swapped = [&](const char* className) {
        CQVBaseView* view = nullptr;
        WaitFor([&] {
            view = ViewNamed(frame, className);
            return view && view->IsWindowVisible();
        });
        if (view) {
            driver.Click(view->m_hWnd, Inside(view->m_hWnd));
            RunAsTheProgram();
        }
        return view;
    };
    Type(VK_F1 + 4, 0);  // F5
    CQVBaseView* chart = swapped("CQVChart");
    ASSERT_NE(chart, nullptr) << "F5 showed no chart";
    EXPECT_EQ(chart->GetLayoutName(), "系统K线图") << "the layout on show";
    const std::vector<UINT> chosen = {ID_INDEX_OVERLAY, ID_BAR_CHART, ID_LOG_COORD, ID_WEEKLY};
    for (UINT id : chosen)
        EXPECT_FALSE(Choose(chart, id).empty()) << "the chart's menu has no item " << id;
    ASSERT_EQ(CheckedItems(chart, chosen), chosen);

    // The period is the one every chart without a state of its own starts with: the last one's.
    chart = Show(frame, "系统技术分析", "CQVChart");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(CheckedItems(chart, {ID_INDEX_OVERLAY, ID_BAR_CHART, ID_LOG_COORD}), std::vector<UINT>{})
        << "系统技术分析 took the look";
    chart = Show(frame, "系统K线图", "CQVChart");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(CheckedItems(chart, chosen), chosen) << "系统K线图 from the layout list";
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "chart_back_after_f5.png");

    ASSERT_NE(Show(frame, "系统分时图", "CQVMinute"), nullptr);
    Type(VK_F1 + 4, 0);  // F5
    chart = swapped("CQVChart");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(CheckedItems(chart, chosen), chosen) << "系统K线图 by F5 again";
}

}  // namespace

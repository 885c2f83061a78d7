// The shipped layout file: every system layout loads into the layout window through the main
// program's view manager without a message box, each cell asking for its plug-in's view; cells
// whose library is not in the program folder show the default view.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pane/base_view.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/frame_wnd.h"
#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "terminal/pane_man.h"
#include "terminal/tests/view_plugin_fixture.h"
#include "util/qvml_dom.h"
#include "tests/support/checkout_paths.h"

namespace {

using viewplugin::CHostFrame;

// Logs the class names the layout window asks for.
class CLoggingPaneMan : public CQVPaneMan {
public:
    using CQVPaneMan::CQVPaneMan;
    // Logs the name before handing it to the base class, so a request is recorded even when its
    // library is absent and a default view comes back instead.
    CView* CreateView(const std::string& name, CWnd* parent, CCreateContext* context) override {
        asked.push_back(name);
        return CQVPaneMan::CreateView(name, parent, context);
    }
    // Names in the order of the calls, repeats included; the test empties it before each layout.
    std::vector<std::string> asked;
};

// The shipped ViewInfo.xml as the settings hold it.
void AddShippedViewInfo(viewplugin::ViewSettings& settings) {
    CQVMLDom dom;
    ASSERT_TRUE(dom.bOpen(qvtest::DistSysDir() + "/ViewInfo.xml"));
    CQVMLNodeList views = dom.ptrSelectNodes("//View");
    ASSERT_GT(dom.lGetNodeListCount(views), 0);
    for (long i = 0; i < dom.lGetNodeListCount(views); ++i) {
        CQVMLNode view = dom.ptrGetNodeListItem(views, i);
        // The leading "0" keeps std::stoi from throwing on an empty Singleton value: "" becomes
        // "0" and gives 0, while "1" becomes "01" and still gives 1, since stoi reads base 10.
        settings.Add(dom.cszGetNodeAttribute(view, "ClassName"), dom.cszGetNodeAttribute(view, "DllPath"),
                     std::stoi("0" + dom.cszGetNodeAttribute(view, "Singleton")));
    }
}

TEST(SystemLayoutsTest, EveryShippedSystemLayoutLoadsWithoutAMessageBox) {
    viewplugin::PluginTree plugins;
    viewplugin::ViewSettings settings;
    AddShippedViewInfo(settings);
    std::filesystem::copy_file(qvtest::DistSysDir() + "/VSptScheme.xml",
                               plugins.tree.sys("VSptScheme.xml"));
    qvp::HeadlessDriver driver;
    int boxes = 0;
    // Each queued step looks once for a modal dialog, counts it and cancels it, so an unexpected
    // box ends up in the final count instead of blocking the test in its modal loop.
    for (int i = 0; i < 20; ++i)
        driver.Script([&boxes] {
            if (HWND box = qvp::ActiveModalDialog()) {
                ++boxes;
                qvp::AnswerDialog(box, IDCANCEL);
            }
        });

    CHostFrame frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700)));
    CLoggingPaneMan man(&frame);
    {
        // The inner block ends the layout's life while man and the frame it was built on still
        // exist.
        CQVPaneSptWnd layout(&man);
        CRect rect(0, 0, 1000, 700);
        ASSERT_TRUE(layout.Create(&frame, rect, nullptr, WS_CHILD | WS_VISIBLE));
        driver.RunUntilIdle();

        std::vector<std::string> names;
        layout.GetSchemeNameList(names);
        // Each list is in the order in which the views are asked for. The map iterates by key, so
        // the layouts load in sorted order, not in the order written here.
        const std::map<std::string, std::vector<std::string>> expected = {
            {"系统行情报价-表", {"CQVBoard"}},
            {"系统行情报价-图", {"CQVMulTimeView"}},
            {"系统分类报价", {"CQVBoard"}},
            {"系统分时图", {"CQVMinute", "CQVTradeMentView", "CQVTickView"}},
            {"系统K线图", {"CQVChart", "CQVTradeMentView", "CQVTickView"}},
            {"系统技术分析", {"CQVChart", "CQVTradeMentView"}},
            {"系统成交明细", {"CQVTickView", "CQVPriceVolumeView", "CQVTradeMentView"}},
            {"系统盘中选股", {"CQVTabs"}},
            {"系统量化交易", {"CVornakTradeView", "CQVMinute"}},
            {"系统综合排名", {"CQVRankQuoteView"}},
            {"系统F10公告", {"CQVF10View", "CXXDLView"}},
        };
        // Only the count is compared, so a layout added to the shipped file fails here until the
        // table has a row for it.
        EXPECT_EQ(names.size(), expected.size());
        for (const auto& [name, views] : expected) {
            SCOPED_TRACE(name);
            man.asked.clear();
            // Set before loading, because the views are created during the load and must carry
            // this name in their view info, as checked below.
            man.SetLayoutName(name);
            ASSERT_TRUE(layout.LoadScheme(name));
            driver.RunUntilIdle();
            EXPECT_FALSE(layout.IsChanged());
            // Compares order and repeats too, so a view requested twice fails even if the right
            // ones are shown.
            EXPECT_EQ(man.asked, views);
            std::vector<CView*> shown;
            layout.GetCurrentSchemeViews(shown);
            ASSERT_EQ(shown.size(), views.size());
            for (CView* view : shown) {
                auto* base = dynamic_cast<CQVBaseView*>(view);
                ASSERT_NE(base, nullptr);
                // No view library is in this program folder: every cell shows the default view.
                EXPECT_EQ(base->GetClassName(), "CQVBaseView");
                EXPECT_EQ(base->GetViewInfo().strLayoutName, name);
                EXPECT_TRUE(view->GetStyle() & WS_VISIBLE);
            }
        }
        layout.DestroyWindow();
        driver.RunUntilIdle();
    }
    frame.DestroyWindow();
    driver.RunUntilIdle();
    // Checked after both windows are gone, so a box raised while closing counts as well.
    EXPECT_EQ(boxes, 0);
    // Steps that have not run still refer to boxes, which is destroyed before driver because it is
    // declared later.
    driver.ClearScript();
}

}  // namespace

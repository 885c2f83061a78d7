// The navigation view in a layout: the button the layout's name lights, the layouts its marks and
// buttons ask for, the hand cursor over them, the marks' brightness by pixel, and the plug-in's
// export.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"
#include "tests/support/logged_on_feed.h"
#include "util/message_records.h"
#include "util/view_messages.h"
#include "views/ticker/navigate_view.h"

// Declared here by hand to match the plug-in's export. With C linkage the linker matches the name
// alone, so a change to the parameter or the return type would not be reported and has to be
// repeated here.
extern "C" CQVBaseView* GetBaseViewPointer(const std::string& className);

namespace {

// Notes the layouts the view asks for and loads none.
class CNavFrame : public layouttest::CLayoutTestFrame {
public:
    // Layout requests end here and are not passed to the base class, so the shown layout stays as
    // it is and a test can click several targets from the same state. Other messages go on to the
    // base.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == QVRWM_CHANGE_LAYOUT) {
            // The message hands over its record through lparam. Taking ownership here frees it on
            // return; the loop condition covers a null record.
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            // The type id is checked before the static_cast, since a record may carry parameters
            // of other types and the cast itself checks nothing.
            for (int i = 0; record && i < record->params.GetCount(); ++i)
                if (const CQVParam* p = record->params.GetParam(i); p && p->GetType() == QVPT_LAYOUT)
                    layouts.push_back(static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p)->m_value);
            return 0;
        }
        return CLayoutTestFrame::WindowProc(message, wparam, lparam);
    }
    std::vector<std::string> layouts;
};

class NavigateViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Views are made through the plug-in's export, the way a layout would ask for them by
        // class name, and not with a direct constructor call.
        man_.Add("CNavigateView", [] { return GetBaseViewPointer("CNavigateView"); });
    }
    // Some tests call this at the end of each case, and the framework calls it once more, so it
    // has to accept a frame that is already gone. Messages left by the destruction run before the
    // frame object is freed, while their target still exists.
    void TearDown() override {
        if (frame_ && IsWindow(frame_->m_hWnd))
            frame_->DestroyWindow();
        driver_.RunUntilIdle();
        frame_.reset();
    }
    // The view alone in a layout of that name, w x h, painted.
    CNavigateView& Open(const std::string& layout, int w = 30, int h = 400) {
        qvtest::WriteOneCellScheme(tree_, layout, "CNavigateView", w, h);
        frame_ = std::make_unique<CNavFrame>();
        EXPECT_TRUE(frame_->CreateWithLayout(man_, w, h));
        EXPECT_TRUE(frame_->Layout()->LoadScheme(layout));
        driver_.RunUntilIdle();
        std::vector<CView*> views;
        frame_->Layout()->GetCurrentSchemeViews(views);
        CNavigateView* view = views.empty() ? nullptr : dynamic_cast<CNavigateView*>(views[0]);
        EXPECT_NE(view, nullptr);
        // As the main program's view manager tells every view it makes.
        view->SetLayoutName(layout);
        // The marks' rectangles are set while drawing, so the view is painted before it is
        // returned. A test that read them from an unpainted view would have no valid place to
        // click.
        view->Invalidate(FALSE);
        view->UpdateWindow();
        driver_.RunUntilIdle();
        return *view;
    }
    // Presses the left button at a point of the view; the layouts asked for.
    std::vector<std::string> Click(CNavigateView& view, CPoint at) {
        // Cleared first so that the result holds the requests of this click and none from an
        // earlier one.
        frame_->layouts.clear();
        view.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        view.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        // Requests that were posted rather than sent reach the frame here, before the list is
        // read.
        driver_.RunUntilIdle();
        return frame_->layouts;
    }
    static CPoint Centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // Members are destroyed in reverse order, so the frame goes before the view manager, the
    // driver and the install tree that it was built on.
    qvtest::InstallTree tree_;
    qvp::HeadlessDriver driver_;
    layouttest::CTableViewMan man_;
    std::unique_ptr<CNavFrame> frame_;
};

TEST_F(NavigateViewTest, TheLayoutNameLightsItsButtonAndANameOfNoneKeepsThePrevious) {
    const struct {
        const char* layout;
        int current;
    } cases[] = {
        {"系统行情报价-表", CNavigateView::kTableBoard},
        {"系统行情报价-图", CNavigateView::kChartBoard},
        {"系统K线图", CNavigateView::kPeriodChart},
        {"系统分时图", CNavigateView::kIntradayChart},
        {"我的版面", CNavigateView::kNone},
    };
    for (const auto& c : cases) {
        CNavigateView& view = Open(c.layout);
        EXPECT_EQ(view.Current(), c.current) << c.layout;
        // A name that matches no button leaves the current one lit. In the last case nothing was
        // lit before, so it stays kNone.
        view.SetLayoutName("我的版面");
        EXPECT_EQ(view.Current(), c.current) << "after " << c.layout;
        TearDown();
    }
}

// The buttons have fixed rows whatever the view's height: in a view 300 high the last one still
// reaches to 340. Only their width follows the client area. The table's mark lies above the
// chart's, and the chart's centre is inside the first button.
TEST_F(NavigateViewTest, ButtonsSitAtFixedPlacesAndMarksAreSetByDrawing) {
    CNavigateView& view = Open("系统行情报价-表", 60, 300);
    CRect client;
    view.GetClientRect(&client);
    const int cx = client.Width();
    EXPECT_EQ(view.BoardButton(), CRect(0, 20, cx, 180));
    EXPECT_EQ(view.KlineButton(), CRect(0, 181, cx, 260));
    EXPECT_EQ(view.MinuteButton(), CRect(0, 261, cx, 340)) << "cut by a view shorter than 340";
    EXPECT_FALSE(view.TableMark().IsRectEmpty());
    EXPECT_LT(view.TableMark().bottom, view.ChartMark().bottom);
    EXPECT_TRUE(view.BoardButton().PtInRect(Centre(view.ChartMark())));
    EXPECT_EQ(view.TableMark().Width(), cx) << "over the whole width";
}

TEST_F(NavigateViewTest, ClicksAskForTheLayoutsOfMarksAndButtonsNotShown) {
    CNavigateView& view = Open("系统行情报价-表");
    // The default view is 400 high, so the three buttons, which end at 340, are fully visible and
    // y = 380 lies below them.
    const CRect table = view.TableMark(), chart = view.ChartMark();
    // The mark of the board already shown is inert, while the other mark and the other two buttons
    // each ask for one layout. Inside the first button just the marks respond: (10, 25) is within
    // its rows 20 to 180 but asks for nothing.
    const struct {
        const char* what;
        CPoint at;
        std::vector<std::string> layouts;
        bool hand;
    } cases[] = {
        {"表 mark, shown", Centre(table), {}, false},
        {"图 mark", Centre(chart), {"系统行情报价-图"}, true},
        {"K line button", Centre(view.KlineButton()), {"系统K线图"}, true},
        {"intraday button", Centre(view.MinuteButton()), {"系统分时图"}, true},
        {"first button outside its marks", CPoint(10, 25), {}, false},
        {"below the buttons", CPoint(10, 380), {}, false},
    };
    const HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    for (const auto& c : cases) {
        EXPECT_EQ(Click(view, c.at), c.layouts) << c.what;
        // The cursor is cleared before the move, otherwise a hand left by the previous case would
        // pass for one set by this case.
        SetCursor(nullptr);
        view.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.at.x, c.at.y));
        EXPECT_EQ(GetCursor() == hand, c.hand) << c.what;
    }
}

// With kNone neither mark counts as shown, so the table's mark, inert in the test above, now asks
// for its layout too.
TEST_F(NavigateViewTest, WithNoLayoutMatchedEveryTargetIsActive) {
    CNavigateView& view = Open("我的版面");
    EXPECT_EQ(Click(view, Centre(view.TableMark())), std::vector<std::string>{"系统行情报价-表"});
    EXPECT_EQ(Click(view, Centre(view.ChartMark())), std::vector<std::string>{"系统行情报价-图"});
}

TEST_F(NavigateViewTest, TheMarkOfTheShownBoardIsBrightAndTheOtherDark) {
    // The shown board's mark is 185 and the other one 100. The first button is filled with 32
    // while either board is shown; with the intraday chart both marks are dark and the fill is 55,
    // the same as above the buttons.
    const struct {
        const char* layout;
        COLORREF table, chart, boardFill;
    } cases[] = {
        {"系统行情报价-表", RGB(185, 185, 185), RGB(100, 100, 100), RGB(32, 32, 32)},
        {"系统行情报价-图", RGB(100, 100, 100), RGB(185, 185, 185), RGB(32, 32, 32)},
        {"系统分时图", RGB(100, 100, 100), RGB(100, 100, 100), RGB(55, 55, 55)},
    };
    for (const auto& c : cases) {
        CNavigateView& view = Open(c.layout);
        CClientDC dc(&view);
        // Just inside the top of each circle, above its character.
        const CRect t = view.TableMark(), ch = view.ChartMark();
        EXPECT_EQ(dc.GetPixel(t.left + t.Width() / 2, t.top + 1), c.table) << c.layout;
        EXPECT_EQ(dc.GetPixel(ch.left + ch.Width() / 2, ch.top + 1), c.chart) << c.layout;
        // The first button starts at row 20, so row 22 reads its fill and row 10 the background
        // above it.
        EXPECT_EQ(dc.GetPixel(2, 22), c.boardFill) << c.layout << ": the first button's fill";
        EXPECT_EQ(dc.GetPixel(2, 10), RGB(55, 55, 55)) << "above the buttons";
        if (std::string(c.layout) == "系统行情报价-表")
            qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "navigation_view.png");
        TearDown();
    }
}

// The name must match in full and in case: a suffix, lower case or an empty name gives a plain
// view. The result is not null even then, and the caller owns it.
TEST(NavigatePlugin, MakesTheNavigationViewByItsExactNameAndAPlainViewOtherwise) {
    const struct {
        const char* name;
        bool navigation;
    } cases[] = {{"CNavigateView", true}, {"CNavigateView.X", false}, {"cnavigateview", false}, {"", false}};
    for (const auto& c : cases) {
        std::unique_ptr<CQVBaseView> view(GetBaseViewPointer(c.name));
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<CNavigateView*>(view.get()) != nullptr, c.navigation) << c.name;
    }
}

}  // namespace

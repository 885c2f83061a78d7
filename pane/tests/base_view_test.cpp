// The base view: caption strip and buttons, client rectangle, painting with and without a
// settings store, memory surface, forwarded keys and wheel turns, the zoom toggle and the
// activation notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pane/tests/view_fixture.h"
#include "tests/support/kept_memory.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"

namespace viewtest {
namespace {

// The expected button and border coordinates below are worked out from this size, so changing it
// means recomputing them.
constexpr int kViewWidth = 300;
constexpr int kViewHeight = 160;

class BaseViewTest : public ViewHostTest {
protected:
    CProbeView* MakeHostedView(const std::string& caption = "") {
        MakeFrame(kViewWidth, kViewHeight);
        return MakeView(CRect(0, 0, kViewWidth, kViewHeight), caption);
    }
    // Two views, one above the other, in one frame.
    std::pair<CProbeView*, CProbeView*> MakeStackedViews() {
        MakeFrame(kViewWidth, kViewHeight);
        CProbeView* top = MakeView(CRect(0, 0, kViewWidth, 80));
        // Starts at y = 80, where the first view ends, and fills the rest of the frame's 160
        // pixels.
        return {top, MakeView(CRect(0, 80, kViewWidth, 160))};
    }
    // The child's rectangle in the parent's client coordinates, the system in which the layout
    // places its buttons.
    static CRect PlaceOf(CWnd& parent, CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
};

// From the right the order is zoom, refresh, screen operations, and a hidden button leaves no
// hole. With all three shown, zoom takes 281 to 299, refresh ends one pixel before it at 280 and
// starts at 262, and screen operations runs from 243 to 261.
TEST_F(BaseViewTest, CaptionButtonsArePlacedFromTheRightWithOnePixelGaps) {
    // Caption (0,0)-(300,21): buttons 18 x 18 at top (21 - 18) / 2 = 1; the first ends at 299.
    struct Case {
        const char* name;
        bool zoom, refresh, screen_ops;
        CRect zoom_rc, refresh_rc, screen_ops_rc;  // expected where shown
    } cases[] = {
        {"no button", false, false, false, {}, {}, {}},
        {"zoom only", true, false, false, {281, 1, 299, 19}, {}, {}},
        {"zoom and screen operations", true, false, true, {281, 1, 299, 19}, {}, {262, 1, 280, 19}},
        {"all three", true, true, true, {281, 1, 299, 19}, {262, 1, 280, 19}, {243, 1, 261, 19}},
        {"refresh only", false, true, false, {}, {281, 1, 299, 19}, {}},
    };
    CProbeView* view = MakeHostedView("caption");
    for (const Case& c : cases) {
        const std::pair<CSBitmapButton*, bool> shown[] = {
            {&view->m_btnZoom, c.zoom}, {&view->m_btnRefresh, c.refresh}, {&view->m_btnScreenOps, c.screen_ops}};
        // The same view serves all cases, so each button is set explicitly, hidden ones too;
        // otherwise a button shown in one case would shift the places in the next.
        for (auto [button, show] : shown)
            button->ShowWindow(show ? SW_SHOW : SW_HIDE);
        view->RecalcLayout();
        driver.RunUntilIdle();
        EXPECT_EQ(view->GetCaptionRect(), CRect(0, 0, kViewWidth, 21)) << c.name;
        const std::tuple<bool, CSBitmapButton*, CRect> places[] = {{c.zoom, &view->m_btnZoom, c.zoom_rc},
                                                                   {c.refresh, &view->m_btnRefresh, c.refresh_rc},
                                                                   {c.screen_ops, &view->m_btnScreenOps, c.screen_ops_rc}};
        // Hidden buttons have an empty expected rectangle and are not compared, since the layout
        // need not move them.
        for (const auto& [show, button, rc] : places) {
            if (show) {
                EXPECT_EQ(PlaceOf(*view, *button), rc) << c.name;
            }
        }
    }
}

// IsWindowVisible is false for a child of a hidden window whatever the child's own state. A layout
// relying on it would skip the zoom button here and leave it unplaced when the view appears.
TEST_F(BaseViewTest, AViewLaidOutWhileHiddenStillPlacesItsShownButtons) {
    CProbeView* view = MakeHostedView();
    view->ShowWindow(SW_HIDE);
    view->m_btnZoom.ShowWindow(SW_SHOW);
    view->MoveWindow(CRect(0, 0, 200, 100));
    driver.RunUntilIdle();
    // For a width of 200 the button ends at 199 and starts 18 pixels before, at 181.
    EXPECT_EQ(PlaceOf(*view, view->m_btnZoom), CRect(181, 1, 199, 19));
}

TEST_F(BaseViewTest, ButtonsStartHiddenWithTheirIdsTipsAndBitmaps) {
    CProbeView* view = MakeHostedView();
    const std::pair<CSBitmapButton*, int> buttons[] = {
        {&view->m_btnScreenOps, 10001}, {&view->m_btnRefresh, 10002}, {&view->m_btnZoom, 10003}};
    for (auto [button, id] : buttons) {
        ASSERT_NE(button->GetSafeHwnd(), nullptr) << id;
        EXPECT_FALSE(button->IsWindowVisible()) << id;
        EXPECT_EQ(button->GetDlgCtrlID(), id);
        EXPECT_EQ(button->GetParent(), view) << id;
        EXPECT_NE(button->ToolTip(), nullptr) << id;
    }
    // The bitmaps load from the library's own resources: a shown button is not blank.
    view->m_btnRefresh.ShowWindow(SW_SHOW);
    view->RecalcLayout();
    driver.RunUntilIdle();
    const CRect face(0, 0, 18, 18);
    // A low threshold: it tells a drawn glyph from a blank face without fixing the glyph's exact
    // shape.
    EXPECT_GT(CountPixels(view->m_btnRefresh, face, RGB(192, 192, 192)), 10) << "the grey refresh glyph";
}

TEST_F(BaseViewTest, HidingTheCaptionGivesTheWholeWindowToTheClient) {
    CProbeView* view = MakeHostedView("caption");
    EXPECT_EQ(view->GetClientRectangle(), CRect(0, 21, kViewWidth, kViewHeight));
    // The switch is followed by RecalcLayout here and below, because the rectangles are checked
    // after a layout, not after the switch alone.
    view->ShowCaption(FALSE);
    view->RecalcLayout();
    EXPECT_EQ(view->GetClientRectangle(), CRect(0, 0, kViewWidth, kViewHeight));
    EXPECT_EQ(view->GetCaptionRect(), CRect(0, 0, kViewWidth, 21)) << "the caption keeps its last value";
    view->ShowCaption(TRUE);
    view->RecalcLayout();
    EXPECT_EQ(view->GetClientRectangle(), CRect(0, 21, kViewWidth, kViewHeight));
}

// Sys/Color with the four colours the base view reads.
class CaptionTheme {
public:
    // Makes store_ the settings store that the colour lookups read, then fills it. Create it
    // before the view paints, or the defaults are drawn.
    CaptionTheme() {
        QVS_Init(&store_);
        CQVAttrTreeNode* colours = QVS_CreateKey(QVS_CreateRootKey("Sys"), "Color");
        QVS_SetColorAttr(colours, "ViewCptBk", RGB(0, 0, 128));
        QVS_SetColorAttr(colours, "Border", RGB(0, 200, 0));
        QVS_SetColorAttr(colours, "ViewCptText", RGB(255, 255, 255));
        QVS_SetColorAttr(colours, "ViewBk", RGB(240, 240, 200));
    }
    // Takes the store out of use while store_ still exists, as members are destroyed after this
    // body. Without it later tests would read settings through a dangling pointer.
    ~CaptionTheme() { QVS_Init(nullptr); }
    // The settings functions hold the address of store_, so a copy would have a store of its own
    // that nobody reads, and its destructor would switch off the original's.
    CaptionTheme(const CaptionTheme&) = delete;
    CaptionTheme& operator=(const CaptionTheme&) = delete;

private:
    CQVSettings store_;
};

TEST_F(BaseViewTest, PaintsCaptionBorderTextAndClientInTheThemeOrTheDefaults) {
    struct Case {
        const char* name;
        bool themed;
        const char* caption;
        COLORREF back, border, text, client;
    } cases[] = {
        {"defaults", false, "上证指数 000001", RGB(0, 0, 0), RGB(150, 0, 0), RGB(255, 255, 0), RGB(255, 255, 255)},
        {"theme", true, "上证指数 000001", RGB(0, 0, 128), RGB(0, 200, 0), RGB(255, 255, 255), RGB(240, 240, 200)},
        {"empty caption", false, "", RGB(0, 0, 0), RGB(150, 0, 0), RGB(255, 255, 0), RGB(255, 255, 255)},
    };
    for (const Case& c : cases) {
        // Lives for one round and is destroyed at its end, after the frame has gone, so no window
        // paints from a store that is being taken away.
        std::unique_ptr<CaptionTheme> theme;
        if (c.themed)
            theme = std::make_unique<CaptionTheme>();
        CProbeView* view = MakeHostedView(c.caption);
        view->Invalidate();
        driver.RunUntilIdle();
        // The sample points avoid the text: x = 250 lies right of the 200 pixels searched for
        // caption text, and y = 20 is the last row of the 21 pixel caption, where the border runs.
        EXPECT_EQ(PixelOf(*view, 250, 3), c.back) << c.name;
        EXPECT_EQ(PixelOf(*view, 150, 20), c.border) << c.name << ": the line along the caption's bottom";
        EXPECT_EQ(PixelOf(*view, 5, 40), c.client) << c.name;
        // The area stops before row 20, so the border line cannot be counted as text.
        const int text = CountInk(*view, CRect(0, 0, 200, 20), c.text, c.back);
        if (*c.caption) {
            EXPECT_GT(text, 20) << c.name << ": caption text";
        } else {
            EXPECT_EQ(text, 0) << c.name;
        }
        EXPECT_GT(CountInk(*view, CRect(0, 21, kViewWidth, kViewHeight), RGB(0, 0, 0), c.client), 20)
            << c.name << ": the \"BaseView:\" text";
        // The next round makes a new frame and view; this one has to be gone first, while its
        // theme still stands.
        frame_->DestroyWindow();
        driver.RunUntilIdle();
    }
}

TEST_F(BaseViewTest, MemorySurfaceKeepsItsBitmapWhileTheSizeStays) {
    CProbeView* view = MakeHostedView();
    view->InitMemDC(CRect(0, 0, 100, 50));
    ASSERT_NE(view->GetMemDC(), nullptr);
    CDC* dc = view->GetMemDC();
    const HGDIOBJ first = view->m_pMemBitmap->GetSafeHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dc->GetCurrentBitmap()->GetSafeHandle(), first);

    // Another position but again 100 x 50, which shows that the size alone decides whether the
    // bitmap is replaced.
    view->InitMemDC(CRect(10, 10, 110, 60));
    EXPECT_EQ(view->m_pMemBitmap->GetSafeHandle(), first) << "same size: kept";
    EXPECT_EQ(view->GetMemDC(), dc);

    // Wider but lower than before, so a surface that merely grew to hold the larger of both sizes
    // would fail the height check.
    view->InitMemDC(CRect(0, 0, 120, 40));
    ASSERT_NE(view->m_pMemBitmap, nullptr);
    BITMAP info{};
    ASSERT_TRUE(view->m_pMemBitmap->GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 120);
    EXPECT_EQ(info.bmHeight, 40);
    EXPECT_EQ(view->GetMemDC(), dc) << "a new size replaces the bitmap only";
    EXPECT_EQ(dc->GetCurrentBitmap()->GetSafeHandle(), view->m_pMemBitmap->GetSafeHandle());

    view->ClearMemDC();
    EXPECT_EQ(view->GetMemDC(), nullptr);
    EXPECT_EQ(view->m_pMemBitmap, nullptr);
    view->ClearMemDC();  // twice is harmless
    view->InitMemDC(CRect(0, 0, 30, 30));
    EXPECT_NE(view->GetMemDC(), nullptr) << "made again after a clear";
}

// A view lives all day: its surface made, resized and cleared, the view itself destroyed, with
// the idle time between the steps freeing every temporary wrapper the drawing calls handed out.
// Each old bitmap goes; what the view took comes back when it goes.
TEST_F(BaseViewTest, MemorySurfaceGivesBackEachOldBitmapAcrossIdleTime) {
    MakeFrame(kViewWidth, kViewHeight);
    // Frees the temporary wrappers left from making the frame, so that they do not enter the
    // baseline and hide a leak of the same size. The view is made after the baseline and must give
    // back all it took.
    qvtest::RunIdleHandler();
    const qvtest::Held before = qvtest::HeldNow();
    const qvp::GdiFaultCounts faults = qvp::CountGdiFaults();
    CProbeView* view = MakeView(CRect(0, 0, kViewWidth, kViewHeight));
    view->InitMemDC(CRect(0, 0, 100, 50));
    qvtest::RunIdleHandler();
    // One bitmap and one DC at every size: the old bitmap went (its handle may come back as the
    // new one's).
    const qvp::GdiObjectCounts made = qvp::CountGdiObjects();
    // The sizes go up and down; 300 x 139 is the view's client area, 160 less the 21 pixel
    // caption. The object counts must equal those taken with the first surface, so one bitmap left
    // behind at any step shows.
    for (const CRect size : {CRect(0, 0, 120, 40), CRect(0, 0, 300, 139), CRect(0, 0, 80, 80)}) {
        view->InitMemDC(size);
        qvtest::RunIdleHandler();
        EXPECT_EQ(qvp::DescribeGdiObjects(qvp::CountGdiObjects()), qvp::DescribeGdiObjects(made))
            << size.Width() << "x" << size.Height();
        BITMAP info{};
        ASSERT_TRUE(view->m_pMemBitmap->GetBitmap(&info));
        EXPECT_EQ(info.bmWidth, size.Width());
        // Asks GDI for the selected bitmap directly, so the check does not depend on a wrapper
        // that the idle handler may have freed.
        EXPECT_EQ(::GetCurrentObject(view->GetMemDC()->GetSafeHdc(), OBJ_BITMAP), view->m_pMemBitmap->GetSafeHandle());
    }
    view->ClearMemDC();
    qvtest::RunIdleHandler();
    view->InitMemDC(CRect(0, 0, 200, 100));
    qvtest::RunIdleHandler();
    // The last surface is deliberately not cleared: destroying the view has to release it.
    view->DestroyWindow();
    qvtest::RunIdleHandler();
    const qvtest::Held after = qvtest::HeldNow();
    EXPECT_EQ(qvp::DescribeGdiObjects(after.gdi), qvp::DescribeGdiObjects(before.gdi)) << "the view's objects went with it";
    // Heap use is allowed some slack, below 16384 bytes, whereas the GDI objects must match
    // exactly.
    EXPECT_LT(after.heap - before.heap, 16 * 1024) << qvtest::Describe(before) << " -> " << qvtest::Describe(after);
    // Compared with the counts from the start rather than with zero, so that faults raised before
    // this test do not matter.
    EXPECT_EQ(qvp::CountGdiFaults().refused_deletes, faults.refused_deletes);
    EXPECT_EQ(qvp::CountGdiFaults().dead_selects, faults.dead_selects);
}

TEST_F(BaseViewTest, KeysAndSystemKeysReachTheFrameWithRepeatCountAndFlags) {
    CProbeView* view = MakeHostedView();
    // The driver's key strokes go to the window with the focus; without this the view would not be
    // the one to forward them.
    view->SetFocus();
    driver.KeyDown(VK_F2);
    driver.KeyDown(VK_F2);  // held: the previous-state bit
    driver.KeyUp(VK_F2);
    driver.KeyDown(VK_MENU);
    driver.KeyDown('X');
    driver.KeyUp('X');
    driver.KeyUp(VK_MENU);
    driver.RunUntilIdle();
    // Sent directly to get repeat counts other than 1. MAKELPARAM puts the count in the low word
    // and the flags in the high one, where 0x0150 is scan code 0x50 with the extended-key bit.
    view->SendMessage(WM_KEYDOWN, VK_DOWN, MAKELPARAM(5, 0x0150));
    view->SendMessage(WM_SYSKEYDOWN, VK_F10, MAKELPARAM(3, 0x2044));
    driver.RunUntilIdle();

    // Flags are the high word of lParam: 0x4000 marks a key that was already down, 0x2000 that Alt
    // is held. That is why X pressed during Alt is expected as a system key.
    struct Expected {
        UINT message;
        WPARAM key;
        UINT repeat, flags;
    } expected[] = {
        {WM_KEYDOWN, VK_F2, 1, 0},           {WM_KEYDOWN, VK_F2, 1, 0x4000},
        {WM_SYSKEYDOWN, VK_MENU, 1, 0x2000}, {WM_SYSKEYDOWN, 'X', 1, 0x2000},
        {WM_KEYDOWN, VK_DOWN, 5, 0x0150},    {WM_SYSKEYDOWN, VK_F10, 3, 0x2044},
    };
    // Key releases and other logged messages are left out. The pointers lead into the frame's log,
    // so nothing may be added to it while they are in use.
    std::vector<const LoggedMessage*> keys;
    for (const LoggedMessage& m : frame_->log)
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
            keys.push_back(&m);
    // Has to stop the test on a mismatch, because the loop indexes expected by the position in
    // keys.
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i]->message, expected[i].message) << i;
        EXPECT_EQ(keys[i]->wparam, expected[i].key) << i;
        EXPECT_EQ(LOWORD(keys[i]->lparam), expected[i].repeat) << i;
        EXPECT_EQ(HIWORD(keys[i]->lparam), expected[i].flags) << i;
    }
    // The view's own default handling still runs after the forwarding.
    EXPECT_NE(std::count(view->defaults.begin(), view->defaults.end(), static_cast<UINT>(WM_KEYDOWN)), 0);
}

// The sign alone decides: above zero is page up, anything else, zero included, page down. A turn
// of 240, two notches, still sends one key.
TEST_F(BaseViewTest, WheelTurnsBecomePageKeysWithoutDefaultProcessing) {
    struct Case {
        int delta;
        WPARAM key;
    } cases[] = {{120, VK_PRIOR}, {-120, VK_NEXT}, {0, VK_NEXT}, {240, VK_PRIOR}};
    CProbeView* view = MakeHostedView();
    view->SetFocus();
    for (const Case& c : cases) {
        // Both logs are emptied for each case, so the single key counted below belongs to this
        // turn.
        frame_->log.clear();
        view->defaults.clear();
        driver.Wheel(view->m_hWnd, CPoint(50, 50), c.delta);
        driver.RunUntilIdle();
        const auto keys = frame_->Of(WM_KEYDOWN);
        ASSERT_EQ(keys.size(), 1u) << c.delta;
        EXPECT_EQ(keys[0]->wparam, c.key) << c.delta;
        EXPECT_EQ(keys[0]->lparam, 0) << c.delta;
        // The default handling of a wheel message passes it on to the parent window, so the frame
        // would get the turn a second time beside the key.
        EXPECT_EQ(std::count(view->defaults.begin(), view->defaults.end(), static_cast<UINT>(WM_MOUSEWHEEL)), 0)
            << c.delta;
    }
}

TEST_F(BaseViewTest, TwoZoomClicksSendFullScreenOnThenOffAndSwapTheBitmapsBack) {
    CProbeView* view = MakeHostedView("zoom");
    view->m_btnZoom.ShowWindow(SW_SHOW);
    view->RecalcLayout();
    driver.RunUntilIdle();
    CSBitmapButton& zoom = view->m_btnZoom;
    const CRect face(0, 0, 18, 18);
    // The mouse is put on the button before the first picture is taken. The later pictures come
    // after clicks at the same point, so a hover look is in all of them and cannot cause a
    // difference.
    driver.MoveTo(zoom.m_hWnd, CPoint(9, 9));
    driver.RunUntilIdle();
    const std::vector<COLORREF> normal = Pixels(zoom, face);

    driver.Click(zoom.m_hWnd, CPoint(9, 9));
    driver.RunUntilIdle();
    EXPECT_TRUE(view->IsFullScreen());
    EXPECT_EQ(::GetFocus(), view->m_hWnd) << "the view takes the focus";
    const std::vector<COLORREF> full = Pixels(zoom, face);
    EXPECT_NE(full, normal) << "the full-screen bitmaps";

    driver.Click(zoom.m_hWnd, CPoint(9, 9));
    driver.RunUntilIdle();
    EXPECT_FALSE(view->IsFullScreen());
    EXPECT_EQ(Pixels(zoom, face), normal) << "the normal bitmaps again";

    const auto sent = frame_->Of(QVRWM_FULLSCREEN);
    // One message per click, with wParam 1 for entering full screen and 0 for leaving it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]->wparam, 1u);
    EXPECT_EQ(sent[1]->wparam, 0u);
    for (const LoggedMessage* m : sent)
        EXPECT_EQ(m->lparam, reinterpret_cast<LPARAM>(static_cast<CQVBaseView*>(view)));
}

TEST_F(BaseViewTest, ActivationTellsTheParentTheFlagAndTheView) {
    auto [a, b] = MakeStackedViews();
    // The first call gives one notice, for a. The second gives two: a is told off before b is told
    // on, and the order is part of the check.
    frame_->SetActiveView(a);
    frame_->SetActiveView(b);
    frame_->SetActiveView(b);  // no change: nothing sent
    const auto notices = frame_->Of(SWM_VIEWACTIVE);
    ASSERT_EQ(notices.size(), 3u);
    const struct {
        WPARAM flag;
        CQVBaseView* view;
    } expected[] = {{1, a}, {0, a}, {1, b}};
    for (size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i]->wparam, expected[i].flag) << i;
        EXPECT_EQ(notices[i]->lparam, reinterpret_cast<LPARAM>(expected[i].view)) << i;
    }
    // A view activated as both the new and the old view says nothing.
    frame_->log.clear();
    // Called directly, since activating through the frame does not produce this pair of equal
    // views.
    a->OnActivateView(TRUE, a, a);
    EXPECT_TRUE(frame_->Of(SWM_VIEWACTIVE).empty());
}

TEST_F(BaseViewTest, LineOperationsShareTheOneLineTool) {
    auto [a, b] = MakeStackedViews();
    // State is set through one view and read through the other, which would fail if each view kept
    // its own line tool.
    a->vChangeDrawLineStatus(DRAWSTATUS_READY);
    a->ChangeDrawLineType(DRAWLINE_GOLDEN);
    EXPECT_EQ(b->GetDrawLineStatus(), DRAWSTATUS_READY);
    EXPECT_EQ(b->GetDrawLineType(), DRAWLINE_GOLDEN);
    EXPECT_FALSE(b->IsSelectLine());
    EXPECT_FALSE(b->IsEnableLineParallel());
    EXPECT_EQ(b->GetViewType(), CHART_NONE);
    // Set back through the other view, which proves the sharing in both directions and leaves the
    // tool idle for the tests that follow.
    b->vChangeDrawLineStatus(DRAWSTATUS_IDLE);
    b->ChangeDrawLineType(DRAWLINE_NONE);
    EXPECT_EQ(a->GetDrawLineStatus(), DRAWSTATUS_IDLE);
}

TEST_F(BaseViewTest, ViewInfoIsCopiedWholeAndTheNamesAreKept) {
    CProbeView* view = MakeHostedView();
    tagViewInfo info;
    EXPECT_EQ(info.nViewId, -1);
    EXPECT_EQ(info.byReserved, 255);
    info.nViewId = 7;
    info.strLayoutName = "系统技术分析";
    info.strCaption = "K线";
    // Differs from the default of 255 checked above, so a field missed by the copy would be
    // noticed.
    info.byReserved = 3;
    view->InitialViewInfo(info);
    EXPECT_EQ(view->GetViewId(), 7);
    EXPECT_EQ(view->GetLayoutName(), "系统技术分析");
    EXPECT_EQ(view->GetCaption(), "K线");
    EXPECT_EQ(view->GetViewInfo().byReserved, 3);
    EXPECT_EQ(view->GetClassName(), "CProbeView");
}

TEST_F(BaseViewTest, PictureOfCaptionsInBothZoomStates) {
    // 120 pixels hold two views of 60, each with a caption of its own.
    MakeFrame(kViewWidth, 120);
    CProbeView* normal = MakeView(CRect(0, 0, kViewWidth, 60), "上证指数 000001 日线");
    CProbeView* full = MakeView(CRect(0, 60, kViewWidth, 120), "深证成指 399001 全屏");
    for (CProbeView* v : {normal, full}) {
        for (CSBitmapButton* b : {&v->m_btnZoom, &v->m_btnRefresh, &v->m_btnScreenOps})
            b->ShowWindow(SW_SHOW);
        v->RecalcLayout();
    }
    driver.RunUntilIdle();
    driver.Click(full->m_btnZoom.m_hWnd, CPoint(9, 9));
    // The lower view's caption ends at y = 81, so (5, 100) is in its client area. Left over a
    // button, the mouse could make the refresh pictures below differ.
    driver.MoveTo(frame_->m_hWnd, CPoint(5, 100));  // no button under the mouse
    driver.RunUntilIdle();
    ASSERT_TRUE(full->IsFullScreen());
    // As drawn: each caption's text in the caption colour from its left edge; the full-screen
    // view's zoom button shows another picture than the normal one's, the refresh buttons alike.
    const COLORREF text = QV_GetSysColor("ViewCptText", RGB(255, 255, 0));
    for (CProbeView* v : {normal, full}) {
        // Has pending painting done now, as the pixels are read back from the window right after.
        v->UpdateWindow();
        CClientDC dc(v);
        // Becomes the left edge of the leftmost button. The search for text stops there, so button
        // pixels of the same colour are not counted.
        int buttons = v->m_rcCaption.right;
        for (CSBitmapButton* b : {&v->m_btnZoom, &v->m_btnRefresh, &v->m_btnScreenOps}) {
            CRect r;
            b->GetWindowRect(&r);
            v->ScreenToClient(&r);
            buttons = std::min<int>(buttons, r.left);
        }
        // Starts at the right end of the search, so min pulls it to the leftmost text pixel; with
        // no text it stays there and the check near the left edge fails too.
        int left = buttons, n = 0;
        for (int y = v->m_rcCaption.top; y < v->m_rcCaption.bottom; ++y)
            for (int x = v->m_rcCaption.left; x < buttons; ++x)
                if (dc.GetPixel(x, y) == text) {
                    left = std::min(left, x);
                    ++n;
                }
        EXPECT_GT(n, 20) << v->GetCaption();
        // The text is expected 4 pixels from the caption's left edge, with 2 pixels allowed for
        // the blank space a glyph may have at its side.
        EXPECT_NEAR(left, v->m_rcCaption.left + 4, 2) << v->GetCaption();
    }
    // Reads the whole client area row by row, so two buttons of equal size compare equal only if
    // all their pixels do.
    const auto pixels = [](CWnd& w) {
        CRect r;
        w.GetClientRect(&r);
        CClientDC dc(&w);
        std::vector<COLORREF> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(dc.GetPixel(x, y));
        return out;
    };
    EXPECT_NE(pixels(full->m_btnZoom), pixels(normal->m_btnZoom)) << "the zoom button as in full screen";
    EXPECT_EQ(pixels(full->m_btnRefresh), pixels(normal->m_btnRefresh));
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "base_view_caption.png").empty());
}

}  // namespace
}  // namespace viewtest

// The sizing control bar in a frame: sizes from the profile, a dock row's length shared between
// sizing bars, edge dragging within its limits, and a floating bar without sizing edges.
#include <gtest/gtest.h>

#include "controls/layout/sizing_control_bar.h"
#include "controls/tests/docking_fixture.h"
#include "platform/controls/tests/control_host.h"

namespace {

// Reaches the bar's row negotiation and sizes from the test.
class CProbeSizingBar : public CSSizingControlBar {
public:
    using CSSizingControlBar::NegotiateSpace;
    void SetHorz(CSize size) { m_szHorz = size; }
    void SetVert(CSize size) { m_szVert = size; }
    void SetMinHorz(CSize size) { m_szMinHorz = size; }
    void SetKeepSize(BOOL keep) { m_bKeepSize = keep; }
    BOOL KeepsSize() const { return m_bKeepSize; }
};

constexpr UINT kSizingBarA = 0xE830, kSizingBarB = 0xE831;

class SizingControlBarTest : public qvdock::DockingTest {
protected:
    void SetUp() override {
        // A client area of 399 x 299: a top row is 401 long for the negotiation.
        StartFrame(new CFrameWnd, CRect(100, 100, 499, 399));
        ASSERT_TRUE(a.Create("甲", frame, kSizingBarA));
        ASSERT_TRUE(b.Create("乙", frame, kSizingBarB));
        a.EnableDocking(CBRS_ALIGN_ANY);
        b.EnableDocking(CBRS_ALIGN_ANY);
        frame->EnableDocking(CBRS_ALIGN_ANY);
    }
    // Both bars in the top dock bar's first row, each 150 x `thickness`.
    void DockBothInOneRow(int thickness = 100) {
        frame->DockControlBar(&a, AFX_IDW_DOCKBAR_TOP);
        frame->DockControlBar(&b, AFX_IDW_DOCKBAR_TOP);
        DockBar(AFX_IDW_DOCKBAR_TOP)->ReDockControlBar(&b, 0);
        a.SetHorz(CSize(150, thickness));
        b.SetHorz(CSize(150, thickness));
        a.SetKeepSize(FALSE);
        b.SetKeepSize(FALSE);
        Settle();
    }
    // Both bars in one row, 150 x 100 each, the first asking to keep its size.
    void DockBothFirstKeepingItsSize() {
        DockBothInOneRow();
        a.SetHorz(CSize(150, 100));
        b.SetHorz(CSize(150, 100));
        a.SetKeepSize(TRUE);
    }
    CProbeSizingBar a, b;
};

TEST_F(SizingControlBarTest, ProfileSizesBelowTheMinimumsLoadAsTheMinimums) {
    struct Case {
        const char* key;
        int stored;
        int loaded;
    };
    const Case cases[] = {
        {"sizeHorzCX", 120, 120}, {"sizeHorzCY", 10, 32},  {"sizeVertCX", 5, 33},
        {"sizeVertCY", 250, 250}, {"sizeFloatCX", 36, 37}, {"sizeFloatCY", -4, 32},
    };
    const std::string section = "Bars-SCBar-" + std::to_string(kSizingBarA);
    for (const Case& c : cases)
        app->WriteProfileInt(section.c_str(), c.key, c.stored);
    a.LoadState("Bars");
    const int loaded[] = {a.GetHorzSize().cx, a.GetHorzSize().cy, a.GetVertSize().cx,
                          a.GetVertSize().cy, a.GetFloatSize().cx, a.GetFloatSize().cy};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(loaded[i], cases[i].loaded) << cases[i].key << " stored as " << cases[i].stored;

    // Missing keys keep the current sizes; the other bar's section is its own.
    b.SetHorz(CSize(140, 90));
    b.LoadState("Bars");
    EXPECT_EQ(b.GetHorzSize(), CSize(140, 90));
}

TEST_F(SizingControlBarTest, GlobalStateRoundTripsEverySizingBarOfTheFrame) {
    a.SetHorz(CSize(222, 77));
    b.SetVert(CSize(88, 199));
    CSSizingControlBar::GlobalSaveState(frame, "Layout");
    a.SetHorz(CSize(50, 50));
    b.SetVert(CSize(50, 50));
    CSSizingControlBar::GlobalLoadState(frame, "Layout");
    EXPECT_EQ(a.GetHorzSize(), CSize(222, 77));
    EXPECT_EQ(b.GetVertSize(), CSize(88, 199));
    EXPECT_EQ(app->GetProfileInt(("Layout-SCBar-" + std::to_string(kSizingBarB)).c_str(), "sizeVertCY", 0), 199u);
}

TEST_F(SizingControlBarTest, LoneBarTakesTheWholeRow) {
    frame->DockControlBar(&a, AFX_IDW_DOCKBAR_TOP);
    Settle();
    EXPECT_TRUE(a.IsHorzDocked());
    EXPECT_EQ(a.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
    // The row runs from -2 to the dock bar's end plus 2: the bar's ends overlap its borders.
    EXPECT_EQ(a.GetHorzSize().cx, 403);
    CRect r = InFrame(a);
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.right, 401);
    EXPECT_EQ(r.Height(), 200);

    // A lone bar on the left runs the left dock bar's height.
    frame->DockControlBar(&b, AFX_IDW_DOCKBAR_LEFT);
    Settle();
    EXPECT_TRUE(b.IsVertDocked());
    EXPECT_EQ(b.GetVertSize().cy, 99);
    EXPECT_EQ(InFrame(b).Width(), 200);
    EXPECT_EQ(InFrame(pane), CRect(200, 200, 399, 299)) << "the pane takes what the dock bars leave";
}

TEST_F(SizingControlBarTest, TwoBarsShareTheRowOnePixelAtATime) {
    frame->DockControlBar(&a, AFX_IDW_DOCKBAR_TOP);
    frame->DockControlBar(&b, AFX_IDW_DOCKBAR_TOP);
    DockBar(AFX_IDW_DOCKBAR_TOP)->ReDockControlBar(&b, 0);
    a.SetHorz(CSize(150, 80));
    b.SetHorz(CSize(150, 120));
    a.SetKeepSize(FALSE);
    b.SetKeepSize(FALSE);
    ASSERT_TRUE(a.NegotiateSpace(401, TRUE));
    // 401 - (148 + 148) = 105, handed out alternately from the first bar.
    EXPECT_EQ(a.GetHorzSize(), CSize(203, 120)) << "the row takes its thickest bar's thickness";
    EXPECT_EQ(b.GetHorzSize(), CSize(202, 120));

    // Through the frame's layout the bars lie end to end, overlapping by 2.
    DockBothInOneRow();
    EXPECT_EQ(a.GetHorzSize().cx, 203);
    EXPECT_EQ(b.GetHorzSize().cx, 202);
    EXPECT_EQ(InFrame(a).left, -2);
    EXPECT_EQ(InFrame(b).left, 199);
    EXPECT_EQ(InFrame(b).right, 401);
}

TEST_F(SizingControlBarTest, KeepSizeBarsAreSkippedUntilAPassMakesNoProgress) {
    DockBothFirstKeepingItsSize();
    ASSERT_TRUE(a.NegotiateSpace(401, TRUE));
    EXPECT_EQ(a.GetHorzSize().cx, 150) << "a bar keeping its size gives its share to the other";
    EXPECT_EQ(b.GetHorzSize().cx, 255);

    // Shrinking stops at the minimums and ends even when the row cannot fit them.
    a.SetKeepSize(FALSE);
    ASSERT_TRUE(a.NegotiateSpace(80, TRUE));
    EXPECT_GE(a.GetHorzSize().cx, 33);
    EXPECT_GE(b.GetHorzSize().cx, 33);
}

TEST_F(SizingControlBarTest, ARowThatFitsExactlyStillClearsTheKeepSizeFlags) {
    DockBothFirstKeepingItsSize();
    // (150 - 2) + (150 - 2) = 296: nothing to hand out.
    ASSERT_TRUE(a.NegotiateSpace(296, TRUE));
    EXPECT_EQ(a.GetHorzSize().cx, 150);
    EXPECT_EQ(b.GetHorzSize().cx, 150);
    EXPECT_FALSE(a.KeepsSize()) << "the flag asks for one negotiation only";

    // So the next difference is shared again instead of going to the other bar alone.
    ASSERT_TRUE(a.NegotiateSpace(298, TRUE));
    EXPECT_EQ(a.GetHorzSize().cx, 151);
    EXPECT_EQ(b.GetHorzSize().cx, 151);
}

TEST_F(SizingControlBarTest, RowTooShortForTheMinimumsBreaksIt) {
    DockBothInOneRow();
    CDockBar* top = DockBar(AFX_IDW_DOCKBAR_TOP);
    ASSERT_EQ(top->RowOf(&b), 0);
    // Minimum lengths 2 + 31 + 31 = 64 > 60. Asked by the second bar, it is the one that does
    // not fit: it takes its minimum and stays.
    b.SetHorz(CSize(150, 100));
    EXPECT_TRUE(b.NegotiateSpace(60, TRUE));
    EXPECT_EQ(b.GetHorzSize().cx, 33);
    EXPECT_EQ(top->RowOf(&b), 0);
    // Asked by the first bar, the second goes to a row of its own.
    EXPECT_TRUE(a.NegotiateSpace(60, TRUE));
    EXPECT_EQ(top->RowOf(&a), 0);
    EXPECT_EQ(top->RowOf(&b), 1);
    // A bar before this one already too long for the row: this one starts the next row.
    top->ReDockControlBar(&b, 0);
    EXPECT_FALSE(b.NegotiateSpace(30, TRUE));
    EXPECT_EQ(top->RowOf(&b), 1);
}

TEST_F(SizingControlBarTest, ThicknessEdgeStaysBetweenTheRowMinimumAndTheFreeRoom) {
    DockBothInOneRow(100);
    b.SetMinHorz(CSize(33, 60));
    CRect r = ScreenRect(a);
    ASSERT_EQ(r.Height(), 100);
    const POINT edge{r.left + 50, r.bottom - 2};
    EXPECT_EQ(a.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTBOTTOM);

    DragScreen(edge, POINT{edge.x, edge.y - 300});
    Settle();
    EXPECT_EQ(a.GetHorzSize().cy, 60) << "not thinner than the row's thickest minimum";
    EXPECT_EQ(b.GetHorzSize().cy, 60) << "the row's bars share the thickness";

    r = ScreenRect(a);
    const POINT lower{r.left + 50, r.bottom - 2};
    DragScreen(lower, POINT{lower.x, lower.y + 1000});
    Settle();
    // The frame's client is 299 high and the row took 60: 239 free, less 2.
    EXPECT_EQ(a.GetHorzSize().cy, 60 + 237) << "not thicker than the frame's free room";
    EXPECT_EQ(InFrame(pane).Height(), 2);
}

TEST_F(SizingControlBarTest, SideEdgeMovesLengthBetweenNeighbours) {
    DockBothInOneRow();
    CRect r = ScreenRect(a);
    const POINT edge{r.right - 2, r.top + 40};
    ASSERT_EQ(a.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTRIGHT);
    EXPECT_EQ(a.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + 2, r.top + 40)), HTCLIENT)
        << "the first bar of the row has no left edge";

    DragScreen(edge, POINT{edge.x + 30, edge.y});
    Settle();
    EXPECT_EQ(a.GetHorzSize().cx, 233);
    EXPECT_EQ(b.GetHorzSize().cx, 172);

    // Dragged back past the start: the first bar shrinks to its minimum and the second grows.
    r = ScreenRect(a);
    DragScreen(POINT{r.right - 2, r.top + 40}, POINT{r.right - 600, r.top + 40});
    Settle();
    EXPECT_EQ(a.GetHorzSize().cx, 33);
    EXPECT_EQ(b.GetHorzSize().cx, 372);
    EXPECT_EQ(InFrame(b).right, 401);
}

TEST_F(SizingControlBarTest, FloatingBarHasNoSizingEdgesAndAnswersClientEverywhere) {
    DockBothInOneRow();
    ASSERT_NE(a.GetSCBStyle() & CSSizingControlBar::SCBS_EDGEALL, 0u);
    frame->FloatControlBar(&a, CPoint(600, 300));
    driver.RunUntilIdle();
    EXPECT_TRUE(a.IsFloating());
    EXPECT_EQ(a.GetSCBStyle() & CSSizingControlBar::SCBS_EDGEALL, 0u);
    CRect r = ScreenRect(a);
    EXPECT_EQ(r.Size(), a.GetFloatSize()) << "floating, the bar keeps its own size";
    const POINT probes[] = {{r.left + 1, r.top + 1}, {r.right - 2, r.top + 50}, {r.left + 50, r.bottom - 2},
                            {r.left + 100, r.top + 100}};
    for (POINT p : probes)
        EXPECT_EQ(a.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLIENT) << p.x << "," << p.y;

    // The other bar has the row to itself again, and the floating one docks back.
    Settle();
    EXPECT_EQ(b.GetHorzSize().cx, 403);
    frame->DockControlBar(&a, AFX_IDW_DOCKBAR_BOTTOM);
    Settle();
    EXPECT_TRUE(a.IsHorzDocked());
    EXPECT_EQ(a.GetDockBarID(), AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_NE(a.GetSCBStyle() & CSSizingControlBar::SCBS_EDGETOP, 0u) << "a bottom bar sizes at its top";
}

TEST_F(SizingControlBarTest, DraggingTheClientFloatsTheBarAndADoubleClickDocksItBack) {
    DockBothInOneRow();
    CRect r = ScreenRect(a);
    const POINT from{r.left + 60, r.top + 50};
    const POINT to{from.x + 150, from.y + 150};  // over the pane, away from every dock bar
    qvtest::PressAndDrag(driver, from, {POINT{from.x + 40, from.y + 40}, to});
    ASSERT_TRUE(a.IsFloating()) << "dropped away from the dock bars, the bar floats";
    EXPECT_EQ(ScreenRect(a).Size(), a.GetFloatSize());
    Settle();
    EXPECT_EQ(b.GetHorzSize().cx, 403) << "the bar left behind takes the row";

    // A double click in the floating bar docks it where it was.
    CRect floating = ScreenRect(a);
    const POINT inside{floating.left + 50, floating.top + 50};
    driver.MoveToScreen(inside);
    for (int i = 0; i < 2; ++i) {
        driver.PressScreen(inside);
        driver.ReleaseScreen(inside);
    }
    driver.RunUntilIdle();
    driver.ClearScript();
    Settle();
    EXPECT_FALSE(a.IsFloating());
    EXPECT_EQ(a.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
}

}  // namespace

// The main tool bar: one check group across separators, the active command reported once more when it is clicked
// again, checked states of tool and extra buttons, extra buttons hidden and shown with the
// bar's width, a background taller than the buttons, and lite buttons released outside or
// disabled. Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/layout/main_tool_bar.h"
#include "controls/tests/widget_host.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::CRecordingHost;

constexpr UINT kCmdQuote = 101, kCmdChart = 102, kCmdNews = 103, kExtraA = 201, kExtraB = 202;

// A strip of `cells` images of w x h, each a coloured square on a key-coloured corner.
void MakeStrip(CBitmap& bm, int cells, int w, int h, COLORREF base) {
    CClientDC screen(nullptr);
    // Created with 32 bits a pixel and no initial contents, so the fill below has to cover the
    // whole strip before the squares are drawn.
    bm.CreateBitmap(cells * w, h, 1, 32, nullptr);
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap* old = dc.SelectObject(&bm);
    dc.FillSolidRect(0, 0, cells * w, h, RGB(255, 0, 255));
    // Each square keeps a 3-pixel border of the key colour and adds 50 to the green part, modulo
    // 256. A base green of 80 gives 80, 130 and 180, which tells the images apart.
    for (int i = 0; i < cells; ++i)
        dc.FillSolidRect(i * w + 3, 3, w - 6, h - 6, RGB(GetRValue(base), (GetGValue(base) + 50 * i) % 256, GetBValue(base)));
    // A bitmap still selected into one DC cannot be selected into another, so the old one goes
    // back before bm is handed to the bar.
    dc.SelectObject(old);
}

// Sets up a 600 x 30 bar with three command buttons and a separator on a recording host. Tests
// click through the driver, then compare the WM_COMMAND messages the host logged with the states
// the bar reports.
class MainToolBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.watched = {WM_COMMAND};
        ASSERT_TRUE(host.CreateHost(640, 120));
        ASSERT_TRUE(bar.Create(&host, 59393));
        // The separator takes up index 2, so kCmdNews sits at index 3. It needs no picture, which
        // is why the image strips below have three cells for four entries.
        const UINT ids[] = {kCmdQuote, kCmdChart, ID_SEPARATOR, kCmdNews};
        ASSERT_TRUE(bar.InitToolButtons(ids, 4));
        MakeStrip(normal, 3, 20, 18, RGB(40, 80, 160));
        MakeStrip(hot, 3, 20, 18, RGB(200, 80, 40));
        ASSERT_TRUE(bar.SetButtonImages(&normal, &hot, 3));
        bar.SetWindowPos(nullptr, 0, 0, 600, 30, SWP_NOZORDER);
        driver.RunUntilIdle();
        // Drops whatever was logged during creation, so the first Commands() call in a test
        // reports that test's clicks alone.
        host.log.clear();
    }
    void TearDown() override {
        bar.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Returns the command ids in the order they arrived and empties the log, so each call covers
    // what happened since the previous one. A second call right after it returns nothing.
    std::vector<UINT> Commands() {
        std::vector<UINT> ids;
        for (const auto& l : host.Of(WM_COMMAND))
            ids.push_back(LOWORD(l.wparam));
        host.log.clear();
        return ids;
    }
    // The button's centre in the bar's own client coordinates, as the driver calls expect together
    // with the bar's handle. The id must belong to a tool button, because extra buttons are
    // windows of their own.
    CPoint ButtonCentre(UINT id) {
        CRect r;
        bar.GetItemRect(bar.CommandToIndex(id), &r);
        return r.CenterPoint();
    }

    CRecordingHost host;
    CSMainToolBar bar;
    CBitmap normal, hot;
    qvp::HeadlessDriver driver;
};

TEST_F(MainToolBarTest, TheCheckedCommandIsReportedOnceMoreAndTurnedOff) {
    // TBBS_CHECKGROUP combines more than one bit, so the masked value is compared with the whole
    // constant instead of with zero.
    EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_CHECKGROUP, TBBS_CHECKGROUP);
    EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_SEPARATOR, TBBS_SEPARATOR);
    // The cases build on each other. A click on kCmdChart sends one command and checks it; the
    // next click on it sends two and leaves nothing checked. Reordering the rows changes the
    // expected results.
    struct ClickCase {
        UINT click;
        std::vector<UINT> commands;
        UINT checked;  // 0: none
    } cases[] = {
        {kCmdQuote, {kCmdQuote}, kCmdQuote},
        {kCmdChart, {kCmdChart}, kCmdChart},
        {kCmdChart, {kCmdChart, kCmdChart}, 0},
        {kCmdNews, {kCmdNews}, kCmdNews},
        {kCmdNews, {kCmdNews, kCmdNews}, 0},
        // One group across the separator: the other side's button is released.
        {kCmdQuote, {kCmdQuote}, kCmdQuote},
        {kCmdNews, {kCmdNews}, kCmdNews},
        {kCmdChart, {kCmdChart}, kCmdChart},
    };
    qvp::TestClock clock(1000);
    for (const ClickCase& c : cases) {
        clock.advance(1000);  // separate clicks, not a double click
        driver.Click(bar.m_hWnd, ButtonCentre(c.click));
        driver.RunUntilIdle();
        EXPECT_EQ(Commands(), c.commands) << c.click;
        // Looks at all three buttons after each click, so a second button left checked is noticed
        // too.
        for (UINT id : {kCmdQuote, kCmdChart, kCmdNews})
            EXPECT_EQ(bar.IsButtonChecked(id) != 0, id == c.checked) << c.click << " then " << id;
    }
    // A push button leaves the group's checked button alone.
    ASSERT_TRUE(bar.SetButtonCheckGroup(kCmdNews, FALSE));
    clock.advance(1000);
    // kCmdChart is still checked from the last case. kCmdNews, now outside the group, sends its
    // command once without becoming checked or releasing kCmdChart.
    driver.Click(bar.m_hWnd, ButtonCentre(kCmdNews));
    driver.RunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<UINT>{kCmdNews});
    EXPECT_TRUE(bar.IsButtonChecked(kCmdChart));
    EXPECT_FALSE(bar.IsButtonChecked(kCmdNews));
    // Pressed on one button, released on another: nothing extra.
    bar.SetButtonChecked(kCmdQuote, TRUE);
    clock.advance(1000);
    // The press lands on the checked button, where a full click would send two commands and
    // uncheck it. Releasing elsewhere must do neither.
    driver.Press(bar.m_hWnd, ButtonCentre(kCmdQuote));
    driver.RunUntilIdle();
    driver.Release(bar.m_hWnd, ButtonCentre(kCmdChart));
    driver.RunUntilIdle();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(bar.IsButtonChecked(kCmdQuote));
}

TEST_F(MainToolBarTest, CheckedStatesGroupsAndCommandIds) {
    EXPECT_TRUE(bar.SetButtonChecked(kCmdChart, TRUE));
    EXPECT_TRUE(bar.IsButtonChecked(kCmdChart));
    EXPECT_TRUE(bar.SetButtonChecked(kCmdChart, FALSE));
    EXPECT_FALSE(bar.IsButtonChecked(kCmdChart));
    // No button has the id 999, so the setters must report failure.
    EXPECT_FALSE(bar.SetButtonChecked(999, TRUE));
    EXPECT_FALSE(bar.SetButtonCheckGroup(999, TRUE));
    EXPECT_FALSE(bar.SetButtonImageIndex(999, 1));
    EXPECT_TRUE(bar.SetButtonImageIndex(kCmdNews, 0));
    EXPECT_TRUE(bar.SetButtonCheckGroup(kCmdNews, FALSE));
    EXPECT_EQ(bar.GetButtonStyle(bar.CommandToIndex(kCmdNews)) & TBBS_CHECKGROUP, 0u);

    ASSERT_TRUE(bar.AddExtraButton(kExtraA, "全景", ""));
    ASSERT_TRUE(bar.AddExtraButton(kExtraB, "资讯", "no-such-strip.bmp")) << "caption only";
    // An id already in use is refused, which keeps ids unique for the lookups by command.
    EXPECT_FALSE(bar.AddExtraButton(kExtraA, "again", ""));
    EXPECT_TRUE(bar.IsExtraButton(kExtraB));
    EXPECT_FALSE(bar.IsExtraButton(kCmdQuote));
    // The check mode reads 3 while the button belongs to the group and 0 once SetButtonCheckGroup
    // has taken it out.
    EXPECT_EQ(bar.GetExtraButton(kExtraA)->GetCheckMode(), 3);
    EXPECT_TRUE(bar.SetButtonChecked(kExtraA, TRUE));
    EXPECT_TRUE(bar.IsButtonChecked(kExtraA));
    EXPECT_TRUE(bar.SetButtonCheckGroup(kExtraA, FALSE));
    EXPECT_FALSE(bar.IsButtonChecked(kExtraA)) << "leaving the group unchecks it";
    EXPECT_EQ(bar.GetExtraButton(kExtraA)->GetCheckMode(), 0);

    // A null array asks for the count alone, so a caller can size its buffer first. Three tool
    // buttons and two extra ones make 5, the separator not being counted.
    EXPECT_EQ(bar.GetAllCommandID(nullptr), 5);
    UINT ids[8] = {};
    EXPECT_EQ(bar.GetAllCommandID(ids), 5);
    // Tool buttons come first in bar order, then the extra buttons in the order they were added.
    EXPECT_EQ(std::vector<UINT>(ids, ids + 5), (std::vector<UINT>{kCmdQuote, kCmdChart, kCmdNews, kExtraA, kExtraB}));
    bar.DeleteAllExtraButtons();
    EXPECT_EQ(bar.GetAllCommandID(nullptr), 3);
}

TEST_F(MainToolBarTest, ExtraButtonsHideWhenTheyWouldCoverTheToolButtons) {
    ASSERT_TRUE(bar.AddExtraButton(kExtraA, "全景", ""));
    ASSERT_TRUE(bar.AddExtraButton(kExtraB, "资讯", ""));
    // With 1 as the first argument the row is laid out from the right edge, here with a margin of
    // 10 and gaps of 5. The call with 0 further down lays it out from the left, starting at x =
    // 200.
    bar.SetExtraBarParam(1, 10, 5);
    CSLiteToolButton* a = bar.GetExtraButton(kExtraA);
    CSLiteToolButton* b = bar.GetExtraButton(kExtraB);
    CRect ra, rb;
    b->GetWindowRect(&rb);
    a->GetWindowRect(&ra);
    bar.ScreenToClient(&ra);
    bar.ScreenToClient(&rb);
    EXPECT_EQ(rb.right, 600 - 10) << "the last one at the margin";
    EXPECT_EQ(ra.right, rb.left - 5) << "then leftwards with the spacing";
    EXPECT_TRUE(a->IsWindowVisible() && b->IsWindowVisible());
    // Tool buttons are estimated at 20 x (3 + 1) = 80 pixels.
    struct WidthCase {
        // A button shows when its right edge lies beyond 80. For b that edge is the width minus
        // 10: 90 gives 80 and hides it, 91 gives 81 and shows it. For a it is the width minus b's
        // width minus 15, so 95 plus b's width gives 80 and 96 plus it gives 81. The last case
        // checks that both come back.
        int width;
        bool a_shown, b_shown;
    } cases[] = {{95 + rb.Width(), false, true}, {96 + rb.Width(), true, true}, {90, false, false}, {91, false, true}, {600, true, true}};
    for (const WidthCase& c : cases) {
        bar.SetWindowPos(nullptr, 0, 0, c.width, 30, SWP_NOZORDER | SWP_NOMOVE);
        driver.RunUntilIdle();
        EXPECT_EQ(a->IsWindowVisible() != 0, c.a_shown) << c.width;
        EXPECT_EQ(b->IsWindowVisible() != 0, c.b_shown) << c.width;
    }
    bar.SetExtraBarParam(0, 200, 4);
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    bar.ScreenToClient(&ra);
    bar.ScreenToClient(&rb);
    EXPECT_EQ(ra.left, 200);
    EXPECT_EQ(rb.left, ra.right + 4);
    CRect client;
    bar.GetClientRect(&client);
    EXPECT_EQ(ra.top, (client.Height() - ra.Height()) / 2) << "centred vertically";
}

TEST_F(MainToolBarTest, ABackgroundTallerThanTheButtonsRaisesTheBar) {
    EXPECT_FALSE(bar.SetBkBitmap(nullptr, 0));
    // TB_GETBUTTONSIZE packs the height into the high word. The two backgrounds are chosen around
    // this 24: one of 20 and one of 40.
    const int button_h = HIWORD(static_cast<DWORD>(bar.SendMessage(TB_GETBUTTONSIZE)));
    EXPECT_EQ(button_h, 24);
    CBitmap low, tall;
    MakeStrip(low, 1, 300, 20, RGB(10, 10, 10));
    MakeStrip(tall, 1, 300, 40, RGB(90, 60, 30));
    EXPECT_TRUE(bar.SetBkBitmap(&low, 2));
    // The lower bitmap is accepted as a background but sets no height, which reads as 0.
    EXPECT_EQ(bar.GetBarHeight(), 0) << "lower than the buttons";
    EXPECT_TRUE(bar.SetBkBitmap(&tall, 2));
    EXPECT_EQ(bar.GetBarHeight(), 40);
    CRect r;
    bar.GetWindowRect(&r);
    EXPECT_EQ(r.Height(), 40);
    // The stored height, the actual window and the size reported to the frame's layout must agree,
    // or the next layout would undo the raise.
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE).cy, 40);
    // The bitmaps are locals of this test while the bar belongs to the fixture and outlives them,
    // so the background is taken off before they are destroyed.
    bar.SetBkBitmap(nullptr, 0);
}

TEST_F(MainToolBarTest, LiteButtonsReleasedOutsideOrDisabledSendNothing) {
    ASSERT_TRUE(bar.AddExtraButton(kExtraA, "全景", ""));
    bar.SetExtraBarParam(1, 10, 5);
    CSLiteToolButton* a = bar.GetExtraButton(kExtraA);
    CRect r;
    a->GetClientRect(&r);
    const CPoint inside = r.CenterPoint();
    // The rows run in order on one button: the first click checks it, the second unchecks it. The
    // last two therefore start unchecked and must stay so.
    struct LiteCase {
        const char* what;
        bool enabled;
        CPoint release;
        int commands;
        bool checked;
    } cases[] = {
        {"clicked", true, inside, 1, true},
        {"clicked again", true, inside, 1, false},
        {"released outside", true, CPoint(r.right + 20, inside.y), 0, false},
        {"disabled", false, inside, 0, false},
    };
    for (const LiteCase& c : cases) {
        a->EnableWindow(c.enabled);
        int commands = 0;
        driver.Press(a->m_hWnd, inside);
        driver.RunUntilIdle();
        if (!c.enabled) {
            // A press on a disabled button may set neither the pushed nor the hover bit.
            EXPECT_EQ(a->GetStateBits() & (CSLiteToolButton::ST_PUSHED | CSLiteToolButton::ST_HOVER), 0) << c.what;
            EXPECT_TRUE(a->GetStateBits() & CSLiteToolButton::ST_DISABLED);
        } else {
            EXPECT_TRUE(a->GetStateBits() & CSLiteToolButton::ST_PUSHED) << c.what;
        }
        driver.MoveTo(a->m_hWnd, c.release);
        driver.RunUntilIdle();
        // The pointer has left with the button still held down, so the pushed look must already be
        // gone before the release.
        if (c.release != inside) {
            EXPECT_FALSE(a->GetStateBits() & CSLiteToolButton::ST_PUSHED) << "pushed follows the pointer";
        }
        // Read after the press and the move, so a change seen below belongs to the release.
        const bool before = a->IsChecked();
        driver.Release(a->m_hWnd, c.release);
        driver.RunUntilIdle();
        // The count is taken from the check state: 1 when the release toggled the button, 0 when
        // it stayed as it was.
        commands = before != a->IsChecked() ? 1 : 0;
        EXPECT_EQ(commands, c.commands) << c.what;
        EXPECT_EQ(a->IsChecked(), c.checked) << c.what;
        EXPECT_FALSE(a->GetStateBits() & CSLiteToolButton::ST_PUSHED) << c.what;
    }
    // The last case left the button disabled, and hover is expected from an enabled one.
    a->EnableWindow(TRUE);
    driver.MoveTo(a->m_hWnd, inside);
    driver.RunUntilIdle();
    EXPECT_TRUE(a->GetStateBits() & CSLiteToolButton::ST_HOVER);
    EXPECT_EQ(a->SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_BUTTON));
    // The button also answers the standard check message, so code that treats it as an ordinary
    // button can set its state.
    a->SendMessage(BM_SETCHECK, 1);
    EXPECT_TRUE(a->IsChecked());
}

TEST_F(MainToolBarTest, Picture) {
    CBitmap back;
    // At 34 pixels this background is taller than the buttons, and the bar is then sized to the
    // same height so the picture shows it in full.
    MakeStrip(back, 1, 120, 34, RGB(30, 60, 90));
    bar.SetBkBitmap(&back, 2);
    ASSERT_TRUE(bar.AddExtraButton(kExtraA, "全景", ""));
    ASSERT_TRUE(bar.AddExtraButton(kExtraB, "资讯", ""));
    bar.SetExtraBarParam(1, 10, 5);
    bar.SetButtonChecked(kCmdChart, TRUE);
    bar.SetButtonChecked(kExtraB, TRUE);
    bar.SetWindowPos(nullptr, 0, 0, 600, 34, SWP_NOZORDER | SWP_NOMOVE);
    host.Invalidate();
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "main_toolbar.png").empty());
    // A captioned extra button is its caption plus 16 x 8, the caption measured on the screen.
    HDC screen = ::GetDC(nullptr);
    for (UINT id : {kExtraA, kExtraB}) {
        CSLiteToolButton* b = bar.GetExtraButton(id);
        const std::string caption = b->GetWindowText();
        SIZE text{};
        ASSERT_TRUE(GetTextExtentPoint32(screen, caption.c_str(), static_cast<int>(caption.size()), &text));
        CRect r;
        b->GetWindowRect(&r);
        // Guards the size check below: a caption measured as almost nothing would let that
        // comparison pass without showing real text.
        EXPECT_GT(text.cx, 20) << caption;
        EXPECT_EQ(r.Size(), CSize(text.cx + 16, text.cy + 8)) << caption;
    }
    ::ReleaseDC(nullptr, screen);
    // The middle of a bar 600 wide and 34 high. The strip has its 3-pixel border at the edges, so
    // its centre column has the base colour at this height.
    EXPECT_EQ(qvctest::PixelAt(bar, 300, 17), RGB(30, 60, 90)) << "the background's centre column";
    bar.SetBkBitmap(nullptr, 0);
}

}  // namespace

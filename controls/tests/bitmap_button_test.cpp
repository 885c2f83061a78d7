// The bitmap button: the colour fall-back per state, the bitmap of each state (the normal one
// standing in for a missing one), the image and caption sides, the border, loading failures,
// hover from the mouse and the tool tip. bitmap_buttons.png shows the buttons of this library.
#include <gtest/gtest.h>

#include <string>

#include "controls/layout/bitmap_button.h"
#include "controls/layout/connect_flag.h"
#include "controls/layout/skin_button.h"
#include "controls/tests/owner_drawn.h"
#include "controls/tests/skin_fixture.h"
#include "controls/tests/widget_host.h"
#include "platform/controls/resources.h"
#include "platform/controls/tooltip.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"

namespace {

using qvctest::PixelAt;

// A made-up handle that only serves as the key under which the suite registers, finds and later
// removes its bitmaps; no module is loaded for it.
const HINSTANCE kBitmapButtonLibrary = reinterpret_cast<HINSTANCE>(0x7B7B);
// Resource ids of the four state bitmaps. The load tests use 4999 as the id of a missing bitmap,
// so keep it out of this list.
constexpr UINT kButtonNormalId = 4101, kButtonPressedId = 4102, kButtonHoverId = 4103, kButtonDisabledId = 4104;
constexpr COLORREF kButtonSeeThrough = RGB(255, 0, 255);
// Four different inks, so that one sampled pixel inside the image tells which bitmap was drawn.
constexpr COLORREF kButtonNormalInk = RGB(0, 160, 0), kButtonPressedInk = RGB(0, 0, 200), kButtonHoverInk = RGB(230, 200, 0),
                   kButtonDisabledInk = RGB(128, 128, 128);
constexpr COLORREF kButtonRed = RGB(220, 0, 0), kButtonBlue = RGB(0, 0, 220);
// Marks a state that has no colour of its own and must fall back to another.
constexpr COLORREF kButtonUnset = CSBitmapButton::kUnset;

// A 20 x 20 square of `ink` in a 3-pixel frame of the see-through colour.
std::string FramedSquare(COLORREF ink) {
    return qvtest::BmpFile(20, 20, [ink](int x, int y) {
        // The ink covers 3 to 16 in both directions, 14 x 14 pixels, so image point (10, 10) is
        // ink and (1, 1) is see-through.
        return x < 3 || y < 3 || x >= 17 || y >= 17 ? kButtonSeeThrough : ink;
    });
}

// Opens the protected state to the tests.
class ProbeButton : public CSBitmapButton {
public:
    using CSBitmapButton::m_bHover;
    using CSBitmapButton::m_bitmaps;
};

// The bitmaps are registered once for the whole suite, while each test gets its own host window
// and driver. Buttons are locals of the test bodies, so they are gone before TearDown destroys the
// host.
class BitmapButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qvp::RegisterResourceImage(kBitmapButtonLibrary, "BITMAP", kButtonNormalId, FramedSquare(kButtonNormalInk));
        qvp::RegisterResourceImage(kBitmapButtonLibrary, "BITMAP", kButtonPressedId, FramedSquare(kButtonPressedInk));
        qvp::RegisterResourceImage(kBitmapButtonLibrary, "BITMAP", kButtonHoverId, FramedSquare(kButtonHoverInk));
        qvp::RegisterResourceImage(kBitmapButtonLibrary, "BITMAP", kButtonDisabledId, FramedSquare(kButtonDisabledInk));
        // The library joins the resource search here, which lets the buttons load by id alone.
        // TearDownTestSuite takes it out of the search before dropping its resources.
        qvp::AddResourceLibrary(kBitmapButtonLibrary);
    }
    static void TearDownTestSuite() {
        qvp::RemoveResourceLibrary(kBitmapButtonLibrary);
        qvp::UnregisterResources(kBitmapButtonLibrary);
    }
    // The assertion is fatal: without a host window the test body is skipped, since the buttons
    // need a parent.
    void SetUp() override { ASSERT_TRUE(host.CreateHost(400, 200)); }
    void TearDown() override {
        host.DestroyWindow();
        // Handles what the destruction left in the message queue, so nothing is pending when the
        // next test starts.
        driver.RunUntilIdle();
    }

    using Drawn = qvctest::OwnerDrawn;
    // Draws the button for the given ODS_ flags into `out`, so a state can be tested without
    // pressing or disabling the window.
    static void DrawInto(CSBitmapButton& button, UINT state, Drawn& out) { qvctest::DrawOwnerDrawn(button, state, out); }

    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
};

// Draws ten combinations of colours, state and hover, and samples three points in each. The
// buttons are 100 x 24 with the 20-pixel image at the right, so the image covers x 80 to 99 and y
// 0 to 19.
TEST_F(BitmapButtonTest, EachStateTakesItsColoursAndBitmapWithFallBacks) {
    struct StateCase {
        const char* name;
        bool colours_set;  // SetBkColor(red, unset, blue, unset) or nothing set
        UINT state;
        bool hover;
        COLORREF back, ink;
    };
    // Pressed and disabled win over hover when the bitmap is chosen. With colours set, pressed
    // while hovering has no colour of its own and takes the normal red, not the hover blue; with
    // system colours the same state takes the highlight colour.
    const StateCase cases[] = {
        {"normal", true, 0, false, kButtonRed, kButtonNormalInk},
        {"pressed", true, ODS_SELECTED, false, kButtonRed, kButtonPressedInk},
        {"hover", true, 0, true, kButtonBlue, kButtonHoverInk},
        {"disabled without its bitmap", true, ODS_DISABLED, false, kButtonRed, kButtonNormalInk},
        {"pressed while hovering", true, ODS_SELECTED, true, kButtonRed, kButtonPressedInk},
        {"disabled while hovering", true, ODS_DISABLED, true, kButtonRed, kButtonNormalInk},
        {"system normal", false, 0, false, GetSysColor(COLOR_BTNFACE), kButtonNormalInk},
        {"system hover", false, 0, true, GetSysColor(COLOR_BTNHIGHLIGHT), kButtonHoverInk},
        {"system pressed while hovering", false, ODS_SELECTED, true, GetSysColor(COLOR_BTNHIGHLIGHT), kButtonPressedInk},
        {"system disabled", false, ODS_DISABLED, false, GetSysColor(COLOR_BTNFACE), kButtonNormalInk},
    };
    for (const StateCase& c : cases) {
        // A new button for each case: the system cases need one on which no colour was ever set.
        ProbeButton button;
        ASSERT_TRUE(button.Create(7, CRect(10, 10, 110, 34), &host));
        // The 0 leaves out the disabled bitmap. The load still succeeds, and the disabled cases
        // expect the normal ink in its place.
        ASSERT_TRUE(button.LoadBitmaps(kButtonNormalId, kButtonPressedId, kButtonHoverId, 0));
        if (c.colours_set)
            button.SetBkColor(kButtonRed, kButtonUnset, kButtonBlue, kButtonUnset);
        // Sets the hover flag directly, as no mouse moves in this test; pressed and disabled come
        // in through the drawing state instead.
        button.m_bHover = c.hover;
        Drawn drawn;
        DrawInto(button, c.state, drawn);
        // Point (2, 20) lies left of the image and below it, so it shows the plain background.
        EXPECT_EQ(drawn.at(2, 20), c.back) << c.name;
        // The image sits at the right by default; its see-through frame shows the background.
        EXPECT_EQ(drawn.at(90, 10), c.ink) << c.name;
        // Point (81, 1) is image point (1, 1), inside the see-through frame. A bitmap drawn
        // without its mask would show the frame colour here.
        EXPECT_EQ(drawn.at(81, 1), c.back) << c.name;
    }
}

// Leaves different states unset for the border and the text, so the two fall back independently:
// pressed has its own border but the normal text, hover its own text but the normal border.
TEST_F(BitmapButtonTest, BorderAndTextColoursFallBackLikeTheBackground) {
    struct ColourCase {
        const char* name;
        UINT state;
        bool hover;
        COLORREF border, text;
    };
    // Differs from the ink of the normal bitmap, RGB(0, 160, 0), so image pixels cannot pass for
    // the border.
    const COLORREF green = RGB(0, 150, 0);
    const ColourCase cases[] = {
        {"normal", 0, false, kButtonRed, kButtonRed},
        {"pressed", ODS_SELECTED, false, green, kButtonRed},
        {"hover", 0, true, kButtonRed, kButtonBlue},
        {"disabled", ODS_DISABLED, false, kButtonRed, kButtonRed},
    };
    for (const ColourCase& c : cases) {
        ProbeButton button;
        ASSERT_TRUE(button.CreateEx(0, WC_BUTTON, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 34), &host,
                                    8));
        ASSERT_TRUE(button.LoadBitmaps(kButtonNormalId));
        button.SetWindowText("WWWW");
        button.SetBorderColor(kButtonRed, green, kButtonUnset, kButtonUnset);
        button.SetTextColor(kButtonRed, kButtonUnset, kButtonBlue, kButtonUnset);
        button.SetBkColor(RGB(255, 255, 255));
        button.m_bHover = c.hover;
        Drawn drawn;
        DrawInto(button, c.state, drawn);
        // Measured rather than assumed, because the window style includes a border and the edges
        // are sampled in client co-ordinates.
        CRect client;
        button.GetClientRect(&client);
        // The middles of the left and top edges, both clear of the image at the right.
        EXPECT_EQ(drawn.at(0, client.Height() / 2), c.border) << c.name;
        EXPECT_EQ(drawn.at(client.Width() / 2, 0), c.border) << c.name;
        int text_pixels = 0;
        // Counts only inside the edges and left of the image. In the normal case border and text
        // are both red, so counting the border would hide a missing caption. With a client 100
        // wide, x runs from 1 to 77 and the image starts at 80.
        for (int y = 1; y < client.Height() - 1; ++y)
            for (int x = 1; x < client.Width() - 22; ++x)
                text_pixels += drawn.at(x, y) == c.text;
        // Only pixels of the exact text colour count, and smoothed glyph edges are blends, so the
        // test asks for a modest number rather than a full glyph area.
        EXPECT_GT(text_pixels, 10) << c.name;
    }
}

TEST_F(BitmapButtonTest, TheImageSideDecidesWhereTheCaptionGoes) {
    const COLORREF ink = RGB(0, 0, 160);
    struct SideCase {
        CSBitmapButton::TEXT_POSITION position;
        int image_x;                // left edge of the 20-pixel image
        int text_from, text_to;     // the caption's pixels lie within [from, to)
    };
    // The button is 120 wide and the caption keeps 2 pixels from the image. At the left the image
    // ends at x 19 and the caption may start at 22; at the right the image starts at 100 and the
    // caption must end by 97.
    const SideCase cases[] = {
        {CSBitmapButton::IMAGE_LEFT, 0, 22, 120},
        {CSBitmapButton::IMAGE_RIGHT, 100, 0, 98},
    };
    for (const SideCase& c : cases) {
        CSBitmapButton button;
        ASSERT_TRUE(button.Create(9, CRect(10, 10, 130, 34), &host));
        ASSERT_TRUE(button.LoadBitmaps(kButtonNormalId));
        button.SetTextPosition(c.position);
        button.SetTextColor(ink);
        button.SetBkColor(RGB(255, 255, 255));
        button.SetWindowText("上证指数");
        Drawn drawn;
        DrawInto(button, 0, drawn);
        EXPECT_EQ(drawn.at(c.image_x + 10, 10), kButtonNormalInk) << c.position;
        EXPECT_EQ(drawn.at(c.image_x + 10, 21), RGB(255, 255, 255)) << "the image sits at the top";
        // The caption's pixels (smoothed, so any not of the background) outside the image.
        int lo = 1000, hi = -1;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                if ((x < c.image_x || x >= c.image_x + 20) && drawn.at(x, y) != RGB(255, 255, 255))
                    lo = std::min(lo, x), hi = std::max(hi, x);
        // Fatal on purpose, as the limits below mean nothing when no caption pixel was found.
        ASSERT_GE(hi, 0) << "the caption is drawn";
        EXPECT_GE(lo, c.text_from) << c.position;
        EXPECT_LT(hi, c.text_to) << c.position;
        // Left-aligned after the image, or right-aligned before it.
        if (c.position == CSBitmapButton::IMAGE_LEFT)
            EXPECT_LE(lo, 26);
        else
            EXPECT_GE(hi, 92);
    }
}

TEST_F(BitmapButtonTest, TransparentButtonsLeaveTheBackgroundAlone) {
    CSBitmapButton button;
    ASSERT_TRUE(button.Create(10, CRect(10, 10, 110, 34), &host));
    ASSERT_TRUE(button.LoadBitmaps(kButtonNormalId));
    // A colour is set on purpose: transparency has to win over it.
    button.SetBkColor(kButtonRed);
    button.SetTransparent(TRUE);
    Drawn drawn;
    DrawInto(button, 0, drawn);
    // RGB(1, 2, 3) is what the drawing surface holds where the button paints nothing. It must
    // survive both beside the image and under its see-through frame.
    EXPECT_EQ(drawn.at(2, 20), RGB(1, 2, 3));
    EXPECT_EQ(drawn.at(81, 1), RGB(1, 2, 3));
    EXPECT_EQ(drawn.at(90, 10), kButtonNormalInk);
}

TEST_F(BitmapButtonTest, LoadingNeedsTheNormalBitmapAndEveryOneAskedFor) {
    struct LoadCase {
        UINT normal, pressed, hover, disabled;
        BOOL result;
        bool normal_loaded, pressed_loaded;
    };
    // The normal bitmap is a condition for the rest: when it is missing or its id is 0, the
    // pressed one is not loaded either. An id of 0 for another state means not asked for, while
    // 4999 there fails the load.
    const LoadCase cases[] = {
        {kButtonNormalId, 0, 0, 0, TRUE, true, false},
        {kButtonNormalId, kButtonPressedId, kButtonHoverId, kButtonDisabledId, TRUE, true, true},
        {4999, kButtonPressedId, 0, 0, FALSE, false, false},
        {0, kButtonPressedId, 0, 0, FALSE, false, false},
        {kButtonNormalId, kButtonPressedId, 4999, 0, FALSE, true, true},  // what loaded before the failure stays
        {kButtonNormalId, 0, 0, 4999, FALSE, true, false},
    };
    // One button serves all the cases, so a bitmap left over from an earlier load would show up in
    // the checks.
    ProbeButton button;
    ASSERT_TRUE(button.Create(11, CRect(10, 10, 110, 34), &host));
    for (const LoadCase& c : cases) {
        // Every load starts from nothing: the earlier bitmaps are gone.
        ASSERT_TRUE(button.LoadBitmaps(kButtonNormalId, kButtonPressedId, kButtonHoverId, kButtonDisabledId));
        EXPECT_EQ(button.LoadBitmaps(c.normal, c.pressed, c.hover, c.disabled), c.result) << c.normal << c.hover;
        // The slots of m_bitmaps follow the argument order: 0 normal, 1 pressed, 2 hover, 3
        // disabled.
        EXPECT_EQ(button.m_bitmaps[0].m_hObject != nullptr, c.normal_loaded) << c.normal;
        EXPECT_EQ(button.m_bitmaps[1].m_hObject != nullptr, c.pressed_loaded) << c.normal;
        // The disabled bitmap is expected only when it was asked for and the whole load succeeded;
        // in the last case id 4999 is asked for and the slot stays empty.
        EXPECT_EQ(button.m_bitmaps[3].m_hObject != nullptr, c.result && c.disabled) << c.normal;
    }
    // By name, as the resource search finds it.
    EXPECT_TRUE(button.LoadBitmaps(MAKEINTRESOURCE(kButtonNormalId), nullptr, MAKEINTRESOURCE(kButtonHoverId), nullptr));
    EXPECT_TRUE(button.m_bitmaps[2].m_hObject);
}

TEST_F(BitmapButtonTest, TheMouseOverTheButtonShowsTheHoverStateUntilItLeaves) {
    CSBitmapButton button;
    ASSERT_TRUE(button.Create(12, CRect(10, 10, 110, 34), &host));
    ASSERT_TRUE(button.LoadBitmaps(kButtonNormalId, kButtonPressedId, kButtonHoverId));
    button.SetBkColor(kButtonRed, kButtonUnset, kButtonBlue);
    // Painting happens while the driver runs the queue, so each check of window pixels comes after
    // a run until idle.
    button.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(button, 2, 20), kButtonRed);
    EXPECT_EQ(PixelAt(button, 90, 10), kButtonNormalInk);
    // The point is in the button's client co-ordinates and lies away from both sampled pixels.
    driver.MoveTo(button.m_hWnd, POINT{40, 12});
    driver.RunUntilIdle();
    EXPECT_TRUE(button.IsHover());
    EXPECT_EQ(PixelAt(button, 2, 20), kButtonBlue);
    EXPECT_EQ(PixelAt(button, 90, 10), kButtonHoverInk);
    // Inside the 400 x 200 host but outside the button at (10, 10)-(110, 34), so the mouse leaves
    // the button and the hover state has to end.
    driver.MoveTo(host.m_hWnd, POINT{300, 150});
    driver.RunUntilIdle();
    EXPECT_FALSE(button.IsHover());
    EXPECT_EQ(PixelAt(button, 2, 20), kButtonRed);
    // A disabled button shows the normal bitmap on the disabled colour.
    button.SetBkColor(kButtonRed, kButtonUnset, kButtonBlue, RGB(200, 200, 200));
    button.EnableWindow(FALSE);
    driver.RunUntilIdle();
    // Asks for a fresh paint once the change to disabled has been handled, so the pixels read
    // below were drawn in that state.
    button.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(button, 2, 20), RGB(200, 200, 200));
    EXPECT_EQ(PixelAt(button, 90, 10), kButtonNormalInk);
}

TEST_F(BitmapButtonTest, TheTipIsAToolOfTheButton) {
    CSBitmapButton unmade;
    unmade.SetTip("no window, no tool");  // nothing to add it to
    // Without a window the tip text is dropped and no tool tip control is made.
    EXPECT_EQ(unmade.ToolTip(), nullptr);
    CSBitmapButton button;
    ASSERT_TRUE(button.Create(13, CRect(10, 10, 110, 34), &host));
    ASSERT_NE(button.ToolTip(), nullptr);
    // The control exists as soon as the button is created, but the button becomes its tool only
    // when a tip is set.
    EXPECT_EQ(SendMessage(button.ToolTip(), TTM_GETTOOLCOUNT, 0, 0), 0);
    button.SetTip("行情");
    EXPECT_EQ(SendMessage(button.ToolTip(), TTM_GETTOOLCOUNT, 0, 0), 1);
    char text[32] = {};
    TOOLINFO ti;
    ti.hwnd = button.m_hWnd;
    // With this flag uId holds a window handle rather than a number, so the button's own handle
    // has to be given to find its tool.
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(button.m_hWnd);
    ti.lpszText = text;
    SendMessage(button.ToolTip(), TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::string(text), "行情");
}

// Puts the controls on one host in their different states and saves a picture to look at. The test
// itself checks only that everything is created and the picture is saved.
TEST_F(BitmapButtonTest, PictureOfTheButtons) {
    qvtest::TempFolder folder;
    const std::string strip = folder.path("strip.bmp");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the skin buttons read it.
    std::ofstream(strip, std::ios::binary) << qvtest::BmpFile(48, 24, [](int x, int y) {
        // The strip holds two 24 x 24 cells side by side. x % 24 is the column within a cell, so
        // each cell gets its own 2-pixel see-through frame.
        if (x % 24 < 2 || y < 2 || x % 24 >= 22 || y >= 22)
            return kButtonSeeThrough;
        return x < 24 ? RGB(40, 90, 200) : RGB(240, 140, 0);
    });
    CSBitmapButton plain, left, hovered, disabled, framed;
    struct Made {
        CSBitmapButton* button;
        const char* caption;
        CSBitmapButton::TEXT_POSITION side;
        DWORD style;
    } made[] = {
        {&plain, "普通", CSBitmapButton::IMAGE_RIGHT, 0},
        {&left, "图在左", CSBitmapButton::IMAGE_LEFT, 0},
        {&hovered, "悬停", CSBitmapButton::IMAGE_RIGHT, 0},
        {&disabled, "禁用", CSBitmapButton::IMAGE_LEFT, 0},
        {&framed, "带边框", CSBitmapButton::IMAGE_LEFT, WS_BORDER},
    };
    int y = 10;
    UINT id = 20;  // the parent hands WM_DRAWITEM on by id: one each
    for (const Made& m : made) {
        ASSERT_TRUE(m.button->CreateEx(0, WC_BUTTON, m.caption, WS_CHILD | WS_VISIBLE | m.style,
                                       CRect(10, y, 130, y + 24), &host, id++));
        ASSERT_TRUE(m.button->LoadBitmaps(kButtonNormalId, kButtonPressedId, kButtonHoverId));
        m.button->SetTextPosition(m.side);
        m.button->SetBkColor(RGB(250, 250, 240), kButtonUnset, RGB(210, 230, 255), RGB(220, 220, 220));
        m.button->SetTextColor(RGB(0, 0, 0), kButtonUnset, RGB(0, 0, 200), RGB(140, 140, 140));
        m.button->SetBorderColor(RGB(0, 90, 0));
        // Buttons 24 high at a step of 30 leave gaps of 6; the fifth ends at y 154, inside the
        // host.
        y += 30;
    }
    disabled.EnableWindow(FALSE);
    CSkinButton skin_normal, skin_selected;
    ASSERT_TRUE(skin_normal.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(160, 10, 184, 34), &host, 30));
    ASSERT_TRUE(skin_selected.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(190, 10, 214, 34), &host, 31));
    skin_normal.SetBitmap(strip.c_str(), 1, 2, 0, 1, 1, CLR_DEFAULT);
    skin_selected.SetBitmap(strip.c_str(), 1, 2, 0, 1, 1, CLR_DEFAULT);
    skin_selected.SetSelected(TRUE);
    // The first flag keeps the state it is created with; only the second is given a status.
    CSConnectFlagWnd off, on;
    ASSERT_TRUE(off.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(160, 50, 194, 86), &host, 1));
    ASSERT_TRUE(on.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(200, 50, 234, 86), &host, 2));
    on.SetConnectStatus(CSConnectFlagWnd::CONNECT_ON);
    driver.RunUntilIdle();
    // Hover comes from the real mouse position, so only one button can show it, and the mouse must
    // stay there until the picture is saved.
    driver.MoveTo(hovered.m_hWnd, POINT{30, 12});
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "bitmap_buttons.png").empty());
}

}  // namespace

// The caption's quick bar and tool row: room for one and a half buttons with the overflow popup,
// click reports, the default check style, a release elsewhere, checks that survive resizing,
// background pictures by mode, tips shown after a rest and hidden by a key, and the bitmap
// setters that keep the former picture when the new one cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/controls/tooltip.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "skin/custom_title.h"
#include "skin/internal/mx_custom_nc.h"
#include "skin/tests/skin_test_support.h"

namespace {

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        skintest::Log().clear();
        dir = skintest::UniqueTempDir("skin_rows");
        std::filesystem::create_directories(dir);
        // A picture button of 4 cells 30 x 20, its top-left pixel the key colour.
        picture = dir + "/button.bmp";
        skintest::WriteBmp(picture, 120, 20, 0x2080C0, 0xFF00FF);
    }
    void TearDown() override {
        driver.ClearScript();
        for (HWND w : windows)
            if (IsWindow(w))
                DestroyWindow(w);
        driver.RunUntilIdle();
        std::filesystem::remove_all(dir);
    }
    HWND Themed(CCustomTitle& title, int width) {
        HWND w = skintest::MakeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 100 + width, 500}, "Rows");
        windows.push_back(w);
        EXPECT_EQ(title.SubClassWnd(CWnd::FromHandle(w), 0, 0), 1);
        SendMessage(w, WM_NCACTIVATE, 1, 0);
        SetFocus(w);
        driver.RunUntilIdle();
        return w;
    }
    static POINT Screen(HWND w, const RECT& r) {
        RECT wr;
        GetWindowRect(w, &wr);
        return POINT{wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2};
    }
    // Clicks apart by more than the double-click time, so that each is a press of its own.
    void Click(HWND w, const RECT& r) {
        clock.advance(1000);
        driver.PressScreen(Screen(w, r));
        driver.RunUntilIdle();
        driver.ReleaseScreen(Screen(w, r));
        driver.RunUntilIdle();
    }
    // Click reports (id, lParam) that reached the window's own procedure.
    static std::vector<std::pair<UINT, LPARAM>> Reports() {
        std::vector<std::pair<UINT, LPARAM>> out;
        for (const auto& r : skintest::Log())
            if (r.message == CaptionQuickBarNotify())
                out.emplace_back(static_cast<UINT>(r.wparam), r.lparam);
        return out;
    }

    qvp::HeadlessDriver driver;
    qvp::TestClock clock{50000};
    std::vector<HWND> windows;
    std::string dir, picture;
};

TEST_F(RowsTest, RoomForOneAndAHalfButtonsShowsTheFirstAndTheOverflow) {
    CNQuickBar bar;
    EXPECT_EQ(bar.SetOverflowImages(nullptr, CLR_DEFAULT), 0);
    CCustomTitle probe;
    HWND w = Themed(probe, 600);
    CNQuickBar& quick = probe.Engine()->m_quickBar;
    for (UINT id : {11u, 12u, 13u})
        ASSERT_GE(probe.AddQuickButton(id, "", "tip", picture.c_str()), 0);
    ASSERT_EQ(quick.m_buttons[0]->width, 30);
    // The bar's own layout in an area one and a half buttons wide, then ending at its right.
    const RECT area{200, 4, 200 + 45, 29};
    const RECT taken = quick.Layout(area);
    EXPECT_EQ(quick.m_overflowIndex, 1);
    EXPECT_EQ(quick.m_buttons[0]->rect.right, quick.m_overflowRect.left);
    EXPECT_EQ(quick.m_overflowRect.right, area.right);
    EXPECT_EQ(taken.left, quick.m_buttons[0]->rect.left);
    EXPECT_EQ(quick.m_buttons[1]->rect.right, quick.m_buttons[1]->rect.left);
    ASSERT_TRUE(quick.m_overflowPopup);
    ASSERT_EQ(GetMenuItemCount(quick.m_overflowPopup), 2);
    EXPECT_EQ(GetMenuItemID(quick.m_overflowPopup, 0), 12u);
    EXPECT_EQ(GetMenuItemID(quick.m_overflowPopup, 1), 13u);
    // Too narrow even for one button and the overflow: the overflow alone.
    quick.Layout(RECT{200, 4, 230, 29});
    EXPECT_EQ(quick.m_overflowIndex, 0);

    // Through the caption: a width that leaves the same room, then choosing from the popup.
    probe.Engine()->Layout();
    int width = 0;
    for (int wd = 100; wd < 600 && !width; ++wd) {
        SetWindowPos(w, nullptr, 0, 0, wd, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (quick.m_overflowIndex == 1)
            width = wd;
    }
    ASSERT_GT(width, 0);
    driver.RunUntilIdle();
    skintest::Log().clear();
    driver.Script([&] {
        driver.Key(VK_DOWN);
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    driver.PressScreen(Screen(w, quick.m_overflowRect));
    driver.RunUntilIdle();
    driver.ReleaseScreen(Screen(w, quick.m_overflowRect));
    driver.RunUntilIdle();
    EXPECT_EQ(Reports(), (std::vector<std::pair<UINT, LPARAM>>{{13u, 0}}));
}

TEST_F(RowsTest, QuickButtonsReportWithLParamZeroAndAReleaseElsewhereReportsNothing) {
    CCustomTitle title;
    ASSERT_EQ(title.AddQuickButton(21, "Buy", "Buy it", nullptr), 0);
    ASSERT_EQ(title.AddQuickButton(22, "", "", picture.c_str()), 1);
    EXPECT_EQ(title.AddQuickButton(23, "", "", (dir + "/missing.bmp").c_str()), -1);
    EXPECT_EQ(title.GetQuickButtonCount(), 2);
    HWND w = Themed(title, 900);
    CNQuickBar& quick = title.Engine()->m_quickBar;
    Click(w, quick.m_buttons[0]->rect);
    Click(w, quick.m_buttons[1]->rect);
    EXPECT_EQ(Reports(), (std::vector<std::pair<UINT, LPARAM>>{{21u, 0}, {22u, 0}}));
    // Pressed, dragged off and back on, dragged off, released outside.
    skintest::Log().clear();
    const POINT on = Screen(w, quick.m_buttons[0]->rect);
    const POINT off{on.x, on.y + 200};
    driver.PressScreen(on);
    driver.RunUntilIdle();
    EXPECT_EQ(quick.m_buttons[0]->state, CNQuickBar::kPressed);
    driver.MoveToScreen(off);
    driver.RunUntilIdle();
    EXPECT_EQ(quick.m_buttons[0]->state, CNQuickBar::kNormal);
    driver.MoveToScreen(on);
    driver.RunUntilIdle();
    EXPECT_EQ(quick.m_buttons[0]->state, CNQuickBar::kPressed);
    driver.MoveToScreen(off);
    driver.RunUntilIdle();
    driver.ReleaseScreen(off);
    driver.RunUntilIdle();
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(quick.m_buttons[0]->state, CNQuickBar::kNormal);
    // Deleting.
    EXPECT_EQ(title.DeleteQuickButton(-1), 0);
    EXPECT_EQ(title.DeleteQuickButton(2), 0);
    EXPECT_EQ(title.DeleteQuickButton(0), 1);
    EXPECT_EQ(quick.m_buttons[0]->id, 22u);
    title.RemoveAllQuickButtons();
    EXPECT_EQ(title.GetQuickButtonCount(), 0);
}

TEST_F(RowsTest, ToolButtonsOfTheDefaultStyleCheckUncheckAndReportTheirCheckedBit) {
    CCustomTitle title;
    ASSERT_EQ(title.AddToolButton(31, "Day", "Daily bars", nullptr), 0);
    ASSERT_EQ(title.AddToolButton(32, "", "Weekly", picture.c_str()), 1);
    HWND w = Themed(title, 900);
    CNToolBar& tools = title.Engine()->m_toolBar;
    EXPECT_EQ(tools.m_buttons[0]->style, 7);
    struct Step {
        int button;
        LPARAM reported;
        int checked_31, checked_32;
    };
    const Step steps[] = {{0, 1, 1, 0}, {0, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, 0, 1}, {0, 1, 1, 0}};
    for (const Step& s : steps) {
        skintest::Log().clear();
        Click(w, tools.m_buttons[static_cast<size_t>(s.button)]->rect);
        const UINT id = s.button ? 32u : 31u;
        EXPECT_EQ(Reports(), (std::vector<std::pair<UINT, LPARAM>>{{id, s.reported}})) << s.button;
        EXPECT_EQ(title.IsToolButtonChecked(31), s.checked_31);
        EXPECT_EQ(title.IsToolButtonChecked(32), s.checked_32);
    }
    // A release elsewhere: nothing reported, the button not left pressed.
    skintest::Log().clear();
    const POINT on = Screen(w, tools.m_buttons[1]->rect);
    driver.PressScreen(on);
    driver.RunUntilIdle();
    EXPECT_TRUE(tools.m_buttons[1]->flags & CNToolBar::kPressed);
    driver.MoveToScreen(POINT{on.x, on.y + 150});
    driver.RunUntilIdle();
    driver.ReleaseScreen(POINT{on.x, on.y + 150});
    driver.RunUntilIdle();
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(tools.m_buttons[1]->flags & CNToolBar::kPressed);
    EXPECT_EQ(title.IsToolButtonChecked(31), 1);
    // The check survives resizing and minimising.
    SetWindowPos(w, nullptr, 0, 0, 700, 300, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(w, SW_MINIMIZE);
    driver.RunUntilIdle();
    ShowWindow(w, SW_RESTORE);
    driver.RunUntilIdle();
    EXPECT_EQ(title.IsToolButtonChecked(31), 1);
    EXPECT_GT(tools.m_buttons[0]->rect.right, tools.m_buttons[0]->rect.left);
    // Checking by id, and an id no button has.
    title.CheckToolButton(32);
    EXPECT_EQ(title.IsToolButtonChecked(32), 1);
    EXPECT_EQ(title.IsToolButtonChecked(31), 0);
    title.CheckToolButton(999);
    EXPECT_EQ(title.IsToolButtonChecked(31) + title.IsToolButtonChecked(32), 0);
    EXPECT_EQ(title.IsToolButtonChecked(999), 0);
    // A disabled button ignores checks and clicks.
    tools.m_buttons[0]->flags |= CNToolBar::kDisabled;
    title.CheckToolButton(31);
    EXPECT_EQ(title.IsToolButtonChecked(31), 0);
    skintest::Log().clear();
    Click(w, tools.m_buttons[0]->rect);
    EXPECT_TRUE(Reports().empty());
    title.RemoveAllToolButtons();
    EXPECT_EQ(title.GetToolButtonCount(), 0);
}

TEST_F(RowsTest, ToolRowHeightFollowsTheBackgroundPictureOrTheButtons) {
    CCustomTitle title;
    EXPECT_EQ(title.Engine()->ToolRowHeight(), 0);
    title.AddToolButton(1, "A", "", nullptr);
    EXPECT_EQ(title.Engine()->ToolRowHeight(), 25);
    CBitmap bk;
    bk.CreateBitmap(40, 31, 1, 32, nullptr);
    EXPECT_EQ(title.SetToolBarBkImage(&bk, 2), 1);
    EXPECT_EQ(bk.m_hObject, nullptr) << "the picture is taken from the caller";
    EXPECT_EQ(title.Engine()->ToolRowHeight(), 31);
    title.RemoveAllToolButtons();
    EXPECT_EQ(title.Engine()->ToolRowHeight(), 31) << "a picture keeps the row without buttons";
}

TEST_F(RowsTest, UnreadablePicturesLeaveTheFormerOnesInPlace) {
    CCustomTitle title;
    CBitmap good;
    good.CreateBitmap(40, 20, 1, 32, nullptr);
    HBITMAP kept = static_cast<HBITMAP>(good.m_hObject);
    ASSERT_EQ(title.SetToolBarBkImage(&good, 3), 1);
    CBitmap empty;
    EXPECT_EQ(title.SetToolBarBkImage(&empty, 4), 0);
    CBitmap stale;
    stale.m_hObject = reinterpret_cast<HGDIOBJ>(0x5151);
    EXPECT_EQ(title.SetToolBarBkImage(&stale, 4), 0);
    EXPECT_EQ(title.Engine()->m_toolBar.m_background, kept);
    EXPECT_EQ(title.Engine()->m_toolBar.m_nBkMode, 3);
    CBitmap strip;
    strip.CreateBitmap(80, 64, 1, 32, nullptr);
    ASSERT_EQ(title.SetControlBtnsBitmap(&strip), 1);
    EXPECT_EQ(title.SetControlBtnsBitmap(&stale), 0);
    EXPECT_EQ(title.SetControlBtnsBitmap(nullptr), 0);
    EXPECT_EQ(title.Engine()->m_buttons.m_hStrip, strip.m_hObject);
    EXPECT_EQ(title.Engine()->m_buttons.m_nCellWidth, 20);
    stale.m_hObject = nullptr;
    // Other setters refuse null and empty bitmaps.
    EXPECT_EQ(title.SetSysmenuIcon(nullptr), 0);
    EXPECT_EQ(title.SetSysmenuBitmap(&empty), 0);
    EXPECT_EQ(title.SetMenuBarDownBitmap(&empty), 0);
    EXPECT_EQ(title.SetMenuBarBreakImage(nullptr, CLR_DEFAULT), 0);
    EXPECT_EQ(title.SetQuickBarBreakImage(&empty, CLR_DEFAULT), 0);
    // A set strip survives subclassing (the theme's resource does not replace it).
    Themed(title, 600);
    EXPECT_EQ(title.Engine()->m_buttons.m_hStrip, strip.m_hObject);
    EXPECT_EQ(title.Engine()->m_buttons.m_bOwns, 0);
}

TEST_F(RowsTest, BackgroundModesPlaceThePictureAsTheirRulesSay) {
    // A picture of 4 columns: red, green, blue, white; 10 high.
    HDC mem = CreateCompatibleDC(nullptr);
    struct Case {
        int mode;
        int band_width;
        std::vector<std::pair<int, COLORREF>> expect;  // x in the band -> colour
    };
    const COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), W = RGB(255, 255, 255);
    const Case cases[] = {
        {2, 8, {{0, R}, {1, R}, {2, G}, {5, B}, {7, W}}},           // stretched to the band
        {3, 10, {{0, R}, {5, R}, {6, R}, {7, G}, {8, B}, {9, W}}},  // picture at the right, first column before
        {4, 10, {{0, R}, {1, G}, {2, B}, {3, W}, {9, W}}},          // picture at the left, last column after
        {5, 10, {{0, R}, {1, G}, {2, B}, {7, B}, {8, B}, {9, W}}},  // halves at the ends, middle column between
        {0, 10, {{0, R}, {3, W}}},                                  // copied 1:1
        {1, 10, {{0, R}, {3, W}, {4, R}, {9, G}}},                  // a pattern from the band's left
    };
    for (const Case& c : cases) {
        CNToolBar row;
        HBITMAP pic = CreateBitmap(4, 10, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(mem, pic);
        const COLORREF cols[4] = {R, G, B, W};
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 10; ++y)
                SetPixel(mem, x, y, cols[x]);
        SelectObject(mem, old);
        ASSERT_EQ(row.SetBackground(pic, c.mode), 1);
        HDC target = CreateCompatibleDC(nullptr);
        HBITMAP canvas = CreateBitmap(40, 20, 1, 32, nullptr);
        HGDIOBJ told = SelectObject(target, canvas);
        row.DrawBackground(CDC::FromHandle(target), RECT{5, 2, 5 + c.band_width, 12});
        for (const auto& [x, colour] : c.expect)
            EXPECT_EQ(GetPixel(target, 5 + x, 6), colour) << "mode " << c.mode << " x " << x;
        SelectObject(target, told);
        DeleteObject(canvas);
        DeleteDC(target);
    }
    DeleteDC(mem);
}

TEST_F(RowsTest, ATipShowsAfterARestAndAKeyHidesIt) {
    CCustomTitle title;
    ASSERT_EQ(title.AddQuickButton(41, "Info", "Company information", nullptr), 0);
    HWND w = Themed(title, 900);
    MXCustomNC* e = title.Engine();
    driver.MoveToScreen(Screen(w, e->m_quickBar.m_buttons[0]->rect));
    driver.RunUntilIdle();
    ASSERT_TRUE(e->m_tip);
    EXPECT_EQ(e->m_tipId, 41 + 4096);
    clock.advance(100);
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(e->m_tip)) << "not before the rest";
    clock.advance(1000);
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(e->m_tip));
    driver.Key('A');
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(e->m_tip)) << "a key hides the tip";
    // Off the buttons the tool goes.
    driver.MoveToScreen(Screen(w, e->m_text.m_rect));
    driver.RunUntilIdle();
    EXPECT_EQ(e->m_tipId, -1);
}

TEST_F(RowsTest, TipTextsFitTheNotificationBuffer) {
    // At most 79 bytes, cut between GBK characters, then the terminator.
    struct Case {
        std::string tip;
        size_t copied;
    };
    const std::string ascii100(100, 'x');
    std::string gbk_at_edge(78, 'y');
    gbk_at_edge += "行情";  // the first character takes bytes 78 and 79
    const Case cases[] = {{"short", 5}, {std::string(79, 'z'), 79}, {ascii100, 79}, {gbk_at_edge, 78}, {"", 0}};
    for (const Case& c : cases) {
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        CopyTipText(c.tip, buffer, sizeof buffer);
        EXPECT_EQ(std::strlen(buffer), c.copied) << c.tip;
        EXPECT_EQ(std::string(buffer), c.tip.substr(0, c.copied));
    }
    // Through the window: TTN_GETDISPINFO for a quick button, a tool button and an unknown id.
    CCustomTitle title;
    title.AddQuickButton(51, "Q", ascii100, nullptr);
    title.AddToolButton(52, "T", "Tool tip", nullptr);
    HWND w = Themed(title, 900);
    struct Ask {
        UINT id;
        LRESULT answered;
        std::string text;
    };
    const Ask asks[] = {{51, 1, std::string(79, 'x')}, {52, 1, "Tool tip"}, {53, 0, ""}};
    for (const Ask& a : asks) {
        NMTTDISPINFO info;
        info.hdr.hwndFrom = w;
        info.hdr.idFrom = a.id + 4096;
        info.hdr.code = TTN_GETDISPINFO;
        EXPECT_EQ(SendMessage(w, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info)), a.answered) << a.id;
        EXPECT_EQ(std::string(info.szText), a.text);
    }
}

}  // namespace

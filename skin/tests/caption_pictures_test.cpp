// Pictures of every themed caption state for review under <build>/artifacts, each with a check
// that the state shows where it should.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "skin/custom_title.h"
#include "skin/internal/mx_custom_nc.h"
#include "skin/tests/skin_test_support.h"

namespace {

HMENU PicturesMenu() {
    HMENU bar = CreateMenu();
    for (const char* text : {"&File", "&View", "&Quotes", "&Charts", "&Tools", "&Help"}) {
        HMENU p = CreatePopupMenu();
        AppendMenu(p, MF_STRING, 100, "&Item");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(p), text);
    }
    return bar;
}

class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = skintest::UniqueTempDir("skin_pictures");
        std::filesystem::create_directories(root + "/Bin");
        std::filesystem::create_directories(root + "/Sys");
        // The install tree's picture when the build laid it out, else a plain stand-in.
        const std::string installed = std::string(QV_TEST_BUILD_DIR_DEFAULT) + "/Sys/maingold.bmp";
        if (std::filesystem::exists(installed))
            std::filesystem::copy_file(installed, root + "/Sys/maingold.bmp",
                                       std::filesystem::copy_options::overwrite_existing);
        else
            skintest::WriteBmp(root + "/Sys/maingold.bmp", 16, 16, 0x40B0E0, 0xFF00FF);
        qvp::SetProgramDirForTests(root + "/Bin");
    }
    void TearDown() override {
        driver.ClearScript();
        for (HWND w : windows)
            if (IsWindow(w))
                DestroyWindow(w);
        driver.RunUntilIdle();
        qvp::SetProgramDirForTests("");
        std::filesystem::remove_all(root);
    }
    HWND Themed(CCustomTitle& title, DWORD style, RECT r, bool active, const char* text) {
        HWND w = skintest::MakeFrame(style | WS_VISIBLE, r, text);
        windows.push_back(w);
        EXPECT_EQ(title.SubClassWnd(CWnd::FromHandle(w), 0, 0), 1);
        SendMessage(w, WM_NCACTIVATE, active ? 1 : 0, 0);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        driver.RunUntilIdle();
        return w;
    }
    static void Frame(CCustomTitle& title) {
        CMenu menu;
        menu.Attach(PicturesMenu());
        title.SetMenu(&menu);
        menu.Detach();
    }

    qvp::HeadlessDriver driver;
    std::vector<HWND> windows;
    std::string root;
};

TEST_F(PicturesTest, ThemedCaptionsInEveryState) {
    struct Case {
        int theme;
        bool active;
        const char* png;
    };
    const Case cases[] = {{0, true, "caption_theme0_active.png"},
                          {0, false, "caption_theme0_inactive.png"},
                          {1, true, "caption_theme1.png"},
                          {2, true, "caption_theme2.png"},
                          {3, true, "caption_theme3.png"}};
    COLORREF theme0_active = 0;
    for (const Case& c : cases) {
        CCustomTitle title(static_cast<WTitleTheme>(c.theme));
        title.AddQuickButton(7001, "Buy", "Buy order", nullptr);
        title.AddQuickButton(7002, "Sell", "Sell order", nullptr);
        if (c.theme != 2) {
            CBitmap icon;
            icon.Attach(static_cast<HBITMAP>(LoadImage(nullptr, (root + "/Sys/maingold.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
            title.SetSysmenuBitmap(&icon);
        }
        HWND w = Themed(title, WS_OVERLAPPEDWINDOW, RECT{60, 60, 860, 260}, c.active,
                        "Quote Terminal - Shanghai A - Level 2");
        Frame(title);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        driver.RunUntilIdle();
        MXCustomNC* e = title.Engine();
        EXPECT_FALSE(skintest::SavePng(w, c.png).empty()) << c.png;
        // The caption strip's background shows between the title and the buttons.
        const RECT& text = e->m_text.m_rect;
        const COLORREF strip = skintest::WindowPixel(w, text.left + 1, text.top + 3);
        if (c.theme == 0 && c.active) {
            theme0_active = strip;
        } else if (c.theme == 0) {
            EXPECT_NE(strip, theme0_active) << "active and inactive gradients differ";
        }
        if (c.theme >= 2) {
            EXPECT_LT(GetRValue(strip) + GetGValue(strip) + GetBValue(strip), 3 * 128) << "a dark caption";
        }
        EXPECT_GT(e->m_icon.m_rect.right, e->m_icon.m_rect.left) << c.png;
        EXPECT_EQ(e->m_menuBar.m_overflowIndex, -1) << c.png;
    }
}

TEST_F(PicturesTest, ToolRowAndOverflowingMenu) {
    CCustomTitle title;
    title.AddToolButton(1, "Day", "Daily", nullptr);
    title.AddToolButton(2, "Week", "Weekly", nullptr);
    title.AddToolButton(3, "Month", "Monthly", nullptr);
    title.AddQuickButton(9, "F10", "Company information", nullptr);
    HWND w = Themed(title, WS_OVERLAPPEDWINDOW, RECT{60, 60, 340, 260}, true, "Charts - 600000");
    Frame(title);
    title.CheckToolButton(2);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    driver.RunUntilIdle();
    EXPECT_GE(title.Engine()->m_menuBar.m_overflowIndex, 1);
    EXPECT_FALSE(skintest::SavePng(w, "caption_toolrow.png").empty());
    // The tool row's band is below the strip and filled with the button face.
    const RECT& area = title.Engine()->m_rcCaption;
    EXPECT_EQ(skintest::WindowPixel(w, area.right - 5, area.bottom - 3), GetSysColor(COLOR_BTNFACE));
}

TEST_F(PicturesTest, ThemedDialog) {
    CCustomTitle title;
    HWND w = Themed(title, WS_POPUP | WS_CAPTION | WS_SYSMENU, RECT{200, 200, 560, 420}, true, "Alert settings");
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 360 - 2 * GetSystemMetrics(SM_CXDLGFRAME)) << "the client keeps its width";
    EXPECT_FALSE(skintest::SavePng(w, "themed_dialog.png").empty());
    // Only the close button for a dialog without minimise and maximise.
    MXCustomNC* e = title.Engine();
    EXPECT_GT(e->m_buttons.m_buttons[CNControlBtns::kClose].rect.right, 0);
    EXPECT_EQ(e->m_buttons.m_buttons[CNControlBtns::kMax].rect.right, 0);
}

}  // namespace

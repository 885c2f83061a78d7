// Pictures of every themed caption state for review under <build>/artifacts, each with a check
// that the state shows where it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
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
    for (const char* text : {"系统(&S)", "功能(&F)", "报价(&Q)", "分析(&A)", "工具(&T)", "帮助(&H)"}) {
        HMENU p = CreatePopupMenu();
        AppendMenu(p, MF_STRING, 100, "选项(&I)");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(p), text);
    }
    return bar;
}

// Text up to 16 pixels is drawn in the face map's crisp faces, without antialiasing: each row of
// a caption text's cell holds its background and the text colour, and nothing in between.
void ExpectCrispText(HWND w, const RECT& cell, const std::string& what) {
    ASSERT_GT(cell.right - cell.left, 4) << what;
    int text_pixels = 0;
    for (int y = cell.top; y < cell.bottom; ++y) {
        std::set<COLORREF> row;
        for (int x = cell.left + 1; x < cell.right - 1; ++x)
            row.insert(skintest::WindowPixel(w, x, y));
        EXPECT_LE(row.size(), 2u) << what << ": shades of grey in row " << y;
        text_pixels += row.size() > 1;
    }
    EXPECT_GT(text_pixels, 6) << what << ": the item's text";
}

class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = skintest::UniqueTempDir("skin_pictures");
        std::filesystem::create_directories(root + "/Bin");
        std::filesystem::create_directories(root + "/Sys");
        // The face map, so that the caption's texts are drawn in the faces the terminal asks for
        // (the build folder comes from the test programs' common environment).
        const std::string build = std::getenv("QV_TEST_BUILD_DIR");
        const std::string faces = build + "/Sys/fonts.conf";
        if (std::filesystem::exists(faces))
            std::filesystem::copy_file(faces, root + "/Sys/fonts.conf",
                                       std::filesystem::copy_options::overwrite_existing);
        // The install tree's picture when the build laid it out, else a plain stand-in.
        const std::string installed = build + "/Sys/maingold.bmp";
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
    HWND Themed(CCustomTitle& title, DWORD style, RECT r, bool active, const char* text, DWORD ex_style = 0) {
        HWND w = skintest::MakeFrame(style | WS_VISIBLE, r, text, ex_style);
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
        title.AddQuickButton(7001, "买入", "买入委托", nullptr);
        title.AddQuickButton(7002, "卖出", "卖出委托", nullptr);
        if (c.theme != 2) {
            CBitmap icon;
            icon.Attach(static_cast<HBITMAP>(LoadImage(nullptr, (root + "/Sys/maingold.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)));
            title.SetSysmenuBitmap(&icon);
        }
        HWND w = Themed(title, WS_OVERLAPPEDWINDOW, RECT{60, 60, 860, 260}, c.active,
                        "行情终端 - 沪深A股 - 实时行情");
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
        ExpectCrispText(w, e->m_menuBar.m_items[0]->rect, c.png);
    }
}

TEST_F(PicturesTest, ToolRowAndOverflowingMenu) {
    CCustomTitle title;
    title.AddToolButton(1, "日线", "日线图", nullptr);
    title.AddToolButton(2, "周线", "周线图", nullptr);
    title.AddToolButton(3, "月线", "月线图", nullptr);
    title.AddQuickButton(9, "F10", "公司资料", nullptr);
    HWND w = Themed(title, WS_OVERLAPPEDWINDOW, RECT{60, 60, 340, 260}, true, "分析图 - 600000");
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
    // As a dialog with a modal frame is made: the frame stays when the caption goes.
    HWND w = Themed(title, WS_POPUP | WS_CAPTION | WS_SYSMENU, RECT{200, 200, 560, 420}, true, "预警设置",
                    WS_EX_DLGMODALFRAME);
    RECT client;
    GetClientRect(w, &client);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    EXPECT_EQ(client.right, 360 - 2 * frame) << "the client keeps its width";
    RECT outer;
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.right - outer.left, 360) << "the frame is the window's own";
    EXPECT_FALSE(skintest::SavePng(w, "themed_dialog.png").empty());
    // The border rings on every side: the outer one light at the top and left, dark at the right
    // and bottom.
    const int h = outer.bottom - outer.top;
    ASSERT_GE(frame, 2);
    EXPECT_EQ(skintest::WindowPixel(w, 0, h / 2), GetSysColor(COLOR_3DLIGHT)) << "left";
    EXPECT_EQ(skintest::WindowPixel(w, 180, 0), GetSysColor(COLOR_3DLIGHT)) << "top";
    EXPECT_EQ(skintest::WindowPixel(w, 359, h / 2), GetSysColor(COLOR_3DDKSHADOW)) << "right";
    EXPECT_EQ(skintest::WindowPixel(w, 180, h - 1), GetSysColor(COLOR_3DDKSHADOW)) << "bottom";
    EXPECT_EQ(skintest::WindowPixel(w, 1, h / 2), GetSysColor(COLOR_BTNHIGHLIGHT)) << "the second ring";
    // Only the close button for a dialog without minimise and maximise.
    MXCustomNC* e = title.Engine();
    EXPECT_GT(e->m_buttons.m_buttons[CNControlBtns::kClose].rect.right, 0);
    EXPECT_EQ(e->m_buttons.m_buttons[CNControlBtns::kMax].rect.right, 0);
}

}  // namespace

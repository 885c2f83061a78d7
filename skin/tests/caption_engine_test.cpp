// The non-client engine through the exported caption object: hit codes of every part, a window
// without a caption, a fixed dialog keeping its client size, double clicks, right-button-up,
// taking over a window menu on the refresh timer, maximising to the work area, the minimum
// tracking size, showing and hiding the caption, themes, missing resources, the shared hooks,
// copies sharing one engine, another thread, and the gradient rebuilt on minimise and restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/controls/resources.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "skin/custom_title.h"
#include "skin/internal/mx_custom_nc.h"
#include "skin/internal/skin_images.h"
#include "skin/internal/skin_module.h"
#include "skin/tests/skin_test_support.h"

namespace {

// Captions are locals of the test bodies, so they are gone before TearDown runs, and a window
// still open by then has already been given back to its own procedure. Windows must come from
// Frame to be cleaned up here.
class EngineTest : public ::testing::Test {
protected:
    // The message log is shared by the whole program, so counts left by an earlier test would
    // spoil the checks for zero.
    void SetUp() override { skintest::Log().clear(); }
    // Leftover script steps go first, because destroying a window or draining the queue could
    // otherwise run them after the locals they refer to have ended. The IsWindow test is needed
    // because several tests destroy their windows themselves.
    void TearDown() override {
        driver.ClearScript();
        for (HWND w : windows)
            if (IsWindow(w))
                DestroyWindow(w);
        driver.RunUntilIdle();
    }
    // The default rectangle gives a window of 900 by 400, and the fixed points and client sizes in
    // the tests are worked out from those numbers.
    HWND Frame(DWORD style, RECT r = RECT{100, 100, 1000, 500}) {
        HWND w = skintest::MakeFrame(style, r);
        windows.push_back(w);
        return w;
    }
    static CWnd* Wnd(HWND w) { return CWnd::FromHandle(w); }
    // The engine's rectangles count from the window's corner, borders and caption included, so
    // ClientToScreen would be off by the caption. For a window at (100, 100), the window point
    // (400, 200) becomes (500, 300) on the screen.
    static POINT Screen(HWND w, POINT window_point) {
        RECT wr;
        GetWindowRect(w, &wr);
        return POINT{wr.left + window_point.x, wr.top + window_point.y};
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // WM_NCHITTEST carries screen coordinates. The message goes straight to the window, so the
    // answer does not depend on another window covering the point.
    static LRESULT Hit(HWND w, POINT window_point) {
        const POINT s = Screen(w, window_point);
        return SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y));
    }

    qvp::HeadlessDriver driver;
    std::vector<HWND> windows;
};

TEST_F(EngineTest, HitCodesOfEveryPart) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The icon and both buttons are set before subclassing and the menu after it, so the layout
    // has to take in parts that arrive on either side of SubClassWnd.
    CCustomTitle title;
    CBitmap icon;
    icon.CreateBitmap(16, 16, 1, 32, nullptr);
    ASSERT_EQ(title.SetSysmenuBitmap(&icon), 1);
    EXPECT_EQ(icon.m_hObject, nullptr) << "the picture's handle moved into the caption";
    ASSERT_EQ(title.AddQuickButton(7001, "Quick", "a quick tip", nullptr), 0);
    ASSERT_EQ(title.AddToolButton(8001, "Tool", "a tool tip", nullptr), 0);
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    CMenu menu;
    menu.CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 1, "&Open");
    menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    ASSERT_EQ(title.SetMenu(&menu), 1);
    // The bar goes on using the menu handle. Without the detach, the CMenu, which is destroyed
    // before the caption, would destroy the menu under it.
    menu.Detach();
    MXCustomNC* e = title.Engine();
    // The horizontal frame width also serves for the top and the height below, which presumes a
    // frame equally thick on all sides.
    const int border = GetSystemMetrics(SM_CXFRAME);
    struct Case {
        const char* part;
        POINT at;
        LRESULT hit;
    };
    // Centres are read from the engine's own layout, so the table does not depend on text widths.
    // The fixed points rest on the 900 by 400 window: (899, 399) is its last pixel, and the tool
    // row gap lies 3 pixels above the caption's lower edge, to the right of the only tool button.
    const Case cases[] = {
        {"icon", Centre(e->m_icon.m_rect), HTSYSMENU},
        {"menu item", Centre(e->m_menuBar.m_items[0]->rect), HTMENU},
        {"quick button", Centre(e->m_quickBar.m_buttons[0]->rect), HTBORDER},
        {"tool button", Centre(e->m_toolBar.m_buttons[0]->rect), HTBORDER},
        {"minimise", Centre(e->m_buttons.m_buttons[CNControlBtns::kMin].rect), HTMINBUTTON},
        {"maximise", Centre(e->m_buttons.m_buttons[CNControlBtns::kMax].rect), HTMAXBUTTON},
        {"close", Centre(e->m_buttons.m_buttons[CNControlBtns::kClose].rect), HTCLOSE},
        {"title", Centre(e->m_text.m_rect), HTCAPTION},
        {"tool row gap", POINT{e->m_rcCaption.right - 20, e->m_rcCaption.bottom - 3}, HTCAPTION},
        {"client", POINT{400, 200}, HTCLIENT},
        {"left border", POINT{1, 200}, HTLEFT},
        {"bottom right", POINT{899, 399}, HTBOTTOMRIGHT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hit(w, c.at), c.hit) << c.part;
    // The caption area: borders aside, the caption and tool row high.
    EXPECT_EQ(e->m_rcCaption.top, border);
    // The first 25 is the caption of theme 0, the second the row that the tool button adds.
    // Without a tool button the caption area is 25 high.
    EXPECT_EQ(e->m_rcCaption.bottom - e->m_rcCaption.top, 25 + 25);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.bottom, 400 - 2 * border - 50);
    EXPECT_EQ(client.right, 900 - 2 * border);
}

TEST_F(EngineTest, AWindowWithoutCaptionGetsOnlyTheBorder) {
    HWND w = Frame(WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_VISIBLE);
    // An unthemed window of the same style and rectangle supplies the expected hit codes and
    // client size, so nothing about the platform's frame is written down here.
    HWND twin = Frame(WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 1, 0), 1);
    EXPECT_TRUE(CRect(title.Engine()->CaptionArea()).IsRectEmpty());
    const POINT points[] = {{0, 0}, {2, 200}, {450, 2}, {450, 8}, {450, 200}, {898, 398}};
    for (const POINT& p : points)
        EXPECT_EQ(Hit(w, p), Hit(twin, p)) << p.x << "," << p.y;
    RECT a, b;
    GetClientRect(w, &a);
    GetClientRect(twin, &b);
    EXPECT_EQ(CRect(a), CRect(b));
}

TEST_F(EngineTest, AFixedDialogKeepsItsClientSize) {
    struct Case {
        int theme;
        bool tool_button;
        int caption;
    };
    // Caption heights are 25, 22 and 24 for themes 0, 1 and 2. In the last case the tool row adds
    // 25 to theme 0, which makes 50.
    const Case cases[] = {{0, false, 25}, {1, false, 22}, {2, false, 24}, {0, true, 50}};
    for (const Case& c : cases) {
        HWND w = Frame(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, RECT{200, 200, 500, 400});
        RECT before, window_before;
        GetClientRect(w, &before);
        GetWindowRect(w, &window_before);
        CCustomTitle title(static_cast<WTitleTheme>(c.theme));
        if (c.tool_button)
            title.AddToolButton(1, "Go", "", nullptr);
        ASSERT_EQ(title.SubClassWnd(Wnd(w), 1, 1), 1);
        // Work that subclassing may have posted has to finish before the window is measured.
        driver.RunUntilIdle();
        RECT after, window_after;
        GetClientRect(w, &after);
        GetWindowRect(w, &window_after);
        // The window, not the client, takes up the difference in height, so the dialog's controls
        // keep the room they were laid out for.
        EXPECT_EQ(CRect(after).Size(), CRect(before).Size()) << c.theme;
        EXPECT_EQ(window_after.left, window_before.left);
        EXPECT_EQ(window_after.bottom - window_after.top, (before.bottom - before.top) + c.caption)
            << "no frame is left once the caption goes: the window is the client and the caption";
        // Destroyed while its caption object is still alive, so the engine sees the window go
        // before its owner does. TearDown then skips the dead handle.
        DestroyWindow(w);
    }
}

TEST_F(EngineTest, DoubleClicksRestoreAMinimisedWindowAndCloseFromTheIcon) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    CBitmap icon;
    icon.CreateBitmap(16, 16, 1, 32, nullptr);
    title.SetSysmenuBitmap(&icon);
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    MXCustomNC* e = title.Engine();
    ShowWindow(w, SW_MINIMIZE);
    driver.RunUntilIdle();
    ASSERT_TRUE(IsIconic(w));
    // Both clicks are queued before any runs: the second becomes the double click the mouse
    // hook sees, whatever loop the first one starts.
    auto double_click = [&](POINT p) {
        driver.PressScreen(p);
        driver.ReleaseScreen(p);
        driver.PressScreen(p);
        driver.ReleaseScreen(p);
        // A first click on the icon can start the system menu's own loop, which would keep
        // RunUntilIdle from returning. The scripted Escape ends such a loop.
        driver.Script([&] { driver.Key(VK_ESCAPE); });
        driver.RunUntilIdle();
        // When no menu opened, the Escape step was not used up, and it would fire in the next
        // double click.
        driver.ClearScript();
    };
    // The caption rectangle is read after minimising, so the point fits the minimised strip and
    // not the full window.
    double_click(Screen(w, POINT{e->m_rcCaption.right - 60, (e->m_rcCaption.top + e->m_rcCaption.bottom) / 2}));
    EXPECT_FALSE(IsIconic(w)) << "a double click on a minimised caption restores";
    EXPECT_TRUE(IsWindowVisible(w));
    // Needs the window restored by the step above, since the icon's rectangle is taken from the
    // layout as it now stands.
    double_click(Screen(w, Centre(e->m_icon.m_rect)));
    EXPECT_FALSE(IsWindow(w)) << "a double click on the icon closes";
}

TEST_F(EngineTest, RightButtonUpNeverReachesThePreviousProcedure) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    // Marks the window as active for its non-client area before the mouse is used.
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    MXCustomNC* e = title.Engine();
    const POINT caption = Screen(w, Centre(e->m_text.m_rect));
    size_t popups = 0;
    std::vector<UINT> states;
    // Runs inside the popup menu's loop, so the item states are read while the menu is open, and
    // Escape then lets the loop end. If no menu opened, popups would stay 0 and the check below
    // would fail.
    driver.Script([&] {
        popups = qvp::TrackedPopupMenus().size();
        HMENU sys = GetSystemMenu(w, FALSE);
        // The order of the commands fixes the order of the expected vector: only SC_RESTORE, the
        // first, is grayed for a window that is neither minimised nor maximised.
        for (WPARAM cmd : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
            states.push_back(GetMenuState(sys, static_cast<UINT>(cmd), MF_BYCOMMAND) & MF_GRAYED);
        driver.Key(VK_ESCAPE);
    });
    driver.PressScreen(caption, qvp::MouseButton::Right);
    driver.RunUntilIdle();
    driver.ReleaseScreen(caption, qvp::MouseButton::Right);
    driver.RunUntilIdle();
    EXPECT_EQ(popups, 1u) << "the system menu opened at the release";
    EXPECT_EQ(states, (std::vector<UINT>{MF_GRAYED, 0, 0, 0, 0})) << "a normal sizable window";
    EXPECT_EQ(GetMenuDefaultItem(GetSystemMenu(w, FALSE), FALSE, 0), static_cast<UINT>(SC_CLOSE));
    // A release in the client area, sent directly. The log records what the replaced procedure
    // receives, so a count of zero means that the engine kept the message.
    SendMessage(w, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(skintest::Count(WM_RBUTTONUP), 0);
    EXPECT_EQ(skintest::Count(WM_NCRBUTTONDOWN), 0);
}

TEST_F(EngineTest, AWindowMenuMovesIntoTheBarWithinTheRefreshPeriod) {
    // Time moves only by advance, which makes the refresh period exact: at 5150 the menu is still
    // the window's, at 5200 the bar has it. The period is therefore more than 150 and at most 200
    // milliseconds.
    qvp::TestClock clock(5000);
    HWND w = Frame(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, RECT{200, 200, 600, 500});
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 1, 1), 1);
    driver.RunUntilIdle();
    HMENU menu = CreateMenu();
    AppendMenu(menu, MF_STRING, 11, "&Go");
    ASSERT_TRUE(SetMenu(w, menu));
    clock.advance(150);
    driver.RunUntilIdle();
    EXPECT_EQ(GetMenu(w), menu) << "not yet";
    clock.advance(50);
    driver.RunUntilIdle();
    EXPECT_EQ(GetMenu(w), nullptr);
    ASSERT_TRUE(title.GetMenu());
    EXPECT_EQ(title.GetMenu()->m_hMenu, menu);
    EXPECT_EQ(title.Engine()->m_menuBar.m_items.size(), 1u);
    CMenu other;
    other.CreateMenu();
    // The refused menu stays the property of its CMenu, which destroys it at the end of the test.
    // No Detach is needed here, unlike after a SetMenu that succeeds.
    EXPECT_EQ(title.SetMenu(&other), 0) << "refused while the refresh timer runs";
    EXPECT_EQ(title.GetMenu()->m_hMenu, menu);
}

TEST_F(EngineTest, MaximisesToTheWorkAreaPlusTheBordersAndTracksNoSmallerThan800x600) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    const int bx = title.Engine()->m_borderX, by = title.Engine()->m_borderY;
    // Cleared after subclassing, so that the count of WM_GETMINMAXINFO below covers only the
    // message sent here.
    skintest::Log().clear();
    MONITORINFO monitor;
    GetMonitorInfo(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor);
    // Starts at zero, so the sizes checked below can only come from the answer to the message.
    MINMAXINFO mmi{};
    SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    const int work_w = monitor.rcWork.right - monitor.rcWork.left, work_h = monitor.rcWork.bottom - monitor.rcWork.top;
    EXPECT_EQ(mmi.ptMaxSize.x, work_w + 2 * bx);
    EXPECT_EQ(mmi.ptMaxSize.y, work_h + 2 * by);
    EXPECT_EQ(mmi.ptMinTrackSize.x, 800);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 600);
    // The width may be dragged to twice the maximised width, while the height stops at the
    // maximised height. A work area 1000 wide with borders of 4 gives a maximum of 1008 and a
    // tracking limit of 2016.
    EXPECT_EQ(mmi.ptMaxTrackSize.x, 2 * (work_w + 2 * bx));
    EXPECT_EQ(mmi.ptMaxTrackSize.y, work_h + 2 * by);
    EXPECT_EQ(skintest::Count(WM_GETMINMAXINFO), 0) << "answered, not passed on";
    ShowWindow(w, SW_MAXIMIZE);
    driver.RunUntilIdle();
    ASSERT_TRUE(IsZoomed(w));
    RECT r;
    GetWindowRect(w, &r);
    // The borders hang over the work area on each side, so the visible inside fills it exactly.
    // The width matches ptMaxSize: the work area plus two borders.
    EXPECT_EQ(CRect(r), CRect(monitor.rcWork.left - bx, monitor.rcWork.top - by, monitor.rcWork.right + bx,
                              monitor.rcWork.bottom + by));
    ShowWindow(w, SW_RESTORE);
    driver.RunUntilIdle();
    GetWindowRect(w, &r);
    // The normal height of 400 lies below the minimum tracking height of 600, yet restoring has to
    // bring it back unchanged.
    EXPECT_EQ(CRect(r), CRect(100, 100, 1000, 500));
}

TEST_F(EngineTest, ShowTitleChangesTheFrameOnlyWhenTheStateChanges) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    RECT shown;
    GetClientRect(w, &shown);
    struct Step {
        int show;
        bool frame_changes;
        int client_height;
    };
    // The first and third steps ask for the state already in force and must cause no frame
    // calculation. Hiding gives the caption's 25 pixels to the client, and showing takes them
    // back.
    const Step steps[] = {{1, false, shown.bottom}, {0, true, shown.bottom + 25}, {0, false, shown.bottom + 25},
                          {1, true, shown.bottom}};
    for (const Step& s : steps) {
        // Emptied for each step, because the test tells a frame change by whether any
        // WM_NCCALCSIZE was logged during that one call.
        skintest::Log().clear();
        title.ShowTitle(s.show);
        EXPECT_EQ(skintest::Count(WM_NCCALCSIZE) > 0, s.frame_changes) << s.show;
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.bottom, s.client_height) << s.show;
    }
}

TEST_F(EngineTest, DefaultThemeHoldsForObjectsMadeAfterwards) {
    // The gold theme's system-menu picture lies in Sys beside the program folder.
    const std::string root = skintest::UniqueTempDir("skin_theme_root");
    std::filesystem::create_directories(root + "/Bin");
    std::filesystem::create_directories(root + "/Sys");
    skintest::WriteBmp(root + "/Sys/maingold.bmp", 16, 16, 0x30A0D0, 0xFF00FF);
    qvp::SetProgramDirForTests(root + "/Bin");
    CCustomTitle before;
    // The default is read when a caption is constructed: objects made before this line keep theme
    // 0, and the two made next get theme 2.
    CCustomTitle::SetDefaultTheme(WTitleTheme2);
    CCustomTitle after, without_file;
    // The default is static, so leaving it at theme 2 would change the captions of later tests.
    CCustomTitle::SetDefaultTheme(WTitleTheme0);
    CCustomTitle later;
    EXPECT_EQ(before.Engine()->m_theme, 0);
    EXPECT_EQ(after.Engine()->m_theme, 2);
    EXPECT_EQ(later.Engine()->m_theme, 0);
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(after.SubClassWnd(Wnd(w), 0, 0), 1);
    EXPECT_EQ(after.Engine()->m_captionHeight, 24);
    EXPECT_NE(dynamic_cast<CCaptionBk_Gold*>(after.Engine()->m_pBk.get()), nullptr);
    EXPECT_TRUE(after.Engine()->m_icon.HasPicture()) << "the gold theme's system-menu picture";
    EXPECT_EQ(after.Engine()->m_icon.m_rect.right - after.Engine()->m_icon.m_rect.left, 16);
    // Without the file there is no picture, and no failure.
    std::filesystem::remove(root + "/Sys/maingold.bmp");
    // This caption was constructed while the file still existed, but is subclassed after its
    // removal. Having no picture shows that the file is read no earlier than subclassing.
    HWND v = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_EQ(without_file.SubClassWnd(Wnd(v), 0, 0), 1);
    EXPECT_FALSE(without_file.Engine()->m_icon.HasPicture());
    qvp::SetProgramDirForTests("");
    std::filesystem::remove_all(root);
}

// Every embedded bitmap but one registered again.
void RegisterImagesBut(unsigned missing) {
    // Dropping the whole set first keeps an image from an earlier registration from standing in
    // for the one left out.
    qvp::UnregisterResources(SkinInstance());
    for (unsigned i = 0; i < kSkinImageBlobCount; ++i)
        if (kSkinImageBlobs[i].id != missing)
            qvp::RegisterResourceImage(
                SkinInstance(), "BITMAP", kSkinImageBlobs[i].id,
                std::string(reinterpret_cast<const char*>(kSkinImageBlobs[i].bytes), kSkinImageBlobs[i].size));
}

TEST_F(EngineTest, AMissingResourceFailsSubclassingAndLeavesTheWindowAlone) {
    struct Case {
        unsigned missing;
        int theme;
    };
    // Each pair names a theme and one bitmap it cannot do without. Some bitmaps serve more than
    // one theme: leaving out 15002 fails both theme 2 and theme 3.
    const Case cases[] = {{15000, 0}, {15001, 1}, {15002, 2}, {15003, 1}, {15004, 2},
                          {15005, 0}, {15006, 0}, {15008, 3}, {15002, 3}};
    for (const Case& c : cases) {
        HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        // Procedure, style and rectangle are noted before the attempt, so a failure halfway
        // through subclassing that left one of them changed would show.
        const LONG_PTR proc = GetWindowLongPtr(w, GWLP_WNDPROC);
        const LONG style = GetWindowLong(w, GWL_STYLE);
        RECT r;
        GetWindowRect(w, &r);
        RegisterImagesBut(c.missing);
        CCustomTitle title(static_cast<WTitleTheme>(c.theme));
        EXPECT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 0) << c.missing;
        // The full set returns before the checks, so the next round and later tests start with
        // every image in place.
        SkinRegisterImages();
        EXPECT_EQ(title.IsSubClassed(), 0);
        EXPECT_EQ(GetProp(w, kCustomNCProperty), nullptr) << c.missing;
        EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), proc) << c.missing;
        EXPECT_EQ(GetWindowLong(w, GWL_STYLE), style) << c.missing;
        RECT now;
        GetWindowRect(w, &now);
        EXPECT_EQ(CRect(now), CRect(r));
        DestroyWindow(w);
    }
    // No window, or a handle that is none.
    CCustomTitle title;
    EXPECT_EQ(title.SubClassWnd(nullptr, 0, 0), 0);
    CWnd stale;
    stale.m_hWnd = reinterpret_cast<HWND>(0x4242);
    EXPECT_EQ(title.SubClassWnd(&stale, 0, 0), 0);
    // The handle is cleared because the CWnd destructor would try to destroy the window it
    // believes it holds.
    stale.m_hWnd = nullptr;
}

TEST_F(EngineTest, HooksGoWithTheLastEngineAndTheWindowIsGivenBack) {
    // The count covers engines bound to a window, not caption objects. Below it falls from 2 to 1
    // when the first window dies, although its caption object lives on. A remainder from an
    // earlier test would make the sums wrong, so the test stops here.
    ASSERT_EQ(MXCustomNC::EngineCount(), 0u);
    HWND a = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE), b = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle ta, tb;
    ASSERT_EQ(ta.SubClassWnd(Wnd(a), 0, 0), 1);
    EXPECT_EQ(ta.SubClassWnd(Wnd(a), 0, 0), 0) << "a second subclassing is refused";
    ASSERT_EQ(tb.SubClassWnd(Wnd(b), 0, 0), 1);
    EXPECT_EQ(MXCustomNC::EngineCount(), 2u);
    EXPECT_TRUE(MXCustomNC::HooksInstalled());
    DestroyWindow(a);
    struct {
        bool subclassed;
    } seen{ta.IsSubClassed() != 0};
    EXPECT_FALSE(seen.subclassed);
    EXPECT_EQ(MXCustomNC::EngineCount(), 1u);
    EXPECT_TRUE(MXCustomNC::HooksInstalled());
    EXPECT_GT(skintest::Count(WM_NCDESTROY), 0) << "WM_NCDESTROY reached the replaced procedure";
    DestroyWindow(b);
    EXPECT_EQ(MXCustomNC::EngineCount(), 0u);
    EXPECT_FALSE(MXCustomNC::HooksInstalled());
}

TEST_F(EngineTest, CopiesShareOneEngineAndTheLastOwnerDeletesIt) {
    CCustomTitle a;
    MXCustomNC* engine = a.Engine();
    {
        CCustomTitle b(a);
        EXPECT_EQ(b.Engine(), engine);
        b.AddToolButton(5, "Five", "", nullptr);
    }
    EXPECT_EQ(a.GetToolButtonCount(), 1) << "the copy's end left the engine alive";
    // Starts with an engine of its own, which the assignment below has to replace with the shared
    // one.
    CCustomTitle c(WTitleTheme1);
    c = a;
    EXPECT_EQ(c.Engine(), engine);
    // Self-assignment must leave the share in the engine as it was.
    c = c;
    EXPECT_EQ(c.Engine(), engine);
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    {
        // The copy that did the subclassing ends first. The engine must stay bound to the window
        // as long as the other owners hold it.
        CCustomTitle d(a);
        ASSERT_EQ(d.SubClassWnd(Wnd(w), 0, 0), 1);
    }
    EXPECT_EQ(a.IsSubClassed(), 1) << "subclassed through the copy, seen through the original";
}

// The last owner going while the window is still themed gives the window back first, so that
// no message finds an engine that is gone.
TEST_F(EngineTest, TheLastOwnerGoingGivesAThemedWindowBack) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Compared twice: subclassing has to replace this procedure, and the end of the caption object
    // has to put it back.
    const LONG_PTR proc = GetWindowLongPtr(w, GWLP_WNDPROC);
    {
        CCustomTitle title;
        ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
        EXPECT_NE(GetWindowLongPtr(w, GWLP_WNDPROC), proc);
    }
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), proc);
    EXPECT_EQ(GetProp(w, kCustomNCProperty), nullptr);
    EXPECT_EQ(MXCustomNC::EngineCount(), 0u);
    EXPECT_FALSE(MXCustomNC::HooksInstalled());
    // Forces client and frame to paint at once, so a message still routed to the deleted engine
    // would show up here.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    driver.RunUntilIdle();
    // Screen point (400, 300) is (300, 200) inside the window at (100, 100), well within the
    // client area of the plain frame.
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(400, 300)), HTCLIENT);
}

TEST_F(EngineTest, AnotherThreadCannotThemeItsWindowsOnceTheHooksServeThisOne) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    // The start value of -1 tells a thread that never got to SubClassWnd from a refusal, which
    // gives 0.
    int result = -1;
    bool untouched = false;
    std::thread other([&] {
        // Made without the Frame helper, because a window can be destroyed only by the thread that
        // created it, while TearDown runs on the main thread.
        HWND own = skintest::MakeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{10, 10, 300, 300});
        const LONG_PTR proc = GetWindowLongPtr(own, GWLP_WNDPROC);
        const LONG style = GetWindowLong(own, GWL_STYLE);
        CCustomTitle theirs;
        result = theirs.SubClassWnd(CWnd::FromHandle(own), 0, 0);
        untouched = GetWindowLongPtr(own, GWLP_WNDPROC) == proc && GetWindowLong(own, GWL_STYLE) == style &&
                    !GetProp(own, kCustomNCProperty);
        DestroyWindow(own);
        // FromHandle made a temporary CWnd in this thread's own map, and the thread has no idle
        // loop that would free it.
        CWnd::DeleteTempMap();
    });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(untouched);
    EXPECT_EQ(MXCustomNC::EngineCount(), 1u);
}

TEST_F(EngineTest, TheGradientIsRebuiltForAMinimisedCaptionAndAgainWhenRestored) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    auto* bk = dynamic_cast<CCaptionBk*>(title.Engine()->m_pBk.get());
    ASSERT_TRUE(bk);
    // The first redraw makes sure that a gradient exists, and the second, at the same height, has
    // to reuse it.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    driver.RunUntilIdle();
    // Later counts are compared with this one, since the number of builds before the first full
    // paint is not fixed, only that there was at least one.
    const int first = bk->BuildCount();
    ASSERT_GE(first, 1);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    driver.RunUntilIdle();
    EXPECT_EQ(bk->BuildCount(), first) << "the same height builds once";
    ShowWindow(w, SW_MINIMIZE);
    driver.RunUntilIdle();
    ASSERT_TRUE(IsIconic(w));
    EXPECT_EQ(bk->BuildCount(), first + 1);
    BITMAP info{};
    GetObject(bk->ActiveGradient(), sizeof info, &info);
    EXPECT_EQ(info.bmHeight, title.Engine()->m_rcCaption.bottom - title.Engine()->m_rcCaption.top)
        << "the minimised strip is the whole inner rectangle";
    ShowWindow(w, SW_RESTORE);
    driver.RunUntilIdle();
    // Restoring builds once more, so the 25 pixel gradient from before minimising is not kept for
    // reuse.
    EXPECT_EQ(bk->BuildCount(), first + 2);
    GetObject(bk->ActiveGradient(), sizeof info, &info);
    EXPECT_EQ(info.bmHeight, 25);
}

TEST_F(EngineTest, CaptionButtonsSendTheirSystemCommands) {
    struct Case {
        int button;
        DWORD style;
        WPARAM command;  // 0: nothing
    };
    // The last style lacks WS_MAXIMIZEBOX, so a click on the maximise button must send no system
    // command.
    const Case cases[] = {
        {CNControlBtns::kMin, WS_OVERLAPPEDWINDOW, SC_MINIMIZE},
        {CNControlBtns::kMax, WS_OVERLAPPEDWINDOW, SC_MAXIMIZE},
        {CNControlBtns::kClose, WS_OVERLAPPEDWINDOW, SC_CLOSE},
        {CNControlBtns::kMax, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0},
    };
    for (const Case& c : cases) {
        HWND w = Frame(c.style | WS_VISIBLE);
        CCustomTitle title;
        ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
        SendMessage(w, WM_NCACTIVATE, 1, 0);
        skintest::Log().clear();
        const POINT at = Screen(w, Centre(title.Engine()->m_buttons.m_buttons[c.button].rect));
        driver.PressScreen(at);
        // The queue is drained between press and release, so the pressed state can be seen before
        // the release starts the command.
        driver.RunUntilIdle();
        // Skips only the maximise button that sends nothing. Its state is left unchecked, and the
        // others must be drawn pressed.
        if (c.button != CNControlBtns::kMax || c.command) {
            EXPECT_EQ(title.Engine()->m_buttons.m_buttons[c.button].state, CNControlBtns::kPressed);
        }
        driver.ReleaseScreen(at);
        driver.RunUntilIdle();
        // The system uses the low four bits of the WM_SYSCOMMAND parameter for itself, so they are
        // masked off: 0xF012 counts as 0xF010, SC_MOVE.
        std::vector<WPARAM> commands;
        for (const auto& r : skintest::Log())
            if (r.message == WM_SYSCOMMAND)
                commands.push_back(r.wparam & 0xFFF0);
        EXPECT_EQ(commands, c.command ? std::vector<WPARAM>{c.command} : std::vector<WPARAM>{}) << c.button;
        // The close button's command has already destroyed its window by now.
        if (IsWindow(w))
            DestroyWindow(w);
        driver.RunUntilIdle();
    }
}

TEST_F(EngineTest, PointerMovesWhileACaptionButtonIsHeldStillReachTheWindow) {
    HWND w = Frame(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CCustomTitle title;
    ASSERT_EQ(title.SubClassWnd(Wnd(w), 0, 0), 1);
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    MXCustomNC* e = title.Engine();
    // Copied while the layout is at rest, so the points below refer to the same place throughout
    // the drag.
    const RECT close = e->m_buttons.m_buttons[CNControlBtns::kClose].rect;
    driver.PressScreen(Screen(w, Centre(close)));
    driver.RunUntilIdle();
    ASSERT_EQ(e->m_buttons.m_buttons[CNControlBtns::kClose].state, CNControlBtns::kPressed);
    // Cleared after the press, so the WM_MOUSEMOVE counted below stems from the drag.
    skintest::Log().clear();
    driver.MoveToScreen(Screen(w, POINT{close.left - 40, close.bottom + 60}));
    driver.RunUntilIdle();
    EXPECT_EQ(e->m_buttons.m_buttons[CNControlBtns::kClose].state, CNControlBtns::kNormal)
        << "the held button is drawn normal once the pointer leaves it";
    EXPECT_GE(skintest::Count(WM_MOUSEMOVE), 1) << "the move still reaches the window's own procedure";
    // Coming back with the button still down has to show it pressed again, so leaving the button
    // does not end the hold.
    driver.MoveToScreen(Screen(w, Centre(close)));
    driver.RunUntilIdle();
    EXPECT_EQ(e->m_buttons.m_buttons[CNControlBtns::kClose].state, CNControlBtns::kPressed);
    // The place of the release decides, not the last state drawn: the button was pressed again
    // just before, yet no close may follow.
    driver.ReleaseScreen(Screen(w, POINT{close.left - 40, close.bottom + 60}));
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindow(w)) << "a release away from the button closes nothing";
}

}  // namespace

// Menus: item calls and their states, templates, the system menu, and the tracked popup chosen by
// the script with keys and the pointer, with its notifications, owner-drawn items, alignment,
// cancelling and the framework's update-UI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "platform/controls/menu.h"
#include "platform/controls/menu_internal.h"
#include "platform/controls/tests/control_host.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// Checks menus through the Win32-style calls, the CMenu wrapper and the menu bar, from plain item
// bookkeeping up to popups tracked in their own modal loop. Tracking blocks its caller, so a test
// first queues steps with the driver's Script, then starts the menu; the steps run while it is
// open, send keys or pointer input, and record what they see in locals that are checked after the
// call returns. The owner window turns the messages it gets into strings in a shared log, and the
// tests compare that log's contents and order. A command posted on choosing reaches the log once
// messages are pumped, so RunUntilIdle comes before such checks.
std::vector<std::string> g_menu_log;
// The fixture zeroes both counts before each of its tests; they rise once per menu item measured
// or drawn by the owner procedure.
int g_menu_measures = 0, g_menu_draws = 0;
// Overwritten by each owner drawing, so after tracking it tells how the item looked the last time
// it was painted.
UINT g_menu_drawn_state = 0;

// Serves both the fixture's host and the menu bar test's window class. What it does not log goes
// on to DefWindowProc, which matters for messages such as WM_CANCELMODE and WM_SYSCOMMAND that the
// tests send.
LRESULT MenuOwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITMENUPOPUP:
            // The low word is the popup's index in its parent: the tracked menu itself logs
            // init:0, and the cascade at position 4 of MakeMenu logs init:4.
            g_menu_log.push_back("init:" + std::to_string(LOWORD(lparam)));
            return 0;
        case WM_UNINITMENUPOPUP:
            g_menu_log.push_back("uninit");
            return 0;
        case WM_MENUSELECT:
            // Flags of 0xFFFF with no menu handle mean the menu has closed. This is tested first,
            // because the low word would otherwise be logged as if it were a selected item.
            if (HIWORD(wparam) == 0xFFFF && lparam == 0)
                g_menu_log.push_back("select:end");
            else
                g_menu_log.push_back("select:" + std::to_string(LOWORD(wparam)));
            return 0;
        case WM_ENTERMENULOOP:
            g_menu_log.push_back("enter");
            return 0;
        case WM_EXITMENULOOP:
            g_menu_log.push_back("exit");
            return 0;
        case WM_COMMAND:
            g_menu_log.push_back("command:" + std::to_string(LOWORD(wparam)));
            return 0;
        case WM_LBUTTONDOWN:
            // The position is in client coordinates, so a click the test makes at client point
            // 350, 250 must log exactly click:350,250.
            g_menu_log.push_back("click:" + std::to_string(GET_X_LPARAM(lparam)) + "," +
                                 std::to_string(GET_Y_LPARAM(lparam)));
            return 0;
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            if (mi->CtlType != ODT_MENU)
                return FALSE;
            ++g_menu_measures;
            // The height has to agree with the last entry of kHeights, or ItemPoint aims at the
            // wrong spot on this item.
            mi->itemWidth = 120;
            mi->itemHeight = 30;
            return TRUE;
        }
        case WM_DRAWITEM: {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            if (di->CtlType != ODT_MENU)
                return FALSE;
            ++g_menu_draws;
            g_menu_drawn_state = di->itemState;
            // The selected and the plain state get clearly different colours, so the saved
            // pictures show whether the item is lit.
            HBRUSH b = CreateSolidBrush((di->itemState & ODS_SELECTED) ? RGB(200, 40, 40) : RGB(40, 120, 200));
            FillRect(di->hDC, &di->rcItem, b);
            DeleteObject(b);
            // The number drawn is the one MakeMenu passed in place of a text, so the picture reads
            // "item data 77" when the data came through.
            std::string t = "item data " + std::to_string(di->itemData);
            RECT r = di->rcItem;
            SetBkMode(di->hDC, TRANSPARENT);
            SetTextColor(di->hDC, RGB(255, 255, 255));
            DrawText(di->hDC, t.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            return TRUE;
        }
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

// Ids must not repeat between the popup and its cascade, because a lookup by command also searches
// the cascades.
constexpr UINT kOpen = 101, kSave = 102, kGrey = 103, kOwner = 104, kInner1 = 201, kInner2 = 202;

// Gives each test a fresh focused host window with an empty log, and a driver to script it. Tests
// that track a popup pass this host as the owner, so its procedure hears the notifications.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("MenuOwner", MenuOwnerProc, 400, 300);
        SetFocus(host);
        // Pending messages from creating and focusing the window are handled before the log is
        // cleared, so a test starts with nothing in it but its own events.
        driver.RunUntilIdle();
        g_menu_log.clear();
        g_menu_measures = g_menu_draws = 0;
    }
    void TearDown() override {
        // A step left in the script refers to locals of a test body that has already ended, so the
        // script is emptied before messages are pumped again.
        driver.ClearScript();
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // Open, Save (checked), a grey item, a separator, a popup of two, an owner-drawn item.
    HMENU MakeMenu() {
        // The cascade is made first because its handle goes in the id argument of the MF_POPUP
        // item. From then on it belongs to the outer menu, and callers destroy just the menu
        // returned here.
        HMENU inner = CreatePopupMenu();
        AppendMenu(inner, MF_STRING, kInner1, "内层一(&A)");
        AppendMenu(inner, MF_STRING, kInner2, "内层二(&B)");
        HMENU m = CreatePopupMenu();
        // The tab parts the label from the shortcut text shown beside it.
        AppendMenu(m, MF_STRING, kOpen, "打开(&O)\tCtrl+O");
        AppendMenu(m, MF_STRING | MF_CHECKED, kSave, "保存(&S)");
        AppendMenu(m, MF_STRING | MF_GRAYED, kGrey, "不可用(&G)");
        AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "更多(&M)");
        // With MF_OWNERDRAW the last argument is not a string but a value handed back as itemData
        // when the item is measured and drawn.
        AppendMenu(m, MF_OWNERDRAW, kOwner, reinterpret_cast<const char*>(uintptr_t{77}));
        SetMenuDefaultItem(m, kOpen, FALSE);
        return m;
    }
    // The screen point in the middle of item `index` of the tracked popup, the item heights given.
    POINT ItemPoint(const std::vector<int>& heights, size_t index) {
        // The tracked window exists only while a popup is open, so this must be called from inside
        // a script step and not when the step is queued.
        RECT r;
        GetWindowRect(qvp::TrackedPopupWindow(), &r);
        // Three pixels skip the popup's top edge, then the items above are added up. For index 4
        // of kHeights that is 3 + 20 + 20 + 20 + 8 = 71, and half of the item's own 20 gives 81
        // below the window's top.
        int y = r.top + 3;
        for (size_t i = 0; i < index; ++i)
            y += heights[i];
        return POINT{r.left + 30, y + heights[index] / 2};
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

// One height per item of MakeMenu, in its order: the 8 is the separator and the 30 is what the
// owner answers to WM_MEASUREITEM. Changing the menu means changing this list too.
const std::vector<int> kHeights = {20, 20, 20, 8, 20, 30};

TEST(MenuItems, StatesFollowTheCallsAndCommandsAreFoundInPopups) {
    HMENU inner = CreatePopupMenu();
    AppendMenu(inner, MF_STRING, 11, "a");
    AppendMenu(inner, MF_STRING, 12, "b");
    AppendMenu(inner, MF_STRING, 13, "c");
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING, 1, "one");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "sub");
    InsertMenu(bar, 0, MF_BYPOSITION | MF_STRING, 2, "first");
    // Here 1 is a command id, not a position: the separator goes in front of item "one". The bar
    // then reads "first", separator, "one", "sub", which the positions used below depend on.
    InsertMenu(bar, 1, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);

    EXPECT_EQ(GetMenuItemCount(bar), 4);
    EXPECT_EQ(GetMenuItemID(bar, 0), 2u);
    // A popup item has no command id, and -1 is how that is reported.
    EXPECT_EQ(GetMenuItemID(bar, 3), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(bar, 3), inner);
    // For a popup item the state carries the number of its entries in the next byte up, so three
    // entries add 3 << 8, or 0x300.
    EXPECT_EQ(GetMenuState(bar, 3, MF_BYPOSITION), MF_POPUP | (3u << 8));

    struct Case {
        const char* what;
        std::function<void()> call;
        UINT item, by;
        UINT expected;
    };
    // The rows build on one another and must keep their order: the first checks item 12, the radio
    // row clears it again, and the row after that has an empty call because it reads what the
    // radio call left on item 13.
    const Case cases[] = {
        {"check in a popup by command", [&] { CheckMenuItem(bar, 12, MF_BYCOMMAND | MF_CHECKED); }, 12, MF_BYCOMMAND, MF_CHECKED},
        {"grey by position", [&] { EnableMenuItem(bar, 0, MF_BYPOSITION | MF_GRAYED); }, 0, MF_BYPOSITION, MF_GRAYED},
        {"enable again", [&] { EnableMenuItem(bar, 2, MF_ENABLED); }, 2, MF_BYCOMMAND, 0},
        {"radio clears the others", [&] { CheckMenuRadioItem(inner, 11, 13, 13, MF_BYCOMMAND); }, 12, MF_BYCOMMAND, 0},
        {"radio marks its item", [] {}, 13, MF_BYCOMMAND, MF_CHECKED | MFT_RADIOCHECK},
        {"separator", [] {}, 1, MF_BYPOSITION, MF_SEPARATOR},
        {"break and hilite", [&] { ModifyMenu(bar, 1, MF_BYCOMMAND | MF_STRING | MF_MENUBREAK | MF_HILITE, 1, "one"); },
         1, MF_BYCOMMAND, MF_MENUBREAK | MF_HILITE},
        {"missing item", [] {}, 99, MF_BYCOMMAND, static_cast<UINT>(-1)},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(GetMenuState(bar, c.item, c.by), c.expected) << c.what;
    }
    // CheckMenuItem returns the state before the call, so this shows what item 12 was when the
    // table ended.
    EXPECT_EQ(CheckMenuItem(bar, 12, MF_UNCHECKED), static_cast<DWORD>(MF_UNCHECKED)) << "the radio call unchecked it";

    // Default items: one per menu, greyed ones hidden unless asked for.
    EXPECT_TRUE(SetMenuDefaultItem(inner, 11, FALSE));
    // TRUE makes the 2 a position, which is item 13. Setting it must take the default mark from
    // item 11, since a menu has a single default item.
    EXPECT_TRUE(SetMenuDefaultItem(inner, 2, TRUE));
    EXPECT_EQ(GetMenuDefaultItem(inner, FALSE, 0), 13u);
    EXPECT_EQ(GetMenuState(inner, 11, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EnableMenuItem(inner, 13, MF_GRAYED);
    EXPECT_EQ(GetMenuDefaultItem(inner, FALSE, 0), static_cast<UINT>(-1));
    // The same item is found once greyed items are allowed, and TRUE now asks for its position, 2,
    // where the earlier query by command gave its id, 13.
    EXPECT_EQ(GetMenuDefaultItem(inner, TRUE, GMDI_USEDISABLED), 2u);

    // Removing keeps the popup alive; deleting destroys it.
    EXPECT_TRUE(RemoveMenu(bar, 3, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(inner));
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "sub");
    EXPECT_TRUE(DeleteMenu(bar, 3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(inner));
    // A destroyed handle must be refused, or the bar would hold a popup that no longer exists.
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "dead popup"));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(DestroyMenu(bar));
}

TEST(MenuItems, StringsAreCutOnCharacterBoundariesAndItemInfoRoundTrips) {
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 5, "行情报价");
    // Six bytes leave five for text after the terminator. Each character takes two bytes, so the
    // fifth byte would be half of the third character; the copy stops at four.
    char buffer[6];
    int n = GetMenuString(m, 5, buffer, sizeof buffer, MF_BYCOMMAND);
    EXPECT_EQ(n, 4) << "two GBK characters fit in five bytes, not two and a half";
    EXPECT_EQ(std::string(buffer), std::string("行情"));
    // With no buffer the call returns the length needed, without the terminator: four characters
    // of two bytes make 8.
    EXPECT_EQ(GetMenuString(m, 5, nullptr, 0, MF_BYCOMMAND), 8);

    MENUITEMINFO set;
    // The mask names the fields to be written. The id is not among them, so the item keeps its id
    // 5, by which it is read back below although it was set by position 0.
    set.fMask = MIIM_STRING | MIIM_DATA | MIIM_STATE | MIIM_FTYPE;
    set.fType = MFT_RADIOCHECK;
    set.fState = MFS_CHECKED | MFS_DEFAULT;
    set.dwItemData = 4242;
    set.dwTypeData = const_cast<char*>("K线");
    ASSERT_TRUE(SetMenuItemInfo(m, 0, TRUE, &set));
    MENUITEMINFO got;
    char text[16];
    got.fMask = MIIM_STRING | MIIM_DATA | MIIM_STATE | MIIM_FTYPE | MIIM_ID;
    got.dwTypeData = text;
    // On input cch is the room in the text buffer, and it has to be set before the text is asked
    // for.
    got.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfo(m, 5, FALSE, &got));
    EXPECT_EQ(got.wID, 5u);
    EXPECT_EQ(got.dwItemData, 4242u);
    EXPECT_EQ(got.fType, MFT_RADIOCHECK);
    EXPECT_EQ(got.fState, MFS_CHECKED | MFS_DEFAULT);
    EXPECT_EQ(std::string(text), std::string("K线"));
    DestroyMenu(m);
}

TEST(MenuItems, TemplatesBuildMenusAndCMenuWrapsThem) {
    // No library is loaded; the handle just has to be the same value when the template is
    // registered and when it is looked up.
    auto library = reinterpret_cast<HINSTANCE>(uintptr_t{0x5150});
    qvp::RegisterMenuTemplate(library, 300,
                              {{"文件(&F)", 0, MF_STRING, {{"打开", 1, MF_STRING, {}}, {"", 0, MF_SEPARATOR, {}}, {"退出", 2, MF_STRING, {}}}},
                               {"帮助(&H)", 3, MF_STRING, {}}});
    EXPECT_EQ(LoadMenu(library, MAKEINTRESOURCE(301)), nullptr);
    CMenu menu;
    ASSERT_TRUE(menu.Attach(LoadMenu(library, MAKEINTRESOURCE(300))));
    EXPECT_EQ(CMenu::FromHandlePermanent(menu.m_hMenu), &menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 2u);
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemCount(), 3u);
    EXPECT_EQ(file->GetMenuState(1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(file->GetMenuString(2, MF_BYCOMMAND), "退出");
    EXPECT_EQ(menu.GetMenuString(0, MF_BYPOSITION), "文件(&F)");
    // The handle is copied out first, because the wrapper that GetSubMenu returned goes away with
    // the menu destroyed on the next line.
    HMENU file_handle = file->m_hMenu;
    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_FALSE(IsMenu(file_handle)) << "popups go with their menu";
    EXPECT_EQ(CMenu::FromHandlePermanent(file_handle), nullptr);
}

// A view's context menu is made, its cascades wrapped, and destroyed at every right click: the
// wrappers of the cascades go with them, however the cascade goes.
TEST(MenuItems, WrappersOfCascadesGoWithTheMenuThatHeldThem) {
    // The count is compared with this starting value and not with zero, so wrappers alive before
    // the test do not disturb it.
    const size_t before = qvp::menu::TemporaryMenuCount();
    enum class Gone { WithTheMenu, Deleted, Replaced };
    for (Gone how : {Gone::WithTheMenu, Gone::Deleted, Gone::Replaced}) {
        for (int click = 0; click < 50; ++click) {
            HMENU menu = CreatePopupMenu();
            HMENU cascade = CreatePopupMenu();
            HMENU inner = CreatePopupMenu();
            AppendMenu(inner, MF_STRING, 3, "日线");
            AppendMenu(cascade, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "周期");
            AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(cascade), "分析周期");
            // FromHandle and the two GetSubMenu calls make wrappers for the menu, its cascade and
            // the cascade inside that, so the inner levels are covered as well.
            CMenu* wrapped = CMenu::FromHandle(menu)->GetSubMenu(0);
            ASSERT_NE(wrapped, nullptr);
            ASSERT_NE(wrapped->GetSubMenu(0), nullptr);
            // Deleting the item or turning it into a plain string drops the cascade before the
            // menu goes; in the third way DestroyMenu alone takes everything down.
            if (how == Gone::Deleted)
                DeleteMenu(menu, 0, MF_BYPOSITION);
            else if (how == Gone::Replaced)
                ModifyMenu(menu, 0, MF_BYPOSITION | MF_STRING, 9, "画面操作");
            DestroyMenu(menu);
        }
        // Checked after 50 rounds, so even one wrapper left behind per click shows up as 50 too
        // many.
        EXPECT_EQ(qvp::menu::TemporaryMenuCount(), before) << static_cast<int>(how);
    }
}

TEST_F(MenuTest, SystemMenuHasItsDefaultItemsAndRevertDropsTheCopy) {
    HMENU sys = GetSystemMenu(host, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetSystemMenu(host, FALSE), sys) << "one copy per window";
    // The 0 stands for the separator before Close, whose id is 0.
    const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    ASSERT_EQ(GetMenuItemCount(sys), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetMenuItemID(sys, i), ids[i]) << i;
    EXPECT_EQ(GetMenuDefaultItem(sys, FALSE, 0), static_cast<UINT>(SC_CLOSE));
    EnableMenuItem(sys, SC_MOVE, MF_GRAYED | MF_DISABLED);
    // Reverting returns no handle and drops the window's copy, so sys must not be used after this;
    // the next call makes a new copy with default states.
    EXPECT_EQ(GetSystemMenu(host, TRUE), nullptr);
    HMENU fresh = GetSystemMenu(host, FALSE);
    EXPECT_EQ(GetMenuState(fresh, SC_MOVE, MF_BYCOMMAND), 0u) << "revert brings the default state back";

    // Choosing from it is a system command.
    driver.Script([&] { driver.Key(VK_UP); });
    driver.Script([&] { driver.Key(VK_RETURN); });
    std::vector<UINT> sys_commands;
    EXPECT_TRUE(TrackPopupMenu(fresh, TPM_LEFTALIGN, 150, 150, 0, host, nullptr));
    MSG m;
    bool posted = false;
    // The filtered peek takes the system command out of the queue before it can be dispatched, so
    // the host is not closed here and TearDown can still destroy it.
    while (PeekMessage(&m, host, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE))
        posted = posted || m.wParam == SC_CLOSE;
    EXPECT_TRUE(posted);
}

TEST_F(MenuTest, KeysWalkThePopupOpenTheCascadeAndChoose) {
    HMENU m = MakeMenu();
    std::vector<UINT> hilite_inner;
    // One key per step lets the menu handle each key before the next step looks at the result. In
    // the first step nothing is selected yet, so Down lights the first item.
    driver.Script([&] {
        qvp::HeadlessDriver::SavePng(qvp::TrackedPopupWindow(), "controls_menu_popup.png");
        driver.Key(VK_DOWN);  // Open
    });
    driver.Script([&] { driver.Key(VK_DOWN); });   // Save
    driver.Script([&] { driver.Key(VK_DOWN); });   // the grey item is lit but cannot be chosen
    // Return on the grey item must leave the popup open; the steps after this one need it.
    driver.Script([&] { driver.Key(VK_RETURN); });
    driver.Script([&] { driver.Key(VK_DOWN); });   // over the separator to the popup
    driver.Script([&] { driver.Key(VK_RIGHT); });  // opens it on its first item
    driver.Script([&] {
        // An ASSERT inside the lambda leaves this step, not the whole test.
        ASSERT_EQ(qvp::TrackedPopupMenus().size(), 2u);
        HMENU inner = GetSubMenu(m, 4);
        hilite_inner.push_back(GetMenuState(inner, kInner1, MF_BYCOMMAND) & MF_HILITE);
        hilite_inner.push_back(GetMenuState(m, 4, MF_BYPOSITION) & MF_HILITE);
        qvp::HeadlessDriver::SavePng(qvp::TrackedPopupWindow(), "controls_menu_cascade.png");
        driver.Key(VK_LEFT);  // closes the cascade
    });
    driver.Script([&] {
        EXPECT_EQ(qvp::TrackedPopupMenus().size(), 1u);
        // The cascade opens on its first item again, so one more Down reaches the second, and
        // Return then chooses kInner2.
        driver.Key(VK_RIGHT);
    });
    driver.Script([&] { driver.Key(VK_DOWN); });
    driver.Script([&] { driver.Key(VK_RETURN); });
    UINT chosen = static_cast<UINT>(TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN, 120, 110, 0, host, nullptr));
    EXPECT_EQ(chosen, kInner2);
    EXPECT_EQ(hilite_inner, (std::vector<UINT>{MF_HILITE, MF_HILITE}));
    EXPECT_EQ(GetMenuState(m, 4, MF_BYPOSITION) & MF_HILITE, 0u) << "the highlight goes when the menu closes";
    EXPECT_EQ(g_menu_log.front(), "enter");
    EXPECT_EQ(g_menu_log[1], "init:0");
    // On closing, each of the two open popups sends its own uninit, and select:end and exit follow
    // once both are gone.
    const std::vector<std::string> tail = {"select:" + std::to_string(kInner2), "uninit", "uninit", "select:end", "exit"};
    // The size is asserted first because the next line steps back from the end of the log by the
    // length of the tail.
    ASSERT_GE(g_menu_log.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(g_menu_log.end() - static_cast<long>(tail.size()), g_menu_log.end()), tail);
    EXPECT_NE(std::find(g_menu_log.begin(), g_menu_log.end(), "init:4"), g_menu_log.end()) << "the cascade's index";
    // A wrongly posted command would still be in the queue, so messages are pumped before the log
    // is searched for it.
    driver.RunUntilIdle();
    EXPECT_EQ(std::count(g_menu_log.begin(), g_menu_log.end(), "command:" + std::to_string(kInner2)), 0)
        << "a returned command is not posted";
    DestroyMenu(m);
}

TEST_F(MenuTest, MnemonicsChooseAndEscapeCancels) {
    HMENU m = MakeMenu();
    struct Case {
        std::vector<int> keys;
        UINT expected;
    };
    // Letters act on the innermost open popup: 'M' opens the cascade and 'B' then chooses inside
    // it. In the last row the first Escape closes just the cascade and the second closes the menu.
    const Case cases[] = {
        {{'S'}, kSave},
        {{'M', 'B'}, kInner2},
        {{'G', VK_ESCAPE}, 0},  // a grey item's letter lights it without choosing
        {{'M', VK_ESCAPE, VK_ESCAPE}, 0},
    };
    for (const Case& c : cases) {
        // The key is captured by value, because the loop variable is gone by the time the step
        // runs.
        for (int k : c.keys)
            driver.Script([&, k] { driver.Key(k); });
        UINT chosen = static_cast<UINT>(TrackPopupMenu(m, TPM_RETURNCMD, 120, 110, 0, host, nullptr));
        EXPECT_EQ(chosen, c.expected) << c.keys.size();
        // No step may be left over: if the first of two Escapes closed the whole menu, the second
        // would still be waiting here.
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
    }
    DestroyMenu(m);
}

TEST_F(MenuTest, PointerChoosesOwnerDrawnItemsWhichTheOwnerMeasuresAndDraws) {
    HMENU m = MakeMenu();
    // Moving is a step of its own, so the item can be redrawn lit before the picture is saved and
    // the click made in the next one.
    driver.Script([&] { driver.MoveToScreen(ItemPoint(kHeights, 5)); });
    driver.Script([&] {
        qvp::HeadlessDriver::SavePng(qvp::TrackedPopupWindow(), "controls_menu_owner_drawn.png");
        POINT p = ItemPoint(kHeights, 5);
        driver.PressScreen(p);
        driver.ReleaseScreen(p);
    });
    EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTALIGN, 120, 110, 0, host, nullptr));
    EXPECT_GE(g_menu_measures, 1);
    // At least one plain drawing when the popup shows and one more when the pointer lights the
    // item.
    EXPECT_GE(g_menu_draws, 2);
    EXPECT_TRUE(g_menu_drawn_state & ODS_SELECTED) << "the last drawing shows the item lit";
    driver.RunUntilIdle();
    EXPECT_EQ(g_menu_log.back(), "command:" + std::to_string(kOwner)) << "without TPM_RETURNCMD the command is posted";

    // Hovering the popup item opens its cascade; a click outside every popup cancels.
    g_menu_log.clear();
    // Filled from inside a step, since the list of open popups can be read only while they are
    // tracked.
    std::vector<HMENU> open;
    driver.Script([&] { driver.MoveToScreen(ItemPoint(kHeights, 4)); });
    driver.Script([&] {
        open = qvp::TrackedPopupMenus();
        driver.PressScreen(POINT{5, 5});
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 120, 110, 0, host, nullptr), 0);
    EXPECT_EQ(open.size(), 2u);
    DestroyMenu(m);
}

// A click outside every popup closes the menu and is still the click of the window it was made
// on, as the system's menus leave it: a view clicked while a menu is open gets the click.
TEST_F(MenuTest, AClickOutsideClosesThePopupAndIsTheClickOfTheWindowUnderThePointer) {
    HMENU m = MakeMenu();
    const POINT outside = qvtest::ScreenPointOf(host, 350, 250);
    RECT popup{};
    driver.Script([&] {
        // The rectangle is read before the press closes the popup, so that the check after
        // tracking can prove the click really fell outside it.
        GetWindowRect(qvp::TrackedPopupWindow(), &popup);
        driver.PressScreen(outside);
        driver.ReleaseScreen(outside);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 120, 110, 0, host, nullptr), 0);
    ASSERT_FALSE(CRect(popup).PtInRect(outside)) << "the click is on the popup";
    driver.RunUntilIdle();
    EXPECT_EQ(qvp::TrackedPopupWindow(), nullptr);
    EXPECT_EQ(g_menu_log.back(), "click:350,250") << "the host never got the click";
    DestroyMenu(m);
}

TEST_F(MenuTest, NoNotifyKeepsTheOwnerOutAndCancelModeClosesThePopup) {
    HMENU m = MakeMenu();
    driver.Script([&] { driver.Key(VK_DOWN); });
    driver.Script([&] { driver.Key(VK_RETURN); });
    EXPECT_TRUE(TrackPopupMenu(m, TPM_NONOTIFY, 120, 110, 0, host, nullptr));
    driver.RunUntilIdle();
    // Choosing Open logs its command and nothing else: no enter, init, select, uninit or exit.
    EXPECT_EQ(g_menu_log, (std::vector<std::string>{"command:" + std::to_string(kOpen)}));

    g_menu_log.clear();
    bool was_open = false;
    driver.Script([&] {
        was_open = qvp::TrackedPopupWindow() != nullptr;
        // The host's procedure does not handle this message and passes it to DefWindowProc;
        // tracking then ends with nothing chosen.
        SendMessage(host, WM_CANCELMODE, 0, 0);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 120, 110, 0, host, nullptr), 0);
    EXPECT_TRUE(was_open);
    EXPECT_EQ(qvp::TrackedPopupWindow(), nullptr);
    EXPECT_EQ(g_menu_log.back(), "exit");
    DestroyMenu(m);
}

TEST_F(MenuTest, AlignmentPlacesThePopupAroundTheAnchorAndOffTheExcludedRectangle) {
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, 1, "one");
    AppendMenu(m, MF_STRING, 2, "two");
    struct Case {
        UINT flags;
        bool exclude;
        int expect_left, expect_top;  // -1: the anchor side named below
        const char* what;
    };
    POINT anchor{600, 500};
    // The anchor lies inside this rectangle, so the popup has to move off it. TPM_VERTICAL keeps
    // the left at 600 and moves the top to 520; without it the top stays at 500 and the left moves
    // to 700.
    RECT ex{550, 480, 700, 520};
    const Case cases[] = {
        {TPM_LEFTALIGN | TPM_TOPALIGN, false, 600, 500, "left top"},
        {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, false, -1, -1, "right bottom"},
        {TPM_CENTERALIGN | TPM_VCENTERALIGN, false, -2, -2, "centred"},
        {TPM_LEFTALIGN | TPM_VERTICAL, true, 600, 520, "below the excluded rectangle"},
        {TPM_LEFTALIGN, true, 700, 500, "right of the excluded rectangle"},
    };
    for (const Case& c : cases) {
        RECT got{};
        driver.Script([&] {
            GetWindowRect(qvp::TrackedPopupWindow(), &got);
            // Ends tracking without a choice as soon as the position has been read.
            EndMenu();
        });
        TPMPARAMS params;
        params.rcExclude = ex;
        TrackPopupMenuEx(m, c.flags | TPM_RETURNCMD, anchor.x, anchor.y, host, c.exclude ? &params : nullptr);
        int w = got.right - got.left, h = got.bottom - got.top;
        // An empty rectangle would mean that the step never ran, and the comparisons below would
        // say nothing.
        ASSERT_GT(w, 0) << c.what;
        if (c.expect_left == -1) {
            EXPECT_EQ(got.right, anchor.x) << c.what;
            EXPECT_EQ(got.bottom, anchor.y) << c.what;
        } else if (c.expect_left == -2) {
            // The centred and right-bottom cases are worked out from the measured size, so they
            // hold whatever size the font gives the popup.
            EXPECT_EQ(got.left, anchor.x - w / 2) << c.what;
            EXPECT_EQ(got.top, anchor.y - h / 2) << c.what;
        } else {
            EXPECT_EQ(got.left, c.expect_left) << c.what;
            EXPECT_EQ(got.top, c.expect_top) << c.what;
        }
    }
    // Near the screen's corner the popup stays on it.
    RECT got{};
    driver.Script([&] {
        GetWindowRect(qvp::TrackedPopupWindow(), &got);
        EndMenu();
    });
    TrackPopupMenu(m, TPM_RETURNCMD, 1915, 1075, 0, host, nullptr);
    EXPECT_LE(got.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(got.bottom, GetSystemMetrics(SM_CYSCREEN));
    DestroyMenu(m);
}

// A frame whose handlers decide the menu's states before it shows.
constexpr UINT kHandled = 501, kChecked = 502, kUnhandled = 503;
std::vector<std::string> g_frame_log;

// Covers three kinds of item: kHandled and kChecked have a command handler and an update handler
// each, while kUnhandled has neither, so the framework greys it.
class CMenuFrame : public CFrameWnd {
protected:
    void OnHandled() { g_frame_log.push_back("handled"); }
    // An empty handler still counts as one, which keeps the item enabled; the update handler sets
    // just the check mark.
    void OnChecked() {}
    void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    void OnUpdateHandled(CCmdUI* ui) { ui->SetText("已处理"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMenuFrame, CFrameWnd)
ON_COMMAND(kHandled, OnHandled)
ON_COMMAND(kChecked, OnChecked)
ON_UPDATE_COMMAND_UI(kChecked, OnUpdateChecked)
ON_UPDATE_COMMAND_UI(kHandled, OnUpdateHandled)
END_MESSAGE_MAP()

TEST(MenuUpdateUi, FrameHandlersSetStatesBeforeThePopupShowsAndGetTheCommand) {
    qvp::HeadlessDriver driver;
    // A CFrameWnd deletes itself when its window is destroyed, so it is made with new and has no
    // matching delete here.
    auto* frame = new CMenuFrame;
    ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
    HWND hwnd = frame->m_hWnd;
    SetFocus(hwnd);
    driver.RunUntilIdle();
    g_frame_log.clear();
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, kHandled, "handled");
    AppendMenu(m, MF_STRING, kChecked, "checked");
    AppendMenu(m, MF_STRING, kUnhandled, "nobody");
    UINT states[3] = {};
    driver.Script([&] {
        // Read in the first step, when the popup is already up, so these are the states left by
        // the update handlers.
        for (int i = 0; i < 3; ++i)
            states[i] = GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    EXPECT_TRUE(TrackPopupMenu(m, 0, 50, 50, 0, hwnd, nullptr));
    driver.RunUntilIdle();
    EXPECT_EQ(states[0], 0u);
    EXPECT_EQ(states[1], MF_CHECKED);
    EXPECT_EQ(states[2], MF_GRAYED | MF_DISABLED);
    char text[32];
    GetMenuString(m, kHandled, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), std::string("已处理"));
    EXPECT_EQ(g_frame_log, (std::vector<std::string>{"handled"}));
    DestroyMenu(m);
    ::DestroyWindow(hwnd);
    driver.RunUntilIdle();
    MSG msg;
    // Takes out a WM_QUIT left by the frame's end, which could otherwise stop the message loop of
    // a later test.
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

}  // namespace

namespace {

TEST(MenuBar, TakesRoomUnderTheCaptionAndRunsItsPopupsFromClicksAndKeys) {
    qvp::HeadlessDriver driver;
    InitCommonControls();
    // A window class can be registered once per process, and this keeps a repeated run of the test
    // from trying again.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = MenuOwnerProc;
        wc.lpszClassName = "MenuBarOwner";
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        RegisterClass(&wc);
        registered = true;
    }
    HWND frame = CreateWindowEx(0, "MenuBarOwner", "bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 360, 240, nullptr,
                                nullptr, nullptr, nullptr);
    SetFocus(frame);
    // Taken before SetMenu, so the loss of client height shows the room the bar takes.
    RECT before;
    GetClientRect(frame, &before);
    HMENU bar = qvp::BuildMenu({{"文件(&F)", 0, MF_STRING, {{"打开", 11, MF_STRING, {}}, {"退出", 12, MF_STRING, {}}}},
                                {"视图(&V)", 0, MF_STRING, {{"行情", 21, MF_STRING, {}}, {"K线", 22, MF_STRING, {}}}},
                                {"帮助(&H)", 0, MF_STRING, {{"关于", 31, MF_STRING, {}}}}},
                               false);
    ASSERT_TRUE(SetMenu(frame, bar));
    driver.RunUntilIdle();
    RECT after;
    GetClientRect(frame, &after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU)) << "the bar takes one row";
    EXPECT_EQ(GetMenu(frame), bar);

    RECT window;
    GetWindowRect(frame, &window);
    // Twenty pixels in from the left and ten below the caption; the hit test on the next line
    // confirms that the point is on the bar before any click relies on it.
    POINT file{window.left + 20, window.top + GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CYCAPTION) + 10};
    EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(file.x, file.y)), HTMENU);

    // Click "文件", Right moves to "视图", Down + Enter choose its first item.
    std::vector<std::vector<HMENU>> open;
    g_menu_log.clear();
    // The steps are queued before the click, because the click is what opens the menu they run in.
    driver.Script([&] {
        open.push_back(qvp::TrackedPopupMenus());
        driver.Key(VK_RIGHT);
    });
    driver.Script([&] {
        open.push_back(qvp::TrackedPopupMenus());
        qvp::HeadlessDriver::SavePng(frame, "controls_menu_bar.png");
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    driver.PressScreen(file);
    driver.ReleaseScreen(file);
    driver.RunUntilIdle();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0], (std::vector<HMENU>{GetSubMenu(bar, 0)}));
    // Right replaces the first popup instead of adding to it, so the list holds the second title's
    // popup alone.
    EXPECT_EQ(open[1], (std::vector<HMENU>{GetSubMenu(bar, 1)}));
    EXPECT_EQ(g_menu_log.back(), "command:21");
    EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE, 0u);

    // Alt+H through the system key opens "帮助" by its mnemonic; Escape leaves.
    open.clear();
    driver.Script([&] {
        open.push_back(qvp::TrackedPopupMenus());
        driver.Key(VK_ESCAPE);
    });
    // The lower-case letter must match the mnemonic "&H". The call returns after the menu has
    // closed, so the result can be checked without pumping messages.
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 'h');
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0], (std::vector<HMENU>{GetSubMenu(bar, 2)}));

    // With "文件" open a click on "视图" opens its popup instead; a click on the open title only
    // closes it, and nothing opens again.
    // A few pixels from the first click on "文件", or the two would make a double click.
    const POINT file_again{file.x + 6, file.y}, view{file.x + 50, file.y};
    ASSERT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(view.x, view.y)), HTMENU);
    open.clear();
    driver.Script([&] {
        open.push_back(qvp::TrackedPopupMenus());
        driver.PressScreen(view);
        driver.ReleaseScreen(view);
    });
    // Here the second title's popup is open and its own title is clicked, which must close it and
    // leave the bar.
    driver.Script([&] {
        open.push_back(qvp::TrackedPopupMenus());
        driver.PressScreen(view);
        driver.ReleaseScreen(view);
    });
    // This step is meant never to run. It would run if the click on the open title opened a menu
    // again, adding a third entry to the list; otherwise it stays as the one pending step.
    driver.Script([&] { open.push_back(qvp::TrackedPopupMenus()); });
    driver.PressScreen(file_again);
    driver.ReleaseScreen(file_again);
    driver.RunUntilIdle();
    EXPECT_EQ(open, (std::vector<std::vector<HMENU>>{{GetSubMenu(bar, 0)}, {GetSubMenu(bar, 1)}}));
    EXPECT_EQ(driver.PendingSteps(), 1u) << "a menu opened again after its title was clicked";
    // The step left over refers to the local list, so it is dropped before the messages of the
    // closing window are pumped.
    driver.ClearScript();

    DestroyWindow(frame);
    DestroyMenu(bar);
    driver.RunUntilIdle();
}

}  // namespace

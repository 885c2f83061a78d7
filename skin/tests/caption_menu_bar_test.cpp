// The caption menu bar through the test driver: overflow layout and its popup, commands reaching
// the owner, mnemonics (also behind the overflow), pointing and Left/Right between popups, Right
// into a submenu, Escape twice, the keys and clicks after a popup closed without a choice, and
// "&&" in item texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/ui/headless_driver.h"
#include "skin/custom_title.h"
#include "skin/internal/mx_custom_nc.h"
#include "skin/tests/skin_test_support.h"

namespace {

constexpr UINT kNew = 101, kOpen = 102, kCopy = 201, kPaste = 211, kZoom = 301, kRun = 401, kAbout = 501,
               kBoth = 601;

// File, Edit (with a submenu More), View, Tools, Help, "A&&B".
HMENU MenuBarFixture() {
    HMENU bar = CreateMenu();
    auto popup = [&](const char* text, std::vector<std::pair<UINT, const char*>> items, HMENU sub = nullptr) {
        HMENU p = CreatePopupMenu();
        for (auto& [id, t] : items)
            AppendMenu(p, MF_STRING, id, t);
        if (sub)
            AppendMenu(p, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&More");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(p), text);
    };
    HMENU more = CreatePopupMenu();
    AppendMenu(more, MF_STRING, kPaste, "&Paste");
    popup("&File", {{kNew, "&New"}, {kOpen, "&Open"}});
    popup("&Edit", {{kCopy, "&Copy"}}, more);
    popup("&View", {{kZoom, "&Zoom"}});
    popup("&Tools", {{kRun, "&Run"}});
    popup("&Help", {{kAbout, "&About"}});
    popup("A&&B", {{kBoth, "Both"}});
    return bar;
}

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override { skintest::Log().clear(); }
    void TearDown() override {
        driver.ClearScript();
        if (IsWindow(frame))
            DestroyWindow(frame);
        driver.RunUntilIdle();
    }

    // A themed frame `width` wide with the fixture menu in its caption.
    void Make(int width) {
        frame = skintest::MakeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 100 + width, 500}, "Menus");
        ASSERT_TRUE(frame);
        ASSERT_EQ(title.SubClassWnd(CWnd::FromHandle(frame), 0, 0), 1);
        CMenu menu;
        menu.Attach(MenuBarFixture());
        ASSERT_EQ(title.SetMenu(&menu), 1);
        menu.Detach();
        SendMessage(frame, WM_NCACTIVATE, 1, 0);
        driver.RunUntilIdle();
        bar = &title.Engine()->m_menuBar;
    }

    POINT ScreenOf(const RECT& r) const {
        RECT wr;
        GetWindowRect(frame, &wr);
        return POINT{wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2};
    }
    POINT ItemPoint(int index) const { return ScreenOf(bar->m_items[static_cast<size_t>(index)]->rect); }

    std::vector<UINT> Commands() const {
        std::vector<UINT> ids;
        for (const auto& r : skintest::Log())
            if (r.message == WM_COMMAND)
                ids.push_back(LOWORD(r.wparam));
        return ids;
    }
    // The texts of the popup menus open now, outermost first.
    static std::vector<std::string> OpenPopupFirstItems() {
        std::vector<std::string> firsts;
        for (HMENU m : qvp::TrackedPopupMenus()) {
            char text[64] = {};
            GetMenuString(m, 0, text, sizeof text, MF_BYPOSITION);
            firsts.push_back(text);
        }
        return firsts;
    }

    qvp::HeadlessDriver driver;
    HWND frame = nullptr;
    CCustomTitle title;
    CNCustomMenuBar* bar = nullptr;
};

TEST_F(MenuBarTest, ItemsReadMnemonicsAndSkipDoubledAmpersands) {
    Make(900);
    struct Case {
        int index;
        const char* text;
        char mnemonic;
    };
    const Case cases[] = {{0, "&File", 'F'}, {1, "&Edit", 'E'}, {5, "A&&B", 0}};
    ASSERT_EQ(bar->m_items.size(), 6u);
    for (const Case& c : cases) {
        EXPECT_EQ(bar->m_items[c.index]->text, c.text);
        EXPECT_EQ(bar->m_items[c.index]->mnemonic, c.mnemonic) << c.text;
    }
    const struct {
        const char* text;
        char mnemonic;
    } texts[] = {{"a&&b&c", 'c'}, {"&&&x", 'x'}, {"&&", 0}, {"none", 0}, {"end&", 0}};
    for (const auto& t : texts)
        EXPECT_EQ(MenuMnemonicOf(t.text), t.mnemonic) << t.text;
    EXPECT_EQ(bar->MnemonicIndex('b'), -1) << "the doubled ampersand gives no mnemonic";
    EXPECT_EQ(bar->MnemonicIndex('h'), 4) << "mnemonics match in upper case";
}

TEST_F(MenuBarTest, OverflowShowsLeadingItemsAndGathersTheRestIntoItsPopup) {
    Make(200);
    ASSERT_GE(bar->m_overflowIndex, 1);
    const int first_hidden = bar->m_overflowIndex;
    for (int i = 0; i < first_hidden; ++i)
        EXPECT_GT(bar->m_items[i]->rect.right, bar->m_items[i]->rect.left) << i;
    for (size_t i = static_cast<size_t>(first_hidden); i < bar->m_items.size(); ++i)
        EXPECT_EQ(bar->m_items[i]->rect.right, bar->m_items[i]->rect.left) << i;
    // The overflow button follows the last shown item and the bar stays left of the title.
    EXPECT_EQ(bar->m_overflowRect.left, bar->m_items[first_hidden - 1]->rect.right);
    ASSERT_TRUE(bar->m_overflowPopup);
    ASSERT_EQ(GetMenuItemCount(bar->m_overflowPopup), 6 - first_hidden);
    for (int i = 0; i < 6 - first_hidden; ++i) {
        char text[64] = {};
        GetMenuString(bar->m_overflowPopup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(std::string(text), bar->m_items[static_cast<size_t>(first_hidden + i)]->text);
        EXPECT_EQ(GetSubMenu(bar->m_overflowPopup, i), GetSubMenu(bar->GetMenu(), first_hidden + i))
            << "the submenus are shared";
    }
    EXPECT_EQ(title.Engine()->HitTest(POINT{(bar->m_overflowRect.left + bar->m_overflowRect.right) / 2,
                                            (bar->m_overflowRect.top + bar->m_overflowRect.bottom) / 2}),
              HTMENU);
    skintest::SavePng(frame, "caption_menu_overflow.png");

    // The command of an item behind the overflow reaches the owner: overflow popup, the hidden
    // Help item's submenu (its first letter), its first command.
    const int help_position = 4 - first_hidden;
    ASSERT_GE(help_position, 0);
    driver.Script([&] {
        EXPECT_EQ(qvp::TrackedPopupMenus().size(), 1u);
        for (int i = 0; i <= help_position; ++i)
            driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RIGHT); });
    driver.Script([&] {
        EXPECT_EQ(OpenPopupFirstItems().back(), "&About");
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    driver.PressScreen(ScreenOf(bar->m_overflowRect));
    driver.ReleaseScreen(ScreenOf(bar->m_overflowRect));
    driver.RunUntilIdle();
    EXPECT_EQ(Commands(), std::vector<UINT>{kAbout});
    EXPECT_FALSE(bar->IsTracking());
    // The shared submenus survived the overflow popup's rebuilds.
    EXPECT_TRUE(IsMenu(GetSubMenu(bar->GetMenu(), 4)));
}

TEST_F(MenuBarTest, AltLetterBehindTheOverflowOpensTheOverflowPopup) {
    Make(200);
    ASSERT_LE(bar->m_overflowIndex, 3);
    std::vector<std::string> seen;
    driver.Script([&] {
        seen = OpenPopupFirstItems();
        driver.Key(VK_ESCAPE);
    });
    driver.Script([&] { driver.Key(VK_ESCAPE); });
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 't');
    driver.RunUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    char first[64] = {};
    GetMenuString(bar->m_overflowPopup, 0, first, sizeof first, MF_BYPOSITION);
    EXPECT_EQ(seen[0], first) << "the overflow popup opened";
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBarTest, PointingAtAnotherItemSwitchesThePopup) {
    Make(900);
    std::vector<std::vector<std::string>> seen;
    driver.Script([&] {
        seen.push_back(OpenPopupFirstItems());
        driver.MoveToScreen(ItemPoint(2));  // swallowed: the first move after a popup opened
    });
    driver.Script([&] { driver.MoveToScreen(ItemPoint(2)); });
    driver.Script([&] {
        seen.push_back(OpenPopupFirstItems());
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    driver.PressScreen(ItemPoint(0));
    driver.RunUntilIdle();
    driver.ReleaseScreen(ItemPoint(0));
    driver.RunUntilIdle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::vector<std::string>{"&New"});
    EXPECT_EQ(seen[1], std::vector<std::string>{"&Zoom"});
    EXPECT_EQ(Commands(), std::vector<UINT>{kZoom});
}

TEST_F(MenuBarTest, RightOnASubmenuItemOpensItAndLeftRightWrapAcrossTheBar) {
    Make(900);
    std::vector<std::vector<std::string>> seen;
    auto look = [&] { seen.push_back(OpenPopupFirstItems()); };
    // Edit: down twice to "More", Right opens the submenu, Left closes it, Right again moves
    // the bar; then Left twice wraps to "A&&B" and back.
    driver.Script([&] {
        look();
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_DOWN); });
    driver.Script([&] { driver.Key(VK_RIGHT); });
    driver.Script([&] {
        look();  // Edit + More
        driver.Key(VK_LEFT);
    });
    driver.Script([&] {
        look();  // Edit alone
        driver.Key(VK_LEFT);
    });
    driver.Script([&] {
        look();  // File
        driver.Key(VK_LEFT);
    });
    driver.Script([&] {
        look();  // wrapped to the last item
        driver.Key(VK_RIGHT);
    });
    driver.Script([&] {
        look();  // back to File
        driver.Key(VK_ESCAPE);
    });
    driver.Script([&] { driver.Key(VK_ESCAPE); });
    driver.PressScreen(ItemPoint(1));
    driver.RunUntilIdle();
    driver.ReleaseScreen(ItemPoint(1));
    driver.RunUntilIdle();
    const std::vector<std::vector<std::string>> want = {
        {"&Copy"}, {"&Copy", "&Paste"}, {"&Copy"}, {"&New"}, {"Both"}, {"&New"}};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(bar->IsTracking());
}

TEST_F(MenuBarTest, EscapeClosesThePopupThenEndsTracking) {
    Make(900);
    struct Probe {
        size_t popups;
        bool tracking;
        int hot;
    };
    std::vector<Probe> seen;
    auto probe = [&] { seen.push_back({qvp::TrackedPopupMenus().size(), bar->IsTracking(), bar->HotIndex()}); };
    driver.Script([&] {
        probe();
        driver.Key(VK_ESCAPE);
    });
    driver.Script([&] {
        probe();
        driver.Key(VK_RIGHT);  // without a popup the bar's hot item moves
    });
    driver.Script([&] {
        probe();
        driver.Key(VK_ESCAPE);
    });
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    driver.RunUntilIdle();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].popups, 1u);
    EXPECT_EQ(seen[1].popups, 0u);
    EXPECT_TRUE(seen[1].tracking);
    EXPECT_EQ(seen[1].hot, 0);
    EXPECT_EQ(seen[2].hot, 1);
    EXPECT_FALSE(bar->IsTracking());
    EXPECT_EQ(bar->HotIndex(), -1);
}

// A popup closed without a choice leaves the keys and clicks to the view that had them: after
// Escape a key the bar has no use for ends it and is the view's, and so is a click; a click on
// the open item's title closes the popup and the bar at once, and a click on the view while the
// popup is open closes both and is the view's.
TEST_F(MenuBarTest, APopupClosedWithoutAChoiceLeavesTheKeysAndClicksToTheView) {
    Make(900);
    HWND view = skintest::MakeView(frame, RECT{20, 20, 300, 200});
    ASSERT_TRUE(view);
    const POINT inView = qvp::HeadlessDriver::ScreenPoint(view, POINT{100, 80});
    const auto escape = [&] { driver.Key(VK_ESCAPE); };
    const auto typed = [&] { driver.Key('6'); };
    const auto clickOn = [&](POINT p) {
        return [&, p] {
            driver.PressScreen(p);
            driver.ReleaseScreen(p);
        };
    };
    struct Case {
        const char* what;
        std::vector<std::function<void()>> steps;  // one each time a loop of the menus waits
        std::function<void()> after;               // once the menus are done
        UINT reached;
    };
    const Case cases[] = {
        {"Escape, then a digit", {escape, typed}, nullptr, WM_CHAR},
        {"Escape, then a click on the view", {escape, clickOn(inView)}, nullptr, WM_LBUTTONDOWN},
        {"the title clicked again, then a digit", {clickOn(ItemPoint(0))}, typed, WM_CHAR},
        {"a click on the view while the popup is open", {clickOn(inView)}, nullptr, WM_LBUTTONDOWN},
    };
    // A bar left tracking with no step to end it is ended, so that a fault fails the case
    // instead of holding the program.
    static CNCustomMenuBar* watched = nullptr;
    watched = bar;
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 2000, [](HWND, UINT, UINT_PTR, DWORD) {
        if (watched && watched->IsTracking()) {
            ADD_FAILURE() << "the bar was still tracking";
            EndMenu();
            ReleaseCapture();
        }
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case presses the title a few pixels from the last, or two presses would be a
        // double click.
        POINT title = ItemPoint(0);
        title.x += 4 * static_cast<int>(&c - cases) - 6;
        SetFocus(view);
        skintest::ResetView(view);
        skintest::Log().clear();
        size_t popups = 0;
        HWND activeWhileOpen = nullptr, keysWhileOpen = nullptr;
        for (size_t i = 0; i < c.steps.size(); ++i)
            driver.Script([&, i] {
                if (i == 0) {
                    popups = qvp::TrackedPopupMenus().size();
                    activeWhileOpen = GetActiveWindow();
                    keysWhileOpen = GetFocus();
                }
                c.steps[i]();
            });
        driver.PressScreen(title);
        driver.RunUntilIdle();
        driver.ReleaseScreen(title);
        driver.RunUntilIdle();
        if (c.after) {
            c.after();
            driver.RunUntilIdle();
        }
        EXPECT_EQ(popups, 1u) << "the title opened its popup";
        // Menus take neither the activation nor the focus: a display asked for them answers late.
        EXPECT_EQ(activeWhileOpen, frame) << "the menus took the frame's activation";
        EXPECT_EQ(keysWhileOpen, view) << "the menus took the view's focus";
        EXPECT_EQ(driver.PendingSteps(), 0u) << "the menus ended before all steps ran";
        driver.ClearScript();
        EXPECT_FALSE(bar->IsTracking());
        EXPECT_EQ(GetFocus(), view) << "the keys are not the view's";
        std::vector<UINT> reached;
        for (const auto& r : skintest::ViewLog())
            reached.push_back(r.message);
        EXPECT_NE(std::find(reached.begin(), reached.end(), c.reached), reached.end())
            << "the view got " << reached.size() << " messages, not the one awaited";
        EXPECT_TRUE(Commands().empty());
    }
    KillTimer(nullptr, watchdog);
    watched = nullptr;
}

TEST_F(MenuBarTest, BareAltEntersTheBarAndAnUnknownLetterBeeps) {
    Make(900);
    std::vector<int> hot;
    driver.Script([&] {
        hot.push_back(bar->HotIndex());
        driver.Key(VK_DOWN);  // opens the hot item
    });
    // Opened from the keyboard, the popup comes with its first item lit: one Down is "Open".
    driver.Script([&] {
        EXPECT_EQ(OpenPopupFirstItems(), std::vector<std::string>{"&New"});
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_RETURN); });
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(hot, std::vector<int>{0});
    EXPECT_EQ(Commands(), std::vector<UINT>{kOpen});
    // No item answers 'q': no tracking starts.
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 'q');
    EXPECT_FALSE(bar->IsTracking());
}

// A new menu keeps the bar's items: a caption in the same place keeps its measured width, a new
// caption is measured and read for its mnemonic, and no item stays hot from the last menu.
TEST_F(MenuBarTest, ANewMenuRemeasuresOnlyTheCaptionsThatChanged) {
    Make(900);
    const auto menuOf = [](std::vector<const char*> captions) {
        HMENU bar = CreateMenu();
        for (const char* caption : captions)
            AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), caption);
        return bar;
    };
    const auto set = [&](HMENU menu) {
        CMenu holder;
        holder.Attach(menu);
        ASSERT_EQ(title.SetMenu(&holder), 1);
        holder.Detach();
    };
    std::vector<int> widths;
    for (const auto& item : bar->m_items)
        widths.push_back(item->width);
    bar->m_items[1]->state = CNCustomMenuBar::kHot;

    set(menuOf({"&File", "&Go", "&View"}));
    ASSERT_EQ(bar->m_items.size(), 3u);
    EXPECT_EQ(bar->m_items[0]->width, widths[0]);
    EXPECT_EQ(bar->m_items[2]->width, widths[2]);
    EXPECT_EQ(bar->m_items[1]->text, "&Go");
    EXPECT_EQ(bar->m_items[1]->mnemonic, 'G');
    const int rebuilt = bar->m_items[1]->width;
    for (const auto& item : bar->m_items)
        EXPECT_EQ(item->state, CNCustomMenuBar::kNormal) << item->text;

    // The same caption measured on a bar that held nothing before.
    set(menuOf({}));
    set(menuOf({"&File", "&Go", "&View"}));
    EXPECT_EQ(rebuilt, bar->m_items[1]->width);
    EXPECT_NE(rebuilt, widths[1]) << "\"&Go\" is narrower than \"&Edit\"";
}

TEST_F(MenuBarTest, SetMenuRefusesWhatIsNoMenuAndClearsWithNull) {
    Make(900);
    CMenu bogus;
    bogus.m_hMenu = reinterpret_cast<HMENU>(0x7777);
    EXPECT_EQ(title.SetMenu(&bogus), 0);
    bogus.m_hMenu = nullptr;
    EXPECT_EQ(bar->m_items.size(), 6u) << "a refused menu changes nothing";
    EXPECT_EQ(title.SetMenu(nullptr), 0);
    CMenu empty;
    EXPECT_EQ(title.SetMenu(&empty), 1);
    EXPECT_TRUE(bar->m_items.empty());
    EXPECT_EQ(title.GetMenu(), nullptr);
}

}  // namespace

// The logged-on frame walked as a user walks it, in a test program that links no view library:
// the views come from the program folder by name, as the program loads them, so that a name two
// libraries export binds as it binds in the program. A symbol's layouts shown by their messages,
// keys typed with their modifiers held, items of a tracked menu chosen with arrows and Enter, and
// the texts of the boxes that come up. The market is closed, so what a box sums holds still.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/qv_message.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "pane/base_view.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "terminal/tests/logged_on_frame.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace walktest {

// A stock of the simulated market's Shanghai board.
inline const CSymbolInfo kShown(27, "600009");

enum Modifier : int { kCtrl = 1, kShift = 2, kAlt = 4 };

inline std::string WindowText(HWND hwnd) {
    char text[512] = {};
    if (hwnd)
        GetWindowText(hwnd, text, sizeof text);
    return text;
}

inline std::string ItemText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

// The keys that choose item `id` of an open popup: Down to each item on the way (a popup opened
// by the mouse lights nothing yet, one opened with Right lights its first item), Right into each
// cascade, Enter on the item. Empty when the popup holds no such item.
inline std::vector<int> KeysToItem(HMENU menu, UINT id, bool openedByKey = false) {
    int selectable = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // A popup's state holds its item count in the high byte: no separator flag to test.
        if (!GetSubMenu(menu, i) && (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR))
            continue;
        std::vector<int> rest;
        if (HMENU sub = GetSubMenu(menu, i)) {
            rest = KeysToItem(sub, id, true);
            if (!rest.empty())
                rest.insert(rest.begin(), VK_RIGHT);
        } else if (GetMenuItemID(menu, i) == id) {
            rest = {VK_RETURN};
        }
        if (!rest.empty()) {
            std::vector<int> keys(static_cast<size_t>(openedByKey ? selectable : selectable + 1), VK_DOWN);
            keys.insert(keys.end(), rest.begin(), rest.end());
            return keys;
        }
        ++selectable;
    }
    return {};
}

// The text of item `id` of a menu and its cascades, or empty.
inline std::string MenuItemText(HMENU menu, UINT id) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            const std::string inner = MenuItemText(sub, id);
            if (!inner.empty())
                return inner;
        } else if (GetMenuItemID(menu, i) == id) {
            char text[128] = {};
            GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            return text;
        }
    }
    return {};
}

class WalkTest : public termtest::LoggedOnFrameTest {
protected:
    WalkTest() { peerArgs = {"--market", "--start", "15:05"}; }

    // The longest wait for what the market computes before a view can show it: the first ranking
    // of a market has the server sum the day's trades of all its stocks, seconds on a quiet
    // machine, and a loaded two-core machine can starve it for a minute and more. A passing run
    // never waits this long.
    static constexpr uint32_t kMarketMs = 180000;

    // Logs on; the frame, or null. The frame is closed as the user closes it when the test ends,
    // however it ends.
    CMainFrame* LogOn() {
        app_ = std::make_unique<CQVTerminalApp>();
        return StartLoggedOn(*app_);
    }
    void TearDown() override {
        if (app_)
            CloseFrame(*app_);
        app_.reset();
        LoggedOnFrameTest::TearDown();
    }


    // Shows the layout for the symbol (kShown unless another is given), as a keyboard-wizard entry
    // does: the layout, then its parameters (a chart cycle when cycle >= 0; a board gets the
    // symbol's section, 上证A股, as from the 行情 menu: a symbol from nowhere it takes for the
    // user's pick of a row); the view of `className` once it shows, clicked so that it has the
    // keys and the frame's commands, or null.
    CQVBaseView* Show(CMainFrame* frame, const char* layout, const char* className, int cycle = -1,
                      const CSymbolInfo& symbol = kShown) {
        auto change = std::make_unique<tagQVMessageStr>();
        change->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(layout));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_LAYOUT, 0, std::move(change));
        auto params = std::make_unique<tagQVMessageStr>();
        if (std::string(className) != "CQVBoard")
            params->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(symbol));
        else
            params->params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(symbol.service_id, 7, "")));
        if (cycle >= 0)
            params->params.Add(new TQVParam<uint8_t, QVPT_CYCLE>(static_cast<uint8_t>(cycle)));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(params));
        // The layout shown before may be this one: its views go once the messages are taken.
        RunAsTheProgram();
        CQVBaseView* view = nullptr;
        WaitFor([&] {
            std::string name;
            frame->GetCurrentLayoutName(name);
            view = name == layout ? ViewNamed(frame, className) : nullptr;
            return view && view->IsWindowVisible();
        });
        if (!view)
            return nullptr;
        driver.Click(view->m_hWnd, Inside(view->m_hWnd));
        RunAsTheProgram();
        return view;
    }

    // A point in the upper part of a view's area, below its caption: a chart's main pane.
    static POINT Inside(HWND hwnd) {
        RECT r;
        GetClientRect(hwnd, &r);
        return POINT{r.left + (r.right - r.left) / 3, r.top + (r.bottom - r.top) / 4};
    }

    // Types the key with the modifiers held, as a hand does: the modifiers are down, and taken,
    // before the key comes. (The copies of the modifiers a view passes on to the frame count as
    // key strokes when they are taken: typed all at once, they would come after the release.)
    void Type(int vk, int modifiers) {
        const int held[] = {modifiers & kCtrl ? VK_CONTROL : 0, modifiers & kShift ? VK_SHIFT : 0,
                            modifiers & kAlt ? VK_MENU : 0};
        for (int k : held)
            if (k)
                driver.KeyDown(k);
        RunAsTheProgram();
        driver.Key(vk);
        for (int k : held)
            if (k)
                driver.KeyUp(k);
    }

    // In a step run inside a tracked menu: chooses the item with the keys; its text, or empty
    // (and the menu closed) when the menu has no such item.
    std::string ChooseTracked(UINT id) {
        const std::vector<HMENU> open = qvp::TrackedPopupMenus();
        if (open.empty())
            return {};
        const std::string text = MenuItemText(open.front(), id);
        const std::vector<int> keys = KeysToItem(open.front(), id);
        if (keys.empty()) {
            EndMenu();
            return {};
        }
        for (int k : keys)
            driver.Key(k);
        return text;
    }

    std::unique_ptr<CQVTerminalApp> app_;

    // Right-clicks the view and, once its menu is up, chooses item `id` with the keys; `text`
    // gets the item's text (empty when the menu holds no such item). The caller pumps, and
    // answers what the item opens.
    void ChooseFromViewMenu(CQVBaseView* view, UINT id, std::string& text) {
        driver.Script([this, id, &text] { text = ChooseTracked(id); });
        driver.Click(view->m_hWnd, Inside(view->m_hWnd), qvp::MouseButton::Right);
    }
};

}  // namespace walktest

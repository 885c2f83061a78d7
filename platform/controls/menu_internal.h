// The menu records behind HMENU, shared by the item calls and the tracked popup.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/controls/menu.h"

namespace qvp::menu {

struct MenuRecord;

struct MenuEntry {
    UINT type = 0;   // MFT_ bits
    UINT state = 0;  // MFS_ bits
    UINT id = 0;
    MenuRecord* sub = nullptr;  // owned: destroyed with the menu unless removed first
    std::string text;           // GBK, "\t" before the accelerator's text
    uintptr_t data = 0;         // owner-drawn item data
    HBITMAP bitmap = nullptr;   // not owned
};

struct MenuRecord {
    bool popup = false;
    std::vector<MenuEntry> items;
};

// Guards every record and the handle set.
extern std::mutex g_menu_mutex;
// The record of a live handle, else nullptr (lock held).
MenuRecord* RecordOf(HMENU menu);
HMENU HandleOf(MenuRecord* rec);
// GetMenuState's answer for an entry.
UINT StateFlags(const MenuEntry& e);
bool IsSystemMenuOf(HWND hwnd, HMENU menu);
void ForgetTemporaryMenu(HMENU menu);
// The temporary CMenu wrappers this thread holds (tests).
size_t TemporaryMenuCount();

}  // namespace qvp::menu

namespace qvp::menu {
// A popup opened from the window's menu bar: where it hangs, and where the keys or the pointer
// ask to go next (-1 nowhere).
struct BarContext {
    int index = -1;
    int target = -1;
    std::function<int(POINT)> item_at;  // the bar item at a screen point, -1 none
};
BOOL Track(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude, BarContext* bar);
void EndTracking();
HWND TrackedPopupWindowOfThread();
// Lets windows show menu bars (once per process).
void LendMenuBarToWindows();
std::vector<HMENU> TrackedMenusOfThread();
}  // namespace qvp::menu

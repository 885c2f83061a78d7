// The window's menu drawn in the caption strip: hot tracking, popups under their items, moves
// between top items by mouse and keyboard, mnemonics and an overflow button for the items that do
// not fit. Between popups a hidden host window holds capture and focus and runs the bar's loop.
// UI thread only. Rectangles are in the owner's window coordinates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/gfx/types.h"

class CDC;
class CNCustomMenuBar;

// The popups open right now, in the order they opened.
class CMenuWatcher {
public:
    CMenuWatcher() { m_menus.reserve(10); }
    virtual ~CMenuWatcher() = default;
    void Push(HMENU menu) { m_menus.push_back(menu); }
    void Remove(HMENU menu);
    // Whether Left or Right belongs to the open popups (closing or opening a submenu).
    bool HoldsBack(int vk) const;

    std::vector<HMENU> m_menus;
};

class CMenuHostWnd : public CWnd {
public:
    explicit CMenuHostWnd(CNCustomMenuBar* bar) : m_pBar(bar) {}
    BOOL CreateHost(HWND owner);
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    CNCustomMenuBar* m_pBar;
};

class CNCustomMenuBar {
public:
    enum { kNormal = 0, kOpen = 1, kHot = 2 };
    static constexpr UINT kOpenCommand = 36924;

    struct Item {
        std::string text;
        char mnemonic = 0;
        int width = 0;
        int height = 20;
        RECT rect{0, 0, 0, 0};
        int state = kNormal;
    };

    CNCustomMenuBar();
    virtual ~CNCustomMenuBar();

    // Process-wide text colours, from the theme of the latest subclassing.
    static void SetThemeColors(int theme);
    static COLORREF s_normal, s_open, s_inactive;

    void SetOwner(HWND owner, int keep_menu) { m_owner = owner, m_keepMenu = keep_menu; }
    int SetMenu(HMENU menu);
    HMENU GetMenu() const { return m_hMenu; }
    // Overflow images from a bitmap cut into 4 columns, masked by `mask` (CLR_DEFAULT: top-left).
    int SetOverflowImages(HBITMAP bitmap, COLORREF mask);
    bool HasOverflowImages() const { return m_overflowImages != nullptr; }
    int OverflowCellWidth() const { return m_nCellWidth; }
    // Takes the handle (owned) as the pressed-item picture.
    void SetDownBitmap(HBITMAP bitmap, bool owns);
    bool HasDownBitmap() const { return m_hDown != nullptr; }

    RECT Layout(const RECT& available);
    void Clear();  // no item rectangles, no hot item, no overflow popup
    int HitTest(POINT p) const;
    void Draw(CDC* dc, BOOL active);
    void SetHot(bool on, int index, bool repaint);
    void Open(int index);
    int HotIndex() const;
    int Track(int index, bool keyboard);
    int MnemonicIndex(char c) const;
    bool IsTracking() const { return m_tracking; }

    // From the engine: popups opening and closing, the pointer (screen) and Left/Right keys.
    void OnInitMenuPopup(HMENU menu, bool window_menu);
    void OnUninitMenuPopup(HMENU menu);
    void OnPointer(POINT screen);
    void Move(bool right);
    const CMenuWatcher& Watcher() const { return m_watcher; }

    // The host window's messages; true when handled.
    bool HostMessage(UINT message, WPARAM wparam, LPARAM lparam);

    std::vector<std::unique_ptr<Item>> m_items;
    int m_overflowIndex = -1;
    HMENU m_overflowPopup = nullptr;
    RECT m_overflowRect{0, 0, 0, 0};
    int m_overflowState = kNormal;

private:
    void RequestAndOpen(int index, bool keyboard);
    void Cancel();
    // Cancels, and leaves the input (screen point for a click) to the window that takes it once
    // the bar has let the capture and the keys go.
    void CancelAndPassOn(UINT message, WPARAM wparam, LPARAM lparam, POINT screen);
    void DestroyOverflowPopup();
    void RebuildItems();
    int LastReachable() const;
    RECT RectOf(int index) const;
    POINT ToWindow(POINT screen) const;
    void Repaint();

    HWND m_owner = nullptr;
    HMENU m_hMenu = nullptr;
    int m_keepMenu = 0;
    HIMAGELIST m_overflowImages = nullptr;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    HFONT m_font = nullptr;
    HBITMAP m_hDown = nullptr;
    bool m_ownsDown = true;
    bool m_tracking = false;
    bool m_loop = false;
    bool m_popupOpen = false;
    int m_request = -1;
    bool m_requestKeyboard = false;
    std::unique_ptr<CMenuHostWnd> m_host;
    bool m_skipNextMove = false;
    CMenuWatcher m_watcher;
};

// The mnemonic of a menu text: the character after the first single "&" ("&&" is a literal).
char MenuMnemonicOf(const std::string& text);

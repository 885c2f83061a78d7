// Menus: bars and popups built at run time or from registered templates, their items (strings,
// separators, owner-drawn, checks and radio checks, breaks, grey and default items), the tracked
// popup with its notifications and keyboard, the system menu, and the framework's CMenu.
// Menus are made and tracked on a UI thread; a menu handle is valid on any thread until destroyed.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

constexpr UINT WM_MENUSELECT = 0x011F;

// Item flags of AppendMenu and friends, and what GetMenuState answers.
constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200, MF_REMOVE = 0x1000,
               MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800, MF_ENABLED = 0x0,
               MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8,
               MF_USECHECKBITMAPS = 0x200, MF_STRING = 0x0, MF_BITMAP = 0x4, MF_OWNERDRAW = 0x100,
               MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20, MF_MENUBREAK = 0x40, MF_UNHILITE = 0x0,
               MF_HILITE = 0x80, MF_DEFAULT = 0x1000, MF_SYSMENU = 0x2000, MF_HELP = 0x4000,
               MF_RIGHTJUSTIFY = 0x4000, MF_MOUSESELECT = 0x8000;
constexpr UINT MFT_STRING = MF_STRING, MFT_BITMAP = MF_BITMAP, MFT_MENUBARBREAK = MF_MENUBARBREAK,
               MFT_MENUBREAK = MF_MENUBREAK, MFT_OWNERDRAW = MF_OWNERDRAW, MFT_RADIOCHECK = 0x200,
               MFT_SEPARATOR = MF_SEPARATOR, MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_GRAYED = 0x3, MFS_DISABLED = MFS_GRAYED, MFS_CHECKED = MF_CHECKED, MFS_HILITE = MF_HILITE,
               MFS_ENABLED = MF_ENABLED, MFS_UNCHECKED = MF_UNCHECKED, MFS_UNHILITE = MF_UNHILITE,
               MFS_DEFAULT = MF_DEFAULT;
constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_CHECKMARKS = 0x8, MIIM_TYPE = 0x10,
               MIIM_DATA = 0x20, MIIM_STRING = 0x40, MIIM_BITMAP = 0x80, MIIM_FTYPE = 0x100;
constexpr UINT GMDI_USEDISABLED = 0x1, GMDI_GOINTOPOPUPS = 0x2;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4,
               TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20,
               TPM_HORIZONTAL = 0x0, TPM_VERTICAL = 0x40, TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100,
               TPM_RECURSE = 0x1;

// The system menu's further commands.
constexpr WPARAM SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_VSCROLL = 0xF070, SC_HSCROLL = 0xF080,
                 SC_MOUSEMENU = 0xF090, SC_TASKLIST = 0xF130;

struct QV_PLATFORM_API MENUITEMINFO {
    UINT cbSize = sizeof(MENUITEMINFO);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    uintptr_t dwItemData = 0;
    char* dwTypeData = nullptr;  // GBK text; on reading, a buffer of cch bytes
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};

struct QV_PLATFORM_API TPMPARAMS {
    UINT cbSize = sizeof(TPMPARAMS);
    RECT rcExclude;  // screen rectangle the menu must not cover
};

QV_PLATFORM_API HMENU CreateMenu();
QV_PLATFORM_API HMENU CreatePopupMenu();
// Destroys the menu and the popups it holds.
QV_PLATFORM_API BOOL DestroyMenu(HMENU menu);
QV_PLATFORM_API BOOL IsMenu(HMENU menu);
// `item` is the command id, or the popup handle with MF_POPUP; `text` the GBK string, or the item
// data with MF_OWNERDRAW.
QV_PLATFORM_API BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, const char* text);
QV_PLATFORM_API BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, const char* text);
QV_PLATFORM_API BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, const char* text);
// Takes the item out; a popup it held survives.
QV_PLATFORM_API BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Takes the item out and destroys the popup it held.
QV_PLATFORM_API BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
QV_PLATFORM_API int GetMenuItemCount(HMENU menu);
// The command id at `position`; -1 (as UINT) for popups and positions outside the menu.
QV_PLATFORM_API UINT GetMenuItemID(HMENU menu, int position);
QV_PLATFORM_API HMENU GetSubMenu(HMENU menu, int position);
QV_PLATFORM_API int GetMenuString(HMENU menu, UINT item, char* buffer, int max_count, UINT flags);
// The item's MF_ flags; for a popup item the count of its items in the high byte. -1 when missing.
QV_PLATFORM_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The previous check state (MF_CHECKED or MF_UNCHECKED), -1 when missing.
QV_PLATFORM_API DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when missing.
QV_PLATFORM_API BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Radio-checks `check` and clears the others of first..last.
QV_PLATFORM_API BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// `item` -1 clears the default; `by_position` selects how `item` is read.
QV_PLATFORM_API BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
QV_PLATFORM_API UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags);
QV_PLATFORM_API BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags);
QV_PLATFORM_API BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info);
QV_PLATFORM_API BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info);
QV_PLATFORM_API BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info);

// Shows the popup at (x, y) in screen coordinates and runs it until an item is chosen or it is
// cancelled. With TPM_RETURNCMD the chosen command is returned (0 when cancelled); otherwise it
// is posted to `owner` as WM_COMMAND (WM_SYSCOMMAND for the system menu) and the answer is TRUE
// when something was chosen. TPM_NONOTIFY keeps the menu's notifications from the owner. A
// WM_CANCELMODE to the owner or EndMenu closes it.
QV_PLATFORM_API BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                                    const RECT* ignored);
QV_PLATFORM_API BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
// Closes the menu being tracked on this thread.
QV_PLATFORM_API BOOL EndMenu();
// The window's own copy of the system menu (made on first use); with `revert` the copy is
// dropped and nullptr returned.
QV_PLATFORM_API HMENU GetSystemMenu(HWND hwnd, BOOL revert);
QV_PLATFORM_API BOOL DrawMenuBar(HWND hwnd);

namespace qvp {

// One item of a menu template; `children` make it a popup.
struct QV_PLATFORM_API MenuTemplateItem {
    std::string text;  // GBK; empty with MF_SEPARATOR
    UINT id = 0;
    UINT flags = MF_STRING;
    std::vector<MenuTemplateItem> children;
};

// Registers a menu under the library's id, as dialog templates are.
QV_PLATFORM_API void RegisterMenuTemplate(HINSTANCE library, UINT id, std::vector<MenuTemplateItem> items);
// Builds a menu bar from items (popups for items with children).
QV_PLATFORM_API HMENU BuildMenu(const std::vector<MenuTemplateItem>& items, bool popup);

// The menu being tracked on this thread: its innermost open popup window, or nullptr.
QV_PLATFORM_API HWND TrackedPopupWindow();
// The open popups of the tracked menu, outermost first.
QV_PLATFORM_API std::vector<HMENU> TrackedPopupMenus();

}  // namespace qvp

// A menu from the registered templates (the library's, else the search order of resources).
QV_PLATFORM_API HMENU LoadMenu(HINSTANCE library, LPCSTR name);

class QV_PLATFORM_API CMenu : public CObject {
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }

    // The permanent object attached to the menu, or a temporary wrapper kept for the thread.
    static CMenu* FromHandle(HMENU menu);
    static CMenu* FromHandlePermanent(HMENU menu);
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
        return ::AppendMenu(m_hMenu, flags, id, text);
    }
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
        return ::InsertMenu(m_hMenu, position, flags, id, text);
    }
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
        return ::ModifyMenu(m_hMenu, position, flags, id, text);
    }
    BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
    BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
    int GetMenuString(UINT id, char* buffer, int max, UINT flags) const {
        return ::GetMenuString(m_hMenu, id, buffer, max, flags);
    }
    std::string GetMenuString(UINT id, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    UINT CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
    UINT EnableMenuItem(UINT id, UINT enable) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, id, enable)); }
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
        return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
    }
    BOOL SetDefaultItem(UINT item, BOOL by_position = FALSE) {
        return ::SetMenuDefaultItem(m_hMenu, item, static_cast<UINT>(by_position));
    }
    UINT GetDefaultItem(UINT flags, BOOL by_position = FALSE) {
        return ::GetMenuDefaultItem(m_hMenu, static_cast<UINT>(by_position), flags);
    }
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr) {
        return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
    }
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, const TPMPARAMS* params) {
        return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner ? owner->m_hWnd : nullptr, params);
    }

    // Owner-drawn items of a permanent CMenu that the owner window leaves unanswered.
    virtual void MeasureItem(MEASUREITEMSTRUCT* mi);
    virtual void DrawItem(DRAWITEMSTRUCT* di);
};

// The caption menu bar: layout with its overflow popup, drawing, and the tracking loop between
// the system's popups, fed by the host window and by the engine's thread hooks.
#include "skin/internal/caption_menu_bar.h"

#include <algorithm>
#include <cctype>

#include "platform/controls/menu.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/tick.h"
#include "platform/ui/input.h"
#include "skin/internal/caption_parts.h"

// Shows a menu's top-level items in the caption and runs its own modal tracking over them. Track
// captures the mouse with a hidden host window and pumps messages; the host hands them to
// HostMessage, which highlights, opens or cancels. RequestAndOpen shows one popup after another:
// while one is open, OnPointer and Move store the next index in m_request and cancel the popup,
// and its loop then opens the requested one. Both loops stop when m_loop goes false. The item list
// comes from RebuildItems and must be placed by Layout before it can be hit or drawn.
COLORREF CNCustomMenuBar::s_normal = 0x000000;
COLORREF CNCustomMenuBar::s_open = 0x000000;
COLORREF CNCustomMenuBar::s_inactive = 0x808080;

namespace {

constexpr const char* kMenuHostClass = "_MenuHost_A$";

// A class that cannot be registered fails the host's creation, so tracking answers 0: nothing
// is thrown through the window procedures above.
bool MenuHostRegisterClass() {
    // Registration happens once and its success is remembered; a failed attempt is tried again on
    // the next call.
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASS wc;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = &DefWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class background given as a system colour must be the colour index plus one, so that index
    // 0 differs from no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kMenuHostClass;
    registered = RegisterClass(&wc) != 0;
    return registered;
}

}  // namespace

// Returns the character after the first single ampersand, as written, or 0. "&File" gives F,
// "A&&B&C" gives C because the doubled ampersand is a literal one, and a trailing ampersand gives
// nothing.
char MenuMnemonicOf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x81 && c <= 0xFE) {
            ++i;  // a GBK pair is never a mnemonic marker
            continue;
        }
        if (c != '&' || i + 1 >= text.size())
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1];
    }
    return 0;
}

namespace {

// Keys held with others, which end nothing by themselves.
bool IsModifierKey(int vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK ||
           vk == VK_SCROLL;
}

}  // namespace

// ---- watcher ----

void CMenuWatcher::Remove(HMENU menu) {
    // Removes the handle wherever it stands, so menus may close in any order and an unknown one
    // does no harm.
    m_menus.erase(std::remove(m_menus.begin(), m_menus.end(), menu), m_menus.end());
}

// Tells whether an arrow key still has work inside the open menus. Left does when a submenu is
// open, that is, with at least two menus listed. Right does when the highlighted item of the last
// listed menu leads to a submenu; with nothing highlighted it does not.
bool CMenuWatcher::HoldsBack(int vk) const {
    if (m_menus.empty())
        return false;
    if (vk == VK_LEFT)
        return m_menus.size() >= 2;
    if (vk != VK_RIGHT)
        return false;
    HMENU inner = m_menus.back();
    const int count = GetMenuItemCount(inner);
    for (int i = 0; i < count; ++i)
        if (GetMenuState(inner, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE)
            return GetSubMenu(inner, i) != nullptr;
    return false;
}

// ---- host window ----

BOOL CMenuHostWnd::CreateHost(HWND owner) {
    if (!MenuHostRegisterClass())
        return FALSE;
    // The host is an empty popup window owned by the bar's window. It exists to receive captured
    // mouse input and redirected keys, not to be seen.
    return CreateEx(0, kMenuHostClass, "", WS_POPUP, CRect(0, 0, 0, 0), CWnd::FromHandle(owner), 0);
}

LRESULT CMenuHostWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // A true answer from HostMessage ends the message here; otherwise the default handling also
    // runs.
    if (m_pBar && m_pBar->HostMessage(message, wparam, lparam))
        return message == WM_COMMAND ? 1 : 0;
    return CWnd::WindowProc(message, wparam, lparam);
}

// ---- bar ----

CNCustomMenuBar::CNCustomMenuBar() {
    LOGFONTA lf = CaptionMenuFont(false);
    m_font = CreateFontIndirect(&lf);
}

CNCustomMenuBar::~CNCustomMenuBar() {
    DestroyOverflowPopup();
    m_items.clear();
    // The down bitmap is deleted only if SetDownBitmap handed over its ownership.
    if (m_hDown && m_ownsDown)
        DeleteObject(m_hDown);
    if (m_font)
        DeleteObject(m_font);
    if (m_overflowImages)
        ImageList_Destroy(m_overflowImages);
}

void CNCustomMenuBar::SetThemeColors(int theme) {
    if (theme == 2 || theme == 3) {
        s_normal = 0xFFE8E8, s_open = 0x000000, s_inactive = 0xC0C0C0;
    } else {
        s_normal = 0x000000, s_open = 0x000000, s_inactive = 0x808080;
    }
}

// A null menu is accepted and empties the bar, while an invalid handle is refused with nothing
// changed. Passing the current menu again keeps it and rereads its items.
int CNCustomMenuBar::SetMenu(HMENU menu) {
    if (menu && !IsMenu(menu))
        return 0;
    if (menu != m_hMenu) {
        // The replaced menu is destroyed unless m_keepMenu is set, and IsMenu guards against one
        // that has already been destroyed elsewhere.
        if (m_hMenu && !m_keepMenu && IsMenu(m_hMenu))
            DestroyMenu(m_hMenu);
        m_hMenu = menu;
    }
    RebuildItems();
    return 1;
}

void CNCustomMenuBar::RebuildItems() {
    m_overflowIndex = -1;
    m_overflowRect = {0, 0, 0, 0};
    m_overflowState = kNormal;
    DestroyOverflowPopup();
    // GetMenuItemCount answers -1 on failure, which is taken as an empty menu so that the resize
    // below never sees a negative count.
    const int count = m_hMenu ? std::max(GetMenuItemCount(m_hMenu), 0) : 0;
    // The bar's font never changes: a caption in the same place keeps its item and its measured
    // width, so a menu rebuilt after each logon is neither measured nor allocated again.
    const size_t before = m_items.size();
    m_items.resize(static_cast<size_t>(count));
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Item>& slot = m_items[static_cast<size_t>(i)];
        if (!slot)
            slot = std::make_unique<Item>();
        Item& item = *slot;
        item.rect = {0, 0, 0, 0};
        item.state = kNormal;
        char buffer[1025];
        const int length = GetMenuString(m_hMenu, static_cast<UINT>(i), buffer, 1024, MF_BYPOSITION);
        const std::string_view text(buffer, static_cast<size_t>(std::max(length, 0)));
        // The index test matters for new slots: an empty caption would equal a new item's empty
        // text and the item would go unmeasured.
        if (static_cast<size_t>(i) < before && item.text == text)
            continue;
        item.text = text;
        item.mnemonic = MenuMnemonicOf(item.text);
        // The DC is made only when the first changed caption turns up, so an unchanged menu costs
        // no GDI work.
        if (!dc) {
            dc = CreateCompatibleDC(nullptr);
            old = SelectObject(dc, m_font);
        }
        RECT r{0, 0, 0, 0};
        DrawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        // The centred text gets 6 pixels on either side: a caption measuring 30 makes an item 42
        // wide.
        item.width = static_cast<int>(r.right - r.left) + 12;
    }
    if (dc) {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
}

int CNCustomMenuBar::SetOverflowImages(HBITMAP bitmap, COLORREF mask) {
    return ReplaceStateImages(m_overflowImages, m_nCellWidth, m_nCellHeight, bitmap, mask);
}

void CNCustomMenuBar::SetDownBitmap(HBITMAP bitmap, bool owns) {
    if (m_hDown && m_ownsDown)
        DeleteObject(m_hDown);
    m_hDown = bitmap;
    m_ownsDown = owns;
}

void CNCustomMenuBar::DestroyOverflowPopup() {
    if (!m_overflowPopup)
        return;
    // Removing first keeps the submenus it shares with the bar's menu alive.
    for (int i = GetMenuItemCount(m_overflowPopup) - 1; i >= 0; --i)
        RemoveMenu(m_overflowPopup, static_cast<UINT>(i), MF_BYPOSITION);
    DestroyMenu(m_overflowPopup);
    m_overflowPopup = nullptr;
}

// Captions and widths are kept, so Layout can run again without measuring.
void CNCustomMenuBar::Clear() {
    for (auto& item : m_items) {
        item->rect = {0, 0, 0, 0};
        item->state = kNormal;
    }
    m_overflowRect = {0, 0, 0, 0};
    m_overflowState = kNormal;
    m_overflowIndex = -1;
    DestroyOverflowPopup();
}

// Places items from the left and returns the part in use. With 120 pixels, three items 50 wide and
// a cell 16 wide, the third fails at x 100 and the cell takes 100 to 116. With 110 pixels the cell
// no longer fits there, so the second item is hidden too and the cell moves to 50.
RECT CNCustomMenuBar::Layout(const RECT& available) {
    Clear();
    int x = available.left;
    const int height = available.bottom - available.top;
    const int count = static_cast<int>(m_items.size());
    for (int i = 0; i < count; ++i) {
        Item& item = *m_items[i];
        if (x + item.width > available.right) {
            int index = i;
            while (index > 0 && x + m_nCellWidth > available.right) {
                --index;
                x = m_items[index]->rect.left;
                m_items[index]->rect = {0, 0, 0, 0};
            }
            m_overflowIndex = index;
            const int top = available.top + (height - m_nCellHeight + 1) / 2;
            m_overflowRect = {x, top, x + m_nCellWidth, top + m_nCellHeight};
            x += m_nCellWidth;
            break;
        }
        const int top = available.top + (height - item.height + 1) / 2;
        item.rect = {x, top, x + item.width, top + item.height};
        x += item.width;
    }
    if (m_overflowIndex >= 0 && m_hMenu) {
        // The popup repeats the hidden entries, with submenus attached by handle, so each opens
        // the same submenu as the bar would.
        m_overflowPopup = CreatePopupMenu();
        for (int i = m_overflowIndex; i < GetMenuItemCount(m_hMenu); ++i) {
            MENUITEMINFO info;
            char text[1025] = {};
            info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_DATA | MIIM_STRING;
            info.dwTypeData = text;
            info.cch = 1024;
            GetMenuItemInfo(m_hMenu, static_cast<UINT>(i), TRUE, &info);
            const UINT state = GetMenuState(m_hMenu, static_cast<UINT>(i), MF_BYPOSITION);
            if (info.hSubMenu) {
                // For an item with a submenu, GetMenuState puts the submenu's item count in the
                // high byte. The mask drops it, or a submenu of five items would add 0x500 to the
                // flags.
                AppendMenu(m_overflowPopup, MF_POPUP | (state & 0xFF), reinterpret_cast<UINT_PTR>(info.hSubMenu), text);
            } else if (info.fType & MFT_SEPARATOR) {
                AppendMenu(m_overflowPopup, MF_SEPARATOR, 0, nullptr);
            } else if (info.fType & MFT_OWNERDRAW) {
                // For an owner-drawn entry, AppendMenu takes the item data in place of a string.
                AppendMenu(m_overflowPopup, state, info.wID, reinterpret_cast<const char*>(info.dwItemData));
            } else {
                AppendMenu(m_overflowPopup, state, info.wID, text);
            }
        }
    }
    return RECT{available.left, available.top, std::max<int>(x, available.left), available.bottom};
}

// The overflow cell answers with the index of the first hidden item. That item has an empty
// rectangle and cannot be hit itself, so one number serves for both, and other methods compare
// with m_overflowIndex first.
int CNCustomMenuBar::HitTest(POINT p) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (CRect(m_items[i]->rect).PtInRect(p))
            return static_cast<int>(i);
    if (m_overflowIndex >= 0 && CRect(m_overflowRect).PtInRect(p))
        return m_overflowIndex;
    return -1;
}

void CNCustomMenuBar::Draw(CDC* dc, BOOL active) {
    HDC hdc = dc->m_hDC;
    HGDIOBJ old_font = SelectObject(hdc, m_font);
    const int old_mode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF old_color = SetTextColor(hdc, s_normal);
    const int shown = m_overflowIndex >= 0 ? m_overflowIndex : static_cast<int>(m_items.size());
    for (int i = 0; i < shown; ++i) {
        const Item& item = *m_items[i];
        CRect r(item.rect);
        if (r.IsRectEmpty())
            continue;
        SetTextColor(hdc, !active ? s_inactive : item.state == kOpen ? s_open : s_normal);
        if (item.state == kHot) {
            dc->Draw3dRect(&r, RGB(255, 255, 255), 0x808080);
        } else if (item.state == kOpen) {
            BITMAP info{};
            if (m_hDown && GetObject(m_hDown, sizeof info, &info) && info.bmWidth > 0) {
                // The bitmap's ends are drawn at their own width and its middle column is repeated
                // between them. A bitmap of 20 on an item of 51 gives two ends of 10 and 31
                // repeated columns; on a narrower item the ends meet and are cut.
                const int half = std::min<int>(info.bmWidth, r.Width()) / 2;
                HDC mem = CreateCompatibleDC(hdc);
                HGDIOBJ old = SelectObject(mem, m_hDown);
                StretchBlt(hdc, r.left, r.top, half, r.Height(), mem, 0, 0, half, info.bmHeight, SRCCOPY);
                StretchBlt(hdc, r.right - half, r.top, half, r.Height(), mem, info.bmWidth - half, 0, half,
                           info.bmHeight, SRCCOPY);
                for (int x = r.left + half; x < r.right - half; ++x)
                    StretchBlt(hdc, x, r.top, 1, r.Height(), mem, info.bmWidth / 2, 0, 1, info.bmHeight, SRCCOPY);
                SelectObject(mem, old);
                DeleteDC(mem);
            } else {
                // The swapped colours make the open item look sunken, where the hot one above
                // looks raised.
                dc->Draw3dRect(&r, 0x808080, RGB(255, 255, 255));
            }
            r.OffsetRect(1, 1);
        }
        DrawText(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &r,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (m_overflowIndex >= 0 && m_overflowImages)
        ImageList_Draw(m_overflowImages, active ? m_overflowState : 3, hdc, m_overflowRect.left, m_overflowRect.top,
                       ILD_TRANSPARENT);
    SetTextColor(hdc, old_color);
    SetBkMode(hdc, old_mode);
    SelectObject(hdc, old_font);
}

void CNCustomMenuBar::Repaint() {
    if (!m_owner || !IsWindow(m_owner))
        return;
    CRect all(m_overflowRect);
    for (auto& item : m_items)
        all.UnionRect(all, item->rect);
    if (all.IsRectEmpty())
        return;
    RECT wr;
    GetWindowRect(m_owner, &wr);
    // The item rectangles count from the window's corner, but the region of WM_NCPAINT is in
    // screen coordinates: with the window at 200, an item at 30 becomes 230.
    all.OffsetRect(wr.left, wr.top);
    HRGN region = CreateRectRgnIndirect(&all);
    // SendMessage returns after the paint has been handled, so the region can be deleted right
    // after it.
    SendMessage(m_owner, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
    DeleteObject(region);
}

// Leaves at most one item or the overflow cell lit and also ends an open look. With on false the
// whole bar goes back to normal.
void CNCustomMenuBar::SetHot(bool on, int index, bool repaint) {
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->state = (on && static_cast<int>(i) == index) ? kHot : kNormal;
    m_overflowState = (on && m_overflowIndex >= 0 && index == m_overflowIndex) ? kHot : kNormal;
    // The loop above has also lit the hidden item that shares the overflow cell's index, so its
    // state is taken back.
    if (m_overflowIndex >= 0 && index == m_overflowIndex && index < static_cast<int>(m_items.size()))
        m_items[index]->state = kNormal;
    if (repaint)
        Repaint();
}

void CNCustomMenuBar::Open(int index) {
    SetHot(false, -1, false);
    if (m_overflowIndex >= 0 && index == m_overflowIndex)
        m_overflowState = kOpen;
    else if (index >= 0 && index < static_cast<int>(m_items.size()))
        m_items[index]->state = kOpen;
    Repaint();
}

// Finds the current position for keys and pointer. An open item counts when none is hot, so Move
// can step on from the popup being shown.
int CNCustomMenuBar::HotIndex() const {
    if (m_overflowIndex >= 0 && m_overflowState != kNormal)
        return m_overflowIndex;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->state == kHot)
            return static_cast<int>(i);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->state == kOpen)
            return static_cast<int>(i);
    return -1;
}

// Hidden items are reached through the overflow cell, which is therefore the last stop. An empty
// bar gives -1.
int CNCustomMenuBar::LastReachable() const {
    return m_overflowIndex >= 0 ? m_overflowIndex : static_cast<int>(m_items.size()) - 1;
}

RECT CNCustomMenuBar::RectOf(int index) const {
    if (m_overflowIndex >= 0 && index == m_overflowIndex)
        return m_overflowRect;
    if (index >= 0 && index < static_cast<int>(m_items.size()))
        return m_items[index]->rect;
    return RECT{0, 0, 0, 0};
}

POINT CNCustomMenuBar::ToWindow(POINT screen) const {
    RECT wr{0, 0, 0, 0};
    if (m_owner)
        GetWindowRect(m_owner, &wr);
    return POINT{screen.x - wr.left, screen.y - wr.top};
}

int CNCustomMenuBar::MnemonicIndex(char c) const {
    const int wanted = std::toupper(static_cast<unsigned char>(c));
    for (size_t i = 0; i < m_items.size(); ++i) {
        // An item without a mnemonic holds 0 and is skipped, so it cannot match.
        const char m = m_items[i]->mnemonic;
        if (m && std::toupper(static_cast<unsigned char>(m)) == wanted) {
            const int index = static_cast<int>(i);
            // A hidden item's key leads to the overflow cell: with the overflow at 3, the mnemonic
            // of item 5 answers 3.
            return (m_overflowIndex >= 0 && index >= m_overflowIndex) ? m_overflowIndex : index;
        }
    }
    return -1;
}

// Runs until tracking ends and then returns 1. Returns 0 when already tracking or when no host can
// be made. A negative index highlights the first item without opening it.
int CNCustomMenuBar::Track(int index, bool keyboard) {
    if (m_tracking)
        return 0;
    m_tracking = true;
    m_popupOpen = false;
    m_request = -1;
    m_host = std::make_unique<CMenuHostWnd>(this);
    if (!m_owner || !IsWindow(m_owner) || !m_host->CreateHost(m_owner)) {
        m_host.reset();
        m_tracking = false;
        return 0;
    }
    HWND host = m_host->m_hWnd;
    // The focus is noted before the host is shown, so it can be given back at the end.
    const HWND keys = GetFocus();
    SetCapture(host);
    ::MoveWindow(host, 0, 0, 0, 0, FALSE);
    ::ShowWindow(host, SW_SHOWNA);
    SetHot(true, index < 0 ? 0 : index, true);
    // Opening is posted, not called, because RequestAndOpen opens nothing until m_loop is true and
    // is meant to run from inside the loop below.
    if (index >= 0)
        PostMessage(host, WM_COMMAND, kOpenCommand, MAKELPARAM(index, keyboard ? 1 : 0));
    m_loop = true;
    MSG msg;
    while (m_loop) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // WM_QUIT is posted again so that the loop outside this one also sees it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // The keys are the bar's while it tracks, as in the system's own menu mode, and the
        // frame keeps its activation: handing it to the host made the display move its focus
        // there, and an answer that came after the host had gone left the frame without keys.
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
            msg.hwnd = host;
        // Keys are not translated, so no WM_CHAR arises here and HostMessage works from key codes
        // alone.
        DispatchMessage(&msg);
    }
    m_loop = false;
    // The capture is released only if the host still has it; another window may have taken it
    // since.
    if (GetCapture() == host)
        ReleaseCapture();
    m_host->DestroyWindow();
    m_host.reset();
    // The keys go back to the window that had them, not to the one its frame activates first.
    if (keys && keys != GetFocus() && IsWindow(keys) && IsWindowVisible(keys) && IsWindowEnabled(keys) &&
        (keys == m_owner || IsChild(m_owner, keys)))
        SetFocus(keys);
    SetHot(false, -1, true);
    // Cleared last, so a Track call arriving through the repaint above is still refused.
    m_tracking = false;
    return 1;
}

void CNCustomMenuBar::Cancel() {
    if (!m_tracking)
        return;
    // Clearing m_loop cannot end a popup that is inside TrackPopupMenu, so the owner is told to
    // cancel it first.
    if (m_popupOpen)
        SendMessage(m_owner, WM_CANCELMODE, 0, 0);
    m_loop = false;
}

// Cancelling comes first, so Track reads no further message once the current one returns. The
// input is queued again without a target window, with its screen position.
void CNCustomMenuBar::CancelAndPassOn(UINT message, WPARAM wparam, LPARAM lparam, POINT screen) {
    Cancel();
    MSG input{nullptr, message, wparam, lparam, GetTickCount(), screen};
    qvp::RequeueInput(input);
}

// Opens the item and any others requested while a popup is showing. If a popup is already open,
// only the request is stored, for the outer call to pick up. Say item 1 is open and the pointer
// reaches 2: m_request becomes 2, the popup is cancelled with no command, and the next pass opens
// 2.
void CNCustomMenuBar::RequestAndOpen(int index, bool keyboard) {
    m_request = index;
    m_requestKeyboard = keyboard;
    if (!m_tracking || m_popupOpen)
        return;
    m_popupOpen = true;
    while (m_loop) {
        const int wanted = m_request;
        // No new request means the popup was simply dismissed. The bar stays in tracking with its
        // item highlighted.
        if (wanted < 0 || wanted > LastReachable()) {
            const int hot = HotIndex();
            SetHot(true, hot < 0 ? 0 : hot, true);
            break;
        }
        const bool overflow = m_overflowIndex >= 0 && wanted == m_overflowIndex;
        HMENU popup = overflow ? m_overflowPopup : GetSubMenu(m_hMenu, wanted);
        const RECT r = RectOf(wanted);
        // An item without a submenu, or without a place, is highlighted but not opened.
        if (!popup || r.right <= r.left) {
            m_request = -1;
            SetHot(true, wanted, true);
            break;
        }
        Open(wanted);
        // Cleared before the popup runs, so a value found afterwards was set while it was open.
        m_request = -1;
        RECT wr;
        GetWindowRect(m_owner, &wr);
        const UINT command = static_cast<UINT>(
            TrackPopupMenu(popup, TPM_RETURNCMD, wr.left + r.left, wr.top + r.bottom - 1, 0, m_owner, nullptr));
        if (command)
            PostMessage(m_owner, WM_COMMAND, command, 0);
        SetHot(true, wanted, true);
        if (m_host && m_host->m_hWnd) {
            // The popup's own tracking takes the mouse capture, so the host claims it again to
            // hear further moves and clicks.
            SetCapture(m_host->m_hWnd);
            ::ShowWindow(m_host->m_hWnd, SW_SHOWNA);
        }
        if (command) {
            m_loop = false;
            break;
        }
    }
    m_popupOpen = false;
    m_request = -1;
}

// Returns true when the message is used up. Mouse positions arrive relative to the host and are
// turned into screen points, then into window points for HitTest.
bool CNCustomMenuBar::HostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (m_host)
                ClientToScreen(m_host->m_hWnd, &p);
            const int index = HitTest(ToWindow(p));
            // m_skipNextMove is still set if a popup has just opened or closed. A press on the bar
            // then ends tracking instead of opening a popup again.
            if (index >= 0 && !m_skipNextMove)
                RequestAndOpen(index, false);
            else if (index >= 0)
                Cancel();
            else
                CancelAndPassOn(message, 0, 0, p);  // the click is the window's it was made on
            return false;
        }
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (m_host)
                ClientToScreen(m_host->m_hWnd, &p);
            CancelAndPassOn(message, 0, 0, p);
            return false;
        }
        case WM_MOUSEMOVE: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (m_host)
                ClientToScreen(m_host->m_hWnd, &p);
            OnPointer(p);
            return false;
        }
        case WM_KEYDOWN: {
            const int vk = static_cast<int>(wparam);
            if (vk == VK_RETURN || vk == VK_DOWN) {
                // With a popup open, Enter and Down are swallowed here and start nothing on the
                // bar.
                if (!m_popupOpen) {
                    const int hot = HotIndex();
                    RequestAndOpen(hot < 0 ? 0 : hot, true);
                }
            } else if (vk == VK_ESCAPE) {
                Cancel();
            } else if (vk == VK_LEFT || vk == VK_RIGHT) {
                Move(vk == VK_RIGHT);
            } else if (!IsModifierKey(vk)) {
                // Letter and digit keys have the codes of their upper-case characters, so the key
                // code can be compared with a mnemonic.
                const int index = vk > VK_SPACE ? MnemonicIndex(static_cast<char>(vk)) : -1;
                if (index >= 0) {
                    RequestAndOpen(index, true);
                } else {
                    // A key the bar has no use for ends it and goes on to the window that had
                    // the keys: a code typed after Escape closed a menu reaches the view.
                    POINT p;
                    GetCursorPos(&p);
                    CancelAndPassOn(message, wparam, lparam, p);
                }
            }
            return true;
        }
        case WM_SYSKEYDOWN: {
            const int vk = static_cast<int>(wparam);
            // With Alt held, a mnemonic opens its item, but an unmatched key does not end tracking
            // as it does in WM_KEYDOWN.
            if (vk > VK_SPACE && vk != VK_F10) {
                const int index = MnemonicIndex(static_cast<char>(vk));
                if (index >= 0)
                    RequestAndOpen(index, true);
            }
            return false;
        }
        case WM_SYSKEYUP:
            if (wparam == static_cast<WPARAM>(VK_MENU) || wparam == static_cast<WPARAM>(VK_F10))
                Cancel();
            return false;
        case WM_CAPTURECHANGED:
            // Losing the capture ends tracking, except to the owner, because popups are tracked on
            // its behalf.
            if (reinterpret_cast<HWND>(lparam) != m_owner)
                Cancel();
            return false;
        case WM_COMMAND:
            if (LOWORD(wparam) != kOpenCommand)
                return false;
            // Track packs the index in the low word and the keyboard flag in the high one, so
            // 0x00010002 opens item 2 by keyboard. Bit 15 marks a negative index, which opens
            // nothing.
            if (!(lparam & 0x8000))
                RequestAndOpen(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))),
                               HIWORD(static_cast<uintptr_t>(lparam)) != 0);
            return true;
    }
    return false;
}

void CNCustomMenuBar::OnPointer(POINT screen) {
    // One pointer report after a popup opens or closes is dropped. Otherwise a pointer resting on
    // another item could pull the bar away from the one just chosen by key.
    if (m_skipNextMove) {
        m_skipNextMove = false;
        return;
    }
    if (!m_tracking)
        return;
    const int index = HitTest(ToWindow(screen));
    // A move within the current item must do nothing, or it would keep closing and reopening its
    // popup.
    if (index < 0 || index == HotIndex())
        return;
    if (m_popupOpen) {
        // The request has to be stored before the cancel, since RequestAndOpen reads it as soon as
        // the popup returns.
        m_request = index;
        m_requestKeyboard = false;
        SendMessage(m_owner, WM_CANCELMODE, 0, 0);
    } else {
        SetHot(true, index, true);
    }
}

// Steps to the neighbour and wraps round: with 3 as the last stop, right from 3 goes to 0 and left
// from 0 goes to 3.
void CNCustomMenuBar::Move(bool right) {
    if (!m_tracking)
        return;
    const int last = LastReachable();
    if (last < 0)
        return;
    int current = HotIndex();
    if (current < 0)
        current = 0;
    int next = right ? current + 1 : current - 1;
    if (next > last)
        next = 0;
    if (next < 0)
        next = last;
    if (m_popupOpen) {
        m_request = next;
        // Tells OnInitMenuPopup to select the first entry of the next popup, as suits keyboard
        // use.
        m_requestKeyboard = true;
        SendMessage(m_owner, WM_CANCELMODE, 0, 0);
    } else {
        SetHot(true, next, true);
    }
}

void CNCustomMenuBar::OnInitMenuPopup(HMENU menu, bool window_menu) {
    const bool ours_open = m_tracking && m_popupOpen;
    if (ours_open)
        m_skipNextMove = true;
    // Every menu is recorded, including ones the bar did not open, so that OnUninitMenuPopup can
    // take each out again.
    m_watcher.Push(menu);
    if (!ours_open || window_menu || !m_requestKeyboard)
        return;
    // Only the overflow popup and the direct submenus of the bar's menu qualify. m_requestKeyboard
    // stays set while the popup is open, so without this test a deeper submenu would also get a
    // Down key.
    bool bar_popup = menu == m_overflowPopup;
    for (int i = 0; m_hMenu && !bar_popup && i < GetMenuItemCount(m_hMenu); ++i)
        bar_popup = GetSubMenu(m_hMenu, i) == menu;
    if (!bar_popup)
        return;
    HWND focus = GetFocus();
    if (!focus)
        focus = m_owner;
    // The popup is not yet reading keys at this point, so Down is posted for its menu loop to find
    // and highlight the first entry. The value below marks a key release: repeat count 1,
    // previously down, now going up.
    PostMessage(focus, WM_KEYDOWN, VK_DOWN, 0);
    PostMessage(focus, WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001u));
}

void CNCustomMenuBar::OnUninitMenuPopup(HMENU menu) {
    if (m_tracking && m_popupOpen)
        m_skipNextMove = true;
    // Done even when the bar is not tracking, or HoldsBack would go on counting a closed menu.
    m_watcher.Remove(menu);
}

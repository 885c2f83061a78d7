// The tracked popup menu: cascading popup windows, the owner's notifications and update-UI, the
// mouse and the keyboard inside the popups, and the end of tracking by choice, cancel, EndMenu or
// the owner losing the capture (WM_CANCELMODE).
#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "platform/afx/frame_wnd.h"
#include "platform/controls/control_base.h"
#include "platform/controls/menu.h"
#include "platform/controls/menu_internal.h"
#include "platform/ui/input.h"

namespace qvp::menu {

namespace {

// Runs a popup as a nested message loop: Track publishes a stack-held MenuTracker in t_tracker,
// opens the first level and feeds messages to PreTranslateMenuMessage until the run is ended, the
// capture moves or the owner dies. Each open popup is a PopupLevel with its own copy of the items,
// taken after the owner's WM_INITMENUPOPUP handlers have run. Painting, hit-testing and keys use
// that copy, while the highlight is also written back to the shared record. The input handlers
// leave their result in chosen, ended and the bar's target; Track then closes the levels and
// delivers the choice.
constexpr const char* kPopupMenuClass = "#32768";
constexpr int kMenuBorder = 3;
constexpr int kSeparatorHeight = 8;
constexpr int kCheckSpace = 22;
constexpr int kArrowSpace = 18;
constexpr int kAccelGap = 24;
constexpr UINT MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;

// What the tracker needs of one item, copied out of the record.
struct MenuItemView {
    UINT type = 0;
    UINT state = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    uintptr_t data = 0;
    // Grey items count as selectable: the highlight may rest on them, but ChooseMenuItem and
    // OpenHotSubmenu refuse to act on them.
    bool Selectable() const { return !(type & MFT_SEPARATOR); }
    bool Grey() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
};

// Copies the items under the lock so that layout, painting and the owner's handlers can run
// without it. The copy does not follow later changes to the menu, so an index into it holds for as
// long as the popup is open. A dead handle gives an empty list.
std::vector<MenuItemView> MenuItemsOf(HMENU menu) {
    std::vector<MenuItemView> out;
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    if (!rec)
        return out;
    // A popup whose handle is no longer live is copied as nullptr, so the tracker does not try to
    // open it.
    for (const MenuEntry& e : rec->items)
        out.push_back({e.type, e.state, e.id, RecordOf(HandleOf(e.sub)) ? HandleOf(e.sub) : nullptr, e.text, e.data});
    return out;
}

void SetHiliteAt(HMENU menu, int index, bool on) {
    std::lock_guard lock(g_menu_mutex);
    MenuRecord* rec = RecordOf(menu);
    // The index comes from the popup's copy, and the record may have shrunk or died since, so it
    // is checked against the record as it is now.
    if (!rec || index < 0 || static_cast<size_t>(index) >= rec->items.size())
        return;
    UINT& state = rec->items[static_cast<size_t>(index)].state;
    state = on ? state | MF_HILITE : state & ~MF_HILITE;
}

HFONT MenuFont(bool bold) {
    if (!bold)
        return GetDialogFont();
    // Made from the dialog font the first time a default item is measured or painted, then shared
    // by every later call. Callers must not delete it.
    static HFONT bold_font = [] {
        LOGFONTA lf;
        GetObject(GetDialogFont(), sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        return CreateFontIndirect(&lf);
    }();
    return bold_font;
}

// One open popup. The tracker holds levels by unique_ptr, so references to a level and the pointer
// stored in its window stay good when the vector grows. rects runs parallel to items, and hot
// indexes both, with -1 for none.
struct PopupLevel {
    HMENU menu = nullptr;
    HWND wnd = nullptr;
    std::vector<MenuItemView> items;
    std::vector<CRect> rects;  // client coordinates of the popup window
    std::vector<int> column_starts;
    CRect screen;
    int hot = -1;
};

// The state of one tracking run. levels goes from the outermost popup to the innermost, and chosen
// stays 0 until a command is picked. Setting ended only asks the loop to stop; the popups are
// closed by Track afterwards.
struct MenuTracker {
    HWND owner = nullptr;
    UINT flags = 0;
    bool notify = true;
    bool system = false;
    std::vector<std::unique_ptr<PopupLevel>> levels;
    UINT chosen = 0;
    bool ended = false;
    BarContext* bar = nullptr;  // set when the popup hangs from the window's menu bar
};

// Points at the tracker on Track's stack while a menu runs on this thread, and is null otherwise.
// The window procedure and EndTracking reach the run through it.
thread_local MenuTracker* t_tracker = nullptr;

// The gate for the notifications: with TPM_NONOTIFY, or once the owner window is gone, nothing is
// sent and the answer is 0.
LRESULT SendMenuOwner(MenuTracker& t, UINT message, WPARAM wparam, LPARAM lparam) {
    return t.notify && IsWindow(t.owner) ? SendMessage(t.owner, message, wparam, lparam) : 0;
}

// Owner-drawn items go to the owner, and to a permanent CMenu the owner left them to.
void MeasureOwnerItem(MenuTracker& t, HMENU menu, const MenuItemView& item, MEASUREITEMSTRUCT& mi) {
    mi.CtlType = ODT_MENU;
    mi.itemID = item.id;
    mi.itemData = item.data;
    mi.itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU));
    // Sent straight to the owner, not through SendMenuOwner, because owner-drawn items still need
    // their size and their painting under TPM_NONOTIFY.
    if (!SendMessage(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi))) {
        if (CMenu* object = CMenu::FromHandlePermanent(menu))
            object->MeasureItem(&mi);
    }
}

void DrawOwnerItem(MenuTracker& t, HMENU menu, DRAWITEMSTRUCT& di) {
    if (!SendMessage(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di))) {
        if (CMenu* object = CMenu::FromHandlePermanent(menu))
            object->DrawItem(&di);
    }
}

// "Open\tCtrl+O" gives the label "Open" and the accelerator "Ctrl+O". Without a tab, find returns
// npos, so substr takes the whole text as the label and the accelerator is empty.
void SplitMenuText(const std::string& text, std::string& label, std::string& accel) {
    size_t tab = text.find('\t');
    label = text.substr(0, tab);
    accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Item rectangles in columns (a break starts a new one) and the popup's size.
SIZE LayOutMenuLevel(MenuTracker& t, PopupLevel& level) {
    // Measured on a memory DC: the popup window does not exist yet.
    HDC dc = CreateCompatibleDC(nullptr);
    int item_height = GetSystemMetrics(SM_CYMENU);
    std::vector<SIZE> sizes;
    int accel_width = 0;
    for (const MenuItemView& item : level.items) {
        SIZE s{0, item_height};
        if (item.type & MFT_SEPARATOR) {
            s.cy = kSeparatorHeight;
        } else if (item.type & MFT_OWNERDRAW) {
            MEASUREITEMSTRUCT mi;
            MeasureOwnerItem(t, level.menu, item, mi);
            // The owner measures its content alone, and the width of a check mark less one pixel
            // is added to it: an answer of 100 with a 13-pixel check mark gives 112.
            s = {static_cast<LONG>(mi.itemWidth) + GetSystemMetrics(SM_CXMENUCHECK) - 1,
                 static_cast<LONG>(mi.itemHeight)};
        } else {
            std::string label, accel;
            SplitMenuText(item.text, label, accel);
            HGDIOBJ old = SelectObject(dc, MenuFont(item.state & MF_DEFAULT));
            RECT r{0, 0, 0, 0};
            DrawText(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
            // Room for the check mark and the arrow is reserved in every text item, so labels line
            // up whether or not an item uses them. PaintMenuLevel insets its text by the same two
            // constants, so they must change together.
            s.cx = kCheckSpace + (r.right - r.left) + kArrowSpace;
            s.cy = std::max<LONG>(item_height, r.bottom - r.top + 4);
            if (!accel.empty()) {
                RECT a{0, 0, 0, 0};
                DrawText(dc, accel.c_str(), -1, &a, DT_SINGLELINE | DT_CALCRECT);
                // The widest accelerator of the whole popup counts, not that of one column. It is
                // known only after all items are measured, which is why the widths are completed
                // in the second loop below.
                accel_width = std::max<int>(accel_width, a.right - a.left);
            }
            SelectObject(dc, old);
        }
        sizes.push_back(s);
    }
    DeleteDC(dc);

    level.rects.assign(level.items.size(), CRect());
    level.column_starts.clear();
    int x = kMenuBorder, y = kMenuBorder, column_width = 0, height = 0;
    size_t column_first = 0;
    // Gives the items from column_first up to `end` the left and right edges of their column,
    // which are unknown until its widest item has been seen. It also moves x to where the next
    // column starts and keeps the tallest column's height.
    auto close_column = [&](size_t end) {
        for (size_t j = column_first; j < end; ++j) {
            level.rects[j].left = x;
            level.rects[j].right = x + column_width;
        }
        height = std::max(height, y);
        x += column_width;
    };
    for (size_t i = 0; i < level.items.size(); ++i) {
        bool text_item = !(level.items[i].type & (MFT_SEPARATOR | MFT_OWNERDRAW));
        // A label of 60 pixels makes 22 + 60 + 18 = 100; if the widest accelerator is 40, every
        // text item then asks for 100 + 24 + 40 = 164, including those without an accelerator.
        int width = sizes[i].cx + (text_item && accel_width ? kAccelGap + accel_width : 0);
        if (i > 0 && (level.items[i].type & (MF_MENUBREAK | MF_MENUBARBREAK))) {
            close_column(i);
            // Leaves a gap before the new column, into which the divider drawn 3 pixels left of
            // the column's start falls.
            if (level.items[i].type & MF_MENUBARBREAK)
                x += 4;
            column_first = i;
            column_width = 0;
            y = kMenuBorder;
        }
        if (i == column_first)
            level.column_starts.push_back(x);
        level.rects[i].top = y;
        level.rects[i].bottom = y + sizes[i].cy;
        y += sizes[i].cy;
        column_width = std::max(column_width, width);
    }
    close_column(level.items.size());
    // An empty popup gets half an item's height, so that it still shows as a small box.
    if (level.items.empty())
        height = kMenuBorder + item_height / 2;
    return {x + kMenuBorder, height + kMenuBorder};
}

void PaintMenuCheck(HDC dc, const CRect& box, bool radio, COLORREF color) {
    CPoint c = box.CenterPoint();
    if (radio) {
        HBRUSH brush = CreateSolidBrush(color);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, c.x - 3, c.y - 3, c.x + 4, c.y + 4);
        // The old objects go back into the DC before the brush is deleted, since GDI does not
        // delete an object that is still selected. The other painters here keep the same order.
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(brush);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, 2, color);
    HGDIOBJ old = SelectObject(dc, pen);
    POINT tick[3] = {{c.x - 4, c.y}, {c.x - 1, c.y + 3}, {c.x + 4, c.y - 3}};
    Polyline(dc, tick, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void PaintMenuArrow(HDC dc, const CRect& item, COLORREF color) {
    // The tip and base lie two pixels either side of this centre, so the arrow covers right - 12
    // to right - 8, inside the kArrowSpace strip that the text leaves free.
    int cx = item.right - 10, cy = (item.top + item.bottom) / 2;
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    POINT tri[3] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
    Polygon(dc, tri, 3);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Repaints the whole popup from the level's copy and rectangles, background first. It must not
// rely on the record, which can change while the popup is open.
void PaintMenuLevel(MenuTracker& t, PopupLevel& level, HDC dc) {
    CRect client;
    GetClientRect(level.wnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    CRect edge = client;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    for (size_t c = 1; c < level.column_starts.size(); ++c) {
        CRect bar(level.column_starts[c] - 3, kMenuBorder, level.column_starts[c] - 1, client.bottom - kMenuBorder);
        DrawEdge(dc, &bar, EDGE_ETCHED, BF_LEFT);
    }
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < level.items.size(); ++i) {
        const MenuItemView& item = level.items[i];
        CRect r = level.rects[i];
        bool hot = static_cast<int>(i) == level.hot;
        if (item.type & MFT_SEPARATOR) {
            CRect line(r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1);
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        if (item.type & MFT_OWNERDRAW) {
            DRAWITEMSTRUCT di;
            di.CtlType = ODT_MENU;
            di.itemID = item.id;
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = (hot ? ODS_SELECTED : 0) | ((item.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                           ((item.state & MF_DISABLED) ? ODS_DISABLED : 0) |
                           ((item.state & MF_CHECKED) ? ODS_CHECKED : 0) | ((item.state & MF_DEFAULT) ? ODS_DEFAULT : 0);
            // For a menu item this field carries the menu handle instead of a window, as Win32
            // defines it.
            di.hwndItem = reinterpret_cast<HWND>(level.menu);
            di.hDC = dc;
            di.rcItem = r;
            di.itemData = item.data;
            // The owner may change fonts, colours or clipping in the DC; saving and restoring it
            // keeps those changes out of the items painted after this one.
            int saved = SaveDC(dc);
            DrawOwnerItem(t, level.menu, di);
            RestoreDC(dc, saved);
            continue;
        }
        COLORREF text = GetSysColor(COLOR_MENUTEXT);
        if (hot) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        // Comes after the highlight colour so that grey wins: a hot grey item has the highlight
        // background but keeps grey text.
        if (item.Grey())
            text = GetSysColor(COLOR_GRAYTEXT);
        SetTextColor(dc, text);
        if (item.state & MF_CHECKED)
            PaintMenuCheck(dc, CRect(r.left, r.top, r.left + kCheckSpace, r.bottom), (item.type & MFT_RADIOCHECK) != 0, text);
        std::string label, accel;
        SplitMenuText(item.text, label, accel);
        HGDIOBJ old = SelectObject(dc, MenuFont(item.state & MF_DEFAULT));
        CRect tr(r.left + kCheckSpace, r.top, r.right - kArrowSpace, r.bottom);
        DrawText(dc, label.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        // The accelerator shares the label's rectangle and is aligned to its right edge.
        // DT_NOPREFIX draws an '&' in it as it stands instead of underlining the next character.
        if (!accel.empty())
            DrawText(dc, accel.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        SelectObject(dc, old);
        if (item.sub)
            PaintMenuArrow(dc, r, text);
    }
}

LRESULT PopupMenuProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            auto* level = reinterpret_cast<PopupLevel*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
            // The pointer is null until OpenMenuLevel has stored it, so a paint that comes earlier
            // draws nothing.
            if (level && t_tracker)
                PaintMenuLevel(*t_tracker, *level, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the background as erased, because painting fills the whole client area anyway
            // and a separate erase would flicker.
            return 1;
        case WM_MOUSEACTIVATE:
            // A click in the popup must not activate it, so the owner's window stays the active
            // one while the menu is open.
            return MA_NOACTIVATE;
        case WM_CANCELMODE:
            EndMenu();
            return 0;
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

void RegisterPopupMenuClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc;
        wc.style = CS_SAVEBITS | CS_DBLCLKS;
        wc.lpfnWndProc = PopupMenuProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kPopupMenuClass;
        RegisterClass(&wc);
    });
}

// The framework's update-UI for a popup about to show: each command item asks its handler
// through the frame's route; commands nobody handles are greyed.
class MenuItemCmdUI : public CCmdUI {
public:
    explicit MenuItemCmdUI(HMENU menu) : menu_(menu) {}
    void Enable(BOOL on) override {
        // Sets or clears both bits together. Grey() is true for either one, so a leftover bit
        // would keep an enabled item dead.
        EnableMenuItem(menu_, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int check) override {
        CheckMenuItem(menu_, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetRadio(BOOL on) override {
        MENUITEMINFO info;
        info.fMask = MIIM_FTYPE;
        // The type is read first and only the radio bit is changed, so that breaks and the other
        // type bits survive the write.
        GetMenuItemInfo(menu_, m_nIndex, TRUE, &info);
        info.fType = on ? info.fType | MFT_RADIOCHECK : info.fType & ~MFT_RADIOCHECK;
        SetMenuItemInfo(menu_, m_nIndex, TRUE, &info);
        SetCheck(on ? 1 : 0);
    }
    void SetText(const char* text) override {
        MENUITEMINFO info;
        info.fMask = MIIM_STRING;
        // The structure has one non-const pointer for both reading and writing, hence the cast. A
        // null text becomes an empty string.
        info.dwTypeData = const_cast<char*>(text ? text : "");
        SetMenuItemInfo(menu_, m_nIndex, TRUE, &info);
    }

private:
    HMENU menu_;
};

// Called by OpenMenuLevel after WM_INITMENUPOPUP and before the items are copied, so the states
// set here are the ones shown. It does nothing for the system menu, or when the owner is not a
// permanent frame window object.
void UpdateMenuCommands(MenuTracker& t, HMENU menu) {
    if (t.system)
        return;
    CWnd* owner = CWnd::FromHandlePermanent(t.owner);
    if (!owner || !owner->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        return;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        UINT id = GetMenuItemID(menu, i);
        // Separators, popups and the system commands keep their state.
        if (id == 0 || id == static_cast<UINT>(-1) || id >= 0xF000)
            continue;
        MenuItemCmdUI state(menu);
        state.m_nID = id;
        state.m_nIndex = static_cast<UINT>(i);
        state.DoUpdate(owner, TRUE);
    }
}

// Searches from the innermost popup outwards, because a cascade overlaps its parent's border and
// the one on top must win. -1 means the point is outside all of them.
int MenuLevelIndexAt(MenuTracker& t, POINT screen) {
    for (int i = static_cast<int>(t.levels.size()) - 1; i >= 0; --i)
        if (t.levels[static_cast<size_t>(i)]->screen.PtInRect(screen))
            return i;
    return -1;
}

// Separators and the popup's border give -1, the same as a gap. Grey items are found, since they
// can be highlighted.
int MenuItemAt(PopupLevel& level, POINT screen) {
    CPoint p(screen.x - level.screen.left, screen.y - level.screen.top);
    for (size_t i = 0; i < level.rects.size(); ++i)
        if (level.rects[i].PtInRect(p) && level.items[i].Selectable())
            return static_cast<int>(i);
    return -1;
}

void InvalidateMenuItem(PopupLevel& level, int index) {
    if (index >= 0 && static_cast<size_t>(index) < level.rects.size())
        InvalidateRect(level.wnd, &level.rects[static_cast<size_t>(index)], FALSE);
}

// Moves the highlight of one level to `index`, or takes it away with -1. The copy, the record and
// the two affected rectangles are updated together. The owner hears WM_MENUSELECT for a new item,
// but nothing when the highlight is only cleared.
void SetMenuHot(MenuTracker& t, PopupLevel& level, int index, bool by_mouse) {
    if (index == level.hot)
        return;
    if (level.hot >= 0) {
        SetHiliteAt(level.menu, level.hot, false);
        level.items[static_cast<size_t>(level.hot)].state &= ~MF_HILITE;
    }
    InvalidateMenuItem(level, level.hot);
    level.hot = index;
    if (index < 0)
        return;
    SetHiliteAt(level.menu, index, true);
    MenuItemView& item = level.items[static_cast<size_t>(index)];
    item.state |= MF_HILITE;
    InvalidateMenuItem(level, index);
    UINT flags = (item.type | item.state | MF_HILITE) & 0xFFFF;
    if (item.sub)
        flags |= MF_POPUP;
    if (by_mouse)
        flags |= MF_MOUSESELECT;
    if (t.system)
        flags |= MF_SYSMENU;
    // The low word is the item's position when it opens a popup and its command id otherwise;
    // MF_POPUP in the high word tells the owner which of the two it has.
    SendMenuOwner(t, WM_MENUSELECT, MAKEWPARAM(item.sub ? static_cast<UINT>(index) : item.id, flags),
              reinterpret_cast<LPARAM>(level.menu));
}

// Closes the innermost level; the caller makes sure there is one. It leaves the vector first, so
// handlers of WM_UNINITMENUPOPUP no longer see it as open. The object itself lives to the end of
// the function, because its window holds a raw pointer to it until it is destroyed.
void CloseMenuLevel(MenuTracker& t) {
    std::unique_ptr<PopupLevel> level = std::move(t.levels.back());
    t.levels.pop_back();
    if (level->hot >= 0)
        SetHiliteAt(level->menu, level->hot, false);
    SendMenuOwner(t, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(level->menu), MAKELPARAM(0, t.system ? MF_SYSMENU : 0));
    if (level->wnd)
        DestroyWindow(level->wnd);
}

// `keep` is a count, not an index: with three levels open, 1 closes the two inner ones, innermost
// first, and 0 closes them all.
void CloseMenuLevelsAbove(MenuTracker& t, size_t keep) {
    while (t.levels.size() > keep)
        CloseMenuLevel(t);
}

// Places a popup of `size` at the anchor by the alignment flags, out of `exclude`, on screen.
CPoint PlaceMenuPopup(POINT anchor, SIZE size, UINT flags, const RECT* exclude) {
    int x = anchor.x, y = anchor.y;
    if (flags & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (flags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (flags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    if (exclude) {
        CRect menu(x, y, x + size.cx, y + size.cy), ex(*exclude), overlap;
        // An excluded band from 300 to 320 and a popup 100 high at 310 overlap, so with
        // TPM_VERTICAL the popup moves to 320. On a screen 400 high it would end at 420, so it
        // goes above instead, to 300 - 100 = 200. Without the flag it moves sideways in the same
        // way.
        if (overlap.IntersectRect(menu, ex)) {
            if (flags & TPM_VERTICAL)
                y = ex.bottom + size.cy <= sy ? ex.bottom : ex.top - size.cy;
            else
                x = ex.right + size.cx <= sx ? ex.right : ex.left - size.cx;
        }
    }
    if (x + size.cx > sx)
        x = std::max(0, static_cast<int>(sx - size.cx));
    // A popup that runs off the bottom opens upwards from its y when there is room, else it is
    // pushed up to fit. On a screen 768 high, y 700 and height 200 give 500. On one 300 high, y
    // 150 and height 200 would give -50, so it goes to 100.
    if (y + size.cy > sy)
        y = std::max(0, static_cast<int>(y - size.cy > 0 && (flags & TPM_BOTTOMALIGN) == 0 ? y - size.cy : sy - size.cy));
    return {std::max(0, x), std::max(0, y)};
}

// Opens one more level and makes it the innermost. The owner is notified first, since its handlers
// may fill or change the menu. `parent_index` is the item it opens from, -1 for the first popup.
// On false no level was added.
bool OpenMenuLevel(MenuTracker& t, HMENU menu, int parent_index, POINT anchor, UINT flags, const RECT* exclude) {
    SendMenuOwner(t, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
              MAKELPARAM(parent_index < 0 ? 0 : parent_index, t.system ? 1 : 0));
    if (t.notify)
        UpdateMenuCommands(t, menu);
    // The handlers just run may have destroyed the menu or called EndMenu, so both are checked
    // before anything is built.
    if (!IsMenu(menu) || t.ended)
        return false;
    auto level = std::make_unique<PopupLevel>();
    level->menu = menu;
    level->items = MenuItemsOf(menu);
    // The copy starts with no highlight, matching hot = -1, whatever the record held.
    for (MenuItemView& item : level->items)
        item.state &= ~MF_HILITE;
    SIZE size = LayOutMenuLevel(t, *level);
    CPoint at = PlaceMenuPopup(anchor, size, flags, exclude);
    level->screen = CRect(at.x, at.y, at.x + size.cx, at.y + size.cy);
    RegisterPopupMenuClass();
    HWND root = GetAncestor(t.owner, GA_ROOT);
    level->wnd = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupMenuClass, "", WS_POPUP, at.x, at.y, size.cx,
                                size.cy, root, nullptr, nullptr, nullptr);
    if (!level->wnd)
        return false;
    // The window was created hidden. The level is attached to it and added to the tracker before
    // it is shown, so its first paint already finds its items.
    SetWindowLongPtr(level->wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(level.get()));
    t.levels.push_back(std::move(level));
    SetWindowPos(t.levels.back()->wnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return true;
}

// Opens the popup of the hot item of the innermost level; with `select_first` its first item
// becomes hot (the keyboard's way in).
void OpenHotSubmenu(MenuTracker& t, bool select_first) {
    PopupLevel& level = *t.levels.back();
    if (level.hot < 0)
        return;
    const MenuItemView& item = level.items[static_cast<size_t>(level.hot)];
    if (!item.sub || item.Grey())
        return;
    const CRect& r = level.rects[static_cast<size_t>(level.hot)];
    // Rectangles are relative to the popup, so its screen position is added. Pulling back by the
    // border on both axes makes the cascade overlap its parent slightly and puts its first item
    // level with the one it opens from.
    POINT anchor{level.screen.left + r.right - kMenuBorder, level.screen.top + r.top - kMenuBorder};
    if (!OpenMenuLevel(t, item.sub, level.hot, anchor, TPM_LEFTALIGN, nullptr))
        return;
    PopupLevel& opened = *t.levels.back();
    // A cascade that would leave the screen opens to the left of its parent.
    int w = opened.screen.Width();
    // PlaceMenuPopup pushes a popup left when it would pass the right edge, which would cover the
    // parent. With a one-column parent from 600 to 800 on a screen 1024 wide, the anchor is 794; a
    // cascade 300 wide is pushed to 724, below the limit of 794, and so goes to 600 - 300 + 3 =
    // 303.
    if (opened.screen.left < level.screen.right - kMenuBorder * 2) {
        opened.screen.OffsetRect(level.screen.left - w + kMenuBorder - opened.screen.left, 0);
        SetWindowPos(opened.wnd, nullptr, opened.screen.left, opened.screen.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (select_first) {
        auto first = std::find_if(opened.items.begin(), opened.items.end(), [](const MenuItemView& i) { return i.Selectable(); });
        if (first != opened.items.end())
            SetMenuHot(t, opened, static_cast<int>(first - opened.items.begin()), false);
    }
}

// Acts on an item as Enter or a click does. A grey item leaves the menu open, an item with a popup
// opens it, and anything else ends the run with its id. An id of 0 cannot be told from a cancelled
// menu.
void ChooseMenuItem(MenuTracker& t, PopupLevel& level, int index, bool by_keyboard) {
    if (index < 0)
        return;
    const MenuItemView& item = level.items[static_cast<size_t>(index)];
    if (item.Grey())
        return;
    if (item.sub) {
        // OpenHotSubmenu works on the innermost level only, so choosing an item of an outer popup,
        // whose cascade is already open, does nothing.
        if (&level == t.levels.back().get())
            OpenHotSubmenu(t, by_keyboard);
        return;
    }
    t.chosen = item.id;
    t.ended = true;
}

void MoveMenuHot(MenuTracker& t, int step) {
    PopupLevel& level = *t.levels.back();
    int n = static_cast<int>(level.items.size());
    if (n == 0)
        return;
    int i = level.hot;
    for (int tries = 0; tries < n; ++tries) {
        // With nothing hot the search starts at the end the step comes from. Adding n keeps the
        // remainder from going negative: from item 0 of 4 with step -1, (0 - 1 + 4) % 4 gives 3.
        // Stopping after n tries ends the search in a menu made only of separators.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (level.items[static_cast<size_t>(i)].Selectable()) {
            SetMenuHot(t, level, i, false);
            return;
        }
    }
}

// Gives the lower-case letter after the first single '&', or 0 if there is none. In "R&&D &Print"
// the doubled '&' is stepped over as a literal one and the answer is 'p'. An '&' at the very end
// marks nothing.
char MnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            ++i;  // the second byte of a GBK character is never a marker
            continue;
        }
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        }
    }
    return 0;
}

void OnMenuChar(MenuTracker& t, UINT ch) {
    PopupLevel& level = *t.levels.back();
    char key = static_cast<char>(std::tolower(static_cast<int>(ch & 0xFF)));
    std::vector<int> matches;
    for (size_t i = 0; i < level.items.size(); ++i)
        if (level.items[i].Selectable() && !(level.items[i].type & MFT_OWNERDRAW) && MnemonicOf(level.items[i].text) == key)
            matches.push_back(static_cast<int>(i));
    // A letter that fits one item chooses it at once. One shared by several items only moves the
    // highlight, so the user can pick among them.
    if (matches.size() == 1) {
        SetMenuHot(t, level, matches[0], false);
        ChooseMenuItem(t, level, matches[0], true);
        return;
    }
    if (matches.size() > 1) {
        // matches is in ascending order, so this finds the next match after the hot item. With
        // matches 1 and 4, a hot item of 1 goes to 4, 4 wraps back to 1, and -1 starts at 1.
        auto next = std::upper_bound(matches.begin(), matches.end(), level.hot);
        SetMenuHot(t, level, next == matches.end() ? matches[0] : *next, false);
        return;
    }
    // Owner-drawn menus answer their own mnemonics.
    LRESULT answer = SendMenuOwner(t, WM_MENUCHAR, MAKEWPARAM(ch & 0xFFFF, MF_POPUP | (t.system ? MF_SYSMENU : 0)),
                               reinterpret_cast<LPARAM>(level.menu));
    // The owner's answer holds the action in its high word and an item index in its low word. An
    // answer of 0 means MNC_IGNORE, so an owner that does not respond leaves the menu as it was.
    int index = LOWORD(answer);
    switch (HIWORD(answer)) {
        case MNC_EXECUTE:
            if (index < static_cast<int>(level.items.size())) {
                SetMenuHot(t, level, index, false);
                ChooseMenuItem(t, level, index, true);
            }
            break;
        case MNC_SELECT:
            if (index < static_cast<int>(level.items.size()))
                SetMenuHot(t, level, index, false);
            break;
        case MNC_CLOSE:
            t.ended = true;
            break;
        default:
            break;
    }
}

void OnMenuKey(MenuTracker& t, MSG& m) {
    PopupLevel& level = *t.levels.back();
    switch (static_cast<int>(m.wParam)) {
        case VK_DOWN:
            MoveMenuHot(t, 1);
            break;
        case VK_UP:
            MoveMenuHot(t, -1);
            break;
        case VK_HOME:
            level.hot = -1 == level.hot ? -1 : level.hot;
            // With the highlight cleared, MoveMenuHot starts from the first item, or from the last
            // one for VK_END, and skips any separators there.
            SetMenuHot(t, level, -1, false);
            MoveMenuHot(t, 1);
            break;
        case VK_END:
            SetMenuHot(t, level, -1, false);
            MoveMenuHot(t, -1);
            break;
        case VK_RIGHT:
            if (t.bar && (level.hot < 0 || !level.items[static_cast<size_t>(level.hot)].sub ||
                          level.items[static_cast<size_t>(level.hot)].Grey())) {
                // Off the right of a popup hanging from the bar: the next bar item's popup.
                t.bar->target = t.bar->index + 1;
                t.ended = true;
                break;
            }
            OpenHotSubmenu(t, true);
            break;
        case VK_LEFT:
            if (t.levels.size() > 1) {
                // `level` refers to the popup being closed here, so it dangles after this call and
                // must not be used again in this function.
                CloseMenuLevel(t);
            } else if (t.bar) {
                t.bar->target = t.bar->index - 1;
                t.ended = true;
            }
            break;
        case VK_RETURN:
            // With nothing hot the index is -1 and Enter does nothing; the menu stays open.
            ChooseMenuItem(t, level, level.hot, true);
            break;
        case VK_ESCAPE:
            if (t.levels.size() > 1)
                CloseMenuLevel(t);
            else
                t.ended = true;
            break;
        case VK_MENU:
        case VK_F10:
            t.ended = true;
            break;
        default:
            // Letters become characters for the mnemonics.
            TranslateMessage(&m);
            break;
    }
}

void OnMenuMouse(MenuTracker& t, const MSG& m) {
    // The message's screen position is used, because the coordinates in lParam depend on the
    // window and on the kind of mouse message.
    POINT pt = m.pt;
    int li = MenuLevelIndexAt(t, pt);
    switch (m.message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE: {
            if (li < 0) {
                // Sliding along the bar opens the popup of the item now pointed at.
                if (t.bar && t.bar->item_at) {
                    int other = t.bar->item_at(pt);
                    if (other >= 0 && other != t.bar->index) {
                        t.bar->target = other;
                        t.ended = true;
                    }
                }
                return;
            }
            PopupLevel& level = *t.levels[static_cast<size_t>(li)];
            int index = MenuItemAt(level, pt);
            // The pointer is still on the hot item of the innermost popup, so there is nothing to
            // redraw or to tell the owner.
            if (index == level.hot && static_cast<size_t>(li) + 1 == t.levels.size())
                return;
            if (index < 0) {
                // Pointing at a gap keeps an open cascade's item lit.
                if (static_cast<size_t>(li) + 1 == t.levels.size())
                    SetMenuHot(t, level, -1, true);
                return;
            }
            if (index != level.hot || static_cast<size_t>(li) + 1 < t.levels.size()) {
                bool reopen = index != level.hot;
                if (reopen) {
                    // Pointing at another item of an outer popup first closes the cascades opened
                    // from it. That makes this popup the innermost again, as OpenHotSubmenu needs.
                    // Staying on the item that opened the cascade does not get here, so the
                    // cascade stays open.
                    CloseMenuLevelsAbove(t, static_cast<size_t>(li) + 1);
                    SetMenuHot(t, level, index, true);
                    OpenHotSubmenu(t, false);
                }
            }
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            // A press inside a popup does nothing yet; the item is chosen when the button is
            // released.
            if (li >= 0)
                return;
            t.ended = true;
            if (t.bar && t.bar->item_at) {
                // On the bar the popup hangs from: its own item only closes it, another opens its own.
                const int item = t.bar->item_at(pt);
                if (item >= 0) {
                    if (item != t.bar->index)
                        t.bar->target = item;
                    return;
                }
            }
            // Elsewhere the click closes the menu and is still the click of the window it was
            // made on (or of the window that holds the capture once the menu has gone).
            RequeueInput(m);
            return;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONUP: {
            bool right = m.message == WM_RBUTTONUP || m.message == WM_NCRBUTTONUP;
            // A release outside the popups is ignored, so letting go of the click that opened the
            // menu does not close it. The right button chooses only when TPM_RIGHTBUTTON was
            // given.
            if (li < 0 || (right && !(t.flags & TPM_RIGHTBUTTON)))
                return;
            PopupLevel& level = *t.levels[static_cast<size_t>(li)];
            int index = MenuItemAt(level, pt);
            if (index >= 0 && !level.items[static_cast<size_t>(index)].sub)
                ChooseMenuItem(t, level, index, false);
            return;
        }
        default:
            return;
    }
}

// The filter Track gives its modal loop; true means that the menu has dealt with the message.
// Mouse messages and key releases are taken even when nothing acts on them. Once the run has
// ended, messages are no longer taken.
bool PreTranslateMenuMessage(MenuTracker& t, MSG& m) {
    if (t.ended || t.levels.empty())
        return false;
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
        (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
        OnMenuMouse(t, m);
        return true;
    }
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            OnMenuKey(t, m);
            return true;
        case WM_CHAR:
        case WM_SYSCHAR:
            OnMenuChar(t, static_cast<UINT>(m.wParam));
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return true;
        default:
            return false;
    }
}

}  // namespace

HWND TrackedPopupWindowOfThread() {
    return t_tracker && !t_tracker->levels.empty() ? t_tracker->levels.back()->wnd : nullptr;
}

std::vector<HMENU> TrackedMenusOfThread() {
    std::vector<HMENU> out;
    if (t_tracker)
        for (auto& level : t_tracker->levels)
            out.push_back(level->menu);
    return out;
}

BOOL Track(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude, BarContext* bar) {
    // One menu at a time per thread: a handler that tries to open another popup during tracking
    // gets FALSE, and t_tracker keeps pointing at the running one.
    if (!IsMenu(menu) || !IsWindow(owner) || t_tracker)
        return FALSE;
    MenuTracker t;
    t.owner = owner;
    t.flags = flags;
    t.notify = !(flags & TPM_NONOTIFY);
    t.system = IsSystemMenuOf(owner, menu);
    t.bar = bar;
    // Set before the first notification, so that an EndMenu called from a handler already reaches
    // this run and OpenMenuLevel sees ended.
    t_tracker = &t;
    // For a popup of the menu bar, TrackMenuBar sends the loop's opening and closing messages
    // itself, once for the whole walk along the bar.
    if (!bar) {
        SendMenuOwner(t, WM_ENTERMENULOOP, TRUE, 0);
        SendMenuOwner(t, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    }
    HWND old_capture = GetCapture();
    if (OpenMenuLevel(t, menu, -1, POINT{x, y}, flags, exclude)) {
        // The owner holds the capture for the whole run, and the loop's condition treats its loss
        // as a cancel. It is taken only once the first popup is open.
        SetCapture(owner);
        RunModalLoop(
            [&] { return !t.ended && IsWindow(owner) && GetCapture() == owner && !t.levels.empty(); },
            [&](MSG& m) { return PreTranslateMenuMessage(t, m); });
    }
    // Runs however the loop ended, so that each remaining level clears its highlight in the
    // record, sends WM_UNINITMENUPOPUP and destroys its window while the tracker still exists.
    CloseMenuLevelsAbove(t, 0);
    if (IsWindow(owner) && GetCapture() == owner)
        ReleaseCapture();
    (void)old_capture;
    if (!bar) {
        SendMenuOwner(t, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMenuOwner(t, WM_EXITMENULOOP, TRUE, 0);
    }
    // Must be cleared before the function returns, since it points at a local object. Done ahead
    // of the post below, it also leaves the thread free to track another menu.
    t_tracker = nullptr;
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(t.chosen);
    // Posted rather than sent, so the command's handler runs from the message queue after tracking
    // has unwound. Nothing is posted when no command was chosen.
    if (t.chosen && IsWindow(owner))
        PostMessage(owner, t.system ? WM_SYSCOMMAND : WM_COMMAND, t.chosen, 0);
    return TRUE;
}

void EndTracking() {
    // Only marks the run as ended; the popups close when Track's loop next tests its condition.
    // Without a menu on this thread it does nothing.
    if (t_tracker)
        t_tracker->ended = true;
}

}  // namespace qvp::menu

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // The reserved argument and the rectangle are dropped; only TrackPopupMenuEx passes an area to
    // keep clear.
    return qvp::menu::Track(menu, flags, x, y, owner, nullptr, nullptr);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
    return qvp::menu::Track(menu, flags, x, y, owner, params ? &params->rcExclude : nullptr, nullptr);
}

BOOL EndMenu() {
    // Reaches only the calling thread's menu, and the answer is TRUE even if none was open.
    qvp::menu::EndTracking();
    return TRUE;
}

namespace qvp {

HWND TrackedPopupWindow() {
    return menu::TrackedPopupWindowOfThread();
}

std::vector<HMENU> TrackedPopupMenus() {
    return menu::TrackedMenusOfThread();
}

}  // namespace qvp

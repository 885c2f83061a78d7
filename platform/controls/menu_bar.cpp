// The window menu bar: its items in rows under the caption, painted with the frame, and run from
// a click or the keyboard, moving between the bar's popups with the arrows or the pointer.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/controls/control_base.h"
#include "platform/controls/menu.h"
#include "platform/controls/menu_internal.h"
#include "platform/ui/internal/menu_bar_hook.h"

namespace qvp::menu {

namespace {

// Lays a window's menu out as wrapped rows and lends windows three functions for it: height,
// painting and tracking. All three measure through LayOutMenuBar, so the painted items and the
// rectangles a click is tested against agree while the bar's width is the same. A click or key
// enters TrackMenuBar, which runs one popup at a time through Track and learns from the BarContext
// it passes which bar item to open next. The chosen command is posted only after the whole loop
// has ended.
constexpr int kMenuBarPadding = 8;

struct BarItem {
    std::string text;
    UINT state = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    CRect rect;  // relative to the bar's top-left
};

// The entries are copied under the lock and measured after it is released. A dead handle gives an
// empty list, which the callers must be ready for.
std::vector<BarItem> LayOutMenuBar(HMENU menu, int width) {
    std::vector<BarItem> items;
    {
        std::lock_guard lock(g_menu_mutex);
        MenuRecord* rec = RecordOf(menu);
        if (!rec)
            return items;
        for (const MenuEntry& e : rec->items)
            items.push_back({e.text, e.state, e.id, HandleOf(e.sub), CRect()});
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    int row_height = GetSystemMetrics(SM_CYMENU);
    int x = 0, y = 0;
    for (BarItem& item : items) {
        RECT r{0, 0, 0, 0};
        DrawText(dc, item.text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
        int w = (r.right - r.left) + 2 * kMenuBarPadding;
        // The x > 0 test lets an item wider than the whole bar stay at the start of its row
        // instead of leaving an empty row above it. With a width of 200 and items of 90, 80 and
        // 60, the third would end at 230, so it starts the second row.
        if (x > 0 && x + w > width)
            x = 0, y += row_height;
        item.rect = CRect(x, y, x + w, y + row_height);
        x += w;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return items;
}

int MenuBarHeight(HWND, HMENU menu, int width) {
    std::vector<BarItem> items = LayOutMenuBar(menu, width);
    // The last item lies in the last row, so its bottom gives the row count: with rows of 20, a
    // bottom of 40 means two rows. An empty menu still takes one row.
    int rows = items.empty() ? 1 : items.back().rect.bottom / GetSystemMetrics(SM_CYMENU);
    return rows * GetSystemMetrics(SM_CYMENU);
}

void PaintMenuBar(HWND, HMENU menu, HDC dc, const RECT& bar) {
    CRect area(bar);
    FillRect(dc, &area, GetSysColorBrush(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    for (const BarItem& item : LayOutMenuBar(menu, area.Width())) {
        CRect r = item.rect;
        r.OffsetRect(area.left, area.top);
        bool lit = (item.state & MF_HILITE) != 0;
        if (lit)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor((item.state & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT
                                     : lit                                     ? COLOR_HIGHLIGHTTEXT
                                                                               : COLOR_MENUTEXT));
        DrawText(dc, item.text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
}

// Screen rectangles of the bar's items.
std::vector<CRect> BarItemScreenRects(HWND hwnd, HMENU menu) {
    CRect bar(ui::MenuBarRect(hwnd));
    RECT window;
    GetWindowRect(hwnd, &window);
    std::vector<CRect> out;
    for (const BarItem& item : LayOutMenuBar(menu, bar.Width())) {
        CRect r = item.rect;
        r.OffsetRect(window.left + bar.left, window.top + bar.top);
        out.push_back(r);
    }
    return out;
}

int MnemonicIndex(HMENU menu, int key) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[128];
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        for (const char* p = text; p[0] && p[1]; ++p) {
            // A two-byte GBK character is stepped over whole, so the marker is looked for among
            // single-byte characters. The loop has already checked p[1], so the extra step cannot
            // pass the terminator.
            if (static_cast<unsigned char>(*p) >= 0x80) {
                ++p;
                continue;
            }
            if (*p == '&' && std::tolower(static_cast<unsigned char>(p[1])) == std::tolower(key & 0xFF))
                return i;
        }
    }
    return -1;
}

void TrackMenuBar(HWND hwnd, HMENU menu, POINT screen, int key) {
    std::vector<CRect> rects = BarItemScreenRects(hwnd, menu);
    int count = static_cast<int>(rects.size());
    if (count == 0)
        return;
    int index = -1;
    if (key == 0) {
        for (int i = 0; i < count && index < 0; ++i)
            if (rects[static_cast<size_t>(i)].PtInRect(screen))
                index = i;
    } else {
        // Key 0 means a click at `screen`, a negative key opens the first item, and a positive one
        // is matched against the mnemonics.
        index = key < 0 ? 0 : MnemonicIndex(menu, key);
    }
    if (index < 0)
        return;
    SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    UINT chosen = 0;
    // Each pass shows one bar item; the guard ends the loop after 64 passes, however often the
    // popups ask to move on.
    for (int guard = 0; index >= 0 && guard < 64; ++guard) {
        HiliteMenuItem(hwnd, menu, static_cast<UINT>(index), MF_BYPOSITION | MF_HILITE);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        HMENU sub = GetSubMenu(menu, index);
        const CRect& r = rects[static_cast<size_t>(index)];
        BarContext context;
        context.index = index;
        context.item_at = [&rects](POINT p) {
            for (size_t i = 0; i < rects.size(); ++i)
                if (rects[i].PtInRect(p))
                    return static_cast<int>(i);
            return -1;
        };
        if (sub) {
            TPMPARAMS params;
            params.rcExclude = r;
            // TPM_RETURNCMD makes Track hand the command back instead of posting it, so it is
            // posted once, below. TPM_VERTICAL with the excluded rectangle moves an overlapping
            // popup below or above the bar item, not beside it.
            chosen = static_cast<UINT>(Track(sub, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_VERTICAL, r.left, r.bottom, hwnd,
                                             &params.rcExclude, &context));
        } else if (!(GetMenuState(menu, static_cast<UINT>(index), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED))) {
            chosen = GetMenuItemID(menu, index);
        }
        HiliteMenuItem(hwnd, menu, static_cast<UINT>(index), MF_BYPOSITION | MF_UNHILITE);
        if (chosen || context.target < 0 || !IsWindow(hwnd))
            break;
        // Moving right from the last of five items gives target 5, and (5 + 5) % 5 wraps to item
        // 0.
        index = (context.target + count) % count;
    }
    if (!IsWindow(hwnd))
        return;
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (chosen)
        PostMessage(hwnd, WM_COMMAND, chosen, 0);
}

const ui::MenuBarHooks kMenuBarHooks = {MenuBarHeight, PaintMenuBar, TrackMenuBar};

}  // namespace

void LendMenuBarToWindows() {
    static std::once_flag once;
    std::call_once(once, [] { ui::SetMenuBarHooks(&kMenuBarHooks); });
}

}  // namespace qvp::menu

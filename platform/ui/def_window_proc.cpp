// The default window procedure: frame size and hit testing, a plain frame and caption, default
// erasing, text, close, activation and the modal move/size loop. Also the system metrics.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_internal.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/menu_bar_hook.h"
#include "platform/ui/internal/window_impl.h"
#include "platform/ui/own_scroll_bars_internal.h"

namespace qvp::ui {

namespace {

// Frame widths for a style: the sizing frame, a dialog frame or a thin border.
SIZE FrameSize(DWORD style, DWORD ex_style) {
    int f = 0;
    if (style & WS_THICKFRAME) {
        f = GetSystemMetrics(SM_CXFRAME);
    } else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) {
        // WS_CAPTION includes the WS_DLGFRAME bit, so a captioned window without WS_THICKFRAME
        // lands here and gets 3 pixels, not the 1 of a thin border. WS_EX_CLIENTEDGE then adds 2
        // more to whichever width was chosen.
        f = GetSystemMetrics(SM_CXDLGFRAME);
    } else if (style & WS_BORDER) {
        f = GetSystemMetrics(SM_CXBORDER);
    }
    if (ex_style & WS_EX_CLIENTEDGE)
        f += GetSystemMetrics(SM_CXEDGE);
    return {f, f};
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Both must be set; testing for a nonzero
// result would give every thinly bordered window a caption.
bool HasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

// Only the pointer is stored, so the table must outlive its use. While it is null no window has a
// menu bar area.
std::atomic<const MenuBarHooks*> g_menu_bar_hooks{nullptr};

// The menu bar's rectangle in window coordinates for a window of `window_width`.
CRect MenuBarArea(const Window& w, int window_width) {
    const MenuBarHooks* hooks = g_menu_bar_hooks.load();
    // Child windows, minimized windows and windows without a menu get an empty rectangle, which
    // callers read as a bar of height 0.
    if (w.parent || !w.menu || !hooks || (w.style & WS_MINIMIZE))
        return CRect();
    SIZE f = FrameSize(w.style, w.ex_style);
    int top = f.cy + (HasCaption(w.style) ? GetSystemMetrics(SM_CYCAPTION) : 0);
    int width = window_width - 2 * f.cx;
    // The hook decides the height from the available width. An 800 pixel wide window with a sizing
    // frame and a caption passes 792, and its bar starts at (4, 26).
    return CRect(f.cx, top, f.cx + width, top + hooks->height(w.handle, w.menu, width));
}

// The window rectangle less frame, caption and menu bar: where the client area and the own bars go.
CRect InsideFrame(const Window& w, const CRect& window_rect) {
    // Only the height of the menu bar is taken, so the rectangle may be in screen or window
    // coordinates. Without a menu, a 300 by 200 window at the origin with sizing frame and caption
    // leaves (4, 26)-(296, 196).
    SIZE f = FrameSize(w.style, w.ex_style);
    CRect c = window_rect;
    c.DeflateRect(f.cx, f.cy);
    if (HasCaption(w.style))
        c.top += GetSystemMetrics(SM_CYCAPTION);
    c.top += MenuBarArea(w, window_rect.Width()).Height();
    c.NormalizeRect();
    if (c.bottom < c.top)
        c.bottom = c.top;
    return c;
}

// The own bars take the right and bottom edges of that rectangle while there is room for them.
bool ShowsVerticalBar(const Window& w, const CRect& inside) {
    return (w.style & WS_VSCROLL) && inside.Width() >= GetSystemMetrics(SM_CXVSCROLL);
}

// Only the height counts here and only the width for the vertical bar, so taking one bar's strip
// off first does not change whether the other is shown.
bool ShowsHorizontalBar(const Window& w, const CRect& inside) {
    return (w.style & WS_HSCROLL) && inside.Height() >= GetSystemMetrics(SM_CYHSCROLL);
}

// Turns the window rectangle into the client rectangle in place. The same cast serves both forms
// of WM_NCCALCSIZE, because NCCALCSIZE_PARAMS begins with that rectangle. With both bars, the 300
// by 200 window above ends up with the client area (4, 26)-(279, 179).
LRESULT CalcSize(Window& w, LPARAM lparam) {
    RECT* r = reinterpret_cast<RECT*>(lparam);
    if (!r)
        return 0;
    if (w.style & WS_MINIMIZE) {
        // A minimized window has an empty client area at its top left corner.
        r->right = r->left, r->bottom = r->top;
        return 0;
    }
    CRect c = InsideFrame(w, CRect(*r));
    if (ShowsVerticalBar(w, c))
        c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (ShowsHorizontalBar(w, c))
        c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    *r = c;
    return 0;
}

// Null until the controls layer registers. The bars' strips are still reserved and hit tested
// without it, but the bars are not painted and presses on them do nothing.
const OwnScrollBarHooks* g_own_scroll_bar_hooks = nullptr;

// The point comes in screen coordinates and is moved to window coordinates, the system that
// w.client and the helper rectangles use. The tests run in order and the first match wins.
LRESULT HitTest(Window& w, LPARAM lparam) {
    CPoint p(lparam);
    CPoint o = WindowOrigin(w);
    p.Offset(-o.x, -o.y);
    CRect wr(0, 0, w.rect.Width(), w.rect.Height());
    if (!wr.PtInRect(p))
        return HTNOWHERE;
    if (w.client.PtInRect(p))
        return HTCLIENT;
    if (OwnScrollBarRect(w.handle, kOwnBarVert).PtInRect(p))
        return HTVSCROLL;
    if (OwnScrollBarRect(w.handle, kOwnBarHorz).PtInRect(p))
        return HTHSCROLL;
    SIZE f = FrameSize(w.style, w.ex_style);
    // Maximized and minimized windows offer no sizing edges; points on their frame fall through to
    // the caption or border tests.
    if ((w.style & WS_THICKFRAME) && !(w.style & (WS_MAXIMIZE | WS_MINIMIZE))) {
        // With a 4 pixel frame on a 300 pixel wide window, x 0 to 3 is the left edge and 296 to
        // 299 the right. A corner is hit only where two such strips cross.
        bool left = p.x < f.cx, right = p.x >= wr.right - f.cx;
        bool top = p.y < f.cy, bottom = p.y >= wr.bottom - f.cy;
        if (top)
            return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (bottom)
            return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
    }
    if (MenuBarArea(w, wr.Width()).PtInRect(p))
        return HTMENU;
    // There is no lower bound on y, so on a window without sizing edges the frame above the
    // caption also counts as caption.
    if (HasCaption(w.style) && p.y < f.cy + GetSystemMetrics(SM_CYCAPTION)) {
        int button = GetSystemMetrics(SM_CYCAPTION);
        // The close area is as wide as the caption is high and includes the frame to its right:
        // with a 3 pixel frame and a width of 300 it starts at x 275.
        if ((w.style & WS_SYSMENU) && p.x >= wr.right - f.cx - button)
            return HTCLOSE;
        return HTCAPTION;
    }
    // What is left is the plain frame and the box where both scroll bars meet.
    return HTBORDER;
}

// Cairo takes colour channels from 0 to 1, hence the division. The source colour stays set on the
// context afterwards.
void FillStore(cairo_t* cr, const CRect& r, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
}

// The caption's bold interface face; kept for the process, as stock objects are.
HFONT CaptionFont() {
    // The static initializer runs once, on first use, and every caption shares the font. Callers
    // must select it out of their DC again and must not delete it.
    static HFONT font = [] {
        LOGFONTA lf;
        lf.lfHeight = -12;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = GB2312_CHARSET;
        std::strcpy(lf.lfFaceName, "\xcb\xce\xcc\xe5");  // 宋体
        return CreateFontIndirect(&lf);
    }();
    return font;
}

// The window's text in its caption strip, and the close button with WS_SYSMENU where the
// hit test finds it.
void PaintCaptionText(Window& w, HDC dc) {
    SIZE f = FrameSize(w.style, w.ex_style);
    const int height = GetSystemMetrics(SM_CYCAPTION);
    RECT cap{f.cx, f.cy, w.rect.Width() - f.cx, f.cy + height};
    if (w.style & WS_SYSMENU) {
        // For a 300 pixel wide window with a 4 pixel frame the caption strip runs from 4 to 296
        // and the button from 276 to 294. The strip then ends at 274, so the text gets 8 to 272.
        RECT close{cap.right - height + 2, cap.top + 2, cap.right - 2, cap.bottom - 2};
        DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
        cap.right -= height;
    }
    RECT text{cap.left + 4, cap.top, cap.right - 2, cap.bottom};
    // The button is already drawn at this point, so an untitled or very narrow window still shows
    // it.
    if (w.text.empty() || text.right <= text.left)
        return;
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_color = SetTextColor(dc, GetSysColor(w.nc_active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    HGDIOBJ old_font = SelectObject(dc, CaptionFont());
    // DT_NOPREFIX keeps an ampersand in a title as a plain character, and a title too long for the
    // strip ends in an ellipsis.
    DrawText(dc, w.text.c_str(), static_cast<int>(w.text.size()), &text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old_font);
    SetTextColor(dc, old_color);
    SetBkMode(dc, old_mode);
}

// The bars through the controls layer, and the box where both meet in the face colour.
void PaintOwnScrollBars(Window& w, HDC dc) {
    CRect vertical = OwnScrollBarRect(w.handle, kOwnBarVert);
    CRect horizontal = OwnScrollBarRect(w.handle, kOwnBarHorz);
    if (vertical.IsRectEmpty() && horizontal.IsRectEmpty())
        return;
    const OwnScrollBarHooks* hooks = g_own_scroll_bar_hooks;
    if (hooks && !horizontal.IsRectEmpty())
        hooks->paint(w.handle, dc, horizontal, kOwnBarHorz);
    if (hooks && !vertical.IsRectEmpty())
        hooks->paint(w.handle, dc, vertical, kOwnBarVert);
    // Each bar stops short of the other, so this square belongs to neither and would otherwise
    // keep the border colour.
    if (!vertical.IsRectEmpty() && !horizontal.IsRectEmpty()) {
        RECT corner{vertical.left, horizontal.top, vertical.right, horizontal.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// A plain frame: border colour around, caption strip in the caption colour. Windows that want
// their own look take WM_NCPAINT over.
void PaintFrame(Window& w) {
    CRect wr(0, 0, w.rect.Width(), w.rect.Height());
    // A client area that covers the whole window leaves no frame to paint.
    if (w.client == wr)
        return;
    // A window DC, so that the frame stays out of clipped siblings and the parent's frame.
    HDC dc = GetWindowDC(w.handle);
    if (!dc)
        return;
    if (cairo_t* cr = gdi::Cairo(dc)) {
        cairo_save(cr);
        cairo_translate(cr, dc->OffX(), dc->OffY());
        // Window and client rectangles together under the even-odd rule leave only the ring
        // between them as the clip. The fills below cover the full window rectangle and would wipe
        // out client pixels without it.
        cairo_rectangle(cr, 0, 0, wr.Width(), wr.Height());
        cairo_rectangle(cr, w.client.left, w.client.top, w.client.Width(), w.client.Height());
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        FillStore(cr, wr, GetSysColor(w.nc_active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
        if (HasCaption(w.style)) {
            SIZE f = FrameSize(w.style, w.ex_style);
            CRect cap(f.cx, f.cy, wr.right - f.cx, f.cy + GetSystemMetrics(SM_CYCAPTION));
            FillStore(cr, cap, GetSysColor(w.nc_active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        }
        // Drops the clip and the translation before the drawing calls below use the same DC.
        cairo_restore(cr);
    }
    // Menu bar, caption text and scroll bars must follow the fills, since the border colour has
    // just been laid over the whole ring they sit in.
    CRect bar = MenuBarArea(w, wr.Width());
    if (!bar.IsRectEmpty())
        g_menu_bar_hooks.load()->paint(w.handle, w.menu, dc, bar);
    if (HasCaption(w.style))
        PaintCaptionText(w, dc);
    PaintOwnScrollBars(w, dc);
    ReleaseDC(w.handle, dc);
}

LRESULT EraseBackground(Window& w, HDC dc) {
    HBRUSH brush = w.cls->wc.hbrBackground;
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    // Without a class brush nothing is erased, and 0 tells the caller so.
    if (!brush)
        return 0;
    CRect client(0, 0, w.client.Width(), w.client.Height());
    // A small value is not a handle but a system colour index plus one, the convention of window
    // classes: COLOR_WINDOW + 1 arrives as 6 and is looked up as 5.
    if (value <= 32) {
        FillDcArea(dc, client, GetSysColor(static_cast<int>(value) - 1));
    } else {
        FillRect(dc, &client, brush);
    }
    return 1;
}

LRESULT SysCommand(HWND hwnd, WPARAM wparam, LPARAM lparam) {
    // The low four bits carry a hit code or sizing edge and are masked off to find the command:
    // SC_MOVE | HTCAPTION is 0xF012 and matches SC_MOVE, 0xF010.
    switch (wparam & 0xFFF0) {
        case SC_CLOSE:
            // Goes through the window's own procedure, which may refuse to close; only the default
            // answer to WM_CLOSE destroys the window.
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_MOVE:
        case SC_SIZE:
            // The unmasked command is passed on because the loop reads the sizing edge from its
            // low bits.
            RunMoveSizeLoop(hwnd, wparam, CPoint(lparam));
            break;
        case SC_KEYMENU: {
            // Alt+letter opens the bar's popup with that mnemonic, F10 or Alt alone its first.
            Window* w = Own(hwnd);
            if (w && w->menu && g_menu_bar_hooks.load())
                g_menu_bar_hooks.load()->track(hwnd, w->menu, POINT{0, 0}, lparam ? static_cast<int>(lparam) : -1);
            break;
        }
    }
    return 0;
}

// Moves and sizes are sent as WM_SYSCOMMAND so that the window's procedure sees them first. A
// press on HTCLOSE does nothing yet; closing waits for the button's release.
LRESULT NcButtonDown(HWND hwnd, WPARAM hit, LPARAM lparam) {
    if (hit == HTMENU) {
        Window* w = Own(hwnd);
        if (w && w->menu && g_menu_bar_hooks.load())
            g_menu_bar_hooks.load()->track(hwnd, w->menu, CPoint(lparam), 0);
    } else if (hit == HTCAPTION) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
    } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        // The hit codes HTLEFT to HTBOTTOMRIGHT run in the same order as the WMSZ edges 1 to 8.
        // HTTOPRIGHT is 14, so it becomes 14 - 10 + 1 = 5, WMSZ_TOPRIGHT.
        SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + 1), lparam);
    }
    return 0;
}

// Only the dragged edges move, and each stops where the minimum track size is reached, so the
// opposite edge stays put. Dragging the left edge of 100 to 400 by 250 with a minimum of 112 gives
// min(350, 288) = 288. Edge 0 leaves the rectangle as it was.
CRect SizedRect(const CRect& start, int edge, int dx, int dy, const MINMAXINFO& mmi) {
    CRect r = start;
    bool left = edge == 1 || edge == 4 || edge == 7;   // WMSZ_LEFT, TOPLEFT, BOTTOMLEFT
    bool right = edge == 2 || edge == 5 || edge == 8;  // WMSZ_RIGHT, TOPRIGHT, BOTTOMRIGHT
    bool top = edge == 3 || edge == 4 || edge == 5;
    bool bottom = edge == 6 || edge == 7 || edge == 8;
    if (left)
        r.left = std::min<LONG>(start.left + dx, start.right - mmi.ptMinTrackSize.x);
    if (right)
        r.right = std::max<LONG>(start.right + dx, start.left + mmi.ptMinTrackSize.x);
    if (top)
        r.top = std::min<LONG>(start.top + dy, start.bottom - mmi.ptMinTrackSize.y);
    if (bottom)
        r.bottom = std::max<LONG>(start.bottom + dy, start.top + mmi.ptMinTrackSize.y);
    return r;
}

}  // namespace

// Only stores the pointer; existing windows keep their client areas until their size is next
// calculated.
void SetMenuBarHooks(const MenuBarHooks* hooks) {
    g_menu_bar_hooks.store(hooks);
}

const MenuBarHooks* GetMenuBarHooks() {
    return g_menu_bar_hooks.load();
}

// In window coordinates, and empty when the window is not found or shows no bar.
RECT MenuBarRect(HWND hwnd) {
    Window* w = Own(hwnd);
    return w ? static_cast<RECT>(MenuBarArea(*w, w->rect.Width())) : RECT{};
}

void SetOwnScrollBarHooks(const OwnScrollBarHooks* hooks) {
    g_own_scroll_bar_hooks = hooks;
}

const OwnScrollBarHooks* GetOwnScrollBarHooks() {
    return g_own_scroll_bar_hooks;
}

// Follows the same steps as CalcSize, so the bars fill exactly the strips the client area gave up;
// a change to one must be made in the other. In the 300 by 200 example the vertical bar is (279,
// 26)-(296, 179) and the horizontal one (4, 179)-(279, 196). A bar that is not shown yields an
// empty rectangle.
CRect OwnScrollBarRect(HWND hwnd, int bar) {
    Window* w = Own(hwnd);
    if (!w || (w->style & WS_MINIMIZE))
        return CRect();
    CRect inside = InsideFrame(*w, CRect(0, 0, w->rect.Width(), w->rect.Height()));
    bool vertical = ShowsVerticalBar(*w, inside);
    // Taken off whichever bar was asked for, because the horizontal bar has to end where the
    // vertical one begins.
    if (vertical)
        inside.right -= GetSystemMetrics(SM_CXVSCROLL);
    bool horizontal = ShowsHorizontalBar(*w, inside);
    if (bar == kOwnBarVert && vertical) {
        if (horizontal)
            inside.bottom -= GetSystemMetrics(SM_CYHSCROLL);
        return CRect(inside.right, inside.top, inside.right + GetSystemMetrics(SM_CXVSCROLL), inside.bottom);
    }
    if (bar == kOwnBarHorz && horizontal)
        return CRect(inside.left, inside.bottom - GetSystemMetrics(SM_CYHSCROLL), inside.right, inside.bottom);
    return CRect();
}

void RunMoveSizeLoop(HWND hwnd, WPARAM command, POINT start_screen) {
    Window* w = Own(hwnd);
    if (!w || (w->style & (WS_MAXIMIZE | WS_MINIMIZE)))
        return;
    // Every step is worked out from this rectangle and the total mouse travel, so rounding or
    // clamping in one step never carries into the next, and Escape can put it back.
    const CRect start = w->rect;
    const bool sizing = (command & 0xFFF0) == SC_SIZE;
    const int edge = static_cast<int>(command & 0x000F);
    MINMAXINFO mmi{};
    // The defaults go in before the message, so a window that ignores WM_GETMINMAXINFO still has a
    // minimum size and one that answers can change it.
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    CallProc(*w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    SetCapture(hwnd);
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    bool done = false;
    // Returns true for messages the drag has used up, which are then kept from normal dispatch.
    auto track = [&](MSG& m) {
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            int dx = m.pt.x - start_screen.x, dy = m.pt.y - start_screen.y;
            CRect r = start;
            if (sizing) {
                r = SizedRect(start, edge, dx, dy, mmi);
            } else {
                r.OffsetRect(dx, dy);
            }
            // The button's release also places the window, so the final position is that of the
            // release and not of the last move before it.
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            if (m.message == WM_LBUTTONUP)
                done = true;
            return true;
        }
        if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
            SetWindowPos(hwnd, nullptr, start.left, start.top, start.Width(), start.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            done = true;
            return true;
        }
        // Other mouse and key input belongs to the drag; everything else keeps flowing.
        return (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
               (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
    };
    // Besides a release or Escape, the loop ends when a handler destroys the window or the capture
    // goes elsewhere; the window then stays where the last step put it.
    qvp::RunModalLoop([&] { return !done && IsWindow(hwnd) && GetCapture() == hwnd; }, track);
    // Capture that has passed to another window is left alone.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (IsWindow(hwnd))
        SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace qvp::ui

using namespace qvp::ui;

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    switch (message) {
        case WM_NCCREATE:
            return 1;
        case WM_NCCALCSIZE:
            return CalcSize(*w, lparam);
        case WM_NCHITTEST:
            return HitTest(*w, lparam);
        case WM_NCPAINT:
            PaintFrame(*w);
            return 0;
        case WM_NCACTIVATE:
            // Remembered, because later WM_NCPAINT messages pick their colours from it as well.
            w->nc_active = wparam != 0;
            PaintFrame(*w);
            return 1;
        case WM_ERASEBKGND:
            return EraseBackground(*w, reinterpret_cast<HDC>(wparam));
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // An empty paint cycle still validates the update region; without it WM_PAINT would
            // keep coming back.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETTEXT:
            w->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            // The caption is only marked for repainting here, not drawn at once.
            if (HasCaption(w->style))
                w->nc_dirty = true;
            return 1;
        case WM_GETTEXT: {
            char* buf = reinterpret_cast<char*>(lparam);
            if (!buf || wparam == 0)
                return 0;
            // The size in wparam counts the terminating null: a buffer of 5 receives at most 4
            // bytes of text, and the result is the number copied without the null.
            size_t n = std::min(w->text.size(), static_cast<size_t>(wparam) - 1);
            memcpy(buf, w->text.data(), n);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (!(wp->flags & SWP_NOCLIENTMOVE)) {
                // The client rectangle is relative to the window, so the window's position is
                // added to get the one WM_MOVE reports.
                CPoint co = w->rect.TopLeft() + w->client.TopLeft();
                CallProc(*w, WM_MOVE, 0, MAKELPARAM(co.x, co.y));
                // The WM_MOVE handler may have destroyed the window, so it is looked up again
                // before WM_SIZE reads from it.
                if (!(w = Own(hwnd)))
                    return 0;
            }
            if (!(wp->flags & SWP_NOCLIENTSIZE)) {
                WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                              : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                         : SIZE_RESTORED;
                CallProc(*w, WM_SIZE, kind, MAKELPARAM(w->client.Width(), w->client.Height()));
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            if (w->parent) {
                // Parents are asked first, up the chain, and any nonzero answer overrides the
                // default of activating.
                LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wparam, lparam);
                if (r)
                    return r;
            }
            return MA_ACTIVATE;
        case WM_SETCURSOR:
            return w->parent ? SendMessage(w->parent, WM_SETCURSOR, wparam, lparam) : 0;
        case WM_MOUSEWHEEL:
            return w->parent ? SendMessage(w->parent, WM_MOUSEWHEEL, wparam, lparam) : 0;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE && !(w->style & WS_MINIMIZE))
                SetFocus(hwnd);
            return 0;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            // Handled ahead of the split between press and double click, so the second of two
            // quick clicks on a bar acts as another press.
            if (wparam == static_cast<WPARAM>(HTVSCROLL) || wparam == static_cast<WPARAM>(HTHSCROLL)) {
                if (const OwnScrollBarHooks* hooks = g_own_scroll_bar_hooks)
                    hooks->press(hwnd, wparam == static_cast<WPARAM>(HTVSCROLL) ? kOwnBarVert : kOwnBarHorz,
                                 CPoint(lparam));
                return 0;
            }
            if (message == WM_NCLBUTTONDOWN)
                return NcButtonDown(hwnd, wparam, lparam);
            if (wparam == static_cast<WPARAM>(HTCAPTION) && (w->style & WS_MAXIMIZEBOX)) {
                SendMessage(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lparam);
            }
            return 0;
        case WM_NCLBUTTONUP:
            if (wparam == static_cast<WPARAM>(HTCLOSE))
                SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lparam);
            return 0;
        case WM_SYSCOMMAND:
            return SysCommand(hwnd, wparam, lparam);
        case WM_SYSCHAR:
            // The key goes to the top-level window, since child windows have no menu bar; the
            // character travels in lparam as the mnemonic.
            if (HWND root = GetAncestor(hwnd, GA_ROOT))
                SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, wparam);
            return 0;
        case WM_SYSKEYDOWN:
            // VK_F1 + 3 is F4. The close is posted, so it runs after this key message has been
            // dealt with.
            if (wparam == static_cast<WPARAM>(VK_F1 + 3) && (GetKeyState(VK_MENU) & 0x8000)) {
                if (HWND root = GetAncestor(hwnd, GA_ROOT))
                    PostMessage(root, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_SYSKEYUP:
            if (wparam == static_cast<WPARAM>(VK_F10)) {
                // The zero lparam means no letter, which SysCommand turns into -1 for the menu
                // hook.
                if (HWND root = GetAncestor(hwnd, GA_ROOT))
                    SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            return 0;
        case WM_IME_CHAR:
            // Double-byte characters reach ANSI windows as two WM_CHARs, lead byte first.
            if (wparam > 0xFF)
                CallProc(*w, WM_CHAR, (wparam >> 8) & 0xFF, lparam);
            // The first WM_CHAR may have destroyed the window, hence the fresh lookup. A code of
            // 0xB0A1 sends 0xB0 and then 0xA1; a single byte code sends only this one.
            if ((w = Own(hwnd)))
                CallProc(*w, WM_CHAR, wparam & 0xFF, lparam);
            return 0;
        case WM_CANCELMODE:
            if (GetCapture() == hwnd)
                ReleaseCapture();
            return 0;
    }
    return 0;
}

int GetSystemMetrics(int index) {
    // Headless windows live on a fixed screen; on a display the screen is the display's.
    RECT monitor{0, 0, 1920, 1080}, work{};
    // The fixed 1920 by 1080 stands unless this call replaces it.
    qvp::DisplayScreen(monitor, work);
    const int kScreenX = monitor.right - monitor.left, kScreenY = monitor.bottom - monitor.top;
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
            return kScreenX;
        case SM_CYSCREEN:
            return kScreenY;
        case SM_CYFULLSCREEN:
            return kScreenY - 22;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 17;
        case SM_CYCAPTION:
            // Layout, hit testing and painting all read the caption height from here, so they
            // change together.
            return 22;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYMENU:
            return 20;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CXMIN:
        case SM_CXMINTRACK:
            return 112;
        case SM_CYMIN:
        case SM_CYMINTRACK:
            return 27;
        case SM_CXMAXIMIZED:
            // The extra 8 pixels equal a 4 pixel sizing frame on both sides: 1928 on a 1920 pixel
            // wide screen.
            return kScreenX + 8;
        case SM_CYMAXIMIZED:
            return kScreenY + 8;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 13;
        case SM_CMONITORS:
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
        case SM_CXFOCUSBORDER:
        case SM_CYFOCUSBORDER:
            return 1;
        // Double-byte character sets are on: the system's texts are GBK.
        case SM_DBCSENABLED:
            return 1;
        case SM_CXVIRTUALSCREEN:
            return kScreenX;
        case SM_CYVIRTUALSCREEN:
            return kScreenY;
        case SM_CYSMCAPTION:
            return 16;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            return 12;
        case SM_CXMENUSIZE:
        case SM_CYMENUSIZE:
            return 18;
        case SM_CXMINIMIZED:
            return 160;
        case SM_CYMINIMIZED:
            return 24;
    }
    // An index not listed above yields 0.
    return 0;
}

BOOL GetWindowInfo(HWND hwnd, WINDOWINFO* info) {
    Window* w = Own(hwnd);
    if (!w || !info)
        return 0;
    GetWindowRect(hwnd, &info->rcWindow);
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    // The client rectangle starts at (0, 0), so its right and bottom are its size and adding the
    // mapped origin gives screen coordinates.
    info->rcClient = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    info->dwStyle = w->style;
    info->dwExStyle = w->ex_style;
    info->dwWindowStatus = w->nc_active ? WS_ACTIVECAPTION : 0;
    SIZE f = FrameSize(w->style, w->ex_style);
    info->cxWindowBorders = static_cast<UINT>(f.cx);
    info->cyWindowBorders = static_cast<UINT>(f.cy);
    return 1;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style) {
    if (!rect)
        return 0;
    // The reverse of InsideFrame, but without room for scroll bars and with the fixed menu height.
    // A client area of 200 by 100 at the origin with WS_CAPTION alone and no menu becomes (-3,
    // -25)-(203, 103).
    SIZE f = FrameSize(style, ex_style);
    rect->left -= f.cx;
    rect->right += f.cx;
    rect->top -= f.cy;
    rect->bottom += f.cy;
    if (HasCaption(style))
        rect->top -= GetSystemMetrics(SM_CYCAPTION);
    if (menu)
        rect->top -= GetSystemMetrics(SM_CYMENU);
    return 1;
}

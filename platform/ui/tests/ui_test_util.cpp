// Recorder windows for the window-layer tests.
#include "platform/ui/tests/ui_test_util.h"

#include <cairo.h>

#include <cstdio>
#include <set>

#include "platform/ui/paint_internal.h"

namespace uitest {

namespace {

// Gives the window tests windows that write the messages they receive into one shared log.
// RecorderProc logs a watched message, then offers it to the handler set for that window, and
// passes it to DefWindowProc when there is none or it declines. Handlers and names are keyed by
// window handle, so both can be set only once CreateWindowEx has returned. PaintSolid and PixelAt
// bypass the log: one fills the backing store, the other reads a pixel back.
std::map<HWND, Handler> g_handlers;
// An entry outlives its window until Reset, so a name given here stays the log prefix even after
// SetWindowText changes the title.
std::map<HWND, std::string> g_names;
Log g_log;

// Limits the logging only: a handler is offered messages outside this set as well.
const std::set<UINT> kWatched = {
    WM_CREATE,     WM_DESTROY,    WM_NCDESTROY,    WM_SIZE,           WM_ACTIVATE,      WM_SETFOCUS,
    WM_KILLFOCUS,  WM_PAINT,      WM_ERASEBKGND,   WM_NCPAINT,        WM_NCACTIVATE,    WM_MOUSEACTIVATE,
    WM_TIMER,      WM_KEYDOWN,    WM_KEYUP,        WM_CHAR,           WM_SYSKEYDOWN,    WM_SYSCHAR,
    WM_IME_CHAR,   WM_MOUSEMOVE,  WM_LBUTTONDOWN,  WM_LBUTTONUP,      WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
    WM_MOUSEWHEEL, WM_MOUSELEAVE, WM_NCMOUSELEAVE, WM_CAPTURECHANGED, WM_NCLBUTTONDOWN, WM_NCMOUSEMOVE,
    WM_USER,       WM_USER + 1,   WM_USER + 2,     WM_ENTERSIZEMOVE,  WM_EXITSIZEMOVE,  WM_MOVE,
    WM_SYSCOMMAND, WM_CLOSE};

LRESULT RecorderProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    // Logged before the handler runs, so a message the handler swallows still leaves its line, and
    // messages sent from inside the handler are listed after it.
    if (kWatched.count(m))
        g_log.add(NameOf(hwnd) + ":" + MessageName(m));
    auto it = g_handlers.find(hwnd);
    if (it != g_handlers.end() && it->second) {
        LRESULT r = 0;
        // Called through a copy, because the handler may call SetHandler or Reset, which would
        // destroy the stored function while it is running.
        Handler h = it->second;
        if (h(hwnd, m, w, l, &r))
            return r;
    }
    // WM_NCDESTROY is the last message a window gets, so whatever the handler captured can be let
    // go here.
    if (m == WM_NCDESTROY) {
        g_handlers.erase(hwnd);
    }
    return DefWindowProc(hwnd, m, w, l);
}

}  // namespace

// Matches the text anywhere in a line, not just at its start: "DESTROY" picks both "a:DESTROY" and
// "a:NCDESTROY".
std::vector<std::string> Log::only(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        for (const auto& p : prefixes) {
            if (l.find(p) != std::string::npos) {
                out.push_back(l);
                // A line that matches several prefixes is taken once.
                break;
            }
        }
    }
    return out;
}

std::string MessageName(UINT m) {
    static const std::map<UINT, const char*> kNames = {{WM_CREATE, "CREATE"},
                                                       {WM_DESTROY, "DESTROY"},
                                                       {WM_NCDESTROY, "NCDESTROY"},
                                                       {WM_SIZE, "SIZE"},
                                                       {WM_ACTIVATE, "ACTIVATE"},
                                                       {WM_SETFOCUS, "SETFOCUS"},
                                                       {WM_KILLFOCUS, "KILLFOCUS"},
                                                       {WM_PAINT, "PAINT"},
                                                       {WM_ERASEBKGND, "ERASEBKGND"},
                                                       {WM_NCPAINT, "NCPAINT"},
                                                       {WM_NCACTIVATE, "NCACTIVATE"},
                                                       {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
                                                       {WM_TIMER, "TIMER"},
                                                       {WM_KEYDOWN, "KEYDOWN"},
                                                       {WM_KEYUP, "KEYUP"},
                                                       {WM_CHAR, "CHAR"},
                                                       {WM_SYSKEYDOWN, "SYSKEYDOWN"},
                                                       {WM_SYSCHAR, "SYSCHAR"},
                                                       {WM_IME_CHAR, "IME_CHAR"},
                                                       {WM_MOUSEMOVE, "MOUSEMOVE"},
                                                       {WM_LBUTTONDOWN, "LBUTTONDOWN"},
                                                       {WM_LBUTTONUP, "LBUTTONUP"},
                                                       {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
                                                       {WM_RBUTTONDOWN, "RBUTTONDOWN"},
                                                       {WM_MOUSEWHEEL, "MOUSEWHEEL"},
                                                       {WM_MOUSELEAVE, "MOUSELEAVE"},
                                                       {WM_NCMOUSELEAVE, "NCMOUSELEAVE"},
                                                       {WM_CAPTURECHANGED, "CAPTURECHANGED"},
                                                       {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
                                                       {WM_NCMOUSEMOVE, "NCMOUSEMOVE"},
                                                       {WM_USER, "USER"},
                                                       {WM_USER + 1, "USER+1"},
                                                       {WM_USER + 2, "USER+2"},
                                                       {WM_ENTERSIZEMOVE, "ENTERSIZEMOVE"},
                                                       {WM_EXITSIZEMOVE, "EXITSIZEMOVE"},
                                                       {WM_MOVE, "MOVE"},
                                                       {WM_SYSCOMMAND, "SYSCOMMAND"},
                                                       {WM_CLOSE, "CLOSE"}};
    auto it = kNames.find(m);
    if (it != kNames.end())
        return it->second;
    char buf[16];
    // Pads to at least four digits: 0x24 becomes "0x0024". The longest result, ten characters and
    // the terminator, fits the buffer.
    snprintf(buf, sizeof buf, "0x%04X", m);
    return buf;
}

Log& TheLog() {
    return g_log;
}

// Replaces an earlier handler for the window. An empty Handler counts as none, since RecorderProc
// tests it before calling.
void SetHandler(HWND hwnd, Handler h) {
    g_handlers[hwnd] = std::move(h);
}

// Destroys no windows. One that is still alive loses its handler and is logged under its window
// text from then on.
void Reset() {
    g_log.lines.clear();
    g_handlers.clear();
    g_names.clear();
}

const char* RecorderClass() {
    // The static initializer runs once per process, which matters because RegisterClass refuses a
    // name that is already taken.
    static bool registered = [] {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecorderProc;
        wc.lpszClassName = "RecWnd";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5 + 1));  // COLOR_WINDOW + 1
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return "RecWnd";
}

HWND MakeWindow(const std::string& name, DWORD style, CRect rect, HWND parent, int id) {
    // Messages during creation find the name through the window text, which is the same.
    HWND h = CreateWindowEx(0, RecorderClass(), name.c_str(), style, rect.left, rect.top, rect.Width(),
                            rect.Height(), parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                            nullptr, nullptr);
    g_names[h] = name;
    return h;
}

// Prefers the name given to MakeWindow and falls back to the window text, which covers messages
// sent while the window is being created.
std::string NameOf(HWND hwnd) {
    auto it = g_names.find(hwnd);
    if (it != g_names.end())
        return it->second;
    char buf[256] = {};
    // This sends WM_GETTEXT back through RecorderProc. Adding WM_GETTEXT to kWatched would make
    // NameOf call itself without end for a window that has no entry yet.
    GetWindowText(hwnd, buf, sizeof buf);
    return buf[0] ? buf : "?";
}

void PaintSolid(HWND hwnd, double red, double green, double blue) {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region; without it WM_PAINT would keep coming back.
    BeginPaint(hwnd, &ps);
    cairo_t* cr = cairo_create(qvp::GetBackingStore(hwnd));
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    EndPaint(hwnd, &ps);
}

uint32_t PixelAt(HWND hwnd, int x, int y) {
    cairo_surface_t* store = qvp::GetBackingStore(hwnd);
    if (!store)
        return 0xDEAD;
    // The store is indexed from the root window's corner, so the point goes through screen
    // coordinates. With the root at (100, 50) and the client corner at (120, 80), point (5, 5) is
    // (125, 85) on screen: row 35, column 25. The point must lie inside the root window.
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    RECT root;
    GetWindowRect(GetAncestor(hwnd, GA_ROOT), &root);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(store);
    // Rows are stepped by the stride in bytes, which can be larger than four times the width.
    const uint8_t* row =
        cairo_image_surface_get_data(store) + (p.y - root.top) * cairo_image_surface_get_stride(store);
    // The mask drops the top byte, leaving 0x00RRGGBB.
    return reinterpret_cast<const uint32_t*>(row)[p.x - root.left] & 0xFFFFFF;
}

}  // namespace uitest

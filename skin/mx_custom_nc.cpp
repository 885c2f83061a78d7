// The non-client engine: subclassing, layout, painting, hit testing, the pointer over the caption
// parts, the system menu, the refresh timer, tips, and the thread hooks all engines share.
#include "skin/internal/mx_custom_nc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/controls.h"
#include "platform/controls/menu.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/sys/thread.h"
#include "platform/ui/window.h"
#include "skin/internal/skin_module.h"

namespace {

// Shared by all engines of the process; used on the hooks' thread only.
struct CustomNCShared {
    // Raw pointers the engines don't own through this list: Register adds an engine and Unregister
    // must take it out before the object dies, because the hooks walk this list on mouse moves and
    // Left or Right keys.
    std::vector<MXCustomNC*> engines;
    HHOOK mouse = nullptr;
    HHOOK keyboard = nullptr;
    HHOOK cbt = nullptr;
    uint32_t thread = 0;  // the thread the hooks serve
    // True while NcCbtHook changes the placement itself. SetWindowPlacement raises HCBT_MINMAX
    // again, and this flag sends that nested call on to the next hook instead of recursing.
    bool minmax_busy = false;
};

CustomNCShared& NcShared() {
    static CustomNCShared shared;
    return shared;
}

// WM_PRINT's flag for the non-client area.
constexpr LPARAM kCustomNCPrintNonClient = 0x0002;

// Themes without a case of their own share 15005. The id must be among the bitmaps registered for
// the library, since SubClassWnd gives up when the strip cannot be loaded.
UINT NcStripResource(int theme) {
    switch (theme) {
        case 1:
            return 15003;
        case 2:
            return 15004;
        case 3:
            return 15008;
        default:
            return 15005;
    }
}

// The procedure put on every themed window. It finds its engine through the window property, so
// the property has to be in place for as long as this procedure is; without it, messages get only
// the default handling.
LRESULT CustomNCWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* engine = static_cast<MXCustomNC*>(GetProp(hwnd, kCustomNCProperty));
    if (!engine)
        return DefWindowProc(hwnd, message, wparam, lparam);
    return engine->WindowProc(message, wparam, lparam);
}

// The engine of a window or of its first parent that has one.
MXCustomNC* NcEngineUp(HWND hwnd) {
    // GetParent also answers the owner of a popup window, so a dialog owned by a themed window
    // leads to that window's engine. A null window yields null.
    for (HWND h = hwnd; h; h = GetParent(h))
        if (auto* e = static_cast<MXCustomNC*>(GetProp(h, kCustomNCProperty)))
            return e;
    return nullptr;
}

MXCustomNC* NcTrackingEngine() {
    for (MXCustomNC* e : NcShared().engines)
        if (e->m_menuBar.IsTracking())
            return e;
    return nullptr;
}

LRESULT NcMouseHook(int code, WPARAM wparam, LPARAM lparam) {
    CustomNCShared& shared = NcShared();
    // Two jobs share this hook: double clicks on the engine's own window become system commands,
    // and pointer moves feed the menu bar that is tracking. The message goes on to the next hook
    // either way.
    if (code == HC_ACTION && lparam) {
        const auto* mhs = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lparam);
        MXCustomNC* engine = NcEngineUp(mhs->hwnd);
        const UINT message = static_cast<UINT>(wparam);
        // Only hits on the themed window itself count, not on its children. The commands are
        // posted rather than sent, so the window is not closed or restored while the hook is still
        // using its engine. The minimised test comes first: a double click on the icon of a
        // minimised window restores it and does not close it.
        if (engine && mhs->hwnd == engine->Window() &&
            (message == WM_LBUTTONDBLCLK || message == WM_NCLBUTTONDBLCLK)) {
            RECT wr;
            GetWindowRect(engine->Window(), &wr);
            const POINT p{mhs->pt.x - wr.left, mhs->pt.y - wr.top};
            if (IsIconic(engine->Window()) && CRect(engine->CaptionArea()).PtInRect(p))
                PostMessage(engine->Window(), WM_SYSCOMMAND, SC_RESTORE, 0);
            else if (CRect(engine->m_icon.m_rect).PtInRect(p))
                PostMessage(engine->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) {
            // The popups the bar opens are windows of their own: the bar tracking is the one fed.
            MXCustomNC* tracking = engine && engine->m_menuBar.IsTracking() ? engine : NcTrackingEngine();
            if (tracking)
                tracking->m_menuBar.OnPointer(mhs->pt);
        }
    }
    return CallNextHookEx(shared.mouse, code, wparam, lparam);
}

LRESULT NcKeyboardHook(int code, WPARAM wparam, LPARAM lparam) {
    CustomNCShared& shared = NcShared();
    // Bit 31 of a keyboard hook's lParam is set when the key is going up, so a clear bit means a
    // press or an auto-repeat.
    const bool down = !(static_cast<uint32_t>(lparam) & 0x80000000u);
    const int vk = static_cast<int>(wparam);
    if (code == HC_ACTION && down && (vk == VK_LEFT || vk == VK_RIGHT)) {
        // The focus window's engine is tried first. While a menu runs, the focus may lie outside
        // the themed window, so an engine that is not tracking gives way to whichever one is.
        MXCustomNC* engine = NcEngineUp(GetFocus());
        if (!engine || !engine->m_menuBar.IsTracking())
            engine = NcTrackingEngine();
        // Left and Right have two uses in an open menu: opening or closing a submenu, and moving
        // to the next top item. When the watcher claims the key for the popups, it falls through
        // to the system's menu handling.
        if (engine && !engine->m_menuBar.Watcher().HoldsBack(vk)) {
            engine->m_menuBar.Move(vk == VK_RIGHT);
            return 1;  // the move is the key's whole effect
        }
    }
    return CallNextHookEx(shared.keyboard, code, wparam, lparam);
}

// Carries out minimise, maximise and restore of themed windows itself: it reads the placement,
// hides the window, sets the new placement, then returns 1 so that the system does not perform the
// change a second time. Other hook codes, other windows and nested calls go straight to the next
// hook.
LRESULT NcCbtHook(int code, WPARAM wparam, LPARAM lparam) {
    CustomNCShared& shared = NcShared();
    auto hwnd = reinterpret_cast<HWND>(wparam);
    if (code != HCBT_MINMAX || shared.minmax_busy || !GetProp(hwnd, kCustomNCProperty))
        return CallNextHookEx(shared.cbt, code, wparam, lparam);
    const int command = static_cast<int>(lparam);
    WINDOWPLACEMENT placement;
    const bool minimized = IsIconic(hwnd) != 0;
    const bool maximized = IsZoomed(hwnd) != 0;
    // Clears the visible bit directly instead of calling ShowWindow, so no hide is announced. Each
    // branch must follow it with SetWindowPlacement, which makes the window visible again through
    // showCmd.
    auto hide = [&] { SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) & ~static_cast<LONG>(WS_VISIBLE)); };
    shared.minmax_busy = true;
    switch (command) {
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            GetWindowPlacement(hwnd, &placement);
            hide();
            // A window that was maximised when it was minimised returns to maximised. For example,
            // the minimise branch stores WPF_RESTORETOMAXIMIZED, a later SW_RESTORE finds the
            // window iconic with that flag, and showCmd becomes SW_SHOWMAXIMIZED. Without the flag
            // the requested command is used as it came.
            placement.showCmd = (minimized && (placement.flags & WPF_RESTORETOMAXIMIZED)) ? SW_SHOWMAXIMIZED
                                                                                            : static_cast<UINT>(command);
            placement.flags = 0;
            SetWindowPlacement(hwnd, &placement);
            // Undoes the ShowOwnedPopups(FALSE) of the minimise branch. A window that was not
            // minimised never had its popups hidden there, so they are left alone.
            if (minimized)
                ShowOwnedPopups(hwnd, TRUE);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            GetWindowPlacement(hwnd, &placement);
            ShowOwnedPopups(hwnd, FALSE);
            hide();
            placement.showCmd = static_cast<UINT>(command);
            // Remembers the maximised state for the next restore. `maximized` was read before the
            // switch, since the window is no longer zoomed once the placement has changed.
            placement.flags = maximized ? WPF_RESTORETOMAXIMIZED : 0;
            SetWindowPlacement(hwnd, &placement);
            break;
        case SW_MAXIMIZE:
            GetWindowPlacement(hwnd, &placement);
            hide();
            placement.flags = 0;
            placement.showCmd = SW_MAXIMIZE;
            SetWindowPlacement(hwnd, &placement);
            if (minimized)
                ShowOwnedPopups(hwnd, TRUE);
            break;
        default:
            // The flag must be cleared on this path too, or the hook would ignore all later size
            // commands on the thread.
            shared.minmax_busy = false;
            return CallNextHookEx(shared.cbt, code, wparam, lparam);
    }
    shared.minmax_busy = false;
    // A null window makes the system invalidate all windows, so what the changed window covered or
    // uncovered is redrawn as well.
    InvalidateRect(nullptr, nullptr, TRUE);
    // The property is read again because SetWindowPlacement sends messages to the window, and
    // their handlers may have removed the engine in the meantime.
    if (auto* engine = static_cast<MXCustomNC*>(GetProp(hwnd, kCustomNCProperty)))
        engine->RefreshFrame();
    return 1;
}

}  // namespace

UINT CaptionQuickBarNotify() {
    return SkinQuickBarNotifyMessage();
}

void CopyTipText(const std::string& tip, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return;
    size_t n = 0;
    while (n < tip.size()) {
        const auto c = static_cast<unsigned char>(tip[n]);
        // A GBK lead byte (0x81 to 0xFE) takes its follower along as one step of two. A lead byte
        // that is the last byte of the tip has no follower and counts as a single byte.
        const size_t step = (c >= 0x81 && c <= 0xFE && n + 1 < tip.size()) ? 2 : 1;
        // One byte stays reserved for the terminator. With size 4 and a tip of two double-byte
        // characters, the first gives n = 2, the second would need 4 > 3, and the loop stops with
        // 2 bytes to copy.
        if (n + step > size - 1)
            break;
        n += step;
    }
    std::memcpy(buffer, tip.data(), n);
    buffer[n] = 0;
}

// ---- lifecycle ----

MXCustomNC::MXCustomNC(int theme) : m_theme(theme) {}

MXCustomNC::~MXCustomNC() {
    // The old procedure can be put back only while the window exists. If the window is already
    // gone, the Unregister below still removes this engine from the hooks' list; after an
    // Unsubclass that second call finds nothing and returns.
    if (m_prevProc && m_hWnd && IsWindow(m_hWnd))
        Unsubclass();
    Unregister();
    // The tip is owned by the themed window and is normally destroyed along with it, hence the
    // IsWindow test.
    if (m_tip && IsWindow(m_tip))
        DestroyWindow(m_tip);
}

size_t MXCustomNC::EngineCount() {
    return NcShared().engines.size();
}

bool MXCustomNC::HooksInstalled() {
    const CustomNCShared& s = NcShared();
    return s.mouse || s.keyboard || s.cbt;
}

MXCustomNC* MXCustomNC::EngineOf(HWND hwnd) {
    return static_cast<MXCustomNC*>(GetProp(hwnd, kCustomNCProperty));
}

void MXCustomNC::Register() {
    CustomNCShared& s = NcShared();
    if (std::find(s.engines.begin(), s.engines.end(), this) == s.engines.end())
        s.engines.push_back(this);
    // Recorded for SubClassWnd, which refuses windows of another thread while any engine is alive,
    // because the hooks are installed for this one thread.
    s.thread = GetCurrentThreadId();
    // The mouse hook stands for all three: when it is set, the hooks are taken as installed and a
    // further engine simply shares them. It is tried first, and if it fails the other two are not
    // attempted.
    if (!s.mouse) {
        s.mouse = SetWindowsHookEx(WH_MOUSE, &NcMouseHook, SkinInstance(), GetCurrentThreadId());
        if (!s.mouse) {
            s.engines.pop_back();
            return;
        }
        s.keyboard = SetWindowsHookEx(WH_KEYBOARD, &NcKeyboardHook, SkinInstance(), GetCurrentThreadId());
        s.cbt = SetWindowsHookEx(WH_CBT, &NcCbtHook, SkinInstance(), GetCurrentThreadId());
    }
}

void MXCustomNC::Unregister() {
    CustomNCShared& s = NcShared();
    auto it = std::find(s.engines.begin(), s.engines.end(), this);
    if (it == s.engines.end())
        return;
    s.engines.erase(it);
    // The hooks live as long as at least one engine is listed. The last one to leave removes them
    // and clears the thread, so that the next first window may belong to a different thread.
    if (!s.engines.empty())
        return;
    for (HHOOK* h : {&s.mouse, &s.keyboard, &s.cbt}) {
        if (*h)
            UnhookWindowsHookEx(*h);
        *h = nullptr;
    }
    s.thread = 0;
}

// Answers 1 when the window is themed and 0 when it is refused. Everything that can fail comes
// before the property and the procedure are set, so a failure needs no undoing on the window
// itself. An engine serves one window at a time: a second call returns 0 until Unsubclass has run.
int MXCustomNC::SubClassWnd(CWnd* window, int keep_menu, int refresh_timer) {
    // 1. The window.
    m_bActive = 0;
    if (m_prevProc)
        return 0;
    m_hWnd = window ? window->m_hWnd : nullptr;
    m_prevProc = nullptr;
    const CustomNCShared& shared = NcShared();
    // The hooks serve a single thread, so while engines exist a new window must be themed from
    // that same thread. The test below also demands that the window was created by the calling
    // thread.
    const bool foreign_thread = !shared.engines.empty() && shared.thread != GetCurrentThreadId();
    if (!m_hWnd || !IsWindow(m_hWnd) || foreign_thread ||
        GetWindowThreadProcessId(m_hWnd, nullptr) != GetCurrentThreadId()) {
        m_hWnd = nullptr;
        return 0;
    }
    RECT client_before;
    ::GetClientRect(m_hWnd, &client_before);

    // 2. The parts; a missing one leaves the window as it was.
    auto fail = [&] {
        // Images already loaded into the parts stay there, and a later attempt skips loading them
        // through the Has... tests. Only the window and the background are dropped.
        m_hWnd = nullptr;
        m_pBk.reset();
        return 0;
    };
    m_pBk = MakeCaptionBk(m_theme, &m_captionHeight);
    if (!m_pBk->LoadBk())
        return fail();
    m_text.Prepare(m_theme);
    char title[1024] = {};
    GetWindowText(m_hWnd, title, sizeof title);
    m_text.SetText(title);
    // A strip that the caller supplied before subclassing is kept. The theme's own one is loaded
    // only when there is none.
    if (!m_buttons.HasStrip() && !m_buttons.LoadFromResource(NcStripResource(m_theme)))
        return fail();
    // Theme 2 takes its icon from a file in a folder next to the program's: with the program in
    // /opt/app/bin the path becomes /opt/app/Sys/maingold.bmp. An icon set earlier wins, and a
    // missing file is no failure, the strip just has no picture.
    if (m_theme == 2 && !m_icon.HasPicture()) {
        std::string root = qvp::ProgramDir();
        const size_t cut = root.find_last_of("/\\");
        root = cut == std::string::npos ? std::string() : root.substr(0, cut);
        const std::string picture = root + "/Sys/maingold.bmp";
        if (auto* bm = static_cast<HBITMAP>(LoadImage(nullptr, picture.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)))
            m_icon.SetBitmap(bm);
    }
    m_keepMenu = keep_menu;
    m_menuBar.SetOwner(m_hWnd, keep_menu);
    HBITMAP overflow = LoadBitmap(SkinInstance(), MAKEINTRESOURCE(15000));
    // Both rows cut their own image list from this one bitmap, so it can be deleted right after
    // the two calls. A row that already has images doesn't use the bitmap.
    const bool bar_images = m_menuBar.HasOverflowImages() || m_menuBar.SetOverflowImages(overflow, CLR_DEFAULT);
    const bool quick_images = m_quickBar.HasOverflowImages() || m_quickBar.SetOverflowImages(overflow, CLR_DEFAULT);
    if (overflow)
        DeleteObject(overflow);
    if (!bar_images || !quick_images)
        return fail();
    if (!m_menuBar.HasDownBitmap()) {
        HBITMAP down = LoadBitmap(SkinInstance(), MAKEINTRESOURCE(15006));
        if (!down)
            return fail();
        // Passing true hands the bitmap over to the menu bar, so it must not be deleted here.
        m_menuBar.SetDownBitmap(down, true);
    }
    CNCustomMenuBar::SetThemeColors(m_theme);
    CNQuickBar::SetThemeColors(m_theme);

    // 3. The property and the procedure.
    SetProp(m_hWnd, kCustomNCProperty, this);
    // The property is set first because messages may reach the new procedure at once and it looks
    // the engine up there. The returned old procedure is what PassOn calls, and a non-null
    // m_prevProc is also what marks the engine as subclassed.
    m_prevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CustomNCWindowProc)));

    // 4. The window's own caption goes.
    const DWORD style = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    // WS_CAPTION is made of two style bits, so the comparison needs both; a window with a plain
    // border alone does not have a caption. Such a window gets the themed border but no caption
    // strip until ShowTitle turns it on.
    if ((style & WS_CAPTION) == WS_CAPTION)
        SetWindowLong(m_hWnd, GWL_STYLE, static_cast<LONG>(style & ~WS_CAPTION));
    else
        m_captionHidden = true;

    // 5. Border widths, and the frame recomputed.
    WINDOWINFO info;
    // Read after the caption bits are gone, so the widths belong to the frame that remains. If the
    // call fails, the default of 3 pixels stays.
    if (GetWindowInfo(m_hWnd, &info)) {
        m_borderX = static_cast<int>(info.cxWindowBorders);
        m_borderY = static_cast<int>(info.cyWindowBorders);
    }
    RefreshFrame();

    // 6. A window of fixed size keeps its client size.
    const DWORD now = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    // The outer size is rebuilt from the client size taken at the start. If the frame adds 3
    // pixels a side, a 400 x 300 client gives 406 x 306, and a caption of 25 with no tool row
    // makes it 406 x 331. Sizeable windows keep their outer size instead.
    if (!(now & WS_THICKFRAME)) {
        RECT r = client_before;
        AdjustWindowRectEx(&r, now, FALSE, static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_EXSTYLE)));
        if (!m_captionHidden)
            r.top -= m_captionHeight + ToolRowHeight();
        SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // 7. The refresh timer.
    if (refresh_timer) {
        // Polls for a menu the window attaches to itself later; OnTimer does the work. The posted
        // message gives a first check as soon as the queue is read rather than after 200 ms. A
        // running timer also makes SetMenu refuse, since the menu then comes from the window.
        m_refreshTimer = SetTimer(m_hWnd, kRefreshTimerId, 200, nullptr);
        PostMessage(m_hWnd, WM_TIMER, kRefreshTimerId, 0);
    }

    // 8. Registered with the hooks.
    Register();
    Layout();
    return 1;
}

void MXCustomNC::Unsubclass() {
    // Leaving the hooks' list comes first, so no hook can reach the engine while it is being
    // detached.
    Unregister();
    if (m_hWnd && m_prevProc) {
        if (m_refreshTimer)
            KillTimer(m_hWnd, m_refreshTimer);
        m_refreshTimer = 0;
        // The old procedure goes back before the property is removed; in the reverse order a
        // message in between would find no engine and miss the window's own handling.
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
        RemoveProp(m_hWnd, kCustomNCProperty);
    }
    // Clearing the handle turns Layout, RefreshFrame and RepaintPart into no-ops. Callers that
    // still need the window or the old procedure must copy them beforehand, as WM_NCDESTROY does.
    m_hWnd = nullptr;
    m_prevProc = nullptr;
    m_pBk.reset();
}

int MXCustomNC::RefreshFrame() {
    if (!m_hWnd)
        return 0;
    // SWP_FRAMECHANGED forces a WM_NCCALCSIZE even though neither size nor position changes. That
    // is how a new caption or tool row height reaches the client area.
    return SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

int MXCustomNC::ToolRowHeight() const {
    return m_toolBar.Height();
}

// ---- layout ----

RECT MXCustomNC::StripRect() const {
    RECT strip = m_rcCaption;
    // A minimised window has no tool row, so its strip is the whole caption. Otherwise the strip
    // is the top m_captionHeight pixels and the tool row lies below it.
    if (!IsIconic(m_hWnd))
        strip.bottom = strip.top + m_captionHeight;
    return strip;
}

void MXCustomNC::Layout() {
    if (!m_hWnd)
        return;
    RECT wr;
    GetWindowRect(m_hWnd, &wr);
    LayoutFor(wr.right - wr.left, wr.bottom - wr.top);
}

// Shares out the strip from the outside in: the icon takes the left end, the window buttons the
// right end, then the menu, the quick bar, and last the title in what is left. `s` shrinks after
// each part, so changing the order changes who loses space first when the window is narrow.
void MXCustomNC::LayoutFor(int width, int height) {
    m_rcWindow = {0, 0, width, height};
    // An empty caption rectangle is what switches the caption off elsewhere: HitTest answers 0 and
    // Paint stops after the border rings.
    if (m_captionHidden) {
        m_rcCaption = {0, 0, 0, 0};
        return;
    }
    const bool minimized = IsIconic(m_hWnd) != 0;
    CRect area(m_rcWindow);
    area.DeflateRect(m_borderX, m_borderY);
    // For an 800 x 600 window with 3-pixel borders, a caption of 25 and a tool row of 30, the
    // caption area runs from x 3 to 797 and from y 3 to 58.
    if (!minimized)
        area.bottom = area.top + m_captionHeight + ToolRowHeight();
    m_rcCaption = area;
    const RECT strip = StripRect();
    if (m_pBk)
        m_pBk->m_rect = strip;
    const DWORD style = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    CRect s(strip);
    s.left = m_icon.Layout(s, style);
    const RECT taken = m_buttons.Layout(s, style);
    // An empty rectangle means the style shows no buttons, and the strip keeps its full right end.
    if (taken.right > taken.left)
        s.right = taken.left;
    if (minimized) {
        m_menuBar.Clear();
        m_quickBar.Clear();
    } else {
        // The menu is laid out before the quick bar and could otherwise use up the strip. Holding
        // back one overflow cell leaves room for at least the quick bar's overflow button.
        const int overflow = m_quickBar.Count() > 0 ? m_quickBar.OverflowCellWidth() : 0;
        const RECT items = m_menuBar.Layout(RECT{s.left + 2, s.top, s.right - 8 - overflow, s.bottom});
        s.left = items.right;
        const RECT quick = m_quickBar.Layout(RECT{s.left + 8, s.top, s.right - 8, s.bottom});
        if (quick.right > quick.left)
            s.right = quick.left;
    }
    // The maximum keeps the rectangle from turning inside out when little is left: with s.left 100
    // and s.right 110 it starts at 108, and its right end becomes 108 rather than 102.
    m_text.m_rect = {s.left + 8, s.top, std::max<int>(s.left + 8, s.right - 8), s.bottom};
    if (!minimized && ToolRowHeight() > 0)
        m_toolBar.Layout(RECT{area.left, strip.bottom, area.right, area.bottom});
    else
        m_toolBar.Clear();
}

// Works on the rectangles of the last layout. 0 means the point is not in the caption, and
// WM_NCHITTEST then uses the previous procedure's answer. Quick and tool buttons both report
// HTBORDER, and OnNcLButtonDown asks the rows again to tell them apart.
int MXCustomNC::HitTest(POINT p) const {
    if (!CRect(m_rcCaption).PtInRect(p))
        return 0;
    if (CRect(m_icon.m_rect).PtInRect(p))
        return HTSYSMENU;
    if (m_menuBar.HitTest(p) >= 0)
        return HTMENU;
    // Compared with -1 and not with >= 0, because the overflow button answers kOverflowHit, which
    // is -2 and still a hit.
    if (m_quickBar.HitTest(p) != -1)
        return HTBORDER;
    if (const int b = m_buttons.HitTest(p))
        return b;
    if (m_toolBar.HitTest(p) >= 0)
        return HTBORDER;
    // The rest of the strip counts as a normal title bar, so the system's own dragging works
    // there.
    return HTCAPTION;
}

POINT MXCustomNC::ScreenToWindowPoint(POINT screen) const {
    RECT wr;
    GetWindowRect(m_hWnd, &wr);
    return POINT{screen.x - wr.left, screen.y - wr.top};
}

POINT MXCustomNC::ClientToWindowPoint(POINT client) const {
    // Client coordinates may be negative here: with the mouse captured, a pointer over the caption
    // lies above the client area, and the detour through the screen turns it into a proper window
    // point.
    ClientToScreen(m_hWnd, &client);
    return ScreenToWindowPoint(client);
}

// ---- painting ----

void MXCustomNC::DrawCaption(CDC* dc) {
    const BOOL active = m_bActive;
    const DWORD style = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    // The background goes first, as the parts are drawn on top of it.
    if (m_pBk)
        m_pBk->DrawBk(dc, active);
    m_icon.Draw(dc);
    m_menuBar.Draw(dc, active);
    m_quickBar.Draw(dc, active);
    m_buttons.Draw(style, dc, active);
    m_text.Draw(m_text.m_rect, active, dc);
    if (!IsIconic(m_hWnd) && ToolRowHeight() > 0) {
        const RECT strip = StripRect();
        m_toolBar.DrawBackground(dc, RECT{m_rcCaption.left, strip.bottom, m_rcCaption.right, m_rcCaption.bottom});
        m_toolBar.Draw(dc, active);
    }
}

void MXCustomNC::Paint(HDC wdc, const RECT* clip) {
    CDC* dc = CDC::FromHandle(wdc);
    // 1. Border rings, each one pixel inside the last, kept to the frame.
    const int rings = std::max(m_borderX, m_borderY);
    const int saved = SaveDC(wdc);
    // The number of rings follows the wider border. With borders of 1 and 3 pixels, rings 1 and 2
    // would run into the client area at the sides if the inner rectangle were not excluded.
    ExcludeClipRect(wdc, m_borderX, m_borderY, m_rcWindow.right - m_borderX, m_rcWindow.bottom - m_borderY);
    const bool gold = m_theme == 2 || m_theme == 3;
    for (int i = 0; i < rings; ++i) {
        COLORREF tl, br;
        if (gold) {
            tl = br = i == 1 ? 0xA0A0A0 : 0x808080;
        } else if (i == 0) {
            tl = GetSysColor(COLOR_3DLIGHT), br = GetSysColor(COLOR_3DDKSHADOW);
        } else if (i == 1) {
            tl = GetSysColor(COLOR_BTNHIGHLIGHT), br = GetSysColor(COLOR_BTNSHADOW);
        } else {
            tl = br = GetSysColor(COLOR_3DLIGHT);
        }
        CRect ring(m_rcWindow);
        ring.DeflateRect(i, i);
        dc->Draw3dRect(&ring, tl, br);
    }
    RestoreDC(wdc, saved);
    // 3. The caption, off screen, then one copy.
    CRect area(m_rcCaption);
    if (area.IsRectEmpty())
        return;
    // The whole caption is drawn off screen, but only its overlap with `clip` is copied to the
    // window, which keeps partial repaints free of flicker.
    CRect target = area;
    if (clip && !target.IntersectRect(target, *clip))
        return;
    HDC mem = CreateCompatibleDC(wdc);
    HBITMAP bitmap = CreateCompatibleBitmap(wdc, area.Width(), area.Height());
    HGDIOBJ old = SelectObject(mem, bitmap);
    // The parts draw in window coordinates while the bitmap starts at the caption's corner. With
    // area.left at 3, window x 3 lands on bitmap x 0. The origin is reset before BitBlt because
    // the source coordinates there are already relative to the bitmap.
    SetViewportOrgEx(mem, -area.left, -area.top, nullptr);
    DrawCaption(CDC::FromHandle(mem));
    SetViewportOrgEx(mem, 0, 0, nullptr);
    BitBlt(wdc, target.left, target.top, target.Width(), target.Height(), mem, target.left - area.left,
           target.top - area.top, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

void MXCustomNC::RepaintPart(const RECT& rect) {
    if (!m_hWnd || CRect(rect).IsRectEmpty())
        return;
    HDC wdc = GetWindowDC(m_hWnd);
    if (!wdc)
        return;
    Paint(wdc, &rect);
    ReleaseDC(m_hWnd, wdc);
}

LRESULT MXCustomNC::OnNcPaint(WPARAM wparam) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    // 2. What lies outside the caption (scroll bars) is the previous procedure's; it paints the
    // whole frame, so it goes first and the theme's frame over it.
    if (style & (WS_VSCROLL | WS_HSCROLL))
        PassOn(WM_NCPAINT, 1, 0);
    RECT clip{0, 0, 0, 0};
    bool clipped = false;
    // A wParam of 1 stands for the whole frame; a larger value is a region handle in screen
    // coordinates. Only its bounding box is used, so slightly more than the region may be
    // repainted.
    if (wparam > 1) {
        RECT box;
        if (GetRgnBox(reinterpret_cast<HRGN>(wparam), &box) != 0) {
            const POINT tl = ScreenToWindowPoint(POINT{box.left, box.top});
            clip = {tl.x, tl.y, tl.x + (box.right - box.left), tl.y + (box.bottom - box.top)};
            clipped = true;
        }
    }
    HDC wdc = GetWindowDC(m_hWnd);
    if (!wdc)
        return 0;
    Paint(wdc, clipped ? &clip : nullptr);
    ReleaseDC(m_hWnd, wdc);
    return 0;
}

// ---- messages ----

LRESULT MXCustomNC::PassOn(UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_prevProc)
        return CallWindowProc(m_prevProc, m_hWnd, message, wparam, lparam);
    return DefWindowProc(m_hWnd, message, wparam, lparam);
}

LRESULT MXCustomNC::OnNcCalcSize(WPARAM wparam, LPARAM lparam) {
    // A non-zero wParam brings a parameter block whose first rectangle is the proposed window, a
    // zero one brings just that rectangle. Both are overwritten with the client area.
    RECT* r = wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] : reinterpret_cast<RECT*>(lparam);
    if (!r)
        return PassOn(WM_NCCALCSIZE, wparam, lparam);
    // Saved because the previous procedure writes its own client area over it. For a window that
    // is not minimised that result is thrown away: a proposed 0,0,800,600 with borders of 3, a
    // caption of 25 and no tool row gives a client of 3,28,797,597.
    const RECT proposed = *r;
    PassOn(WM_NCCALCSIZE, wparam, lparam);
    if (!IsIconic(m_hWnd)) {
        RECT client = proposed;
        client.left += m_borderX, client.right -= m_borderX;
        client.top += m_borderY, client.bottom -= m_borderY;
        if (!m_captionHidden)
            client.top += m_captionHeight + ToolRowHeight();
        // A window smaller than its own frame would give a negative size, so the client area
        // collapses to empty instead.
        client.right = std::max(client.right, client.left);
        client.bottom = std::max(client.bottom, client.top);
        *r = client;
    }
    const int w = proposed.right - proposed.left, h = proposed.bottom - proposed.top;
    // The parts are laid out from the proposed size, since GetWindowRect still gives the old one
    // while this message is handled. A pure move keeps the size and skips the work.
    if (w != m_rcWindow.right || h != m_rcWindow.bottom)
        LayoutFor(w, h);
    return 0;
}

LRESULT MXCustomNC::OnGetMinMaxInfo(LPARAM lparam) {
    auto* mmi = reinterpret_cast<MINMAXINFO*>(lparam);
    if (!mmi)
        return 0;
    MONITORINFO monitor;
    GetMonitorInfo(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    // The borders are added on both sides so that the client area of a maximised window spans the
    // work area: 1920 x 1040 with borders of 3 becomes 1926 x 1046.
    const int w = monitor.rcWork.right - monitor.rcWork.left + 2 * m_borderX;
    const int h = monitor.rcWork.bottom - monitor.rcWork.top + 2 * m_borderY;
    mmi->ptMaxSize = {w, h};
    mmi->ptMinTrackSize = {800, 600};
    mmi->ptMaxTrackSize = {2 * w, h};
    return 0;
}

LRESULT MXCustomNC::OnNotify(WPARAM wparam, LPARAM lparam) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    // Both codes ask for a tip's text, the first in narrow characters and the second in wide ones.
    // All other notifications belong to the window.
    if (!header || (header->code != TTN_GETDISPINFO && header->code != 0U - 530U))
        return PassOn(WM_NOTIFY, wparam, lparam);
    // Takes off the 4096 that TipMessage adds to button ids, so tool 4101 is button 5. An id that
    // matches no button with a tip goes on to the window's own procedure.
    const UINT id = static_cast<UINT>(header->idFrom) - 4096;
    const CaptionButton* b = m_quickBar.ButtonById(id);
    if (!b || b->tip.empty())
        b = m_toolBar.ButtonById(id);
    if (!b || b->tip.empty())
        return PassOn(WM_NOTIFY, wparam, lparam);
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lparam);
    if (header->code == TTN_GETDISPINFO) {
        CopyTipText(b->tip, info->szText, sizeof info->szText);
    } else {
        // The wide form: the same 80 units, in UTF-16.
        char narrow[80];
        CopyTipText(b->tip, narrow, sizeof narrow);
        const std::u16string wide = qvp::GbkToUtf16(narrow);
        auto* out = reinterpret_cast<char16_t*>(info->szText);
        const size_t units = std::min(wide.size(), sizeof info->szText / sizeof(char16_t) - 1);
        std::memcpy(out, wide.data(), units * sizeof(char16_t));
        out[units] = 0;
    }
    // The text was written into the caller's own structure, so the pointer stays good after this
    // method returns.
    info->lpszText = info->szText;
    return 1;
}

LRESULT MXCustomNC::OnTimer(WPARAM wparam, LPARAM lparam) {
    if (wparam != kRefreshTimerId || !m_refreshTimer)
        return PassOn(WM_TIMER, wparam, lparam);
    HMENU menu = ::GetMenu(m_hWnd);
    if (menu && IsMenu(menu)) {
        ::SetMenu(m_hWnd, nullptr);
        // The menu has just been detached from the window, so the system no longer draws a menu
        // row for it. The bar shows it instead, and the frame is recomputed for the space that
        // became free.
        if (m_menuBar.SetMenu(menu)) {
            Layout();
            RefreshFrame();
        }
    }
    return 0;
}

LRESULT MXCustomNC::OnSysKeyMenu(WPARAM, LPARAM lparam) {
    const int ch = static_cast<int>(lparam & 0xFF);
    // Space must be tested before the next branch, because it too is below '!'. That branch
    // catches Alt or F10 on its own, which carry no character and start the bar with no item
    // chosen; other characters are looked up as mnemonics.
    if (ch == ' ') {
        POINT p;
        if (m_icon.m_rect.right > m_icon.m_rect.left)
            p = IsIconic(m_hWnd) ? POINT{m_icon.m_rect.left, m_icon.m_rect.top}
                                 : POINT{m_icon.m_rect.left, m_icon.m_rect.bottom};
        else {
            const RECT strip = StripRect();
            p = IsIconic(m_hWnd) ? POINT{strip.left, strip.top} : POINT{strip.left, strip.bottom};
        }
        RECT wr;
        GetWindowRect(m_hWnd, &wr);
        ShowSystemMenu(POINT{wr.left + p.x, wr.top + p.y}, true);
    } else if (ch < '!') {
        m_menuBar.Track(-1, true);
    } else {
        const int index = m_menuBar.MnemonicIndex(static_cast<char>(ch));
        if (index >= 0)
            m_menuBar.Track(index, true);
        else
            MessageBeep(MB_ICONASTERISK);
    }
    return 0;
}

void MXCustomNC::ShowSystemMenu(POINT screen, bool keyboard) {
    HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    if (!menu)
        return;
    const bool minimized = IsIconic(m_hWnd) != 0, maximized = IsZoomed(m_hWnd) != 0;
    const DWORD style = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
    SetMenuDefaultItem(menu, minimized ? SC_RESTORE : SC_CLOSE, FALSE);
    // The system menu keeps its item states between showings, so they are set afresh from the
    // window's state. A maximised window, for example, gets Restore enabled and Move and Size
    // greyed.
    auto enable = [&](WPARAM command, bool on) {
        EnableMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
    };
    enable(SC_RESTORE, minimized || maximized);
    enable(SC_MOVE, !minimized && !maximized);
    enable(SC_SIZE, !minimized && !maximized && (style & WS_THICKFRAME));
    enable(SC_MINIMIZE, !minimized && (style & WS_MINIMIZEBOX));
    enable(SC_MAXIMIZE, !maximized && (style & WS_MAXIMIZEBOX));
    // TrackPopupMenu returns only when the menu closes, and WM_INITMENUPOPUP arrives during that
    // call. The flag tells its handler that the keyboard opened the menu.
    m_sysMenuKeyboard = keyboard;
    const HWND hwnd = m_hWnd;
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, screen.x, screen.y, 0, hwnd, nullptr));
    m_sysMenuKeyboard = false;
    // System commands begin at 0xF000. The 0 of a dismissed menu is filtered out by the same test,
    // and the window may have been destroyed while the menu was up.
    if (command > 0xEFFF && IsWindow(hwnd))
        SendMessage(hwnd, WM_SYSCOMMAND, command, 0);
}

LRESULT MXCustomNC::OnNcMouseMove(UINT message, WPARAM wparam, LPARAM lparam) {
    const POINT p = ScreenToWindowPoint(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    // An inactive window shows no hot items, so the move is left to the previous procedure.
    if (!m_bActive)
        return PassOn(message, wparam, lparam);
    // A leave request is used up by one WM_NCMOUSELEAVE. The flag avoids asking again on each
    // move, and OnNcMouseLeave clears it so the next entry asks anew.
    if (!m_leaveTracked) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE | TME_NONCLIENT;
        tme.hwndTrack = m_hWnd;
        m_leaveTracked = TrackMouseEvent(&tme) != 0;
    }
    // While a menu is being tracked, the bar gets the pointer through the mouse hook and sets its
    // own hot item; doing it here as well would interfere.
    if (!m_menuBar.IsTracking()) {
        const int index = m_menuBar.HitTest(p);
        if (index != m_menuBar.HotIndex())
            m_menuBar.SetHot(index >= 0, index, true);
    }
    const int button = CNControlBtns::ButtonOfHit(m_buttons.HitTest(p));
    // Redraws only when the pointer crosses to another button or leaves them. With no button hit
    // the value is -1, so kClose is passed merely as a valid index for switching the hot state
    // off.
    if (button != m_hotButton) {
        m_buttons.SetHot(button >= 0, button >= 0 ? button : CNControlBtns::kClose, m_hWnd, m_bActive);
        m_hotButton = button;
    }
    if (m_quickBar.Hover(p))
        RepaintPart(m_quickBar.BoundingRect());
    if (m_toolBar.Hover(p))
        RepaintPart(m_toolBar.BoundingRect());
    if (CRect(m_rcCaption).PtInRect(p))
        return 0;
    return PassOn(message, wparam, lparam);
}

void MXCustomNC::OnNcMouseLeave() {
    m_leaveTracked = false;
    // During a captured press the drawing belongs to OnCapturedMove and OnCapturedRelease, so
    // leaving the frame must not reset the parts.
    if (!m_bActive || m_leftCapture)
        return;
    if (!m_menuBar.IsTracking() && m_menuBar.HotIndex() >= 0)
        m_menuBar.SetHot(false, -1, true);
    if (m_hotButton >= 0) {
        m_buttons.SetHot(FALSE, m_hotButton, m_hWnd, m_bActive);
        m_hotButton = -1;
    }
    // The point -1,-1 lies outside all buttons, so Hover takes it as the pointer having gone and
    // drops the hot state.
    if (m_quickBar.Hover(POINT{-1, -1}))
        RepaintPart(m_quickBar.BoundingRect());
    if (m_toolBar.Hover(POINT{-1, -1}))
        RepaintPart(m_toolBar.BoundingRect());
}

LRESULT MXCustomNC::OnNcLButtonDown(WPARAM wparam, LPARAM lparam) {
    const int hit = static_cast<int>(wparam);
    const POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const POINT p = ScreenToWindowPoint(screen);
    switch (hit) {
        case HTSYSMENU: {
            RECT wr;
            GetWindowRect(m_hWnd, &wr);
            ShowSystemMenu(POINT{wr.left + m_icon.m_rect.left, wr.top + m_icon.m_rect.bottom}, false);
            return 0;
        }
        case HTMENU: {
            const int index = m_menuBar.HitTest(p);
            if (index >= 0)
                m_menuBar.Track(index, false);
            return 0;
        }
        case HTMINBUTTON:
        case HTMAXBUTTON:
        case HTCLOSE:
        case HTBORDER: {
            // From here on the mouse is captured, so later moves and the release arrive as client
            // messages even outside the caption. m_leftCapture steers them to OnCapturedMove and
            // OnCapturedRelease, and m_pressHit says which kind of button was pressed.
            ReleaseCapture();
            m_leftCapture = true;
            m_press = p;
            m_pressHit = hit;
            SetCapture(m_hWnd);
            if (hit != HTBORDER) {
                m_buttons.SetPressed(TRUE, CNControlBtns::ButtonOfHit(hit), m_hWnd, m_bActive);
            } else if (m_quickBar.HitTest(p) == CNQuickBar::kOverflowHit) {
                // The overflow button opens its popup instead of pressing.
                m_leftCapture = false;
                // The popup runs its own mouse loop, so the capture just taken is given up before
                // it opens.
                ReleaseCapture();
                RECT wr;
                GetWindowRect(m_hWnd, &wr);
                const HWND hwnd = m_hWnd;
                const UINT id =
                    m_quickBar.TrackOverflow(hwnd, POINT{wr.left + m_quickBar.m_overflowRect.right,
                                                         wr.top + m_quickBar.m_overflowRect.bottom});
                // The id is 0 when the popup was dismissed. The window is checked because it can
                // be destroyed while the popup runs.
                if (id && IsWindow(hwnd))
                    SendMessage(hwnd, CaptionQuickBarNotify(), id, 0);
            } else if (m_quickBar.Press(p)) {
                RepaintPart(m_quickBar.BoundingRect());
            } else if (m_toolBar.Press(p)) {
                RepaintPart(m_toolBar.BoundingRect());
            }
            return 0;
        }
    }
    return PassOn(WM_NCLBUTTONDOWN, wparam, lparam);
}

void MXCustomNC::OnCapturedMove(POINT p) {
    if (m_pressHit == HTBORDER) {
        if (m_quickBar.Drag(p))
            RepaintPart(m_quickBar.BoundingRect());
        if (m_toolBar.Drag(p))
            RepaintPart(m_toolBar.BoundingRect());
        return;
    }
    const int button = CNControlBtns::ButtonOfHit(m_pressHit);
    // The button looks pressed only while the pointer is over the one where the press began, so
    // sliding off and back lets go of it and presses it again.
    m_buttons.SetPressed(m_buttons.HitTest(p) == m_pressHit, button, m_hWnd, m_bActive);
}

void MXCustomNC::OnCapturedRelease(POINT p) {
    // The capture ends before any command is sent, because a command may close the window or start
    // a loop of its own that needs the mouse.
    m_leftCapture = false;
    ReleaseCapture();
    const HWND hwnd = m_hWnd;
    m_buttons.SetPressed(FALSE, CNControlBtns::kClose, hwnd, m_bActive);
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (m_pressHit != HTBORDER) {
        // Letting go anywhere but on the button first pressed cancels the click.
        if (m_buttons.HitTest(p) != m_pressHit)
            return;
        // One button serves both directions: on a minimised window it sends SC_RESTORE, otherwise
        // SC_MINIMIZE. The style is checked because a button can be shown while its command is not
        // available.
        if (m_pressHit == HTMINBUTTON && (style & WS_MINIMIZEBOX))
            SendMessage(hwnd, WM_SYSCOMMAND, IsIconic(hwnd) ? SC_RESTORE : SC_MINIMIZE, 0);
        else if (m_pressHit == HTMAXBUTTON && (style & WS_MAXIMIZEBOX))
            SendMessage(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        else if (m_pressHit == HTCLOSE && (style & WS_SYSMENU))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    if (const UINT id = m_quickBar.Release()) {
        RepaintPart(m_quickBar.BoundingRect());
        SendMessage(hwnd, CaptionQuickBarNotify(), id, 0);
        return;
    }
    RepaintPart(m_quickBar.BoundingRect());
    // The tool row is released only if the press started on it, hence the test with m_press; `p`
    // then decides whether the click counts. The row is repainted before the message is sent, so
    // the new checked state is visible while the window handles it.
    if (m_toolBar.HitTest(m_press) >= 0) {
        UINT id = 0;
        int checked = 0;
        const bool report = m_toolBar.Release(p, &id, &checked);
        RepaintPart(m_toolBar.BoundingRect());
        if (report)
            SendMessage(hwnd, CaptionQuickBarNotify(), id, static_cast<LPARAM>(checked));
    }
}

// Sees each message before WindowProc handles it and keeps one tooltip in step with the pointer.
// Presses and keys switch the tip off; moves and button releases find the button under the
// pointer, unless a mouse button is still down.
void MXCustomNC::TipMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    const bool pointer = message == WM_NCMOUSEMOVE || message == WM_MOUSEMOVE || message == WM_LBUTTONUP ||
                         message == WM_RBUTTONUP || message == WM_MBUTTONUP;
    const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
                       message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK ||
                       message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN || message == WM_NCMBUTTONDOWN ||
                       message == WM_NCLBUTTONDBLCLK || message == WM_NCRBUTTONDBLCLK ||
                       message == WM_NCMBUTTONDBLCLK || (message >= WM_KEYDOWN && message <= WM_SYSKEYUP);
    if (press) {
        if (m_tip && IsWindow(m_tip))
            SendMessage(m_tip, TTM_ACTIVATE, FALSE, 0);
        return;
    }
    if (!pointer || GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0)
        return;
    // 1. The tip, made on first need.
    if (!m_tip || !IsWindow(m_tip)) {
        InitCommonControls();
        m_tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
        if (!m_tip)
            return;
        SendMessage(m_tip, TTM_ACTIVATE, FALSE, 0);
        m_tipId = -1;
    }
    // 2. The button under the pointer, quick bar first.
    const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Non-client moves carry screen coordinates, the client messages carry client ones.
    const POINT p = message == WM_NCMOUSEMOVE ? ScreenToWindowPoint(at) : ClientToWindowPoint(at);
    int id = -1;
    RECT rect{0, 0, 0, 0};
    const int quick = m_quickBar.HitTest(p);
    if (quick == CNQuickBar::kOverflowHit) {
        // The offset of 4096 leaves the bare value to the overflow button, so it cannot clash with
        // a button whose id is not 0. OnNotify takes the offset off again.
        id = 4096, rect = m_quickBar.m_overflowRect;
    } else if (quick >= 0) {
        id = static_cast<int>(m_quickBar.m_buttons[quick]->id) + 4096, rect = m_quickBar.m_buttons[quick]->rect;
    } else if (const int tool = m_toolBar.HitTest(p); tool >= 0) {
        id = static_cast<int>(m_toolBar.m_buttons[tool]->id) + 4096, rect = m_toolBar.m_buttons[tool]->rect;
    }
    // The tip relays client coordinates; the caption lies above the client area.
    const POINT client_origin = ClientToWindowPoint(POINT{0, 0});
    // The tip control expects client moves, so each message is relayed as WM_MOUSEMOVE. With the
    // client origin at 3,28, a pointer at window y 5 is relayed as -23, and the tool's rectangle
    // below is shifted the same way so that the two match.
    MSG relay{};
    relay.hwnd = m_hWnd;
    relay.message = WM_MOUSEMOVE;
    relay.wParam = wparam;
    relay.lParam = MAKELPARAM(p.x - client_origin.x, p.y - client_origin.y);
    // 3. The same tool relays; a new one replaces it.
    if (id == m_tipId) {
        if (id != -1)
            SendMessage(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        return;
    }
    if (id == -1) {
        SendMessage(m_tip, TTM_ACTIVATE, FALSE, 0);
        m_tipId = -1;
        return;
    }
    TOOLINFO info;
    info.uFlags = 0;
    info.hwnd = m_hWnd;
    info.uId = static_cast<UINT_PTR>(id);
    info.rect = {rect.left - client_origin.x, rect.top - client_origin.y, rect.right - client_origin.x,
                 rect.bottom - client_origin.y};
    // The control asks for the text when it needs it, through the WM_NOTIFY that OnNotify answers,
    // so no tip text is stored here.
    info.lpszText = LPSTR_TEXTCALLBACK;
    SendMessage(m_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    SendMessage(m_tip, TTM_ACTIVATE, TRUE, 0);
    SetWindowPos(m_tip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    // The new tool is in place before the old one is removed. m_tipInfo keeps the old description
    // because TTM_DELTOOL identifies a tool by its window and id.
    if (m_tipId != -1)
        SendMessage(m_tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&m_tipInfo));
    m_tipId = id;
    m_tipInfo = info;
}

LRESULT MXCustomNC::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    TipMessage(message, wparam, lparam);
    switch (message) {
        case WM_ACTIVATE: {
            // A WM_NCACTIVATE raised while the previous procedure handles this message is answered
            // at once, without changing m_bActive or repainting.
            m_bInActivate = 1;
            const LRESULT r = PassOn(message, wparam, lparam);
            m_bInActivate = 0;
            return r;
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lparam);
            m_text.SetText(text ? text : "");
            // DefWindowProc stores the title but would also paint the system's caption. The lock
            // suppresses that drawing, and the WM_NCPAINT afterwards shows the new title in the
            // themed strip.
            LockWindowUpdate(m_hWnd);
            DefWindowProc(m_hWnd, message, wparam, lparam);
            LockWindowUpdate(nullptr);
            SendMessage(m_hWnd, WM_NCPAINT, 1, 0);
            return 1;
        }
        case WM_GETMINMAXINFO:
            return OnGetMinMaxInfo(lparam);
        case WM_NOTIFY:
            return OnNotify(wparam, lparam);
        case WM_NCDESTROY: {
            // Unsubclass clears both members, so they are copied first. The window's own procedure
            // still receives this last message.
            WNDPROC previous = m_prevProc;
            const HWND hwnd = m_hWnd;
            Unsubclass();
            return previous ? CallWindowProc(previous, hwnd, message, wparam, lparam)
                            : DefWindowProc(hwnd, message, wparam, lparam);
        }
        case WM_NCCALCSIZE:
            return OnNcCalcSize(wparam, lparam);
        case WM_NCHITTEST: {
            // The previous procedure is asked first, but its answer is used only outside the
            // caption, for the client area, scroll bars and sizing borders.
            const LRESULT previous = PassOn(message, wparam, lparam);
            const int hit = HitTest(ScreenToWindowPoint(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}));
            return hit ? hit : previous;
        }
        case WM_NCPAINT:
            return OnNcPaint(wparam);
        case WM_NCACTIVATE: {
            if (m_bInActivate)
                return 1;
            if (LOWORD(wparam) == 0 && lparam) {
                char name[32] = {};
                GetClassName(reinterpret_cast<HWND>(lparam), name, sizeof name);
                // When lParam names the menu host window, the deactivation is ignored, so the
                // caption keeps its active look while the bar's menu is in use.
                if (std::strcmp(name, "_MenuHost_A$") == 0)
                    return 1;
            }
            m_bActive = LOWORD(wparam) != 0;
            RefreshFrame();
            return 1;
        }
        case WM_NCMOUSEMOVE:
            return OnNcMouseMove(message, wparam, lparam);
        case WM_NCMOUSELEAVE:
            OnNcMouseLeave();
            return PassOn(message, wparam, lparam);
        case WM_MOUSEMOVE:
            if (m_leftCapture)
                OnCapturedMove(ClientToWindowPoint(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}));
            return PassOn(message, wparam, lparam);
        case WM_NCLBUTTONDOWN:
            return OnNcLButtonDown(wparam, lparam);
        case WM_LBUTTONUP:
            if (m_leftCapture) {
                OnCapturedRelease(ClientToWindowPoint(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}));
                return 0;
            }
            return PassOn(message, wparam, lparam);
        case WM_NCRBUTTONDOWN: {
            const POINT p = ScreenToWindowPoint(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            // The capture makes sure the matching release arrives even outside the window. The
            // system menu opens only at the release, and only if that is still over the caption.
            if (CRect(m_rcCaption).PtInRect(p) && !m_rightCapture) {
                m_rightCapture = true;
                m_press = p;
                m_pressHit = 0;
                SetCapture(m_hWnd);
            }
            return 0;
        }
        case WM_RBUTTONUP:
            if (m_rightCapture) {
                m_rightCapture = false;
                ReleaseCapture();
                const POINT p = ClientToWindowPoint(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
                if (CRect(m_rcCaption).PtInRect(p)) {
                    RECT wr;
                    GetWindowRect(m_hWnd, &wr);
                    ShowSystemMenu(POINT{wr.left + p.x, wr.top + p.y}, false);
                }
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a WM_SYSCOMMAND wParam are used by the system itself, so they
            // are masked off before comparing.
            if ((wparam & 0xFFF0) == SC_KEYMENU)
                return OnSysKeyMenu(wparam, lparam);
            return PassOn(message, wparam, lparam);
        case WM_TIMER:
            return OnTimer(wparam, lparam);
        case WM_INITMENUPOPUP: {
            auto menu = reinterpret_cast<HMENU>(wparam);
            const bool window_menu = HIWORD(static_cast<uintptr_t>(lparam)) != 0;
            // A system menu opened by keyboard should start with its first item selected, which
            // TrackPopupMenu does not do. A posted Down key press and release does it once the
            // menu's loop reads them.
            if (window_menu && m_sysMenuKeyboard) {
                HWND focus = GetFocus();
                if (!focus)
                    focus = m_hWnd;
                PostMessage(focus, WM_KEYDOWN, VK_DOWN, 0);
                PostMessage(focus, WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001u));
            }
            m_menuBar.OnInitMenuPopup(menu, window_menu);
            return PassOn(message, wparam, lparam);
        }
        case WM_UNINITMENUPOPUP:
            m_menuBar.OnUninitMenuPopup(reinterpret_cast<HMENU>(wparam));
            return PassOn(message, wparam, lparam);
        case WM_PRINT:
            if (lparam & kCustomNCPrintNonClient) {
                const BOOL active = m_bActive;
                // A printed picture always shows the active look. The real state is put back right
                // after, before the previous procedure prints the rest.
                m_bActive = 1;
                Paint(reinterpret_cast<HDC>(wparam), nullptr);
                m_bActive = active;
            }
            return PassOn(message, wparam, lparam);
    }
    return PassOn(message, wparam, lparam);
}

void MXCustomNC::ShowTitle(int show) {
    const bool hidden = !show;
    if (hidden == m_captionHidden)
        return;
    m_captionHidden = hidden;
    // The window size does not change here, so OnNcCalcSize would see no reason to lay out the
    // parts again. The explicit call does it before the frame is recomputed.
    Layout();
    RefreshFrame();
}

int MXCustomNC::SetMenu(HMENU menu) {
    // With the refresh timer running, the menu is taken from the window itself, so setting one
    // from outside is refused. A null menu is accepted, an invalid handle is not.
    if (m_refreshTimer || (menu && !IsMenu(menu)))
        return 0;
    // Closes a menu that may be open, since the items it was opened from are about to be replaced.
    if (m_hWnd)
        SendMessage(m_hWnd, WM_CANCELMODE, 0, 0);
    if (!m_menuBar.SetMenu(menu))
        return 0;
    Layout();
    RefreshFrame();
    return 1;
}

// The window base: attaching objects to windows at creation, the framework's window procedure,
// dispatch to message maps and virtual handlers, and the scoped DCs. Runs on the window's thread.
#include "platform/afx/wnd.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <unordered_map>

#include "platform/afx/win_app.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/internal/window_impl.h"

// Connects window handles to CWnd objects and turns window messages into calls on them. CreateEx
// and SubclassWindow enter the object in t_permanent and put AfxWndProc in front of the window's
// own procedure. AfxWndProc looks the object up and calls WindowProc, which tries command routing,
// the message map, the virtual handlers and the child control, and falls back to the earlier
// procedure. The tables and the current message are thread-local, so an object is found only on
// the thread that attached it. WM_NCDESTROY cuts the tie, and PostNcDestroy may then delete the
// object.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// Objects of this thread's windows. Owned by their creators, except the temporary wrappers,
// which this thread owns until idle time.
thread_local std::unordered_map<HWND, CWnd*> t_permanent;
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_temporary;

// The message now being handled on this thread. Default reads it, so handlers need not pass their
// arguments on.
struct CurrentMessage {
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};
thread_local CurrentMessage t_current;

}  // namespace

// A window of another class (a control) keeps its own procedure behind the framework's.
void AfxHookWindowCreate(CWnd* wnd, HWND hwnd) {
    wnd->Attach(hwnd);
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
    if (previous != AfxWndProc) {
        // A null m_pfnSuper stands for ::DefWindowProc, which CWnd::DefWindowProc then calls
        // directly. Framework classes are registered with that procedure and so end up here with
        // null.
        wnd->m_pfnSuper = previous == ::DefWindowProc ? nullptr : previous;
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
    wnd->PreSubclassWindow();
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd)
        return ::DefWindowProc(hwnd, message, wparam, lparam);
    // Stays 0 when the handler throws, and that is what the sender then receives.
    LRESULT result = 0;
    // A failing handler must not unwind through the loop or another thread's send.
    try {
        result = wnd->WindowProc(message, wparam, lparam);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window message 0x%04X failed: %s\n", message, e.what());
    } catch (...) {
        std::fprintf(stderr, "window message 0x%04X failed\n", message);
    }
    // The handler may already have detached the object, so the table is asked again and only the
    // pointer value is compared. PostNcDestroy comes last because it may delete the object, as
    // CView does; wnd must not be used after it.
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
        wnd->Detach();
        wnd->m_pfnSuper = nullptr;
        wnd->PostNcDestroy();
    }
    return result;
}

// Builds the class name from the style and handles, so equal arguments share one class. The
// returned pointer stays valid for the life of the calling thread, because the string is held by a
// thread-local map and never removed.
const char* AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", class_style, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    static thread_local std::unordered_map<std::string, std::unique_ptr<std::string>> names;
    auto& slot = names[name];
    if (!slot) {
        slot = std::make_unique<std::string>(name);
        WNDCLASS wc;
        wc.style = class_style;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = slot->c_str();
        WNDCLASS existing;
        // The map is per thread, so another thread may have registered the same class already.
        if (!GetClassInfo(nullptr, slot->c_str(), &existing))
            RegisterClass(&wc);
    }
    return slot->c_str();
}

CWnd::~CWnd() {
    // Temporary wrappers are not in t_permanent, so their end leaves the window alone.
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
        // An object going away before its window: the window is destroyed with it.
        HWND h = m_hWnd;
        // Detaching first keeps the messages of the destruction away from this object, whose
        // derived parts are already gone; AfxWndProc passes them to ::DefWindowProc.
        Detach();
        ::DestroyWindow(h);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    auto it = t_permanent.find(hwnd);
    return it == t_permanent.end() ? nullptr : it->second;
}

// Returns null only for a null handle. A window without an object gets a wrapper, reused until
// DeleteTempMap runs, so the result is for immediate use. The wrapper is a plain CWnd and does not
// receive the window's messages.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd))
        return w;
    auto& slot = t_temporary[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
    }
    return slot.get();
}

void CWnd::DeleteTempMap() {
    // With a null handle the destructors of the wrappers skip the window entirely.
    for (auto& [h, w] : t_temporary)
        w->m_hWnd = nullptr;
    t_temporary.clear();
}

// Keeps the pairing one to one: it refuses a null handle, an object that already has a window and
// a window that already has an object.
BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    m_hWnd = hwnd;
    t_permanent[hwnd] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h)
        t_permanent.erase(h);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // Attach has to succeed before the procedure is replaced. A window already attached would
    // otherwise have AfxWndProc stored as its own earlier procedure, and unhandled messages would
    // circle forever.
    if (!::IsWindow(hwnd) || !Attach(hwnd))
        return FALSE;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    PreSubclassWindow();
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd)
        return nullptr;
    // The earlier procedure goes back in before Detach clears m_hWnd. The window lives on without
    // the object.
    if (m_pfnSuper)
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void* context) {
    return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id_or_menu, void* param) {
    CREATESTRUCT cs;
    cs.dwExStyle = ex_style;
    cs.lpszClass = class_name;
    cs.lpszName = window_name;
    cs.style = static_cast<LONG>(style);
    // CW_USEDEFAULT in left alone makes position and size default; the rest of the rectangle is
    // ignored. Otherwise {10, 20, 110, 70} gives x 10, y 20, width 100 and height 50.
    if (rect.left == CW_USEDEFAULT) {
        cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
    } else {
        cs.x = rect.left, cs.y = rect.top, cs.cx = rect.right - rect.left, cs.cy = rect.bottom - rect.top;
    }
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(id_or_menu));
    cs.lpCreateParams = param;
    // An override may change any field of cs or stop the creation. It runs before the default
    // class is filled in, so it sees a null class and can choose its own.
    if (!PreCreateWindow(cs))
        return FALSE;
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
    // Only the window made here is this object's: children its class makes while it is created
    // (a list view's header) must not be hooked to it as well.
    std::function<void(HWND)> hook = [this](HWND h) {
        qvp::ui::SetCreationHook(nullptr);
        AfxHookWindowCreate(this, h);
    };
    qvp::ui::SetCreationHook(&hook);
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x,
                              cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, nullptr, cs.lpCreateParams);
    // Needed when creation fails before the hook has run: the hook is a local object, and its
    // pointer must not outlast this call.
    qvp::ui::SetCreationHook(nullptr);
    return h ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Handlers can send messages that come back here. Saving the outer message lets a later
    // Default in the outer handler forward its own message and not the nested one.
    CurrentMessage saved = t_current;
    t_current = {message, wparam, lparam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wparam, lparam, &result))
        result = DefWindowProc(message, wparam, lparam);
    t_current = saved;
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return m_pfnSuper ? ::CallWindowProc(m_pfnSuper, m_hWnd, message, wparam, lparam)
                      : ::DefWindowProc(m_hWnd, message, wparam, lparam);
}

LRESULT CWnd::Default() {
    // Forwards the message as it arrived. A handler that changes its copies of the arguments does
    // not affect this, though changes to a structure behind lparam are seen.
    return DefWindowProc(t_current.message, t_current.wparam, t_current.lparam);
}

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
    UINT id = LOWORD(wparam);
    UINT code = HIWORD(wparam);
    // Menus, accelerators (code 1) and button clicks (code 0) are commands.
    if (lparam != 0 && code != 0)
        return FALSE;
    return OnCmdMsg(id, CN_COMMAND, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lparam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    if (!nm)
        return FALSE;
    // The handler writes its answer through this result pointer, which leads back to the local r
    // in OnWndMsg; r is passed on only if a handler was found.
    AFX_NOTIFY notify{result, nm};
    return OnCmdMsg(static_cast<UINT>(nm->idFrom), NotifyCode(static_cast<int>(nm->code)), &notify);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wparam, lparam))
            return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        if (!OnNotify(wparam, lparam, &r))
            return FALSE;
        *result = r;
        return TRUE;
    }
    // A map entry comes before the virtual handler: with an entry for WM_SIZE, OnSize is not
    // called from Dispatch. An entry also counts as handled whatever its result is.
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message)) {
        *result = e->thunk(this, wparam, lparam);
        return TRUE;
    }
    bool handled = true;
    *result = Dispatch(message, wparam, lparam, &handled);
    if (!handled)
        handled = ReflectToChild(message, wparam, lparam, result);
    return handled ? TRUE : FALSE;
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

// Offers a message that the parent left unhandled to the control it is about. Colour messages
// carry the control's handle in lparam, while draw and measure messages carry its id in wparam,
// where 0 means a menu.
bool CWnd::ReflectToChild(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // Message numbers of the control layer, which this layer does not include.
    constexpr UINT kReflectDrawItem = 0x002B, kReflectMeasureItem = 0x002C;
    constexpr UINT kReflectCtlColorFirst = 0x0132, kReflectCtlColorLast = 0x0138;
    HWND child = nullptr;
    if (message >= kReflectCtlColorFirst && message <= kReflectCtlColorLast)
        child = reinterpret_cast<HWND>(lparam);
    else if ((message == kReflectDrawItem || message == kReflectMeasureItem) && wparam != 0)
        child = ::GetDlgItem(m_hWnd, static_cast<int>(wparam));
    if (!child || child == m_hWnd)
        return false;
    // Only a permanent object can have an OnChildNotify override, so no wrapper is made for other
    // controls.
    CWnd* object = FromHandlePermanent(child);
    return object && object->OnChildNotify(message, wparam, lparam, result);
}

LRESULT CWnd::Dispatch(UINT m, WPARAM w, LPARAM l, bool* handled) {
    UINT lo = LOWORD(static_cast<uintptr_t>(l)), hi = HIWORD(static_cast<uintptr_t>(l));
    UINT wflags = static_cast<UINT>(w);
    // Unpacks the arguments and calls the virtual handler. A listed message counts as handled even
    // if its handler does nothing, so an override that wants the default behaviour must call
    // Default or the base method. Messages not listed set handled to false.
    switch (m) {
        case WM_CREATE:
            return OnCreate(reinterpret_cast<CREATESTRUCT*>(l));
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_NCDESTROY:
            OnNcDestroy();
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_SIZE:
            // The casts restore the sign of 16-bit values, as in the move below, where 0xFFF6
            // becomes -10 for a window left of the origin.
            OnSize(wflags, static_cast<int16_t>(lo), static_cast<int16_t>(hi));
            return 0;
        case WM_MOVE:
            OnMove(static_cast<int16_t>(lo), static_cast<int16_t>(hi));
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(w)));
        case WM_TIMER:
            OnTimer(w);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(wflags, CPoint(l));
            return 0;
        case WM_LBUTTONDOWN:
            OnLButtonDown(wflags, CPoint(l));
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(wflags, CPoint(l));
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(wflags, CPoint(l));
            return 0;
        case WM_RBUTTONDOWN:
            OnRButtonDown(wflags, CPoint(l));
            return 0;
        case WM_RBUTTONUP:
            OnRButtonUp(wflags, CPoint(l));
            return 0;
        case WM_RBUTTONDBLCLK:
            OnRButtonDblClk(wflags, CPoint(l));
            return 0;
        case WM_MBUTTONDOWN:
            OnMButtonDown(wflags, CPoint(l));
            return 0;
        case WM_MOUSEWHEEL:
            // The high word is a signed distance: 0xFF88 becomes -120, one notch towards the user.
            return OnMouseWheel(LOWORD(w), static_cast<short>(HIWORD(w)), CPoint(l));
        case WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case WM_MOUSEACTIVATE:
            return OnMouseActivate(FromHandle(reinterpret_cast<HWND>(w)), lo, hi);
        case WM_SETCURSOR:
            return OnSetCursor(FromHandle(reinterpret_cast<HWND>(w)), lo, hi);
        case WM_KEYDOWN:
            // For key messages lo is the repeat count and hi holds the flags and scan code.
            OnKeyDown(wflags, lo, hi);
            return 0;
        case WM_KEYUP:
            OnKeyUp(wflags, lo, hi);
            return 0;
        case WM_CHAR:
            OnChar(wflags, lo, hi);
            return 0;
        case WM_SYSKEYDOWN:
            OnSysKeyDown(wflags, lo, hi);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus(FromHandle(reinterpret_cast<HWND>(w)));
            return 0;
        case WM_KILLFOCUS:
            OnKillFocus(FromHandle(reinterpret_cast<HWND>(w)));
            return 0;
        case WM_ACTIVATE:
            OnActivate(LOWORD(w), FromHandle(reinterpret_cast<HWND>(l)), HIWORD(w));
            return 0;
        case WM_SHOWWINDOW:
            OnShowWindow(static_cast<BOOL>(w), static_cast<UINT>(l));
            return 0;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(l)));
            return 0;
        case WM_CANCELMODE:
            OnCancelMode();
            return 0;
        case WM_HSCROLL:
            OnHScroll(LOWORD(w), HIWORD(w),
                      reinterpret_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(l))));
            return 0;
        case WM_VSCROLL:
            OnVScroll(LOWORD(w), HIWORD(w),
                      reinterpret_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(l))));
            return 0;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(l));
            return 0;
        case WM_SYSCOMMAND:
            OnSysCommand(wflags, l);
            return 0;
        case WM_NCHITTEST:
            return OnNcHitTest(CPoint(l));
        case WM_NCPAINT:
            OnNcPaint();
            return 0;
        case WM_NCACTIVATE:
            return OnNcActivate(static_cast<BOOL>(w));
        case WM_NCCALCSIZE:
            OnNcCalcSize(static_cast<BOOL>(w), reinterpret_cast<NCCALCSIZE_PARAMS*>(l));
            return 0;
        case WM_NCLBUTTONDOWN:
            OnNcLButtonDown(wflags, CPoint(l));
            return 0;
        case WM_NCMOUSEMOVE:
            OnNcMouseMove(wflags, CPoint(l));
            return 0;
        case WM_SETTINGCHANGE:
            OnSettingChange(wflags, reinterpret_cast<const char*>(l));
            return 0;
        case WM_SYSCOLORCHANGE:
            OnSysColorChange();
            return 0;
        case WM_IDLEUPDATECMDUI:
            return OnIdleUpdateCmdUI(w, l);
    }
    *handled = false;
    return 0;
}

// A result of -1 stops the creation, so overrides check the base result first. Like most base
// handlers below, this one ignores its arguments, because Default takes the message from
// t_current.
int CWnd::OnCreate(CREATESTRUCT*) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    CWinThread* thread = AfxGetThread();
    if (thread && thread->m_pMainWnd == this) {
        // The main window's end is the program's.
        thread->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnMouseLeave() {
    Default();
}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) {
    return static_cast<int>(Default());
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
void CWnd::OnCancelMode() {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
void CWnd::OnNcPaint() {
    Default();
}
BOOL CWnd::OnNcActivate(BOOL) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnNcMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnSettingChange(UINT, const char*) {
    Default();
}
void CWnd::OnSysColorChange() {
    Default();
}
LRESULT CWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    // Does not call Default: the idle update is the framework's own message, and a window without
    // an override has nothing to refresh.
    return 0;
}

int CWnd::RunModalLoop(DWORD) {
    // Set before the loop starts, since EndModalLoop clears it to end the loop. Messages in the
    // loop still get the thread's pre-translation, so accelerators and similar keys go on working.
    m_bModalLoop = TRUE;
    qvp::RunModalLoop([this] { return ContinueModal() != 0; },
                      [](MSG& m) { return AfxPreTranslateMessage(&m) != 0; });
    return m_nModalResult;
}

void CWnd::EndModalLoop(int result) {
    // The result is stored before the flag is cleared, so it is ready when the loop ends and
    // RunModalLoop returns it.
    m_nModalResult = result;
    m_bModalLoop = FALSE;
    // Wakes the loop so it sees the end at once.
    if (m_hWnd)
        PostMessage(WM_NULL);
}

// Sends to each child before that child's own children. Without deep only the direct children are
// reached. FromHandle lets the walk pass through windows that have no object.
void CWnd::SendMessageToDescendants(UINT m, WPARAM w, LPARAM l, BOOL deep) {
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        ::SendMessage(c, m, w, l);
        if (deep && ::IsWindow(c))
            FromHandle(c)->SendMessageToDescendants(m, w, l, TRUE);
    }
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swp_flags) {
    DWORD style = GetStyle();
    // Removal comes first, so a bit named in both sets ends up set: style 5 with remove 4 and add
    // 6 gives 7. FALSE means that nothing changed.
    DWORD next = (style & ~remove) | add;
    if (next == style)
        return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
    // Size, position, order and activation are held, so only the caller's flags take effect, for
    // example SWP_FRAMECHANGED to have the border worked out again.
    if (swp_flags)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     swp_flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CWnd::ClientToScreen(RECT* r) const {
    POINT p{0, 0};
    ::ClientToScreen(m_hWnd, &p);
    // Moves the rectangle by the screen position of the client origin: with the origin at (100,
    // 50), {10, 20, 30, 40} becomes {110, 70, 130, 90}.
    r->left += p.x, r->right += p.x, r->top += p.y, r->bottom += p.y;
}

void CWnd::ScreenToClient(RECT* r) const {
    POINT p{0, 0};
    ::ClientToScreen(m_hWnd, &p);
    // The same offset is subtracted, so this undoes ClientToScreen.
    r->left -= p.x, r->right -= p.x, r->top -= p.y, r->bottom -= p.y;
}

// Finds the nearest ancestor that is not a child window, whatever its class. The result may be a
// temporary wrapper, unlike CView's method of the same name, which accepts only CFrameWnd objects.
CWnd* CWnd::GetParentFrame() const {
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        if (!(::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD))
            return FromHandle(h);
    }
    return nullptr;
}

std::string CWnd::GetWindowText() const {
    int n = ::GetWindowTextLength(m_hWnd);
    // One byte more than the length leaves room for the terminator: five bytes of text need a
    // buffer of six. The string is then cut to the count really copied, which drops the
    // terminator.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = ::GetWindowText(m_hWnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(got));
    return s;
}

// The DC stays with the caller until it is given back through ReleaseDC on the same window;
// CClientDC does this by scope.
CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* dc) {
    return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0;
}

CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

// Lives only inside the handling of WM_PAINT. BeginPaint marks the area as painted, without which
// Windows would keep sending the message. The handle is copied so that the destructor does not
// need the CWnd.
CPaintDC::CPaintDC(CWnd* wnd) : hwnd_(wnd->m_hWnd) {
    Attach(BeginPaint(hwnd_, &m_ps));
}

CPaintDC::~CPaintDC() {
    // The object lets go of the DC before EndPaint takes it back.
    Detach();
    EndPaint(hwnd_, &m_ps);
}

// A null window gives a DC for the whole screen.
CClientDC::CClientDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) {
    Attach(::GetDC(hwnd_));
}

CClientDC::~CClientDC() {
    ::ReleaseDC(hwnd_, Detach());
}

CWindowDC::CWindowDC(CWnd* wnd) : hwnd_(wnd ? wnd->m_hWnd : nullptr) {
    Attach(::GetWindowDC(hwnd_));
}

// Detach hands over the DC and empties the object in one step, so the DC is released once.
CWindowDC::~CWindowDC() {
    ::ReleaseDC(hwnd_, Detach());
}

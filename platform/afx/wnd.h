// The framework's window base: a C++ object attached to a window of its thread, receiving the
// window's messages through its message map and virtual handlers, with the window calls as
// members. The DCs of painting, client and window areas are in wnd_dc.h.
#pragma once

#include <string>

#include "platform/afx/cmd_target.h"
#include "platform/gfx/gfx_forward.h"
#include "platform/ui/window.h"
#include "platform/sys/platform_export.h"

class CWnd;
class CScrollBar;

class QV_PLATFORM_API CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Objects of this thread's windows. FromHandle makes a temporary wrapper for a window
    // without one (freed at idle time); FromHandlePermanent answers only attached objects.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    static void DeleteTempMap();
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Takes over a window made elsewhere: its procedure becomes the framework's.
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();

    virtual BOOL Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* context = nullptr);
    virtual BOOL CreateEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id_or_menu, void* param = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Called once the object is attached to its window, by creation (before WM_NCCREATE is
    // handled) or by SubclassWindow.
    virtual void PreSubclassWindow() {}
    virtual void PostNcDestroy() {}
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
    virtual BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result);
    // A control's colour (WM_CTLCOLOR...), draw-item or measure-item message that its parent
    // left unhandled, handed back to the control's own object; TRUE when it answered.
    virtual BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
    // The current message to the previous procedure.
    LRESULT Default();

    // Modal loop of this window (dialogs, tracking): runs until EndModalLoop.
    int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal() { return m_bModalLoop; }
    virtual void EndModalLoop(int result);

    // Window calls.
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessage(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessage(m_hWnd, m, w, l); }
    void SendMessageToDescendants(UINT m, WPARAM w = 0, LPARAM l = 0, BOOL deep = TRUE);
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swp_flags = 0);
    void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
    void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(RECT* r) const;
    void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(RECT* r) const;
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    void MoveWindow(const RECT& r, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT* r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
    void ValidateRect(const RECT* r) { ::ValidateRect(m_hWnd, r); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(const RECT* r = nullptr, HRGN rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, r, rgn, flags);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    // The window a control reports to when it is not its parent (framework-level, like the
    // original: the window system does not know it). GetOwner falls back to the parent.
    void SetOwner(CWnd* owner) { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetOwner() const { return m_hWndOwner ? FromHandle(m_hWndOwner) : GetParent(); }
    CWnd* GetParentFrame() const;
    CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetWindow(UINT rel) const { return FromHandle(::GetWindow(m_hWnd, rel)); }
    void SetWindowText(const char* text) { ::SetWindowText(m_hWnd, text); }
    std::string GetWindowText() const;
    int GetWindowText(char* buf, int max) const { return ::GetWindowText(m_hWnd, buf, max); }
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    CDC* GetWindowDC();
    void SetFont(HFONT font, BOOL redraw = TRUE) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
    }

protected:
    // Handlers the system's classes override; each default passes the message on.
    virtual int OnCreate(CREATESTRUCT* cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnClose();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnMouseMove(UINT flags, CPoint pt);
    virtual void OnLButtonDown(UINT flags, CPoint pt);
    virtual void OnLButtonUp(UINT flags, CPoint pt);
    virtual void OnLButtonDblClk(UINT flags, CPoint pt);
    virtual void OnRButtonDown(UINT flags, CPoint pt);
    virtual void OnRButtonUp(UINT flags, CPoint pt);
    virtual void OnRButtonDblClk(UINT flags, CPoint pt);
    virtual void OnMButtonDown(UINT flags, CPoint pt);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
    virtual void OnMouseLeave();
    virtual int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnSetFocus(CWnd* old);
    virtual void OnKillFocus(CWnd* next);
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual void OnCancelMode();
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void OnGetMinMaxInfo(MINMAXINFO* mmi);
    virtual void OnSysCommand(UINT id, LPARAM lparam);
    virtual LRESULT OnNcHitTest(CPoint pt);
    virtual void OnNcPaint();
    virtual BOOL OnNcActivate(BOOL active);
    virtual void OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params);
    virtual void OnNcLButtonDown(UINT hit, CPoint pt);
    virtual void OnNcMouseMove(UINT hit, CPoint pt);
    virtual void OnSettingChange(UINT flags, const char* section);
    virtual void OnSysColorChange();
    // The framework's idle-time request to refresh command states (tool and status bars).
    virtual LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam);

    WNDPROC m_pfnSuper = nullptr;  // the procedure the framework's replaced
    HWND m_hWndOwner = nullptr;    // SetOwner; null: the parent
    BOOL m_bModalLoop = FALSE;
    int m_nModalResult = 0;

private:
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend void AfxHookWindowCreate(CWnd*, HWND);
    LRESULT Dispatch(UINT message, WPARAM wparam, LPARAM lparam, bool* handled);
    bool ReflectToChild(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
};

// The procedure of every window with a framework object.
QV_PLATFORM_API LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Registers (once) a window class with the framework's procedure; returns its name.
QV_PLATFORM_API const char* AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

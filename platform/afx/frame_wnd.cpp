// The frame window: client view creation, layout, active view, command routing and closing.
#include "platform/afx/frame_wnd.h"

#include "platform/afx/win_app.h"

// Creating the window builds the client view from the CCreateContext passed as creation parameter,
// then lays the children out; later size changes and idle updates run the same layout. The active
// view is offered commands first and receives the focus that the frame is given.
// InitialUpdateFrame has to come after Create, because it looks for the pane that creation made.
// The object deletes itself with its window, so it must be allocated with new.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BOOL CFrameWnd::Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect,
                       CWnd* parent, const char*, DWORD ex_style, CCreateContext* context) {
    return CreateEx(ex_style, class_name, window_name, style, rect, parent, 0, context);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        cs.lpszClass =
            AfxRegisterWndClass(CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(16)));
    }
    return TRUE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The context given to Create comes back here as lpCreateParams. It may be null, which makes a
    // frame without a view; returning -1 makes the window creation fail.
    if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams)))
        return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
    if (context && context->m_pNewViewClass)
        return CreateView(context) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    CObject* object = context->m_pNewViewClass->CreateObject();
    // A class without a create function gives null here, and deleting null does nothing.
    if (!object || !object->IsKindOf(RUNTIME_CLASS(CWnd))) {
        delete object;
        return nullptr;
    }
    auto* view = static_cast<CWnd*>(object);
    // Views delete themselves when their window goes, also when creation fails half-way.
    bool self_deleting = view->IsKindOf(RUNTIME_CLASS(CView));
    // The empty rectangle is only a start: RecalcLayout, called at the end of OnCreate, gives the
    // pane its size.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id, context)) {
        if (!self_deleting)
            delete view;
        return nullptr;
    }
    return view;
}

// The bars take their bands first; the main view gets the rest.
void CFrameWnd::RecalcLayout(BOOL) {
    // Moving children can lead back into this method; the nested call returns and the outer pass
    // finishes.
    if (m_bInRecalcLayout)
        return;
    m_bInRecalcLayout = TRUE;
    // Cleared before the bars are placed, so a DelayRecalcLayout made during the pass stays
    // pending for the next idle update.
    m_bLayoutDelayed = FALSE;
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::DelayRecalcLayout(BOOL) {
    m_bLayoutDelayed = TRUE;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam) {
    if (m_bLayoutDelayed && m_hWnd)
        RecalcLayout();
    return CWnd::OnIdleUpdateCmdUI(wparam, lparam);
}

void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* layout, HWND hwnd, const RECT* rect) {
    if (!hwnd || !rect || (layout && layout->bQuery))
        return;
    RECT old;
    ::GetWindowRect(hwnd, &old);
    HWND parent = ::GetParent(hwnd);
    if (parent) {
        // GetWindowRect answers in screen coordinates, but `rect` is relative to the parent. With
        // the parent's client origin at (100, 50), a window at (110, 70) becomes (10, 20).
        POINT corners[2] = {{old.left, old.top}, {old.right, old.bottom}};
        ::MapWindowPoints(nullptr, parent, corners, 2);
        old = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // A window already in place is left alone, which spares it needless size messages and
    // repainting.
    if (old.left == rect->left && old.top == rect->top && old.right == rect->right && old.bottom == rect->bottom)
        return;
    ::SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
}

void CFrameWnd::RepositionBars(UINT first, UINT last, UINT left_over, UINT flags, RECT* param, const RECT* client,
                               BOOL stretch) {
    AFX_SIZEPARENTPARAMS layout;
    layout.bStretch = stretch;
    layout.bQuery = (flags & reposQuery) ? TRUE : FALSE;
    if (client) {
        layout.rect = *client;
    } else {
        GetClientRect(&layout.rect);
    }
    // `param` holds margins here, not corners: {2, 2, 2, 2} turns a 400 x 300 client into (2, 2,
    // 398, 298).
    if ((flags & reposExtra) && param) {
        layout.rect.left += param->left, layout.rect.top += param->top;
        layout.rect.right -= param->right, layout.rect.bottom -= param->bottom;
    }
    HWND rest = nullptr;
    // The next sibling is read after the child has handled the message, so a bar must not destroy
    // itself or change its z-order in WM_SIZEPARENT.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        auto id = static_cast<UINT>(::GetDlgCtrlID(child));
        // Tested before the range, so the pane is not laid out as a bar even when first..last
        // includes its id.
        if (id == left_over) {
            rest = child;
        } else if (id >= first && id <= last) {
            ::SendMessage(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
        }
    }
    if (flags & reposQuery) {
        if (param)
            *param = layout.rect;
        return;
    }
    if (rest) {
        CRect r(layout.rect);
        // Bars that take more than there is leave crossed edges; (0, 320, 400, 300) becomes (0,
        // 300, 400, 320), so the height passed on is not negative.
        r.NormalizeRect();
        AfxRepositionWindow(&layout, rest, &r);
    }
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = active_view_;
    if (view == old)
        return;
    // Stored before the notifications, so GetActiveView already returns the new view inside
    // OnActivateView.
    active_view_ = view;
    if (!notify)
        return;
    if (old && old->m_hWnd)
        old->OnActivateView(FALSE, view, old);
    if (view && view->m_hWnd)
        view->OnActivateView(TRUE, view, old);
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL make_visible) {
    CView* first = active_view_;
    if (!first) {
        if (CWnd* pane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))) {
            if (pane->IsKindOf(RUNTIME_CLASS(CView)))
                first = static_cast<CView*>(pane);
        }
    }
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    // Without notification OnActivateView does not run from here; the view gets the keys by
    // SetFocus below, and only when the frame is shown.
    if (first)
        SetActiveView(first, FALSE);
    if (make_visible) {
        ShowWindow(SW_SHOW);
        if (first)
            first->SetFocus();
    }
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    // The order decides who wins when several targets map the same id: view, frame, then
    // application.
    if (active_view_ && active_view_->OnCmdMsg(id, code, extra, handler_info))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra, handler_info))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra, handler_info);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* old) {
    if (active_view_ && active_view_->m_hWnd) {
        active_view_->SetFocus();
    } else {
        CWnd::OnSetFocus(old);
    }
}

void CFrameWnd::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CWnd::OnActivate(state, other, minimized);
    // The same view is passed as activated and deactivated, because the frame's activation changed
    // and not its choice of view.
    if (state != WA_INACTIVE && !minimized && active_view_ && active_view_->m_hWnd)
        active_view_->OnActivateView(TRUE, active_view_, active_view_);
}

void CFrameWnd::OnClose() {
    DestroyWindow();
}

// Frames belong to their windows: the object goes with the window.
void CFrameWnd::PostNcDestroy() {
    delete this;
}

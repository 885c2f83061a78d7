// The view base: paint through OnDraw, initial update, activation within its frame, and command
// routing to the document.
#include "platform/afx/view.h"

#include "platform/afx/document.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"

// Ties a drawing window to its document and its frame. Creation may bring a CCreateContext whose
// document takes the view in, painting goes through OnDraw, and a click makes the view the frame's
// active one. On the way out, OnDestroy clears the frame's pointer, PostNcDestroy deletes the
// object, and the destructor leaves the document. Views therefore have to be allocated with new.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    // A caller's own class is kept. The default one asks for double clicks, which Windows sends
    // only to classes with CS_DBLCLKS.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr);
    cs.style |= WS_CLIPSIBLINGS;
    return TRUE;
}

int CView::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The creation parameter must be null or point to a CCreateContext, since the cast cannot
    // check it.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (context && context->m_pCurrentDoc)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy() {
    // Done while the parent chain can still be walked; otherwise the frame would keep a pointer to
    // a deleted view.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this) {
        frame->SetActiveView(nullptr, FALSE);
    }
    CWnd::OnDestroy();
}

// Views belong to their windows: the object goes with the window.
void CView::PostNcDestroy() {
    delete this;
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CView::OnInitialUpdate() {
    // The null sender differs from this view, so the base OnUpdate invalidates the whole window.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView* sender, LPARAM, CObject*) {
    if (sender != this)
        Invalidate(TRUE);
}

void CView::OnActivateView(BOOL activate, CView* activated, CView*) {
    if (activate && activated == this)
        SetFocus();
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

int CView::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
    int result = CWnd::OnMouseActivate(top, hit, message);
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT)
        return result;
    if (CFrameWnd* frame = GetParentFrame())
        frame->SetActiveView(this);
    return result;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    if (CWnd::OnCmdMsg(id, code, extra, handler_info))
        return TRUE;
    return m_pDocument ? m_pDocument->OnCmdMsg(id, code, extra, handler_info) : FALSE;
}

CFrameWnd* CView::GetParentFrame() const {
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(w);
    }
    return nullptr;
}

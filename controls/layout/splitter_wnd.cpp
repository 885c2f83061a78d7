// The splitter window: view creation and closing, the active pane, painting of gaps and
// outlines, edge tracking with an inverted band, and sizing.
#include "controls/layout/splitter_wnd.h"

#include <algorithm>

#include "controls/internal/controls_log.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/halftone_brush.h"
#include "platform/afx/view.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"

namespace {

// Runs a child window that shows a tree of view cells and keeps the tree, the view windows and the
// screen in step. Size and display changes lead to RecalcLayout, which places the views and
// invalidates the gaps for a later OnPaint. A drag starts in OnLButtonDown, moves an inverted band
// in OnMouseMove and ends in StopTracking, which hands the last point to the table. Activation
// goes out through the parent frame, and SWM_VIEWACTIVE marks the cell. The tree is freed in
// OnDestroy, while the window handle still exists.
constexpr const char* kSplitterWndClass = "CSSplitterWnd";
constexpr UINT kSplitterWndId = AFX_IDW_PANE_FIRST;

bool SplitterRegisterClass() {
    WNDCLASS existing;
    // Registering a name twice fails, so a class that is already there counts as success and
    // further windows share it.
    if (GetClassInfo(nullptr, kSplitterWndClass, &existing))
        return true;
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = AfxWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Without a class brush nothing is erased behind the views; OnPaint fills the frame and the
    // gaps itself.
    wc.hbrBackground = nullptr;
    wc.hIcon = nullptr;
    wc.lpszClassName = kSplitterWndClass;
    return RegisterClass(&wc) != 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CSSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSSplitterWnd, CWnd)
ON_MESSAGE(WM_NCCREATE, OnNcCreateMessage)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
ON_MESSAGE(SWM_VIEWACTIVE, OnViewActive)
END_MESSAGE_MAP()

CSSplitterWnd::CSSplitterWnd() {
    // An override of Init in a derived class is not reached from this constructor.
    CSSplitterWnd::Init();
}

CSSplitterWnd::~CSSplitterWnd() {
    // Normally WM_DESTROY has freed the tree; a window that was never created still has it.
    delete m_pRoot;
    m_pRoot = nullptr;
}

// A repeated call empties the existing root instead of replacing it, so the root pointer stays
// valid. Pointers into the tree, such as the tracking table and the selected cell, are reset
// because their targets may be gone.
void CSSplitterWnd::Init() {
    if (m_pRoot) {
        m_pRoot->RemoveAll();
    } else {
        m_pRoot = new CSSplitter(this, nullptr);
    }
    m_pDocument = nullptr;
    m_nNextViewID = AFX_IDW_PANE_FIRST;
    m_nSpace = 1;
    m_crBack = 0;
    m_crBorder = 0x646464;
    // COLORREF keeps red in the low byte, so 0x000096 is a dark red: red 150, no green, no blue.
    m_crSelectedBorder = 0x000096;
    m_pSelectedGrid = nullptr;
    m_rcSelectedGrid = CRect(0, 0, 0, 0);
    m_pTrackTable = nullptr;
    m_bTracking = 0;
    m_ptTrack = CPoint(0, 0);
    m_rcTrackLimit = CRect(0, 0, 0, 0);
    m_rcTracker = CRect(0, 0, 0, 0);
    m_nHitTrack = 0;
}

BOOL CSSplitterWnd::PreTranslateMessage(MSG* msg) {
    return CWnd::PreTranslateMessage(msg);
}

bool CSSplitterWnd::Create(CWnd* parent, CRect& rect, CCreateContext* context, DWORD style) {
    if (!context) {
        QVControlsLog().Error("CSSplitterWnd::Create without a creation context");
        return false;
    }
    if (!SplitterRegisterClass())
        return false;
    if (!CreateEx(0, kSplitterWndClass, kSplitterWndClass, style, rect, parent, kSplitterWndId, context))
        return false;
    // Stored only after CreateEx, so handlers that run during creation do not see the document
    // yet.
    m_pDocument = context->m_pCurrentDoc;
    return true;
}

CView* CSSplitterWnd::CreateView(CRuntimeClass* view_class, CCreateContext* context) {
    if (!view_class)
        return nullptr;
    CObject* object = view_class->CreateObject();
    if (!object)
        return nullptr;
    if (!object->IsKindOf(RUNTIME_CLASS(CView))) {
        // No window exists yet, so the object cannot free itself and is deleted here.
        delete object;
        return nullptr;
    }
    // The kind test above makes this cast valid. The small rectangle below is only a start;
    // PositionViews sets the real one once the caller has put the view in a cell.
    auto* view = static_cast<CView*>(object);
    // A view frees itself with its window, also when its creation fails after the window exists.
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), this,
                      m_nNextViewID++, context)) {
        // The id is used up even when creation fails, so ids may have gaps.
        return nullptr;
    }
    return view;
}

void CSSplitterWnd::DestroyView(CView* view) {
    if (!view)
        return;
    // Must come before the close: the active pane is looked up through the tree, which still holds
    // the view now.
    PreDestroyView(view);
    // Sent rather than posted, so the view has handled the close before ClearGrid drops its
    // pointer.
    view->SendMessage(WM_CLOSE);
}

void CSSplitterWnd::PreDestroyView(CView* view) {
    // Without a frame there is no active pane to hand on (and the frame-bound calls would throw
    // out of a removal).
    if (!ParentFrameOrNull() || !m_pRoot)
        return;
    if (GetActivePane(nullptr, static_cast<CSSplitterGrid**>(nullptr)) != view)
        return;
    if (CView* first = m_pRoot->GetFirstView())
        SetActivePane(first);
}

// The quiet form, for paths such as PreDestroyView and OnDestroy that must go on without a frame;
// RequireParentFrame throws instead.
CFrameWnd* CSSplitterWnd::ParentFrameOrNull() const {
    if (!m_hWnd)
        return nullptr;
    CWnd* frame = GetParentFrame();
    return frame && frame->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(frame) : nullptr;
}

CFrameWnd* CSSplitterWnd::RequireParentFrame() const {
    CFrameWnd* frame = ParentFrameOrNull();
    if (!frame)
        AfxThrowInvalidArgException();
    return frame;
}

// The frame is required first, so a missing frame throws even for a null view. A view that neither
// is in the tree nor lies inside one of its views is ignored.
void CSSplitterWnd::SetActivePane(CView* view) {
    CFrameWnd* frame = RequireParentFrame();
    CWnd* active = GetChildActiveView(view);
    if (!active)
        return;
    if (active->IsKindOf(RUNTIME_CLASS(CView))) {
        frame->SetActiveView(static_cast<CView*>(active), TRUE);
    } else if (view && view->m_hWnd) {
        ::SetFocus(view->m_hWnd);
    }
}

// Climbs from the window through its parents to the first one that is a view of the tree. With the
// focus in an edit control inside a view, the control itself does not match, but its parent does.
CWnd* CSSplitterWnd::GetChildActiveView(CWnd* wnd) const {
    if (!wnd || !m_pRoot)
        return nullptr;
    std::vector<CView*> views;
    m_pRoot->GetViews(views);
    for (HWND h = wnd->m_hWnd; h; h = ::GetParent(h)) {
        // FromHandlePermanent finds existing wrappers only and creates no temporary ones for the
        // windows passed on the way.
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && std::find(views.begin(), views.end(), w) != views.end())
            return w;
    }
    return nullptr;
}

CWnd* CSSplitterWnd::FocusOrActiveView() const {
    CFrameWnd* frame = RequireParentFrame();
    CWnd* candidate = frame->GetActiveView();
    // The focus counts only when the frame has no active view. An active view outside this tree
    // therefore gives null, without a look at the focus.
    if (!candidate)
        candidate = CWnd::FromHandlePermanent(::GetFocus());
    return GetChildActiveView(candidate);
}

// The second lookup, through FindView, fills in the position. When the answer is null, table, row
// and column are left as they were.
CView* CSSplitterWnd::GetActivePane(CSSplitter** table, int& row, int& column) {
    CWnd* active = FocusOrActiveView();
    if (!active || !active->IsKindOf(RUNTIME_CLASS(CView)))
        return nullptr;
    auto* view = static_cast<CView*>(active);
    return m_pRoot && m_pRoot->FindView(view, table, row, column) ? view : nullptr;
}

CView* CSSplitterWnd::GetActivePane(CSSplitter** table, CSSplitterGrid** cell) {
    CWnd* active = FocusOrActiveView();
    if (!active || !active->IsKindOf(RUNTIME_CLASS(CView)))
        return nullptr;
    auto* view = static_cast<CView*>(active);
    return m_pRoot && m_pRoot->FindView(view, table, cell) ? view : nullptr;
}

CRect CSSplitterWnd::GetSplitterRect() {
    CRect client;
    GetClientRect(&client);
    // The outermost pixel ring belongs to DrawBorder: a client area of 200 x 100 gives (1, 1, 199,
    // 99).
    client.DeflateRect(1, 1);
    return client;
}

void CSSplitterWnd::RecalcLayout() {
    if (!m_pRoot || !m_hWnd)
        return;
    m_pRoot->SetRect(GetSplitterRect());
    m_pRoot->RecalcLayout();
    // A null DC means invalidate instead of paint. It comes after the layout because the cell
    // rectangles are read from the new sizes.
    DrawSplitter(nullptr, m_pRoot);
}

// ---- painting ------------------------------------------------------------------------------

void CSSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    // Cleared first, since the cell found by an earlier pass may have been freed; DrawSplitter
    // finds it anew.
    m_pSelectedGrid = nullptr;
    DrawSplitter(&dc, m_pRoot);
    // Drawn once more so that its outline lies over the lines it shares with its neighbours.
    if (m_pSelectedGrid)
        DrawSplitterGrid(&dc, m_pSelectedGrid, m_rcSelectedGrid);
}

BOOL CSSplitterWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CSSplitterWnd::InvalidateBands(const CRect& rect) {
    // RDW_NOCHILDREN keeps the views out of it. The area is only queued for the next WM_PAINT, not
    // painted at once.
    if (!rect.IsRectEmpty())
        ::RedrawWindow(m_hWnd, &rect, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
}

void CSSplitterWnd::DrawBorder(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const CRect lines[] = {
        CRect(client.left, client.top, client.right, client.top + 1),
        CRect(client.left, client.top, client.left + 1, client.bottom),
        CRect(client.left, client.bottom - 1, client.right, client.bottom),
        CRect(client.right - 1, client.top, client.right, client.bottom),
    };
    for (const CRect& line : lines) {
        if (dc) {
            dc->FillSolidRect(&line, m_crBack);
        } else {
            InvalidateBands(line);
        }
    }
}

void CSSplitterWnd::DrawSplitter(CDC* dc, CSSplitter* table) {
    if (!table)
        return;
    // Works on the whole client area, not on the table's rectangle, so a child table gives the
    // same frame again.
    DrawBorder(dc);
    for (int i = 0; i < table->GetRows(); ++i) {
        for (int j = 0; j < table->GetColumns(); ++j) {
            auto* cell = dynamic_cast<CSSplitterGrid*>(table->GetGrid(i, j));
            CRect rc;
            table->GetRect(i, j, rc);
            DrawSplitterGrid(dc, cell, rc);
            if (cell && cell->IsSelect()) {
                m_pSelectedGrid = cell;
                m_rcSelectedGrid = rc;
            }
        }
    }
}

void CSSplitterWnd::DrawSplitterGrid(CDC* dc, CSSplitterGrid* cell, const CRect& rect) {
    if (!cell)
        return;
    if (cell->IsChildTable()) {
        // The child supplies its own cell rectangles, so rect is not used here. A child of another
        // type casts to null, which DrawSplitter ignores.
        DrawSplitter(dc, dynamic_cast<CSSplitter*>(cell->GetChildTable()));
        return;
    }
    const int space = m_nSpace;
    // The top and bottom bands take the corners, so the bands do not overlap. With a space of 2,
    // the cell (0, 0, 100, 50) gives (0, 0, 100, 2), (0, 2, 2, 48), (98, 2, 100, 48) and (0, 48,
    // 100, 50).
    const CRect bands[] = {
        CRect(rect.left, rect.top, rect.right, rect.top + space),
        CRect(rect.left, rect.top + space, rect.left + space, rect.bottom - space),
        CRect(rect.right - space, rect.top + space, rect.right, rect.bottom - space),
        CRect(rect.left, rect.bottom - space, rect.right, rect.bottom),
    };
    if (!dc) {
        if (space > 0) {
            for (const CRect& band : bands)
                InvalidateBands(band);
        }
        return;
    }
    if (space > 0) {
        for (const CRect& band : bands)
            dc->FillSolidRect(&band, m_crBack);
    }
    CPen pen(PS_SOLID, 1, cell->IsSelect() ? m_crSelectedBorder : m_crBorder);
    CPen* old_pen = dc->SelectObject(&pen);
    // The right and bottom lines are drawn on the rectangle's excluded edge. With a space of 0, a
    // cell ending at x = 100 draws its right line at 100, where its neighbour draws its left line,
    // and the later one shows.
    CRect outline = rect;
    if (space > 0)
        outline.DeflateRect(space, space);
    dc->MoveTo(outline.left, outline.top);
    dc->LineTo(outline.right, outline.top);
    dc->LineTo(outline.right, outline.bottom);
    dc->LineTo(outline.left, outline.bottom);
    dc->LineTo(outline.left, outline.top);
    // The pen must be out of the DC before it is destroyed at the end of the scope, since GDI does
    // not delete a selected pen.
    dc->SelectObject(old_pen);
}

// ---- tracking ------------------------------------------------------------------------------

int CSSplitterWnd::HitTest(CPoint point) {
    return m_pRoot ? m_pRoot->HitTest(point) : 0;
}

void CSSplitterWnd::SetSplitCursor(int hit) {
    // Hit 1 is an edge dragged up and down, hit 2 one dragged sideways; other values give the
    // arrow.
    LPCSTR shape = hit == 1 ? IDC_SIZENS : hit == 2 ? IDC_SIZEWE : IDC_ARROW;
    ::SetCursor(LoadCursor(nullptr, shape));
}

CRect CSSplitterWnd::GetHitRect(int hit, CPoint point) {
    // std::clamp is undefined when the upper bound is below the lower one, hence the std::max.
    // With limits (10, 20, 200, 120), hit 1 and y = 150, y becomes 120 and the band is (10, 119,
    // 200, 121).
    const CPoint p(std::clamp(point.x, m_rcTrackLimit.left, std::max(m_rcTrackLimit.left, m_rcTrackLimit.right)),
                   std::clamp(point.y, m_rcTrackLimit.top, std::max(m_rcTrackLimit.top, m_rcTrackLimit.bottom)));
    if (hit == 1)
        return CRect(m_rcTrackLimit.left, p.y - 1, m_rcTrackLimit.right, p.y + 1);
    if (hit == 2)
        return CRect(p.x - 1, m_rcTrackLimit.top, p.x + 1, m_rcTrackLimit.bottom);
    return CRect(0, 0, 0, 0);
}

void CSSplitterWnd::StartTracking(int hit) {
    if (hit == 0 || !m_pTrackTable)
        return;
    // The capture keeps mouse messages coming while the pointer is outside the window or over a
    // view.
    SetCapture();
    SetFocus();
    // Limit and starting point are read once here, and the limit then holds for the whole drag.
    m_rcTrackLimit = m_pTrackTable->GetTrackLimitRect();
    m_ptTrack = m_pTrackTable->GetTrackBegin();
    m_bTracking = 1;
    m_nHitTrack = hit;
    if (hit == 1) {
        m_rcTracker = CRect(m_rcTrackLimit.left, m_ptTrack.y - 1, m_rcTrackLimit.right, m_ptTrack.y + 1);
    } else {
        m_rcTracker = CRect(m_ptTrack.x - 1, m_rcTrackLimit.top, m_ptTrack.x + 1, m_rcTrackLimit.bottom);
    }
    // Shows the band; from here on m_rcTracker must match what is inverted on screen.
    OnInvertTracker(m_rcTracker);
}

void CSSplitterWnd::StopTracking(int accept) {
    if (!m_bTracking)
        return;
    m_bTracking = 0;  // first: releasing the capture comes back through WM_CAPTURECHANGED
    ::ReleaseCapture();
    OnInvertTracker(m_rcTracker);
    // The table that owns the edge takes the new position, but the whole root is laid out. A
    // cancelled drag skips this and leaves the sizes alone.
    if (accept && m_pTrackTable) {
        m_pTrackTable->StopTracking(m_ptTrack);
        if (m_pRoot)
            m_pRoot->RecalcLayout();
        Invalidate(FALSE);
    }
}

// PATINVERT combines the halftone pattern with the screen by XOR, so a second call with the same
// rectangle restores the pixels. Calls must therefore come in pairs: one to show the band and one
// to remove it.
void CSSplitterWnd::OnInvertTracker(const CRect& rect) {
    CClientDC dc(this);
    CBrush* old_brush = dc.SelectObject(AfxGetHalftoneBrush());
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    dc.SelectObject(old_brush);
}

void CSSplitterWnd::OnMouseMove(UINT, CPoint point) {
    // If another window has taken the capture, the button release may never arrive here, so the
    // drag is dropped. Without a drag the call returns at once.
    if (::GetCapture() != m_hWnd)
        StopTracking(0);
    if (!m_bTracking) {
        SetSplitCursor(HitTest(point));
        return;
    }
    const CPoint p(std::clamp(point.x, m_rcTrackLimit.left, std::max(m_rcTrackLimit.left, m_rcTrackLimit.right)),
                   std::clamp(point.y, m_rcTrackLimit.top, std::max(m_rcTrackLimit.top, m_rcTrackLimit.bottom)));
    // Only movement along the drag axis shifts the band: the old one is inverted away, the
    // rectangle moved and the new one inverted. Movement along the edge itself redraws nothing.
    if (m_nHitTrack == 1 && p.y != m_rcTracker.top) {
        OnInvertTracker(m_rcTracker);
        m_rcTracker.OffsetRect(0, p.y - m_rcTracker.top);
        OnInvertTracker(m_rcTracker);
    } else if (m_nHitTrack == 2 && p.x != m_rcTracker.left) {
        OnInvertTracker(m_rcTracker);
        m_rcTracker.OffsetRect(p.x - m_rcTracker.left, 0);
        OnInvertTracker(m_rcTracker);
    }
    // Kept within the limits, as this is the point that StopTracking hands to the table.
    m_ptTrack = p;
}

void CSSplitterWnd::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_bTracking && m_pRoot) {
        // Reset so that a table from an earlier drag cannot be used: StartTracking gives up on a
        // null table. The root's call fills the pointer in before its hit code is passed on.
        m_pTrackTable = nullptr;
        StartTracking(m_pRoot->StartTracking(point, &m_pTrackTable));
    }
    CWnd::OnLButtonDown(flags, point);
}

void CSSplitterWnd::OnLButtonUp(UINT flags, CPoint point) {
    // The release point is not used; the edge goes to the last position stored in m_ptTrack.
    StopTracking(1);
    CWnd::OnLButtonUp(flags, point);
}

void CSSplitterWnd::OnCancelMode() {
    StopTracking(0);
    CWnd::OnCancelMode();
}

// ---- activation ----------------------------------------------------------------------------

LRESULT CSSplitterWnd::OnViewActive(WPARAM wparam, LPARAM lparam) {
    // The pointer is only compared with the views of the tree, never followed, until found.
    auto* view = reinterpret_cast<CView*>(lparam);
    CSSplitterGrid* cell = nullptr;
    if (view && m_pRoot && m_pRoot->FindView(view, nullptr, &cell) && cell) {
        // The flag is kept in the cell, and DrawSplitterGrid chooses the outline colour from it at
        // the repaint queued below.
        cell->Select(wparam != 0);
        Invalidate(FALSE);
    }
    return 0;
}

// ---- sizing and lifetime -------------------------------------------------------------------

void CSSplitterWnd::OnSize(UINT type, int cx, int cy) {
    // A minimized or empty window keeps its last layout, so the views are not squeezed to nothing.
    if (type != SIZE_MINIMIZED && cx > 0 && cy > 0 && m_pRoot)
        RecalcLayout();
    CWnd::OnSize(type, cx, cy);
}

LRESULT CSSplitterWnd::OnDisplayChange(WPARAM, LPARAM) {
    if (!IsIconic() && IsWindowVisible())
        RecalcLayout();
    return Default();
}

void CSSplitterWnd::OnSettingChange(UINT flags, const char* section) {
    if (!IsIconic() && IsWindowVisible())
        RecalcLayout();
    CWnd::OnSettingChange(flags, section);
}

BOOL CSSplitterWnd::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    return CWnd::OnSetCursor(wnd, hit, message);
}

LRESULT CSSplitterWnd::OnNcCreateMessage(WPARAM, LPARAM) {
    LRESULT created = Default();
    // A zero result from WM_NCCREATE makes the window creation fail, so the parent is left
    // untouched in that case.
    if (!created)
        return FALSE;
    // The frame's sunken edge would double the splitter's own outer frame.
    if (HWND parent = ::GetParent(m_hWnd)) {
        LONG_PTR ex_style = ::GetWindowLongPtr(parent, GWL_EXSTYLE);
        // A changed frame style shows only after SWP_FRAMECHANGED makes the parent recompute its
        // non-client area; the other flags keep its position, size, order and activation.
        if (ex_style & WS_EX_CLIENTEDGE) {
            ::SetWindowLongPtr(parent, GWL_EXSTYLE, ex_style & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
            ::SetWindowPos(parent, nullptr, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
    return created;
}

// Answers the window that a sizing command should act on: this one if it has a sizing border, else
// its parent. Null means no such border, a maximized window or corners that do not meet.
CWnd* CSSplitterWnd::SizingParent() {
    CWnd* candidate = (GetStyle() & WS_THICKFRAME) ? this : GetParent();
    if (!candidate || !candidate->m_hWnd)
        return nullptr;
    const DWORD style = candidate->GetStyle();
    if (!(style & WS_THICKFRAME) || (style & WS_MAXIMIZE))
        return nullptr;
    CRect mine, theirs;
    GetClientRect(&mine);
    ClientToScreen(&mine);
    candidate->GetClientRect(&theirs);
    candidate->ClientToScreen(&theirs);
    // Compared in screen coordinates. If both client areas end at (800, 600) the parent is the
    // answer; with a 20-pixel bar below the splitter the parent ends at (800, 620) and the answer
    // is null.
    return mine.BottomRight() == theirs.BottomRight() ? candidate : nullptr;
}

void CSSplitterWnd::OnSysCommand(UINT id, LPARAM lparam) {
    // The system uses the low four bits of the command for itself, so they are masked off: 0xF008
    // becomes 0xF000, which is SC_SIZE. The full id is passed on to the parent.
    if ((id & 0xFFF0) == SC_SIZE) {
        // Sizing from the splitter sizes the frame it fills; the splitter sizing itself runs the
        // default sizing instead of sending the command back to itself for ever.
        CWnd* parent = SizingParent();
        if (parent && parent != this) {
            parent->SendMessage(WM_SYSCOMMAND, id, lparam);
            return;
        }
    }
    CWnd::OnSysCommand(id, lparam);
}

void CSSplitterWnd::OnDestroy() {
    if (CFrameWnd* frame = ParentFrameOrNull()) {
        // Done before the views close, so that the frame does not keep a pointer to a freed view.
        frame->SetActiveView(nullptr, TRUE);
    } else {
        QVControlsLog().Warn("CSSplitterWnd destroyed outside a frame window: no active view to clear");
    }
    if (m_pRoot) {
        // WM_DESTROY reaches a parent before its children are destroyed, so the views can still be
        // closed through their windows. The pointer is cleared last, because PreDestroyView needs
        // the root during the removal; afterwards the null makes later handlers and the destructor
        // do nothing with it.
        m_pRoot->RemoveAll();
        delete m_pRoot;
        m_pRoot = nullptr;
    }
    CWnd::OnDestroy();
}

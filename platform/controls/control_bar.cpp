// Control bars and docking: the bar base, dock bars in rows, mini frames for floating bars, the
// drag that moves a bar between them, the frame's docking calls and the bar state in the profile.
#include "platform/controls/control_bar.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/afx/wnd_dc.h"
#include "platform/controls/tooltip.h"
#include "platform/afx/win_app.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"

// Keeps toolbars and similar bars in rows along the frame's edges or in small floating windows.
// The frame lists its bars, and a dock bar holds its bars in m_arrBars with nulls between rows. A
// drag or double click ends in MoveBarInto, which changes the parent window, the row array and the
// style bits together and then lays out the frame again. Layout runs through WM_SIZEPARENT, where
// a bar cuts its share from the rectangle that is left. Showing and hiding can wait as flags that
// the next real layout pass applies. The edge dock bars must exist, through EnableDocking, before
// a bar can be docked or its saved place restored.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNAMIC(CMiniDockFrameWnd, CWnd)

namespace qvp::bars {

namespace {

// Room kept free at the leading end of a docked bar. DrawGripper draws two ridges 3 pixels wide
// starting at 2, so they end at 8 and just fill it.
constexpr int kGripperSpace = 8;
constexpr int kDockZone = 16;  // how near an empty edge a drop docks there
constexpr UINT kEdgeDockBars[] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                                  AFX_IDW_DOCKBAR_RIGHT};
// Runs parallel to kEdgeDockBars: index i must name the same edge in both arrays, because
// DropTarget and the frame's docking calls use one index for the two.
constexpr DWORD kEdgeAligns[] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};

using BarRows = std::vector<std::vector<CControlBar*>>;

// Splits the flat array at its nulls. Repeated, leading or trailing nulls make no empty rows, so
// {null, A, B, null, C, null} gives {A, B} and {C}, and row numbers count only rows that hold a
// bar.
BarRows RowsOf(const std::vector<CControlBar*>& arr) {
    BarRows rows;
    std::vector<CControlBar*> row;
    for (CControlBar* b : arr) {
        if (b) {
            row.push_back(b);
        } else if (!row.empty()) {
            rows.push_back(std::move(row));
            // A moved-from vector has no promised content, so it is cleared before it collects the
            // next row.
            row.clear();
        }
    }
    if (!row.empty())
        rows.push_back(std::move(row));
    return rows;
}

// The inverse of RowsOf and the one form the array is stored in: a null in front, then a null
// after each row. Empty rows are dropped, so taking the last bar out of a row closes the gap, and
// no rows at all give {null}.
std::vector<CControlBar*> ArrOf(const BarRows& rows) {
    std::vector<CControlBar*> arr{nullptr};
    for (const auto& row : rows) {
        if (row.empty())
            continue;
        arr.insert(arr.end(), row.begin(), row.end());
        arr.push_back(nullptr);
    }
    return arr;
}

// Shown now, or about to be by a DelayShow.
bool BarShown(CControlBar* bar) {
    return bar && bar->m_hWnd && bar->IsVisible();
}

// The size a docked bar asks for along a dock of the given orientation.
CSize DockedSize(CControlBar* bar, BOOL horz) {
    // A dynamic bar is measured with length -1 and a mode naming the dock's orientation; other
    // bars are asked for their fixed size without stretch, so that several fit beside each other
    // in a row.
    if (bar->m_dwStyle & CBRS_SIZE_DYNAMIC)
        return bar->CalcDynamicLayout(-1, horz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
    return bar->CalcFixedLayout(FALSE, horz);
}

CDockBar* EdgeDockBar(CFrameWnd* frame, UINT id) {
    // Looks only among the permanent wrappers, and the IsKindOf test guards the cast: another
    // child window may carry the same id. Callers take null to mean that the frame has no dock bar
    // at this edge.
    CWnd* w = CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, static_cast<int>(id)));
    return w && w->IsKindOf(RUNTIME_CLASS(CDockBar)) ? static_cast<CDockBar*>(w) : nullptr;
}

CMiniDockFrameWnd* MiniFrameOf(CDockBar* dock) {
    // Accepts null, so MoveBarInto can pass the old dock bar of a bar that had none.
    if (!dock || !dock->m_bFloating)
        return nullptr;
    CWnd* parent = CWnd::FromHandlePermanent(::GetParent(dock->m_hWnd));
    return parent && parent->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)) ? static_cast<CMiniDockFrameWnd*>(parent) : nullptr;
}

// Moves `bar` into `dock` (row `row`, or by the drop rectangle, or a new row), taking it out of
// where it was; a mini frame left empty goes.
void MoveBarInto(CFrameWnd* frame, CControlBar* bar, CDockBar* dock, const RECT* rect, int row) {
    CDockBar* old = bar->m_pDockBar;
    if (!old && !dock->m_bFloating) {
        // A bar on the frame itself leaves the frame's own layout.
    }
    // Kept from before any change, since both the new style and the OnBarStyleChange call at the
    // end are worked out from it.
    DWORD old_style = bar->m_dwStyle;
    // The window changes parent before an emptied mini frame is destroyed further down; were it
    // still a child there, it would be destroyed along with that frame.
    if (::GetParent(bar->m_hWnd) != dock->m_hWnd)
        ::SetParent(bar->m_hWnd, dock->m_hWnd);
    if (old)
        old->RemoveControlBar(bar);
    bar->m_pDockBar = dock;
    bar->m_pDockSite = frame;
    // A floating dock keeps the alignment the bar came with, so its orientation survives the
    // float, while an edge dock imposes its own. A bar with no alignment at all gets the top,
    // because OnSizeParent ignores a bar without one.
    DWORD align = dock->m_bFloating ? (old_style & CBRS_ALIGN_ANY) : (dock->m_dwStyle & CBRS_ALIGN_ANY);
    if (!align)
        align = CBRS_ALIGN_TOP;
    bar->m_dwStyle = (old_style & ~(CBRS_ALIGN_ANY | CBRS_FLOATING)) | align | (dock->m_bFloating ? CBRS_FLOATING : 0);
    // Recorded for edge docks only. While the bar floats, the id and row keep naming its last
    // docked place, which is where a double click sends it back.
    if (!dock->m_bFloating) {
        bar->m_nLastDockId = static_cast<UINT>(::GetDlgCtrlID(dock->m_hWnd));
    }
    if (row >= 0)
        dock->ReDockControlBar(bar, row);
    else
        dock->DockControlBar(bar, rect);
    if (!dock->m_bFloating)
        bar->m_nLastDockRow = dock->RowOf(bar);
    if (old_style != bar->m_dwStyle)
        bar->OnBarStyleChange(old_style, bar->m_dwStyle);
    // Destroying the mini frame deletes it in PostNcDestroy, and the old dock bar is a member of
    // it, so neither may be used after that. If the bar moved within the same dock the count is
    // still above zero and the frame stays.
    if (CMiniDockFrameWnd* mini = MiniFrameOf(old)) {
        if (old->GetDockedCount() == 0)
            mini->DestroyWindow();
        else
            mini->RecalcLayout();
    }
    if (CMiniDockFrameWnd* mini = MiniFrameOf(dock))
        mini->RecalcLayout();
    frame->RecalcLayout();
}

// The dock bar a drop at `screen` lands on, or null to float.
CDockBar* DropTarget(CControlBar* bar, POINT screen) {
    CFrameWnd* frame = bar->m_pDockSite;
    if (!frame || !frame->m_hWnd)
        return nullptr;
    CRect client;
    ::GetClientRect(frame->m_hWnd, &client);
    // Both corners are mapped to screen coordinates, to compare with the window rectangles below
    // and the drop point, which are in screen coordinates too.
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ::MapWindowPoints(frame->m_hWnd, nullptr, corners, 2);
    client = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    // The first match wins, in the order top, bottom, left, right: a drop in a corner that both
    // the top and the left zone cover docks at the top. Edges the bar's own dock style does not
    // allow are passed over.
    for (size_t i = 0; i < std::size(kEdgeDockBars); ++i) {
        CDockBar* dock = EdgeDockBar(frame, kEdgeDockBars[i]);
        if (!dock || !(bar->m_dwDockStyle & kEdgeAligns[i]))
            continue;
        // The dock bar's band, reaching a little into the client area so that an empty edge
        // (no thickness yet) can be hit.
        CRect zone;
        ::GetWindowRect(dock->m_hWnd, &zone);
        switch (kEdgeAligns[i]) {
            case CBRS_ALIGN_TOP:
                // An empty top dock lying at screen y 100 with no height gets a zone from 100 up
                // to 116, so a drop at 110 hits it.
                zone.bottom += kDockZone;
                break;
            case CBRS_ALIGN_BOTTOM:
                zone.top -= kDockZone;
                break;
            case CBRS_ALIGN_LEFT:
                zone.right += kDockZone;
                break;
            default:
                zone.left -= kDockZone;
                break;
        }
        zone.IntersectRect(zone, client);
        if (zone.PtInRect(screen))
            return dock;
    }
    return nullptr;
}

// Follows the pointer while the button is held; the drop point, or false when the drag was
// cancelled (Escape, capture lost) or never moved.
bool TrackBarDrag(HWND capture_window, POINT start, POINT& drop) {
    ::SetCapture(capture_window);
    // The three flags are separate because the loop can also end with none of them set, when the
    // capture goes to another window. That counts as cancelled, since done stays false.
    bool done = false, cancelled = false, moved = false;
    drop = start;
    qvp::RunModalLoop([&] { return !done && ::GetCapture() == capture_window; },
                      [&](MSG& m) {
                          if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
                              drop = m.pt;
                              // Once the pointer has gone beyond the system's drag distance the
                              // drag counts as moved, even if it comes back to the start before
                              // the release. A plain click therefore leaves the bar where it is.
                              if (std::abs(drop.x - start.x) > GetSystemMetrics(SM_CXDRAG) ||
                                  std::abs(drop.y - start.y) > GetSystemMetrics(SM_CYDRAG))
                                  moved = true;
                              if (m.message == WM_LBUTTONUP)
                                  done = true;
                              return true;
                          }
                          if (m.message == WM_KEYDOWN && m.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
                              cancelled = done = true;
                              return true;
                          }
                          // The remaining mouse and key messages are claimed as well, so that they
                          // do not act on other windows during the drag.
                          return (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                                 (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST);
                      });
    if (::GetCapture() == capture_window)
        ::ReleaseCapture();
    return done && !cancelled && moved;
}

void DropBar(CControlBar* bar, POINT drop, POINT grab_offset) {
    CFrameWnd* frame = bar->m_pDockSite;
    if (!frame)
        return;
    if (CDockBar* dock = DropTarget(bar, drop)) {
        // The drop point as a rectangle of one pixel: DockControlBar reads its top left corner to
        // find the row and the place in it.
        RECT r{drop.x, drop.y, drop.x + 1, drop.y + 1};
        frame->DockControlBar(bar, dock, &r);
        return;
    }
    // Subtracting the grab offset keeps the window under the pointer as it was picked up. Grabbed
    // 5 right and 8 down from its corner and dropped at (300, 200), the floating window goes to
    // (295, 192).
    frame->FloatControlBar(bar, CPoint(drop.x - grab_offset.x, drop.y - grab_offset.y),
                           bar->m_dwStyle & CBRS_ALIGN_ANY);
}

}  // namespace

void DragBar(CControlBar* bar, POINT start_screen) {
    // A bar without a dock site or with no permitted edges cannot be dragged; DropBar relies on
    // the dock site to move the bar.
    if (!bar->m_pDockSite || !bar->m_dwDockStyle)
        return;
    RECT window;
    ::GetWindowRect(bar->m_hWnd, &window);
    POINT drop;
    if (!TrackBarDrag(bar->m_hWnd, start_screen, drop))
        return;
    DropBar(bar, drop, POINT{start_screen.x - window.left, start_screen.y - window.top});
}

}  // namespace qvp::bars

// ---- CControlBar ----

CControlBar::~CControlBar() {
    // OnDestroy has cleared m_pDockSite already if the window went first. This covers an object
    // that dies while still registered, so the frame's list keeps no dangling pointer.
    if (m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
}

BOOL CControlBar::CreateBarWindow(const char* class_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                                  DWORD control_style) {
    // The CBRS bits describe the bar and stay in m_dwStyle; they are masked out of the window
    // style, where the same bits could mean something else to the control.
    m_dwStyle = style & CBRS_ALL;
    DWORD window_style = (style & ~CBRS_ALL) | control_style | WS_CLIPSIBLINGS;
    if (!CWnd::Create(class_name, "", window_style, rect, parent, id))
        return FALSE;
    // Only a bar created directly on a frame joins its list here. A dock bar inside a mini frame
    // has a parent that is no CFrameWnd, so it stays out of the list.
    if (parent && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
        m_pDockSite = static_cast<CFrameWnd*>(parent);
        m_pDockSite->AddControlBar(this);
    }
    return TRUE;
}

// The base bar has no content and so no size of its own. With stretch it asks for 32767 along its
// length, which OnSizeParent cuts down to the room available.
CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize size;
    size.cx = (stretch && horz) ? 32767 : 0;
    size.cy = (stretch && !horz) ? 32767 : 0;
    return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD mode) {
    // The base ignores the wanted length and turns the mode bits into the two flags of
    // CalcFixedLayout; a mode without LM_HORZ means vertical.
    return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZ) != 0);
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

void CControlBar::CalcInsideRect(CRect& rect, BOOL horz) const {
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
    // The gripper takes its room only while docked, at the left of a horizontal bar or the top of
    // a vertical one. This must match the condition in DrawGripper, or the content would cover the
    // ridges or leave a gap.
    if ((m_dwStyle & CBRS_GRIPPER) && !(m_dwStyle & CBRS_FLOATING)) {
        if (horz)
            rect.left += qvp::bars::kGripperSpace;
        else
            rect.top += qvp::bars::kGripperSpace;
    }
}

void CControlBar::DoPaint(CDC* dc) {
    CRect rect;
    GetClientRect(&rect);
    // Borders come first: with BF_ADJUST, DrawEdge shrinks rect to the inside of what it drew, and
    // the gripper is then placed within that.
    DrawBorders(dc, rect);
    DrawGripper(dc, rect);
}

void CControlBar::DrawBorders(CDC* dc, CRect& rect) {
    UINT sides = 0;
    if (m_dwStyle & CBRS_BORDER_LEFT)
        sides |= BF_LEFT;
    if (m_dwStyle & CBRS_BORDER_TOP)
        sides |= BF_TOP;
    if (m_dwStyle & CBRS_BORDER_RIGHT)
        sides |= BF_RIGHT;
    if (m_dwStyle & CBRS_BORDER_BOTTOM)
        sides |= BF_BOTTOM;
    if (sides && !(m_dwStyle & CBRS_FLOATING))
        ::DrawEdge(dc->GetSafeHdc(), &rect, EDGE_ETCHED, sides | BF_ADJUST);
}

void CControlBar::DrawGripper(CDC* dc, const CRect& rect) {
    if (!(m_dwStyle & CBRS_GRIPPER) || (m_dwStyle & CBRS_FLOATING))
        return;
    bool horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    for (int i = 0; i < 2; ++i) {
        CRect g = horz ? CRect(rect.left + 2 + 3 * i, rect.top + 2, rect.left + 5 + 3 * i, rect.bottom - 2)
                       : CRect(rect.left + 2, rect.top + 2 + 3 * i, rect.right - 2, rect.top + 5 + 3 * i);
        ::DrawEdge(dc->GetSafeHdc(), &g, BDR_RAISEDINNER, BF_RECT);
    }
}

void CControlBar::OnBarStyleChange(DWORD, DWORD) {}

void CControlBar::DelayShow(BOOL show) {
    // The newest request replaces a pending one. If it asks for what the window already is, no
    // flag remains: hiding and then showing a visible bar before the next layout changes nothing.
    m_nStateFlags &= ~(delayHide | delayShow);
    bool visible = (GetStyle() & WS_VISIBLE) != 0;
    if (show && !visible)
        m_nStateFlags |= delayShow;
    else if (!show && visible)
        m_nStateFlags |= delayHide;
    if (m_pDockSite && m_pDockSite->m_hWnd)
        m_pDockSite->DelayRecalcLayout();
}

BOOL CControlBar::IsVisible() const {
    // A pending request counts as the answer, so layout code measures the bar by the state it is
    // about to have and not by the one still on screen.
    if (m_nStateFlags & delayShow)
        return TRUE;
    if (m_nStateFlags & delayHide)
        return FALSE;
    return (GetStyle() & WS_VISIBLE) != 0;
}

void CControlBar::RecalcDelayShow(AFX_SIZEPARENTPARAMS* layout) {
    // A query pass only measures, so it must leave the flags for the real pass. A null layout
    // means apply now, as ShowControlBar does when it is not delayed.
    if (!(m_nStateFlags & (delayHide | delayShow)) || !m_hWnd || (layout && layout->bQuery))
        return;
    bool show = (m_nStateFlags & delayShow) != 0;
    m_nStateFlags &= ~(delayHide | delayShow);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void CControlBar::SetBarStyle(DWORD style) {
    DWORD old = m_dwStyle;
    // The new style is stored before the notification, so an override of OnBarStyleChange sees it
    // in m_dwStyle and gets the old one as an argument.
    m_dwStyle = style & CBRS_ALL;
    if (old != m_dwStyle)
        OnBarStyleChange(old, m_dwStyle);
}

void CControlBar::EnableDocking(DWORD dock_style) {
    // Other bits are dropped. Zero turns dragging and double-click docking off, since DragBar and
    // the mouse handlers test this field first.
    m_dwDockStyle = dock_style & CBRS_ALIGN_ANY;
}

BOOL CControlBar::IsFloating() const {
    return m_pDockBar && m_pDockBar->m_bFloating;
}

CFrameWnd* CControlBar::GetDockingFrame() const {
    return m_pDockSite;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZEPARENT:
            return OnSizeParent(wparam, lparam);
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_DELETEITEM:
        case WM_COMPAREITEM: {
            // The tooltip of the bar's own control asks the control, which asks on up the chain.
            if (message == WM_NOTIFY) {
                const auto* nm = reinterpret_cast<const NMHDR*>(lparam);
                if (nm && nm->code == TTN_GETDISPINFO && dynamic_cast<CToolBar*>(this) &&
                    nm->hwndFrom == reinterpret_cast<HWND>(CWnd::DefWindowProc(TB_GETTOOLTIPS, 0, 0)))
                    return CWnd::DefWindowProc(message, wparam, lparam);
            }
            // What the bar's controls say goes to the frame, unless the bar's own map takes it.
            LRESULT result = 0;
            // The bar's own message map has the first say, then the dock site, then default
            // handling. The comparison with m_hWnd keeps a bar from sending the message to itself
            // without end.
            if (OnWndMsg(message, wparam, lparam, &result))
                return result;
            if (m_pDockSite && m_pDockSite->m_hWnd && m_pDockSite->m_hWnd != m_hWnd)
                return m_pDockSite->SendMessage(message, wparam, lparam);
            return CWnd::DefWindowProc(message, wparam, lparam);
        }
        default:
            return CWnd::WindowProc(message, wparam, lparam);
    }
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wparam, LPARAM) {
    // Hidden bars are skipped; their command states are brought up to date by an idle pass once
    // they are visible.
    if (IsWindowVisible() && m_pDockSite)
        OnUpdateCmdUI(m_pDockSite, static_cast<BOOL>(wparam));
    return 0;
}

void CControlBar::OnPaint() {
    CPaintDC dc(this);
    DoPaint(&dc);
}

BOOL CControlBar::OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    ::FillRect(dc->GetSafeHdc(), &r, GetSysColorBrush(COLOR_BTNFACE));
    return TRUE;
}

BOOL CControlBar::HitTestDragArea(CPoint) {
    return TRUE;
}

void CControlBar::OnLButtonDown(UINT flags, CPoint pt) {
    if (m_pDockBar && m_dwDockStyle && HitTestDragArea(pt)) {
        CPoint screen = pt;
        // The tracking loop compares the start with message positions in screen coordinates, so
        // the client point has to be converted first.
        ClientToScreen(&screen);
        qvp::bars::DragBar(this, screen);
        return;
    }
    CWnd::OnLButtonDown(flags, pt);
}

void CControlBar::OnLButtonDblClk(UINT flags, CPoint pt) {
    if (m_pDockBar && m_dwDockStyle && m_pDockSite && HitTestDragArea(pt)) {
        if (IsFloating()) {
            // Floating goes back to the remembered edge, or the top when none was recorded. A
            // remembered row of -1, or one past the last row, makes a new row at the end.
            CDockBar* dock = qvp::bars::EdgeDockBar(m_pDockSite, m_nLastDockId ? m_nLastDockId : AFX_IDW_DOCKBAR_TOP);
            if (dock)
                qvp::bars::MoveBarInto(m_pDockSite, this, dock, nullptr, m_nLastDockRow);
        } else {
            CRect r;
            GetWindowRect(&r);
            m_pDockSite->FloatControlBar(this, r.TopLeft(), m_dwStyle & CBRS_ALIGN_ANY);
        }
        return;
    }
    CWnd::OnLButtonDblClk(flags, pt);
}

void CControlBar::OnDestroy() {
    // Unlinks the bar from its dock bar and its frame while both pointers are still set. Clearing
    // them afterwards keeps the destructor from unregistering a second time and leaves no dead bar
    // for a later layout to walk over.
    if (m_pDockBar && m_pDockBar != this) {
        m_pDockBar->RemoveControlBar(this);
        m_pDockBar = nullptr;
    }
    if (m_pDockSite) {
        m_pDockSite->RemoveControlBar(this);
        m_pDockSite = nullptr;
    }
    CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy() {
    if (m_bAutoDelete)
        delete this;
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lparam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lparam);
    // Runs before the alignment test so that a pending show or hide takes effect for a bar without
    // alignment too, although such a bar takes no part in the layout.
    RecalcDelayShow(layout);
    DWORD style = m_dwStyle;
    if (!(style & CBRS_ALIGN_ANY) || !qvp::bars::BarShown(this))
        return 0;
    CRect avail(layout->rect);
    BOOL horz = (style & CBRS_ORIENT_HORZ) != 0;
    CSize size = (style & CBRS_SIZE_DYNAMIC)
                     ? CalcDynamicLayout(-1, (horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK) | (layout->bStretch ? LM_STRETCH : 0))
                     : CalcFixedLayout(layout->bStretch, horz);
    // Cuts the size to the room left, which also turns a stretched 32767 into the real width, and
    // never below zero when earlier bars have used everything up.
    size.cx = std::min<LONG>(size.cx, std::max<LONG>(avail.Width(), 0));
    size.cy = std::min<LONG>(size.cy, std::max<LONG>(avail.Height(), 0));
    CRect r = avail;
    // With 800 by 600 left, a stretched top bar 28 high gets (0, 0, 800, 28) and moves rect.top to
    // 28. A bottom bar 20 high after it gets y 580 to 600 and rect.bottom becomes 580. Bars asked
    // later share what remains, so the order of the calls decides who gets the corners.
    if (horz) {
        layout->sizeTotal.cy += size.cy;
        layout->sizeTotal.cx = std::max<LONG>(layout->sizeTotal.cx, size.cx);
        if (style & CBRS_ALIGN_TOP) {
            layout->rect.top += size.cy;
        } else {
            r.top = r.bottom - size.cy;
            layout->rect.bottom -= size.cy;
        }
    } else {
        layout->sizeTotal.cx += size.cx;
        layout->sizeTotal.cy = std::max<LONG>(layout->sizeTotal.cy, size.cy);
        if (style & CBRS_ALIGN_LEFT) {
            layout->rect.left += size.cx;
        } else {
            r.left = r.right - size.cx;
            layout->rect.right -= size.cx;
        }
    }
    r.right = r.left + size.cx;
    r.bottom = r.top + size.cy;
    AfxRepositionWindow(layout, m_hWnd, &r);
    return 0;
}

// ---- CDockBar ----

BOOL CDockBar::Create(CWnd* parent, DWORD style, UINT id) {
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
    if (!CreateBarWindow(cls, style | WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    // A dock bar whose parent is not itself a frame finds the nearest one above it, since
    // CreateBarWindow sets the dock site only for a direct frame parent.
    if (!m_pDockSite && parent)
        if (CWnd* frame = parent->GetParentFrame(); frame && frame->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            m_pDockSite = static_cast<CFrameWnd*>(frame);
    return TRUE;
}

int CDockBar::GetDockedCount() const {
    return static_cast<int>(std::count_if(m_arrBars.begin(), m_arrBars.end(), [](CControlBar* b) { return b != nullptr; }));
}

int CDockBar::FindBar(CControlBar* bar) const {
    auto it = std::find(m_arrBars.begin(), m_arrBars.end(), bar);
    // Null is rejected even though the search finds it, because the array holds nulls as row
    // separators. The index counts those separators, so the first bar is at 1.
    return it == m_arrBars.end() || !bar ? -1 : static_cast<int>(it - m_arrBars.begin());
}

int CDockBar::RowOf(CControlBar* bar) const {
    // Counts rows from 0 and includes hidden bars, so a row number does not change when bars are
    // shown or hidden.
    qvp::bars::BarRows rows = qvp::bars::RowsOf(m_arrBars);
    for (size_t r = 0; r < rows.size(); ++r)
        if (std::find(rows[r].begin(), rows[r].end(), bar) != rows[r].end())
            return static_cast<int>(r);
    return -1;
}

BOOL CDockBar::RemoveControlBar(CControlBar* bar) {
    int i = FindBar(bar);
    if (i < 0)
        return FALSE;
    // Goes through rows and back so the array keeps its form. A row left empty disappears and the
    // rows after it move up by one.
    qvp::bars::BarRows rows = qvp::bars::RowsOf(m_arrBars);
    for (auto& row : rows)
        row.erase(std::remove(row.begin(), row.end(), bar), row.end());
    m_arrBars = qvp::bars::ArrOf(rows);
    return TRUE;
}

void CDockBar::ReDockControlBar(CControlBar* bar, int row) {
    // The removal comes first, so `row` counts the rows as they are without the bar. With rows
    // {A}, {B}, {C}, putting A in row 1 joins it to C, because its own row is gone by then.
    RemoveControlBar(bar);
    qvp::bars::BarRows rows = qvp::bars::RowsOf(m_arrBars);
    if (row >= 0 && static_cast<size_t>(row) < rows.size())
        rows[static_cast<size_t>(row)].push_back(bar);
    else
        rows.push_back({bar});
    m_arrBars = qvp::bars::ArrOf(rows);
}

void CDockBar::DockControlBar(CControlBar* bar, const RECT* rect) {
    RemoveControlBar(bar);
    qvp::bars::BarRows rows = qvp::bars::RowsOf(m_arrBars);
    // Without a drop point, without rows to compare with, or in a floating dock, the bar gets a
    // row of its own at the end.
    if (!rect || rows.empty() || m_bFloating) {
        rows.push_back({bar});
        m_arrBars = qvp::bars::ArrOf(rows);
        return;
    }
    BOOL horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    CPoint p(rect->left, rect->top);
    ScreenToClient(&p);
    // `across` runs over the rows and `along` runs within one, so the same code serves horizontal
    // and vertical docks.
    int across = horz ? p.y : p.x, along = horz ? p.x : p.y;
    // The row the drop lies across, by where the row's bars are now; outside them a new row.
    int target = -1;
    for (size_t r = 0; r < rows.size() && target < 0; ++r) {
        int lo = 32767, hi = -32767;
        for (CControlBar* b : rows[r]) {
            CRect br;
            b->GetWindowRect(&br);
            ScreenToClient(&br);
            lo = std::min<int>(lo, horz ? br.top : br.left);
            hi = std::max<int>(hi, horz ? br.bottom : br.right);
        }
        if (across >= lo && across < hi)
            target = static_cast<int>(r);
    }
    // A drop above or left of the dock makes a new first row; one that misses the rows otherwise
    // makes a new last row.
    if (target < 0) {
        if (across < 0)
            rows.insert(rows.begin(), {bar});
        else
            rows.push_back({bar});
    } else {
        auto& row = rows[static_cast<size_t>(target)];
        // Goes in front of the first bar whose centre lies beyond the drop. With centres at 50 and
        // 150, a drop at 120 lands between the two, and one at 160 goes to the end.
        auto at = std::find_if(row.begin(), row.end(), [&](CControlBar* b) {
            CRect br;
            b->GetWindowRect(&br);
            ScreenToClient(&br);
            return along < (horz ? br.CenterPoint().x : br.CenterPoint().y);
        });
        row.insert(at, bar);
    }
    m_arrBars = qvp::bars::ArrOf(rows);
}

CSize CDockBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize total(0, 0);
    // Lengths add up within a row and thicknesses across rows. A row of 200 by 26 and 150 by 28
    // above a row of 300 by 24 gives 350 by 52 in a horizontal dock. A row whose bars are all
    // hidden adds nothing.
    for (const auto& row : qvp::bars::RowsOf(m_arrBars)) {
        int length = 0, thickness = 0;
        for (CControlBar* b : row) {
            if (!qvp::bars::BarShown(b))
                continue;
            CSize s = qvp::bars::DockedSize(b, horz);
            length += horz ? s.cx : s.cy;
            thickness = std::max<int>(thickness, horz ? s.cy : s.cx);
        }
        if (horz) {
            total.cx = std::max<LONG>(total.cx, std::min(length, 32767));
            total.cy += thickness;
        } else {
            total.cy = std::max<LONG>(total.cy, std::min(length, 32767));
            total.cx += thickness;
        }
    }
    if (stretch) {
        if (horz)
            total.cx = 32767;
        else
            total.cy = 32767;
    }
    return total;
}

// Repeats the measuring of CalcFixedLayout, so both must treat hidden bars and row thickness
// alike, or the bars would not fit the size the dock bar was given.
void CDockBar::PlaceBars(const CRect& inside, BOOL horz) {
    int across = horz ? inside.top : inside.left;
    for (const auto& row : qvp::bars::RowsOf(m_arrBars)) {
        int along = horz ? inside.left : inside.top;
        int end = horz ? inside.right : inside.bottom;
        int thickness = 0;
        for (CControlBar* b : row) {
            if (!qvp::bars::BarShown(b))
                continue;
            CSize s = qvp::bars::DockedSize(b, horz);
            // A bar gets no more than the rest of its row: in a dock 300 long, bars of 200 and 150
            // end up 200 and 100 long, and one with no room left gets length 0.
            int len = std::min<int>(horz ? s.cx : s.cy, std::max(0, end - along));
            int thick = horz ? s.cy : s.cx;
            int at = along;
            // Such a bar keeps its present position and length along the row and takes only its
            // thickness from the measuring. The max further down keeps later bars from being
            // placed back over it.
            if (b->KeepsPlaceInRow()) {
                CRect now;
                b->GetWindowRect(&now);
                ScreenToClient(&now);
                at = horz ? now.left : now.top;
                len = horz ? now.Width() : now.Height();
            }
            CRect r = horz ? CRect(at, across, at + len, across + thick) : CRect(across, at, across + thick, at + len);
            AfxRepositionWindow(nullptr, b->m_hWnd, &r);
            along = std::max(along, at + len);
            thickness = std::max(thickness, thick);
        }
        across += thickness;
    }
}

LRESULT CDockBar::OnSizeParent(WPARAM wparam, LPARAM lparam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lparam);
    // The bars measure their row against where this dock bar is laid out now.
    if (!layout->bQuery) {
        // The layout rectangle and the pending shows must be settled before the base class
        // measures, since measuring a bar may depend on either.
        m_rectLayout = layout->rect;
        for (CControlBar* b : m_arrBars)
            if (b)
                b->RecalcDelayShow(layout);
    }
    LRESULT r = CControlBar::OnSizeParent(wparam, lparam);
    if (layout->bQuery)
        return r;
    // Read only now, after the base class has moved the dock bar, because the bars are placed
    // inside its new client area. A query pass has returned before this and moves none of them.
    CRect client;
    GetClientRect(&client);
    PlaceBars(client, (m_dwStyle & CBRS_ORIENT_HORZ) != 0);
    return r;
}

// The dock bar draws neither borders nor gripper; its bars do that themselves, and the space
// between them is filled by the background erase.
void CDockBar::DoPaint(CDC*) {}

// ---- CMiniDockFrameWnd ----

BOOL CMiniDockFrameWnd::Create(CFrameWnd* parent, DWORD style) {
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    m_pDockSite = parent;
    // It never takes the activation: the frame keeps it, and its active view the keys.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, cls, "",
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_BORDER, CRect(0, 0, 120, 60), parent, 0))
        return FALSE;
    if (!m_wndDockBar.Create(this, (style & CBRS_ALIGN_ANY) | WS_CHILD | WS_VISIBLE, AFX_IDW_DOCKBAR_FLOAT))
        return FALSE;
    // Set to the frame the mini frame serves, whatever the search in CDockBar::Create came to,
    // because the messages of the floating controls are passed on through it.
    m_wndDockBar.m_pDockSite = parent;
    qvp::AddIdleUpdateWindow(m_hWnd);  // its bars show their commands' states like docked ones
    return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout() {
    // The first bar alone decides the size, the caption and whether the window shows. An empty
    // mini frame is left as it is; MoveBarInto destroys it.
    CControlBar* bar = nullptr;
    for (CControlBar* b : m_wndDockBar.m_arrBars)
        if (b) {
            bar = b;
            break;
        }
    if (!bar)
        return;
    CSize size = (bar->m_dwStyle & CBRS_SIZE_DYNAMIC) ? bar->CalcDynamicLayout(bar->m_nMRUWidth, LM_HORZ | LM_MRUWIDTH)
                                                       : bar->CalcFixedLayout(FALSE, TRUE);
    size.cx = std::clamp<LONG>(size.cx, 20, 4000);
    size.cy = std::clamp<LONG>(size.cy, 10, 4000);
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Caption and borders, measured on the window itself. If the window is 126 by 86 around a
    // client area of 120 by 60, the extra is 6 and 26, and a bar of 200 by 30 gives a window of
    // 206 by 56.
    int extra_x = window.Width() - client.Width(), extra_y = window.Height() - client.Height();
    SetWindowText(bar->GetWindowText().c_str());
    SetWindowPos(nullptr, 0, 0, size.cx + extra_x, size.cy + extra_y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::MoveWindow(m_wndDockBar.m_hWnd, 0, 0, size.cx, size.cy, TRUE);
    ::MoveWindow(bar->m_hWnd, 0, 0, size.cx, size.cy, TRUE);
    // Follows the state of the bar, pending requests included. SW_SHOWNA shows the window without
    // activating it, so the frame keeps the focus.
    bool shown = qvp::bars::BarShown(bar);
    if (shown != (IsWindowVisible() != 0))
        ShowWindow(shown ? SW_SHOWNA : SW_HIDE);
}

void CMiniDockFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
}

LRESULT CMiniDockFrameWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Undoes the AddIdleUpdateWindow of Create while m_hWnd is still valid.
    if (message == WM_DESTROY)
        qvp::RemoveIdleUpdateWindow(m_hWnd);
    if (message == WM_MOUSEACTIVATE) {
        // A click on a floating bar activates the frame it serves, as a click on a docked one.
        if (m_pDockSite && m_pDockSite->m_hWnd && ::IsWindowVisible(m_pDockSite->m_hWnd))
            ::SetActiveWindow(m_pDockSite->m_hWnd);
        return MA_NOACTIVATE;
    }
    if (message == WM_NCLBUTTONDBLCLK && wparam == static_cast<WPARAM>(HTCAPTION)) {
        // Back to where the bar was docked last.
        for (CControlBar* b : m_wndDockBar.m_arrBars) {
            if (b && m_pDockSite) {
                CDockBar* dock = qvp::bars::EdgeDockBar(m_pDockSite, b->m_nLastDockId ? b->m_nLastDockId : AFX_IDW_DOCKBAR_TOP);
                if (dock)
                    qvp::bars::MoveBarInto(m_pDockSite, b, dock, nullptr, b->m_nLastDockRow);
                // Leaves at once, because moving the last bar out destroys this mini frame and
                // deletes the object together with the array being walked. Nothing of `this` may
                // be used after MoveBarInto.
                return 0;
            }
        }
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

void CMiniDockFrameWnd::OnNcLButtonDown(UINT hit, CPoint pt) {
    CControlBar* bar = nullptr;
    for (CControlBar* b : m_wndDockBar.m_arrBars)
        if (b) {
            bar = b;
            break;
        }
    // Hits other than the caption, and bars that may not dock, get the default handling, which
    // includes the ordinary window move.
    if (hit != HTCAPTION || !bar || !bar->m_dwDockStyle) {
        CWnd::OnNcLButtonDown(hit, pt);
        return;
    }
    // The caption drags the bar: onto a dock it docks, elsewhere the mini frame moves there.
    CRect window;
    GetWindowRect(&window);
    POINT drop;
    HWND self = m_hWnd;
    if (!qvp::bars::TrackBarDrag(self, pt, drop))
        return;
    if (CDockBar* dock = qvp::bars::DropTarget(bar, drop)) {
        RECT r{drop.x, drop.y, drop.x + 1, drop.y + 1};
        // Docking the only bar deletes this mini frame, so the method has to return without
        // touching a member again.
        m_pDockSite->DockControlBar(bar, dock, &r);
        return;
    }
    // Moves by the distance dragged: with the window at 100, the press at 110 and the drop at 210,
    // the new left edge is 200.
    SetWindowPos(nullptr, window.left + drop.x - pt.x, window.top + drop.y - pt.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMiniDockFrameWnd::OnClose() {
    // Closing hides the bars and destroys nothing. ShowControlBar without delay lays out the mini
    // frame again, which then hides because its first bar is hidden, and the bar can be shown
    // later in the same place.
    for (CControlBar* b : m_wndDockBar.m_arrBars)
        if (b && m_pDockSite)
            m_pDockSite->ShowControlBar(b, FALSE, FALSE);
}

void CMiniDockFrameWnd::PostNcDestroy() {
    // Mini frames are made with new in FloatControlBar and own themselves from the moment they
    // have a window.
    delete this;
}

// ---- The frame's docking ----

void CFrameWnd::AddControlBar(CControlBar* bar) {
    // Adding a bar twice has no effect; a duplicate would be written twice by SaveBarState.
    if (std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) == m_listControlBars.end())
        m_listControlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), bar), m_listControlBars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
    // Bars without a window have no id to compare and are skipped. The first match in the order of
    // registration is returned.
    for (CControlBar* bar : m_listControlBars)
        if (bar->m_hWnd && static_cast<UINT>(::GetDlgCtrlID(bar->m_hWnd)) == id)
            return bar;
    return nullptr;
}

void CFrameWnd::EnableDocking(DWORD dock_style) {
    for (size_t i = 0; i < std::size(qvp::bars::kEdgeDockBars); ++i) {
        // An edge that already has its dock bar is passed over, so the call may be repeated to add
        // further edges.
        if (!(dock_style & qvp::bars::kEdgeAligns[i]) || qvp::bars::EdgeDockBar(this, qvp::bars::kEdgeDockBars[i]))
            continue;
        auto* dock = new CDockBar;
        dock->m_bAutoDelete = TRUE;
        // A dock bar that got its window deletes itself when the window goes; one whose creation
        // failed has no such end and is deleted here.
        if (!dock->Create(this, qvp::bars::kEdgeAligns[i], qvp::bars::kEdgeDockBars[i]))
            delete dock;
    }
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dock_bar_id, const RECT* rect) {
    if (!bar || !bar->m_hWnd)
        return;
    CDockBar* dock = nullptr;
    if (dock_bar_id) {
        dock = qvp::bars::EdgeDockBar(this, dock_bar_id);
    } else {
        // Id 0 means any edge: the first one the bar allows and for which a dock bar exists, in
        // the order top, bottom, left, right. If none is found the bar stays where it is.
        for (size_t i = 0; i < std::size(qvp::bars::kEdgeDockBars) && !dock; ++i)
            if (bar->m_dwDockStyle & qvp::bars::kEdgeAligns[i])
                dock = qvp::bars::EdgeDockBar(this, qvp::bars::kEdgeDockBars[i]);
    }
    if (dock)
        DockControlBar(bar, dock, rect);
}

void CFrameWnd::DockControlBar(CControlBar* bar, CDockBar* dock_bar, const RECT* rect) {
    if (!bar || !bar->m_hWnd || !dock_bar || !dock_bar->m_hWnd)
        return;
    qvp::bars::MoveBarInto(this, bar, dock_bar, rect, -1);
}

void CFrameWnd::FloatControlBar(CControlBar* bar, CPoint point, DWORD style) {
    if (!bar || !bar->m_hWnd)
        return;
    // A bar already alone in a mini frame needs only its window moved. One that shares a mini
    // frame with others gets a new frame of its own.
    if (CMiniDockFrameWnd* mini = qvp::bars::MiniFrameOf(bar->m_pDockBar); mini && bar->m_pDockBar->GetDockedCount() == 1) {
        mini->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    auto* mini = new CMiniDockFrameWnd;
    if (!mini->Create(this, style ? style : CBRS_ALIGN_TOP)) {
        // If the window exists, for example because only the inner dock bar failed, destroying it
        // deletes the object through PostNcDestroy. Without a window that never comes, so the
        // object is deleted directly.
        if (mini->m_hWnd)
            mini->DestroyWindow();
        else
            delete mini;
        return;
    }
    mini->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    qvp::bars::MoveBarInto(this, bar, &mini->m_wndDockBar, nullptr, -1);
    mini->RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
    if (!bar || !bar->m_hWnd)
        return;
    // Only notes the wish and asks the frame for a later layout. In the delayed case the work ends
    // here, and the flags are applied when that layout reaches the bar.
    bar->DelayShow(show);
    CMiniDockFrameWnd* mini = qvp::bars::MiniFrameOf(bar->m_pDockBar);
    // A mini frame has no delayed layout of its own: a floating bar changes at once.
    if (delay && !mini)
        return;
    bar->RecalcDelayShow(nullptr);
    if (mini)
        mini->RecalcLayout();
    RecalcLayout();
}

// The bar state, in the application's profile: one section per bar, "<name>-Bar<n>", and
// "<name>-Summary" with their count. Without an application there is no profile to keep it in.
void CFrameWnd::SaveBarState(const char* profile_name) const {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    std::string name = profile_name ? profile_name : "";
    // Clears the sections of the previous save first: if 5 bars were saved then and 3 now,
    // sections 3 and 4 would otherwise stay behind. A null key deletes the whole section, and the
    // cap of 1000 bounds the loop when the stored count is absurd.
    int old_count = static_cast<int>(app->GetProfileInt((name + "-Summary").c_str(), "Bars", 0));
    for (int i = 0; i < old_count && i < 1000; ++i)
        app->WriteProfileString((name + "-Bar" + std::to_string(i)).c_str(), nullptr, nullptr);
    int n = 0;
    for (CControlBar* bar : m_listControlBars) {
        // Dock bars are left out because EnableDocking makes them anew. As n counts only the bars
        // written, the section numbers have no gaps.
        if (!bar->m_hWnd || bar->IsDockBar())
            continue;
        std::string section = name + "-Bar" + std::to_string(n++);
        auto put = [&](const char* key, long value) { app->WriteProfileInt(section.c_str(), key, static_cast<int>(value)); };
        put("BarID", ::GetDlgCtrlID(bar->m_hWnd));
        put("Visible", bar->IsWindowVisible() ? 1 : 0);
        put("Floating", bar->IsFloating() ? 1 : 0);
        put("MRUWidth", bar->m_nMRUWidth);
        if (bar->IsFloating()) {
            CRect r;
            ::GetWindowRect(::GetParent(bar->m_pDockBar->m_hWnd), &r);
            put("XPos", r.left);
            put("YPos", r.top);
            put("DockBarID", static_cast<long>(bar->m_nLastDockId));
            put("Row", bar->m_nLastDockRow);
        } else if (bar->m_pDockBar) {
            put("DockBarID", ::GetDlgCtrlID(bar->m_pDockBar->m_hWnd));
            put("Row", bar->m_pDockBar->RowOf(bar));
            put("Position", bar->m_pDockBar->FindBar(bar));
        }
    }
    app->WriteProfileInt((name + "-Summary").c_str(), "Bars", n);
}

void CFrameWnd::LoadBarState(const char* profile_name) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    std::string name = profile_name ? profile_name : "";
    int count = static_cast<int>(app->GetProfileInt((name + "-Summary").c_str(), "Bars", 0));
    struct Saved {
        CControlBar* bar;
        bool visible, floating;
        UINT dock;
        int row, position, x, y, mru;
    };
    std::vector<Saved> saved;
    for (int i = 0; i < count && i < 1000; ++i) {
        std::string section = name + "-Bar" + std::to_string(i);
        auto get = [&](const char* key, int def) {
            return static_cast<int>(app->GetProfileInt(section.c_str(), key, def));
        };
        CControlBar* bar = GetControlBar(static_cast<UINT>(get("BarID", 0)));
        // A saved bar is matched by its control id, so the bars must have been created before this
        // call; entries without a matching bar are ignored.
        if (!bar || bar->IsDockBar())
            continue;
        saved.push_back({bar, get("Visible", 1) != 0, get("Floating", 0) != 0, static_cast<UINT>(get("DockBarID", 0)),
                         get("Row", -1), get("Position", 0), get("XPos", 0), get("YPos", 0), get("MRUWidth", 32767)});
    }
    // Rows are rebuilt in order, so each bar finds the rows before its own already there.
    std::stable_sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) {
        // False sorts before true, so docked bars come before floating ones, then by dock, row and
        // place in the row. Position counts separators too, but within one row only its order
        // matters.
        return std::tie(a.floating, a.dock, a.row, a.position) < std::tie(b.floating, b.dock, b.row, b.position);
    });
    for (const Saved& s : saved) {
        // Set before the bar floats, since the mini frame's layout measures a dynamic bar with
        // this width.
        s.bar->m_nMRUWidth = s.mru;
        CDockBar* dock = s.dock ? qvp::bars::EdgeDockBar(this, s.dock) : nullptr;
        if (s.floating) {
            // Moving into a floating dock does not touch these two, so the values set here are
            // what a later double click uses.
            s.bar->m_nLastDockId = s.dock;
            s.bar->m_nLastDockRow = s.row;
            FloatControlBar(s.bar, CPoint(s.x, s.y), s.bar->m_dwStyle & CBRS_ALIGN_ANY);
        } else if (dock) {
            // Taken out of its array first, but m_pDockBar stays set so that MoveBarInto can still
            // find the old dock and destroy a mini frame left empty. A bar neither floating nor
            // given a known dock keeps its place.
            if (s.bar->m_pDockBar)
                s.bar->m_pDockBar->RemoveControlBar(s.bar);
            qvp::bars::MoveBarInto(this, s.bar, dock, nullptr, s.row);
        }
    }
    // Visibility is applied in a second pass, after the bars have their final docks, so that a
    // floating bar's own mini frame is shown or hidden with it.
    for (const Saved& s : saved)
        ShowControlBar(s.bar, s.visible, FALSE);
    RecalcLayout();
}


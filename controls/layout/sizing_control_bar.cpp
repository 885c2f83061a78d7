// The sizing control bar: edge hit tests and tracking, the row negotiation that shares a dock
// row's length between sizing bars, their alignment along the row, and the profile state.
#include "controls/layout/sizing_control_bar.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/afx/halftone_brush.h"
#include "platform/afx/win_app.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/system_parameters.h"

// Lets docked bars be resized by their edges and makes the sizing bars of a dock row share its
// length. In a layout pass CalcDynamicLayout marks the bar, then CalcFixedLayout has the row's
// first visible sizing bar negotiate and align the row, writing into the other bars' sizes. The
// mouse path runs from OnNcHitTest through StartTracking and OnTrackUpdateSize to StopTracking:
// sizes change during the drag, and the layout requested at the end applies them. Both paths rely
// on the cached m_nDockBarID, which RefreshDockBarID must renew after a change of parent.
IMPLEMENT_DYNAMIC(CSSizingControlBar, CControlBar)

namespace {

// The ids of the four docked sides are consecutive (top, left, right, bottom), so a range test is
// enough. The id of a floating dock bar lies just past the range, and 0 (no parent) lies below it.
bool SizingBarDockedId(UINT id) {
    return id >= AFX_IDW_DOCKBAR_TOP && id <= AFX_IDW_DOCKBAR_BOTTOM;
}

// Null for a null bar and for bars of another kind, so callers can walk a mixed row and test the
// result.
CSSizingControlBar* AsSizingBar(CControlBar* bar) {
    return bar && bar->IsKindOf(RUNTIME_CLASS(CSSizingControlBar)) ? static_cast<CSSizingControlBar*>(bar) : nullptr;
}

// The profile section of a bar's sizes.
std::string SizingBarSection(const char* profile, int id) {
    // For example, profile "Main" and id 100 give "Main-SCBar-100". Bars with the same id under
    // one profile would share a section, so ids must differ.
    return std::string(profile ? profile : "") + "-SCBar-" + std::to_string(id);
}

// Calls `act` on every sizing bar of the frame, from a copy of its list.
template <typename Act>
void ForEachSizingBar(CFrameWnd* frame, Act act) {
    if (!frame)
        return;
    // The copy keeps the loop valid if `act` changes the frame's list. It still holds the old
    // pointers, so `act` must not delete a bar that is yet to be visited.
    const std::vector<CControlBar*> bars = frame->m_listControlBars;
    for (CControlBar* bar : bars)
        if (CSSizingControlBar* sizing = AsSizingBar(bar))
            act(sizing);
}

BOOL SizingBarDragFullWindows() {
    // Preset, so that a failed query leaves TRUE as the answer.
    BOOL full = TRUE;
    SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    return full;
}

}  // namespace

CSSizingControlBar::CSSizingControlBar() = default;
CSSizingControlBar::~CSSizingControlBar() = default;

BOOL CSSizingControlBar::Create(const char* title, CWnd* parent, CSize size, BOOL, UINT id, DWORD style) {
    // One size seeds all three states; they drift apart later through docking, dragging and
    // LoadState. The BOOL argument is ignored.
    m_szHorz = m_szVert = m_szFloat = size;
    return Create(title, parent, id, style);
}

BOOL CSSizingControlBar::Create(const char* title, CWnd* parent, UINT id, DWORD style) {
    // CS_DBLCLKS is required for OnLButtonDblClk: without it Windows sends a second button-down
    // instead of a double click.
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    // CreateBarWindow keeps the bar bits (CBRS_ALL) as the bar style and gives the rest to the window.
    if (!CreateBarWindow(cls, style | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id))
        return FALSE;
    SetWindowText(title ? title : "");
    return TRUE;
}

// ---- State in the profile ----

void CSSizingControlBar::LoadState(const char* profile) {
    // The window must exist already, because its control id is part of the section name. Without
    // an app or a window the sizes stay as they are.
    CWinApp* app = AfxGetApp();
    if (!app || !m_hWnd)
        return;
    const std::string section = SizingBarSection(profile, GetDlgCtrlID());
    auto load = [&](const char* key, LONG& value, LONG minimum) {
        // The current value is the default, so a missing key changes nothing apart from the lower
        // bound below. There is no upper bound here, and no layout is requested: the new sizes
        // count from the next layout on.
        value = static_cast<LONG>(app->GetProfileInt(section.c_str(), key, value));
        value = std::max(value, minimum);
    };
    load("sizeHorzCX", m_szHorz.cx, m_szMinHorz.cx);
    load("sizeHorzCY", m_szHorz.cy, m_szMinHorz.cy);
    load("sizeVertCX", m_szVert.cx, m_szMinVert.cx);
    load("sizeVertCY", m_szVert.cy, m_szMinVert.cy);
    load("sizeFloatCX", m_szFloat.cx, m_szMinFloat.cx);
    load("sizeFloatCY", m_szFloat.cy, m_szMinFloat.cy);
}

void CSSizingControlBar::SaveState(const char* profile) {
    CWinApp* app = AfxGetApp();
    if (!app || !m_hWnd)
        return;
    // Section and key names must match those in LoadState, or the saved sizes are not found again.
    const std::string section = SizingBarSection(profile, GetDlgCtrlID());
    app->WriteProfileInt(section.c_str(), "sizeHorzCX", m_szHorz.cx);
    app->WriteProfileInt(section.c_str(), "sizeHorzCY", m_szHorz.cy);
    app->WriteProfileInt(section.c_str(), "sizeVertCX", m_szVert.cx);
    app->WriteProfileInt(section.c_str(), "sizeVertCY", m_szVert.cy);
    app->WriteProfileInt(section.c_str(), "sizeFloatCX", m_szFloat.cx);
    app->WriteProfileInt(section.c_str(), "sizeFloatCY", m_szFloat.cy);
}

void CSSizingControlBar::GlobalLoadState(CFrameWnd* frame, const char* profile) {
    ForEachSizingBar(frame, [profile](CSSizingControlBar* bar) { bar->LoadState(profile); });
}

void CSSizingControlBar::GlobalSaveState(CFrameWnd* frame, const char* profile) {
    ForEachSizingBar(frame, [profile](CSSizingControlBar* bar) { bar->SaveState(profile); });
}

// ---- Where the bar is ----

void CSSizingControlBar::RefreshDockBarID() {
    // The dock bar is the parent window and its control id tells the side. The id is cached, so
    // the Is...Docked tests describe the parent as of the last call; layout, WM_NCCALCSIZE and
    // WM_WINDOWPOSCHANGING each refresh it first or on the way.
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    m_nDockBarID = parent ? static_cast<UINT>(::GetDlgCtrlID(parent)) : 0;
}

BOOL CSSizingControlBar::IsFloating() const {
    // Also TRUE before the bar has a parent, as the cached id is then 0.
    return !SizingBarDockedId(m_nDockBarID);
}

BOOL CSSizingControlBar::IsHorzDocked() const {
    return m_nDockBarID == AFX_IDW_DOCKBAR_TOP || m_nDockBarID == AFX_IDW_DOCKBAR_BOTTOM;
}

BOOL CSSizingControlBar::IsVertDocked() const {
    return m_nDockBarID == AFX_IDW_DOCKBAR_LEFT || m_nDockBarID == AFX_IDW_DOCKBAR_RIGHT;
}

BOOL CSSizingControlBar::IsSideTracking() const {
    // Tells a drag along the row, which trades length between neighbours, from a drag across it,
    // which changes the row's thickness. In a top dock bar HTRIGHT is a side drag and HTBOTTOM is
    // not. m_htEdge must be set before this is asked.
    return IsHorzDocked() ? (m_htEdge == HTLEFT || m_htEdge == HTRIGHT) : (m_htEdge == HTTOP || m_htEdge == HTBOTTOM);
}

UINT CSSizingControlBar::GetEdgeHTCode(int edge) const {
    // Fixes the order in which OnNcHitTest and OnNcPaint try the edges. The 0 for other indexes is
    // rejected by GetEdgeRect.
    switch (edge) {
        case 0:
            return HTLEFT;
        case 1:
            return HTTOP;
        case 2:
            return HTRIGHT;
        case 3:
            return HTBOTTOM;
        default:
            return 0;
    }
}

BOOL CSSizingControlBar::GetEdgeRect(CRect window, UINT edge, CRect& out) const {
    // Works in whatever coordinates `window` has: screen for hit tests and tracking,
    // window-relative for painting. `out` is overwritten even when the result is FALSE.
    out = window;
    if (m_dwSCBStyle & SCBS_SHOWEDGES)
        out.DeflateRect(1, 1);
    const BOOL horz = IsHorzDocked();
    switch (edge) {
        case HTLEFT:
            if (!(m_dwSCBStyle & SCBS_EDGELEFT))
                return FALSE;
            out.right = out.left + m_cxEdge;
            // In a horizontal row the left and right edges give up their ends, so the corners
            // belong to the top and bottom edges; otherwise it is the other way round. With window
            // (0, 0, 200, 100), shown edges and m_cxEdge = 5, the right edge is (194, 6, 199, 94).
            if (horz)
                out.DeflateRect(0, m_cxEdge);
            return TRUE;
        case HTRIGHT:
            if (!(m_dwSCBStyle & SCBS_EDGERIGHT))
                return FALSE;
            out.left = out.right - m_cxEdge;
            if (horz)
                out.DeflateRect(0, m_cxEdge);
            return TRUE;
        case HTTOP:
            if (!(m_dwSCBStyle & SCBS_EDGETOP))
                return FALSE;
            out.bottom = out.top + m_cxEdge;
            if (!horz)
                out.DeflateRect(m_cxEdge, 0);
            return TRUE;
        case HTBOTTOM:
            if (!(m_dwSCBStyle & SCBS_EDGEBOTTOM))
                return FALSE;
            out.top = out.bottom - m_cxEdge;
            if (!horz)
                out.DeflateRect(m_cxEdge, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

void CSSizingControlBar::GetRowInfo(int& first, int& last, int& this_index) const {
    // All three stay -1 when the bar has no dock bar or is not in its list; callers test the
    // third.
    first = last = this_index = -1;
    if (!m_pDockBar)
        return;
    const std::vector<CControlBar*>& arr = m_pDockBar->m_arrBars;
    const int count = static_cast<int>(arr.size());
    this_index = m_pDockBar->FindBar(const_cast<CSSizingControlBar*>(this));
    if (this_index < 0)
        return;
    // Null entries in m_arrBars separate the rows, so the row is the run of non-null entries
    // around this bar. In {null, A, B, null, C, null} bar B gets first 1, last 2 and index 2.
    first = this_index;
    while (first > 0 && arr[static_cast<size_t>(first - 1)])
        --first;
    last = this_index;
    while (last + 1 < count && arr[static_cast<size_t>(last + 1)])
        ++last;
}

void CSSizingControlBar::GetRowSizingBars(std::vector<CSSizingControlBar*>& bars) const {
    int this_index = -1;
    GetRowSizingBars(bars, this_index);
}

void CSSizingControlBar::GetRowSizingBars(std::vector<CSSizingControlBar*>& bars, int& this_index) const {
    bars.clear();
    // This index counts in `bars`, not in m_arrBars. It stays -1 when this bar is hidden, although
    // `bars` may still list its neighbours.
    this_index = -1;
    int first = 0, last = 0, here = 0;
    GetRowInfo(first, last, here);
    if (here < 0)
        return;
    for (int i = first; i <= last; ++i) {
        CSSizingControlBar* bar = AsSizingBar(m_pDockBar->m_arrBars[static_cast<size_t>(i)]);
        if (!bar || !bar->IsVisible())
            continue;
        if (bar == this)
            this_index = static_cast<int>(bars.size());
        bars.push_back(bar);
    }
}

// ---- Layout ----

CSize CSSizingControlBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    // Must come first: the IsFloating test below and AlignControlBars read the cached id.
    RefreshDockBarID();
    // 32767 stands for "as long as possible" along the row; only the thickness is the bar's own.
    if (stretch)
        return horz ? CSize(32767, m_szHorz.cy) : CSize(m_szVert.cx, 32767);

    // Delayed shows and hides of the row first, so that the negotiation sees the row as it will be.
    if (m_pDockBar) {
        int first = 0, last = 0, here = 0;
        GetRowInfo(first, last, here);
        for (int i = first; here >= 0 && i <= last; ++i)
            if (CSSizingControlBar* bar = AsSizingBar(m_pDockBar->m_arrBars[static_cast<size_t>(i)]))
                bar->RecalcDelayShow(nullptr);
    }
    CRect avail;
    if (m_pDockBar)
        avail = m_pDockBar->m_rectLayout;
    // Falls back to the frame's client area while the dock bar has no layout rectangle yet.
    if (avail.IsRectEmpty() && m_pDockSite && m_pDockSite->m_hWnd)
        m_pDockSite->GetClientRect(&avail);
    // Neighbours overlap by 2 pixels, and NegotiateSpace counts each bar as its length minus 2. A
    // horizontal row starts at -2 and may overhang on the right as well, hence the 2 extra: for a
    // width of 400 it shares out 402.
    const int length = horz ? avail.Width() + 2 : avail.Height() - 2;

    // m_bParentSizing limits the negotiation to layouts that came through CalcDynamicLayout with
    // length -1. The first bar acts for the whole row; the others return the sizes it wrote into
    // them.
    if (IsVisible() && !IsFloating() && m_bParentSizing) {
        std::vector<CSSizingControlBar*> bars;
        GetRowSizingBars(bars);
        if (!bars.empty() && bars.front() == this && NegotiateSpace(length, horz))
            AlignControlBars();
    }
    // Used up by this call, so a later direct call just reports the size.
    m_bParentSizing = FALSE;
    CSize size = horz ? m_szHorz : m_szVert;
    const CSize& minimum = horz ? m_szMinHorz : m_szMinVert;
    size.cx = std::max(size.cx, minimum.cx);
    size.cy = std::max(size.cy, minimum.cy);
    return size;
}

CSize CSSizingControlBar::CalcDynamicLayout(int length, DWORD mode) {
    if (mode & (LM_HORZDOCK | LM_VERTDOCK)) {
        // Length -1 is a plain layout request rather than a drag to a given length; the flag
        // allows the next CalcFixedLayout to negotiate the row.
        if (length == -1)
            m_bParentSizing = TRUE;
        return CControlBar::CalcDynamicLayout(length, mode);
    }
    // Only a resize in progress changes the floating size; requests for the last used or final
    // size get the stored one. LM_LENGTHY says that `length` is a height.
    if (!(mode & (LM_MRUWIDTH | LM_COMMIT))) {
        if (mode & LM_LENGTHY)
            m_szFloat.cy = length;
        else
            m_szFloat.cx = length;
    }
    m_szFloat.cx = std::max(m_szFloat.cx, m_szMinFloat.cx);
    m_szFloat.cy = std::max(m_szFloat.cy, m_szMinFloat.cy);
    return m_szFloat;
}

// Fits the row of this bar into `total`. Returns FALSE when this bar was pushed to a new row, so
// that the caller skips the alignment and waits for the layout requested here. It may insert row
// breaks into m_arrBars, which makes indexes taken earlier stale.
BOOL CSSizingControlBar::NegotiateSpace(int total, BOOL horz) {
    int first = 0, last = 0, here = 0;
    GetRowInfo(first, last, here);
    if (here < 0)
        return FALSE;
    std::vector<CControlBar*>& arr = m_pDockBar->m_arrBars;
    // length_min starts at 2 because n overlapping bars cover the sum of (length - 2) plus 2.
    // length_avail is what the bars of other kinds leave for the sizing bars.
    int length_min = 2, length_avail = total, length_actual = 0, thickness = 0;
    for (int i = first; i <= last; ++i) {
        CControlBar* bar = arr[static_cast<size_t>(i)];
        if (!bar || !bar->IsVisible())
            continue;
        CSSizingControlBar* sizing = AsSizingBar(bar);
        if (sizing) {
            // Sizing bars count with their minimum, as they can shrink that far. Other bars have a
            // fixed size and count as they stand on the screen.
            length_min += sizing->RowMinLength(horz) - 2;
        } else {
            CRect r;
            bar->GetWindowRect(&r);
            const int taken = (horz ? r.Width() : r.Height()) - 2;
            length_min += taken;
            length_avail -= taken;
        }
        if (length_min > total) {
            if (i < here) {
                // The bars so far already fill the row: this bar starts the next one.
                arr.insert(arr.begin() + i + 1, nullptr);
                if (m_pDockSite)
                    m_pDockSite->DelayRecalcLayout();
                return FALSE;
            }
            if (i == here) {
                // Not even this bar's minimum fits: it takes the minimum and keeps its place,
                // without a further break.
                RowLengthRef(horz) = RowMinLength(horz);
                return TRUE;
            }
            // A bar after this one no longer fits. The break goes in front of it, and the rest of
            // the row is shared out now without it.
            arr.insert(arr.begin() + i, nullptr);
            if (m_pDockSite)
                m_pDockSite->DelayRecalcLayout();
            break;
        }
        if (sizing) {
            length_actual += sizing->RowLength(horz) - 2;
            thickness = std::max(thickness, horz ? sizing->m_szHorz.cy : sizing->m_szVert.cx);
        }
    }

    // Collected after the loop, because a break inserted there may have shortened the row.
    std::vector<CSSizingControlBar*> bars;
    GetRowSizingBars(bars);
    if (bars.empty())
        return TRUE;
    // Positive: room to hand out; negative: length to take back. Two bars of 150 in a total of 402
    // count 148 each, so delta is 106 and each grows to 203.
    int delta = length_avail - length_actual;
    if (bars.size() == 1) {
        // A lone bar takes the whole difference, even below its minimum; CalcFixedLayout raises
        // the size it returns.
        bars.front()->RowLengthRef(horz) += delta;
        bars.front()->m_bKeepSize = FALSE;
        return TRUE;
    }
    // The thickest bar sets the thickness for the row.
    for (CSSizingControlBar* bar : bars)
        bar->ThicknessRef(horz) = thickness;
    // One pixel at a time, bar after bar, so that the bars share the difference evenly. At least
    // one pass: a row that already fits still ends every bar's wish to keep its size.
    bool keep_flags_cleared = false;
    do {
        const int before = delta;
        for (CSSizingControlBar* bar : bars) {
            if (delta == 0)
                break;
            // Bars that were just shown keep their size while the others can still absorb the
            // difference.
            if (bar->m_bKeepSize)
                continue;
            if (delta < 0 && bar->RowLength(horz) <= bar->RowMinLength(horz))
                continue;
            const int step = delta > 0 ? 1 : -1;
            bar->RowLengthRef(horz) += step;
            delta -= step;
        }
        if (delta == before || delta == 0) {
            // Every bar at its minimum and none keeping its size: the row cannot shrink further.
            if (delta == before && keep_flags_cleared)
                break;
            // A pass without progress lifts the keep flags once, so the next pass may use the bars
            // held back so far. A second pass without progress ends the loop with delta still not
            // 0.
            for (CSSizingControlBar* bar : bars)
                bar->m_bKeepSize = FALSE;
            keep_flags_cleared = true;
        }
    } while (delta != 0);
    return TRUE;
}

// Moves the row's visible bars, of either kind, end to end with a 2-pixel overlap. Expects the
// sizes NegotiateSpace has settled and a current m_nDockBarID.
void CSSizingControlBar::AlignControlBars() {
    int first = 0, last = 0, here = 0;
    GetRowInfo(first, last, here);
    if (here < 0)
        return;
    const BOOL horz = IsHorzDocked();
    bool moved = false;
    int pos = horz ? -2 : 0;
    for (int i = first; i <= last; ++i) {
        CControlBar* bar = m_pDockBar->m_arrBars[static_cast<size_t>(i)];
        if (!bar || !bar->IsVisible())
            continue;
        CRect now;
        bar->GetWindowRect(&now);
        m_pDockBar->ScreenToClient(&now);
        // Sizing bars take their negotiated size; other bars keep the size they have and are only
        // shifted.
        CRect r = now;
        if (CSSizingControlBar* sizing = AsSizingBar(bar))
            r = CRect(r.TopLeft(), horz ? sizing->m_szHorz : sizing->m_szVert);
        // Both directions start at -2. Two horizontal bars 203 wide are put at -2 and 199, so the
        // row ends at 402.
        const int target = horz ? pos : pos - 2;
        if (horz)
            r.OffsetRect(target - r.left, 0);
        else
            r.OffsetRect(0, target - r.top);
        // Only real changes move a window and ask for a new layout; asking every time would keep
        // the frame laying out again and again.
        if (r != now) {
            bar->MoveWindow(r.left, r.top, r.Width(), r.Height());
            moved = true;
        }
        pos += (horz ? r.Width() : r.Height()) - 2;
    }
    if (moved && m_pDockSite)
        m_pDockSite->DelayRecalcLayout();
}

// ---- Edge tracking ----

void CSSizingControlBar::StartTracking(UINT hit_test, CPoint screen) {
    SetCapture();
    // Pending paints are done before the tracker is inverted onto the screen; a paint between two
    // inversions would leave traces of it.
    if (!m_bDragShowContent)
        RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Set before GetEdgeRect, IsSideTracking and the first inversion, all of which depend on it or
    // on m_bTracking.
    m_htEdge = hit_test;
    m_bTracking = TRUE;
    const bool across_x = hit_test == HTLEFT || hit_test == HTRIGHT;
    m_nTrackPosOld = across_x ? screen.x : screen.y;
    CRect window, edge;
    GetWindowRect(&window);
    GetEdgeRect(window, m_htEdge, edge);
    // The distance from the edge's middle to the mouse, kept during the drag so that the tracker
    // does not jump. With an edge from 194 to 199 and a press at 198 it is 198 - 196 = 2.
    m_nTrackEdgeOfs = m_nTrackPosOld - (across_x ? (edge.left + edge.right) / 2 : (edge.top + edge.bottom) / 2);
    m_nTrackPosMin = m_nTrackPosMax = m_nTrackPosOld;

    const BOOL horz = IsHorzDocked();
    std::vector<CSSizingControlBar*> bars;
    int this_index = -1;
    GetRowSizingBars(bars, this_index);
    if (IsSideTracking()) {
        // Index of the first bar beyond the dragged edge. Bars before it can give way to a move
        // left or up, the others to a move right or down. With spare lengths 50 and 30 on the two
        // sides and a press at 200, the mouse is held between 150 and 230.
        const int grow = this_index + ((m_htEdge == HTRIGHT || m_htEdge == HTBOTTOM) ? 1 : 0);
        for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
            CSSizingControlBar* bar = bars[static_cast<size_t>(i)];
            const int excess = bar->RowLength(horz) - bar->RowMinLength(horz);
            if (i < grow)
                m_nTrackPosMin -= excess;
            else
                m_nTrackPosMax += excess;
        }
    } else {
        // The row has one thickness, so the largest minimum among its bars limits the shrinking.
        int min_thickness = MinThickness(horz);
        for (CSSizingControlBar* bar : bars)
            min_thickness = std::max(min_thickness, bar->MinThickness(horz));
        const int excess = ThicknessRef(horz) - min_thickness;
        CRect left_over;
        // reposQuery computes the room the docked bars leave to the frame's main pane without
        // moving a window. The row can grow into that room.
        if (m_pDockSite && m_pDockSite->m_hWnd)
            m_pDockSite->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &left_over, nullptr, TRUE);
        const int free_room = (horz ? left_over.Height() : left_over.Width()) - 2;
        if (m_htEdge == HTTOP || m_htEdge == HTLEFT) {
            m_nTrackPosMin -= free_room;
            m_nTrackPosMax += excess;
        } else {
            m_nTrackPosMin -= excess;
            m_nTrackPosMax += free_room;
        }
    }
    // Draws the tracker for the first time. From here on each position change inverts it away and
    // draws it again.
    OnTrackInvertTracker();
}

void CSSizingControlBar::StopTracking() {
    // Erases the tracker; this must happen while m_bTracking is still set, as the drawing does
    // nothing without it.
    OnTrackInvertTracker();
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise enter StopTracking
    // again through OnCaptureChanged.
    m_bTracking = FALSE;
    if (::GetCapture() == m_hWnd)
        ReleaseCapture();
    if (m_pDockSite && m_pDockSite->m_hWnd)
        m_pDockSite->DelayRecalcLayout();
}

void CSSizingControlBar::OnTrackUpdateSize(CPoint& screen) {
    const bool across_x = m_htEdge == HTLEFT || m_htEdge == HTRIGHT;
    const int pos = std::clamp<int>(across_x ? screen.x : screen.y, m_nTrackPosMin, m_nTrackPosMax);
    // Relative to the last position handled, not to the start of the drag, because the sizes
    // already contain the earlier moves.
    const int delta = pos - m_nTrackPosOld;
    if (delta == 0)
        return;
    // Erases at the old position, so it has to precede the change of m_nTrackPosOld.
    OnTrackInvertTracker();
    m_nTrackPosOld = pos;

    const BOOL horz = IsHorzDocked();
    CSize size = horz ? m_szHorz : m_szVert;
    switch (m_htEdge) {
        case HTLEFT:
            size.cx -= delta;
            break;
        case HTTOP:
            size.cy -= delta;
            break;
        case HTRIGHT:
            size.cx += delta;
            break;
        case HTBOTTOM:
            size.cy += delta;
            break;
        default:
            break;
    }
    std::vector<CSSizingControlBar*> bars;
    int this_index = -1;
    GetRowSizingBars(bars, this_index);
    if (!IsSideTracking()) {
        // A drag across the row gives the new thickness to every visible sizing bar in it.
        for (CSSizingControlBar* bar : bars)
            bar->ThicknessRef(horz) = horz ? size.cy : size.cx;
    } else if (this_index >= 0) {
        const bool edge_before = m_htEdge == HTLEFT || m_htEdge == HTTOP;
        // Dragging into this bar grows the neighbour on the edge's side instead.
        const bool into_this = edge_before ? delta > 0 : delta < 0;
        const int grow = into_this ? this_index + (edge_before ? -1 : 1) : this_index;
        // The bars that pay lie on the other side of the edge from the one that grows. Right edge
        // of bar 0 moved by +40: bar 0 grows by 40, and if bar 1 can spare 30, bar 2 gives the
        // last 10.
        const bool shrink_before = edge_before != into_this;
        const int count = static_cast<int>(bars.size());
        if (grow >= 0 && grow < count) {
            int left = std::abs(delta);
            bars[static_cast<size_t>(grow)]->RowLengthRef(horz) += left;
            for (int i = grow + (shrink_before ? -1 : 1); left > 0 && i >= 0 && i < count; i += shrink_before ? -1 : 1) {
                CSSizingControlBar* bar = bars[static_cast<size_t>(i)];
                // Nearest bar first, each down to its minimum. The limits from StartTracking keep
                // the move within what these bars can give, so the row's total length stays the
                // same.
                const int take = std::min(left, bar->RowLength(horz) - bar->RowMinLength(horz));
                if (take > 0) {
                    bar->RowLengthRef(horz) -= take;
                    left -= take;
                }
            }
        }
    }
    OnTrackInvertTracker();
}

// Inverts a halftone strip, so a second call with the same state restores the screen. Calls
// therefore have to come in pairs with m_nTrackPosOld and the edge unchanged between them.
void CSSizingControlBar::OnTrackInvertTracker() {
    if (!m_bTracking || !m_pDockSite || !m_pDockSite->m_hWnd)
        return;
    const BOOL horz = IsHorzDocked();
    const bool across_x = m_htEdge == HTLEFT || m_htEdge == HTRIGHT;
    CRect window, tracker;
    GetWindowRect(&window);
    if (!GetEdgeRect(window, m_htEdge, tracker))
        return;
    // A drag across the row resizes all of it, so the strip runs along the whole dock bar.
    if (!IsSideTracking() && m_pDockBar) {
        CRect dock;
        m_pDockBar->GetWindowRect(&dock);
        if (horz) {
            tracker.left = dock.left + 1;
            tracker.right = dock.right - 1;
        } else {
            tracker.top = dock.top + 1;
            tracker.bottom = dock.bottom - 1;
        }
    }
    if (across_x)
        tracker.OffsetRect(m_nTrackPosOld - m_nTrackEdgeOfs - (tracker.left + tracker.right) / 2, 0);
    else
        tracker.OffsetRect(0, m_nTrackPosOld - m_nTrackEdgeOfs - (tracker.top + tracker.bottom) / 2);
    // A window DC has its origin at the corner of the frame's window, so the screen rectangle is
    // shifted by that corner.
    CRect frame;
    m_pDockSite->GetWindowRect(&frame);
    tracker.OffsetRect(-frame.left, -frame.top);
    CWindowDC dc(m_pDockSite);
    CBrush* old = dc.SelectObject(AfxGetHalftoneBrush());
    dc.PatBlt(tracker.left, tracker.top, tracker.Width(), tracker.Height(), PATINVERT);
    dc.SelectObject(old);
}

// ---- Non-client area ----

void CSSizingControlBar::NcCalcClient(RECT* rect, UINT dock_bar_id) {
    CRect r(*rect);
    // Room for the gripper and border, in addition to the edges below. A lone bar of (0, 0, 200,
    // 100) docked at the top, with shown edges and m_cxEdge = 5, gets the client area (2, 3, 197,
    // 92).
    r.top += 3;
    if (SizingBarDockedId(dock_bar_id)) {
        r.left += 2;
        r.right -= 3;
        r.bottom -= 3;
    } else {
        r.right -= 1;
        r.bottom -= 1;
    }
    // The edge towards the frame's interior sizes the bar's thickness.
    switch (dock_bar_id) {
        case AFX_IDW_DOCKBAR_TOP:
            m_dwSCBStyle |= SCBS_EDGEBOTTOM;
            break;
        case AFX_IDW_DOCKBAR_BOTTOM:
            m_dwSCBStyle |= SCBS_EDGETOP;
            break;
        case AFX_IDW_DOCKBAR_LEFT:
            m_dwSCBStyle |= SCBS_EDGERIGHT;
            break;
        case AFX_IDW_DOCKBAR_RIGHT:
            m_dwSCBStyle |= SCBS_EDGELEFT;
            break;
        default:
            break;
    }
    // Without SCBS_SHOWEDGES the edge bits still serve hit tests, but take no extra room.
    if (m_dwSCBStyle & SCBS_SHOWEDGES) {
        if (m_dwSCBStyle & SCBS_EDGELEFT)
            r.left += m_cxEdge;
        if (m_dwSCBStyle & SCBS_EDGERIGHT)
            r.right -= m_cxEdge;
        if (m_dwSCBStyle & SCBS_EDGETOP)
            r.top += m_cxEdge;
        if (m_dwSCBStyle & SCBS_EDGEBOTTOM)
            r.bottom -= m_cxEdge;
    }
    // A very small or empty window would give a negative size; it gets an empty client area
    // instead.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    *rect = r;
}

void CSSizingControlBar::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
    RefreshDockBarID();
    // The edges are rebuilt from scratch, since the bar may have changed sides or lost a
    // neighbour. Edges towards neighbours are set here, the one for the thickness in NcCalcClient.
    m_dwSCBStyle &= ~SCBS_EDGEALL;
    if (!IsFloating()) {
        std::vector<CSSizingControlBar*> bars;
        int this_index = -1;
        GetRowSizingBars(bars, this_index);
        if (this_index >= 0) {
            // An edge along the row needs a visible sizing bar on its other side, as a drag there
            // trades length between the two.
            const bool has_before = this_index > 0;
            const bool has_after = this_index + 1 < static_cast<int>(bars.size());
            if (IsHorzDocked())
                m_dwSCBStyle |= (has_before ? SCBS_EDGELEFT : 0) | (has_after ? SCBS_EDGERIGHT : 0);
            else
                m_dwSCBStyle |= (has_before ? SCBS_EDGETOP : 0) | (has_after ? SCBS_EDGEBOTTOM : 0);
        }
    }
    NcCalcClient(&params->rgrc[0], m_nDockBarID);
}

void CSSizingControlBar::OnNcPaint() {
    CWindowDC dc(this);
    CRect bar, client;
    GetWindowRect(&bar);
    GetClientRect(&client);
    ClientToScreen(&client);
    // Both rectangles become relative to the window's corner. The client area goes first, because
    // the next line sets the corner in `bar` to 0.
    client.OffsetRect(-bar.left, -bar.top);
    bar.OffsetRect(-bar.left, -bar.top);

    // Painted off screen and copied in one go, which avoids flicker.
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, bar.Width(), bar.Height());
    CBitmap* old_bitmap = mem.SelectObject(&bitmap);

    CRect draw = bar;
    DrawBorders(&mem, draw);
    mem.FillRect(&draw, CBrush::FromHandle(GetSysColorBrush(COLOR_BTNFACE)));
    if (m_dwSCBStyle & SCBS_SHOWEDGES) {
        for (int i = 0; i < 4; ++i) {
            CRect edge;
            if (GetEdgeRect(bar, GetEdgeHTCode(i), edge))
                mem.Draw3dRect(&edge, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        }
    }
    NcPaintBorder(&mem, client);
    NcPaintGripper(&mem, client);

    // Keeps the copy off the client area, which belongs to the bar's children.
    dc.ExcludeClipRect(&client);
    dc.BitBlt(0, 0, bar.Width(), bar.Height(), &mem, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is selected into a DC, and `bitmap` is destroyed before
    // `mem`.
    mem.SelectObject(old_bitmap);
}

void CSSizingControlBar::NcPaintBorder(CDC* dc, CRect client) {
    if (IsFloating())
        return;
    // Puts the one-pixel frame just outside the client area, with a gap of one pixel.
    client.InflateRect(2, 2);
    dc->FrameRect(&client, CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))));
}

LRESULT CSSizingControlBar::OnNcHitTest(CPoint pt) {
    if (IsFloating())
        return HTCLIENT;
    CRect window;
    GetWindowRect(&window);
    for (int i = 0; i < 4; ++i) {
        const UINT code = GetEdgeHTCode(i);
        CRect edge;
        if (GetEdgeRect(window, code, edge) && edge.PtInRect(pt))
            return static_cast<LRESULT>(code);
    }
    // The rest of the border counts as client area, so a press on it arrives at OnLButtonDown and
    // can start the framework's drag.
    return HTCLIENT;
}

// ---- Mouse ----

void CSSizingControlBar::OnNcLButtonDown(UINT hit, CPoint pt) {
    // The range covers the corner codes too, but OnNcHitTest reports just the four sides. The
    // point is in screen coordinates, as StartTracking expects.
    if (!m_bTracking && !IsFloating() && hit >= static_cast<UINT>(HTLEFT) && hit <= static_cast<UINT>(HTBOTTOMRIGHT)) {
        StartTracking(hit, pt);
        return;
    }
    CControlBar::OnNcLButtonDown(hit, pt);
}

void CSSizingControlBar::OnLButtonDown(UINT flags, CPoint pt) {
    if (m_pDockBar)
        CControlBar::OnLButtonDown(flags, pt);  // the framework's drag of the bar
    else
        CWnd::OnLButtonDown(flags, pt);
}

void CSSizingControlBar::OnLButtonDblClk(UINT flags, CPoint pt) {
    if (m_pDockBar)
        CControlBar::OnLButtonDblClk(flags, pt);  // docks a floating bar, floats a docked one
    else
        CWnd::OnLButtonDblClk(flags, pt);
}

void CSSizingControlBar::OnLButtonUp(UINT flags, CPoint pt) {
    if (m_bTracking)
        StopTracking();
    else
        CControlBar::OnLButtonUp(flags, pt);
}

void CSSizingControlBar::OnRButtonDown(UINT flags, CPoint pt) {
    // The right button ends a drag as well. It keeps the sizes reached so far rather than
    // restoring the old ones.
    if (m_bTracking)
        StopTracking();
    else
        CControlBar::OnRButtonDown(flags, pt);
}

void CSSizingControlBar::OnMouseMove(UINT flags, CPoint pt) {
    if (m_bTracking) {
        CPoint screen = pt;
        // Client coordinates here, while the tracking positions are kept in screen coordinates.
        ClientToScreen(&screen);
        OnTrackUpdateSize(screen);
    }
    CControlBar::OnMouseMove(flags, pt);
}

void CSSizingControlBar::OnCaptureChanged(CWnd* wnd) {
    // Another window took the mouse, so no button-up will come: the drag ends here and the tracker
    // is erased.
    if (m_bTracking && (!wnd || wnd->m_hWnd != m_hWnd))
        StopTracking();
    CControlBar::OnCaptureChanged(wnd);
}

// ---- Other messages ----

int CSSizingControlBar::OnCreate(CREATESTRUCT* cs) {
    if (CControlBar::OnCreate(cs) == -1)
        return -1;
    // Cached for StartTracking; OnSettingChange renews it when the user changes the system
    // setting.
    m_bDragShowContent = SizingBarDragFullWindows();
    return 0;
}

void CSSizingControlBar::OnSettingChange(UINT flags, const char* section) {
    CControlBar::OnSettingChange(flags, section);
    m_bDragShowContent = SizingBarDragFullWindows();
}

void CSSizingControlBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    if (!(m_dwSCBStyle & SCBS_SIZECHILD))
        return;
    // Only the first child in the z-order is stretched over the client area; without a child
    // nothing happens.
    if (HWND child = ::GetWindow(m_hWnd, GW_CHILD)) {
        CRect client;
        GetClientRect(&client);
        ::MoveWindow(child, client.left, client.top, client.Width(), client.Height(), TRUE);
    }
}

void CSSizingControlBar::OnPaint() {
    // Needed although nothing is drawn: it validates the update region, and without that Windows
    // would keep sending WM_PAINT.
    CPaintDC dc(this);  // the bar's children paint it all
}

LRESULT CSSizingControlBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
            // The row's edges may have changed with any move: the non-client area is recomputed.
            pos->flags |= SWP_FRAMECHANGED;
            LRESULT result = CControlBar::WindowProc(message, wparam, lparam);
            // After the base class, and before IsFloating, which reads the cached id.
            RefreshDockBarID();
            // A docked bar being shown keeps its size in the next negotiation, as long as its
            // neighbours can make the room.
            if (!IsFloating() && (pos->flags & SWP_SHOWWINDOW))
                m_bKeepSize = TRUE;
            return result;
        }
        case WM_SETTEXT: {
            LRESULT result = CControlBar::WindowProc(message, wparam, lparam);
            // While floating, the caption the user sees belongs to the mini frame, so the new text
            // is passed on to the dock bar and the mini frame is laid out again.
            if (m_pDockBar && m_pDockBar->m_bFloating && m_pDockBar->m_hWnd) {
                m_pDockBar->SetWindowText(reinterpret_cast<const char*>(lparam));
                CWnd* mini = CWnd::FromHandlePermanent(::GetParent(m_pDockBar->m_hWnd));
                if (mini && mini->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)))
                    static_cast<CMiniDockFrameWnd*>(mini)->RecalcLayout();
            }
            return result;
        }
        default:
            return CControlBar::WindowProc(message, wparam, lparam);
    }
}

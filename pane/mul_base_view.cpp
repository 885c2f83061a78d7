// The multi-symbol grid view: its cells and their views, the saved symbol list, paging, symbol
// changes and the wizard's reply, the mouse over the caption boxes, the study bar and empty cells.
#include "pane/mul_base_view.h"

#include <algorithm>
#include <memory>

#include "clientdata/session/qv_session.h"
#include "forms/forms_functions.h"
#include "include/qv_message.h"
#include "platform/afx/frame_wnd.h"
#include "platform/sys/profile.h"
#include "platform/ui/window.h"
#include "util/install_paths.h"
#include "util/message_records.h"
#include "util/profile_helpers.h"
#include "util/view_messages.h"

namespace {

constexpr const char* kSection = "CQVMulBaseView";
constexpr const char* kListKey = "SYMBOL_LIST";

// Both parts must be unset. ParseSymbolList makes exactly this value for an entry it cannot use,
// and the view treats it as an empty cell.
bool IsEmpty(const CSymbolInfo& symbol) {
    return symbol.service_id == 0 && symbol.symbol_id.empty();
}

bool SameSymbol(const CSymbolInfo& a, const CSymbolInfo& b) {
    return a.service_id == b.service_id && a.symbol_id == b.symbol_id;
}

// The user record's first int holds the grid's rows and its second the columns, whatever the
// fields are named.
int& ConfigRows() {
    return QV_GetUserConfig().multiViewCols;
}
int& ConfigColumns() {
    return QV_GetUserConfig().multiViewRows;
}

// The whole value: the list of a 16-cell grid can outgrow any fixed buffer.
std::string ReadWholeValue(const std::string& file) {
    std::vector<char> buffer(512);
    for (;;) {
        const uint32_t n = GetPrivateProfileString(kSection, kListKey, "", buffer.data(),
                                                   static_cast<uint32_t>(buffer.size()), file.c_str());
        // A value that does not fit is cut and reported as the buffer size minus 1, so 511 from a
        // 512-byte buffer may be incomplete and is read again with 1024. Any smaller result is the
        // whole value.
        if (n + 1 < buffer.size())
            return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

// ---- the grid's pure parts -----------------------------------------------------------------------

namespace mulgrid {

// Boxes are matched by index with m_periodBoxes in OnCaptionClick, so the order here decides what
// a click selects. A negative cycle stands for no period: it asks for the other view.
const std::vector<PeriodBox>& PeriodBoxes() {
    static const std::vector<PeriodBox> boxes = {
        {"分时", 40, -1}, {"1", 26, 6}, {"5", 26, 7},  {"15", 26, 8}, {"30", 26, 9}, {"60", 26, 10},
        {"日", 26, 0},    {"周", 26, 1}, {"月", 26, 2}, {"季", 26, 3}, {"年", 26, 5}};
    return boxes;
}

const std::vector<SizeBox>& SizeBoxes() {
    static const std::vector<SizeBox> boxes = {{"4", 2, 2}, {"6", 2, 3}, {"9", 3, 3}, {"16", 4, 4}};
    return boxes;
}

CRect StudyBarRect(const CRect& client) {
    return CRect(client.left, client.bottom - kStudyBarHeight, client.right, client.bottom);
}

// Cells run row by row, so cell k is column k % columns and row k / columns, the same numbering
// InitGrid uses. The last column and row take what the division leaves over: a width of 100 in 3
// columns gives 33, 33 and 34.
std::vector<CRect> CellRects(const CRect& area, int columns, int rows) {
    std::vector<CRect> cells;
    if (columns <= 0 || rows <= 0)
        return cells;
    const int w = area.Width() / columns;
    const int h = area.Height() / rows;
    for (int i = 0; i < rows; ++i) {
        const int top = area.top + i * h;
        const int bottom = i == rows - 1 ? area.bottom : top + h;
        for (int j = 0; j < columns; ++j) {
            const int left = area.left + j * w;
            const int right = j == columns - 1 ? area.right : left + w;
            cells.emplace_back(left, top, right, bottom);
        }
    }
    return cells;
}

// Each piece yields one entry, usable or not, because the position in the list is the cell's
// number. The text 1:ABC,0:0,300:X gives one symbol followed by two empty entries.
std::vector<CSymbolInfo> ParseSymbolList(const std::string& text) {
    std::vector<CSymbolInfo> list;
    for (const std::string& piece : QV_StringSplitWith(text, ",")) {
        const std::vector<std::string> parts = QV_StringSplitWith(piece, ":");
        CSymbolInfo symbol(0, "");
        if (parts.size() >= 2 && parts[0][0] != '0') {
            const long service = std::strtol(parts[0].c_str(), nullptr, 10);
            // A service the list cannot name stays empty rather than wrapping to another market.
            if (service >= 1 && service <= 255)
                symbol = CSymbolInfo(static_cast<uint8_t>(service), parts[1]);
        }
        list.push_back(symbol);
    }
    return list;
}

// A null pointer marks a cell with nothing to show and is written as 0:0, which ParseSymbolList
// reads back as an empty entry. Leaving it out would move the symbols behind it into other cells.
std::string FormatSymbolList(const std::vector<const CSymbolInfo*>& shown) {
    std::string text;
    for (size_t k = 0; k < shown.size(); ++k) {
        if (k)
            text += ",";
        text += shown[k] ? std::to_string(shown[k]->service_id) + ":" + shown[k]->symbol_id : "0:0";
    }
    return text;
}

}  // namespace mulgrid

// ---- one cell ------------------------------------------------------------------------------------

void CQVMulBaseView::_CViewGrid::SetRect(const CRect& rect, HDWP* deferred) {
    if (rect == m_rect)
        return;
    // The rectangle is kept even when there is no window to move, because the mouse handlers find
    // an empty cell by it.
    m_rect = rect;
    if (!m_pView || !m_pView->GetSafeHwnd())
        return;
    CRect inner = rect;
    // The view is one pixel smaller on each side, which leaves a rim of the grid window showing
    // around it.
    inner.DeflateRect(1, 1);
    if (deferred && *deferred) {
        // GetWindowRect answers in screen coordinates, so the result is converted to the parent's
        // before it is compared. A view already in place is left out of the batch.
        CRect now;
        m_pView->GetWindowRect(&now);
        if (CWnd* parent = m_pView->GetParent())
            parent->ScreenToClient(&now);
        // DeferWindowPos may return a different handle, which must replace the old one. If it
        // fails it returns null, and the cells after it fall back to MoveWindow.
        if (now != inner)
            *deferred = ::DeferWindowPos(*deferred, m_pView->GetSafeHwnd(), nullptr, inner.left, inner.top,
                                         inner.Width(), inner.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    m_pView->MoveWindow(inner, TRUE);
}

void CQVMulBaseView::_CViewGrid::SetSymbolInfo(const CSymbolInfo& symbol) {
    // An unchanged symbol returns before SetActive, so this call does not show a hidden cell
    // again; ToPage therefore calls SetActive itself.
    if (SameSymbol(symbol, m_symbol))
        return;
    m_symbol = symbol;
    if (!m_pView)
        return;
    m_pView->ChangeSymbol(nullptr, symbol);
    // Giving a cell the empty symbol hides its view and turns it back into a cell that can be
    // clicked to pick a symbol.
    SetActive(IsEmpty(symbol) ? 0 : 1);
}

void CQVMulBaseView::_CViewGrid::SetActive(int active) {
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->ShowWindow(active ? SW_SHOW : SW_HIDE);
    m_active = active;
}

// ---- construction and the grid -------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CQVMulBaseView, CQVBaseView)

BEGIN_MESSAGE_MAP(CQVMulBaseView, CQVBaseView)
ON_REGISTERED_MESSAGE(QVRWM_CHANGE_SYMBOL, OnChangeSymbolMsg)
ON_REGISTERED_MESSAGE(QVRWM_CHANGE_LAYOUT, OnUnusedRecordMsg)
ON_REGISTERED_MESSAGE(QVRWM_CHANGE_PARAM, OnUnusedRecordMsg)
ON_REGISTERED_MESSAGE(QVRWM_CHANGE_VIEW, OnUnusedRecordMsg)
ON_REGISTERED_MESSAGE(QVRWM_INSERT_DELETE_VIEW, OnUnusedRecordMsg)
END_MESSAGE_MAP()

CQVMulBaseView::CQVMulBaseView() {
    m_strClassName = "CQVMulBaseView";
    // The position of a name is the index of its box on the study bar, and the name itself is sent
    // as the parameter in OnStudyBarClick.
    m_studyNames = {"MA", "VOL", "MACD", "KDJ", "RSI", "BIAS", "CCI", "DMI", "PSY", "压力支撑", "TRIX"};
    m_bShowCaption = TRUE;
}

CQVMulBaseView::~CQVMulBaseView() = default;

int CQVMulBaseView::OnCreate(CREATESTRUCT* cs) {
    return CQVBaseView::OnCreate(cs);
}

// Resizes by difference: cells that exist in both grids keep their views, new ones are added at
// the end and surplus ones are removed from the end. Sizes below 1 and an unchanged grid are
// ignored.
void CQVMulBaseView::InitGrid(int columns, int rows) {
    if (columns < 1 || rows < 1 || (columns == m_nColumns && rows == m_nRows))
        return;
    const int n = m_nColumns * m_nRows;
    const int m = columns * rows;
    for (int k = n; k < m; ++k) {
        _CViewGrid cell;
        CQVBaseView* view = InitView(k % columns, k / columns);
        cell.SetView(view);
        // A new view stays hidden until ToPage or SetSymbolInfo gives its cell a symbol.
        if (view && view->GetSafeHwnd())
            view->ShowWindow(SW_HIDE);
        m_cells.push_back(cell);
    }
    for (int k = m; k < n; ++k) {
        if (CQVBaseView* view = m_cells.back().GetView())
            DestroyView(view);
        m_cells.pop_back();
    }
    if (GetSafeHwnd())
        SetFocus();
    // The new size must be stored before the layout runs, since RecalcClient divides the area by
    // these two members.
    m_nColumns = columns;
    m_nRows = rows;
    if (GetSafeHwnd())
        RecalcLayout();
}

// Column and row are not used here. The cast gives null if the created view is not a CQVBaseView,
// which is why users of a cell check its view first.
CQVBaseView* CQVMulBaseView::InitView(int, int) {
    return dynamic_cast<CQVBaseView*>(CreateView("CQVBaseView", nullptr));
}

void CQVMulBaseView::InitialViewInfo(const tagViewInfo& info) {
    CQVBaseView::InitialViewInfo(info);
    // The order matters: the cells must exist and the saved list must be read before ToPage hands
    // the symbols out.
    InitGrid(ConfigColumns(), ConfigRows());
    GetSymbolList();
    ToPage(0);
}

void CQVMulBaseView::ShowView(bool show) {
    if (!show)
        return;
    // With the configured size unchanged only the symbols are refreshed; otherwise InitialViewInfo
    // rebuilds the grid, reads the list again and returns to page 0.
    if (m_nColumns == ConfigColumns() && m_nRows == ConfigRows()) {
        for (size_t k = 0; k < m_cells.size(); ++k) {
            if (m_cells[k].GetView() && k < m_symbolList.size() && !IsEmpty(m_symbolList[k]))
                m_cells[k].SetSymbolInfo(m_symbolList[k]);
        }
        return;
    }
    InitialViewInfo(tagViewInfo());
}

CFrameWnd* CQVMulBaseView::ParentFrame() const {
    return GetSafeHwnd() ? GetParentFrame() : nullptr;
}

// The symbol goes to the one active cell whose view is the frame's active view, or has the focus
// when the frame has no active view. If no cell matches, nothing changes and nothing is saved.
void CQVMulBaseView::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this)
        return;
    CFrameWnd* frame = ParentFrame();
    if (!frame)
        return;
    const CWnd* active = frame->GetActiveView();
    if (!active)
        active = CWnd::GetFocus();
    if (!active)
        return;
    for (size_t k = 0; k < m_cells.size(); ++k) {
        _CViewGrid& cell = m_cells[k];
        if (!cell.IsActive() || cell.GetView() != active)
            continue;
        if (SameSymbol(cell.GetSymbolInfo(), symbol))
            return;
        cell.SetSymbolInfo(symbol);
        const size_t entry = static_cast<size_t>(m_nPage) * static_cast<size_t>(m_nRows * m_nColumns) + k;
        // The saved list can be shorter than the grid; the cell then still shows the symbol, but
        // the list in memory has no entry to update.
        if (entry < m_symbolList.size())
            m_symbolList[entry] = symbol;
        // The text is built from the cells and not from m_symbolList, so the cell must have its
        // new symbol before this call.
        SaveSymbolList();
        return;
    }
}

LRESULT CQVMulBaseView::OnChangeSymbolMsg(WPARAM, LPARAM lparam) {
    // Takes ownership of the record, so it is freed on every way out of this method.
    std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record)
        return 0;
    for (int i = 0; i < record->params.GetCount(); ++i) {
        const CQVParam* p = record->params.GetParam(i);
        if (!p || p->GetType() != QVPT_SYMBOL)
            continue;
        const CSymbolInfo& symbol = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value;
        // The cell was noted by the click that opened the wizard. The grid may have shrunk before
        // the reply came, so the index is checked again.
        if (m_nClickedCell >= 0 && static_cast<size_t>(m_nClickedCell) < m_cells.size())
            m_cells[static_cast<size_t>(m_nClickedCell)].SetSymbolInfo(symbol);
        SaveSymbolList();
        break;
    }
    return 0;
}

LRESULT CQVMulBaseView::OnUnusedRecordMsg(WPARAM, LPARAM lparam) {
    // A block or an indicator picked in the wizard for an empty cell: only a symbol fills a
    // cell, but the record is this window's to free.
    TakeOwned<tagQVMessageStr>(lparam);
    return 0;
}

void CQVMulBaseView::GetSymbolList() {
    m_symbolList = mulgrid::ParseSymbolList(ReadWholeValue(QV_SysFile("Guest.ini")));
}

void CQVMulBaseView::SaveSymbolList() {
    std::vector<const CSymbolInfo*> shown;
    // Inactive cells are passed as null to hold their place in the list.
    for (const _CViewGrid& cell : m_cells)
        shown.push_back(cell.IsActive() ? &cell.GetSymbolInfo() : nullptr);
    WritePrivateProfileString(kSection, kListKey, mulgrid::FormatSymbolList(shown).c_str(),
                              QV_SysFile("Guest.ini").c_str());
}

void CQVMulBaseView::ToPage(int page) {
    CSymbolInfo current;
    CQVSession::GetCurrentSymbol(current);
    CFrameWnd* frame = ParentFrame();
    bool activated = false;
    for (size_t k = 0; k < m_cells.size(); ++k) {
        _CViewGrid& cell = m_cells[k];
        // Each view is reset with default settings first, so the symbol set below is applied to a
        // fresh view.
        if (CQVBaseView* view = cell.GetView())
            view->InitialViewInfo(tagViewInfo());
        if (k < m_symbolList.size() && !IsEmpty(m_symbolList[k])) {
            cell.SetSymbolInfo(m_symbolList[k]);
            cell.SetActive(1);
            // Only the first cell that shows the session's current symbol becomes the active view,
            // even if the symbol appears twice. Without a match the grid itself is activated after
            // the loop.
            if (!activated && frame && cell.GetView() && SameSymbol(m_symbolList[k], current)) {
                frame->SetActiveView(cell.GetView(), TRUE);
                activated = true;
            }
        } else {
            cell.SetActive(0);
        }
    }
    if (!activated && frame)
        frame->SetActiveView(this, TRUE);
    m_nPage = page;
    Draw(nullptr);
}

// ---- layout ----------------------------------------------------------------------------------------

void CQVMulBaseView::RecalcClient() {
    if (m_nColumns * m_nRows <= 0)
        return;
    // The count is a starting size that Windows enlarges when needed. Moving the views in one
    // batch avoids repainting between the single moves.
    HDWP batch = ::BeginDeferWindowPos(m_nColumns * m_nRows + 3);
    // The bar is taken from the full client area, and only then is the bottom raised for the
    // cells. m_rcClient must hold the full area again before each call, or it would lose another
    // bar height.
    m_rcStudyBar = mulgrid::StudyBarRect(m_rcClient);
    m_rcClient.bottom -= mulgrid::kStudyBarHeight;
    const std::vector<CRect> rects = mulgrid::CellRects(m_rcClient, m_nColumns, m_nRows);
    for (size_t k = 0; k < m_cells.size() && k < rects.size(); ++k)
        m_cells[k].SetRect(rects[k], &batch);
    // The handle is null when the batch could not be started or a deferred move failed, and then
    // there is nothing to finish.
    if (batch)
        ::EndDeferWindowPos(batch);
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        LayoutBoxes(&dc);
    }
}

void CQVMulBaseView::OnDestroy() {
    CQVBaseView::OnDestroy();
    for (_CViewGrid& cell : m_cells) {
        if (CQVBaseView* view = cell.GetView())
            DestroyView(view);
    }
    // Dropping the cells leaves no pointers to destroyed views, and the loops in the other
    // handlers then find nothing to do.
    m_cells.clear();
}

// ---- mouse -----------------------------------------------------------------------------------------

void CQVMulBaseView::OnLButtonDown(UINT flags, CPoint point) {
    if (m_rcCaption.PtInRect(point)) {
        OnCaptionClick(point);
        return;
    }
    if (m_rcStudyBar.PtInRect(point)) {
        OnStudyBarClick(point);
        return;
    }
    for (size_t k = 0; k < m_cells.size(); ++k) {
        // Only cells without a visible view are answered here: a click in one opens the wizard to
        // choose its symbol.
        if (!m_cells[k].IsActive() && m_cells[k].GetRect().PtInRect(point)) {
            // Must be set before the wizard opens, because OnChangeSymbolMsg uses it to place the
            // reply.
            m_nClickedCell = static_cast<int>(k);
            ShowKeyWizzardDialog(GetSafeHwnd());
            return;
        }
    }
    // A click elsewhere forgets the cell, so a later symbol message cannot fill the one clicked
    // before.
    m_nClickedCell = -1;
    CQVBaseView::OnLButtonDown(flags, point);
}

bool CQVMulBaseView::OnCaptionClick(CPoint point) {
    const std::vector<mulgrid::SizeBox>& sizes = mulgrid::SizeBoxes();
    for (size_t i = 0; i < m_sizeBoxes.size() && i < sizes.size(); ++i) {
        if (!m_sizeBoxes[i].PtInRect(point))
            continue;
        // The configuration is written first because ShowView compares it with the present grid to
        // decide whether to rebuild. Clicking the current size therefore only refreshes the
        // symbols.
        ConfigRows() = sizes[i].rows;
        ConfigColumns() = sizes[i].columns;
        ShowView(true);
        return true;
    }
    const std::vector<mulgrid::PeriodBox>& periods = mulgrid::PeriodBoxes();
    for (size_t i = 0; i < m_periodBoxes.size() && i < periods.size(); ++i) {
        if (!m_periodBoxes[i].PtInRect(point))
            continue;
        const std::string name = GetClassName();
        // The intraday box only switches views, and only from the period view; elsewhere the click
        // is used up without effect.
        if (periods[i].cycle < 0) {
            if (name.find("CQVMulTAView") != std::string::npos)
                SendChangeView("CQVMulTAView", "CQVMulTimeView");
            return true;
        }
        // A period chosen in the intraday view first asks for the period view, and then the cycle
        // is sent.
        if (name.find("CQVMulTimeView") != std::string::npos)
            SendChangeView("CQVMulTimeView", "CQVMulTAView");
        CQVParamSet params;
        params.Add(new TQVParam<uint8_t, QVPT_CYCLE>(static_cast<uint8_t>(periods[i].cycle)));
        SendChangeParam(params);
        return true;
    }
    return false;
}

bool CQVMulBaseView::OnStudyBarClick(CPoint point) {
    // The smallest of the three counts is the limit, so each index is valid for both the names and
    // the boxes.
    const size_t n = std::min(m_studyNames.size(), std::min<size_t>(kMaxStudyBoxes, m_studyBoxes.size()));
    for (size_t i = 0; i < n; ++i) {
        if (!m_studyBoxes[i].PtInRect(point))
            continue;
        CQVParamSet params;
        params.Add(new TQVParam<std::string, QVPT_STUDY>(m_studyNames[i]));
        SendChangeParam(params);
        return true;
    }
    return false;
}

void CQVMulBaseView::OnMouseMove(UINT flags, CPoint point) {
    for (const _CViewGrid& cell : m_cells) {
        if (!cell.IsActive() && cell.GetRect().PtInRect(point)) {
            ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
            break;
        }
    }
    // The hover picture follows the mouse once it rests.
    SetTimer(kHoverTimer, kHoverDelay);
    CQVBaseView::OnMouseMove(flags, point);
}

void CQVMulBaseView::OnTimer(UINT_PTR id) {
    if (id == kHoverTimer) {
        // The timer is stopped at its first tick, giving one repaint each time the mouse rests.
        // Each move sets it again under the same id, which restarts the wait.
        KillTimer(kHoverTimer);
        Invalidate(TRUE);
    }
    CQVBaseView::OnTimer(id);
}

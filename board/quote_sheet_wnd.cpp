// The quote sheet: item columns, the symbol map, the quote look of header, rows and cells, and
// the selection keys and wheel that keep to the page.
#include "board/quote_sheet_wnd.h"

#include <algorithm>

#include "util/settings_functions.h"

namespace {

// DT_NOPREFIX keeps an ampersand in a title as a character; without it DrawText would swallow it
// and underline the next one.
constexpr UINT kQuoteTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

}  // namespace

// ---- header ----

tagQuoteColumn* CQVSQuoteHeader::Quote(int column) {
    // The index serves only this lookup. The pointer returned stays good while other columns are
    // added, since unordered_map does not move its elements, and goes bad with Forget or
    // ForgetAll.
    const tagSColumn* record = FindColumn(column);
    if (!record)
        return nullptr;
    auto it = m_quote.find(record);
    return it == m_quote.end() ? nullptr : &it->second;
}

const tagQuoteColumn* CQVSQuoteHeader::Quote(int column) const {
    // The cast shares one lookup between both versions; the non-const one changes nothing in the
    // map, so a const header stays as it was.
    return const_cast<CQVSQuoteHeader*>(this)->Quote(column);
}

void CQVSQuoteHeader::SetQuote(int column, const tagQuoteColumn& quote) {
    if (const tagSColumn* record = FindColumn(column))
        m_quote[record] = quote;
}

// Needs the column record to exist still, since the record's address is the key. After the column
// is gone the index finds another record or none, and the old entry would stay behind.
void CQVSQuoteHeader::Forget(int column) {
    if (const tagSColumn* record = FindColumn(column))
        m_quote.erase(record);
}

// ---- sheet ----

CQVQuoteSheetWnd::CQVQuoteSheetWnd() = default;

CQVQuoteSheetWnd::~CQVQuoteSheetWnd() = default;

// QuoteHeader() casts m_pHeader without a check, so the header has to be replaced here by the
// quote kind before a column goes in.
void CQVQuoteSheetWnd::InitHeader() {
    delete m_pHeader;
    m_pHeader = new CQVSQuoteHeader;
}

int CQVQuoteSheetWnd::OnCreate(CREATESTRUCT* cs) {
    if (CSSheetWnd::OnCreate(cs) == -1)
        return -1;
    m_penSeparator.CreatePen(PS_SOLID, 1, kSeparator);
    m_penSelection.CreatePen(PS_SOLID, 1, kSelectionLine);
    SetStyleEx(GetStyleEx() | SSS_NOSELECTFILL);
    // An empty rectangle and no WS_VISIBLE keep this bar out of sight. GetScrollBarCtrl hands it
    // out only once it has a window, so it is created before the vertical range is set below.
    m_hiddenVBar.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, 0xEA01);
    ShowScrollBar(SB_VERT, FALSE);
    SetVScrollBar();
    return 0;
}

CScrollBar* CQVQuoteSheetWnd::GetScrollBarCtrl(int bar) const {
    CScrollBar* lent = CSSheetWnd::GetScrollBarCtrl(bar);
    // A bar lent by the parent wins, and a horizontal request gets the base's answer even when
    // that is null; the hidden bar stands in for the vertical one alone.
    if (lent || bar != SB_VERT || !m_hiddenVBar.GetSafeHwnd())
        return lent;
    return const_cast<CScrollBar*>(&m_hiddenVBar);
}

void CQVQuoteSheetWnd::OnDestroy() {
    m_penSeparator.DeleteObject();
    m_penSelection.DeleteObject();
    CSSheetWnd::OnDestroy();
    // The maps hold borrowed row pointers and column indices, so they are emptied along with the
    // window and no lookup can find a row of the closed sheet.
    m_symbols.clear();
    m_columns.clear();
    if (QuoteHeader())
        QuoteHeader()->ForgetAll();
}

int CQVQuoteSheetWnd::InsertColumn(int index, const std::string& text, unsigned short format, int width,
                                   uint16_t item) {
    if (!m_pHeader)
        return -1;
    // The header only appends: a column wanted before another is appended, then moved there.
    const bool before = IsValidColumn(index);
    // Whether the index exists was read before this append: with 3 columns, index 3 means "at the
    // end", but after the append it would pass as a valid column.
    int column = m_pHeader->InsertColumn(-1, text, 0, format, width);
    if (column < 0)
        return -1;
    tagQuoteColumn quote;
    quote.item = item;
    // Set before the move: the entry hangs on the column record and travels with it, so it needs
    // no second write at the new index.
    QuoteHeader()->SetQuote(column, quote);
    SetHScrollBar();
    if (before && CSSheetWnd::MoveColumn(column, index))
        column = index;
    RedrawColumn(column, true);
    // A column put in front shifts the ones behind it, so the whole map is rebuilt rather than
    // given one more entry.
    RebuildColumnMap();
    return column;
}

// A symbol already in the map would have its entry pointed at the new row while the old row stays
// in the sheet, so callers check FindSymbolRow first, as CQVBoard::FillRows does.
int CQVQuoteSheetWnd::AppendRow(CQVSQuoteItem* row, const CSymbolInfo& symbol) {
    const int index = CSSheetWnd::InsertItem(GetItemCount(), row);
    if (index >= 0)
        m_symbols[symbol] = row;
    return index;
}

CQVSQuoteItem* CQVQuoteSheetWnd::FindSymbolRow(const CSymbolInfo& symbol) const {
    auto it = m_symbols.find(symbol);
    return it == m_symbols.end() ? nullptr : it->second;
}

int CQVQuoteSheetWnd::FindItemColumn(uint16_t item) const {
    auto it = m_columns.find(item);
    return it == m_columns.end() ? -1 : it->second;
}

uint16_t CQVQuoteSheetWnd::GetColumnItem(int column) const {
    const tagQuoteColumn* quote = QuoteHeader() ? QuoteHeader()->Quote(column) : nullptr;
    return quote ? quote->item : 0;
}

int CQVQuoteSheetWnd::GetColumnSortMark(int column) const {
    const tagQuoteColumn* quote = QuoteHeader() ? QuoteHeader()->Quote(column) : nullptr;
    return quote ? quote->sort_mark : 0;
}

// emplace keeps the first entry, so an item shown twice, say in columns 2 and 4, is found at 2.
// Whatever changes the order or number of columns has to end here, or FindItemColumn answers old
// indices.
void CQVQuoteSheetWnd::RebuildColumnMap() {
    m_columns.clear();
    for (int c = 0; c < GetColumnCount(); ++c)
        m_columns.emplace(GetColumnItem(c), c);
}

bool CQVQuoteSheetWnd::FullyVisible(int row) const {
    CRect r;
    return GetItemVisibleRect(row, r) != 0;
}

// Compares row pointers and walks just the current page. A row that is scrolled out or cut off at
// the bottom gives -1, which makes RedrawRow do nothing.
int CQVQuoteSheetWnd::VisibleIndexOf(const CSItem* row) const {
    for (int i : GetVisibleRows())
        if (FindItem(i) == row)
            return i;
    return -1;
}

void CQVQuoteSheetWnd::RedrawRow(const CSItem* row) {
    const int index = VisibleIndexOf(row);
    if (index >= 0)
        RedrawItem(index);
}

std::vector<CSymbolInfo> CQVQuoteSheetWnd::GetAllSymbols() const {
    std::vector<CSymbolInfo> out;
    out.reserve(m_symbols.size());
    for (const auto& entry : m_symbols)
        out.push_back(entry.first);
    return out;
}

std::vector<uint16_t> CQVQuoteSheetWnd::GetVisibleColumnItems() const {
    std::vector<uint16_t> out;
    auto take = [&](int column) {
        if (const uint16_t item = GetColumnItem(column))
            out.push_back(item);
    };
    for (int c = 0; c < m_nFixedColumnCount && c < GetColumnCount(); ++c)
        take(c);
    // The limit is the header's right edge or the end of the columns, whichever comes first. A
    // column counts when its left edge lies before the limit, so one that is cut off on the right
    // is included.
    const int covered = std::min(static_cast<int>(m_rcHeader.right), m_rcHeader.left + CalcVisibleColumnsWidth(true));
    int x = m_rcHeader.left + m_nFixedColumnsWidth;
    for (int c = std::max(m_nFirstVisibleColumn, m_nFixedColumnCount); c < GetColumnCount() && x < covered; ++c) {
        take(c);
        x += CalcColumnWidth(c);
    }
    return out;
}

std::vector<int> CQVQuoteSheetWnd::GetVisibleRows() const {
    std::vector<int> out;
    int y = m_rcItems.top + m_nFixedItemsHeight;
    for (int row = std::max(m_nFirstVisibleItem, m_nFixedItemCount); row < GetItemCount(); ++row) {
        // The row's height is added before the test, so a row counts only if its bottom edge fits.
        // With 24-pixel rows, no fixed rows and 100 pixels from top 0, the edges 24, 48, 72 and 96
        // pass and 120 ends the loop: 4 rows.
        y += CalcItemHeight(row);
        if (y > m_rcItems.bottom)
            break;
        out.push_back(row);
    }
    return out;
}

bool CQVQuoteSheetWnd::SortRows(uint16_t item, bool descending, int first, int last) {
    // A negative first starts below the fixed rows; a first given as 0 takes them in. The last
    // index is cut to the final row.
    const int from = first < 0 ? m_nFixedItemCount : std::max(first, 0);
    const int to = last < 0 ? GetItemCount() - 1 : std::min(last, GetItemCount() - 1);
    m_bSortMoved = FALSE;
    if (to - from < 1)
        return false;
    // A copy is sorted, so that the old order is still there to compare with. Only pointers change
    // places, which leaves the symbol map's entries valid.
    std::vector<CSItem*> sorted(m_vecItems.begin() + from, m_vecItems.begin() + to + 1);
    std::stable_sort(sorted.begin(), sorted.end(), [item, descending](CSItem* a, CSItem* b) {
        return QuoteRowBefore(static_cast<const tagQuoteRowData*>(a->GetData()),
                              static_cast<const tagQuoteRowData*>(b->GetData()), item, descending);
    });
    // Reports a move only when the order really differs; callers use the answer to decide whether
    // the page must be read again.
    if (!std::equal(sorted.begin(), sorted.end(), m_vecItems.begin() + from))
        m_bSortMoved = TRUE;
    if (!m_bSortMoved)
        return false;
    std::copy(sorted.begin(), sorted.end(), m_vecItems.begin() + from);
    if (from < m_nFixedItemCount)
        CalcItemsInfo();
    RedrawClient();
    return true;
}

// ---- overridden operations ----

int CQVQuoteSheetWnd::DeleteColumn(int column) {
    // The extra data goes first, while the index still leads to the record being deleted.
    if (QuoteHeader())
        QuoteHeader()->Forget(column);
    const int done = CSSheetWnd::DeleteColumn(column);
    RebuildColumnMap();
    return done;
}

int CQVQuoteSheetWnd::DeleteAllColumns(int with_items) {
    m_columns.clear();
    if (QuoteHeader())
        QuoteHeader()->ForgetAll();
    return CSSheetWnd::DeleteAllColumns(with_items);
}

std::string CQVQuoteSheetWnd::GetItemText(int row, int column) const {
    const CSItem* item = FindItem(row);
    if (!item)
        return std::string();
    // The text is made from the row's stored value and the column's item number; the row's own
    // GetGridText would answer "-" for any column.
    return QuoteCellText(static_cast<const tagQuoteRowData*>(item->GetData()), GetColumnItem(column));
}

int CQVQuoteSheetWnd::DeleteItem(int row) {
    if (const CSItem* item = FindItem(row)) {
        // The map is keyed by symbol, so the row is searched by pointer. The entry has to go
        // before the base deletes the row, or FindSymbolRow would hand out a dead pointer.
        for (auto it = m_symbols.begin(); it != m_symbols.end(); ++it) {
            if (it->second == item) {
                m_symbols.erase(it);
                break;
            }
        }
    }
    return CSSheetWnd::DeleteItem(row);
}

int CQVQuoteSheetWnd::DeleteAllItems() {
    m_symbols.clear();
    return CSSheetWnd::DeleteAllItems();
}

void CQVQuoteSheetWnd::SelectItem(int row) {
    // Fixed rows cannot be selected, and neither can -1, since it lies below a fixed count of 0.
    if (row < m_nFixedItemCount)
        return;
    CSSheetWnd::SelectItem(row);
}

// Answers the height of the client area for whatever range is asked, so the rows count as filling
// it exactly.
int CQVQuoteSheetWnd::CalcItemsHeight(int, int) const {
    return m_rcItems.Height();
}

void CQVQuoteSheetWnd::vColumnMoved(int, int) {
    RebuildColumnMap();
}

int CQVQuoteSheetWnd::GetItemVisibleRect(int row, CRect& out) const {
    if (!CSSheetWnd::GetItemVisibleRect(row, out))
        return 0;
    // A row cut off at the bottom counts as not visible, the same rule as in GetVisibleRows. The
    // selection keys rely on both agreeing about which rows make up the page.
    if (out.bottom > m_rcItems.bottom) {
        out.SetRectEmpty();
        return 0;
    }
    return 1;
}

void CQVQuoteSheetWnd::ShowScrollBar(int bar, int show) {
    CSSheetWnd::ShowScrollBar(bar, bar == SB_VERT ? 0 : show);
}

// ---- drawing ----

void CQVQuoteSheetWnd::DrawColumn(CDC* dc, int column, CRect cell) {
    const COLORREF back = GetColumnBkColor(column);
    if (back != SHEET_NO_COLOR && back != GetHeaderBkColor())
        dc->FillSolidRect(&cell, back);
    {
        // Drawn before the width test below, so a column squeezed to 6 pixels or less still shows
        // its separator. The line stops 4 pixels short at both ends.
        ScopedSelectObject pen(*dc, m_penSeparator);
        dc->MoveTo(cell.right - 1, cell.top + 4);
        dc->LineTo(cell.right - 1, cell.bottom - 4);
    }
    if (cell.Width() <= 6)
        return;
    ScopedSaveDC saved(*dc);
    const COLORREF text = GetColumnTextColor(column);
    if (text != SHEET_NO_COLOR)
        dc->SetTextColor(text);
    std::string title = GetColumnText(column);
    switch (GetColumnSortMark(column)) {
        case 1:
            title += "↑";
            break;
        case 2:
            title += "↓";
            break;
        default:
            break;
    }
    CRect r = cell;
    r.DeflateRect(4, 0);
    dc->DrawText(title, &r, kQuoteTextFormat | DT_CENTER);
}

// The sheet's row drawing (no selection fill: the style says so), for whole rows only, with the
// selection shown as an underline.
void CQVQuoteSheetWnd::DrawItem(tagSHEETITEMDRAWSTR* block) {
    CSItem* item = FindItem(block->nItem);
    const CRect row = block->rcItem;
    if (!item || row.bottom > m_rcItems.bottom)
        return;
    CSSheetWnd::DrawItem(block);
    // Either bit of 0x0A is enough. The line starts after column 0 and lies on the row's last
    // pixel line, so it is drawn after the base has painted the cells.
    if (item->GetState() & 0x0A) {
        CDC* dc = block->pDC;
        ScopedSelectObject pen(*dc, m_penSelection);
        const int left = row.left + (GetColumnCount() > 0 ? CalcColumnWidth(0) : 0);
        dc->MoveTo(left, row.bottom - 1);
        dc->LineTo(block->rcArea.right, row.bottom - 1);
    }
}

void CQVQuoteSheetWnd::DrawGrid(tagSHEETITEMDRAWSTR* block) {
    CSItem* item = FindItem(block->nItem);
    if (!item)
        return;
    CDC* dc = block->pDC;
    const CRect cell = block->rcItem;
    const int column = block->nColumn;
    const uint16_t number = GetColumnItem(column);
    const COLORREF back = item->GetGridBkColor(column);
    if (back != SHEET_NO_COLOR && back != item->GetBkColor())
        dc->FillSolidRect(&cell, back);
    // The light is a filled box 2 pixels inside the cell, painted over the background and under
    // the text. CQVBoard sets and clears the 0x10 state bit.
    if ((number == kQuoteItemHighlight || number == kQuoteItemHighlight2) && (item->GetState() & 0x10)) {
        CRect mark = cell;
        mark.DeflateRect(2, 2);
        dc->FillSolidRect(&mark, kHighlight);
    }
    if (cell.Width() <= 6)
        return;
    // The row number comes from the current position, not from the stored value, so the cells read
    // 1, 2, 3 down the sheet after a sort as well.
    const std::string text =
        number == kQuoteItemRowNumber ? std::to_string(block->nItem + 1) : GetItemText(block->nItem, column);
    COLORREF colour;
    // A cell reading "-" skips the colour chain. Other cells take the cell's colour, then the
    // row's, then the sheet's, the first one that is set.
    if (text == "-") {
        colour = QV_GetSysColor("White", 0xFFFFFF);
    } else {
        colour = item->GetGridTextColor(column);
        if (colour == SHEET_NO_COLOR)
            colour = item->GetTextColor();
        if (colour == SHEET_NO_COLOR)
            colour = m_crText;
    }
    const COLORREF old = dc->SetTextColor(colour);
    CRect r = cell;
    r.DeflateRect(4, 0);
    dc->DrawText(text, &r, GetDrawTextFormat(column));
    dc->SetTextColor(old);
}

// ---- input ----

BOOL CQVQuoteSheetWnd::OnMouseWheel(UINT, short delta, CPoint) {
    // One message turns one page however many notches it carries: a delta of 240 gives 2 and still
    // posts a single page up. During a drag the wheel is swallowed.
    if (!m_bTracking)
        PostMessage(WM_VSCROLL, delta / 120 > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
    return TRUE;
}

void CQVQuoteSheetWnd::UpdateSortMarks(int released_column) {
    for (int c = 0; c < GetColumnCount(); ++c) {
        tagQuoteColumn* quote = QuoteHeader()->Quote(c);
        if (!quote)
            continue;
        // At most the released column keeps a mark. It goes from none to 2, then 1, then 2 again,
        // the same order in which CQVBoard::OnHeaderClick turns its direction; item 0 gets no
        // mark.
        if (c != released_column)
            quote->sort_mark = 0;
        else if (quote->item != 0)
            quote->sort_mark = quote->sort_mark == 2 ? 1 : 2;
    }
}

void CQVQuoteSheetWnd::OnLButtonUp(UINT flags, CPoint point) {
    // Counts as a click when the pointer did not move or the column was dropped on itself; a real
    // move leaves the marks alone. The tracking fields are read before the base handles the
    // release.
    if (m_bTracking && m_nTrackMode == TRACK_COLUMN && (point == m_ptPress || m_nDropColumn == m_nTrackIndex))
        UpdateSortMarks(m_nTrackIndex);
    CSSheetWnd::OnLButtonUp(flags, point);
}

// Looks up the first selected item by pointer and so gives its present index, also after a sort
// has moved it.
int CQVQuoteSheetWnd::SelectedRow() const {
    if (m_vecSelItems.empty())
        return -1;
    auto it = std::find(m_vecItems.begin(), m_vecItems.end(), m_vecSelItems.front());
    return it == m_vecItems.end() ? -1 : static_cast<int>(it - m_vecItems.begin());
}

// Down moves inside the page: past the last fully visible row it wraps to the top one.
void CQVQuoteSheetWnd::ProcessVScrollDown() {
    const std::vector<int> rows = GetVisibleRows();
    if (rows.empty())
        return;
    const int selected = SelectedRow();
    if (selected < 0 || !FullyVisible(selected)) {
        SelectItem(rows.front());
        return;
    }
    // From the last fixed row the next step is the page's top row, which may lie far below it.
    // With rows 5 to 9 on the page, 9 leads to 10, which is not fully visible, so the selection
    // goes back to 5.
    const int next = selected == m_nFixedItemCount - 1 ? rows.front() : selected + 1;
    SelectItem(IsValidItem(next) && FullyVisible(next) ? next : rows.front());
}

// Up moves inside the page: above the top row it wraps to the last fully visible one.
void CQVQuoteSheetWnd::ProcessVScrollUp() {
    const std::vector<int> rows = GetVisibleRows();
    if (rows.empty())
        return;
    const int selected = SelectedRow();
    if (selected < 0) {
        SelectItem(rows.back());
        return;
    }
    const int candidate = selected - 1;
    // With rows 5 to 9 on the page, 5 gives candidate 4, which is above the page, so 9 is chosen.
    // A selected row that is off the page also leads to the bottom row.
    if (!FullyVisible(selected) || candidate < rows.front()) {
        SelectItem(rows.back());
        return;
    }
    SelectItem(candidate);
}

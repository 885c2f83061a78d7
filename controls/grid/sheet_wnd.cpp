// The sheet list window: data, geometry, scroll ranges, scrolling and painting. Mouse, keyboard,
// selection and notifications are in sheet_wnd_input.cpp.
#include "controls/grid/sheet_wnd.h"

#include <algorithm>
#include <numeric>

#include "controls/layout/library_module_internal.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/scroll_window.h"

namespace {

constexpr COLORREF kSheetSelectionFill = 0x646464;
// COLORREF keeps blue in its high byte and red in its low one, so this value is blue, not red.
constexpr COLORREF kSheetDropBar = 0xFF0000;
constexpr COLORREF kSheetGhostFill = 0xDCDCDC;
// Out of 255, so the dragged column's ghost lets about half of the header beneath it show through.
constexpr BYTE kSheetGhostAlpha = 125;

// True only when the two share some area: IntersectRect answers zero for rectangles that merely
// touch. A row from y 0 to 20 and a clip from y 20 to 40 do not meet, so the painting code skips
// that row.
bool SheetRectsMeet(const RECT& a, const RECT& b) {
    CRect r;
    return r.IntersectRect(a, b);
}

// Rows and their cells lie scattered over the heap, so reading each row's sort text mostly waits
// on memory. Before row `at` is read, the row some places ahead is fetched, the cell table of a
// nearer one and the cell of a nearer one still, each found through what the earlier stage
// fetched: the waits of several rows overlap instead of following one another.
void SheetPrefetchSortText(const std::vector<CSItem*>& rows, size_t at, int column) {
    // The distances must keep falling, since each stage reads what the one before it fetched. At
    // position 100 this fetches row 112, the table slot of row 108 and the cell of row 104; row
    // 108 itself was fetched four steps earlier, at position 96.
    constexpr size_t kRowAhead = 12, kTableAhead = 8, kCellAhead = 4;
    const auto bytes = [](const void* p) { return static_cast<const char*>(p); };
    if (at + kRowAhead < rows.size()) {
        if (const CSItem* row = rows[at + kRowAhead]) {
            __builtin_prefetch(row);
            // An object can straddle cache lines, so its last byte is fetched as well as its
            // first.
            __builtin_prefetch(bytes(row) + sizeof(CSItem) - 1);
        }
    }
    if (at + kTableAhead < rows.size()) {
        const CSItem* row = rows[at + kTableAhead];
        // The slot's address is formed only for a column the row has. A row may own fewer cells
        // than the header has columns.
        if (row && column >= 0 && column < row->GetGridCount())
            __builtin_prefetch(row->m_vecGrids.data() + column);
    }
    if (at + kCellAhead < rows.size()) {
        const CSItem* row = rows[at + kCellAhead];
        if (const tagSSBaseItemGrid* cell = row ? row->GetGridAt(column) : nullptr) {
            __builtin_prefetch(cell);
            // The size is that of a text cell, although a derived row may make another kind. A
            // prefetch is only a hint and does not fault, so reaching past a smaller cell does no
            // harm.
            __builtin_prefetch(bytes(cell) + sizeof(tagSSTextItemGrid) - 1);
        }
    }
}

}  // namespace

IMPLEMENT_DYNAMIC(CSSheetWnd, CWnd)

BEGIN_MESSAGE_MAP(CSSheetWnd, CWnd)
ON_MESSAGE(WM_CANCELMODE, OnCancelTracking)
END_MESSAGE_MAP()

CSSheetWnd::CSSheetWnd() : m_crText(GetSysColor(COLOR_WINDOWTEXT)) {
    // Each cbSize stays 0 until SetScrollInfo first writes that cache.
    m_siHorz.cbSize = m_siVert.cbSize = 0;
}

CSSheetWnd::~CSSheetWnd() {
    // A window that was never created (or not destroyed) still holds its rows.
    for (CSItem* row : m_vecItems)
        delete row;
    delete m_pMemBitmap;
    delete m_pMemDC;
    delete m_pHeader;
}

BOOL CSSheetWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "", style, rect, parent, id);
}

BOOL CSSheetWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // The default class asks for CS_DBLCLKS, without which Windows sends no double-click messages.
    // It has no background brush, so nothing is erased on screen before OnPaint copies the
    // finished picture over it.
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return CWnd::PreCreateWindow(cs);
}

void CSSheetWnd::MakeDefaultFonts() {
    const LOGFONTA lf = QvControlsSmallSongFont();
    m_fontItem.CreateFontIndirect(&lf);
    m_fontHeader.CreateFontIndirect(&lf);
}

int CSSheetWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The header must exist before the first size calculation, because GetHeaderHeight takes the
    // height from it and answers 0 without one.
    InitHeader();
    CClientDC dc(this);
    m_pMemDC = new CDC;
    m_pMemDC->CreateCompatibleDC(&dc);
    // The memory DC has to be made first, as EnsureMemBitmap returns at once without it. The sizes
    // are raised to 1 because a window may be created with no extent, and a usable bitmap needs at
    // least one pixel each way.
    EnsureMemBitmap(std::max(cs->cx, 1), std::max(cs->cy, 1));
    MakeDefaultFonts();
    m_penGrid.CreatePen(PS_SOLID, 1, COLORREF{0});
    return 0;
}

void CSSheetWnd::EnsureMemBitmap(int cx, int cy) {
    if (!m_pMemDC || (cx <= m_szMemBitmap.cx && cy <= m_szMemBitmap.cy && m_pMemBitmap))
        return;
    // Grown only: a window that shrinks and grows again does not make a new bitmap each time.
    const int w = std::max(cx, static_cast<int>(m_szMemBitmap.cx));
    // Each side grows on its own: with 800 x 600 held and 500 x 700 asked for, the new bitmap is
    // 800 x 700.
    const int h = std::max(cy, static_cast<int>(m_szMemBitmap.cy));
    // The bitmap is matched to the window's DC, not to the memory DC: a new memory DC holds a
    // monochrome bitmap, and one made to match it would be monochrome too.
    CClientDC dc(this);
    auto* bitmap = new CBitmap;
    // On failure the old bitmap and its recorded size stay as they were, so the next paint asks
    // again.
    if (!bitmap->CreateCompatibleBitmap(&dc, w, h)) {
        delete bitmap;
        return;
    }
    // Deleting the old bitmap relies on its not being selected at this moment. OnPaint therefore
    // calls this method before it selects the bitmap, and its ScopedSelectObject takes the bitmap
    // out again at the end.
    delete m_pMemBitmap;
    m_pMemBitmap = bitmap;
    m_szMemBitmap = CSize(w, h);
}

// Pointers are set to null after each delete because the destructor deletes them again. The header
// object itself stays and only loses its columns, so calls that arrive between here and the
// destructor still find one.
void CSSheetWnd::OnDestroy() {
    delete m_pMemBitmap;
    m_pMemBitmap = nullptr;
    delete m_pMemDC;
    m_pMemDC = nullptr;
    m_szMemBitmap = CSize();
    m_fontItem.DeleteObject();
    m_fontHeader.DeleteObject();
    m_penGrid.DeleteObject();
    DeleteAllItems();
    if (m_pHeader)
        m_pHeader->DeleteAllColumns();
    CWnd::OnDestroy();
}

void CSSheetWnd::InitHeader() {
    delete m_pHeader;
    m_pHeader = new CSHeader;
}

void CSSheetWnd::OnSize(UINT, int, int) {
    CalcClient();
}

// Splits the client area into the header band and the rows below it. The rectangles must be set
// before the scroll bars, since both ranges are worked out from how many columns and rows fit in
// them. The memory bitmap is not touched here; OnPaint enlarges it when needed.
void CSSheetWnd::CalcClient() {
    CRect client;
    GetClientRect(&client);
    const int header = GetHeaderHeight();
    m_rcHeader = client;
    m_rcHeader.bottom = client.top + header;
    m_rcItems = client;
    m_rcItems.top = client.top + header;
    SetHScrollBar();
    SetVScrollBar();
    Invalidate(FALSE);
}

// ---- columns ----

bool CSSheetWnd::IsValidColumn(int column) const {
    return m_pHeader && m_pHeader->IsValidIndex(column);
}

int CSSheetWnd::GetColumnCount() const {
    return m_pHeader ? m_pHeader->GetColumnCount() : 0;
}

std::string CSSheetWnd::GetColumnText(int column) const {
    return m_pHeader ? m_pHeader->GetColumnText(column) : std::string();
}

COLORREF CSSheetWnd::GetColumnTextColor(int column) const {
    return m_pHeader ? m_pHeader->GetColumnTextColor(column) : SHEET_NO_COLOR;
}

COLORREF CSSheetWnd::GetColumnBkColor(int column) const {
    return m_pHeader ? m_pHeader->GetColumnBkColor(column) : SHEET_NO_COLOR;
}

WORD CSSheetWnd::GetColumnStyle(int column) const {
    return m_pHeader ? m_pHeader->GetColumnStyle(column) : 0;
}

int CSSheetWnd::GetColumnWidth(int column) const {
    return m_pHeader ? m_pHeader->GetColumnWidth(column) : -1;
}

// Answers the new column's index, or -1 without a header or when the header refuses. The order
// matters: the fixed run is counted first, then SetHScrollBar renews the last visible column, and
// only then can RedrawColumn find a rectangle for the new column.
int CSSheetWnd::InsertColumn(int index, const std::string& text, WORD style, WORD format, int width) {
    if (!m_pHeader)
        return -1;
    const int column = m_pHeader->InsertColumn(index, text, style, format, width);
    if (column < 0)
        return -1;
    if (style & 0x0001)
        CalcColumnsInfo();
    SetHScrollBar();
    RedrawColumn(column, true);
    return column;
}

// The column's rectangle and whether it is fixed are read before the deletion, as both depend on
// the old layout. The cell at the same index is then taken from every row, which keeps cell n of a
// row under column n of the header.
int CSSheetWnd::DeleteColumn(int column) {
    if (!IsValidColumn(column))
        return 0;
    CRect old;
    const bool visible = GetColumnVisibleRect(column, old) != 0;
    const bool fixed = column < m_nFixedColumnCount;
    m_pHeader->DeleteColumn(column);
    for (CSItem* row : m_vecItems)
        row->RemoveGrid(column);
    if (fixed)
        CalcColumnsInfo();
    SetHScrollBar();
    if (visible && m_hWnd) {
        // Everything from the old left edge to the right border is repainted, header included,
        // because the columns behind it move left.
        CRect r(old.left, m_rcHeader.top, m_rcHeader.right, m_rcItems.bottom);
        InvalidateRect(&r, FALSE);
    }
    return 1;
}

// With with_items equal to 0 the rows stay and keep their cells; only the column records go.
int CSSheetWnd::DeleteAllColumns(int with_items) {
    if (with_items)
        DeleteAllItems();
    if (m_pHeader)
        m_pHeader->DeleteAllColumns();
    CalcColumnsInfo();
    SetHScrollBar();
    RedrawHeader();
    return 1;
}

int CSSheetWnd::SwapColumn(int a, int b) {
    if (a == b)
        return 1;
    // Fixed columns do not take part. The visibility test on the lower index also proves that the
    // header exists and that this index is valid, which the direct use of m_pHeader below depends
    // on. Equal indexes were answered with 1 before any of these checks.
    if (a < m_nFixedColumnCount || b < m_nFixedColumnCount || !ColumnIsVisible(std::min(a, b)))
        return 0;
    if (!m_pHeader->SwapColumn(a, b))
        return 0;
    // The rows follow the header, so that each text stays under its own column.
    for (CSItem* row : m_vecItems)
        if (!row->SwapGrid(a, b))
            return 0;
    SetHScrollBar();
    // The two columns may differ in width, so everything from the left one to the right border is
    // repainted.
    RedrawColumn(std::min(a, b), true);
    return 1;
}

int CSSheetWnd::MoveColumn(int from, int to) {
    if (from == to)
        return 1;
    if (from < m_nFixedColumnCount || to < m_nFixedColumnCount || !ColumnIsVisible(std::min(from, to)))
        return 0;
    if (!m_pHeader->MoveColumn(from, to))
        return 0;
    for (CSItem* row : m_vecItems)
        if (!row->MoveGrid(from, to))
            return 0;
    // Runs once the header and all rows have their new order, and before the notification goes
    // out.
    vColumnMoved(from, to);
    SetHScrollBar();
    RedrawColumn(std::min(from, to), true);
    SendSheetNotify(SHN_COLUMNMOVED, from, to, 0, POINT());
    return 1;
}

void CSSheetWnd::vColumnMoved(int, int) {}

int CSSheetWnd::SetColumnText(int column, const std::string& text) {
    if (m_pHeader && m_pHeader->SetColumnText(column, text))
        RedrawColumn(column, false);
    return 1;
}

int CSSheetWnd::SetColumnTextColor(int column, COLORREF color) {
    if (m_pHeader && m_pHeader->SetColumnTextColor(column, color))
        RedrawColumn(column, false);
    return 1;
}

int CSSheetWnd::SetColumnBkColor(int column, COLORREF color) {
    if (m_pHeader && m_pHeader->SetColumnBkColor(column, color))
        RedrawColumn(column, false);
    return 1;
}

// The column keeps its place, unlike a row in SetItemStyle. The fixed run is counted again when
// the fixed bit is in the old or the new style; other bits change neither the run nor the scroll
// range.
int CSSheetWnd::SetColumnStyle(int column, WORD style) {
    const WORD old = GetColumnStyle(column);
    if (m_pHeader && m_pHeader->SetColumnStyle(column, style) && ((old | style) & 0x0001)) {
        CalcColumnsInfo();
        SetHScrollBar();
    }
    return 1;
}

int CSSheetWnd::SetColumnWidth(int column, int width) {
    if (m_pHeader && m_pHeader->SetColumnWidth(column, width)) {
        // Only a column of the fixed run changes m_nFixedColumnsWidth; the scrolled columns are
        // measured afresh whenever they are needed.
        if (column < m_nFixedColumnCount)
            CalcColumnsInfo();
        SetHScrollBar();
        RedrawColumn(column, true);
    }
    return 1;
}

// ---- rows ----

int CSSheetWnd::InsertItem(int index, const std::string& text, WORD style, BYTE state, int image,
                           COLORREF text_color, COLORREF back_color) {
    // The text goes into column 0, so a sheet without columns takes no row and answers -1.
    if (GetColumnCount() == 0)
        return -1;
    auto* row = new CSItem;
    // The colours go to the row and the cell gets none of its own, so DrawGrid falls back to the
    // row's. The state, by contrast, is given to both the cell and the row.
    row->SetGrid(0, text, state, image, SHEET_NO_COLOR, SHEET_NO_COLOR);
    row->SetStyle(style);
    row->SetState(state);
    row->SetTextColor(text_color);
    row->SetBkColor(back_color);
    return InsertItem(index, row);
}

// From here the sheet owns the row and deletes it in DeleteItem, DeleteAllItems or the destructor.
// A null row is refused with -1. A negative index, or one at or past the end, appends; any other
// index inserts before the row that is there now.
int CSSheetWnd::InsertItem(int index, CSItem* row) {
    if (!row)
        return -1;
    const bool appended = index < 0 || index >= GetItemCount();
    if (appended) {
        m_vecItems.push_back(row);
        index = GetItemCount() - 1;
    } else {
        m_vecItems.insert(m_vecItems.begin() + index, row);
    }
    // Must run before the repaint: it renews the last visible row, against which RedrawItem and
    // RepaintFromItem test the new one. An appended row moves no other, so it is repainted alone.
    SetVScrollBar();
    if (appended)
        RedrawItem(index);
    else
        RepaintFromItem(index);
    return index;
}

// Repaints from this row's top to the bottom of the view, for changes that shift the rows below
// it. Does nothing when the row is outside the view.
void CSSheetWnd::RepaintFromItem(int row) {
    CRect r;
    if (!m_hWnd || !GetItemVisibleRect(row, r))
        return;
    CRect area(m_rcItems.left, r.top, m_rcItems.right, m_rcItems.bottom);
    InvalidateRect(&area, FALSE);
}

int CSSheetWnd::DeleteItem(int row) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    CRect old;
    const bool visible = GetItemVisibleRect(row, old) != 0;
    // The selection list holds plain pointers to rows, so the entry must go before the row is
    // deleted, or it would point to freed memory. The style is read before the delete for the same
    // reason.
    DeleteSelectedItem(item);
    const bool fixed = (item->GetStyle() & 0x0001) != 0;
    delete item;
    m_vecItems.erase(m_vecItems.begin() + row);
    if (fixed)
        CalcItemsInfo();
    SetVScrollBar();
    if (visible && m_hWnd) {
        CRect area(m_rcItems.left, old.top, m_rcItems.right, m_rcItems.bottom);
        InvalidateRect(&area, FALSE);
    }
    return 1;
}

int CSSheetWnd::DeleteAllItems() {
    // Must come before the deletes, because it writes to the state of every selected row.
    ClearAllSelectedItems();
    for (CSItem* row : m_vecItems)
        delete row;
    m_vecItems.clear();
    CalcItemsInfo();
    SetVScrollBar();
    RedrawClient();
    return 1;
}

// Moves one row and shifts those between. With rows A B C D E, a move from 1 to 3 gives A C D B E
// and a move from 3 to 1 gives A D B C E. Both ends must lie behind the fixed run. The selection
// needs no update, as it holds row pointers and not indexes.
int CSSheetWnd::MoveItem(int from, int to) {
    if (from == to || !IsValidItem(from) || !IsValidItem(to) || from < m_nFixedItemCount ||
        to < m_nFixedItemCount)
        return 0;
    auto first = m_vecItems.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    RepaintFromItem(std::min(from, to));
    SendSheetNotify(SHN_ITEMMOVED, from, 0, to, POINT());
    return 1;
}

int CSSheetWnd::SetItemStyle(int row, WORD style) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    const WORD old = item->GetStyle();
    if (old == style)
        return 1;
    item->SetStyle(style);
    // The exclusive or leaves the bit set only when the row changes between fixed and scrolled. A
    // change of other style bits leaves the order alone.
    if ((old ^ style) & 0x0001) {
        // The row joins or leaves the fixed run: it moves to the end of the run as it was.
        const int at = m_nFixedItemCount;
        m_vecItems.erase(m_vecItems.begin() + row);
        if (at >= GetItemCount())
            m_vecItems.push_back(item);
        else
            m_vecItems.insert(m_vecItems.begin() + at, item);
        // The run has changed its length, and the scroll range is counted without the fixed rows,
        // so the count must be renewed before the scroll bar.
        CalcItemsInfo();
        SetVScrollBar();
        RepaintFromItem(std::min(row, at));
    }
    return 1;
}

// The answer tells whether the row exists, not whether anything changed: an equal state also gives
// 1, only without a repaint.
int CSSheetWnd::SetItemState(int row, BYTE state) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetState(state))
        RedrawItem(row);
    return 1;
}

int CSSheetWnd::SetItemData(int row, void* data) {
    CSItem* item = FindItem(row);
    return item ? item->SetData(data) : 0;
}

void* CSSheetWnd::GetItemData(int row) const {
    CSItem* item = FindItem(row);
    return item ? item->GetData() : nullptr;
}

WORD CSSheetWnd::GetItemStyle(int row) const {
    CSItem* item = FindItem(row);
    return item ? item->GetStyle() : 0;
}

BYTE CSSheetWnd::GetItemState(int row) const {
    CSItem* item = FindItem(row);
    return item ? item->GetState() : 0;
}

int CSSheetWnd::GetItemHeight(int row) const {
    CSItem* item = FindItem(row);
    return item ? item->GetHeight() : -1;
}

int CSSheetWnd::SetItemHeight(int row, int height) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (!item->SetHeight(height))
        return 1;
    // The height of the fixed run is kept as a sum, so it must be added up again when one of its
    // rows changes.
    if (row < m_nFixedItemCount)
        CalcItemsInfo();
    SetVScrollBar();
    RepaintFromItem(row);
    return 1;
}

// Concerns every row without a positive height of its own, fixed ones included, hence the new sum
// and the full repaint. An unchanged value answers 0 here, where SetItemHeight answers 1.
int CSSheetWnd::SetItemDefaultHeight(int height) {
    if (height == m_nDefItemHeight)
        return 0;
    m_nDefItemHeight = height;
    CalcItemsInfo();
    SetVScrollBar();
    RedrawClient();
    return 1;
}

int CSSheetWnd::SetItemTextColor(int row, COLORREF color) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetTextColor(color))
        RedrawItem(row);
    return 1;
}

int CSSheetWnd::SetItemBkColor(int row, COLORREF color) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetBkColor(color))
        RedrawItem(row);
    return 1;
}

int CSSheetWnd::SetItemTextColor(int row, int column, COLORREF color) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGridTextColor(column, color))
        RedrawGrid(row, column);
    return 1;
}

int CSSheetWnd::SetItemBkColor(int row, int column, COLORREF color) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGridBkColor(column, color))
        RedrawGrid(row, column);
    return 1;
}

int CSSheetWnd::SetItemText(int row, int column, const std::string& text) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGridText(column, text))
        RedrawGrid(row, column);
    return 1;
}

int CSSheetWnd::SetItemImage(int row, int column, int image) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGridImage(column, image))
        RedrawGrid(row, column);
    return 1;
}

int CSSheetWnd::SetItemState(int row, int column, BYTE state) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGridState(column, state))
        RedrawGrid(row, column);
    return 1;
}

int CSSheetWnd::SetItem(int row, int column, const std::string& text, BYTE state, int image,
                        COLORREF text_color, COLORREF back_color) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGrid(column, text, state, image, text_color, back_color))
        RedrawGrid(row, column);
    return 1;
}

int CSSheetWnd::SetItem(int row, int column, const tagSSTextItemGrid& grid) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    if (item->SetGrid(column, grid))
        RedrawGrid(row, column);
    return 1;
}

std::string CSSheetWnd::GetItemText(int row, int column) const {
    CSItem* item = FindItem(row);
    return item ? item->GetGridText(column) : std::string();
}

COLORREF CSSheetWnd::GetItemTextColor(int row) const {
    CSItem* item = FindItem(row);
    return item ? item->GetTextColor() : SHEET_NO_COLOR;
}

COLORREF CSSheetWnd::GetItemBkColor(int row) const {
    CSItem* item = FindItem(row);
    return item ? item->GetBkColor() : SHEET_NO_COLOR;
}

COLORREF CSSheetWnd::GetItemTextColor(int row, int column) const {
    CSItem* item = FindItem(row);
    return item ? item->GetGridTextColor(column) : SHEET_NO_COLOR;
}

COLORREF CSSheetWnd::GetItemBkColor(int row, int column) const {
    CSItem* item = FindItem(row);
    return item ? item->GetGridBkColor(column) : SHEET_NO_COLOR;
}

int CSSheetWnd::GetItemImage(int row, int column) const {
    CSItem* item = FindItem(row);
    return item ? item->GetGridImage(column) : -1;
}

BYTE CSSheetWnd::GetItemState(int row, int column) const {
    CSItem* item = FindItem(row);
    return item ? item->GetGridState(column) : 0;
}

int CSSheetWnd::SetItemHighLight(int row, bool on) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    const BYTE state = item->GetState();
    // Only the high-light bit is changed and the selection bits pass through. The cast is needed
    // because the bit operations yield an int.
    return SetItemState(row, static_cast<BYTE>(on ? state | 0x10 : state & ~0x10));
}

int CSSheetWnd::SetItemHighLight(int row, int column, bool on) {
    CSItem* item = FindItem(row);
    if (!item)
        return 0;
    const BYTE state = item->GetGridState(column);
    return SetItemState(row, column, static_cast<BYTE>(on ? state | 0x10 : state & ~0x10));
}

// Position n counts in the order of the selection list, not from top to bottom. The row pointer
// found there is searched in the row list, so the answer stays right after a sort or a move, at
// the cost of a linear search. Answers -1 for an n outside the list.
int CSSheetWnd::GetSelectedItem(int n) const {
    if (n < 0 || n >= GetSelectedItemCount())
        return -1;
    auto it = std::find(m_vecItems.begin(), m_vecItems.end(), m_vecSelItems[n]);
    return it == m_vecItems.end() ? -1 : static_cast<int>(it - m_vecItems.begin());
}

bool CSSheetWnd::ItemIsSelected(int row) const {
    CSItem* item = FindItem(row);
    // The mask is 0x02 with 0x08. A state of 0x04 alone does not count as selected, while 0x06
    // does, through its 0x02.
    return item && (item->GetState() & 0x0A);
}

void CSSheetWnd::ClearAllSelectedItems() {
    // Removes 0x02, 0x04 and 0x08 and keeps the rest: a state of 0x1E becomes 0x10, so the
    // high-light survives. Only rows in the selection list are touched, and the repaint is left to
    // the caller.
    for (CSItem* row : m_vecSelItems)
        row->SetState(static_cast<BYTE>(row->GetState() & 0xF1));
    m_vecSelItems.clear();
}

void CSSheetWnd::DeleteSelectedItem(CSItem* row) {
    auto it = std::find(m_vecSelItems.begin(), m_vecSelItems.end(), row);
    if (it != m_vecSelItems.end())
        m_vecSelItems.erase(it);
}

// ---- appearance ----

int CSSheetWnd::SetTextColor(COLORREF color) {
    if (color == m_crText)
        return 0;
    m_crText = color;
    RedrawClient();
    return 1;
}

int CSSheetWnd::SetBkColor(COLORREF color) {
    if (color == m_crBack)
        return 0;
    m_crBack = color;
    RedrawClient();
    return 1;
}

int CSSheetWnd::SetHeaderTextColor(COLORREF color) {
    if (!m_pHeader || !m_pHeader->SetTextColor(color))
        return 0;
    RedrawHeader();
    return 1;
}

int CSSheetWnd::SetHeaderBkColor(COLORREF color) {
    if (!m_pHeader || !m_pHeader->SetBkColor(color))
        return 0;
    RedrawHeader();
    return 1;
}

// A new header height moves the top of the rows, so the whole layout is worked out again. Before
// the window exists the height is only stored.
int CSSheetWnd::SetHeaderHeight(int height) {
    if (!m_pHeader || !m_pHeader->SetHeight(height))
        return 0;
    if (m_hWnd)
        CalcClient();
    return 1;
}

COLORREF CSSheetWnd::GetHeaderTextColor() const {
    return m_pHeader ? m_pHeader->GetTextColor() : SHEET_NO_COLOR;
}

COLORREF CSSheetWnd::GetHeaderBkColor() const {
    return m_pHeader ? m_pHeader->GetBkColor() : SHEET_NO_COLOR;
}

int CSSheetWnd::GetHeaderHeight() const {
    return m_pHeader ? m_pHeader->GetHeight() : 0;
}

// Copies the description of the caller's font and builds the sheet's own from it, so the caller
// keeps ownership of its object. A null font, or one that cannot be described, leaves the present
// font in place.
void CSSheetWnd::SetTextFont(CFont* font) {
    LOGFONTA lf;
    if (font && font->GetLogFont(&lf))
        SetTextFont(&lf);
}

// Nothing is invalidated here; the new font shows with the next paint.
void CSSheetWnd::SetTextFont(const LOGFONTA* font) {
    if (!font)
        return;
    m_fontItem.DeleteObject();
    m_fontItem.CreateFontIndirect(font);
}

void CSSheetWnd::SetHeaderTextFont(CFont* font) {
    LOGFONTA lf;
    if (font && font->GetLogFont(&lf))
        SetHeaderTextFont(&lf);
}

void CSSheetWnd::SetHeaderTextFont(const LOGFONTA* font) {
    if (!font)
        return;
    m_fontHeader.DeleteObject();
    m_fontHeader.CreateFontIndirect(font);
}

void CSSheetWnd::SetGridLine(int pen_style, int width, COLORREF color) {
    const bool had = m_penGrid.GetSafeHandle() != nullptr;
    m_penGrid.DeleteObject();
    m_penGrid.CreatePen(pen_style, width, color);
    if (had)
        RedrawClient();
}

// Only repaints. A changed scroll-bar style reaches the ranges when SetHScrollBar and
// SetVScrollBar next run, for instance through ReSetScrollBar.
void CSSheetWnd::SetStyleEx(DWORD style) {
    if (style == m_dwStyleEx)
        return;
    m_dwStyleEx = style;
    if (m_hWnd)
        Invalidate(FALSE);
}

// ---- geometry ----

int CSSheetWnd::CalcItemHeight(int row) const {
    CSItem* item = FindItem(row);
    return item && item->GetHeight() > 0 ? item->GetHeight() : m_nDefItemHeight;
}

// At least 4 pixels, so a column whose width is not set (-1) still takes up room and can be drawn.
int CSSheetWnd::CalcColumnWidth(int column) const {
    return std::max(4, GetColumnWidth(column));
}

// Both ends are included. A last index below the first gives 0, which GetColumnVisibleRect uses
// for column 0 with the range 0 to -1.
int CSSheetWnd::CalcColumnWidth(int first, int last) const {
    int sum = 0;
    for (int c = first; c <= last; ++c)
        sum += CalcColumnWidth(c);
    return sum;
}

int CSSheetWnd::CalcVisibleColumnsWidth(bool with_fixed) const {
    int width = with_fixed ? m_nFixedColumnsWidth : 0;
    // The last visible index may lie past the final column, because SetHScrollPos never puts it
    // before the first visible one; hence the limit.
    if (IsValidColumn(m_nFirstVisibleColumn))
        width += CalcColumnWidth(m_nFirstVisibleColumn, std::min(m_nLastVisibleColumn, GetColumnCount() - 1));
    return width;
}

int CSSheetWnd::CalcItemsHeight(int, int) const {
    // Every vertical scroll moves the content by more than the clip, so all of it is painted.
    return m_rcItems.Height();
}

// Counts only the unbroken run of fixed rows at the top. Must run after any change to that run's
// length or heights, as the geometry, scrolling and painting all start from these two values.
void CSSheetWnd::CalcItemsInfo() {
    m_nFixedItemCount = 0;
    m_nFixedItemsHeight = 0;
    for (int i = 0; i < GetItemCount() && (m_vecItems[i]->GetStyle() & 0x0001); ++i) {
        ++m_nFixedItemCount;
        m_nFixedItemsHeight += CalcItemHeight(i);
    }
}

void CSSheetWnd::CalcColumnsInfo() {
    m_nFixedColumnCount = 0;
    m_nFixedColumnsWidth = 0;
    // The count ends at the first column that is not fixed: styles 1, 1, 0, 1 give two fixed
    // columns, and the last one scrolls with the others.
    for (int c = 0; c < GetColumnCount() && (GetColumnStyle(c) & 0x0001); ++c) {
        ++m_nFixedColumnCount;
        m_nFixedColumnsWidth += CalcColumnWidth(c);
    }
}

namespace {

// The visible-count walk shared by rows and columns: `size` gives each one's extent.
template <typename SizeOf>
int SheetVisibleCount(int count, int fixed, int fixed_extent, int space, int start, bool whole,
                      bool with_fixed, bool backward, SizeOf size) {
    if (count == 0)
        return 0;
    // The fixed run's extent is taken off the space first, since it is always on view.
    int used = fixed_extent, n = 0;
    auto take = [&](int i) {
        const int s = size(i);
        // With `whole` an entry must fit completely, otherwise it is enough that it starts within
        // the space. For entries of 20 in a space of 90, the first way counts 4 (80 + 20 is too
        // much) and the second counts 5, the last one cut off.
        if (whole ? used + s > space : used > space)
            return false;
        used += s;
        ++n;
        return true;
    };
    if (!backward) {
        // A start inside the fixed run is moved behind it, so that no fixed entry is counted
        // twice.
        for (int i = std::max(start, fixed); i < count && take(i); ++i) {
        }
    } else {
        // Walking back, a negative start means the last entry. The walk ends before the fixed run.
        for (int i = start < 0 ? count - 1 : std::min(start, count - 1); i >= fixed && take(i); --i) {
        }
    }
    if (with_fixed && space >= 0)
        n += fixed;
    return n;
}

}  // namespace

int CSSheetWnd::GetVisibleItemCount(int start, bool whole, bool with_fixed, bool backward) const {
    return SheetVisibleCount(GetItemCount(), m_nFixedItemCount, m_nFixedItemsHeight, m_rcItems.Height(),
                             start, whole, with_fixed, backward, [this](int i) { return CalcItemHeight(i); });
}

int CSSheetWnd::GetVisibleColumnCount(int start, bool whole, bool with_fixed, bool backward) const {
    return SheetVisibleCount(GetColumnCount(), m_nFixedColumnCount, m_nFixedColumnsWidth, m_rcHeader.Width(),
                             start, whole, with_fixed, backward,
                             [this](int c) { return CalcColumnWidth(c); });
}

// Expects a column from the first visible one onwards; the widths between the two are added to the
// end of the fixed run.
int CSSheetWnd::ScrolledColumnLeft(int column) const {
    int x = m_rcHeader.left + m_nFixedColumnsWidth;
    for (int c = m_nFirstVisibleColumn; c < column; ++c)
        x += CalcColumnWidth(c);
    return x;
}

bool CSSheetWnd::ColumnIsVisible(int column) const {
    if (!IsValidColumn(column))
        return false;
    return column < m_nFixedColumnCount ||
           (column >= m_nFirstVisibleColumn && column <= m_nLastVisibleColumn);
}

// Columns of the fixed run are placed from the left border, the others from the end of that run:
// with widths 50, 80 and 60, one fixed column and column 2 first in view, column 2 starts at 50.
// The right edge is cut at the header's border, so the rectangle can be narrower than the column.
int CSSheetWnd::GetColumnVisibleRect(int column, CRect& out) const {
    if (!ColumnIsVisible(column))
        return 0;
    int x;
    if (column < m_nFixedColumnCount) {
        x = m_rcHeader.left + CalcColumnWidth(0, column - 1);
    } else {
        x = ScrolledColumnLeft(column);
    }
    out.SetRect(x, m_rcHeader.top, std::min(x + CalcColumnWidth(column), static_cast<int>(m_rcHeader.right)),
                m_rcHeader.bottom);
    return 1;
}

// As with columns, fixed rows are placed from the top and the others behind the fixed run,
// starting at the first visible row. A row scrolled out of view answers 0 and leaves the rectangle
// untouched. Only a fixed row has its bottom cut at the view; a scrolled one keeps its full
// height.
int CSSheetWnd::GetItemVisibleRect(int row, CRect& out) const {
    if (!IsValidItem(row))
        return 0;
    if (row < m_nFixedItemCount) {
        int y = m_rcItems.top;
        for (int i = 0; i < row; ++i)
            y += CalcItemHeight(i);
        out.SetRect(m_rcItems.left, y, m_rcItems.right,
                    std::min(y + CalcItemHeight(row), static_cast<int>(m_rcItems.bottom)));
        return 1;
    }
    if (row < m_nFirstVisibleItem || row > m_nLastVisibleItem)
        return 0;
    int y = m_rcItems.top + m_nFixedItemsHeight;
    for (int i = m_nFirstVisibleItem; i < row; ++i)
        y += CalcItemHeight(i);
    out.SetRect(m_rcItems.left, y, m_rcItems.right, y + CalcItemHeight(row));
    return 1;
}

int CSSheetWnd::GetGridVisibleRect(int row, int column, CRect& out) const {
    CRect r, c;
    if (!GetItemVisibleRect(row, r) || !GetColumnVisibleRect(column, c))
        return 0;
    out.SetRect(c.left, r.top, c.right, r.bottom);
    return 1;
}

int CSSheetWnd::ItemIsVisible(int row) const {
    CRect r;
    return GetItemVisibleRect(row, r);
}

// Answers the row's index, or -1 when it is null, not in the sheet or out of view. Index 0 is a
// valid answer, so the result must be compared with -1 and not used as a truth value, unlike that
// of the overload taking an index.
int CSSheetWnd::ItemIsVisible(CSItem* row) const {
    auto it = std::find(m_vecItems.begin(), m_vecItems.end(), row);
    if (!row || it == m_vecItems.end())
        return -1;
    const int index = static_cast<int>(it - m_vecItems.begin());
    if (index < m_nFixedItemCount || (index >= m_nFirstVisibleItem && index <= m_nLastVisibleItem))
        return index;
    return -1;
}

UINT CSSheetWnd::GetDrawTextFormat(int column) const {
    // DT_NOPREFIX makes an ampersand in the text appear as it is, instead of underlining the next
    // character.
    const UINT base = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    switch (m_pHeader ? m_pHeader->GetColumnFormat(column) : 0) {
        case 1:
            return base | DT_RIGHT;
        case 2:
            return base | DT_CENTER;
        default:
            return base | DT_LEFT;
    }
}

// ---- repainting ----

void CSSheetWnd::RedrawHeader() {
    if (m_hWnd)
        InvalidateRect(&m_rcHeader, FALSE);
}

void CSSheetWnd::RedrawClient() {
    if (m_hWnd)
        InvalidateRect(&m_rcItems, FALSE);
}

void CSSheetWnd::RedrawItem(int row) {
    CRect r;
    if (m_hWnd && GetItemVisibleRect(row, r))
        InvalidateRect(&r, FALSE);
}

void CSSheetWnd::RedrawGrid(int row, int column) {
    CRect r;
    if (m_hWnd && GetGridVisibleRect(row, column, r))
        InvalidateRect(&r, FALSE);
}

// With `down` the area reaches from the column's left edge to the right border and through all
// rows, for changes that shift the columns behind it. Without it only the header cell is
// repainted.
void CSSheetWnd::RedrawColumn(int column, bool down) {
    CRect r;
    if (!m_hWnd || !GetColumnVisibleRect(column, r))
        return;
    if (down)
        r.SetRect(r.left, m_rcHeader.top, m_rcHeader.right, m_rcItems.bottom);
    InvalidateRect(&r, FALSE);
}

void CSSheetWnd::RedrawItems(int first, int last) {
    CRect top;
    if (!m_hWnd || !GetItemVisibleRect(first, top) || (last >= 0 && last < first))
        return;
    CRect bottom;
    // A negative last row, or one outside the view, means down to the bottom. When the first row
    // is not visible nothing is repainted.
    const int end = last >= 0 && GetItemVisibleRect(last, bottom) ? bottom.bottom : m_rcItems.bottom;
    CRect r(m_rcItems.left, top.top, m_rcItems.right, end);
    InvalidateRect(&r, FALSE);
}

// ---- scroll ranges and positions ----

int CSSheetWnd::GetHScrollPos() const {
    return std::max(0, m_nFirstVisibleColumn - m_nFixedColumnCount);
}

int CSSheetWnd::GetVScrollPos() const {
    return std::max(0, m_nFirstVisibleItem - m_nFixedItemCount);
}

void CSSheetWnd::SetHScrollPos(int pos) {
    m_nFirstVisibleColumn = std::max(0, pos + m_nFixedColumnCount);
    m_nLastVisibleColumn = std::max(
        m_nFirstVisibleColumn,
        m_nFirstVisibleColumn + GetVisibleColumnCount(m_nFirstVisibleColumn, false, false, false) - 1);
}

// Positions count scrolled rows only: with 2 fixed rows, position 3 makes row 5 the first visible.
// In a view of 130 with rows of 20, the fixed ones take 40 and five more start within the rest, so
// the last visible row is 9, partly cut off. The last index never falls below the first, even when
// no row is there, so loops over the range also check the row count.
void CSSheetWnd::SetVScrollPos(int pos) {
    m_nFirstVisibleItem = std::max(0, pos + m_nFixedItemCount);
    m_nLastVisibleItem =
        std::max(m_nFirstVisibleItem,
                 m_nFirstVisibleItem + GetVisibleItemCount(m_nFirstVisibleItem, false, false, false) - 1);
}

// The whole scrolled rows that fit from the first visible one. When the rows run out before the
// view is full (rows were deleted below a scrolled view), the count is taken back from the last
// row instead, so that the maximum falls and the view moves back onto its rows.
int CSSheetWnd::WholeItemsInView() const {
    // Example: 20 rows of which 10 fit, none fixed, the view starting at row 15. Only 5 are found
    // going forward and they reach the end, so the count back from the last row gives 10.
    // SetVScrollBar then gets a maximum of 10 and moves the view from 15 to 10.
    const int forward = GetVisibleItemCount(m_nFirstVisibleItem, true, false, false);
    if (std::max(m_nFirstVisibleItem, m_nFixedItemCount) + forward < GetItemCount())
        return forward;
    return std::max(forward, GetVisibleItemCount(-1, true, false, true));
}

int CSSheetWnd::WholeColumnsInView() const {
    const int forward = GetVisibleColumnCount(m_nFirstVisibleColumn, true, false, false);
    if (std::max(m_nFirstVisibleColumn, m_nFixedColumnCount) + forward < GetColumnCount())
        return forward;
    return std::max(forward, GetVisibleColumnCount(-1, true, false, true));
}

void CSSheetWnd::SetHScrollBar() {
    if ((m_dwStyleEx & SSS_NOSCROLLBAR) || !m_hWnd)
        return;
    GetScrollBarCtrl(SB_HORZ);
    const int scrolled = GetColumnCount() - m_nFixedColumnCount;
    // In this style the range runs until the last column stands first in the view. Otherwise it
    // ends where the last columns just fit: 12 scrolled columns with 5 whole ones in view give a
    // maximum of 7.
    if (m_dwStyleEx & SSS_HSCROLLALL)
        m_nHScrollMax = scrolled > 0 ? scrolled - 1 : 0;
    else
        m_nHScrollMax = std::max(0, scrolled - WholeColumnsInView());
    const int cur = GetHScrollPos();
    const int pos = std::min(cur, m_nHScrollMax);
    // The view has to move back because the range became shorter. The whole window is repainted,
    // since the header moves with the columns; SetVScrollBar repaints just the rows in the same
    // case.
    if (pos < cur)
        Invalidate(FALSE);
    // Called even when the position is unchanged, because it also renews the last visible column
    // after widths, columns or the window size have changed.
    SetHScrollPos(pos);
    SCROLLINFO si;
    si.cbSize = 28;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0, si.nMax = m_nHScrollMax, si.nPage = 1, si.nPos = pos;
    if (m_dwStyleEx & SSS_DISABLENOSCROLL)
        si.fMask |= SIF_DISABLENOSCROLL;
    else if (GetScrollBarCtrl(SB_HORZ))
        ShowScrollBar(SB_HORZ, m_nHScrollMax > 0);
    SetScrollInfo(SB_HORZ, &si, TRUE);
}

void CSSheetWnd::SetVScrollBar() {
    if ((m_dwStyleEx & SSS_NOSCROLLBAR) || !m_hWnd)
        return;
    GetScrollBarCtrl(SB_VERT);
    const int scrolled = GetItemCount() - m_nFixedItemCount;
    if (m_dwStyleEx & SSS_VSCROLLALL)
        m_nVScrollMax = scrolled > 0 ? scrolled - 1 : 0;
    else
        m_nVScrollMax = std::max(0, scrolled - WholeItemsInView());
    const int cur = GetVScrollPos();
    const int pos = std::min(cur, m_nVScrollMax);
    if (pos < cur)
        RedrawClient();
    SetVScrollPos(pos);
    SCROLLINFO si;
    si.cbSize = 28;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0, si.nMax = m_nVScrollMax, si.nPage = 1, si.nPos = pos;
    // With this style a bar that has nothing to scroll is greyed instead of hidden, so no call
    // shows or hides it. Without it, only a bar supplied by the parent is shown or hidden here.
    if (m_dwStyleEx & SSS_DISABLENOSCROLL)
        si.fMask |= SIF_DISABLENOSCROLL;
    else if (GetScrollBarCtrl(SB_VERT))
        ShowScrollBar(SB_VERT, m_nVScrollMax > 0);
    SetScrollInfo(SB_VERT, &si, TRUE);
}

void CSSheetWnd::ReSetScrollBar() {
    SetHScrollBar();
    SetVScrollBar();
}

// Asks the parent window about the scroll bars. The message is sent, not posted, so the parent has
// filled in the record by the time it is returned; the record lives on this stack, and its address
// must not be kept. Without a parent it comes back with its initial values.
tagSScrollBarCtrlStr CSSheetWnd::SendScrollBarRequest(BYTE op, int bar, int p) const {
    tagSScrollBarCtrlStr request;
    request.nOp = op;
    request.pSender = const_cast<CSSheetWnd*>(this);
    request.p = p;
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessage(parent, SWRM_SCROLLBARCTRL, static_cast<WPARAM>(bar),
                      reinterpret_cast<LPARAM>(&request));
    return request;
}

CScrollBar* CSSheetWnd::GetScrollBarCtrl(int bar) const {
    // Null means that the window's own bar is to be used. The parent is asked afresh on each call,
    // and nothing is remembered here.
    if (!(m_dwStyleEx & SSS_PARENTSCROLLBAR) || !m_hWnd || !::GetParent(m_hWnd))
        return nullptr;
    return SendScrollBarRequest(SSBC_GETBAR, bar, 0).pScrollBar;
}

void CSSheetWnd::ShowScrollBar(int bar, int show) {
    if (m_dwStyleEx & SSS_PARENTSCROLLBAR)
        SendScrollBarRequest(SSBC_SHOWBAR, bar, show);
    else
        ::ShowScrollBar(m_hWnd, bar, show);
}

int CSSheetWnd::SetScrollInfo(int bar, SCROLLINFO* info, BOOL redraw) {
    if ((bar != SB_HORZ && bar != SB_VERT) || !info)
        return 0;
    // The values are kept here as well as in the bar, because GetScrollInfo answers from this
    // copy. It is written before the parent is told, so a parent that asks back while handling the
    // message gets the new values. Only the parts named in fMask are taken over.
    SCROLLINFO& cache = bar == SB_HORZ ? m_siHorz : m_siVert;
    cache.cbSize = 28;
    if (info->fMask & SIF_PAGE)
        cache.nPage = info->nPage;
    if (info->fMask & SIF_RANGE)
        cache.nMin = info->nMin, cache.nMax = info->nMax;
    if (info->fMask & SIF_POS)
        cache.nPos = info->nPos;
    if (m_dwStyleEx & SSS_PARENTSCROLLBAR)
        SendScrollBarRequest(SSBC_INFOCHANGE, bar, 0);
    // The bar the window names answers the standard scroll-bar message; else its own bar.
    if (CScrollBar* control = GetScrollBarCtrl(bar))
        return static_cast<int>(
            control->SendMessage(SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    return ::SetScrollInfo(m_hWnd, bar, info, redraw);
}

BOOL CSSheetWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) {
    if (!info)
        return FALSE;
    // The position of a thumb being dragged is known only to the bar itself, so this request goes
    // there and not to the cache.
    if (mask & SIF_TRACKPOS) {
        info->fMask = mask;
        if (CScrollBar* control = GetScrollBarCtrl(bar))
            return static_cast<BOOL>(
                control->SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    if (bar != SB_HORZ && bar != SB_VERT)
        return FALSE;
    const SCROLLINFO& cache = bar == SB_HORZ ? m_siHorz : m_siVert;
    info->cbSize = 28;
    info->fMask = mask;
    if (mask & SIF_PAGE)
        info->nPage = cache.nPage;
    if (mask & SIF_RANGE)
        info->nMin = cache.nMin, info->nMax = cache.nMax;
    if (mask & SIF_POS)
        info->nPos = cache.nPos;
    return TRUE;
}

// ---- scrolling ----

void CSSheetWnd::OnHScroll(UINT code, UINT, CScrollBar*) {
    const int cur = GetHScrollPos();
    int next = cur;
    switch (code) {
        case SB_LINELEFT:
        case SB_PAGELEFT:
            // Lines and pages both move by one column. At the left end nothing is scrolled and no
            // notification is sent.
            if (cur == 0)
                return;
            next = cur - 1;
            break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT: {
            const int last = GetColumnCount() - 1;
            CRect r;
            // The full width is added to the left edge, because the rectangle's right side is
            // already cut at the border and would always seem to fit. When the last column shows
            // completely there is nothing further to reach.
            if (GetColumnVisibleRect(last, r) && r.left + CalcColumnWidth(last) <= m_rcItems.right)
                return;
            next = cur + 1;
            break;
        }
        case SB_THUMBPOSITION:
            next = m_siHorz.nPos;
            break;
        case SB_THUMBTRACK: {
            SCROLLINFO si;
            // If the bar cannot tell its track position, the current one is kept and the method
            // ends below.
            next = GetScrollInfo(SB_HORZ, &si, SIF_TRACKPOS) ? si.nTrackPos : cur;
            break;
        }
        case SB_LEFT:
            next = 0;
            break;
        case SB_RIGHT:
            next = m_nHScrollMax;
            break;
        default:
            break;
    }
    if (next == cur)
        return;
    const int target = std::min(std::max(next, 0), m_nHScrollMax);
    // Must be worked out before SetHScrollPos changes the first visible column. Going right, the
    // picture moves left by the widths of the columns that leave: with one fixed column, from
    // position 0 to 2, these are columns 1 and 2. Going left, it moves right by the widths of
    // those that come in.
    const int dx = next > cur ? -CalcColumnWidth(m_nFirstVisibleColumn, m_nFixedColumnCount + next - 1)
                              : CalcColumnWidth(m_nFixedColumnCount + next, m_nFirstVisibleColumn - 1);
    SetHScrollPos(target);
    CRect clip;
    GetClientRect(&clip);
    // Leaves the fixed columns standing. The header stays inside the clip, so its scrolled part
    // moves together with the rows.
    clip.left += m_nFixedColumnsWidth;
    ::ScrollWindow(m_hWnd, dx, 0, nullptr, &clip);
    SetHScrollBar();
    SendSheetNotify(SHN_HSCROLL, 0, 0, 0, POINT());
}

void CSSheetWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    const int cur = GetVScrollPos();
    int next = cur;
    switch (code) {
        case SB_LINEUP:
            if (cur > 0)
                next = cur - 1;
            break;
        case SB_LINEDOWN:
            if (cur < GetItemCount())
                next = cur + 1;
            break;
        case SB_PAGEUP:
            // A page is the number of rows wholly in view, so a row cut off at the bottom is shown
            // in full after paging down.
            next = cur - GetVisibleItemCount(m_nFirstVisibleItem, true, false, false);
            break;
        case SB_PAGEDOWN:
            next = cur + GetVisibleItemCount(m_nFirstVisibleItem, true, false, false);
            break;
        case SB_THUMBPOSITION:
            next = m_siVert.nPos;
            break;
        case SB_THUMBTRACK: {
            SCROLLINFO si;
            next = GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS) ? si.nTrackPos : cur;
            break;
        }
        case SB_TOP:
            next = 0;
            break;
        case SB_BOTTOM:
            next = m_nVScrollMax;
            break;
        default:
            break;
    }
    if (next == cur)
        return;
    const int header = GetHeaderHeight();
    // The distance is the height of the rows plus the header, more than the clip holds. With a row
    // area of 200 and a header of 20 it is 220, so no old pixels remain to be moved and the whole
    // clip is exposed for painting.
    const int dy = next > cur ? -(CalcItemsHeight(m_nFirstVisibleItem, m_nFixedItemCount + next - 1) + header)
                              : CalcItemsHeight(m_nFixedItemCount + next, m_nFirstVisibleItem - 1) + header;
    // The steps above may pass either end: paging up from position 3 with 10 rows in view gives
    // -7, which becomes 0 here.
    SetVScrollPos(std::min(std::max(next, 0), m_nVScrollMax));
    CRect clip = m_rcItems;
    // The fixed rows keep their pixels, as they do not scroll.
    clip.top += m_nFixedItemsHeight;
    // The range is worked out again because the number of whole rows in view depends on which rows
    // are there when heights differ.
    SetVScrollBar();
    ::ScrollWindow(m_hWnd, 0, dy, nullptr, &clip);
    if (m_dwStyleEx & SSS_PARENTSCROLLBAR)
        SendScrollBarRequest(SSBC_VSCROLLED, SB_VERT, static_cast<int>(MAKELONG(code, pos)));
    else
        CWnd::OnVScroll(code, pos, bar);
    SendSheetNotify(SHN_VSCROLL, 0, 0, 0, POINT());
}

// ---- painting ----

void CSSheetWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Has to come before the bitmap is selected below, because it may delete it and put a larger
    // one in its place.
    EnsureMemBitmap(client.Width(), client.Height());
    const CRect update = dc.m_ps.rcPaint;
    if (!m_pMemDC || !m_pMemBitmap) {
        // Without a memory picture the area is only filled with the background, so the window does
        // not keep stale pixels.
        dc.FillSolidRect(&update, m_crBack);
        return;
    }
    ScopedSelectObject keep_bitmap(*m_pMemDC, *m_pMemBitmap);
    // Only the update rectangle is copied out, so only it needs the background.
    m_pMemDC->FillSolidRect(&update, m_crBack);
    if (SheetRectsMeet(m_rcHeader, update))
        DrawHeader(m_pMemDC, update);
    if (SheetRectsMeet(m_rcItems, update))
        DrawClient(m_pMemDC, update);
    // The picture is drawn in client coordinates, so source and target positions are the same. The
    // copy needs the bitmap still selected, which lasts until the end of the method.
    dc.BitBlt(update.left, update.top, update.Width(), update.Height(), m_pMemDC, update.left, update.top,
              SRCCOPY);
}

void CSSheetWnd::DrawHeader(CDC* dc, const CRect& clip) {
    if (!m_pHeader || !SheetRectsMeet(m_rcHeader, clip))
        return;
    CRect band = m_rcHeader;
    // The band ends with the last column; to the right of it the sheet's background stays.
    band.right =
        std::min(static_cast<int>(band.right), static_cast<int>(band.left) + CalcVisibleColumnsWidth(true));
    dc->FillSolidRect(&band, m_pHeader->GetBkColor());
    {
        // The ghost painting gets the DC back as it came.
        ScopedSaveDC saved(*dc);
        dc->SetBkMode(TRANSPARENT);
        dc->SelectObject(&m_fontHeader);
        dc->SetTextColor(m_pHeader->GetTextColor());
        int x = band.left;
        for (int c = 0; c < m_nFixedColumnCount; ++c) {
            CRect cell(x, band.top, x + CalcColumnWidth(c), band.top + GetHeaderHeight());
            if (cell.left >= band.right)
                break;
            if (SheetRectsMeet(cell, clip))
                DrawColumn(dc, c, cell);
            // The position moves on even when the cell was outside the clip, or the following
            // columns would be drawn too far left.
            x = cell.right;
        }
        if (IsValidColumn(m_nFirstVisibleColumn)) {
            for (int c = m_nFirstVisibleColumn; c <= m_nLastVisibleColumn && c < GetColumnCount(); ++c) {
                CRect cell(x, band.top, x + CalcColumnWidth(c), band.top + GetHeaderHeight());
                if (SheetRectsMeet(cell, clip))
                    DrawColumn(dc, c, cell);
                x = cell.right;
            }
        }
    }
    DrawColumnInvertTrack(dc);
}

void CSSheetWnd::DrawColumn(CDC* dc, int column, CRect cell) {
    const COLORREF back = GetColumnBkColor(column);
    if (back != SHEET_NO_COLOR && back != m_pHeader->GetBkColor())
        dc->FillSolidRect(&cell, back);
    if (m_bShow3DHeader)
        dc->Draw3dRect(&cell, 0xFFFFFF, 0x808080);
    if (cell.Width() < 7)
        return;
    const COLORREF text = GetColumnTextColor(column);
    // CLR_INVALID marks that the colour was not changed, so it is put back only when the column
    // had its own.
    const COLORREF old = text != SHEET_NO_COLOR ? dc->SetTextColor(text) : CLR_INVALID;
    CRect r = cell;
    r.DeflateRect(4, 0);
    dc->DrawText(GetColumnText(column), &r, GetDrawTextFormat(column));
    if (old != CLR_INVALID)
        dc->SetTextColor(old);
}

void CSSheetWnd::DrawColumnInvertTrack(CDC* dc) {
    // Draws only while a column is being dragged and the drop place is behind the fixed run: a bar
    // two pixels wide at the left edge of the drop column, then the ghost over it.
    if (!m_bTracking || m_nTrackMode != TRACK_COLUMN || m_nDropColumn < m_nFixedColumnCount)
        return;
    CRect drop;
    if (GetColumnVisibleRect(m_nDropColumn, drop))
        dc->FillSolidRect(drop.left, drop.top, 2, drop.Height(), kSheetDropBar);
    if (m_rcGhost.IsRectEmpty())
        return;
    CDC ghost;
    ghost.CreateCompatibleDC(dc);
    CBitmap bitmap;
    // Matched to the DC being painted, which has a colour bitmap selected.
    bitmap.CreateCompatibleBitmap(dc, m_rcGhost.Width(), m_rcGhost.Height());
    // Declared after the DC and the bitmap, so it is undone first: the bitmap is already out of
    // the DC when it is destroyed.
    ScopedSelectObject keep_bitmap(ghost, bitmap);
    CRect r(0, 0, m_rcGhost.Width(), m_rcGhost.Height());
    ghost.FillSolidRect(&r, kSheetGhostFill);
    if (r.Width() > 6) {
        ScopedSelectObject keep_font(ghost, m_fontHeader);
        ghost.SetBkMode(TRANSPARENT);
        ghost.SetTextColor(0);
        r.DeflateRect(4, 0);
        ghost.DrawText(GetColumnText(m_nTrackIndex), &r, GetDrawTextFormat(m_nTrackIndex));
    }
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.SourceConstantAlpha = kSheetGhostAlpha;
    // Fill and text were first drawn together in their own bitmap, so they are blended as one
    // picture with the same transparency.
    dc->AlphaBlend(m_rcGhost.left, m_rcGhost.top, m_rcGhost.Width(), m_rcGhost.Height(), &ghost, 0, 0,
                   m_rcGhost.Width(), m_rcGhost.Height(), blend);
}

void CSSheetWnd::DrawClient(CDC* dc, const CRect& clip) {
    if (m_vecItems.empty() || !SheetRectsMeet(m_rcItems, clip))
        return;
    CRect area = m_rcItems;
    area.right =
        std::min(static_cast<int>(area.right), static_cast<int>(area.left) + CalcVisibleColumnsWidth(true));
    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&m_fontItem);
    dc->SetTextColor(m_crText);
    if (m_penGrid.GetSafeHandle())
        dc->SelectObject(&m_penGrid);
    // One record serves the whole pass. The area and the clip stay as set here, while the row and
    // cell fields are rewritten as DrawItem and DrawGrid are called.
    tagSHEETITEMDRAWSTR block;
    block.pDC = dc;
    block.rcArea = area;
    block.rcClip = clip;
    int y = area.top;
    auto draw = [&](int row) {
        CRect r(area.left, y, area.right, y + CalcItemHeight(row));
        if (SheetRectsMeet(r, clip)) {
            block.rcItem = r;
            block.nItem = row;
            DrawItem(&block);
        }
        // Advances for rows outside the clip too, since each row's place is the sum of the heights
        // above it.
        y = r.bottom;
    };
    for (int row = 0; row < m_nFixedItemCount && y < area.bottom; ++row)
        draw(row);
    for (int row = m_nFirstVisibleItem; row <= m_nLastVisibleItem && row < GetItemCount(); ++row)
        draw(row);
}

void CSSheetWnd::DrawItem(tagSHEETITEMDRAWSTR* block) {
    CSItem* item = FindItem(block->nItem);
    if (!item)
        return;
    CDC* dc = block->pDC;
    const CRect row = block->rcItem;
    // The selection fill takes the place of the row's own colour. With SSS_NOSELECTFILL a selected
    // row is painted like any other, and its colour is then used.
    if ((item->GetState() & 0x0A) && !(m_dwStyleEx & SSS_NOSELECTFILL))
        dc->FillSolidRect(&row, kSheetSelectionFill);
    else if (item->GetBkColor() != SHEET_NO_COLOR && item->GetBkColor() != m_crBack)
        dc->FillSolidRect(&row, item->GetBkColor());
    const COLORREF old =
        item->GetTextColor() != SHEET_NO_COLOR ? dc->SetTextColor(item->GetTextColor()) : CLR_INVALID;
    int x = row.left;
    auto draw = [&](int column) {
        const int right = x + CalcColumnWidth(column);
        CRect cell(x, row.top, right, row.bottom);
        if (SheetRectsMeet(cell, block->rcClip)) {
            block->rcItem = cell;
            block->nColumn = column;
            DrawGrid(block);
        }
        x = right;
    };
    for (int c = 0; c < m_nFixedColumnCount && x < block->rcArea.right; ++c)
        draw(c);
    if (IsValidColumn(m_nFirstVisibleColumn))
        for (int c = m_nFirstVisibleColumn; c <= m_nLastVisibleColumn && c < GetColumnCount(); ++c)
            draw(c);
    // The cells have overwritten the rectangle in the shared record, so it is set back to that of
    // the row.
    block->rcItem = row;
    if (old != CLR_INVALID)
        dc->SetTextColor(old);
}

void CSSheetWnd::DrawGrid(tagSHEETITEMDRAWSTR* block) {
    CSItem* item = FindItem(block->nItem);
    if (!item)
        return;
    CDC* dc = block->pDC;
    CRect cell = block->rcItem;
    const int column = block->nColumn;
    const COLORREF back = item->GetGridBkColor(column);
    // A cell with the row's colour is not filled again, so in a selected row the selection stays
    // visible behind it. A cell with a different colour is painted over the selection.
    if (back != SHEET_NO_COLOR && back != item->GetBkColor())
        dc->FillSolidRect(&cell, back);
    if (cell.Width() > 6) {
        COLORREF text = item->GetGridTextColor(column);
        // The first colour that is set wins: the cell's, then the row's, then the sheet's.
        if (text == SHEET_NO_COLOR)
            text = item->GetTextColor();
        if (text == SHEET_NO_COLOR)
            text = m_crText;
        const COLORREF old = dc->SetTextColor(text);
        CRect r = cell;
        r.DeflateRect(4, 0);
        dc->DrawText(GetItemText(block->nItem, column), &r, GetDrawTextFormat(column));
        dc->SetTextColor(old);
    }
    if (m_dwStyleEx & SSS_HGRIDLINE) {
        // Uses the pen selected by DrawClient. The lines lie on the last pixel row and column
        // inside the cell, so a neighbour's fill does not cover them.
        dc->MoveTo(cell.left, cell.bottom - 1);
        dc->LineTo(cell.right, cell.bottom - 1);
    }
    if (m_dwStyleEx & SSS_VGRIDLINE) {
        dc->MoveTo(cell.right - 1, cell.top);
        dc->LineTo(cell.right - 1, cell.bottom);
    }
}

void CSSheetWnd::OnItemInvertTracker(const CRect& rect) {
    if (rect.IsRectEmpty() || !m_hWnd)
        return;
    CClientDC dc(this);
    CBrush brush(0x323232);
    CBrush* old = dc.SelectObject(&brush);
    // Inverting is its own reverse: a second call with the same rectangle restores the screen, so
    // the tracker is drawn and removed by the same method.
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
    dc.SelectObject(old);
}

// ---- column widths and sorting ----

int CSSheetWnd::CalcColumnOptimalWidth(int column, int first, int last) {
    if (!ColumnIsVisible(column))
        return CalcColumnWidth(column);
    CClientDC dc(this);
    ScopedSelectObject keep_font(dc, m_fontItem);
    int width = 4;
    // The 8 pixels are the margin of 4 that DrawGrid leaves on each side: a text 60 wide asks for
    // 68. An empty range of rows gives the minimum of 4. A column out of view is not measured and
    // keeps its present width.
    for (int row = std::max(first, 0); row <= last && row < GetItemCount(); ++row)
        width = std::max(width, static_cast<int>(dc.GetTextExtent(GetItemText(row, column)).cx) + 8);
    return width;
}

void CSSheetWnd::OptimizeColumn(int column, bool visible_only) {
    int width;
    // The fixed rows are measured apart from the visible ones, since the view may be scrolled far
    // from them. Without fixed rows the first range runs from 0 to -1 and gives only the minimum.
    if (visible_only)
        width = std::max(CalcColumnOptimalWidth(column, 0, m_nFixedItemCount - 1),
                         CalcColumnOptimalWidth(column, m_nFirstVisibleItem, m_nLastVisibleItem));
    else
        width = CalcColumnOptimalWidth(column, 0, GetItemCount() - 1);
    SetColumnWidth(column, width);
}

int CSSheetWnd::SortItems(int column, int with_fixed) {
    // Reset before the early return, so that it never keeps the result of an earlier sort.
    m_bSortMoved = FALSE;
    // Unless with_fixed is set, the fixed rows stay where they are and only those behind them are
    // ordered.
    const int from = with_fixed ? 0 : m_nFixedItemCount;
    if (GetItemCount() - from < 2)
        return 0;
    // The comparator orders by the column's text alone, so each row's text is read once and the
    // rows are ordered by those keys; the result is the comparator's order. Rows with equal texts
    // keep their order, so a sheet already in order does not move (and report a move) at all.
    CQVSheetItemCompare compare(column);
    const size_t n = m_vecItems.size() - static_cast<size_t>(from);
    std::vector<std::string> keys(n);
    for (size_t i = 0; i < n; ++i) {
        SheetPrefetchSortText(m_vecItems, from + i, compare.m_nColumn);
        CSItem* row = m_vecItems[from + i];
        keys[i] = row ? row->GetGridText(compare.m_nColumn) : std::string();
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Indexes are sorted in place of rows: texts "b", "a", "c" give the order 1, 0, 2, where each
    // entry names the row that belongs at that place. The comparison goes by bytes, so "10" comes
    // before "9".
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    std::vector<CSItem*> sorted(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = m_vecItems[from + order[i]];
        // An index away from its own place means that at least one row moves. Otherwise the method
        // answers 0 without a repaint.
        if (order[i] != static_cast<int>(i))
            m_bSortMoved = TRUE;
    }
    if (!m_bSortMoved)
        return 0;
    std::copy(sorted.begin(), sorted.end(), m_vecItems.begin() + from);
    if (with_fixed) {
        // Sorting the fixed rows among the others can break up the run at the top, so its length
        // and height are counted again.
        CalcItemsInfo();
        SetVScrollBar();
    }
    RedrawClient();
    return 1;
}

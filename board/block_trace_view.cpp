// The sector trace view: its controls, the grid filled from the sector model, the refresh
// request and the title strip.
#include "board/block_trace_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/item_rw.h"
#include "base/market_status.h"
#include "controls/grid/grid_cell_normal_sys.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "include/qv_param.h"
#include "platform/afx/wnd_dc.h"
#include "util/settings_functions.h"

namespace {

// Column 0 holds the rank and column 1 the block name; columns 2 to 6 hold the five figures in the
// order SetValueCells lists them. The headings must keep that order.
constexpr int kTraceColumns = 7;
const char* const kTraceHeadings[kTraceColumns] = {"序号", "板块名称", "均涨幅%", "权涨幅%", "资金流向", "总成交", "市场比%"};
constexpr UINT kTraceValueFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr UINT kTraceNameFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr COLORREF kAmountColour = 0x00FFFF, kShareColour = 0xAAAAAA;
constexpr COLORREF kTitleBack = 0x00002C, kDateColour = 0x00AAAA, kTitleLine = 0x0000B0;
const char kTraceAllBlocks[] = "所有板块";
const char* const kTraceWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};

CFont* TraceDefaultFont() {
    return QV_GetSysFont("");
}

}  // namespace

IMPLEMENT_DYNCREATE(CQVBlockTraceView, CQVBaseView)

CQVBlockTraceView::CQVBlockTraceView() : CQVSession(1) {
    ShowCaption(FALSE);  // the title strip stands in its place
}

CQVBlockTraceView::~CQVBlockTraceView() {
    DelClientData(this);
}

// Values within 0.0001 of zero count as unchanged: 0.00005 is drawn flat, 0.01 as a rise. A NaN
// fails both comparisons and is drawn flat too.
COLORREF CQVBlockTraceView::SignColour(float value) {
    return value > 0.0001f ? kRise : value < -0.0001f ? kFall : kFlat;
}

// ---- controls ----

void CQVBlockTraceView::OnInitialUpdate() {
    // The order matters: the tabs are named after the types in the model, and the grid shows the
    // blocks of the current tab, so controls and model must both be ready first. Only this fill
    // sends the first data request.
    CQVBaseView::OnInitialUpdate();
    CreateControls();
    m_stats.BuildFromStore();
    AddTabs();
    FillGrid(true);
    RecalcLayout();
}

// Shows the given blocks in place of the model's present ones and sends no request. The tab index
// returns to 0 before the fill, since the old index may have no type in the new set.
void CQVBlockTraceView::ShowBlocks(std::vector<std::pair<std::string, std::vector<BlockStat>>> types) {
    CreateControls();
    m_stats.Build(std::move(types));
    m_curTab = 0;
    AddTabs();
    FillGrid(false);
    RecalcLayout();
}

// Tab 0 stands for all blocks, so tab n stands for Types()[n - 1]. OnTabClick and TitleText count
// on this shift by one.
void CQVBlockTraceView::AddTabs() {
    m_tabs.DeleteAll();
    m_tabs.Addtab(kTraceAllBlocks, kTraceAllBlocks, kTraceAllBlocks);
    for (const std::string& type : m_stats.Types())
        m_tabs.Addtab(type, type, type);
}

void CQVBlockTraceView::CreateControls() {
    // The grid's window marks the controls as made, so both OnInitialUpdate and ShowBlocks can
    // call this in either order.
    if (m_grid.GetSafeHwnd())
        return;
    const CRect none(0, 0, 0, 0);
    m_tabs.Create(WS_CHILD | WS_VISIBLE, none, this, kTabId);
    m_tabs.SetBkGround(false, QV_GetSysColor("ViewBk", 0xFFFFFF), 0, 0);
    m_tabs.SetUserCB(this);
    m_tabs.SetALingTabs(CGuiTabWnd::ALN_TOP);
    CRect bar = none;
    m_vertBar.Create(0x50000101, this, &bar, kVertBarId);
    m_horzBar.Create(0x50000100, this, &bar, kHorzBarId);
    for (CXScrollBar* b : {&m_vertBar, &m_horzBar})
        b->SetScrollRange(0, 10, FALSE);

    m_grid.Create(none, this, kGridId, 0x50010000);
    m_grid.SetTextColor(CLR_DEFAULT);
    m_grid.SetFixedTextColor(CLR_DEFAULT);
    m_grid.SetTextBkColor(CLR_DEFAULT);
    m_grid.SetFixedBkColor(CLR_DEFAULT);
    m_grid.SetGridBkColor(CLR_DEFAULT);
    m_grid.SetDefCellWidth(60);
    m_grid.SetHeaderSort(TRUE);
    m_grid.EnableBlink(FALSE);
    m_grid.SetInitSortAscending(FALSE);
    m_grid.SetVirtualMode(FALSE);
    m_grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellNormalSys));
    LOGFONTA font{};
    CFont* system = TraceDefaultFont();
    const bool has_font = system && system->GetLogFont(&font);
    // The grid has a separate default cell for each pairing of fixed and scrolling row and column;
    // all four get the format, and the system font when there is one.
    for (BOOL fixed_row : {FALSE, TRUE})
        for (BOOL fixed_col : {FALSE, TRUE})
            if (CGridCellBase* cell = m_grid.GetDefaultCell(fixed_row, fixed_col)) {
                cell->SetFormat(kTraceValueFormat);
                if (has_font)
                    cell->SetFont(&font);
            }
    m_grid.ShowGridLine(FALSE);
    m_grid.SetFixedColumnCount(2);
    m_grid.SetFixedRowCount(1);
    // Done after the grid is created, because the bars take it as their owner. The view listens to
    // their messages as well.
    for (CXScrollBar* b : {&m_horzBar, &m_vertBar}) {
        b->SetOwner(&m_grid);
        b->AddMsgListener(m_hWnd);
    }
    m_grid.SetScrollBar(&m_horzBar, &m_vertBar);
}

// ---- grid ----

void CQVBlockTraceView::FillGrid(bool first) {
    if (!m_grid.GetSafeHwnd())
        return;
    const std::vector<const BlockStat*>& shown = m_stats.Shown(m_curTab);
    m_grid.SetFixedColumnCount(2);
    m_grid.SetFixedRowCount(1);
    // The old rows go before the new count is set, so that none of their text, colours or stored
    // indexes carry over into the new tab.
    m_grid.DeleteNonFixedRows();
    m_grid.SetColumnCount(kTraceColumns);
    m_grid.SetRowCount(static_cast<int>(shown.size()) + 1);
    for (int c = 0; c < kTraceColumns; ++c)
        m_grid.SetItemText(0, c, kTraceHeadings[c]);
    m_grid.SetItemFormat(0, 1, kTraceNameFormat);
    // Only the first fill asks for data here; after that the timer does, and a change of tab just
    // shows what the model already holds.
    if (first)
        RequestBlockData();
    for (size_t i = 0; i < shown.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        m_grid.SetItemText(row, 1, shown[i]->block.GetBlockName().c_str());
        m_grid.SetItemFormat(row, 1, kTraceNameFormat);
        // Sorting moves rows, so a row's number soon stops telling which block it shows. The index
        // into the shown list is kept in column 0, and UpdateGridValues and OnNotify find the
        // block through it.
        m_grid.SetItemData(row, 0, static_cast<LPARAM>(i));
        SetValueCells(row, *shown[i]);
    }
    // Starts with the highest average change on top. The ranks are written afterwards because they
    // number the sorted positions.
    m_grid.SortItems(2, FALSE);
    WriteRanks();
    FitColumns();
}

void CQVBlockTraceView::SetValueCells(int row, const BlockStat& block) {
    const float values[] = {block.avgChange, block.weightedChange, block.fundFlow, block.totalAmount,
                            block.marketShare};
    for (int n = 0; n < 5; ++n) {
        const int col = n + 2;
        m_grid.SetItemText(row, col, SectorValueText(values[n]).c_str());
        // The cell keeps the raw number beside its formatted text, so that comparing two cells
        // need not rely on the rounded or shortened text.
        if (CGridCellBase* cell = m_grid.GetCell(row, col))
            cell->SetCompareFloat(values[n]);
        // Columns 2 to 4, the two changes and the fund flow, are coloured by sign; 5, the total
        // amount, and 6, the market share, have fixed colours.
        m_grid.SetItemFgColour(row, col, col <= 4 ? SignColour(values[n]) : col == 5 ? kAmountColour : kShareColour);
    }
}

// Rewrites the figures of the existing rows without rebuilding them, then sorts again by the
// column and direction in force before, so a refresh keeps the user's choice of order.
void CQVBlockTraceView::UpdateGridValues() {
    if (!m_grid.GetSafeHwnd())
        return;
    // Read first: writing a cell of the sort column clears the grid's sort column.
    const int sort_column = m_grid.GetSortColumn();
    const BOOL ascending = m_grid.GetSortAscending();
    const std::vector<const BlockStat*>& shown = m_stats.Shown(m_curTab);
    for (int row = m_grid.GetFixedRowCount(); row < m_grid.GetRowCount(); ++row) {
        const auto index = static_cast<size_t>(m_grid.GetItemData(row, 0));
        // A row whose stored index lies past the end of the shown list keeps its old figures.
        if (index < shown.size())
            SetValueCells(row, *shown[index]);
    }
    // With no sort column, or with the rank column, the rows stay where they are and their ranks
    // remain right.
    if (sort_column > 0) {
        m_grid.SortItems(sort_column, ascending);
        WriteRanks();
    }
    m_grid.Refresh();
}

// The rank is simply the row number, as row 0 is the heading. It has to run after each sort made
// here, or the numbers would travel with their rows.
void CQVBlockTraceView::WriteRanks() {
    for (int row = 1; row < m_grid.GetRowCount(); ++row)
        m_grid.SetItemTextFmt(row, 0, "%d", row);
}

// Fits the columns to their text, then widens the narrow ones: 70 becomes 90, 120 stays, and a
// width of 0 is left alone. The name column is set to 60 last, overriding that minimum, and the
// rank column keeps its fitted width.
void CQVBlockTraceView::FitColumns() {
    m_grid.AutoSizeColumns();
    for (int c = 1; c < m_grid.GetColumnCount(); ++c) {
        const int width = m_grid.GetColumnWidth(c);
        if (width > 0 && width < 90)
            m_grid.SetColumnWidth(c, 90);
    }
    m_grid.SetColumnWidth(1, 60);
    m_grid.AutoSizeRows();
    m_grid.Refresh();
}

// ---- data ----

void CQVBlockTraceView::RequestBlockData() {
    const std::vector<CSymbolInfo> symbols = DM_GetShSzASymbols();
    // The copy is sorted and freed of duplicates for the binary search in AnswersRequest, while
    // the request itself goes out in the original order. A filled m_asked also marks that a reply
    // is awaited.
    m_asked = symbols;
    std::sort(m_asked.begin(), m_asked.end());
    m_asked.erase(std::unique(m_asked.begin(), m_asked.end()), m_asked.end());
    DM_RequestMultiMemory(symbols, {CSectorStats::kItemChange, CSectorStats::kItemFundFlow, CSectorStats::kItemAmount},
                          false);
}

float CQVBlockTraceView::MarketAmount() const {
    // Adds up the amounts of two index symbols as the whole market's figure, which TakeReply hands
    // to the model. Gives 0 when the query fails or the field is missing.
    qvb::recordset records;
    if (DM_GetMemoryByItemNo(records, {CSymbolInfo(27, "000001"), CSymbolInfo(26, "399001")},
                             {CSectorStats::kItemAmount}, false) >= 100)
        return 0;
    const qvb::fieldinfo* field = records.get_fieldinfobyitem(CSectorStats::kItemAmount);
    if (!field)
        return 0;
    // Summed in double and narrowed once at the end, so that large amounts lose no digits on the
    // way. A missing record adds 0, and NaN or infinite values are skipped.
    double sum = 0;
    for (unsigned i = 0; i < records.get_reccount(); ++i) {
        double value = 0;
        if (const uint8_t* record = records.get_record(static_cast<int>(i)))
            CItemReader(record + field->offset, field->type, field->length, 2).Read(value);
        if (std::isfinite(value))
            sum += value;
    }
    return static_cast<float>(sum);
}

void CQVBlockTraceView::vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols,
                                                 const qvb::recordset& records) {
    // Nothing is awaited, so the reply is ignored and the timer left as it is.
    if (m_asked.empty())
        return;
    // TakeReply runs only for a reply that matches the request; if either step fails, the refresh
    // is armed again.
    if (!AnswersRequest(symbols) || !TakeReply(symbols, records, MarketAmount()))
        RearmRefresh();
}

// The server answers only the symbols it knows, in its own order: a reply naming part of the
// request and nothing else is this view's.
bool CQVBlockTraceView::AnswersRequest(const std::vector<CSymbolInfo>& symbols) const {
    // all_of is true for an empty list, so without this check an empty reply would pass as an
    // answer.
    if (symbols.empty())
        return false;
    return std::all_of(symbols.begin(), symbols.end(), [this](const CSymbolInfo& s) {
        return std::binary_search(m_asked.begin(), m_asked.end(), s);
    });
}

// The timer stops while a request is out and restarts on its reply; a reply that cannot be taken
// restarts it too, or the view would never ask again. A running timer is left alone, so that a
// stream of other views' replies cannot keep postponing its tick.
void CQVBlockTraceView::RearmRefresh() {
    if (m_timer == 0 && GetSafeHwnd())
        m_timer = SetTimer(kRefreshTimer, kRefreshMs, nullptr);
}

bool CQVBlockTraceView::TakeReply(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records,
                                  float market) {
    // On failure m_asked stays filled, so a later reply to the same request can still be taken.
    if (!m_stats.Compute(symbols, records, market))
        return false;
    // Cleared only once the figures are in the model; from here on further replies are ignored
    // until the next request.
    m_asked.clear();
    UpdateGridValues();
    if (GetSafeHwnd())
        m_timer = SetTimer(kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

void CQVBlockTraceView::OnTimer(UINT_PTR id) {
    if (id == m_timer && m_timer != 0) {
        CMarketStatus status;
        // When the market's state is not 2 or the view is hidden, the timer keeps running and the
        // next tick checks again, so refreshing resumes by itself.
        if (DM_bGetMarketStatus(27, "000001", status) && status.state == 2 && IsWindowVisible()) {
            // Stopped before asking, so that no second request goes out while this one is pending.
            KillTimer(m_timer);
            m_timer = 0;
            RequestBlockData();
        }
    }
    CQVBaseView::OnTimer(id);
}

void CQVBlockTraceView::OnDestroy() {
    // The timer is stopped while the window it belongs to still exists, before the base class
    // handles the destruction.
    if (m_timer)
        KillTimer(m_timer);
    m_timer = 0;
    CQVBaseView::OnDestroy();
}

// ---- input ----

bool CQVBlockTraceView::OnTabClick(int, int, int index) {
    if (index < 0 || index == m_curTab)
        return false;
    // The index may equal the number of types because tab 0 is extra: with 3 types, tabs 1 to 3
    // pass and 4 is refused.
    if (index > 0 && static_cast<size_t>(index) > m_stats.Types().size())
        return false;
    // Set before the fill, which reads it to pick the blocks. The repaint is for the title, which
    // names the current type.
    m_curTab = index;
    FillGrid(false);
    Invalidate(FALSE);
    return false;  // the strip selects the tab itself
}

void CQVBlockTraceView::OnTabRClick(int, int, int) {}

BOOL CQVBlockTraceView::OnMouseWheel(UINT, short, CPoint) {
    return TRUE;
}

BOOL CQVBlockTraceView::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lparam);
    if (nm && nm->hdr.hwndFrom == m_grid.GetSafeHwnd()) {
        // Double-clicks on the heading row are left out. The block is found by the row's stored
        // index, since the rows may have been sorted, and is sent on as a parameter change.
        if (nm->hdr.code == static_cast<UINT>(NM_GRID_DBLCLK) && nm->iRow >= m_grid.GetFixedRowCount()) {
            const BlockStat* block =
                m_stats.Block(m_curTab, static_cast<size_t>(m_grid.GetItemData(nm->iRow, 0)));
            if (block) {
                CQVParamSet params;
                params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(block->block));
                SendChangeParam(params);
            }
        }
        // These two codes end here with result 0, even when no block was found; the grid's other
        // notifications go on to the base class.
        if (nm->hdr.code == static_cast<UINT>(NM_GRID_DBLCLK) || nm->hdr.code == static_cast<UINT>(GVN_GETDISPINFO)) {
            if (result)
                *result = 0;
            return TRUE;
        }
    }
    return CQVBaseView::OnNotify(wparam, lparam, result);
}

// ---- layout and title ----

void CQVBlockTraceView::RecalcLayout() {
    CQVBaseView::RecalcLayout();
    if (!m_grid.GetSafeHwnd())
        return;
    const CRect area = m_rcClient;
    CSize text(0, 12);
    {
        CClientDC dc(this);
        if (CFont* font = TraceDefaultFont()) {
            ScopedSelectObject select(dc, *font);
            text = dc.GetTextExtent("标题高度测试");
        } else {
            text = dc.GetTextExtent("标题高度测试");
        }
    }
    // The title is as high as its text plus 10 pixels, so text of 16 gives 26, but never reaches
    // below the client area.
    m_rcTitle = CRect(area.left, area.top, area.right, std::min(area.bottom, area.top + text.cy + 10));
    const CSize wish = m_tabs.GetWindowWishSize();
    const CRect none(0, 0, 0, 0);
    // Without room for the tab strip under the title, all four controls shrink to nothing rather
    // than overlap it.
    if (area.bottom - m_rcTitle.bottom < wish.cy) {
        m_tabs.MoveWindow(none);
        m_grid.MoveWindow(none);
        m_horzBar.MoveWindow(none);
        m_vertBar.MoveWindow(none);
        return;
    }
    const int bottom = area.bottom - wish.cy;
    // Keeps 125 pixels for the horizontal bar beside the tabs: in an area 600 wide, tabs wishing
    // for 700 get 475, while tabs wishing for 200 get them and leave the bar 400.
    const int tab_width = std::min<int>(wish.cx, std::max(0, area.Width() - 125));
    m_tabs.MoveWindow(CRect(area.left, bottom, area.left + tab_width, area.bottom));
    m_horzBar.MoveWindow(CRect(area.left + tab_width, bottom, area.right, area.bottom));
    // The vertical bar stands at the grid's right edge; rows past the page are reached by it.
    const int bar = std::min(m_vertBar.GetFitHorW(), area.Width());
    m_vertBar.MoveWindow(CRect(area.right - bar, m_rcTitle.bottom, area.right, bottom));
    m_grid.MoveWindow(CRect(area.left, m_rcTitle.bottom, area.right - bar, bottom));
}

std::string CQVBlockTraceView::TitleText() const {
    // Tab 0, or an index beyond the types, falls back to the name for all blocks.
    const std::string type =
        m_curTab > 0 && static_cast<size_t>(m_curTab) <= m_stats.Types().size()
            ? m_stats.Types()[static_cast<size_t>(m_curTab - 1)]
            : std::string(kTraceAllBlocks);
    return "热门板块分析 -- " + type + "板块";
}

std::string CQVBlockTraceView::DateText() const {
    CMarketStatus status;
    DM_bGetMarketStatus(27, "000001", status);
    const qvb::xdate date = status.market_date;
    int day = 0;
    // The weekday stays empty when the date is invalid or cannot be converted. The remainder by 7
    // keeps the index inside the table, which begins with Sunday.
    const char* weekday = qvb::xdate::Jul_fromDate(day, date) && date.isvalid() ? kTraceWeekdays[qvb::xdate::Jul_getWeekDay(day) % 7] : "";
    char text[96];
    std::snprintf(text, sizeof text, "今日: %04d-%02d-%02d, %s", date.get_year(), date.get_month(), date.get_day(),
                  weekday);
    return text;
}

void CQVBlockTraceView::OnDraw(CDC* dc) {
    // The title rectangle is empty until RecalcLayout has run with the controls in place, so
    // nothing is drawn before that.
    if (!dc || !IsWindowVisible() || m_rcTitle.IsRectEmpty())
        return;
    CMemDC mem(dc, &m_rcTitle);
    // Declared after the memory DC and so destroyed before it, which puts the DC's own font back
    // before the DC goes.
    ScopedSaveDC saver(mem);
    mem.FillSolidRect(&m_rcTitle, kTitleBack);
    mem.SetBkMode(TRANSPARENT);
    if (CFont* font = TraceDefaultFont())
        mem.SelectObject(font);
    const std::string title = TitleText();
    CRect title_rect = m_rcTitle;
    title_rect.left += 10;
    mem.SetTextColor(QV_GetSysColor("Up", 0xFFFFFF));
    mem.DrawText(title, &title_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The date follows 20 pixels after the title's text: with the text starting at 10 and 200
    // wide, it begins at 230. It is left out when not even one pixel remains there.
    const int date_left = title_rect.left + mem.GetTextExtent(title).cx + 20;
    if (m_rcTitle.right >= date_left + 1) {
        CRect date_rect(date_left, m_rcTitle.top, m_rcTitle.right, m_rcTitle.bottom);
        mem.SetTextColor(kDateColour);
        mem.DrawText(DateText(), &date_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Drawn last, so that the background and text cannot cover the one-pixel line at the lower
    // edge.
    mem.FillSolidRect(m_rcTitle.left, m_rcTitle.bottom - 1, m_rcTitle.Width(), 1, kTitleLine);
}

// The price-volume table.
#include "views/tape/price_volume_view.h"
#include "views/tape/internal/reference_price.h"
#include "views/tape/internal/tick_burst_read.h"

#include <algorithm>
#include <cstdio>

#include "feed/dm_intraday_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/thread_check.h"
#include "util/profile_helpers.h"

namespace {
// Shows a day's trades of one symbol as a table of prices with volume, a bar and the buy ratio. A
// symbol change or a new day clears the rows, reloads the market status and reference price, and
// reads the ticks from the start; later tick events add just what lies beyond the processed count.
// The rows object holds data and scroll position, while this class fetches, reacts to events and
// draws. Events arrive through the client data registry, which the view joins on creation of its
// window and leaves when that is destroyed.
constexpr COLORREF kBarUp = 0x0000FF, kBarDown = 0xFFFF00, kBarEqual = 0xFFFFFF;
}  // namespace

IMPLEMENT_DYNCREATE(CQVPriceVolumeView, CQVTradeTableView)

// Joins the registry when its window is made, not before.
CQVPriceVolumeView::CQVPriceVolumeView() : CQVSession(0) {}

// Covers a view deleted while still joined; after OnDestroy the flag is false and the registry is
// not asked a second time.
CQVPriceVolumeView::~CQVPriceVolumeView() {
    if (m_bJoined)
        DelClientData(this);
}

int CQVPriceVolumeView::OnCreate(CREATESTRUCT* cs) {
    // A failed base creation returns before joining, so m_bJoined stays false and there is nothing
    // to undo.
    if (CQVTradeTableView::OnCreate(cs) == -1)
        return -1;
    AddClientData(this);
    m_bJoined = true;
    return 0;
}

void CQVPriceVolumeView::OnDestroy() {
    tape_burst::Forget();
    // Leaves the registry before the base class tears the window down, so no data event reaches a
    // half-destroyed view.
    if (m_bJoined)
        DelClientData(this);
    m_bJoined = false;
    CQVTradeTableView::OnDestroy();
}

void CQVPriceVolumeView::OnSize(UINT type, int cx, int cy) {
    CQVTradeTableView::OnSize(type, cx, cy);
    // The page size comes from the layout, so it is used only once there is at least one column
    // with one row. The base class handles the new size first.
    if (m_layout.columns > 0 && m_layout.rowsPerColumn > 0)
        m_rows.Resized(PageSize());
    Draw(nullptr);
}

// ---- symbol and data ----

void CQVPriceVolumeView::ChangeSymbol(const CView*, const CSymbolInfo& symbol) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    // Choosing the same symbol again keeps the rows and the scroll position.
    if (symbol.service_id == m_symbol.service_id && symbol.symbol_id == m_symbol.symbol_id)
        return;
    tape_burst::Forget();
    ClearItems();
    m_fReferencePrice = 0;
    m_symbol = symbol;
    RegisterSymbol({symbol}, GetRegisteredSymbols());
    int unit = 1;
    // The decimals must be known before the reader is reset and the reference price is read, as
    // both take them.
    QV_GetBaseUnitBySectionID(symbol.service_id, 1, m_nDecimals, unit, symbol.symbol_id);
    m_reader.Reset(symbol, m_nDecimals);
    m_strSymbolName.clear();
    DM_GetSymbolName(symbol, m_strSymbolName);
    m_marketStatus = CMarketStatus{};
    // Has to precede Restart, which counts and reads the ticks of market_date.
    DM_bGetMarketStatus(symbol.service_id, symbol.symbol_id, m_marketStatus);
    LoadReferencePrice();
    Restart();
    DrawCaption(nullptr);
}

void CQVPriceVolumeView::ChangeParam(const CView*, const CQVParamSet&) {}

void CQVPriceVolumeView::Restart() {
    unsigned total = 0;
    // A total left at 0 makes AccumulateTicks return at once, and the Draw below then still shows
    // the emptied table.
    DM_GetTickCount(total, m_symbol, m_marketStatus.market_date, 0, true);
    AccumulateTicks(static_cast<int>(total));
    Draw(nullptr);
}

// A failed read leaves the old value in place. That is why a symbol change and a new day set it to
// 0 first, while a memory recovery keeps the price it had.
void CQVPriceVolumeView::LoadReferencePrice() {
    float reference = 0;
    if (tape_reference::Read(m_symbol, m_nDecimals, reference))
        m_fReferencePrice = reference;
}

// total is the tick count of the whole day, not an increment. With 100 processed and a total of
// 103, it asks for 3 ticks starting at 100; a repeated or smaller total does nothing.
void CQVPriceVolumeView::AccumulateTicks(int total, bool burst) {
    if (total <= m_rows.processed)
        return;
    qvb::recordset records;
    if (tape_burst::Read(burst, records, m_symbol, m_marketStatus.market_date, static_cast<unsigned>(m_rows.processed),
             static_cast<unsigned>(total - m_rows.processed)) != DM_OK)
        return;
    bool newPrice = false;
    // The count advances per folded tick: a record missing midway is asked for again next time.
    const unsigned read = m_reader.Bind(records) ? records.get_reccount() : 0;
    for (unsigned i = 0; m_rows.processed < total; ++i) {
        tagTickFields fields;
        if (i >= read || !m_reader.Read(records, static_cast<int>(i), fields))
            break;
        newPrice |= m_rows.Fold(static_cast<float>(fields.price), static_cast<float>(fields.volume), fields.direction);
        // Also counts a tick that Fold left out for a value that is not finite; otherwise the same
        // tick would be read again at each event.
        ++m_rows.processed;
    }
    // More volume at a known price does not change the order, so the sort is needed only after a
    // new row.
    if (newPrice)
        m_rows.Sort(PageSize());
    Draw(nullptr);
}

void CQVPriceVolumeView::vRecvNewTick(const CSymbolInfo& symbol, const unsigned& count) {
    if (symbol == m_symbol)
        AccumulateTicks(static_cast<int>(count), true);
}

void CQVPriceVolumeView::vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) {
    // Comes before the symbol test because the kept burst may belong to another symbol than this
    // view's.
    tape_burst::Forget();
    // Ticks recovered for another day must not be added to this day's rows.
    if (symbol == m_symbol && date.get_date() == m_marketStatus.market_date.get_date())
        AccumulateTicks(static_cast<int>(count));
}

void CQVPriceVolumeView::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    if (!event.new_day || event.service_id != m_symbol.service_id || m_symbol.symbol_id.empty())
        return;
    tape_burst::Forget();
    DM_bGetMarketStatus(m_symbol.service_id, m_symbol.symbol_id, m_marketStatus);
    // Resets the processed count to 0, without which the new day's first ticks would be taken as
    // already folded in.
    ClearItems();
    m_fReferencePrice = 0;
    LoadReferencePrice();
    Restart();
}

void CQVPriceVolumeView::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (!(symbol == m_symbol))
        return;
    LoadReferencePrice();
    Draw(nullptr);
}

void CQVPriceVolumeView::ClearItems() {
    CQVTradeTableView::ClearItems();
    m_rows.Clear();
    // Mirrors the follow flag that m_rows.Clear has just set; the paging methods keep the two
    // equal as well.
    m_bFollow = 1;
}

// ---- paging ----

void CQVPriceVolumeView::PageUp() {
    if (!m_rows.PageUp(PageSize()))
        return;
    m_bFollow = 0;
    Draw(nullptr);
}

void CQVPriceVolumeView::PageDown() {
    // False in follow mode, where the last page is already shown, so nothing is redrawn.
    if (!m_rows.PageDown(PageSize()))
        return;
    m_bFollow = m_rows.follow ? 1 : 0;
    Draw(nullptr);
}

// ---- drawing ----

std::string CQVPriceVolumeView::CaptionText() const {
    return m_symbol.symbol_id + " " + m_strSymbolName + " 分价表";
}

void CQVPriceVolumeView::DrawCaption(CDC* dc) {
    DrawListCaption(dc, CaptionText());
}

void CQVPriceVolumeView::DrawHeader(CDC* dc, const RECT& rect) {
    ScopedSaveDC saved(*dc);
    if (m_pTableFont)
        dc->SelectObject(m_pTableFont);
    // DrawColumn measures the same sample text in the same font, which keeps titles and values
    // aligned. For a rectangle from 0 to 300 and w = 60, price starts at 2, volume at 62, the bar
    // at 124 and the buy ratio at 238.
    const int w = dc->GetTextExtent(std::string("99999.99")).cx;
    const int left = rect.left + 2, right = rect.right - 2;
    DrawCell(*dc, "价格", RECT{left, rect.top, left + w, rect.bottom}, DT_LEFT, m_clrText);
    DrawCell(*dc, "成交量", RECT{left + w, rect.top, left + 2 * w, rect.bottom}, DT_RIGHT, m_clrText);
    const int ratioLeft = m_bCompact ? right : right - w;
    DrawCell(*dc, "比例", RECT{left + 2 * w + 2, rect.top, ratioLeft, rect.bottom}, DT_LEFT, m_clrText);
    if (!m_bCompact)
        DrawCell(*dc, "竞买率%", RECT{ratioLeft, rect.top, right, rect.bottom}, DT_RIGHT, m_clrText);
}

void CQVPriceVolumeView::DrawColumn(CDC* dc, int column, const RECT& rect) {
    ScopedSaveDC saved(*dc);
    if (m_pTableFont)
        dc->SelectObject(m_pTableFont);
    const int textWidth = dc->GetTextExtent(std::string("99999.99")).cx;
    int first = 0, last = 0;
    // Gives the half-open range of rows that falls into this column, counted from the first row
    // shown.
    m_layout.ColumnRows(m_rows.firstRow, column, m_rows.Count(), first, last);
    RECT row{rect.left, rect.top, rect.right, rect.top + m_nRowHeight};
    for (int i = first; i < last; ++i) {
        DrawPriceRow(*dc, m_rows.Rows()[static_cast<size_t>(i)], row, textWidth);
        row.top += m_nRowHeight;
        row.bottom += m_nRowHeight;
    }
}

void CQVPriceVolumeView::DrawPriceRow(CDC& dc, const CQVPriceVolumeRows::tagRow& row, const RECT& rect, int w) {
    const int left = rect.left + 2, right = rect.right - 2;
    const COLORREF priceColour = m_fReferencePrice < row.price   ? m_clrUp
                                 : m_fReferencePrice > row.price ? m_clrDown
                                                                 : m_clrEqual;
    char price[64];
    std::snprintf(price, sizeof price, "%.*f", m_nDecimals, static_cast<double>(row.price));
    DrawCell(dc, price, RECT{left, rect.top, left + w, rect.bottom}, DT_LEFT, priceColour);
    DrawCell(dc, PriceVolumeText(row.volume), RECT{left + w, rect.top, left + 2 * w, rect.bottom}, DT_RIGHT,
             m_clrValue);
    const int x0 = left + 2 * w + 2;
    // The compact list has no buy ratio, so its bars run on to the right margin.
    const int x1 = m_bCompact ? rect.right - 2 : rect.right - w - 2;
    // Skips the bar while there is no volume to scale by, or when the column is too narrow to
    // leave room after the two texts.
    if (m_rows.Largest() > 0 && x1 > x0) {
        const COLORREF bar = row.price > m_fReferencePrice   ? kBarUp
                             : row.price < m_fReferencePrice ? kBarDown
                                                             : kBarEqual;
        // Scaled to the largest volume of the day, not of the visible page, so bars keep their
        // length while paging. With 114 pixels of room, half the largest volume gives 57.
        const int b = PriceVolumeBar(x1 - x0, row.volume, m_rows.Largest());
        dc.FillSolidRect(x0, rect.top + 3, b, rect.bottom - rect.top - 6, bar);
    }
    if (!m_bCompact)
        DrawCell(dc, BuyRatioText(row.buyVolume, row.volume), RECT{x1, rect.top, right, rect.bottom}, DT_RIGHT,
                 m_clrText);
}

// The intraday and past-day tick lists.
#include "views/tape/tick_view.h"
#include "views/tape/internal/reference_price.h"
#include "views/tape/internal/tape_items.h"
#include "views/tape/internal/tick_burst_read.h"

#include <string>

#include "base/item_rw.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/thread_check.h"
#include "util/profile_helpers.h"

namespace {
const char kTradeDetailLayout[] = "系统成交明细";
// Looked for in the window class name by OnCreate, which makes such a list compact.
const char kCompactMark[] = ".TradeView";

// "HH:MM:SS" of HHMMSS, each part in two digits: a burst writes one for every tick.
std::string TimeText(uint32_t hhmmss) {
    // Eight characters without a terminator, hence the explicit length below. The remainders keep
    // each part under 100, so two digits are enough: 93000 splits into 9, 30 and 0 and gives
    // "09:30:00".
    char text[8];
    const uint32_t parts[] = {hhmmss / 10000 % 100, hhmmss / 100 % 100, hhmmss % 100};
    for (int i = 0; i < 3; ++i) {
        text[i * 3] = static_cast<char>('0' + parts[i] / 10);
        text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
        if (i < 2)
            text[i * 3 + 2] = ':';
    }
    return std::string(text, 8);
}
}  // namespace

IMPLEMENT_DYNCREATE(CQVTickView, CQVTradeTableView)
IMPLEMENT_DYNCREATE(CQVHistoryTickView, CQVTickView)

// Joins the registry when its window is made, not before.
CQVTickView::CQVTickView() : CQVSession(0) {}

CQVTickView::~CQVTickView() {
    // Out of the registry before the members go (a view destroyed without its window).
    if (m_bJoined)
        DelClientData(this);
}

// ---- window ----

int CQVTickView::OnCreate(CREATESTRUCT* cs) {
    if (CQVTradeTableView::OnCreate(cs) == -1)
        return -1;
    // Joined only once the base class has made the window; a failed creation leaves m_bJoined
    // unset and the destructor has nothing to remove.
    AddClientData(this);
    m_bJoined = true;
    // The mark counts only behind some other text; a class name that begins with it does not make
    // the list compact.
    if (GetClassName().find(kCompactMark) != std::string::npos && GetClassName().find(kCompactMark) > 0) {
        SetColumnSetting(1);
        RecalcLayout();
        SetCompact(true);
        RecalcLayout();
    }
    return 0;
}

void CQVTickView::OnDestroy() {
    tape_burst::Forget();
    if (m_bJoined)
        DelClientData(this);
    // Cleared so that the destructor does not take the view out a second time.
    m_bJoined = false;
    CQVTradeTableView::OnDestroy();
}

void CQVTickView::OnSize(UINT type, int cx, int cy) {
    CQVTradeTableView::OnSize(type, cx, cy);
    // The page size may have changed with the window, so the rows are read again after the base
    // class has handled the new size.
    Refill();
}

void CQVTickView::OnLButtonDblClk(UINT flags, CPoint point) {
    if (m_bCompact)
        SendChangeLayout(kTradeDetailLayout);
    CQVTradeTableView::OnLButtonDblClk(flags, point);
}

// Clears rows and paging together: a known total left over from another day would make Request
// read just the difference to it, or nothing. The symbol, market date and reference price are left
// to the caller.
void CQVTickView::StartDay() {
    ClearItems();
    m_paging.Reset();
    m_bFollow = 1;
}

// Reads the shown page again for the present page size, without asking for a new tick count.
void CQVTickView::Refill() {
    const int remembered = m_paging.tickTotal;
    // With the total still known, Request would find nothing new and the cleared list would stay
    // empty. A paged list reads from firstIndex whatever the known total is, so it needs no
    // clearing.
    if (m_paging.follow)
        m_paging.tickTotal = 0;
    ClearItems();
    LoadTicks(remembered);
    // LoadTicks returns without drawing when there is nothing to read, and the emptied list has to
    // appear in that case too.
    Draw(nullptr);
}

// ---- symbol and data ----

void CQVTickView::ChangeSymbol(const CView*, const CSymbolInfo& symbol) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    if (symbol.service_id == m_symbol.service_id && symbol.symbol_id == m_symbol.symbol_id)
        return;
    tape_burst::Forget();
    StartDay();
    // Zeroed so that the old symbol's price does not colour the new one's rows if no reference can
    // be read yet.
    m_fReferencePrice = 0;
    m_symbol = symbol;
    m_bIndex = DM_bSymbolIsIndex(symbol.service_id, symbol.symbol_id) ? 1 : 0;
    RegisterSymbol({symbol}, GetRegisteredSymbols());
    // Comes before the reference price and the ticks, since both are read with these decimals.
    ReadDecimals();
    m_strSymbolName.clear();
    DM_GetSymbolName(symbol, m_strSymbolName);
    // Starts from an empty status, so the previous symbol's market date cannot remain if the
    // lookup gives none.
    m_marketStatus = CMarketStatus{};
    DM_bGetMarketStatus(symbol.service_id, symbol.symbol_id, m_marketStatus);
    LoadReferencePrice();
    Reload();
    DrawCaption(nullptr);
}

void CQVTickView::ChangeParam(const CView*, const CQVParamSet&) {}

void CQVTickView::ReadDecimals() {
    int decimals = 2, unit = 1;
    QV_GetBaseUnitBySectionID(m_symbol.service_id, 1, decimals, unit, m_symbol.symbol_id);
    m_nDecimals = static_cast<unsigned char>(decimals);
    // Keeps the reader on the same symbol and decimals as the view; its Bind relies on both.
    m_reader.Reset(m_symbol, m_nDecimals);
}

void CQVTickView::LoadReferencePrice() {
    float reference = 0;
    // A failed read keeps the price already held.
    if (tape_reference::Read(m_symbol, m_nDecimals, reference))
        m_fReferencePrice = reference;
}

void CQVTickView::Reload() {
    unsigned total = 0;
    const unsigned wanted = static_cast<unsigned>(PageSize());
    // The result is not looked at: total starts at 0, which LoadTicks takes as nothing to read.
    // The market date must be set by now, as it selects the day.
    DM_GetTickCount(total, m_symbol, m_marketStatus.market_date, wanted, true);
    LoadTicks(static_cast<int>(total));
    Draw(nullptr);
}

// Appends the ticks that m_paging asks for to m_items. The total is the day's whole count, not the
// number of new ticks. Callers that want a page replaced clear the items first, and in follow mode
// the known total as well, or only the difference is read.
void CQVTickView::LoadTicks(int total, bool burst) {
    int start = 0, count = 0;
    if (!m_paging.Request(total, PageSize(), start, count))
        return;
    qvb::recordset records;
    if (tape_burst::Read(burst, records, m_symbol, m_marketStatus.market_date, static_cast<unsigned>(start),
             static_cast<unsigned>(count)) != DM_OK)
        return;
    // A set that cannot be bound counts as having no records.
    const unsigned read = m_reader.Bind(records) ? records.get_reccount() : 0;
    for (unsigned i = 0; i < read; ++i) {
        tagTickFields fields;
        // A missing record ends the loop, and the rows before it are kept.
        if (!m_reader.Read(records, static_cast<int>(i), fields))
            break;
        auto row = std::make_unique<_tagTickItemStr>();
        row->time = TimeText(fields.time);
        row->price = TQVDisplayFormat<double, 5>(fields.price, static_cast<unsigned char>(fields.priceDigits));
        row->volume = TQVDisplayFormat<double, 5>(fields.volume, 0);
        row->value = TQVDisplayFormat<double, 5>(fields.value, static_cast<unsigned char>(fields.valueDigits));
        row->direction = fields.direction;
        m_items.push_back(std::move(row));
    }
    // Following, only the last page is ever drawn: older rows are not kept.
    const size_t page = static_cast<size_t>(PageSize());
    if (m_paging.follow && m_items.size() > page)
        m_items.erase(m_items.begin(), m_items.end() - static_cast<long>(page));
    // Has to follow the trimming: 36 rows plus 3 new ones are cut back to 36, and 103 - 36 = 67 is
    // the first shown. Counting the untrimmed 39 would give 64.
    m_paging.Loaded(total, static_cast<int>(m_items.size()));
    Draw(nullptr);
}

void CQVTickView::vRecvNewTick(const CSymbolInfo& symbol, const unsigned& count) {
    // A paged list ignores new ticks, so its page stands still and its known total stays behind.
    // Paged back to follow mode at 100 known, an event with 111 then reads the missing 11 from
    // 100. The burst flag lets another list with the same range use this read.
    if (symbol == m_symbol && m_paging.follow)
        LoadTicks(static_cast<int>(count), true);
}

void CQVTickView::vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) {
    // Forgotten before the symbol is compared, because the slot may hold a day that this view does
    // not show.
    tape_burst::Forget();
    if (!(symbol == m_symbol) || date.get_date() != m_marketStatus.market_date.get_date())
        return;
    // The stored ticks may differ from those shown, so the page is read afresh. With 40 still
    // known, a recovered count of 45 would bring just 5 rows into the cleared list.
    m_paging.tickTotal = 0;
    ClearItems();
    LoadTicks(static_cast<int>(count));
}

void CQVTickView::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    if (!event.new_day || event.service_id != m_symbol.service_id || m_symbol.symbol_id.empty())
        return;
    tape_burst::Forget();
    // The new market date has to be in place before Reload, which counts and reads the ticks of
    // that date.
    DM_bGetMarketStatus(m_symbol.service_id, m_symbol.symbol_id, m_marketStatus);
    StartDay();
    LoadReferencePrice();
    Reload();
}

void CQVTickView::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (!(symbol == m_symbol))
        return;
    // Only the reference price is read again; the rows keep their ticks and change at most in
    // colour.
    LoadReferencePrice();
    Draw(nullptr);
}

void CQVTickView::vReConnectServer() {
    tape_burst::Forget();
    if (m_symbol.symbol_id.empty())
        return;
    LoadReferencePrice();
    const uint32_t before = m_marketStatus.market_date.get_date();
    DM_bGetMarketStatus(m_symbol.service_id, m_symbol.symbol_id, m_marketStatus);
    // Rows and paging are dropped only when the date moved while the connection was down. On the
    // same day a following list keeps its rows and adds the ticks beyond its known total.
    if (m_marketStatus.market_date.get_date() != before)
        StartDay();
    Reload();
}

// ---- paging ----

void CQVTickView::PageUp() {
    int total = 0;
    if (!m_paging.PageUp(PageSize(), total))
        return;
    m_bFollow = 0;
    // LoadTicks appends, so the page shown before has to go first.
    ClearItems();
    LoadTicks(total);
    Draw(nullptr);
}

void CQVTickView::PageDown() {
    int total = 0;
    if (!m_paging.PageDown(PageSize(), total))
        return;
    // Taken from m_paging, which turns follow mode on again when the last page is reached.
    m_bFollow = m_paging.follow ? 1 : 0;
    ClearItems();
    LoadTicks(total);
    Draw(nullptr);
}

void CQVTickView::LineUp() {
    // There is no movement by single rows: a line step is a whole page, here and in LineDown.
    PageUp();
}

void CQVTickView::LineDown() {
    PageDown();
}

// ---- drawing ----

std::string CQVTickView::CaptionText() const {
    return m_symbol.symbol_id + " " + m_strSymbolName + " 分时成交明细";
}

void CQVTickView::DrawCaption(CDC* dc) {
    DrawListCaption(dc, CaptionText());
}

void CQVTickView::DrawHeader(CDC* dc, const RECT& rect) {
    ScopedSaveDC saved(*dc);
    if (m_pTableFont)
        dc->SelectObject(m_pTableFont);
    // Must stay the same split as in DrawRow, or the labels no longer stand over their values. A
    // column 240 pixels wide gives (240 - 4) / 3 = 78, with labels at 4, 82 and 160.
    const int t = (rect.right - rect.left - 4) / 3;
    const char* const labels[] = {"时间", "价格", "现量"};
    for (int i = 0; i < 3; ++i)
        DrawCell(*dc, labels[i], RECT{rect.left + 4 + i * t, rect.top, rect.right, rect.bottom}, DT_LEFT, m_clrText);
}

void CQVTickView::DrawColumn(CDC* dc, int column, const RECT& rect) {
    const int n = static_cast<int>(m_items.size());
    if (n == 0 && column == 0) {
        // An empty list would look like a view that failed; say there is nothing yet.
        ScopedSaveDC saved(*dc);
        if (m_pTableFont)
            dc->SelectObject(m_pTableFont);
        DrawCell(*dc, kNoTicksText, RECT{rect.left + 4, rect.top, rect.right, rect.top + m_nRowHeight}, DT_LEFT,
                 m_clrText);
        return;
    }
    int first = 0, last = 0;
    // The last page of the rows held, not of the day: a paged list holds just the page read from
    // its firstIndex, so this shows that page.
    m_layout.ColumnRows(m_layout.LastPageFirst(n), column, n, first, last);
    RECT row{rect.left, rect.top, rect.right, rect.top + m_nRowHeight};
    for (int i = first; i < last; ++i) {
        // A missing item leaves its row blank; the rows below keep their places.
        if (m_items[static_cast<size_t>(i)])
            DrawRow(dc, m_items[static_cast<size_t>(i)].get(), row);
        row.top += m_nRowHeight;
        row.bottom += m_nRowHeight;
    }
}

// Tick prices pass through float in the field reader and the reference is read as a float too, so
// equal quotes compare equal. A price computed directly in double could miss the equal case by
// rounding.
COLORREF CQVTickView::PriceColour(const _tagTickItemStr& row) const {
    if (m_fReferencePrice < row.price.value)
        return m_clrUp;
    if (m_fReferencePrice > row.price.value)
        return m_clrDown;
    return m_clrEqual;
}

COLORREF CQVTickView::VolumeColour(const _tagTickItemStr& row) const {
    // Compared in trading units, as shown: with a limit of 500 and lots of 100, 50000 shares are
    // highlighted and 49900 are not. An index is never highlighted.
    return !m_bIndex && row.volume.value >= QV_GetUserConfig().bigTradeVolume ? m_clrHighLight : m_clrValue;
}

void CQVTickView::DrawRow(CDC* dc, _tagTTItemStr* item, RECT& rect) {
    // The cast relies on LoadTicks, which puts only _tagTickItemStr rows into m_items.
    const auto& row = static_cast<const _tagTickItemStr&>(*item);
    ScopedSaveDC saved(*dc);
    if (m_pTableFont)
        dc->SelectObject(m_pTableFont);
    const int t = (rect.right - rect.left - 4) / 3;
    const int left = rect.left + 4;
    DrawCell(*dc, row.time, RECT{left, rect.top, rect.right, rect.bottom}, DT_LEFT, m_clrText);
    DrawCell(*dc, row.price.GetText(), RECT{left + t, rect.top, rect.right, rect.bottom}, DT_LEFT, PriceColour(row));
    DrawCell(*dc, row.volume.GetText(), RECT{left + 2 * t, rect.top, rect.right, rect.bottom}, DT_LEFT,
             VolumeColour(row));
    // The mark is aligned right and ends 20 pixels before the column's edge. Directions other than
    // 1 and 2 get none.
    const RECT mark{left, rect.top, rect.right - 20, rect.bottom};
    if (row.direction == 1)
        DrawCell(*dc, "B", mark, DT_RIGHT, m_clrRed);
    else if (row.direction == 2)
        DrawCell(*dc, "S", mark, DT_RIGHT, m_clrGreen);
}

// ---- the past-day list ----

// Stays out of the registry: only its host feeds it (see OnCreate).
CQVHistoryTickView::CQVHistoryTickView() = default;

int CQVHistoryTickView::OnCreate(CREATESTRUCT* cs) {
    // Calls the table's OnCreate and passes over CQVTickView's, which would register the view
    // itself and apply the compact mark. Only m_watch is registered, and OnDestroy passes over the
    // same class to match.
    if (CQVTradeTableView::OnCreate(cs) == -1)
        return -1;
    AddClientData(&m_watch);
    return 0;
}

void CQVHistoryTickView::OnDestroy() {
    DelClientData(&m_watch);
    CQVTradeTableView::OnDestroy();
}

bool CQVHistoryTickView::ShowsToday() const {
    CMarketStatus now;
    // Asks for the present status instead of using the stored one, which holds the day shown. With
    // no symbol, or no status to be had, the answer is false.
    return !m_symbol.symbol_id.empty() && DM_bGetMarketStatus(m_symbol.service_id, m_symbol.symbol_id, now) &&
           now.market_date.get_date() == m_marketStatus.market_date.get_date();
}

void CQVHistoryTickView::FollowToday(const CSymbolInfo& symbol, unsigned count) {
    // The count belongs to today; applied to a past day it would read the wrong ticks.
    if (ShowsToday())
        CQVTickView::vRecvNewTick(symbol, count);
}

int CQVHistoryTickView::OnMouseActivate(CWnd*, UINT, UINT) {
    // Paging works through key and wheel messages, which go to the window with the focus.
    SetFocus();
    return MA_ACTIVATE;
}

// The host chooses the day through this call: the status carries the market date whose ticks are
// listed. The reference price is not read here; it comes with vRecvNewMemory.
void CQVHistoryTickView::vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) {
    if (symbol.symbol_id.empty() || symbol.symbol_id == "^MKTSTAT")
        return;
    // The symbol may be the view's own member passed back in, which needs no copy.
    if (&symbol != &m_symbol)
        m_symbol = symbol;
    m_marketStatus = status;
    // Each day shown is a list of its own: what the day before held, how far it was paged and
    // how many ticks it had would otherwise decide which of this day's ticks are read.
    tape_burst::Forget();
    StartDay();
    // Needs the new symbol, and must precede LoadTicks, whose records are read with these
    // decimals.
    ReadDecimals();
    DM_GetSymbolName(m_symbol, m_strSymbolName);
    m_bIndex = DM_bSymbolIsIndex(m_symbol.service_id, m_symbol.symbol_id) ? 1 : 0;
    unsigned total = 0;
    DM_GetTickCount(total, m_symbol, m_marketStatus.market_date, static_cast<unsigned>(PageSize()), true);
    LoadTicks(static_cast<int>(total));
}

void CQVHistoryTickView::vRecvNewMemory(const CSymbolInfo&, const qvb::recordset& record) {
    // An empty record, or one without the reference item, leaves the price as it is; the list is
    // filled again either way.
    const qvb::fieldinfo* field = record.get_reccount() > 0 ? record.get_fieldinfobyitem(tape_items::kReference) : nullptr;
    if (field) {
        float reference = 0;
        if (CItemReader(record.get_record(0) + field->offset, field->type, field->length, m_nDecimals).Read(reference))
            m_fReferencePrice = reference;
    }
    Refill();
}

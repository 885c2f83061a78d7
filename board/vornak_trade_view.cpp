// The trade-signal list view.
#include "board/vornak_trade_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "base/item_rw.h"
#include "board/internal/board_images.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_signal_api.h"
#include "base/market_status.h"
#include "include/qv_param.h"
#include "platform/afx/resource_scope.h"
#include "platform/sys/profile.h"
#include "util/auto_dll_resource.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"

namespace {

// Shows trade signals in four sheets, stacked in pairs of which one is visible, beside a column of
// strategy tick boxes. Signals come from a fetch at start-up and from data events; Distribute
// files them in m_lists and refills the sheets whose lists changed. Prices are read during a
// refill or arrive as memory records, and both ways end in UpdateRow. Each row carries a key with
// its pick's list index, so a sheet must be refilled after its list changes. Clicks on boxes
// change the filter, and clicks on rows pass the symbol and strategy on.
const char kSignalName[] = "SIGNAL_VJTRADE";
const char kTradeLayout[] = "系统量化交易";
const char kGuestSection[] = "CVornakTradeView";
const char kMaskKey[] = "CHECK_STATUS";
constexpr uint8_t kTradeMarkets[] = {27, 26};
constexpr uint16_t kItemPrice = 125, kItemChange = 185;
constexpr UINT kBackgroundBitmap = 16005, kTickedBitmap = 16006, kUntickedBitmap = 16007;

// The values serve as column numbers in SetItemText, so they must keep the order of kColumns, from
// which the columns are inserted.
enum Column { kColName, kColCode, kColPrice, kColChange, kColDate, kColEntry, kColStrategy, kColReturn };
const struct {
    const char* title;
    int width;
} kColumns[] = {{"名称", 100}, {"代码", 60}, {"最新价", 60}, {"涨幅%", 60},
                {"选股日期", 100}, {"入选价格", 80}, {"选股策略", 100}, {"动态收益", 80}};

// Indexed by list number. Entered and left share the upper place, held and closed the lower one,
// so only one sheet of each pair should be visible.
const RECT kSheetRects[kTradeListCount] = {{180, 25, 880, 280}, {180, 25, 880, 280}, {180, 310, 880, 500},
                                           {180, 310, 880, 500}};
const bool kShownAtStart[kTradeListCount] = {true, false, true, false};

// The last number is the strategy kind, which is also the box's bit in m_mask. The kinds 0 to 7
// each occur once but not in screen order, so a box's position must not be used as its kind.
const CVornakTradeView::tagStrategyBox kBoxes[8] = {
    {{0, 28, 144, 49}, 0, 2},   {{0, 55, 144, 76}, 0, 0},   {{0, 82, 144, 103}, 0, 6},  {{0, 109, 144, 130}, 0, 4},
    {{0, 170, 144, 191}, 0, 3}, {{0, 197, 144, 218}, 0, 1}, {{0, 224, 144, 245}, 0, 7}, {{0, 251, 144, 272}, 0, 5},
};

// One button of a pair: show and hide are list numbers, and the two buttons of a pair name each
// other's list. The button reaches below the top edge of its sheet, so the click area covers just
// the upper part.
struct tagSwitchButton {
    const char* caption;
    RECT button;
    RECT click;  // the top 25 px
    int show;
    int hide;
    int text_top;  // below the button's top
};
const tagSwitchButton kSwitches[] = {
    {"今日买入", {181, 2, 261, 45}, {181, 2, 261, 27}, kTradeEntered, kTradeLeft, 7},
    {"今日出局", {261, 2, 342, 45}, {261, 2, 342, 27}, kTradeLeft, kTradeEntered, 7},
    {"当前持仓", {181, 282, 261, 325}, {181, 282, 261, 307}, kTradeHeld, kTradeClosed, 8},
    {"历史持仓", {261, 282, 342, 325}, {261, 282, 342, 307}, kTradeClosed, kTradeHeld, 7},
};

std::string GuestPath() {
    return QV_GetSysPath(0) + "/Guest.ini";
}

std::string Format(const char* format, double value) {
    // A longer result is cut to 63 characters and still terminated.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Price and change of the first n records, none where a record is missing; every one none when
// the set lacks either item. The fields are looked up once for the whole set.
std::vector<std::optional<std::pair<double, double>>> ReadPrices(const qvb::recordset& records, size_t n) {
    std::vector<std::optional<std::pair<double, double>>> out(n);
    const qvb::fieldinfo* price = records.get_fieldinfobyitem(kItemPrice);
    const qvb::fieldinfo* change = records.get_fieldinfobyitem(kItemChange);
    if (!price || !change)
        return out;
    // Record i belongs to symbol i of the request, so a missing record leaves its place empty
    // instead of moving the later ones up.
    for (unsigned i = 0; i < records.get_reccount() && i < n; ++i) {
        const uint8_t* record = records.get_record(static_cast<int>(i));
        if (!record)
            continue;
        double p = 0, c = 0;
        CItemReader(record + price->offset, price->type, price->length, 2).Read(p);
        CItemReader(record + change->offset, change->type, change->length, 2).Read(c);
        out[i] = std::make_pair(p, c);
    }
    return out;
}

void LoadBoardBitmap(CBitmap& bitmap, UINT id) {
    // A loaded bitmap is kept for later draws. After a failed load the handle is still null, so
    // the next draw tries again.
    if (bitmap.GetSafeHandle())
        return;
    CQVAutoDllResource resources(AfxGetResourceHandle(), BoardModuleHandle());
    bitmap.LoadBitmap(id);
}

void DrawBitmap(CDC& dc, CBitmap& bitmap, int x, int y) {
    if (!bitmap.GetSafeHandle())
        return;
    BITMAP info{};
    bitmap.GetBitmap(&info);
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap* old = source.SelectObject(&bitmap);
    dc.BitBlt(x, y, info.bmWidth, info.bmHeight, &source, 0, 0, SRCCOPY);
    // The bitmap must be out of the temporary DC before that DC goes, because GDI allows a bitmap
    // in only one memory DC at a time.
    source.SelectObject(old);
}

}  // namespace

IMPLEMENT_DYNCREATE(CVornakTradeView, CQVBaseView)


CVornakTradeView::CVornakTradeView() : CQVSession(1), m_theme(tagQuoteTheme::Load()) {
    ShowCaption(FALSE);
    // Without a stored value the mask is 255, which has the bits of all eight kinds set.
    m_mask = GetPrivateProfileInt(kGuestSection, kMaskKey, 255, GuestPath().c_str());
    std::copy(std::begin(kBoxes), std::end(kBoxes), m_boxes.begin());
}

CVornakTradeView::~CVornakTradeView() {
    DelClientData(this);
    // The mask is written here and not at each click, so a changed filter reaches the file when
    // the view is destroyed.
    WritePrivateProfileString(kGuestSection, kMaskKey, std::to_string(m_mask).c_str(), GuestPath().c_str());
    // Passes the symbols registered by Distribute as the second list, the counterpart of the first
    // list used there.
    if (!m_subscribed.empty())
        DM_RegisterSymbol({}, m_subscribed);
}

// ---- lists ----

void CVornakTradeView::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    CRect client;
    GetClientRect(&client);
    InitMemDC(client);
    // The sheets must exist before the signals are distributed, since Refill returns at once for a
    // sheet without a window.
    CreateSheets();
    // A mask of 5, binary 101, ticks the boxes of kinds 0 and 2.
    for (tagStrategyBox& box : m_boxes)
        box.ticked = (m_mask >> box.kind) & 1;
    // The date has to be known before the loop below, because Distribute sorts by it. One market's
    // date is used for the signals of both, and a failed query leaves m_marketDate as it was.
    CMarketStatus status;
    if (DM_bGetMarketStatus(kTradeMarkets[0], "", status))
        m_marketDate = status.market_date.get_date();
    for (uint8_t market : kTradeMarkets) {
        std::vector<_tag_TradeSignal> signals;
        DM_GetTradeSignal(signals, market, kSignalName, kSignalAllKinds, true);
        Distribute(signals);
    }
}

void CVornakTradeView::CreateSheets() {
    CFont* font = QV_GetSysFont("Song14_N");
    for (int n = 0; n < kTradeListCount; ++n) {
        CSSheetWnd& sheet = m_sheets[static_cast<size_t>(n)];
        if (sheet.GetSafeHwnd())
            continue;
        // If creation fails, the sheet stays without a window and the loop goes on with the next;
        // the window checks elsewhere then pass over it.
        if (!sheet.Create(WS_CHILD | (kShownAtStart[n] ? WS_VISIBLE : 0), kSheetRects[n], this,
                          kFirstSheetId + static_cast<UINT>(n)))
            continue;
        sheet.SetTextColor(QV_GetSysColor("Value", 0xFFFFFF));
        sheet.SetHeaderTextColor(QV_GetSysColor("Text", 0xFFFFFF));
        sheet.SetBkColor(QV_GetSysColor("ViewBk", 0xFFFFFF));
        sheet.SetHeaderBkColor(QV_GetSysColor("ViewBk", 0xFFFFFF));
        if (font) {
            sheet.SetHeaderTextFont(font);
            sheet.SetTextFont(font);
        }
        sheet.SetItemDefaultHeight(24);
        for (const auto& c : kColumns)
            sheet.InsertColumn(-1, c.title, 0, 2, c.width);
    }
}

void CVornakTradeView::Distribute(const std::vector<_tag_TradeSignal>& signals) {
    // New symbols are appended at the end, so the old count marks where they begin: with 40 before
    // and 43 after, the last three are new.
    const size_t before = m_lists.Symbols().size();
    const unsigned changed = m_lists.Distribute(signals, m_marketDate);
    // Refilling waits until all the signals are placed, so a sheet is rebuilt at most once per
    // call and its row keys match the final list.
    for (int n = 0; n < kTradeListCount; ++n)
        if (changed & (1u << n))
            Refill(n);
    if (!changed || m_lists.Symbols().size() == before)
        return;
    // The list only grows: registering the new symbols is the whole new list in place of the
    // old one, without handing the market-data module two lists of thousands to match.
    const std::vector<CSymbolInfo>& symbols = m_lists.Symbols();
    const std::vector<CSymbolInfo> added(symbols.begin() + static_cast<long>(before), symbols.end());
    DM_RegisterSymbol(added, {});
    m_subscribed = symbols;
    // Values are requested for the whole list, not just for the added symbols.
    DM_RequestMultiMemory(symbols, {kItemPrice, kItemChange}, false);
}

// Rebuilds one sheet in two passes: the first inserts the rows that pass the strategy filter and
// collects their symbols, the second writes the prices read for all those symbols in one call.
void CVornakTradeView::Refill(int list) {
    CSSheetWnd& sheet = m_sheets[static_cast<size_t>(list)];
    if (!sheet.GetSafeHwnd())
        return;
    sheet.DeleteAllItems();
    const CTradeSignalLists::List& signals = m_lists.Get(list);
    // The symbols shown, once each, and each pick's place among them: the prices read for them
    // are matched to the rows without a search per row (lists run to thousands of picks).
    std::vector<CSymbolInfo> shown;
    std::map<CSymbolInfo, size_t> slots;
    // Indexed by list position, not by row. Picks that get no row keep slot 0, which is never
    // looked up because the second pass starts from the rows.
    std::vector<size_t> slotOf(signals.size(), 0);
    for (size_t i = 0; i < signals.size(); ++i) {
        const _tag_TradeSignal& s = signals[i];
        // Filtered picks take no row, so row numbers and list indices drift apart. If the second
        // of three picks is hidden, row 1 holds index 2, which is why each row stores its key.
        if (!StrategyShown(s.kind))
            continue;
        const CSymbolInfo symbol = TradeSignalSymbol(s);
        std::string& name = m_names[symbol];
        if (name.empty())  // asked again until the market-data module knows it
            DM_GetSymbolName(symbol, name);
        const int row = sheet.InsertItem(-1, name);
        if (row < 0)
            continue;
        sheet.SetItemText(row, kColCode, symbol.symbol_id);
        sheet.SetItemText(row, kColDate, DateText(s.date));
        sheet.SetItemText(row, kColEntry, EntryText(s.price));
        std::string& strategy = m_strategyNames[s.kind];
        if (strategy.empty())
            strategy = QV_GetSignalName(kSignalName, s.kind);
        sheet.SetItemText(row, kColStrategy, strategy);
        sheet.SetItemTextColor(row, kColStrategy, m_theme.equal);
        sheet.SetItemData(row, reinterpret_cast<void*>(TradeRowKey(s.kind, i)));
        // The size of shown is the place a new symbol is about to take; a known symbol keeps its
        // earlier slot. Symbols A, B, A get slots 0, 1, 0, and shown holds two entries.
        const auto [slot, added] = slots.try_emplace(symbol, shown.size());
        if (added)
            shown.push_back(symbol);
        slotOf[i] = slot->second;
    }
    if (shown.empty())
        return;
    qvb::recordset records;
    // A result of 100 or more is treated as a failure. The empty set put in its place makes
    // ReadPrices answer none for every symbol.
    if (DM_GetMemoryByItemNo(records, shown, {kItemPrice, kItemChange}, false) >= 100)
        records = qvb::recordset();
    const auto prices = ReadPrices(records, shown.size());
    if (std::any_of(prices.begin(), prices.end(), [](const auto& p) { return p.has_value(); }))
        for (int row = 0; row < sheet.GetItemCount(); ++row) {
            const size_t index = TradeRowIndex(reinterpret_cast<uintptr_t>(sheet.GetItemData(row)));
            if (index >= signals.size())
                continue;
            // A row without a record keeps its price, change and return cells blank until
            // UpdateRows brings values.
            if (const auto& p = prices[slotOf[index]])
                UpdateRow(sheet, row, signals[index], p->first, p->second);
        }
    // Row 0 exists here, because shown gains a symbol only after a row was inserted. Its symbol is
    // announced after each refill that has rows, also for a hidden sheet.
    const size_t index = TradeRowIndex(reinterpret_cast<uintptr_t>(sheet.GetItemData(0)));
    if (index < signals.size())
        SendChangeSymbol(TradeSignalSymbol(signals[index]));
}

// The date and entry texts of the rows, made once per value: a refill lists every pick again.
const std::string& CVornakTradeView::DateText(uint32_t date) {
    std::string& text = m_dateTexts[date];
    if (text.empty()) {
        char buffer[16];
        // The number is read as year, month and day digits: one ending in 0305 gives "-03-05"
        // after the year. Even the largest 32-bit value needs just 12 characters, so the buffer
        // suffices.
        std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
        text = buffer;
    }
    return text;
}

const std::string& CVornakTradeView::EntryText(float price) {
    uint32_t bits = 0;  // by bits: a NaN price is a key like any other
    std::memcpy(&bits, &price, sizeof bits);
    // A formatted price is never empty, so an empty text means that this key is new.
    std::string& text = m_entryTexts[bits];
    if (text.empty())
        text = Format("%.2f", price);
    return text;
}

void CVornakTradeView::UpdateRows(int list, const CSymbolInfo& symbol, double price, double change) {
    CSSheetWnd& sheet = m_sheets[static_cast<size_t>(list)];
    const CTradeSignalLists::List& signals = m_lists.Get(list);
    // The loop does not stop at the first match, since one symbol can have several picks with
    // different kinds or entry dates.
    for (int row = 0; row < sheet.GetItemCount(); ++row) {
        const size_t index = TradeRowIndex(reinterpret_cast<uintptr_t>(sheet.GetItemData(row)));
        if (index < signals.size() && IsTradeSignalOf(signals[index], symbol)) {
            UpdateRow(sheet, row, signals[index], price, change);
            sheet.RedrawItem(row);
        }
    }
}

// A price of 0 is no price yet (a blank memory record): its cells stay empty, and a held pick
// shows no return of -100% against it.
void CVornakTradeView::UpdateRow(CSSheetWnd& sheet, int row, const _tag_TradeSignal& s, double price,
                                 double change) {
    const bool priced = price > 0;
    if (priced) {
        // An unchanged price, with a change of 0, takes the down colour.
        const COLORREF change_colour = change > 0 ? m_theme.up : m_theme.down;
        sheet.SetItemText(row, kColPrice, Format("%.2f", price));
        sheet.SetItemText(row, kColChange, Format("%.2f%%", change));
        sheet.SetItemTextColor(row, kColPrice, change_colour);
        sheet.SetItemTextColor(row, kColChange, change_colour);
    }
    // A pick that has left is measured against its exit price, so its return can be shown even
    // while no current price is known.
    const std::optional<double> earned = priced || s.close_date >= 1 ? TradeSignalReturn(s, price) : std::nullopt;
    // Written in either case, so an old return is cleared when none can be worked out.
    sheet.SetItemText(row, kColReturn, earned ? Format("%.2f%%", *earned) : std::string());
    sheet.SetItemTextColor(row, kColReturn, earned && *earned > 0 ? m_theme.up : m_theme.down);
}

void CVornakTradeView::UpdateSymbolRows(const CSymbolInfo& symbol, double price, double change) {
    // Hidden sheets are updated too, which is why switching lists needs no refill.
    for (int n = 0; n < kTradeListCount; ++n)
        UpdateRows(n, symbol, price, change);
}

void CVornakTradeView::StoreRecords(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) {
    // Prices are matched to symbols by position, so a set of another size is dropped whole; there
    // is no telling which record is missing.
    if (!records.checkvalid() || records.get_reccount() != symbols.size())
        return;
    const auto prices = ReadPrices(records, symbols.size());
    const std::vector<CSymbolInfo>& listed = m_lists.Symbols();
    for (size_t i = 0; i < symbols.size(); ++i)
        if (prices[i] && std::find(listed.begin(), listed.end(), symbols[i]) != listed.end())
            UpdateSymbolRows(symbols[i], prices[i]->first, prices[i]->second);
}

// ---- data events ----

void CVornakTradeView::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) {
    // A failed read reaches the observers with an empty set, whose header reads would throw.
    if (!record.checkvalid() || record.get_reccount() != 1)
        return;
    StoreRecords({symbol}, record);
}

void CVornakTradeView::vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols,
                                                const qvb::recordset& records) {
    StoreRecords(symbols, records);
}

void CVornakTradeView::vRecvNewTradeSignal(const CSymbolInfo& symbol, const std::vector<_tag_TradeSignal>& signals,
                                           const std::vector<CSymbolInfo>&) {
    // The symbol's code carries the name of the signal here, not that of a stock; the stocks are
    // in the records. Other signals are ignored.
    if (symbol.symbol_id == kSignalName)
        Distribute(signals);
}

void CVornakTradeView::vRecvTradeSignalRecovery(const CSymbolInfo& symbol,
                                                const std::vector<_tag_TradeSignal>& signals,
                                                const std::vector<CSymbolInfo>& symbols) {
    // Recovered signals may repeat listed ones. Distribute adds no second copy and reports no
    // change for them, so they can take the same way as new signals.
    vRecvNewTradeSignal(symbol, signals, symbols);
}

// ---- window ----

void CVornakTradeView::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
    // A minimised window reports a size of 0, for which the memory DC is left alone.
    if (cx > 0 && cy > 0)
        InitMemDC(CRect(0, 0, cx, cy));
    // Only the lower pair follows the window's height: a height of 800 gives 489, which ends one
    // pixel above the bottom edge. Sizing can happen before OnInitialUpdate has created the
    // sheets, hence the window check, and a low window gives height 0 instead of a negative one.
    for (int n : {kTradeHeld, kTradeClosed})
        if (m_sheets[static_cast<size_t>(n)].GetSafeHwnd())
            m_sheets[static_cast<size_t>(n)].MoveWindow(180, 310, 700, std::max(0, cy - 311), TRUE);
}

// Tests the same rectangles as OnLButtonUp, so the hand cursor appears just where a click acts. A
// new clickable area has to be added to both.
bool CVornakTradeView::HotAt(CPoint point) const {
    for (const tagStrategyBox& box : m_boxes)
        if (CRect(box.rect).PtInRect(point))
            return true;
    for (const tagSwitchButton& s : kSwitches)
        if (CRect(s.click).PtInRect(point))
            return true;
    return false;
}

void CVornakTradeView::OnMouseMove(UINT flags, CPoint point) {
    if (HotAt(point))
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    CQVBaseView::OnMouseMove(flags, point);
}

void CVornakTradeView::OnLButtonUp(UINT flags, CPoint point) {
    for (tagStrategyBox& box : m_boxes) {
        if (!CRect(box.rect).PtInRect(point))
            continue;
        box.ticked = !box.ticked;
        // Flipped together with the tick, so box and mask stay in step: unticking kind 2 turns 255
        // into 251.
        m_mask ^= 1u << box.kind;
        Invalidate();
        // The filter applies to all four lists, so the hidden sheets are rebuilt as well.
        for (int n = 0; n < kTradeListCount; ++n)
            Refill(n);
    }
    for (const tagSwitchButton& s : kSwitches) {
        if (!CRect(s.click).PtInRect(point))
            continue;
        // Showing one sheet and hiding its partner go together, as both lie in the same place.
        // Clicking the button of the list already shown changes nothing.
        m_sheets[static_cast<size_t>(s.show)].ShowWindow(SW_SHOW);
        m_sheets[static_cast<size_t>(s.hide)].ShowWindow(SW_HIDE);
        // The button colours depend on which sheets are visible, so the view is drawn again after
        // the switch.
        Invalidate();
    }
    CQVBaseView::OnLButtonUp(flags, point);
}

BOOL CVornakTradeView::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // Every notification structure begins with the common header, so hdr can be read before the
    // type is known; iItem is read only once the code is a sheet click.
    const auto* nm = reinterpret_cast<const NM_SHEETVIEW*>(lparam);
    if (nm && (nm->hdr.code == SHN_CLICK || nm->hdr.code == SHN_DBLCLK)) {
        for (int n = 0; n < kTradeListCount; ++n) {
            // The sender is found by its window handle, and its place in m_sheets is the list
            // number that OnRowClick needs.
            if (m_sheets[static_cast<size_t>(n)].GetSafeHwnd() != nm->hdr.hwndFrom)
                continue;
            OnRowClick(n, nm->iItem, nm->hdr.code == SHN_DBLCLK);
            if (result)
                *result = 0;
            return TRUE;
        }
    }
    return CQVBaseView::OnNotify(wparam, lparam, result);
}

void CVornakTradeView::OnRowClick(int list, int row, bool twice) {
    CSSheetWnd& sheet = m_sheets[static_cast<size_t>(list)];
    // Drops a click that names no existing row, for which there would be no key to read.
    if (row < 0 || row >= sheet.GetItemCount())
        return;
    const CTradeSignalLists::List& signals = m_lists.Get(list);
    const size_t index = TradeRowIndex(reinterpret_cast<uintptr_t>(sheet.GetItemData(row)));
    if (index >= signals.size())
        return;
    const _tag_TradeSignal& s = signals[index];
    SendChangeSymbol(TradeSignalSymbol(s));
    char strategy[48];
    // The strategy is sent as the signal name, a colon and the kind's number, for example
    // "SIGNAL_VJTRADE:5".
    std::snprintf(strategy, sizeof strategy, "%s:%d", kSignalName, s.kind);
    CQVParamSet params;
    params.Add(new TQVParam<std::string, QVPT_NAMENUMBER>(strategy));
    SendChangeParam(params);
    // The layout changes last, after symbol and strategy have been sent. A single click stops
    // before this step.
    if (twice)
        SendChangeLayout(kTradeLayout);
}

// Paints everything into the memory DC and copies it to the window in one step, so half-drawn
// states do not appear on screen.
void CVornakTradeView::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    InitMemDC(client);
    CDC* mem = GetMemDC();
    if (!mem || !dc)
        return;
    // The fill comes first because the background bitmap is drawn at its own size and may not
    // cover the whole client area.
    mem->FillSolidRect(&client, kBackground);
    LoadBoardBitmap(m_background, kBackgroundBitmap);
    LoadBoardBitmap(m_ticked, kTickedBitmap);
    LoadBoardBitmap(m_unticked, kUntickedBitmap);
    DrawBitmap(*mem, m_background, 0, 0);
    CFont* font = QV_GetSysFont("Song14_N");
    CFont* old_font = font ? mem->SelectObject(font) : nullptr;
    mem->SetBkMode(TRANSPARENT);
    mem->SetTextColor(RGB(255, 255, 255));
    for (const tagSwitchButton& s : kSwitches) {
        // The colour follows the real visibility of the sheet, so no separate state of the buttons
        // has to be kept. A sheet without a window counts as hidden.
        const bool shown = m_sheets[static_cast<size_t>(s.show)].GetSafeHwnd() &&
                           m_sheets[static_cast<size_t>(s.show)].IsWindowVisible();
        CBrush brush(shown ? kShownButton : kHiddenButton);
        CPen pen(PS_SOLID, 1, shown ? kShownButton : kHiddenButton);
        CBrush* old_brush = mem->SelectObject(&brush);
        CPen* old_pen = mem->SelectObject(&pen);
        mem->RoundRect(s.button.left, s.button.top, s.button.right, s.button.bottom, 25, 25);
        // Pen and brush are local to this pass of the loop and must be out of the DC before they
        // are destroyed.
        mem->SelectObject(old_pen);
        mem->SelectObject(old_brush);
        RECT text = s.button;
        // The caption starts a fixed distance below the button's top: 2 + 7 puts the upper ones at
        // y 9, and 282 + 8 puts the held one at 290.
        text.top += s.text_top;
        mem->DrawText(s.caption, -1, &text, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
    // Gives the memory DC its former font back, as it is kept for later draws.
    if (old_font)
        mem->SelectObject(old_font);
    for (const tagStrategyBox& box : m_boxes)
        DrawBitmap(*mem, box.ticked ? m_ticked : m_unticked, box.rect.left, box.rect.top);
    dc->BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
}

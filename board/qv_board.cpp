// The quote board view: its window and sheet, the lists it shows, the column sets, the values
// read from the quote memory and the data events, and the sorting cycle.
#include "board/qv_board.h"

#include <algorithm>
#include <cstdlib>

#include "base/item_rw.h"
#include "board/quote_column_set.h"
#include "board/signal_blocks.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "feed/session/messages/data_events.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"

namespace {

const char kIntradayLayout[] = "系统分时图";
// The same bit that CQVQuoteSheetWnd::DrawGrid tests as 0x10; the two have to change together.
constexpr BYTE kRowHighlight = 0x10;

// A column set names another one ("default_stock" -> "list_stock" -> the item list): follow the
// names through "Items" and "Set" until a list of item numbers turns up.
std::string ResolveColumnSetName(std::string set) {
    // A leading digit marks a list of item numbers and ends the search. The limit of 4 hops ends
    // names that point at each other in a circle; the last name reached is then returned as it is.
    for (int hop = 0; hop < 4 && !set.empty() && !(set[0] >= '0' && set[0] <= '9'); ++hop) {
        const std::string items = QVS_GetStringAttr(QVS_GetKey("QuoteView", "Items"), set, "");
        CQVAttrTreeNode* sets = QVS_GetKey("QuoteView", "Set");
        if (!items.empty())
            set = items;
        else if (sets && QVS_HasAttr(sets, set))
            set = QVS_GetStringAttr(sets, set, "");
        else
            break;
    }
    return set;
}

bool ContainsText(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A null holder and a holder of another type both give 0, so the caller cannot tell a missing
// value from a true zero.
double HolderDouble(const CQVBaseDisplayFormat* holder) {
    return holder && holder->GetType() == CQVDoubleFormat().GetType()
               ? static_cast<const CQVDoubleFormat*>(holder)->value
               : 0;
}

}  // namespace

// Lets the framework create the view from its run-time class, which needs the constructor without
// arguments.
IMPLEMENT_DYNCREATE(CQVBoard, CQVBaseView)

BEGIN_MESSAGE_MAP(CQVBoard, CQVBaseView)
ON_REGISTERED_MESSAGE(SWRM_SCROLLBARCTRL, OnScrollBarCtrl)
ON_MESSAGE(CQVBoard::kOwnListMessage, OnOwnList)
END_MESSAGE_MAP()

CQVBoard::CQVBoard() : CQVSession(0), m_theme(tagQuoteTheme::Load()) {}

CQVBoard::~CQVBoard() {
    // Out of the registry before the members go (a view destroyed without its window).
    if (m_bJoined)
        DelClientData(this);
}

// ---- window ----

int CQVBoard::OnCreate(CREATESTRUCT* cs) {
    if (CQVBaseView::OnCreate(cs) == -1)
        return -1;
    m_btnScreenOps.ShowWindow(SW_HIDE);
    m_btnRefresh.ShowWindow(SW_HIDE);
    // With this style the sheet asks its parent for scroll bars; OnScrollBarCtrl below passes such
    // requests on.
    m_sheet.SetStyleEx(SSS_PARENTSCROLLBAR);
    if (!m_sheet.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 610, 310), this, kSheetId))
        return -1;
    m_sheet.SetTextColor(m_theme.value);
    m_sheet.SetHeaderTextColor(m_theme.text);
    m_sheet.SetBkColor(m_theme.viewBk);
    m_sheet.SetHeaderBkColor(m_theme.viewBk);
    if (CFont* font = QV_GetSysFont("Song14_N")) {
        m_sheet.SetHeaderTextFont(font);
        m_sheet.SetTextFont(font);
    }
    m_sheet.SetItemDefaultHeight(24);
    // Joined last, when the sheet has its window and look, because data events may reach the view
    // from here on. A failed creation returns earlier and leaves m_bJoined false, so there is
    // nothing to undo.
    AddClientData(this);
    m_bJoined = true;
    return 0;
}

void CQVBoard::OnDestroy() {
    // Leaves the registry first, so that no data event comes in while the columns are taken down.
    // Clearing the flag keeps the destructor from doing it again.
    if (m_bJoined) {
        DelClientData(this);
        m_bJoined = false;
    }
    // Has to run before ResetView, which deletes the columns whose widths are saved here.
    SaveColumnWidths();
    ResetView();
    CQVBaseView::OnDestroy();
}

void CQVBoard::OnDraw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    DrawCaption(dc);
    dc->FillSolidRect(&m_rcClient, m_theme.viewBk);
}

void CQVBoard::RecalcClient() {
    if (m_sheet.GetSafeHwnd())
        m_sheet.MoveWindow(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), TRUE);
    // A new size changes which columns and rows are in view. The item list comes first, since the
    // refresh reads the rows with it.
    RebuildRequestItems();
    RefreshVisibleRows();
}

LRESULT CQVBoard::OnScrollBarCtrl(WPARAM wparam, LPARAM lparam) {
    HWND parent = ::GetParent(m_hWnd);
    return parent ? ::SendMessage(parent, SWRM_SCROLLBARCTRL, wparam, lparam) : 0;
}

void CQVBoard::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // Bars that belong to this view report here, while the sheet keeps the scroll state, so the
    // message is packed again and sent on.
    if (m_sheet.GetSafeHwnd())
        m_sheet.SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos),
                            reinterpret_cast<LPARAM>(bar ? bar->GetSafeHwnd() : nullptr));
}

void CQVBoard::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (m_sheet.GetSafeHwnd())
        m_sheet.SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos),
                            reinterpret_cast<LPARAM>(bar ? bar->GetSafeHwnd() : nullptr));
}

void CQVBoard::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    CQVBaseView::OnKeyDown(ch, repeat, flags);
    if (ch == VK_RETURN)
        SendChangeLayout(kIntradayLayout);
}

BOOL CQVBoard::PreTranslateMessage(MSG* msg) {
    // Caught before dispatch, because the sheet usually has the focus and the view's own OnKeyDown
    // would not see the key. The message still goes on to the base afterwards.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && m_bUserBlock)
        DeleteSelectedMember();
    return CQVBaseView::PreTranslateMessage(msg);
}

void CQVBoard::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    board_signals::Prepare();
    // Behind the layout's own parameters: the frame handles a layout change and the parameter
    // change posted with it before this, and hosts hand their parameters over at once.
    if (m_bOwnList)
        PostMessage(kOwnListMessage);
}

LRESULT CQVBoard::OnOwnList(WPARAM, LPARAM) {
    // A section or block that arrived after the message was posted has set m_bHasList, and that
    // list stays.
    if (m_bHasList)
        return 0;
    // The section of the symbol the user is on, with its row chosen; else the first section of
    // the first market that has one.
    CQVParamSet params;
    CSymbolInfo current;
    CQVSession::GetCurrentSymbol(current);
    unsigned char section = 0;
    std::string name;
    // The symbol's section is used only if both its number and its name can be found; if either
    // fails, the search through the markets starts.
    if (!current.symbol_id.empty() && DM_GetSectionIDBySymbolID(section, current.service_id, current.symbol_id) &&
        DM_bGetSectionName(current.service_id, section, name)) {
        params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(current.service_id, section, name)));
        params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(current));
    } else {
        std::vector<unsigned char> services, ids;
        std::vector<std::string> names;
        DM_bGetAllServiceID(services);
        for (unsigned char service : services) {
            // The test for an empty list guards ids[0], and goes on to the next market when this
            // one has no sections.
            if (DM_bGetSection(ids, names, service) && !ids.empty()) {
                params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(service, ids[0], names[0])));
                break;
            }
        }
    }
    // The qualified name calls this class's version directly, past any override. With no section
    // found nothing is sent and the view stays empty.
    if (params.GetCount() > 0)
        CQVBoard::ChangeParam(this, params);
    return 0;
}

void CQVBoard::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    CQVBaseView::OnActivateView(activate, activated, deactivated);
    // The focus goes to the sheet so that the selection keys work there at once.
    if (activate && m_sheet.GetSafeHwnd())
        m_sheet.SetFocus();
}

BOOL CQVBoard::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NM_SHEETVIEW*>(lparam);
    // Only notifications of the view's own sheet are handled here; others, and a null one, go to
    // the base.
    if (!nm || !m_sheet.GetSafeHwnd() || nm->hdr.hwndFrom != m_sheet.m_hWnd)
        return CQVBaseView::OnNotify(wparam, lparam, result);
    CSymbolInfo symbol;
    switch (nm->hdr.code) {
        case SHN_HSCROLL:
            // Other columns have come into view, so their items must be in the request list before
            // the rows are read.
            RebuildRequestItems();
            ReadVisibleRows(true);
            break;
        case SHN_VSCROLL:
            // Scroll steps are gathered: the first starts the timer and later ones find it
            // running, so five quick steps lead to one RefreshVisibleRows. A step during the wait
            // does not restart the timer.
            m_bScrollPending = true;
            if (!m_bScrollTimer)
                m_bScrollTimer = SetTimer(kScrollTimer, kScrollDelayMs) != 0;
            break;
        case SHN_SELCHANGED:
            if (RowSymbol(nm->iItem, symbol))
                SendChangeSymbol(symbol);
            break;
        case SHN_DBLCLK:
            // The symbol is announced before the layout change, so the change to the intraday
            // layout comes after other views have been told of it.
            if (RowSymbol(nm->iItem, symbol))
                SendChangeSymbol(symbol);
            SendChangeLayout(kIntradayLayout);
            break;
        case SHN_ITEMRCLICK:
            TrackRowMenu(nm->iItem, nm->pt);
            break;
        case SHN_ITEMMOVED:
            WriteBlockOrder();
            break;
        case SHN_COLUMNCLICK:
            OnHeaderClick(nm->iItem);
            break;
        case SHN_RCLICK:
            TrackHeaderMenu(nm->iItem, POINT{nm->nSpare, nm->pt.x});
            break;
        default:
            break;
    }
    if (result)
        *result = 0;
    return TRUE;
}

void CQVBoard::OnTimer(UINT_PTR id) {
    if (id == kScrollTimer) {
        // The platform's timers repeat, so this one is stopped at its first tick. The flags are
        // cleared before the refresh, so that a scroll step arriving meanwhile can start it again.
        KillTimer(kScrollTimer);
        m_bScrollTimer = false;
        if (m_bScrollPending) {
            m_bScrollPending = false;
            RefreshVisibleRows();
        }
        return;
    }
    if (id == kSortTimer) {
        // While the window is hidden the timer keeps ticking but no step is done; the sort goes on
        // when the view is shown again.
        if (IsWindowVisible())
            SortStep();
        return;
    }
    if (id == kHighlightTimer) {
        // A light goes out after its second even when no further record comes.
        if (!ClearStaleHighlights()) {
            KillTimer(kHighlightTimer);
            m_bHighlightTimer = false;
        }
        return;
    }
    CQVBaseView::OnTimer(id);
}

// ---- view operations ----

void CQVBoard::SetCaption(const std::string& caption) {
    // The widths are stored under the current caption, so they have to be saved before the base
    // replaces it. A change in letter case alone does not count as a new caption.
    if (strcasecmp(caption.c_str(), GetCaption().c_str()) != 0)
        SaveColumnWidths();
    CQVBaseView::SetCaption(caption);
    DrawCaption(nullptr);
}

void CQVBoard::ShowView(bool show) {
    if (show)
        return;
    // When the view is hidden, the shared symbol list is refilled from the rows in their present
    // order, sorted or not. Rows without a code are left out.
    ClearSymbolList();
    CSymbolInfo symbol;
    for (int row = 0; row < m_sheet.GetItemCount(); ++row)
        if (RowSymbol(row, symbol))
            AddSymbolToList(symbol);
}

void CQVBoard::ChangeSymbol(const CView* sender, const CSymbolInfo&) {
    // Only a change without a sender switches the layout; one that comes from a view is ignored.
    if (!sender)
        SendChangeLayout(kIntradayLayout);
}

void CQVBoard::ChangeParam(const CView*, const CQVParamSet& params) {
    bool changed = false;
    bool select = false;
    CSymbolInfo wanted;
    int sort_request = 0;
    // The first pass only collects: caption, wanted symbol and sort request. The columns can then
    // be built once, from the last caption given, before a second pass fills in the rows.
    for (int i = 0; i < params.GetCount(); ++i) {
        const CQVParam* p = params.GetParam(i);
        if (!p)
            continue;
        switch (p->GetType()) {
            case QVPT_SYMBOL:
                wanted = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value;
                select = true;
                break;
            case QVPT_SECTION:
                SetCaption(static_cast<const TQVParam<CSectionInfo, QVPT_SECTION>*>(p)->m_value.name);
                changed = true;
                break;
            case QVPT_BLOCK:
                SetCaption(static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value.GetBlockName());
                changed = true;
                break;
            case QVPT_ITEMNO:
                // The number travels unsigned but carries a sign for the direction: 65530 is read
                // as -6, which ApplySortRequest takes as item 6, descending.
                sort_request = static_cast<int16_t>(static_cast<const TQVParam<uint16_t, QVPT_ITEMNO>*>(p)->m_value);
                break;
            default:
                break;
        }
    }
    if (changed) {
        m_bHasList = true;
        // Deletes the old rows and columns, so it has to come before the filling. FillRows also
        // needs the name column to be there to colour the names.
        BuildColumnSet(GetCaption());
        m_bUserBlock = false;
        m_curBlock = CBlockInfo();
        bool candidate = true;
        for (int i = 0; i < params.GetCount(); ++i) {
            const CQVParam* p = params.GetParam(i);
            if (p && p->GetType() == QVPT_SECTION) {
                const CSectionInfo& section = static_cast<const TQVParam<CSectionInfo, QVPT_SECTION>*>(p)->m_value;
                // Each section or block adds to the same sheet, and FillRows skips symbols already
                // there, so several parameters give one merged list.
                FillFromSection(section.service_id, section.section_id);
                candidate = false;
            } else if (p && p->GetType() == QVPT_BLOCK) {
                const CBlockInfo& block = static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value;
                candidate = candidate && ContainsText(block.GetBlockType(), "自选");
                FillFromBlock(block);
                m_curBlock = block;
            }
        }
        // True only when no section was given and each block's type contains the watch-list word.
        // One other block or a section makes it false, and with it row dragging and the Delete key
        // are off.
        m_bUserBlock = candidate;
        SetRowDragging(m_bUserBlock);
        RefreshVisibleRows();
        SelectSymbolRow(wanted, select);
    }
    // Comes last, since sorting needs the visible rows found above. It also runs without a new
    // list, so a request can sort the rows already shown.
    if (sort_request != 0)
        ApplySortRequest(sort_request);
}

void CQVBoard::SelectSymbolRow(const CSymbolInfo& symbol, bool wanted) {
    if (m_sheet.GetItemCount() == 0)
        return;
    int row = 0;
    // The loop starts at 1 because row 0 is the fallback anyway. An unknown symbol gives a null
    // row, which matches none, so row 0 is chosen.
    if (wanted) {
        for (int i = 1; i < m_sheet.GetItemCount(); ++i) {
            if (m_sheet.QuoteRow(i) == m_sheet.FindSymbolRow(symbol)) {
                row = i;
                break;
            }
        }
    }
    if (row > 0 && m_vecVisibleRows.size() > 1) {
        // The step is last minus first visible index, one less than the rows on the page. With
        // rows 0 to 9 shown it is 9, so row 20 takes 20 / 9 = 2 page-downs before it is selected.
        // A step of 0 would divide by zero, hence the test.
        const int page = m_vecVisibleRows.back() - m_vecVisibleRows.front();
        for (int n = page > 0 ? row / page : 0; n > 0; --n)
            m_sheet.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    }
    m_sheet.SelectItem(row);
}

bool CQVBoard::RowSymbol(int row, CSymbolInfo& out) const {
    // The symbol is put together from the market and code stored in the row, so it follows the row
    // through sorts and moves. On false, out is left as it was; callers that reuse one variable
    // have to check the answer.
    const CQVSQuoteItem* item = m_sheet.QuoteRow(row);
    if (!item)
        return false;
    const CQVBaseDisplayFormat* code = item->Values().Find(kQuoteItemCode);
    if (!code || code->GetText().empty())
        return false;
    out = CSymbolInfo(item->Values().market, code->GetText());
    return true;
}

// ---- columns ----

void CQVBoard::ResetView(bool keep_rows) {
    m_nSortItem = 0;
    m_nSortDirection = 0;
    m_bSortActive = false;
    m_bWholeList = false;
    if (m_bSortTimer && m_hWnd)
        KillTimer(kSortTimer);
    if (m_bScrollTimer && m_hWnd)
        KillTimer(kScrollTimer);
    if (m_bHighlightTimer && m_hWnd)
        KillTimer(kHighlightTimer);
    // The flags are cleared even without a window, when there was no timer to kill. Left set, they
    // would keep the next list from starting its timers.
    m_bSortTimer = m_bScrollTimer = m_bHighlightTimer = false;
    m_bScrollPending = false;
    SetRowDragging(m_bUserBlock);
    // The indices belong to the rows about to go; StartSort and PartialSort take an empty list to
    // mean there is nothing to sort.
    m_vecVisibleRows.clear();
    if (m_sheet.GetSafeHwnd())
        m_sheet.DeleteAllColumns(keep_rows ? FALSE : TRUE);
}

std::string CQVBoard::ColumnSetOf(const std::string& caption) const {
    // An "Items" entry wins over one under "Set", and the built-in default comes last. The first
    // two may answer another set's name, which AppendColumns then follows to the item list.
    const std::string items = QVS_GetStringAttr(QVS_GetKey("QuoteView", "Items"), caption, "");
    if (!items.empty())
        return items;
    CQVAttrTreeNode* sets = QVS_GetKey("QuoteView", "Set");
    if (sets && QVS_HasAttr(sets, caption))
        return QVS_GetStringAttr(sets, caption, "");
    return ResolveColumnSetName(DefaultQuoteColumnSetName(caption));
}

void CQVBoard::BuildColumnSet(const std::string& caption) {
    ResetView();
    AppendColumns(ColumnSetOf(caption));
    RebuildRequestItems();
}

void CQVBoard::AppendColumns(const std::string& set) {
    // Each column is appended, so the order in the set text is the order on screen.
    for (const tagQuoteColumnDef& column : ParseQuoteColumnSet(ResolveColumnSetName(set))) {
        quote_item_slots::Register(column.item);
        const std::string title = column.item == kQuoteItemRowNumber ? "序号" : QV_GetItemNoShortName(column.item);
        m_sheet.InsertColumn(-1, title, column.format, column.width, column.item);
    }
    for (int c = 0; c < 3 && c < m_sheet.GetColumnCount(); ++c)
        m_sheet.SetColumnStyle(c, 1);
}

void CQVBoard::SaveColumnWidths() const {
    const std::string caption = GetCaption();
    if (caption.empty() || !m_sheet.GetSafeHwnd())
        return;
    std::vector<tagQuoteColumnDef> columns;
    for (int c = 0; c < m_sheet.GetColumnCount(); ++c) {
        tagQuoteColumnDef column;
        column.item = m_sheet.GetColumnItem(c);
        column.width = m_sheet.GetColumnWidth(c);
        columns.push_back(column);
    }
    // Order and widths go into one text under the caption. An empty text is not written, so a
    // sheet without columns does not wipe out what was saved before.
    const std::string set = FormatQuoteColumnSet(columns);
    if (set.empty())
        return;
    const std::string guest = QV_GetSysPath(0) + "/Guest.ini";
    WritePrivateProfileString("QuoteView", caption.c_str(), set.c_str(), guest.c_str());
    // The settings in memory are updated along with the file, so that ColumnSetOf finds the new
    // widths in this session too.
    QVS_SetStringAttr(QVS_GetKey("QuoteView", "Set"), caption, set);
}

void CQVBoard::RebuildRequestItems() {
    m_vecRequestItems.clear();
    auto add = [this](uint16_t item) {
        if (std::find(m_vecRequestItems.begin(), m_vecRequestItems.end(), item) != m_vecRequestItems.end())
            return;
        m_vecRequestItems.push_back(item);
        quote_item_slots::Register(item);
    };
    if (m_sheet.GetSafeHwnd())
        for (uint16_t item : m_sheet.GetVisibleColumnItems())
            add(item);
    // Added whether or not a column shows them: ColourRow compares against the base value. The
    // check in add keeps an item that is also a visible column from being listed twice.
    for (uint16_t item : {kQuoteItemCompareBase, kQuoteItemPrice, kQuoteItemPrevClose})
        add(item);
}

// ---- rows and values ----

void CQVBoard::FillRows(const std::vector<CSymbolInfo>& symbols, const std::vector<std::string>& names) {
    for (uint16_t item : {kQuoteItemRowNumber, kQuoteItemCode, kQuoteItemName})
        quote_item_slots::Register(item);
    const int name_column = m_sheet.FindItemColumn(kQuoteItemName);
    for (size_t i = 0; i < symbols.size(); ++i) {
        const CSymbolInfo& symbol = symbols[i];
        if (m_sheet.FindSymbolRow(symbol))
            continue;  // a symbol shows once, in its first place
        auto* row = new CQVSQuoteItem;
        tagQuoteRowData& values = row->Values();
        values.market = symbol.service_id;
        values.index_flag = DM_bSymbolIsIndex(symbol.service_id, symbol.symbol_id) ? 1 : 0;
        // The place at filling time, counted from 1 before the row is added. It stays with the row
        // through sorts, while the number on screen is drawn from the current position.
        values.StoreUnsigned(kQuoteItemRowNumber, static_cast<uint32_t>(m_sheet.GetItemCount() + 1));
        values.StoreText(kQuoteItemCode, symbol.symbol_id);
        // Names are matched by index and may be fewer than the symbols; a block passes none, and
        // its rows start without a name.
        if (i < names.size())
            values.StoreText(kQuoteItemName, names[i]);
        m_sheet.AppendRow(row, symbol);
        if (name_column >= 0)
            ColourName(*row, symbol);
    }
}

void CQVBoard::FillFromSection(uint8_t market, uint8_t section) {
    std::vector<std::string> ids, names;
    // Codes and names come back side by side, entry i of one belonging to entry i of the other,
    // and go on to FillRows in that order.
    if (!DM_bGetSectionSymbolID(ids, names, market, section))
        return;
    std::vector<CSymbolInfo> symbols;
    symbols.reserve(ids.size());
    for (const std::string& id : ids)
        symbols.emplace_back(market, id);
    FillRows(symbols, names);
}

void CQVBoard::FillFromBlock(const CBlockInfo& block) {
    std::vector<CSymbolInfo> symbols;
    // An answer of 100 or more is treated as a failure and adds no rows.
    if (DMS_GetBlockSymbol(block, symbols) < 100)
        FillRows(symbols, {});
}

void CQVBoard::SubscribeVisibleRows() {
    m_vecVisibleRows = m_sheet.GetSafeHwnd() ? m_sheet.GetVisibleRows() : std::vector<int>();
    std::vector<CSymbolInfo> symbols;
    CSymbolInfo symbol;
    for (int row : m_vecVisibleRows) {
        if (CQVSQuoteItem* item = m_sheet.QuoteRow(row))
            item->SetState(static_cast<BYTE>(item->GetState() & ~kRowHighlight));
        if (RowSymbol(row, symbol))
            symbols.push_back(symbol);
    }
    RegisterSymbol(symbols, m_vecSymbol);
}

void CQVBoard::ReadRows(const std::vector<CSymbolInfo>& symbols, const std::vector<uint16_t>& items, bool request) {
    if (symbols.empty() || items.empty())
        return;
    qvb::recordset records;
    const std::vector<unsigned short> wanted(items.begin(), items.end());
    // Records are stored only for answers below 100; on others the rows keep their earlier values.
    // The request flag is handed through as the caller gave it.
    if (DM_GetMemoryByItemNo(records, symbols, wanted, request) < 100)
        StoreRecords(symbols, records);
}

void CQVBoard::ReadVisibleRows(bool request) {
    std::vector<CSymbolInfo> symbols;
    CSymbolInfo symbol;
    for (int row : m_vecVisibleRows)
        if (RowSymbol(row, symbol))
            symbols.push_back(symbol);
    ReadRows(symbols, m_vecRequestItems, request);
}

void CQVBoard::RefreshVisibleRows() {
    // Finds the page's rows first, since the read below works from m_vecVisibleRows. Needed
    // whenever the rows on the page may have changed: after a resize, a scroll, a new list or a
    // full sort.
    SubscribeVisibleRows();
    ReadVisibleRows(true);
    if (m_sheet.GetSafeHwnd())
        m_sheet.RedrawClient();
}

void CQVBoard::StoreRecords(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records, bool* highlight) {
    if (!records.checkvalid())
        return;
    // Record i is taken to belong to symbol i, with no check against the code in the record, so
    // both lists have to be in the same order. The shorter one sets the count.
    const size_t count = std::min<size_t>(symbols.size(), records.get_reccount());
    for (size_t i = 0; i < count; ++i) {
        CQVSQuoteItem* row = m_sheet.FindSymbolRow(symbols[i]);
        if (!row)
            continue;
        StoreRecord(*row, symbols[i], records, static_cast<int>(i), highlight);
        ColourRow(*row, symbols[i]);
        m_sheet.RedrawRow(row);
    }
}

void CQVBoard::StoreRecord(CQVSQuoteItem& row, const CSymbolInfo& symbol, const qvb::recordset& records, int index,
                           bool* highlight) {
    const uint8_t market = symbol.service_id;
    int price_digits = 2, unit = 1;
    QV_GetBaseUnitBySectionID(market, 1, price_digits, unit, symbol.symbol_id);
    const uint8_t* record = records.get_record(index);
    if (!record)
        return;
    tagQuoteRowData& values = row.Values();
    for (int f = 0; f < records.get_fieldcount(); ++f) {
        const qvb::fieldinfo* field = records.get_fieldinfo(f);
        if (!field || field->itemno == kQuoteItemCode)
            continue;
        const uint16_t item = field->itemno;
        // The flag is only ever raised here, so the caller sets it to false first. It tells that a
        // price field came, not that the price changed.
        if (highlight && (item == kQuoteItemHighlight || item == kQuoteItemHighlight2))
            *highlight = true;
        const tagQuoteItemAttr attr = m_attrs.Get(market, item);
        // 7 stands for the digits of the symbol's own price: with price_digits 3, such an item is
        // shown with 3 decimals. Other numbers are used as they are.
        const int digits = attr.Digits() == 7 ? price_digits : attr.Digits();
        int divisor = 1;
        uint8_t section = 0;
        // The divisor stays 1 unless the item is marked for it and the symbol's section is known,
        // so in other cases the value is stored as it came.
        if (attr.IsDivied() && DM_GetSectionIDBySymbolID(section, market, symbol.symbol_id)) {
            int section_digits = 2;
            QV_GetBaseUnitBySectionID(market, section, section_digits, divisor, symbol.symbol_id);
        }
        const CItemReader reader(record + field->offset, field->type, field->length, static_cast<uint8_t>(digits));
        switch (field->type) {
            case IDT_FLOAT:
            case IDT_DOUBLE:
            case IDT_PRICE: {
                double value = 0;
                reader.Read(value);
                // Volumes arrive in shares: shown in the section's unit where the mask says so, as
                // every other view shows them.
                if (divisor > 1)
                    value /= divisor;
                values.StoreDouble(item, value, static_cast<unsigned char>(digits));
                break;
            }
            case IDT_BYTE:
            case IDT_WORD:
            case IDT_DWORD: {
                uint32_t value = 0;
                reader.Read(value);
                // Whole numbers lose the rest: 12345 with divisor 100 is stored as 123, where the
                // branch above would keep 123.45. The test also keeps a divisor of 0 out of the
                // division.
                if (divisor >= 1)
                    value /= static_cast<uint32_t>(divisor);
                values.StoreUnsigned(item, value);
                break;
            }
            case IDT_TEXT: {
                std::string value;
                reader.Read(value);
                values.StoreText(item, value);
                break;
            }
            default:
                break;  // dates, times, 64-bit counts and money are not shown here
        }
    }
}

void CQVBoard::ColourRow(CQVSQuoteItem& row, const CSymbolInfo& symbol) {
    tagQuoteRowData& values = row.Values();
    // Without a stored base this is 0, and the colour function gets 0 to compare with.
    const double base = HolderDouble(values.Find(kQuoteItemCompareBase));
    for (uint16_t item : m_vecRequestItems) {
        // The name's colour tells whether the symbol is on a watch list and is set by ColourName;
        // colouring it here would overwrite that.
        if (item == kQuoteItemName)
            continue;
        CQVBaseDisplayFormat* holder = values.Find(item);
        if (!holder)
            continue;
        const COLORREF colour = ColourQuoteValue(*holder, m_attrs.Get(symbol.service_id, item), base, m_theme);
        const int column = m_sheet.FindItemColumn(item);
        if (column >= 0)
            row.SetGridTextColor(column, colour);
    }
}

// Members of the user's watch lists show their names in the text colour.
void CQVBoard::ColourName(CQVSQuoteItem& row, const CSymbolInfo& symbol) {
    const int column = m_sheet.FindItemColumn(kQuoteItemName);
    if (column < 0)
        return;
    std::vector<CBlockInfo> blocks;
    // A failed lookup counts as not watched, which gives the name the ordinary value colour.
    const bool watched = DMS_GetSymbolBlock(symbol, blocks, 2) < 100 && !blocks.empty();
    row.SetGridTextColor(column, watched ? m_theme.text : m_theme.value);
}

void CQVBoard::ColourVisibleRows() {
    CSymbolInfo symbol;
    for (int row : m_vecVisibleRows)
        if (CQVSQuoteItem* item = m_sheet.QuoteRow(row); item && RowSymbol(row, symbol))
            ColourRow(*item, symbol);
}

bool CQVBoard::ClearStaleHighlights() {
    const uint32_t now = GetTickCount();
    bool lit = false;
    for (int row : m_vecVisibleRows) {
        CQVSQuoteItem* item = m_sheet.QuoteRow(row);
        if (!item || !(item->GetState() & kRowHighlight))
            continue;
        // Unsigned subtraction stays right when the tick counter wraps: a stamp of 0xFFFFFFF0 and
        // a tick of 0x10 give 32 ms.
        if (now - item->m_dwStamp > kHighlightMs) {
            item->SetState(static_cast<BYTE>(item->GetState() & ~kRowHighlight));
            m_sheet.RedrawItem(row);
        } else {
            lit = true;
        }
    }
    // True while at least one visible row is still lit; OnTimer stops the highlight timer on the
    // first false.
    return lit;
}

// ---- data events ----

void CQVBoard::vRecvNewMarketStatus(const CSymbolInfo&, const CMarketStatus& status) {
    // State 0 ends a running sort cycle; StartSort tests for the same state and then starts no
    // timer.
    if (status.state == 0)
        StopSortCycle();
}

void CQVBoard::vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus&) {}

void CQVBoard::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    // Only the start of a new day matters here: sorting stops, the page is read again and the
    // signals move to the new date, against which recovered signals are then checked.
    if (!event.new_day)
        return;
    StopSortCycle();
    ReadVisibleRows(true);
    m_sheet.RedrawClient();
    board_signals::Renew(event.service_id, event.market_date);
}

void CQVBoard::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) {
    CQVSQuoteItem* row = m_sheet.FindSymbolRow(symbol);
    // A failed read reaches the observers with an empty set, whose header reads would throw.
    if (!row || !record.checkvalid() || record.get_reccount() == 0)
        return;
    // Only a price that moved lights its row: a record repeating the price is no news.
    auto price = [row] {
        const CQVBaseDisplayFormat* last = row->Values().Find(kQuoteItemHighlight);
        return last ? HolderDouble(last) : HolderDouble(row->Values().Find(kQuoteItemHighlight2));
    };
    // Taken before the new record overwrites the value. A repeated 10.50 lights nothing, 10.51
    // does, and so does a first price, since a missing one counts as 0.
    const double before = price();
    bool priced = false;
    StoreRecord(*row, symbol, record, 0, &priced);
    if (priced && price() != before) {
        row->SetState(static_cast<BYTE>(row->GetState() | kRowHighlight));
        row->m_dwStamp = GetTickCount();
        if (!m_bHighlightTimer)
            m_bHighlightTimer = SetTimer(kHighlightTimer, kHighlightCheckMs) != 0;
    }
    ColourRow(*row, symbol);
    m_sheet.RedrawRow(row);
    ClearStaleHighlights();
    // Comes last because it may move rows: the steps before it work on the page as it stood when
    // the record came in.
    PartialSort();
}

void CQVBoard::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    // Reads with request false, so an answer that has just come in is not followed by another
    // request for the same data.
    if (m_sheet.FindSymbolRow(symbol))
        ReadRows({symbol}, m_vecRequestItems, false);
}

void CQVBoard::vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) {
    // Brings the values that SortStep asked for. They are stored before sorting, so that the new
    // order rests on them.
    StoreRecords(symbols, records);
    FullSort();
}

void CQVBoard::vRecvNewSignal(const CSymbolInfo& symbol, const qvb::recordset& records) {
    if (board_signals::IsSignalStream(symbol))
        AddSignalRecords(symbol, records, true);
}

void CQVBoard::vRecvSignalRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const qvb::recordset& records) {
    // Recovered signals of another day are dropped. The last argument tells new records, true,
    // from recovered ones, false.
    if (board_signals::IsSignalStream(symbol) && date.get_date() == board_signals::MarketDate().get_date())
        AddSignalRecords(symbol, records, false);
}

// ---- sorting ----

void CQVBoard::ApplySortRequest(int request) {
    // The sign gives the direction and the rest the item: -6 sorts item 6 descending, 6 ascending.
    // An item without a column is ignored.
    const uint16_t item = static_cast<uint16_t>(std::abs(request));
    if (m_sheet.FindItemColumn(item) < 0)
        return;
    m_nSortItem = item;
    m_nSortDirection = request < 0 ? 2 : 1;
    StartSort();
    m_sheet.PostMessage(WM_VSCROLL, SB_TOP, 0);
}

void CQVBoard::OnHeaderClick(int column) {
    const uint16_t item = m_sheet.GetColumnItem(column);
    if (column < 0 || column >= m_sheet.GetColumnCount())
        return;
    // A second click on the same column turns the direction, while a new column starts descending.
    // The row number sorts ascending only, so clicking it again does nothing.
    if (item == m_nSortItem) {
        if (item == kQuoteItemRowNumber)
            return;
        m_nSortDirection = m_nSortDirection == 2 ? 1 : 2;
    } else {
        m_nSortItem = item;
        m_nSortDirection = item != kQuoteItemRowNumber ? 2 : 1;
    }
    StartSort();
    // Posted rather than sent, so the jump to the top comes after the current message has been
    // dealt with.
    m_sheet.PostMessage(WM_VSCROLL, SB_TOP, 0);
}

void CQVBoard::StartSort() {
    if (m_vecVisibleRows.empty())
        return;
    // Rows cannot be dragged while the sort may still reorder them; FinishSort gives a user's list
    // its dragging back.
    SetRowDragging(false);
    m_bSortActive = true;
    // The first step runs at once and may already finish the sort. A timer started below then
    // finds m_bSortActive false at its next step and is stopped there.
    SortStep();
    CSymbolInfo first;
    CMarketStatus status;
    // With market state 0 no timer is started, so this one step is not repeated.
    if (RowSymbol(m_vecVisibleRows.front(), first) &&
        DM_bGetMarketStatus(first.service_id, first.symbol_id, status) && status.state == 0) {
        SetRowDragging(m_bUserBlock);
    } else if (!m_bSortTimer) {
        m_bSortTimer = SetTimer(kSortTimer, kSortPeriodMs) != 0;
    }
}

void CQVBoard::SortStep() {
    if (m_vecVisibleRows.empty() || m_nSortDirection == 0 || !m_bSortActive) {
        StopSortCycle();
        return;
    }
    if (m_nSortItem == kQuoteItemRowNumber) {
        m_bWholeList = true;
        FullSort();
        return;
    }
    const std::vector<CSymbolInfo> symbols = m_sheet.GetAllSymbols();
    CSymbolInfo first;
    // The first visible row stands for the whole list. If its value still has to be fetched, the
    // step asks for all symbols and returns; the answer arrives in vRecvMultiMemoryRecovery, and
    // the timer tries again until the values are there.
    if (RowSymbol(m_vecVisibleRows.front(), first) &&
        DM_bIsNeedRequestItem(first.service_id, first.symbol_id, m_nSortItem)) {
        m_bWholeList = false;
        DM_RequestMultiMemory(symbols, {m_nSortItem}, false);
        return;
    }
    ReadRows(symbols, {m_nSortItem}, false);
    // Marks the sort as resting on values for the whole list, which lets FullSort end the cycle.
    // After a request it is false, so each answer sorts but the cycle goes on.
    m_bWholeList = true;
    FullSort();
    FinishSort();
    ColourVisibleRows();
    m_sheet.RedrawClient();
}

void CQVBoard::FullSort() {
    if (m_nSortDirection == 0 || !m_bSortActive)
        return;
    // A move brings other rows onto the page, so they have to be subscribed and read; with the
    // order unchanged that work is saved.
    if (m_sheet.SortRows(m_nSortItem, m_nSortDirection == 2))
        RefreshVisibleRows();
    if (m_bWholeList)
        FinishSort();
}

void CQVBoard::PartialSort() {
    if (m_nSortDirection == 0 || !m_bSortActive || m_vecVisibleRows.empty())
        return;
    // Sorts only inside the page, so between full sorts new prices reorder the rows in view but
    // bring none in from outside. It works only while a cycle is active.
    if (m_sheet.SortRows(m_nSortItem, m_nSortDirection == 2, m_vecVisibleRows.front(), m_vecVisibleRows.back()))
        m_vecVisibleRows = m_sheet.GetVisibleRows();
}

void CQVBoard::FinishSort() {
    // The sort item and direction are kept, so that the next click on the same header turns the
    // direction instead of starting over.
    m_bSortActive = false;
    if (m_bSortTimer && m_hWnd)
        KillTimer(kSortTimer);
    m_bSortTimer = false;
    SetRowDragging(m_bUserBlock);
}

void CQVBoard::StopSortCycle() {
    FinishSort();
}

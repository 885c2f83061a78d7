// The headline list view.
#include "minute/xxdl_view.h"

#include <cstdio>

#include "controls/layout/color_list_box.h"
#include "controls/layout/skin_button.h"
#include "feed/dm_memory_api.h"
#include "minute/internal/headline_story.h"
#include "minute/internal/minute_module.h"
#include "news/news_api.h"
#include "platform/afx/resource_scope.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

// Shows the headlines of one symbol in a list box and opens the story of the chosen row.
// ChangeSymbol stores the symbol and calls Reload, which queries the news module and fills both
// the entries and the list; headline events for the same symbol and date reload them. OpenStory
// shows the text at once or leaves a pending id, which vRecvStoryRecovery matches later. Rows and
// entries run in opposite order, and Reload and OpenStory have to agree on that.
IMPLEMENT_DYNCREATE(CXXDLView, CQVBaseView)

CXXDLView::CXXDLView() : CQVSession(1) {}

CXXDLView::~CXXDLView() {
    DelClientData(this);
    entries.clear();
    // The brush is made on the first colour request in WindowProc, so it may still be null here.
    if (listBrush != nullptr)
        ::DeleteObject(listBrush);
}

void CXXDLView::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    qvp::ResourceScope resources(QVMinuteGetModuleHandle());
    list = std::make_unique<CColorListBox>();
    // OpenStory finds the entry from the row number, so rows must stay in the order they are added
    // and LBS_SORT may not join these styles.
    list->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_OWNERDRAWVARIABLE |
                     LBS_HASSTRINGS | LBS_NOTIFY,
                 CRect(), this, kListId);
    list->ShowWindow(SW_SHOWNA);
    list->SetTextColor(kItemColour);
    list->SetBkColor(QV_GetSysColor("ViewBk", 0));
    closeButton = std::make_unique<CSkinButton>();
    closeButton->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(), this, kCloseId);
    closeButton->SetToolTipText("关闭");
    closeButton->SetBitmap(QV_SysFile("res/xxdl_exit.bmp").c_str(), 1, 1, 0, 0, 0, CSkinButton::kOpaque);
    // Both children were created with empty rectangles. A size message that came before they
    // existed could not place them, so they are placed here if the view already has a width.
    if (m_rcClient.Width() > 0)
        OnSize(SIZE_RESTORED, 0, 0);
}

namespace {

// The keys the headline list moves its rows and columns with; it keeps them, as a quote sheet does.
bool IsListKey(WPARAM key) {
    switch (key) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

BOOL CXXDLView::PreTranslateMessage(MSG* msg) {
    const HWND listWindow = list ? list->GetSafeHwnd() : nullptr;
    if (listWindow && msg->message == WM_LBUTTONDBLCLK && msg->hwnd == listWindow) {
        OpenStory();
    } else if (closeButton && msg->message == WM_LBUTTONDOWN && msg->hwnd == closeButton->GetSafeHwnd()) {
        SendRemoveSelf();
    } else if (listWindow && msg->hwnd == listWindow && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
               GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0) {
        // Enter on a chosen headline opens it as a double click does.
        OpenStory();
        return TRUE;
    } else if (listWindow && msg->hwnd == listWindow &&
               (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && !IsListKey(msg->wParam)) {
        // Any other key is the view's, which hands it to the main frame: after a click in the
        // list, F5, F6 and typed codes work as after a click in any view.
        SendMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CQVBaseView::PreTranslateMessage(msg);
}

void CXXDLView::OnDraw(CDC* dc) {
    DrawCaption(dc);
    if (list && list->GetSafeHwnd())
        list->Invalidate(TRUE);
}

void CXXDLView::OnSize(UINT type, int cx, int cy) {
    if (!GetSafeHwnd())
        return;
    CQVBaseView::OnSize(type, cx, cy);
    if (list && list->GetSafeHwnd())
        list->MoveWindow(m_rcClient);
    // A caption ending at 300 puts the 16-pixel button from 280 to 296.
    if (closeButton && closeButton->GetSafeHwnd())
        closeButton->MoveWindow(CRect(CPoint(m_rcCaption.right - 20, m_rcCaption.top + 2), CSize(16, 16)));
}

LRESULT CXXDLView::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CTLCOLORLISTBOX && list && reinterpret_cast<HWND>(lparam) == list->GetSafeHwnd()) {
        // The system paints with the returned brush after this call, so it has to outlive the
        // message. One brush is reused, as a new one for each message would use up GDI objects.
        if (listBrush == nullptr)
            listBrush = ::CreateSolidBrush(QV_GetSysColor("ViewBk", 0));
        return reinterpret_cast<LRESULT>(listBrush);
    }
    return CQVBaseView::WindowProc(message, wparam, lparam);
}

void CXXDLView::ChangeSymbol(const CView*, const CSymbolInfo& shown) {
    if (shown.service_id == symbol.service_id && shown.symbol_id == symbol.symbol_id)
        return;
    // Stored first, since the status query, the caption and Reload all read it.
    symbol = shown;
    if (marketStatus.market_date == qvb::xdate())
        DM_bGetMarketStatus(symbol.service_id, symbol.symbol_id, marketStatus);
    std::string name;
    DM_GetSymbolName(symbol, name);
    SetCaption("[" + name + "]实时资讯");
    Reload();
}

void CXXDLView::Reload() {
    qvb::recordset records;
    NEWSAPI_bGetHeadline(records, symbol.service_id, symbol, marketStatus.market_date, true);
    // Entries and rows are emptied before the result is tested, so a query without a valid result
    // leaves both empty.
    entries.clear();
    if (list && list->GetSafeHwnd())
        list->ResetContent();
    if (records.checkvalid())
        entries = ReadHeadlineMarks(records);
    if (!list || !list->GetSafeHwnd())
        return;
    // Backwards, so the last entry becomes row 0: of three entries, row 0 is entries[2]. OpenStory
    // undoes this.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        char row[32];
        std::snprintf(row, sizeof row, "[%02d:%02d:%02d] ", e->time.get_hour(), e->time.get_minute(),
                      e->time.get_second());
        list->AddString((row + e->text).c_str());
    }
}

// ---- data events -----------------------------------------------------------------------------

void CXXDLView::vRecvNewMarketStatus(const CSymbolInfo& event, const CMarketStatus& status) {
    // The symbol id of the event plays no part: a status for the shown service is taken whatever
    // its symbol.
    if (event.service_id == symbol.service_id)
        marketStatus = status;
}

void CXXDLView::vRecvNewHeadLine(const unsigned char& service, const qvb::xdate& date, const unsigned short&,
                                 const unsigned short&, const CSymbolInfo& event) {
    if (event == symbol && service == symbol.service_id && date == marketStatus.market_date)
        Reload();
}

void CXXDLView::vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date,
                                      const unsigned short& category, const unsigned short& count,
                                      const CSymbolInfo& event) {
    vRecvNewHeadLine(service, date, category, count, event);
}

void CXXDLView::vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& date, unsigned number) {
    // An id of 0 means that no story is awaited, so an event numbered 0 is ignored too.
    if (!GetSafeHwnd() || !IsWindowVisible() || service != symbol.service_id || date != marketStatus.market_date ||
        number != pendingId || pendingId == 0)
        return;
    std::string text;
    NEWSAPI_bGetNewsStory(text, service, date, number, false);
    // Cleared before the story is shown: a message box runs its own message loop, and a repeated
    // event could otherwise open the story a second time.
    pendingId = 0;
    if (!text.empty())
        ShowStory(text);
}

// ---- stories ---------------------------------------------------------------------------------

void CXXDLView::OpenStory() {
    const int r = list ? list->GetCurSel() : -1;
    if (r < 0 || entries.empty() || static_cast<size_t>(r) >= entries.size())
        return;
    const XXDLEntry& e = entries[entries.size() - 1 - static_cast<size_t>(r)];
    // Remembered before the request, so the recovery event can be matched when the text comes back
    // empty. A newer choice overwrites it, and only the last story asked for is shown late.
    pendingId = e.sequence;
    pendingTime = e.time;
    pendingTitle = e.text;
    std::string text;
    NEWSAPI_bGetNewsStory(text, symbol.service_id, marketStatus.market_date, e.sequence, true);
    if (text.empty())
        return;  // the news module fetches it; the story-recovery event shows it
    pendingId = 0;
    ShowStory(text);
}

void CXXDLView::ShowStory(const std::string& text) {
    // The title is the one OpenStory stored last, also when the text arrives later.
    qvminute::ShowHeadlineStory(this, this, text, pendingTitle);
}

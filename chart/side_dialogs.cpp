// The fixed-date, multi-cycle and day-detail dialogs of the period chart.
#include "chart/side_dialogs.h"

#include <cmath>
#include <cstdio>

#include "base/item_rw.h"
#include "base/market_status.h"
#include "base/record_info.h"
#include "chart/internal/chart_resources.h"
#include "chart/qv_chart.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "include/qv_embedded_list.h"
#include "platform/afx/resource_scope.h"
#include "util/auto_dll_resource.h"
#include "platform/controls/date_time_picker.h"
#include "util/profile_helpers.h"

// ---- fixed date ------------------------------------------------------------------------------

namespace {

// Runs three dialogs of a period chart. Two edit one setting each: they load it into controls, and
// OK stays in the dialog while the input is invalid. The third shows one past day in two hosted
// views made through the owner chart: it loads its own daily series, and ShowDay hands both views
// the day's status and quote record. Tick and minute data arriving later go on to a view if they
// fit symbol and dayShown, which are therefore set before any can match. Keys, wheel and focus are
// steered to stay within that box.
constexpr int kPicker = 5052;
constexpr int kForward = 5053;
constexpr int kBackward = 5054;

}  // namespace

CDividendSetDlg::CDividendSetDlg(CWnd* parent) : CDialog(IDD_TA_FIXED_DATE, parent) {}

BOOL CDividendSetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A chart without a fixed date yet opens the picker at the current date.
    const qvb::xdate start = date.isvalid() ? date : qvb::xdate::get_currdate();
    SYSTEMTIME st;
    st.wYear = start.get_year();
    st.wMonth = start.get_month();
    st.wDay = start.get_day();
    ::SendDlgItemMessage(GetSafeHwnd(), kPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    ::CheckRadioButton(GetSafeHwnd(), kForward, kBackward, radio == 1 ? kBackward : kForward);
    return TRUE;
}

void CDividendSetDlg::OnOK() {
    SYSTEMTIME st;
    const bool picked =
        ::SendDlgItemMessage(GetSafeHwnd(), kPicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
    const qvb::xdate chosen(st.wYear, static_cast<uint8_t>(st.wMonth), static_cast<uint8_t>(st.wDay));
    // Without a real date the series would be adjusted to a date that does not exist.
    refused = !picked || !chosen.isvalid();
    // The dialog stays open because CDialog::OnOK is not reached, and date and radio keep their
    // earlier values.
    if (refused) {
        ::MessageBox(GetSafeHwnd(), "请选择有效的复权日期", "定点复权设置", MB_OK | MB_ICONWARNING);
        return;
    }
    date = chosen;
    // Just the backward button is asked; any other state counts as forward.
    radio = ::IsDlgButtonChecked(GetSafeHwnd(), kBackward) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}

// ---- multi-cycle length ----------------------------------------------------------------------

CMultiCycleSetDlg::CMultiCycleSetDlg(CWnd* parent) : CDialog(IDD_TA_MULTI_CYCLE, parent) {}

BOOL CMultiCycleSetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const HWND dialog = GetSafeHwnd();
    // The template's labels serve the minutes mode, so they are replaced in the days branch alone.
    if (mode == 11) {
        length = static_cast<int16_t>(DM_wGetHistoryMultiMins());
    } else {
        length = static_cast<int16_t>(DM_wGetHistoryMultiDays());
        ::SetDlgItemText(dialog, 5063, "多日：");
        ::SetDlgItemText(dialog, 5064, "日   (1--300)");
    }
    ::SetDlgItemInt(dialog, 5062, static_cast<UINT>(length), TRUE);
    return TRUE;
}

// The length is narrowed to 16 bits on its way to the module, so the caller checks the range
// first: 65537 would arrive as 1.
bool CMultiCycleSetDlg::Apply(int mode, int length) {
    const bool ok = mode == 11 ? DM_bSetHistoryMultiMins(static_cast<unsigned short>(length))
                               : DM_bSetHistoryMultiDays(static_cast<unsigned short>(length));
    return ok;
}

void CMultiCycleSetDlg::OnOK() {
    BOOL translated = FALSE;
    // Read as signed, so "-5" comes back as -5 and fails the range test; empty or non-numeric text
    // clears translated instead.
    const int value = static_cast<int>(::GetDlgItemInt(GetSafeHwnd(), 5062, &translated, TRUE));
    const int max = MaxLength(mode);
    // In mode 11, 600 passes and 601 is refused; in the other mode the limit is 300. A refusal
    // returns to the edit field with the dialog still open.
    if (!translated || value < 1 || value > max) {
        const std::string text = "请输入1到" + std::to_string(max) + "之间的整数。";
        ::MessageBox(GetSafeHwnd(), text.c_str(), "自定义多周期设置", MB_OK | MB_ICONWARNING);
        ::SetFocus(::GetDlgItem(GetSafeHwnd(), 5062));
        return;
    }
    length = static_cast<int16_t>(value);
    if (!Apply(mode, value)) {
        ::MessageBox(GetSafeHwnd(), "周期长度设置失败，周期未改变。", "自定义多周期设置", MB_OK | MB_ICONWARNING);
        // A length the module turned down ends the dialog with IDCANCEL, so a result of IDOK means
        // that the length was applied.
        EndDialog(IDCANCEL);
        return;
    }
    CDialog::OnOK();
}

// ---- day detail: title and record ------------------------------------------------------------

std::string DayDetailTitle(const std::string& name, const std::string& code, const qvb::xdate& day) {
    // Sunday comes first, so weekday number 0 has to be Sunday; the remainder by 7 below keeps the
    // index inside the table.
    static const char* kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    int number = 0;
    qvb::xdate::Jul_fromDate(number, day);
    const uint8_t weekday = qvb::xdate::Jul_getWeekDay(number);
    char text[256];
    // The text is cut at 255 bytes, so a very long name loses the end of the title, not memory
    // beyond the buffer.
    std::snprintf(text, sizeof text, "%s(%s) %04d年%02d月%02d日 星期%s PageUp/Down换日期 滑轮换明细", name.c_str(),
                  code.c_str(), day.get_year(), day.get_month(), day.get_day(), kWeekdays[weekday % 7]);
    return text;
}

qvb::recordset DayQuoteRecord(const std::string& name, const TABaseData& bar, double previousClose, int decimals) {
    static const std::vector<uint16_t> kItems = {2020, 125, 129, 126, 130, 131, 184, 185};
    const CRecordInfo layout(kItems);
    // The single row is counted and blanked before any item is written, so an item that write
    // skips stays as the blanking left it.
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    // A close of 10.50 after 10.00 gives a change of 0.50 and a ratio of 0.05: the ratio is a
    // fraction, not a percentage.
    const double change = bar.close - previousClose;
    // A day without a previous close has no ratio to show.
    const double ratio = previousClose != 0 ? change / previousClose : 0;
    // Finds the place of an item by its number, so the calls below can come in any order, and an
    // item the layout lacks is passed over. The generic value lets the name and the prices share
    // one path; digits is the number of decimals handed to the writer.
    auto write = [&](uint16_t item, auto value, int digits) {
        CItemInfo info{};
        if (!layout.GetItemInfoByItemno(item, info))
            return;
        CItemWriter writer(const_cast<uint8_t*>(set.get_record(0)) + info.offset, info.type, info.length,
                           static_cast<uint8_t>(digits));
        writer.Write(value);
    };
    write(2020, name, 0);
    write(125, static_cast<double>(bar.close), decimals);
    write(129, previousClose, decimals);
    write(126, static_cast<double>(bar.open), decimals);
    write(130, static_cast<double>(bar.high), decimals);
    write(131, static_cast<double>(bar.low), decimals);
    write(184, change, 2);
    write(185, ratio, 2);
    return set;
}

// ---- day detail: the dialog ------------------------------------------------------------------

CHistoryTimeDialog::CHistoryTimeDialog(CQVChart* owner, const std::vector<TABaseData>* bars)
    : CDialog(IDD_TA_DAY_DETAIL, owner), CQVSession(0), m_owner(owner), m_bars(bars) {}

// Covers a dialog that registered but never came through OnDestroy; the flag keeps the client from
// being removed twice.
CHistoryTimeDialog::~CHistoryTimeDialog() {
    if (m_registered)
        DelClientData(this);
}

BOOL CHistoryTimeDialog::OnInitDialog() {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CDialog::OnInitDialog();
    // Registered ahead of the early return below, with the flag set at once, so that every way out
    // of the dialog finds the registration to undo.
    AddClientData(this);
    m_registered = true;
    if (chartState)
        symbol = chartState->symbol;
    // With no bars there is no day to show: the dialog ends during its own initialization, before
    // any view is made.
    if (!m_bars || m_bars->empty()) {
        EndDialog(IDOK);
        return TRUE;
    }
    // Symbol, cycle and dividend mode are set before the read that depends on them. The read spans
    // the dates of the chart's first to last bar, since the chart's cursor is used below as an
    // index into this series.
    daily.ChangeSymbol(symbol, false);
    daily.SetDataCycle(0);
    daily.SetDividend(CDividenMode{});
    daily.ReadHistoryData(m_bars->front().date, m_bars->back().date);
    // The section is looked up first because the unit query needs it. The query fills decimals and
    // volumeUnit, and decimals must be known before ShowDay builds its first record.
    unsigned char section = 0;
    DM_GetSectionIDBySymbolID(section, symbol.service_id, symbol.symbol_id);
    QV_GetBaseUnitBySectionID(symbol.service_id, section, decimals, volumeUnit, symbol.symbol_id);
    if (m_owner) {
        // The cast yields null for anything that is not a base view, so each later use tests the
        // pointers; the box can run with one view or none.
        timeView = dynamic_cast<CQVBaseView*>(m_owner->CreateView("CQVHistoryTimeView", this));
        tickView = dynamic_cast<CQVBaseView*>(m_owner->CreateView("CQVHistoryTickView", this));
    }
    // The tick list takes the quote panel's embedded display: one column, no caption, no header.
    if (auto* list = dynamic_cast<CQVEmbeddedList*>(tickView)) {
        list->SetColumnSetting(1);
        tickView->RecalcLayout();
        list->SetCompact(true);
        tickView->RecalcLayout();
    }
    LayoutViews();
    // Comes after the views are made, since ShowDay feeds them. Without a chart state the index is
    // -1, which ShowDay ignores.
    dayIndex = chartState ? chartState->cursor : -1;
    ShowDay(dayIndex);
    // The box pages with the keys as it comes up, without a click first.
    FocusHostedView();
    // FALSE tells the dialog manager that the focus is already placed; with TRUE it would move it
    // to a control of its own choice.
    return FALSE;
}

// The order of the list is the order of preference: the first view that has a window gets the
// focus.
void CHistoryTimeDialog::FocusHostedView() {
    for (CQVBaseView* view : {timeView, tickView})
        if (view && view->GetSafeHwnd()) {
            view->SetFocus();
            return;
        }
}

// The tick view keeps a fixed 200 pixels at the right and the intraday view takes the rest, less
// one pixel as a gap: a client width of 1000 gives 0 to 799 and 800 to 1000. OnSize calls this
// too, possibly before the views exist, hence the tests.
void CHistoryTimeDialog::LayoutViews() {
    CRect client;
    GetClientRect(&client);
    if (timeView && timeView->GetSafeHwnd()) {
        timeView->MoveWindow(CRect(client.left, client.top, client.right - 201, client.bottom));
        timeView->ShowWindow(SW_SHOW);
    }
    if (tickView && tickView->GetSafeHwnd()) {
        tickView->MoveWindow(CRect(client.right - 200, client.top, client.right, client.bottom));
        tickView->ShowWindow(SW_SHOW);
    }
}

void CHistoryTimeDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutViews();
}

// Asks the history for the record of that one day and takes its previous close; failing that, uses
// the close of the bar before. The first bar has none and gives 0, which DayQuoteRecord turns into
// a ratio of 0. The index is not checked here, so callers pass a valid one.
double CHistoryTimeDialog::PreviousClose(int i) const {
    const std::vector<TABaseData>& bars = daily.GetBaseDataVec();
    const qvb::xdate day = bars[static_cast<size_t>(i)].date;
    qvb::recordset records;
    std::vector<XdrData> xdr;
    CDividenMode forward;
    forward.mode = 1;
    // Today is in no daily file, and a day being fetched comes back as no record set at all.
    if (DM_SUCCEEDED(DM_GetHistoryByDate(records, xdr, symbol, 'D', day, day, forward, false)) &&
        records.checkvalid() && records.get_reccount() == 1) {
        // Item 205 is preferred, and 127 is tried when the record has no such field. A field that
        // cannot be read falls through to the bars.
        const qvb::fieldinfo* field = records.get_fieldinfobyitem(205);
        if (!field)
            field = records.get_fieldinfobyitem(127);
        double value = 0;
        if (field && CItemReader(records.get_record(0) + field->offset, field->type, field->length,
                                 static_cast<uint8_t>(decimals))
                         .Read(value))
            return value;
    }
    return i > 0 ? bars[static_cast<size_t>(i) - 1].close : 0;
}

qvb::recordset CHistoryTimeDialog::BuildRecord(int i) const {
    return DayQuoteRecord(titleName, daily.GetBaseDataVec()[static_cast<size_t>(i)], PreviousClose(i), decimals);
}

// The range test also protects BuildRecord and PreviousClose, which index the series unchecked. An
// index outside it changes nothing: the views, the title and dayShown stay with the earlier day.
void CHistoryTimeDialog::ShowDay(int i) {
    if (i < 0 || static_cast<size_t>(i) >= daily.GetBaseDataVec().size())
        return;
    dayShown = daily.GetBaseDataVec()[static_cast<size_t>(i)].date;
    CMarketStatus status;
    status.market_date = dayShown;
    const qvb::recordset record = BuildRecord(i);
    // Each view gets the status with its date first and the quote record second. A missing view,
    // or one that is no session, casts to null and is skipped.
    for (CQVBaseView* view : {timeView, tickView}) {
        if (auto* session = dynamic_cast<CQVSession*>(view)) {
            session->vRecvMarketStatusRecovery(symbol, status);
            session->vRecvNewMemory(symbol, record);
        }
    }
    SetWindowText(DayDetailTitle(titleName, symbol.symbol_id, dayShown).c_str());
}

// TRUE swallows the message. FALSE lets it be dispatched, and as msg->hwnd may have been rewritten
// by then, it can reach another window than the one it was sent to.
BOOL CHistoryTimeDialog::PreTranslateMessage(MSG* msg) {
    const HWND time = timeView ? timeView->GetSafeHwnd() : nullptr;
    const HWND ticks = tickView ? tickView->GetSafeHwnd() : nullptr;
    // Key releases and other messages are not covered and take the default way.
    const bool input = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN || msg->message == WM_MOUSEWHEEL;
    // The dialog itself too: it holds the keys for a moment whenever it is activated.
    const bool hosted =
        input && msg->hwnd && (msg->hwnd == GetSafeHwnd() || msg->hwnd == time || msg->hwnd == ticks);
    if (!hosted)
        return CDialog::PreTranslateMessage(msg);
    // The hosted views pass on to the main frame what they do not take themselves: a symbol's
    // page, a layout's key or the keyboard wizard would change the chart behind the box (or take
    // it away) while the box still shows its stock. What the box does not take stays in it.
    if (msg->message == WM_MOUSEWHEEL) {
        // The wheel pages the ticks wherever it turns ("滑轮换明细").
        if (!ticks)
            return TRUE;
        // Retargeting the message itself keeps the wheel distance and position in its parameters
        // intact for the tick list.
        msg->hwnd = ticks;
        return FALSE;
    }
    if (msg->message == WM_SYSKEYDOWN) {
        // The dialog's own handling (Alt+F4 among it), none of the frame's.
        msg->hwnd = GetSafeHwnd();
        return FALSE;
    }
    const int barCount = m_bars ? static_cast<int>(m_bars->size()) : 0;
    switch (msg->wParam) {
        case VK_ESCAPE:
            // Posted rather than sent, so the box closes after this message has been dealt with,
            // not in the middle of it.
            PostMessage(WM_CLOSE);
            return TRUE;
        case VK_PRIOR:
            // The first bar is never shown: its day has no close before it.
            if (dayIndex >= 2) {
                // The index moves first so that it matches the day shown; from 2 the step goes to
                // 1 and paging stops there. The owner is sent a left arrow for each step, and a
                // right arrow for a step forward.
                ShowDay(--dayIndex);
                if (m_owner)
                    m_owner->PostMessage(WM_KEYDOWN, VK_LEFT, 0);
            }
            return TRUE;
        case VK_NEXT:
            // With 100 bars the index goes up to 99 and stays there.
            if (dayIndex < barCount - 1) {
                ShowDay(++dayIndex);
                if (m_owner)
                    m_owner->PostMessage(WM_KEYDOWN, VK_RIGHT, 0);
            }
            return TRUE;
        case VK_UP:
        case VK_DOWN:
            // The tick list's own lines.
            if (!ticks)
                return TRUE;
            msg->hwnd = ticks;
            return FALSE;
        default:
            return TRUE;
    }
}

void CHistoryTimeDialog::OnSetFocus(CWnd* old) {
    CDialog::OnSetFocus(old);
    // The dialog has no control of its own to hold the keys: they go on to the view that held
    // them last (the default handling's choice) or to the intraday view.
    if (::GetFocus() == GetSafeHwnd())
        FocusHostedView();
}

void CHistoryTimeDialog::OnKillFocus(CWnd* next) {
    CDialog::OnKillFocus(next);
    // The hosted views take the focus from the dialog; only a window outside it gives it back.
    const HWND to = next ? next->GetSafeHwnd() : nullptr;
    // No known receiver, the dialog itself or one of its children leaves the focus where it goes.
    if (to && to != GetSafeHwnd() && !::IsChild(GetSafeHwnd(), to))
        SetFocus();
}

void CHistoryTimeDialog::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CDialog::OnActivate(state, other, minimized);
    // Takes the activation back while the box is visible; a hidden box lets it go, so closing is
    // not fought.
    if (state == WA_INACTIVE && GetSafeHwnd() && IsWindowVisible())
        ::SetActiveWindow(GetSafeHwnd());
}

// Unregisters first, so that no data is delivered to views that are being destroyed. The views go
// back through the owner that made them, and the pointers are cleared because resize, focus and
// key handling test them.
void CHistoryTimeDialog::OnDestroy() {
    if (m_registered) {
        DelClientData(this);
        m_registered = false;
    }
    if (m_owner) {
        if (timeView)
            m_owner->DestroyView(timeView);
        if (tickView)
            m_owner->DestroyView(tickView);
    }
    timeView = nullptr;
    tickView = nullptr;
    CDialog::OnDestroy();
}

void CHistoryTimeDialog::vRecvTickRecovery(const CSymbolInfo& s, const qvb::xdate& date, const unsigned& count) {
    auto* tick = dynamic_cast<CQVSession*>(tickView);
    // An answer for a day that has since been paged away is dropped, or its ticks would land in
    // the view of another day.
    if (!Mine(s) || !tick || date != dayShown)
        return;
    tick->vRecvTickRecovery(s, date, count);
    // The record is built anew because the day's own history record, missing while it was being
    // fetched, may have come in by now and supply the previous close.
    if (dayIndex >= 0 && static_cast<size_t>(dayIndex) < daily.GetBaseDataVec().size())
        tick->vRecvNewMemory(s, BuildRecord(dayIndex));
}

void CHistoryTimeDialog::vRecvNewMin(const CSymbolInfo& s) {
    auto* time = dynamic_cast<CQVSession*>(timeView);
    if (!Mine(s) || !time)
        return;
    CMarketStatus status;
    // This notice carries no date, so the market's current date decides: a live minute is passed
    // on only while the box shows that very day.
    if (DM_bGetMarketStatus(s.service_id, "^MKTSTAT", status) && status.market_date == dayShown)
        time->vRecvNewMin(s);
}

// Works as the tick recovery does, for the intraday view: filter by symbol and day, forward, then
// refresh the quote record of that view alone.
void CHistoryTimeDialog::vRecvMinRecovery(const CSymbolInfo& s, const qvb::xdate& date) {
    auto* time = dynamic_cast<CQVSession*>(timeView);
    if (!Mine(s) || !time || date != dayShown)
        return;
    time->vRecvMinRecovery(s, date);
    if (dayIndex >= 0 && static_cast<size_t>(dayIndex) < daily.GetBaseDataVec().size())
        time->vRecvNewMemory(s, BuildRecord(dayIndex));
}

void CHistoryTimeDialog::vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date,
                                               const unsigned short& category, const unsigned short& business,
                                               const CSymbolInfo& s) {
    // Headlines are passed on as they come, without a test of symbol or day, and to the intraday
    // view only.
    if (auto* time = dynamic_cast<CQVSession*>(timeView))
        time->vRecvHeadLineRecovery(service, date, category, business, s);
}

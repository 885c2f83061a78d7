// The range statistics dialog: pickers to range, range to figures, figures to texts.
#include "chart/region_dlg.h"

#include <vector>

#include "chart/internal/chart_resources.h"
#include "chart/ta_state.h"
#include "clientdata/series/ta_data.h"
#include "platform/controls/date_time_picker.h"

namespace {

// Lets the user pick a range of bars and shows eleven texts of statistics for it. SetVisibleRange
// stores the chart state and seeds the range from it; SetBarRange does nothing until a state is
// there. The range, its figures and their texts all live in stats: the setters and ReadPickers
// write the bounds, Calculate turns them into figures and texts, and ShowTexts copies the texts to
// the controls. OnInitDialog goes through that path once, and OnNotify repeats it after a picker
// change.
constexpr int kStartDate = 5037;
constexpr int kEndDate = 5038;
constexpr int kStartTime = 5061;
constexpr int kEndTime = 5062;
// Cycle keys from here on are minute bars; those below, day-based ones.
constexpr int32_t kFirstMinuteCycle = 6;

// Splits packed decimals by division and remainder: 20240315 gives 2024, 3 and 15, and 93015 gives
// 9:30:15. A time of 0 is midnight.
SYSTEMTIME DateTimeOf(int32_t date, int32_t time) {
    SYSTEMTIME st{};
    st.wYear = static_cast<uint16_t>(date / 10000);
    st.wMonth = static_cast<uint16_t>(date / 100 % 100);
    st.wDay = static_cast<uint16_t>(date % 100);
    st.wHour = static_cast<uint16_t>(time / 10000);
    st.wMinute = static_cast<uint16_t>(time / 100 % 100);
    st.wSecond = static_cast<uint16_t>(time % 100);
    return st;
}

// A picker that holds no date answers something other than GDT_VALID; st is then not to be used.
bool Picked(HWND dialog, int id, SYSTEMTIME& st) {
    return ::SendDlgItemMessage(dialog, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
}

void Pick(HWND dialog, int id, const SYSTEMTIME& st) {
    ::SendDlgItemMessage(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

}  // namespace

CRegionDlg::CRegionDlg(CWnd* parent) : CDialog(IDD_TA_REGION, parent) {}

// The 0 returned for day-based bars also serves as the mark for "no time": OnInitDialog hides the
// time picker for it and ReadPickers leaves the times alone.
int32_t CRegionDlg::BarTime(const TABaseData& bar) const {
    // Day-based bars have no time of day: today's bar carries its last trade's time while the
    // market trades, which would show a time picker and drop the bar from the range as it moves on.
    return state->cycle >= kFirstMinuteCycle ? static_cast<int32_t>(bar.time.get_time()) : 0;
}

// The callers have checked state and its data. An index outside the bars leaves the earlier start
// in place, and SetEnd does the same for its end: with 100 bars, SetBarRange(10, 100) moves the
// start and keeps the old end.
void CRegionDlg::SetStart(int bar) {
    const std::vector<TABaseData>& bars = state->data->GetBaseDataVec();
    if (bar < 0 || static_cast<size_t>(bar) >= bars.size())
        return;
    stats.startDate = static_cast<int32_t>(bars[static_cast<size_t>(bar)].date.get_date());
    stats.startTime = BarTime(bars[static_cast<size_t>(bar)]);
}

void CRegionDlg::SetEnd(int bar) {
    const std::vector<TABaseData>& bars = state->data->GetBaseDataVec();
    if (bar < 0 || static_cast<size_t>(bar) >= bars.size())
        return;
    stats.endDate = static_cast<int32_t>(bars[static_cast<size_t>(bar)].date.get_date());
    stats.endTime = BarTime(bars[static_cast<size_t>(bar)]);
}

void CRegionDlg::SetVisibleRange(CTAState* s) {
    state = s;
    if (!state || !state->data)
        return;
    SetStart(state->from);
    SetEnd(state->to);
}

void CRegionDlg::SetBarRange(int first, int last) {
    if (!state || !state->data)
        return;
    SetStart(first);
    SetEnd(last);
}

void CRegionDlg::Calculate() {
    if (!state || !state->data) {
        stats.Calc({});
        for (std::string& t : stats.texts)
            t.clear();
        // Without data the texts are blank except this one, which reads as a zero.
        stats.texts[10] = "0";
        return;
    }
    // Set ahead of Calc on each run, so that the calculation goes by the cycle of the moment: 5 is
    // by date, 6 is not.
    stats.byDate = state->cycle < kFirstMinuteCycle;
    stats.Calc(state->data->GetBaseDataVec());
    stats.Format(*state->data->GetSymbolDataPtr());
}

void CRegionDlg::ShowTexts() {
    // The controls have consecutive ids in the order of the texts: text 0 goes to 5039 and text 10
    // to 5049.
    for (int i = 0; i < 11; ++i)
        ::SetDlgItemText(GetSafeHwnd(), 5039 + i, stats.texts[i].c_str());
}

BOOL CRegionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const HWND dialog = GetSafeHwnd();
    // Either end picks only days the chart holds bars of: a date past them would sum nothing.
    if (state && state->data && !state->data->GetBaseDataVec().empty()) {
        const std::vector<TABaseData>& bars = state->data->GetBaseDataVec();
        // The control takes an array of two, lowest date first, so this counts on bars in
        // ascending date order.
        const SYSTEMTIME range[2] = {DateTimeOf(static_cast<int32_t>(bars.front().date.get_date()), 0),
                                     DateTimeOf(static_cast<int32_t>(bars.back().date.get_date()), 0)};
        for (int id : {kStartDate, kEndDate})
            ::SendDlgItemMessage(dialog, id, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    }
    // A date of 0 means that no bar was set for this end; the picker then keeps the date it came
    // up with.
    if (stats.startDate != 0)
        Pick(dialog, kStartDate, DateTimeOf(stats.startDate, 0));
    if (stats.endDate != 0)
        Pick(dialog, kEndDate, DateTimeOf(stats.endDate, 0));
    const int times[2][2] = {{kStartTime, stats.startTime}, {kEndTime, stats.endTime}};
    // The picker needs a whole date to accept a time, so 20000101 stands in; ReadPickers takes
    // just the time part back.
    for (const auto& [id, time] : times) {
        if (time == 0)
            ::ShowWindow(::GetDlgItem(dialog, id), SW_HIDE);
        else
            Pick(dialog, id, DateTimeOf(20000101, time));
    }
    Calculate();
    ShowTexts();
    return TRUE;
}

void CRegionDlg::ReadPickers() {
    const HWND dialog = GetSafeHwnd();
    SYSTEMTIME start;
    SYSTEMTIME end;
    // Both dates must read before anything is stored, so a failed read leaves the old range whole.
    if (!Picked(dialog, kStartDate, start) || !Picked(dialog, kEndDate, end))
        return;
    auto number = [](const SYSTEMTIME& st) { return st.wYear * 10000 + st.wMonth * 100 + st.wDay; };
    // The packed numbers compare in calendar order. A start of 20240315 with an end of 20240310
    // moves the end to 20240315, in the picker as well, whichever of the two was changed.
    if (number(end) < number(start)) {
        end = start;
        Pick(dialog, kEndDate, end);
    }
    stats.startDate = number(start);
    stats.endDate = number(end);
    // The times are stored as a pair or not at all, so a new start time is never joined to an old
    // end time.
    if (stats.startTime != 0) {
        SYSTEMTIME a;
        SYSTEMTIME b;
        if (Picked(dialog, kStartTime, a) && Picked(dialog, kEndTime, b)) {
            stats.startTime = a.wHour * 10000 + a.wMinute * 100 + a.wSecond;
            stats.endTime = b.wHour * 10000 + b.wMinute * 100 + b.wSecond;
        }
    }
}

BOOL CRegionDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // The sender is not looked at: any picker's change rereads them all, because one end can move
    // the other.
    if (header && header->code == DTN_DATETIMECHANGE) {
        ReadPickers();
        Calculate();
        ShowTexts();
        *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

// The history check and the quote refresh's pace of a screening run.
#include "screener/history_check.h"

#include "platform/sys/tick.h"

namespace qvscreen {

HistoryCheck CheckHistory(unsigned long last_save, const std::vector<qvb::xdate>& days, const CMarketStatus& status) {
    HistoryCheck check;
    check.start = qvb::xdate(static_cast<unsigned>(last_save));
    const qvb::xdate before = days.size() >= 2 ? days[1] : days.back();
    check.end = before;
    const bool closed = status.state == 0;
    if (last_save < before.get_date()) {
        check.result = true;
        if (closed)
            check.end = status.market_date;
    } else if (last_save == before.get_date()) {
        if (closed) {
            check.fromMemory = true;
            check.result = true;
            check.refresh = false;
            check.end = status.market_date;
        }
    } else {
        check.refresh = false;
    }
    return check;
}

namespace {

// UI thread only, like the dialogs that start runs.
bool g_refreshed = false;
uint32_t g_last_refresh = 0;

constexpr uint32_t kRefreshPauseMs = 300000;

}  // namespace

bool QuoteRefreshDue() {
    return !g_refreshed || qvp::TickElapsed(g_last_refresh, GetTickCount()) > kRefreshPauseMs;
}

void NoteQuoteRefresh() {
    g_refreshed = true;
    g_last_refresh = GetTickCount();
}

}  // namespace qvscreen

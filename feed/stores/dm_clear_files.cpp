// A market's cleanup of old TMK, tick and minute files on a new trading day.
#include "feed/stores/dm_clear_files.h"

#include "base/folders.h"
#include "base/fstr.h"
#include "base/log_cleanup.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/profile.h"

namespace {

int dm_clear_keep_days(const char* key) {
    const std::string ini = qvCombinePath(qvGetSysPath(0), "QVDM.INI");
    return static_cast<int>(GetPrivateProfileInt("COMMON", key, 10, ini.c_str()));
}

}  // namespace

CDMMarket::CClearFileThread::CClearFileThread(CDMMarket* market)
    : qvb::threadbase(qvb::fstr_format("ClearFileThread %s.%02X", "", market->GetServiceID()).c_str(), INFINITE,
                      false),
      m_market(market) {
    // The cleanup reads its market to the end: the market's destruction waits for it however long
    // the deletions take, never leaving it running over a freed market.
    set_stop_wait(INFINITE);
}

bool CDMMarket::CClearFileThread::bStartRun() {
    if (bIsRunning()) {
        return false;
    }
    // The last run's loop has ended: forget its thread so that start makes a new one.
    stop();
    m_running.store(true, std::memory_order_release);
    if (!start()) {
        m_running.store(false, std::memory_order_release);
        return false;
    }
    signal();
    return true;
}

unsigned CDMMarket::CClearFileThread::execute() {
    const unsigned code = qvb::threadbase::execute();
    m_running.store(false, std::memory_order_release);
    return code;
}

void CDMMarket::CClearFileThread::execute_signal(bool& stop) {
    stop = true;
    m_market->vClearFiles();
}

void CDMMarket::vClearFiles() {
    const qvb::xdate today = GetMarketDate();
    QVDeleteBeforeDate(qvGetTmkFilePath(m_serviceId), today);
    const struct {
        const char* key;
        std::string folder;
    } kinds[] = {{"TICK_KEEPDAYS", qvGetTickPath(m_serviceId)}, {"MIN_KEEPDAYS", qvGetMinFilePath(m_serviceId)}};
    for (const auto& kind : kinds) {
        const int keep = dm_clear_keep_days(kind.key);
        if (keep <= 0) {
            continue;
        }
        qvb::xdate cutoff;
        // Without a cut-off from the calendar nothing is deleted: a guess could take kept days.
        if (!m_calendar->bGetNextTradeDay(-keep, today, cutoff) || cutoff.isempty()) {
            DMMainLog().Warn("[%02X]No trade day %d days before %u, %s kept", m_serviceId, keep, today.get_date(),
                             kind.key);
            continue;
        }
        QVDeleteBeforeDate(kind.folder, cutoff);
    }
}

bool CDMMarket::bIsClearFileRunning() const {
    return m_clearThread && m_clearThread->bIsRunning();
}

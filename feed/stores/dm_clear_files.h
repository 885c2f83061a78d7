// CDMMarket::CClearFileThread: one market's file cleanup, run once on each new trading day. The
// market owns it (made idle with the market, stopped before the market goes), so the market
// outlives every run.
#pragma once

#include <atomic>

#include "base/threadbase.h"
#include "feed/stores/dm_market.h"

class CDMMarket::CClearFileThread : public qvb::threadbase {
public:
    explicit CClearFileThread(CDMMarket* market);

    // Starts a fresh run and wakes it; false while a run is still going or when no thread could
    // be made. Called on the thread that brings the status.
    bool bStartRun();
    // True from a started run until its cleanup has finished.
    bool bIsRunning() const { return m_running.load(std::memory_order_acquire); }

protected:
    unsigned execute() override;
    // One cleanup, then the loop ends.
    void execute_signal(bool& stop) override;

private:
    CDMMarket* const m_market;
    std::atomic<bool> m_running{false};
};

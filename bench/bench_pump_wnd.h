// The main frame's pump in a real message loop, for the benchmarks that measure what a view
// costs under the quote load: a window whose 100 ms timer hands the queued data events on through
// the terminal's pump, as the frame's timer does, and the loop that runs it until the producer is
// done and a tick finds nothing left.
#pragma once

#include <atomic>
#include <functional>

#include "bench/bench_clock.h"
#include "platform/afx/wnd.h"
#include "terminal/event_pump.h"

namespace qvbench {

class CPumpWnd : public CWnd {
public:
    qvterm::CEventPump pump{{}, qvterm::CEventPump::kDefaultBudgetMs};
    std::atomic<bool>* done = nullptr;  // set by the producer after its last event
    double pump_s = 0;                  // this thread's processor seconds inside the pump

    // The hidden window with its tick running.
    bool Start(std::atomic<bool>* producer_done) {
        done = producer_done;
        if (!CreateEx(0, nullptr, "pump", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0))
            return false;
        return SetTimer(1, qvterm::CEventPump::kTickMs, nullptr) != 0;
    }
    void Stop() {
        KillTimer(1);
        DestroyWindow();
    }

protected:
    virtual void BeforePump() {}
    virtual void AfterPump() {}

    void OnTimer(UINT_PTR) override {
        BeforePump();
        const double t0 = ThreadSeconds();
        const int taken = pump.Pump();
        pump_s += ThreadSeconds() - t0;
        AfterPump();
        if (done && *done && taken == 0)
            ::PostQuitMessage(0);
    }
};

// Gets and dispatches messages until the pump window quits; each message is shown to `after`
// once it has been dispatched.
inline void RunPumpLoop(const std::function<void(const MSG&)>& after = {}) {
    MSG m;
    while (::GetMessage(&m, nullptr, 0, 0) > 0) {
        ::DispatchMessage(&m);
        if (after)
            after(m);
    }
}

}  // namespace qvbench

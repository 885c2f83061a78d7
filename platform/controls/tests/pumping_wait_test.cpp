// The pumping wait: it ends on an event, a thread's end, a quit message, a stop check or the
// time-out, keeps dispatching messages meanwhile, and loses no wake-up (checked with the
// queue's own periodic recheck turned off, under a watchdog).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/controls/pumping_wait.h"
#include "platform/sys/tick.h"
#include "platform/ui/internal/window_impl.h"
#include "platform/ui/window.h"

namespace {

// Turns off the queue's periodic recheck for a test, so only real wake-ups end a wait.
class NoRecheck {
public:
    // The old interval is saved before it is overwritten, so the destructor can restore it. 60000
    // ms is far longer than the limits of 2000, 3000 and 5000 ms used below, so a recheck cannot
    // hide a missed wake-up.
    NoRecheck() : saved_(qvp::ui::PumpingRecheckMs().load()) { qvp::ui::PumpingRecheckMs() = 60000; }
    ~NoRecheck() { qvp::ui::PumpingRecheckMs() = saved_; }

private:
    uint32_t saved_;
};

TEST(PumpingWait, EndsOnEachKindOfWakeAndKeepsDispatching) {
    NoRecheck no_recheck;
    qvp::Event manual(true, false), automatic(false, false);
    qvp::Event* const events[] = {&manual, &automatic};
    // Taken on the waiting thread, because the quit trigger runs on the worker and must post to
    // this thread's queue.
    const DWORD me = GetCurrentThreadId();
    struct Case {
        const char* name;
        std::function<void(qvp::Thread&)> trigger;  // runs on another thread after a short delay
        uint32_t timeout;
        uint32_t expected;
    };
    // Expected indices count the events first and then the threads: 0 is manual, 1 is automatic,
    // and the single worker is 2.
    const Case cases[] = {
        {"manual event", [&](qvp::Thread&) { manual.set(); }, INFINITE, 0},
        {"auto event", [&](qvp::Thread&) { automatic.set(); }, INFINITE, 1},
        {"thread end", [](qvp::Thread&) {}, INFINITE, 2},
        {"quit", [&](qvp::Thread&) { PostThreadMessage(me, WM_QUIT, 3, 0); }, INFINITE, qvp::kWaitQuit},
        {"time-out", [](qvp::Thread&) {}, 50, qvp::kWaitTimeout},
    };
    for (const Case& c : cases) {
        // A manual-reset event stays set after the first case and would end every later wait with
        // 0.
        manual.reset();
        qvp::Thread worker;
        std::atomic<bool> release{false};
        const bool ends = std::string(c.name) == "thread end";
        worker.start([&] {
            // Gives the wait time to block first, so the trigger has to wake it rather than be
            // found already signalled.
            Sleep(20);
            c.trigger(worker);
            // Other workers stay alive until the wait is over.
            while (!ends && !release)
                Sleep(1);
            return 0u;
        });
        qvp::Thread* const threads[] = {&worker};
        uint32_t start = GetTickCount();
        uint32_t r = qvp::MsgWaitForAny(events, threads, c.timeout);
        uint32_t took = GetTickCount() - start;
        // Must come before the join: except in the thread-end case, the worker loops until it sees
        // this flag.
        release = true;
        worker.join(INFINITE);
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_LT(took, 2000u) << c.name << ": a lost wake-up";
        MSG m;
        // Empties the queue so that no leftover message reaches the next case's wait.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    EXPECT_FALSE(automatic.wait(0)) << "the auto-reset event was consumed by the wait";
}

TEST(PumpingWait, SentMessagesAreServedWhileWaiting) {
    NoRecheck no_recheck;
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_USER ? static_cast<LRESULT>(w * 2) : DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "WaitTarget";
    RegisterClass(&wc);
    // Created on the test thread, so the worker's SendMessage blocks until this thread serves it
    // inside the wait.
    HWND target = CreateWindowEx(0, "WaitTarget", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    qvp::Event done(true, false);
    LRESULT answer = 0;
    qvp::Thread worker;
    worker.start([&] {
        answer = SendMessage(target, WM_USER, 21, 0);  // served by the waiting thread
        done.set();
        return 0u;
    });
    qvp::Event* const events[] = {&done};
    EXPECT_EQ(qvp::MsgWaitForAny(events, {}, 5000), 0u);
    // The join orders the worker's write to answer before the read below; 21 * 2 gives 42.
    worker.join(INFINITE);
    EXPECT_EQ(answer, 42);
    DestroyWindow(target);
}

TEST(PumpingWait, StopCheckAndBadArguments) {
    qvp::Event never(true, false);
    qvp::Event* const events[] = {&never};
    int asked = 0;
    // The check returns true on its first call, so the wait ends as stopped, not by the time-out.
    EXPECT_EQ(qvp::MsgWaitForAny(events, {}, 5000, [&] { return ++asked >= 1; }), qvp::kWaitStopped);
    qvp::Thread not_started;
    qvp::Thread* const threads[] = {&not_started};
    EXPECT_EQ(qvp::MsgWaitForAny({}, threads, 10), qvp::kWaitFailed);
    qvp::Event* const null_event[] = {nullptr};
    EXPECT_EQ(qvp::MsgWaitForAny(null_event, {}, 10), qvp::kWaitFailed);
}

TEST(PumpingWait, WatchdogManyShortWaitsLoseNoWakeUp) {
    NoRecheck no_recheck;
    qvp::Event ping(false, false);
    qvp::Event* const events[] = {&ping};
    for (int i = 0; i < 200; ++i) {
        std::thread setter([&, i] {
            // Varies the race: i = 3 sets at once, i = 5 sleeps 1 ms and i = 7 sleeps 3 ms, so the
            // set can land before or during the wait.
            if (i % 3)
                Sleep(static_cast<uint32_t>(i % 4));
            ping.set();
        });
        uint32_t r = qvp::MsgWaitForAny(events, {}, 3000);
        // Joined before the assertion, which returns on failure; destroying a joinable std::thread
        // would terminate the program.
        setter.join();
        ASSERT_EQ(r, 0u) << "wait " << i << " missed its wake-up";
    }
}

}  // namespace

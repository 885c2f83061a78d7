// The queue: posting and sending within and across threads, timers on the test clock, modal
// loops that keep timers and posted messages flowing, quit, and pumping waits.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/sys/thread.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/tests/ui_test_util.h"
#include "platform/ui/internal/window_impl.h"

using uitest::MakeWindow;
using uitest::TheLog;

namespace {

// Starts each test with an empty queue. Scripted steps capture the test's locals by reference, so
// TearDown clears those that have not run.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Reset();
        driver.RunUntilIdle();
    }
    void TearDown() override {
        driver.ClearScript();
        uitest::Reset();
    }
    qvp::HeadlessDriver driver;
};

TEST_F(QueueTest, PostedMessagesArriveInOrderAfterSends) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
    PostMessage(w, WM_USER, 1, 0);
    PostMessage(w, WM_USER + 1, 2, 0);
    // A send to a window of the same thread calls its procedure directly, so USER+2 is logged
    // before the queue is pumped, though it was issued last.
    SendMessage(w, WM_USER + 2, 0, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"USER"}), (std::vector<std::string>{"w:USER+2", "w:USER", "w:USER+1"}));
    DestroyWindow(w);
}

TEST_F(QueueTest, TimersFireOnTheTestClockOncePerDuePeriod) {
    qvp::TestClock clock(1000);
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
    SetTimer(w, 1, 100, nullptr);
    driver.RunUntilIdle();
    EXPECT_TRUE(TheLog().only({"TIMER"}).empty());
    // Set at 1000 with a period of 100, the timer is due at 1100. This leaves the clock at 1099,
    // where nothing may fire; one more millisecond fires it.
    clock.advance(99);
    driver.RunUntilIdle();
    EXPECT_TRUE(TheLog().only({"TIMER"}).empty());
    clock.advance(1);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"TIMER"}).size(), 1u);
    // A late loop gets one WM_TIMER, not one per missed period.
    clock.advance(1000);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"TIMER"}).size(), 2u);
    KillTimer(w, 1);
    clock.advance(500);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"TIMER"}).size(), 2u);
    DestroyWindow(w);
}

int g_timer_proc_calls = 0;
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    ++g_timer_proc_calls;
}

// With no window the passed id of 0 is not used: SetTimer picks the ids and returns them, and
// KillTimer needs those returned values. Both timers are due at 50, so the procedure is called
// twice.
TEST_F(QueueTest, ThreadTimersWithoutWindowGetFreshIdsAndCallTheirProcedure) {
    qvp::TestClock clock(0);
    g_timer_proc_calls = 0;
    UINT_PTR a = SetTimer(nullptr, 0, 50, CountingTimerProc);
    UINT_PTR b = SetTimer(nullptr, 0, 50, CountingTimerProc);
    EXPECT_NE(a, b);
    clock.advance(50);
    driver.RunUntilIdle();
    EXPECT_EQ(g_timer_proc_calls, 2);
    KillTimer(nullptr, a);
    KillTimer(nullptr, b);
}

TEST_F(QueueTest, ModalLoopKeepsTimersAndPostedMessagesFlowing) {
    qvp::TestClock clock(0);
    HWND frame = MakeWindow("frame", WS_POPUP, CRect(0, 0, 10, 10));
    SetTimer(frame, 1, 100, nullptr);
    bool running = true;
    // The steps run inside the modal loop below. The expected order, timer, post, timer, holds
    // only if the effect of each step is handled before the next one runs.
    driver.Script([&] { clock.advance(100); });
    driver.Script([&] { PostMessage(frame, WM_USER, 0, 0); });
    driver.Script([&] { clock.advance(100); });
    driver.Script([&] { running = false; });
    // True means that the condition ended the loop; a quit makes it return false, as the next test
    // shows.
    EXPECT_TRUE(qvp::RunModalLoop([&] { return running; }));
    EXPECT_EQ(TheLog().only({"TIMER", "USER"}),
              (std::vector<std::string>{"frame:TIMER", "frame:USER", "frame:TIMER"}));
    DestroyWindow(frame);
}

TEST_F(QueueTest, QuitEndsNestedLoopsAndReachesTheOuterLoop) {
    // Starts as true, so the false expected at the end can only have come from the inner loop.
    bool inner_result = true;
    driver.Script([&] {
        // Scripted from within a running step, so it runs in the nested loop. That loop's
        // condition is always true, so only the quit can end it.
        driver.Script([] { PostQuitMessage(3); });
        inner_result = qvp::RunModalLoop([] { return true; });
    });
    MSG m;
    // The inner loop has already met the quit, yet GetMessage must still receive it with its exit
    // code 3, or the outer loop would run on.
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(inner_result);
}

TEST_F(QueueTest, WorkerSendIsDispatchedWhileTheUiThreadSitsInAModalLoop) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
    bool running = true;
    std::thread::id handled_on;
    uitest::SetHandler(w, [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        if (m != WM_USER)
            return false;
        handled_on = std::this_thread::get_id();
        // A plain bool is enough, because the handler and the loop's condition run on the same
        // thread.
        running = false;
        *r = static_cast<LRESULT>(wp * 2);
        return true;
    });
    std::atomic<LRESULT> result{0};
    std::thread worker([&] { result = SendMessage(w, WM_USER, 21, 0); });
    // The loop has to come before the join: the worker stays blocked in SendMessage until this
    // thread handles the message, so joining first would hang. The answer is 21 * 2 = 42.
    EXPECT_TRUE(qvp::RunModalLoop([&] { return running; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(handled_on, std::this_thread::get_id());
    DestroyWindow(w);
}

// Each thread sends to the other while the other waits. The first thread blocks sending WM_USER to
// `echo`, whose procedure sends WM_USER + 1 back to `mine`; that is answered 7 only if the blocked
// thread still runs incoming sends, and 7 + 1 = 8 comes back.
TEST_F(QueueTest, SendsBetweenTwoUiThreadsDoNotDeadlock) {
    HWND mine = MakeWindow("mine", WS_POPUP, CRect(0, 0, 10, 10));
    uitest::SetHandler(mine, [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER + 1)
            return false;
        *r = 7;
        return true;
    });
    std::atomic<LRESULT> back{0};
    std::atomic<bool> done{false};
    std::thread other([&] {
        WNDCLASS wc;
        wc.lpszClassName = "Echo";
        // Without captures the lambda converts to a plain function pointer, so the window to send
        // back to travels in wParam.
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Sends back to the first thread while that one is blocked sending to us.
            if (m == WM_USER)
                return SendMessage(reinterpret_cast<HWND>(w), WM_USER + 1, 0, 0) + 1;
            return DefWindowProc(h, m, w, l);
        };
        RegisterClass(&wc);
        HWND echo = CreateWindowEx(0, "Echo", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Hands the window over to the first thread, which spins until this is nonzero and so does
        // not send before the window exists.
        back = reinterpret_cast<LRESULT>(echo);
        qvp::PumpingWait([&] { return done.load(); }, 0xFFFFFFFF);
        DestroyWindow(echo);
    });
    while (!back.load())
        std::this_thread::yield();
    HWND echo = reinterpret_cast<HWND>(back.load());
    EXPECT_EQ(SendMessage(echo, WM_USER, reinterpret_cast<WPARAM>(mine), 0), 8);
    // The flag is set before the post. Storing it wakes nobody; the WM_NULL makes the waiting
    // thread look at it again.
    done = true;
    PostMessage(echo, WM_NULL, 0, 0);
    other.join();
    DestroyWindow(mine);
}

TEST_F(QueueTest, SendToAWindowOfAnEndedThreadAnswersZero) {
    std::atomic<HWND> h{nullptr};
    std::thread t([&] {
        h = CreateWindowEx(0, uitest::RecorderClass(), "gone", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           nullptr, nullptr);
    });
    // The join makes sure that the thread has fully ended, and its window with it, before the
    // handle is tried.
    t.join();
    EXPECT_FALSE(IsWindow(h.load()));
    EXPECT_EQ(SendMessage(h.load(), WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(h.load(), WM_USER, 0, 0));
}

// A thread remembers the windows it reached last; those destroyed since must answer nothing,
// and the others still take their messages. More windows than it remembers share its places.
TEST_F(QueueTest, WindowsReachedAMomentAgoAnswerOnlyWhileTheyLive) {
    std::vector<HWND> windows;
    for (int i = 0; i < 12; ++i)
        windows.push_back(MakeWindow("w" + std::to_string(i), WS_POPUP, CRect(0, 0, 10, 10)));
    for (HWND w : windows)
        SendMessage(w, WM_USER, 0, 0);
    // Destroys windows 0, 3, 6 and 9, which leaves eight of the twelve alive.
    for (size_t i = 0; i < windows.size(); i += 3)
        DestroyWindow(windows[i]);
    TheLog().lines.clear();
    std::vector<std::string> expected;
    for (size_t i = 0; i < windows.size(); ++i) {
        SendMessage(windows[i], WM_USER + 1, 0, 0);
        const bool alive = i % 3 != 0;
        EXPECT_EQ(IsWindow(windows[i]) != 0, alive) << i;
        // A live window has at least WS_POPUP in its style, so 0 means that the handle found no
        // window.
        EXPECT_EQ(GetWindowLongPtr(windows[i], GWL_STYLE) != 0, alive) << i;
        if (alive)
            expected.push_back("w" + std::to_string(i) + ":USER+1");
    }
    // The names begin with a small "w" and the messages are in capitals, so this takes every line
    // of every window and would also show one sent to a destroyed window.
    EXPECT_EQ(TheLog().only({"w"}), expected);
    for (size_t i = 0; i < windows.size(); ++i)
        if (i % 3 != 0)
            DestroyWindow(windows[i]);
}

TEST_F(QueueTest, PumpingWaitRunsPostedMessagesAndTimesOutOnTheTick) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
    bool seen = false;
    uitest::SetHandler(w, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_USER)
            seen = true;
        return false;
    });
    PostMessage(w, WM_USER, 0, 0);
    EXPECT_TRUE(qvp::PumpingWait([&] { return seen; }, 1000));
    // From here time moves only when told to. The scripted step runs inside the wait and puts the
    // clock at 60, past the limit of 50; without it the wait would not time out.
    qvp::TestClock clock(0);
    driver.Script([&] { clock.advance(60); });
    EXPECT_FALSE(qvp::PumpingWait([] { return false; }, 50));
    DestroyWindow(w);
}

// Whether a send from another thread is queued for the calling thread and not yet run.
bool SendIsQueued() {
    auto q = qvp::ui::CurrentQueueShared();
    std::lock_guard lock(q->mutex);
    return !q->sent.empty();
}

// A loop whose condition is ended by a cross-thread send that is already queued when the loop
// starts: the send runs inside the loop's peek, so a loop that then sleeps would wait forever.
// The loop runs on its own UI thread under a watchdog that wakes it, so a fault fails the test.
TEST(LostWakeUp, LoopsEndedByASendHandledInTheirPeekDoNotSleep) {
    struct Case {
        const char* name;
        std::function<bool(const std::function<bool()>& keep_running)> loop;
    };
    const Case cases[] = {
        {"RunModalLoop", [](const std::function<bool()>& keep) { return qvp::RunModalLoop(keep); }},
        {"PumpingWait",
         [](const std::function<bool()>& keep) {
             // PumpingWait takes the condition that ends it, the modal loop the one that keeps it
             // going, so `keep` is negated.
             return qvp::PumpingWait([&] { return !keep(); }, 0xFFFFFFFF);
         }},
        {"WaitMessage",
         [](const std::function<bool()>& keep) {
             // The queued send is run inside WaitMessage, which must then return so that the
             // condition is looked at again.
             while (keep())
                 WaitMessage();
             return true;
         }},
    };
    // PumpingWait must not rely on its periodic recheck to notice.
    const uint32_t saved_recheck = qvp::ui::PumpingRecheckMs().exchange(0xFFFFFFFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<DWORD> ui_thread{0};
        std::promise<bool> finished;
        std::future<bool> result = finished.get_future();
        std::thread ui([&] {
            std::atomic<bool> running{true};
            HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
            uitest::SetHandler(w, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
                if (m == WM_USER)
                    running = false;
                return false;
            });
            // The sender needs a thread of its own, since it blocks until the loop answers. The
            // spin below holds the loop back until the send is queued, which makes the case
            // certain and not a matter of timing.
            std::thread sender([w] { SendMessage(w, WM_USER, 0, 0); });
            while (!SendIsQueued())
                std::this_thread::yield();
            // Published for the watchdog, which needs the id to post to a thread that sleeps.
            ui_thread = GetCurrentThreadId();
            bool ok = c.loop([&] { return running.load(); });
            sender.join();
            DestroyWindow(w);
            finished.set_value(ok);
        });
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the loop slept after the send ended it";
            // Repeated posts wake the sleeping loop until it sees its condition and the thread
            // finishes; otherwise the join below would hang the whole run instead of failing one
            // case.
            while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                PostThreadMessage(ui_thread.load(), WM_NULL, 0, 0);
        }
        ui.join();
        EXPECT_TRUE(result.get());
    }
    qvp::ui::PumpingRecheckMs() = saved_recheck;
}

// The counterpart to the test above: here the message comes while the wait is most likely asleep,
// and with the recheck put off only the post itself can wake it.
TEST(LostWakeUp, PumpingWaitWakesOnAPostWithoutItsRecheck) {
    const uint32_t saved_recheck = qvp::ui::PumpingRecheckMs().exchange(0xFFFFFFFF);
    std::promise<bool> finished;
    std::future<bool> result = finished.get_future();
    std::atomic<DWORD> ui_thread{0};
    std::thread ui([&] {
        bool seen = false;
        HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
        uitest::SetHandler(w, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
            // Keeps the flag set once the message has come, whatever other messages follow.
            seen = seen || m == WM_USER;
            return false;
        });
        std::thread poster([w] {
            // Gives the wait time to fall asleep first, so that the post has to wake it and is not
            // just found in the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PostMessage(w, WM_USER, 0, 0);
        });
        ui_thread = GetCurrentThreadId();
        bool ok = qvp::PumpingWait([&] { return seen; }, 0xFFFFFFFF);
        poster.join();
        DestroyWindow(w);
        finished.set_value(ok);
    });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "a posted message did not wake the wait";
        while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            PostThreadMessage(ui_thread.load(), WM_NULL, 0, 0);
    }
    ui.join();
    EXPECT_TRUE(result.get());
    qvp::ui::PumpingRecheckMs() = saved_recheck;
}

}  // namespace

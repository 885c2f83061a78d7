// Registered view messages carried to a real window of the headless backend, and the wait
// that pumps messages while a worker thread runs.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

#include "platform/sys/sync.h"
#include "platform/ui/window.h"
#include "util/view_messages.h"
#include "util/wait_thread.h"

namespace {

// Atomic because parameters are also created on a worker thread, and another thread polls the
// count while the window's thread frees them.
std::atomic<int> g_liveParams{0};
// Makes ownership countable: a count of 0 after a test's message shows that its parameter was
// destroyed.
class CountedViewParam : public TQVParam<int, QVPT_INT> {
public:
    explicit CountedViewParam(int v) : TQVParam(v) { ++g_liveParams; }
    ~CountedViewParam() override { --g_liveParams; }
};

int g_received = 0;  // the window's thread only
int g_seenValue = 0;

// A receiver as the main frame is one: it owns and frees the record of a view message.
LRESULT Receiver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == QVRWM_CHANGE_PARAM) {
        // From here the record belongs to this call and is freed on return, for sent and posted
        // messages alike. The cast below relies on each test putting a CountedViewParam first in
        // the set.
        std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lp);
        g_seenValue = static_cast<const CountedViewParam*>(record->params.GetParam(0))->m_value;
        ++g_received;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

HWND MakeReceiver() {
    // A class name can be registered only once per process, and several tests make a window of
    // this class.
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = Receiver;
        wc.lpszClassName = "QVUtilTestReceiver";
        RegisterClass(&wc);
        registered = true;
    }
    return CreateWindowEx(0, "QVUtilTestReceiver", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST(ViewMessages, RegisteredOnceWithTheSameNumbersAsTheName) {
    const UINT all[] = {QVRWM_FULLSCREEN,        QVRWM_CHANGE_LAYOUT, QVRWM_CHANGE_SYMBOL,
                        QVRWM_CHANGE_PARAM,      QVRWM_CHANGE_VIEW,   QVRWM_CHANGE_KEYWIZZARD,
                        QVRWM_INSERT_DELETE_VIEW};
    std::set<UINT> distinct(std::begin(all), std::end(all));
    EXPECT_EQ(distinct.size(), 7u);
    for (UINT m : all) {
        // RegisterWindowMessage hands out numbers from 0xC000 to 0xFFFF, so a lower one would mean
        // that a registration failed or did not take place.
        EXPECT_GE(m, 0xC000u);
    }
    EXPECT_EQ(RegisterWindowMessage("QVRWM_CHANGE_SYMBOL"), QVRWM_CHANGE_SYMBOL);
}

TEST(ViewMessages, APostedRecordIsFreedByTheReceiver) {
    HWND hwnd = MakeReceiver();
    ASSERT_NE(hwnd, nullptr);
    {
        auto record = std::make_unique<tagQVMessageStr>();
        record->params.Add(new CountedViewParam(42));
        ASSERT_TRUE(PostOwned(hwnd, QVRWM_CHANGE_PARAM, 0, std::move(record)));
    }
    // The count is absolute, so no earlier test may have delivered a record. The later tests
    // compare with a count saved beforehand.
    EXPECT_TRUE(qvp::PumpingWait([] { return g_received == 1; }, 2000));
    EXPECT_EQ(g_seenValue, 42);
    EXPECT_EQ(g_liveParams, 0);
    DestroyWindow(hwnd);
}

TEST(ViewMessages, ARecordWhosePostFailsIsFreedBySender) {
    HWND hwnd = MakeReceiver();
    ASSERT_NE(hwnd, nullptr);
    DestroyWindow(hwnd);  // the handle now names no window
    auto record = std::make_unique<tagQVMessageStr>();
    record->params.Add(new CountedViewParam(3));
    // The record was moved into the call, so a failed post must destroy it there. The count is
    // checked at once, with no messages pumped in between.
    EXPECT_FALSE(PostOwned(hwnd, QVRWM_CHANGE_PARAM, 0, std::move(record)));
    EXPECT_EQ(g_liveParams, 0);
}

TEST(ViewMessages, ASentRecordIsFreedBeforeTheSendReturns) {
    HWND hwnd = MakeReceiver();
    ASSERT_NE(hwnd, nullptr);
    const int before = g_received;
    auto* record = new tagQVMessageStr;
    record->params.Add(new CountedViewParam(7));
    // The window belongs to this thread, so the send runs Receiver directly. Receiver frees the
    // record, so it has to come from new and must not be touched afterwards.
    SendMessage(hwnd, QVRWM_CHANGE_PARAM, 0, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(g_received, before + 1);
    EXPECT_EQ(g_seenValue, 7);
    EXPECT_EQ(g_liveParams, 0);
    DestroyWindow(hwnd);
}

TEST(ViewMessages, ParametersSharedWithAWorkersSetLiveUntilTheReceiverFreesThem) {
    HWND hwnd = MakeReceiver();
    ASSERT_NE(hwnd, nullptr);
    const int before = g_received;
    qvp::Thread sender;
    ASSERT_TRUE(sender.start([hwnd] {
        CQVParamSet own;
        own.Add(new CountedViewParam(99));
        auto record = std::make_unique<tagQVMessageStr>();
        record->params = own;  // shares the parameter
        PostOwned(hwnd, QVRWM_CHANGE_PARAM, 0, std::move(record));
        own.Clear();  // the sender's own reference goes before the receiver has run
        return 0u;
    }));
    ASSERT_TRUE(sender.join(5000));
    // The worker's set is gone and this thread has not pumped yet, so the one live parameter is
    // held by the queued record alone.
    EXPECT_EQ(g_liveParams, 1);
    EXPECT_TRUE(qvp::PumpingWait([&] { return g_received == before + 1; }, 5000));
    EXPECT_EQ(g_seenValue, 99);
    EXPECT_EQ(g_liveParams, 0);
    DestroyWindow(hwnd);
}

TEST(WaitThread, DispatchesMessagesUntilTheThreadEnds) {
    HWND hwnd = MakeReceiver();
    qvp::Event go(true, false);
    qvp::Thread worker;
    ASSERT_TRUE(worker.start([&] {
        go.wait(INFINITE);
        return 0u;
    }));
    const int before = g_received;
    auto record = std::make_unique<tagQVMessageStr>();
    record->params.Add(new CountedViewParam(1));
    PostOwned(hwnd, QVRWM_CHANGE_PARAM, 0, std::move(record));
    // The worker ends once the posted message has been handled by this thread's wait.
    qvp::Thread releaser;
    // The record must exist before this thread starts, or it could see a count of 0 and release
    // the worker too early. The count falls only when the wait below dispatches the message.
    // Without that neither thread would end.
    releaser.start([&] {
        while (g_liveParams.load() != 0) {
            Sleep(1);
        }
        go.set();
        return 0u;
    });
    EXPECT_EQ(QV_WaitThreadWithHandleMsg(&worker), QVWAIT_ENDED);
    EXPECT_EQ(g_received, before + 1);
    EXPECT_TRUE(releaser.join(2000));
    DestroyWindow(hwnd);
}

TEST(WaitThread, SeesTheEndWhenNoMessageArrives) {
    qvp::Thread worker;
    ASSERT_TRUE(worker.start([] {
        Sleep(20);
        return 5u;
    }));
    EXPECT_EQ(QV_WaitThreadWithHandleMsg(&worker), QVWAIT_ENDED);
    EXPECT_EQ(worker.exit_code(), 5u);
    EXPECT_TRUE(worker.join(2000));
}

TEST(WaitThread, CloseAndQuitInterruptAndStayQueued) {
    struct Case {
        UINT message;
    } cases[] = {{WM_QUIT}, {WM_CLOSE}};
    for (const Case& c : cases) {
        HWND hwnd = MakeReceiver();
        qvp::Event go(true, false);
        qvp::Thread worker;
        ASSERT_TRUE(worker.start([&] {
            go.wait(INFINITE);
            return 0u;
        }));
        if (c.message == WM_QUIT) {
            PostQuitMessage(3);
        } else {
            PostMessage(hwnd, WM_CLOSE, 0, 0);
        }
        // The worker is still blocked on go, so only the queued message can have ended this wait.
        EXPECT_EQ(QV_WaitThreadWithHandleMsg(&worker), QVWAIT_INTERRUPTED) << c.message;
        MSG next;
        // Taking the message out proves that it was left in the queue, and keeps it from
        // interrupting the second wait too. The WM_CLOSE is never dispatched, so the window still
        // exists for DestroyWindow.
        ASSERT_TRUE(PeekMessage(&next, nullptr, 0, 0, PM_REMOVE)) << c.message;
        EXPECT_EQ(next.message, c.message);
        go.set();
        EXPECT_EQ(QV_WaitThreadWithHandleMsg(&worker), QVWAIT_ENDED);
        EXPECT_TRUE(worker.join(2000));
        DestroyWindow(hwnd);
    }
    EXPECT_EQ(QV_WaitThreadWithHandleMsg(nullptr), QVWAIT_FAILED);
}

}  // namespace

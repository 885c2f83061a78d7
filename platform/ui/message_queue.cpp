// The per-thread message queue: post and send (a cross-thread send blocks its sender until the
// receiving thread's loop runs it), get/peek/dispatch, timers on the tick, registered messages,
// modal loops and pumping waits.
#include <strings.h>

#include <algorithm>
#include <atomic>

#include "platform/sys/thread.h"
#include "platform/sys/thread_check.h"
#include "platform/sys/tick.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/window_impl.h"

namespace qvp::ui {

namespace {

// SetTimer raises shorter periods to this, so a request for 0 or 3 ms is stored as 10.
constexpr UINT kMinTimerElapse = 10;  // the original's floor for timer periods
// Stands for no deadline. It is also the largest uint32_t, so std::min with any real timeout
// yields the real one.
constexpr uint32_t kForever = 0xFFFFFFFF;

CheckedMutex g_queues_mutex;
// Weak entries keep the registry from prolonging a queue's life; the owning thread's t_queue holds
// the lasting reference.
std::map<DWORD, std::weak_ptr<ThreadQueue>> g_queues GUARDED_BY(g_queues_mutex);

CheckedMutex g_registered_mutex;
std::map<std::string, UINT, NoCaseLess> g_registered GUARDED_BY(g_registered_mutex);
UINT g_next_registered GUARDED_BY(g_registered_mutex) = kFirstRegisteredMessage;

// Both coordinates share one atomic, x in the upper 32 bits, so a reader cannot pair x from one
// move with y from another.
std::atomic<uint64_t> g_cursor{0};

// Ends the thread's windows and answers its pending senders when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue)
            return;
        // Windows go while the queue still accepts messages; AbandonQueue then marks it dead and
        // answers waiting senders with 0. The registry entry goes last.
        DiscardThreadWindows(*queue);
        AbandonQueue(*queue);
        ScopedLock lock(g_queues_mutex);
        g_queues.erase(queue->thread_id);
    }
};
thread_local QueueHolder t_queue;

// The result is stored before done, both under the sender's mutex, because SendMessage reads them
// under that mutex. The receiver calls this, so without the notification the sender would stay
// blocked.
void Complete(SentMessage& sm, LRESULT result) {
    {
        ScopedLock lock(sm.sender->mutex);
        sm.result = result;
        sm.done = true;
    }
    sm.sender->cv.notify_all();
    sm.sender->Wake();
}

// A 0, 0 pair means no filter; otherwise both ends are included, so 0x0100 to 0x0109 accepts
// 0x0109.
bool InRange(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool ForWindow(HWND msg_hwnd, HWND filter) {
    return !filter || msg_hwnd == filter || IsChild(filter, msg_hwnd);
}

// The signed difference survives the tick counter's wrap: due 0xFFFFFFF0 and now 0x00000010 give
// 32, which is due, though now is the smaller number. Holds while the two are less than 2^31 ms
// apart.
bool Due(uint32_t due, uint32_t now) {
    return static_cast<int32_t>(now - due) >= 0;
}

// Gives 0 when a timer is overdue and kForever when there are none. With now at 1480, a timer due
// at 1500 gives 20 and one due at 1470 gives 0.
uint32_t TimeToNextTimer(ThreadQueue& q) {
    uint32_t now = GetTickCount();
    uint32_t best = kForever;
    for (const Timer& t : q.timers) {
        int32_t left = static_cast<int32_t>(t.due - now);
        best = std::min<uint32_t>(best, left <= 0 ? 0 : static_cast<uint32_t>(left));
    }
    return best;
}

// Picks the first due timer in list order, not the one longest overdue. Without remove the due
// time stays, so the next peek finds the same timer again.
bool TakeTimer(ThreadQueue& q, HWND filter, bool remove, MSG* out) {
    uint32_t now = GetTickCount();
    for (Timer& t : q.timers) {
        if (!Due(t.due, now) || !ForWindow(t.hwnd, filter))
            continue;
        *out = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, {}};
        // One WM_TIMER however late the loop is; the next period starts now.
        if (remove)
            t.due = now + t.elapse;
        return true;
    }
    return false;
}

// Takes the oldest match; messages the filter skips keep their place and order.
bool TakePosted(ThreadQueue& q, HWND filter, UINT min, UINT max, bool remove, MSG* out) {
    ScopedLock lock(q.mutex);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InRange(it->message, min, max) || !ForWindow(it->hwnd, filter))
            continue;
        *out = *it;
        // The erase invalidates the iterator, so the message is copied out first and the loop is
        // left right after.
        if (remove)
            q.posted.erase(it);
        return true;
    }
    return false;
}

// Quit is a flag, not a queued entry, so PeekCore reports it only when no matching posted message
// is left. Two PostQuitMessage calls before it is taken yield one WM_QUIT with the later code.
bool TakeQuit(ThreadQueue& q, UINT min, UINT max, bool remove, MSG* out) {
    ScopedLock lock(q.mutex);
    if (!q.quit || !InRange(WM_QUIT, min, max))
        return false;
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, GetTickCount(), {}};
    if (remove)
        q.quit = false;
    return true;
}

// Sent messages first, then posted (input included), quit, paint, timers: the original's order.
// `sends_run` counts the sent messages handled on the way.
bool PeekCore(MSG* msg, HWND filter, UINT min, UINT max, bool remove, int* sends_run = nullptr) {
    ThreadQueue& q = CurrentQueue();
    // Loops again only when PreprocessInput swallows a removed message; the new pass starts with
    // sent messages again.
    for (;;) {
        // Sends run whatever the filter or remove says, so window procedures can run inside a peek
        // that returns nothing.
        int n = DispatchIncomingSends(q);
        AddressRequeuedInput(q);
        if (sends_run)
            *sends_run += n;
        MSG m;
        if (TakePosted(q, filter, min, max, remove, &m)) {
            if (remove && !PreprocessInput(q, m))
                continue;
            *msg = m;
            // GetMessageTime and GetMessagePos read q.current, so a peek that leaves the message
            // queued must not change it.
            if (remove)
                q.current = m;
            return true;
        }
        if (TakeQuit(q, min, max, remove, &m)) {
            *msg = m;
            return true;
        }
        if (InRange(WM_PAINT, min, max)) {
            // WM_PAINT is made up on the spot from NextPaintWindow, so remove has nothing to take
            // out here; it comes back for as long as that window is reported.
            if (HWND h = NextPaintWindow(q); h && ForWindow(h, filter)) {
                *msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), {}};
                return true;
            }
        }
        if (InRange(WM_TIMER, min, max) && TakeTimer(q, filter, remove, &m)) {
            *msg = m;
            if (remove)
                q.current = m;
            return true;
        }
        return false;
    }
}

}  // namespace

// Returns a reference so the interval can be changed at run time; PumpingWait loads it anew before
// each wait.
std::atomic<uint32_t>& PumpingRecheckMs() {
    static std::atomic<uint32_t> ms{5};
    return ms;
}

// Sleeps for at most limit, or less if a timer falls due sooner. It does not say why it returned,
// so callers must check their condition again.
void WaitForWork(ThreadQueue& q, uint32_t limit) {
    QV_DCHECK_ON_THREAD(q.thread_id);
    const uint32_t timeout = std::min(limit, TimeToNextTimer(q));
    // A scripted step takes the place of the sleep, and the return lets the caller see what the
    // step changed.
    if (auto step = TakeScriptStep()) {
        step();
        return;
    }
    Backend& backend = CurrentBackend();
    if (!backend.PumpsNativeEvents()) {
        q.WaitForWork(timeout);
    } else if (!q.HasWorkNow()) {
        // Reached only if nothing was queued at the check, so work already waiting is not delayed
        // by a native wait.
        backend.PumpNativeEvents(timeout);
    }
}

ThreadQueue::ThreadQueue(DWORD id) : thread_id(id) {}

// The dead check and the push share one lock with AbandonQueue, so nothing can be added after it
// has cleared the queue.
bool ThreadQueue::Post(const MSG& msg) {
    {
        ScopedLock lock(mutex);
        if (dead)
            return false;
        posted.push_back(msg);
    }
    cv.notify_all();
    Wake();
    return true;
}

void ThreadQueue::Wake() {
    // The condition variable reaches only a thread waiting on cv; this hook, when set, is the
    // second way to signal the owner.
    if (wake)
        wake();
}

// HasWork is called with the mutex held; this is the form for callers that do not hold it.
bool ThreadQueue::HasWorkNow() {
    ScopedLock lock(mutex);
    return HasWork();
}

void ThreadQueue::WaitForWork(uint32_t timeout_ms) {
    UniqueLock lock(mutex);
    // Handled apart because 0xFFFFFFFF taken as milliseconds would be a deadline of about 49.7
    // days, not an endless wait.
    if (timeout_ms == kForever) {
        while (!HasWork())
            cv.wait(lock.native());
        return;
    }
    // The deadline is fixed once, so spurious wake-ups do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!HasWork()) {
        if (cv.wait_until(lock.native(), deadline) == std::cv_status::timeout)
            return;
    }
}

ThreadQueue& CurrentQueue() {
    return *CurrentQueueShared();
}

std::shared_ptr<ThreadQueue> CurrentQueueShared() {
    // The first call on a thread creates its queue; until then QueueOfThread finds nothing for it
    // and PostThreadMessage to it fails.
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        // Attached before it is registered, so other threads cannot look the queue up until the
        // backend call has returned.
        CurrentBackend().AttachQueue(*q);
        ScopedLock lock(g_queues_mutex);
        g_queues[q->thread_id] = q;
        t_queue.queue = std::move(q);
    }
    return t_queue.queue;
}

// The returned strong reference keeps the queue object valid even if its thread ends meanwhile;
// Post then sees dead and refuses.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread_id) {
    ScopedLock lock(g_queues_mutex);
    auto it = g_queues.find(thread_id);
    return it == g_queues.end() ? nullptr : it->second.lock();
}

// Handle and procedure are copied first, and w is not touched once the procedure runs, since a
// handler may destroy its own window.
LRESULT CallProc(Window& w, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND hwnd = w.handle;
    WNDPROC proc = w.proc;
    return proc ? proc(hwnd, message, wparam, lparam) : DefWindowProc(hwnd, message, wparam, lparam);
}

int DispatchIncomingSends(ThreadQueue& q) {
    QV_DCHECK_ON_THREAD(q.thread_id);
    for (int n = 0;; ++n) {
        std::shared_ptr<SentMessage> sm;
        {
            ScopedLock lock(q.mutex);
            if (q.sent.empty())
                return n;
            // The entry is removed and the lock dropped before the handler runs, because the
            // handler may post, peek or send through this same queue.
            sm = std::move(q.sent.front());
            q.sent.pop_front();
        }
        LRESULT result = 0;
        // If this thread no longer owns the window the result stays 0, but the send is still
        // completed so its sender wakes.
        if (Window* w = Own(sm->hwnd)) {
            // A depth count, not a flag: a handler can run further sends, and InSendMessage must
            // stay true until the outermost one returns.
            ++q.in_send;
            result = CallProc(*w, sm->message, sm->wparam, sm->lparam);
            --q.in_send;
        }
        Complete(*sm, result);
    }
}

void KillWindowTimers(ThreadQueue& q, HWND hwnd) {
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void AbandonQueue(ThreadQueue& q) {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        ScopedLock lock(q.mutex);
        // Setting dead and taking the list under one lock means a concurrent send either lands in
        // pending and is answered, or sees dead and returns 0.
        q.dead = true;
        pending.swap(q.sent);
        q.posted.clear();
    }
    for (auto& sm : pending)
        Complete(*sm, 0);
}

// Casting through uint32_t stops sign extension: y = -5 becomes 0xFFFFFFFB and leaves the x half
// alone.
void SetCursorPosition(POINT screen) {
    g_cursor.store((static_cast<uint64_t>(static_cast<uint32_t>(screen.x)) << 32) |
                   static_cast<uint32_t>(screen.y));
}

}  // namespace qvp::ui

using namespace qvp::ui;

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The calling thread's own window is called directly, without taking its queue.
    if (Window* w = Own(hwnd))
        return CallProc(*w, message, wparam, lparam);
    auto target = QueueOfWindow(hwnd);
    // A handle that is not Own yet resolves to this thread gets 0 at once; waiting on its own
    // queue could not be answered by another thread.
    if (!target || target->thread_id == GetCurrentThreadId())
        return 0;
    auto me = CurrentQueueShared();
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd, sm->message = message, sm->wparam = wparam, sm->lparam = lparam;
    sm->sender = me;
    {
        qvp::ScopedLock lock(target->mutex);
        if (target->dead)
            return 0;
        target->sent.push_back(sm);
    }
    target->cv.notify_all();
    target->Wake();
    // While blocked, sends to this thread still run, so two threads sending to each other
    // do not deadlock.
    for (;;) {
        {
            // There is no timeout: the wait lasts until the receiver completes the send or
            // AbandonQueue answers it with 0.
            qvp::UniqueLock lock(me->mutex);
            while (!sm->done && me->sent.empty())
                me->cv.wait(lock.native());
            if (sm->done)
                return sm->result;
        }
        // Runs after the lock's scope has closed, because DispatchIncomingSends locks the same
        // mutex itself.
        DispatchIncomingSends(*me);
    }
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // A null window posts to the calling thread's own queue, creating it if needed.
    std::shared_ptr<ThreadQueue> q = hwnd ? QueueOfWindow(hwnd) : CurrentQueueShared();
    if (!q)
        return 0;
    POINT pt;
    GetCursorPos(&pt);
    return q->Post(MSG{hwnd, message, wparam, lparam, GetTickCount(), pt}) ? 1 : 0;
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
    auto q = QueueOfThread(thread_id);
    if (!q)
        return 0;
    POINT pt;
    GetCursorPos(&pt);
    return q->Post(MSG{nullptr, message, wparam, lparam, GetTickCount(), pt}) ? 1 : 0;
}

void PostQuitMessage(int exit_code) {
    ThreadQueue& q = CurrentQueue();
    {
        qvp::ScopedLock lock(q.mutex);
        q.quit = true;
        q.quit_code = exit_code;
    }
    q.cv.notify_all();
    q.Wake();
}

// msg must not be null, as PeekCore writes through it. Only WM_QUIT gives 0, and a filter that
// excludes WM_QUIT keeps it pending.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max) {
    ThreadQueue& q = CurrentQueue();
    while (!PeekCore(msg, hwnd, filter_min, filter_max, true))
        WaitForWork(q, kForever);
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
    MSG m;
    if (!PeekCore(&m, hwnd, filter_min, filter_max, (remove & PM_REMOVE) != 0))
        return 0;
    if (msg)
        *msg = m;
    return 1;
}

// Returns once something happened: a message is waiting, a sent message ran (its handler may
// have changed what the caller waits for), or a scripted step ran.
BOOL WaitMessage() {
    ThreadQueue& q = CurrentQueue();
    MSG m;
    int sends_run = 0;
    // A send that arrived just now is run by the peek; its handler may have ended what the
    // caller waits for, so sleeping would lose that wake-up.
    if (PeekCore(&m, nullptr, 0, 0, false, &sends_run) || sends_run > 0)
        return 1;
    WaitForWork(q, kForever);
    DispatchIncomingSends(q);
    return 1;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg)
        return 0;
    // TakeTimer puts the timer's callback in lParam; such a timer bypasses the window procedure
    // and gets the current tick, not msg->time.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    Window* w = Own(msg->hwnd);
    return w ? CallProc(*w, msg->message, msg->wParam, msg->lParam) : 0;
}

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name)
        return 0;
    qvp::ScopedLock lock(g_registered_mutex);
    auto it = g_registered.find(name);
    if (it != g_registered.end())
        return it->second;
    // The range holds 16384 numbers, 0xC000 to 0xFFFF; after that new names get 0 while known
    // names still resolve.
    if (g_next_registered > kLastRegisteredMessage)
        return 0;
    return g_registered[name] = g_next_registered++;
}

DWORD GetMessageTime() {
    return CurrentQueue().current.time;
}

// Each coordinate is cut to 16 bits, x in the low word, so readers must sign-extend them to
// recover negative positions.
DWORD GetMessagePos() {
    const POINT& pt = CurrentQueue().current.pt;
    return static_cast<DWORD>(MAKELPARAM(pt.x, pt.y));
}

BOOL InSendMessage() {
    return CurrentQueue().in_send > 0 ? 1 : 0;
}

BOOL GetCursorPos(POINT* out) {
    if (!out)
        return 0;
    uint64_t v = g_cursor.load();
    out->x = static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
    out->y = static_cast<int32_t>(static_cast<uint32_t>(v));
    return 1;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
    if (hwnd && !Own(hwnd))
        return 0;
    ThreadQueue& q = CurrentQueue();
    elapse_ms = std::max(elapse_ms, kMinTimerElapse);
    // Without a window, the caller's id counts only if it is non-zero and names an existing
    // windowless timer, which is then replaced; otherwise a new id is handed out.
    if (!hwnd) {
        auto same = std::find_if(q.timers.begin(), q.timers.end(),
                                 [&](const Timer& t) { return !t.hwnd && t.id == id && id != 0; });
        if (same == q.timers.end())
            id = ++q.next_timer_id;
    }
    Timer t{hwnd, id, elapse_ms, GetTickCount() + elapse_ms, proc};
    auto it = std::find_if(q.timers.begin(), q.timers.end(),
                           [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    // Setting an existing timer again replaces period and callback and restarts its countdown.
    if (it != q.timers.end()) {
        *it = t;
    } else {
        q.timers.push_back(t);
    }
    // 0 means failure, so a window timer with id 0 reports 1. It is still stored under 0, and
    // KillTimer needs that 0.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue& q = CurrentQueue();
    auto n = std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return n ? 1 : 0;
}

namespace qvp {

// Returns true when keep_running ended the loop and false when WM_QUIT did. A true from
// pre_translate means the message is used up and is not dispatched.
bool RunModalLoop(const std::function<bool()>& keep_running, const std::function<bool(MSG&)>& pre_translate) {
    // Peek and wait rather than GetMessage: a sent message or a scripted step may end the loop
    // without anything being posted.
    while (keep_running()) {
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // The peek may have run a sent message that ended the loop; waiting now would
            // sleep until something unrelated arrives.
            if (!keep_running())
                break;
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            // The peek has cleared the quit flag, so it is set again for the enclosing loop to end
            // as well.
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        if (pre_translate && pre_translate(m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

bool PumpingWait(const std::function<bool()>& ready, uint32_t timeout_ms) {
    constexpr uint32_t kForever = 0xFFFFFFFF;
    ThreadQueue& q = ui::CurrentQueue();
    uint32_t start = GetTickCount();
    // The time limit is checked only when no message is waiting, so a timeout of 0 still handles
    // what is already queued before giving up.
    for (;;) {
        if (ready())
            return true;
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return ready();
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        // The peek may have run a sent message that made the caller ready.
        if (ready())
            return true;
        uint32_t elapsed = TickElapsed(start, GetTickCount());
        if (timeout_ms != kForever && elapsed >= timeout_ms)
            return false;
        // The check above keeps this from going below zero. With a timeout of 100 and 97 elapsed,
        // 3 ms are left, and the wait uses 3 rather than the default recheck of 5.
        uint32_t left = timeout_ms == kForever ? kForever : timeout_ms - elapsed;
        // Messages and sends wake the wait at once; the recheck is for conditions that change
        // on other threads without telling the queue.
        ui::WaitForWork(q, std::min(left, ui::PumpingRecheckMs().load()));
    }
}

}  // namespace qvp

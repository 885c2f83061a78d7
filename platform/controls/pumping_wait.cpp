// The pumping wait: a watcher thread waits on the objects and wakes this thread's queue with a
// posted WM_NULL; the queue's own wait then sees the flag. The watcher is always cancelled and
// joined before returning, so no object it borrows outlives the call.
#include "platform/controls/pumping_wait.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/window.h"

namespace qvp {

namespace {

struct Watch {
    std::atomic<uint32_t> fired{kWaitTimeout};
    Event cancel{true, false};
};

bool QuitIsQueued() {
    MSG m;
    return PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

}  // namespace

uint32_t MsgWaitForAny(std::span<Event* const> events, std::span<Thread* const> threads, uint32_t timeout_ms,
                       const std::function<bool()>& stop) {
    std::vector<Event*> objects(events.begin(), events.end());
    for (Thread* t : threads) {
        Event* ended = t ? t->ended_event() : nullptr;
        objects.push_back(ended);
    }
    for (Event* e : objects)
        if (!e)
            return kWaitFailed;
    auto watch = std::make_shared<Watch>();
    const size_t count = objects.size();
    objects.push_back(&watch->cancel);
    const uint32_t ui_thread = GetCurrentThreadId();
    std::thread watcher([watch, objects, count, ui_thread] {
        uint32_t r = WaitForAny(objects, INFINITE);
        if (r < count) {
            watch->fired = r;
            PostThreadMessage(ui_thread, WM_NULL, 0, 0);
        }
    });
    bool stopped = false;
    bool ready = PumpingWait(
        [&] {
            if (watch->fired.load() != kWaitTimeout)
                return true;
            stopped = stop && stop();
            return stopped;
        },
        timeout_ms);
    watch->cancel.set();
    watcher.join();
    // A signal consumed by the watcher just before the cancel still counts: it is not lost.
    uint32_t fired = watch->fired.load();
    if (fired != kWaitTimeout)
        return fired;
    if (ready && stopped)
        return kWaitStopped;
    return QuitIsQueued() ? kWaitQuit : kWaitTimeout;
}

}  // namespace qvp

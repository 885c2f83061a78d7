// QV_WaitThreadWithHandleMsg on the platform's pumping wait: the predicate runs before each
// message is taken, so a close or quit message is seen while it is still queued.
#include "util/wait_thread.h"

#include "platform/ui/window.h"

namespace {

constexpr uint32_t kWaitSliceMs = 10;

bool Ended(const qvp::Thread& thread) {
    return thread.exit_code() != qvp::kStillActive;
}

bool CloseOrQuitIsNext() {
    MSG next;
    return PeekMessage(&next, nullptr, 0, 0, PM_NOREMOVE) &&
           (next.message == WM_CLOSE || next.message == WM_QUIT);
}

}  // namespace

int QV_WaitThreadWithHandleMsg(qvp::Thread* thread) {
    if (!thread || thread->id() == 0) {
        return QVWAIT_FAILED;
    }
    bool interrupted = false;
    auto done = [&] {
        if (Ended(*thread)) {
            return true;
        }
        interrupted = CloseOrQuitIsNext();
        return interrupted;
    };
    // A thread's end posts nothing to this queue: waiting in short slices makes sure the end
    // is seen even when no message arrives to wake the wait.
    while (!qvp::PumpingWait(done, kWaitSliceMs)) {
    }
    return interrupted ? QVWAIT_INTERRUPTED : QVWAIT_ENDED;
}

// QV_WaitThreadWithHandleMsg on the platform's pumping wait: the thread's end wakes the wait at
// once, and the stop check runs before each message is taken, so a close or quit message is
// seen while it is still queued.
#include "util/wait_thread.h"

#include "platform/controls/pumping_wait.h"
#include "platform/ui/window.h"

namespace {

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
    qvp::Thread* const threads[] = {thread};
    uint32_t r = qvp::MsgWaitForAny({}, threads, INFINITE, CloseOrQuitIsNext);
    if (r == qvp::kWaitFailed)
        return QVWAIT_FAILED;
    // An end that came with the close or quit message still counts as the end.
    return r == 0 || thread->exit_code() != qvp::kStillActive ? QVWAIT_ENDED : QVWAIT_INTERRUPTED;
}

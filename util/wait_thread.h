// A wait for a worker thread that keeps the calling UI thread's windows alive meanwhile.
#pragma once

#include "platform/sys/thread.h"
#include "util/util_export.h"

enum : int {
    QVWAIT_FAILED = 0,       // nothing to wait for
    QVWAIT_ENDED = 1,        // the thread has ended
    QVWAIT_INTERRUPTED = 2,  // a close or quit message is next in the queue, left there
};

// Dispatches the calling thread's messages until the thread ends or the next message is
// WM_CLOSE or WM_QUIT. UI thread only.
QV_UTIL_API int QV_WaitThreadWithHandleMsg(qvp::Thread* thread);

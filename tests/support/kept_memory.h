// What a test program holds at a moment: the heap's bytes in use (the allocator's own count; the
// sanitizers' count under their builds, where they own the heap) and the platform's drawing
// objects. A test takes it before and after a view's life, with the thread's idle handler run
// between the steps as the program's loop runs it, and compares.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_TEST_SANITIZER_HEAP 1
#endif
#endif
#ifdef QV_TEST_SANITIZER_HEAP
// The sanitizers' runtime answers it (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/afx/win_app.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

namespace qvtest {

// Bytes of the heap in use by the whole process, every thread's arena included.
inline int64_t HeapInUse() {
#ifdef QV_TEST_SANITIZER_HEAP
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The thread's idle time as the program's loop runs it once the queue is empty: the
// application's idle handler to the end (update handlers first, then the temporary wrappers of
// windows and drawing objects freed), or, without an application, what it frees.
inline void RunIdleHandler() {
    if (CWinThread* thread = AfxGetThread()) {
        for (LONG count = 0; thread->OnIdle(count) && count < 16; ++count) {
        }
        return;
    }
    CWnd::DeleteTempMap();
    qvp::DeleteTempGdiWrappers();
}

struct Held {
    int64_t heap = 0;
    qvp::GdiObjectCounts gdi;
};

inline Held HeldNow() {
    return {HeapInUse(), qvp::CountGdiObjects()};
}

inline std::string Describe(const Held& h) {
    char heap[64];
    std::snprintf(heap, sizeof heap, "heap %.1f kB, ", static_cast<double>(h.heap) / 1024.0);
    return heap + qvp::DescribeGdiObjects(h.gdi);
}

}  // namespace qvtest

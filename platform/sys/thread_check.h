// Debug check for calls that belong to one thread (a window queue's owner, objects used on the
// UI thread only). On in debug and sanitizer builds (QV_DCHECK_THREADS); a wrong thread prints
// where and aborts. Release builds compile it away.
#pragma once

#include <cstdint>

#include "platform/sys/platform_export.h"
#include "platform/sys/thread.h"

namespace qvp {

[[noreturn]] QV_PLATFORM_API void ReportWrongThread(const char* file, int line, uint32_t owner,
                                                    uint32_t caller);

}  // namespace qvp

#if defined(QV_DCHECK_THREADS)
#define QV_DCHECK_ON_THREAD(owner_thread_id)                                                   \
    do {                                                                                         \
        const uint32_t qv_owner_ = (owner_thread_id);                                            \
        const uint32_t qv_caller_ = GetCurrentThreadId();                                        \
        if (qv_owner_ != 0 && qv_owner_ != qv_caller_)                                          \
            ::qvp::ReportWrongThread(__FILE__, __LINE__, qv_owner_, qv_caller_);                 \
    } while (0)
#else
#define QV_DCHECK_ON_THREAD(owner_thread_id) ((void)0)
#endif

// A wait of a UI thread that keeps its windows alive: it dispatches sent and posted messages
// while waiting for an event, a thread's end, a quit message or a time-out, as the original
// platform's message-and-object wait does.
#pragma once

#include <functional>
#include <span>

#include "platform/sys/platform_export.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"

namespace qvp {

// WM_QUIT arrived (it is posted again for the outer loop).
constexpr uint32_t kWaitQuit = 0x103;
// `stop` answered true (it is asked before each message is taken).
constexpr uint32_t kWaitStopped = 0x104;

// Index of the first signalled event (auto-reset ones consumed), or events.size() + i for the
// i-th thread that ended; kWaitTimeout, kWaitQuit, kWaitStopped, or kWaitFailed for a null
// entry or a thread not started. Objects must outlive the call.
QV_PLATFORM_API uint32_t MsgWaitForAny(std::span<Event* const> events, std::span<Thread* const> threads,
                                       uint32_t timeout_ms, const std::function<bool()>& stop = {});

}  // namespace qvp

// The process-wide first-in, first-out queue of data events: the market-data and news threads
// send, the UI thread reads. Init and destroy are serialised by the caller (no sender or reader
// may run during destroy); send, read and clear are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/event_base.h"
#include "base/ref_ptr.h"
#include "base/core_export.h"

// Above this many queued events a send first drops one (see QvSendEvent).
inline constexpr int32_t kEventQueueLimit = 131072;

// Creates the queue when none exists; true when one exists afterwards.
QV_CORE_API bool QvInitEventQueue();
// Removes every event and deletes the queue.
QV_CORE_API void QvDestroyEventQueue();
// Removes every event; false when there is no queue.
QV_CORE_API bool QvClearEvents();
// Appends a reference to event; false when there is no queue. A full queue drops its oldest
// quote event (new record, new ticks), else its oldest other event, and never a session or
// market-status event: with only those queued, an incoming droppable event is dropped itself
// and an unsheddable one is kept beyond the limit. Drops are counted and logged at once, then
// at most once a second with the count since the last line.
QV_CORE_API bool QvSendEvent(const qvb::ref_ptr<CEventBase>& event);
// Moves the oldest event into out; false (out unchanged) when there is no queue or it is empty.
QV_CORE_API bool QvReadEvent(qvb::ref_ptr<CEventBase>& out);
// Appends up to max of the oldest events to out, in send order, under one hold of the lock (a
// reader at market rate pays for the lock once a batch, not once an event); answers how many.
QV_CORE_API size_t QvReadEvents(std::vector<qvb::ref_ptr<CEventBase>>& out, size_t max);
// Events dropped for the limit since the queue was created (0 without a queue).
QV_CORE_API uint64_t QvDroppedEventCount();

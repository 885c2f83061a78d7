// DM_ exports of the traffic monitor: while monitoring is on, a copy of every message the module
// sends or receives (session messages aside) waits in a ring of 8000 slots for a monitor window,
// and simulated packets are handed to the received-message dispatch as if the server had sent
// them. Any thread; none raises an exception.
#pragma once

#include "feed/feed_export.h"
#include "feed/session/messages/packet_data.h"

QV_FEED_API bool DM_bIsMonitorEnabled();
// Switching either way empties both rings; switching on starts the monitor thread (false, still
// off, when it cannot start). The current state asked for again: true, nothing else.
QV_FEED_API bool DM_bSetMonitorEnabled(bool on);
// The oldest copied message; false when off or none waits. Each call counts as a read: a ring
// nobody reads for more than 40 s is emptied.
QV_FEED_API bool DM_bPopMonitorMessage(STPacketData& out);
// Queues a packet for the dispatch and wakes the monitor thread. False while monitoring is off and
// for a session message (group 0x01), which could change the real connection.
QV_FEED_API bool DM_bPushSimulationMessage(const STPacketData& packet);
// True while monitoring is on and 7999 simulated packets wait.
QV_FEED_API bool DM_bIsSimulationQueueFull();

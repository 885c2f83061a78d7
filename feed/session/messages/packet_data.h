// STPacketData: one message as it travelled, header fields and payload; what the traffic monitor
// keeps of every message and replays as a simulated packet.
#pragma once

#include "base/bbdata.h"
#include "base/spacket.h"

// A received message keeps its compressed bytes and its uncompressed length. The payload block
// is shared.
struct STPacketData {
    STPacketInfo info;
    qvb::bbdata_t payload;
};

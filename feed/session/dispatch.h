// The received-message dispatch: inflates a message, builds the message object its function
// number names, parses it and hands it to the session, the data module or the news module.
// Stateless; runs on the client-data thread and the monitor thread.
#pragma once

#include "base/bbdata.h"
#include "base/spacket.h"
#include "base/symbol_info.h"

// True when the message was handled and its handler answered below 100, or the news module
// took it. Undecodable, unparsable and unknown messages are dropped (false).
bool bDispatchPacket(const STConnInfo& conn, const STPacketInfo& info, qvb::bbdata_t& payload);

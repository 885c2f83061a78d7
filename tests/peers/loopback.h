// Loopback sockets the test peers and transport tests share: a listener on an ephemeral port,
// and an address nothing listens on.
#pragma once

#include <cstdint>
#include <string>

namespace qvtest {

// A socket listening on 127.0.0.1 at an ephemeral port, or -1 (nothing left open) on failure.
int ListenLoopback(uint16_t& port);

// "127.0.0.1:port" of a port that was free a moment ago: connecting to it is refused.
std::string DeadLoopbackAddress();

}  // namespace qvtest

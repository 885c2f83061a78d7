// The file-download client's settings: Sys/QVSock.ini [QVDownloadUrl] (base address, client key,
// CA file, size bounds, idle time-out) and [PROXY]. Read at each logon; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/http_client.h"

namespace qvfetch {

struct ReplyLimits {
    size_t line = 64u << 10;          // one reply line
    size_t list = 16u << 20;          // a whole file list
    size_t body = 256u << 20;         // a body kept in memory (ranged or compressed)
    size_t inflated = 1u << 30;       // what a compressed body may announce
};

struct FetchSettings {
    std::string base;  // the base address, ending in '/' unless empty
    uint8_t client_key[8] = {};
    ReplyLimits limits;
    qvp::HttpSessionOptions session;
};

// The shared 8-byte key that deciphers the session key, unless CLIENTKEY gives 16 hex digits.
void DefaultClientKey(uint8_t key[8]);
// False, key unchanged, unless hex is exactly 16 hex digits.
bool ParseClientKey(const std::string& hex, uint8_t key[8]);

FetchSettings ReadFetchSettings();

}  // namespace qvfetch

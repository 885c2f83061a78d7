// A host of the market-data library as the main program is one: linked against libQVFeed.so
// alone (none of its objects), with an install root whose QVSOCK.INI names the quote-server
// peer and carries the logon keys the peer is started with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/des.h"
#include "feed/dm_api.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"

namespace exporttest {

// Keys of the test's own choosing, given to both sides.
inline qvtest::QuoteSimKeys Keys() {
    qvtest::QuoteSimKeys k{};
    const uint8_t bytes[4][8] = {{1, 2, 3, 4, 5, 6, 7, 8},
                                 {9, 10, 11, 12, 13, 14, 15, 16},
                                 {17, 18, 19, 20, 21, 22, 23, 24},
                                 {25, 26, 27, 28, 29, 30, 31, 32}};
    std::memcpy(k.request_key, bytes[0], 8);
    std::memcpy(k.request_iv, bytes[1], 8);
    std::memcpy(k.reply_key, bytes[2], 8);
    std::memcpy(k.reply_seed, bytes[3], 8);
    k.fold_multiplier = qvb::kStrToKeyMultiplier;
    k.fold_addend = qvb::kStrToKeyAddend;
    return k;
}

inline std::string Hex8(const uint8_t (&b)[8]) {
    return qvtest::QuoteSim::Hex(std::string(reinterpret_cast<const char*>(b), 8));
}

// QVSOCK.INI for the peer's login server and the keys above.
inline std::string SockIni(const qvtest::QuoteSim& sim) {
    const qvtest::QuoteSimKeys k = Keys();
    return "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" + std::to_string(sim.LoginPort()) +
           "\n[LOGON]\nREQUEST_KEY=" + Hex8(k.request_key) + "\nREQUEST_IV=" + Hex8(k.request_iv) +
           "\nREPLY_KEY=" + Hex8(k.reply_key) + "\nREPLY_IV_SEED=" + Hex8(k.reply_seed) + "\n";
}

// The next event of one of the types, through the library's queue export, or null.
inline qvb::ref_ptr<CEventBase> NextEvent(const std::vector<int32_t>& types, uint32_t ms = 15000) {
    const uint32_t start = GetTickCount();
    while (GetTickCount() - start < ms) {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e)) {
            for (int32_t t : types) {
                if (e->type_code == t) {
                    return e;
                }
            }
        }
        Sleep(5);
    }
    return qvb::ref_ptr<CEventBase>();
}

}  // namespace exporttest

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
    return qvtest::CountingKeys(1);
}

// QVSOCK.INI for the peer's login server and the keys above.
inline std::string SockIni(const qvtest::QuoteSim& sim) {
    return "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" + std::to_string(sim.LoginPort()) +
           "\n" + qvtest::LogonIniSection(Keys());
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

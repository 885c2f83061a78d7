// The data module over a logon session to the quote-server peer on loopback: a throw-away install
// root with two markets whose QVSOCK.INI names the peer, the module initialised on it, and the
// helpers the tests share to go online, wait for events and read what the peer received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "feed/session/data_module.h"
#include "feed/tests/session_fixture.h"
#include "tests/support/install_tree.h"

namespace feedtest {

class DataModulePeerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t id : {0x21, 0x22}) {
            tree_.write_market(qvtest::TwoPeriodMarket(id));
        }
        start_module("[CONFIG]\nSERVICE=21,22\n[LOG]\nLOGLEVEL=5\n");
    }
    void TearDown() override {
        // The session first: its threads post events into the queue the module destroys.
        NM_CloseNetPlatform();
        DM_bUninitialize();
        NM_SetConnected(false);
        sim_.Stop();
    }

    // With the markets written: QVDM.INI, the peer started and named in QVSOCK.INI, the module
    // initialised. Callers that go on after it check HasFatalFailure().
    void start_module(const std::string& qvdm) {
        tree_.write(tree_.sys("QVDM.INI"), qvdm);
        QvInitEventQueue();
        QvClearEvents();
        NM_SetConnected(false);
        ASSERT_TRUE(sim_.Start(sim_keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" +
                                                 std::to_string(sim_.LoginPort()) + "\n");
        ASSERT_TRUE(DM_bInitialize());
    }

    // The next event of one of the types; others are kept in skipped_.
    qvb::ref_ptr<CEventBase> next_event(std::vector<int32_t> types, uint32_t ms = 15000) {
        qvb::ref_ptr<CEventBase> found;
        wait_for(
            [&] {
                qvb::ref_ptr<CEventBase> e;
                while (QvReadEvent(e)) {
                    for (int32_t t : types) {
                        if (e->type_code == t) {
                            found = e;
                            return true;
                        }
                    }
                    skipped_.push_back(e);
                }
                return false;
            },
            ms);
        return found;
    }

    void go_online() {
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->type_code, QVEV_LOGON_RECOVERY);
        ASSERT_TRUE(DM_bIsConnect());
    }

    // Returns once the peer has read everything sent before: a keep-alive sent now arrives after it.
    void flush() {
        const size_t before = sim_.Requests().size();
        ASSERT_TRUE(NM_SendAliveRequest());
        ASSERT_TRUE(wait_for([&] {
            const std::vector<qvtest::QuoteSimRequest> all = sim_.Requests();
            for (size_t i = before; i < all.size(); ++i) {
                if (all[i].function_no == 0x144) {
                    return true;
                }
            }
            return false;
        }));
    }

    std::vector<qvtest::QuoteSimRequest> of_function(uint16_t fn) {
        std::vector<qvtest::QuoteSimRequest> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            if (r.function_no == fn) {
                out.push_back(r);
            }
        }
        return out;
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    std::vector<qvb::ref_ptr<CEventBase>> skipped_;
};

}  // namespace feedtest

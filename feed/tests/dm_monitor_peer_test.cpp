// The traffic monitor: its rings, the switch, simulated packets replayed through the dispatch on
// the monitor thread (all of them, past one wake's share), the purge of an unread ring on the test
// clock, and copies of what the module sends and receives from the quote peer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "feed/dm_monitor_api.h"
#include "feed/dm_signal_api.h"
#include "feed/session/dm_monitor.h"
#include "feed/session/messages/inflate_limit.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_rank.h"
#include "feed/tests/intraday_peer_fixture.h"
#include "platform/sys/tick.h"

namespace {

// Except for the ring test, which works on a CMonitorRing of its own, the tests go through the
// module's exports. A pushed packet waits in the simulation ring until the monitor thread takes it
// and dispatches it to the stores, which post their events; a copy lands in the monitor ring,
// where DM_bPopMonitorMessage reads it. The monitor must be on before a push is accepted. Because
// the thread runs on its own, the tests wait for an event or a ring count before they check a
// result.
constexpr uint8_t kMqMarket = feedtest::kIntradayMarket;

// Fills in the header only and leaves the payload empty. The tests tell packets apart by tx_seq.
STPacketData mq_packet(uint16_t function_no, uint32_t seq) {
    STPacketData p;
    p.info.function_no = function_no;
    p.info.tx_seq = seq;
    p.info.service_id = kMqMarket;
    p.info.symbol_id = "^SIM";
    return p;
}

// A rank broadcast of one row naming symbol, as the server would send it.
STPacketData mq_rank_broadcast(const std::string& id, const std::string& symbol, uint32_t seq) {
    // The sequence number given here comes out again as tx_seq of the packet header, which is how
    // a copy is matched to its push.
    CRankDataBroadcast message(seq, CSymbolInfo(kMqMarket, id));
    _tag_RankData row{};
    row.service_id = kMqMarket;
    // string::copy writes no terminating zero; the zeroed row supplies it for a symbol shorter
    // than the field.
    symbol.copy(row.symbol_id, sizeof row.symbol_id);
    message.records.push_back(row);
    STPacketData p;
    message.GetPacketInfo(p.info);
    message.vCombine(p.payload);
    return p;
}

TEST(MonitorRing, KeepsTheNewest7999AndIsFullAt7999) {
    CMonitorRing ring;
    // Sequence numbers 0 to 7997 go in, one packet short of full.
    for (uint32_t i = 0; i < 7998; ++i) {
        ring.push(mq_packet(0x2040, i));
    }
    EXPECT_FALSE(ring.full());
    ring.push(mq_packet(0x2040, 7998));
    EXPECT_TRUE(ring.full());
    EXPECT_EQ(ring.size(), 7999);
    // The 8000th push overwrites the oldest packet, number 0, so the count stays and the next pop
    // gives number 1.
    ring.push(mq_packet(0x2040, 7999));
    EXPECT_EQ(ring.size(), 7999) << "one slot always stays free";
    STPacketData out;
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out.info.tx_seq, 1u) << "the first one pushed is gone";
    // Across the wrap the order holds.
    for (uint32_t i = 8000; i < 8010; ++i) {
        // After the pop 7998 packets remain, 2 to 7999. The first of these ten pushes fills the
        // ring again and the other nine each drop the oldest, which leaves 11 to 8009, again 7999
        // packets.
        ring.push(mq_packet(0x2040, i));
    }
    // Zero is a valid start for the strict comparison, since the lowest number left is 11.
    uint32_t last = 0;
    int popped = 0;
    while (ring.pop(out)) {
        EXPECT_GT(out.info.tx_seq, last);
        last = out.info.tx_seq;
        ++popped;
    }
    EXPECT_EQ(last, 8009u);
    EXPECT_EQ(popped, 7999);
    // One packet is put in first so that clear() has something to remove.
    ring.push(mq_packet(0x2040, 1));
    ring.clear();
    EXPECT_FALSE(ring.pop(out));
    EXPECT_EQ(ring.size(), 0);
}

class MonitorPeer : public feedtest::IntradayPeerFixture {
protected:
    // The switch goes off before the base fixture takes its parts down. This also runs after the
    // test that has already ended the module.
    void TearDown() override {
        DM_bSetMonitorEnabled(false);
        feedtest::IntradayPeerFixture::TearDown();
    }
    // Popping removes the copies, so a second call returns only what arrived since the first.
    std::vector<STPacketData> pop_all() {
        std::vector<STPacketData> out;
        STPacketData p;
        while (DM_bPopMonitorMessage(p)) {
            out.push_back(p);
        }
        return out;
    }
};

TEST_F(MonitorPeer, SwitchingEmptiesBothRingsAndRefusesWhatMustNotBeSimulated) {
    EXPECT_FALSE(DM_bIsMonitorEnabled());
    // This same kind of packet is accepted further down, so the refusal here comes from the switch
    // alone.
    EXPECT_FALSE(DM_bPushSimulationMessage(mq_rank_broadcast("^SIM", "600001", 1))) << "off";
    EXPECT_FALSE(DM_bIsSimulationQueueFull());
    STPacketData out;
    EXPECT_FALSE(DM_bPopMonitorMessage(out));

    ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    EXPECT_TRUE(DM_bIsMonitorEnabled());
    // Session messages: a forged logon reply or keep-alive answer must not reach the connection.
    for (uint16_t fn : {0x0141, 0x0145, 0x0151, 0x01FF}) {
        // All four numbers have the high byte 0x01, as in 0x0141 >> 8 == 0x01, the range that the
        // copy test also expects to be missing from the monitor ring.
        EXPECT_FALSE(DM_bPushSimulationMessage(mq_packet(fn, 1))) << std::hex << fn;
    }
    ASSERT_TRUE(DM_bPushSimulationMessage(mq_rank_broadcast("^SIM", "600001", 1)));
    ASSERT_TRUE(next_event({QVEV_NEW_RANK_DATA}));
    // The event and the copy are awaited separately, so the test does not depend on which of them
    // comes first.
    ASSERT_TRUE(feedtest::wait_for([] { return DMMonitorQueue().MonitorCount() == 1; }));
    EXPECT_TRUE(DM_bSetMonitorEnabled(true)) << "on again: nothing changes";
    EXPECT_EQ(DMMonitorQueue().MonitorCount(), 1);
    // One copy is still unread at this point. The pop after switching on again shows that it was
    // discarded, not just hidden while the monitor was off.
    EXPECT_TRUE(DM_bSetMonitorEnabled(false));
    EXPECT_FALSE(DM_bPopMonitorMessage(out));
    ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    EXPECT_FALSE(DM_bPopMonitorMessage(out)) << "off and on empties the ring";

    DM_bUninitialize();
    EXPECT_FALSE(DM_bIsMonitorEnabled()) << "the module's end switches the monitor off";
}

TEST_F(MonitorPeer, EverySimulatedPacketIsReplayedInOrderAndCopied) {
    ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    constexpr int kPackets = 150;
    for (int i = 0; i < kPackets; ++i) {
        // Packets carry the numbers 1 to 150 and the symbols S0 to S149, so both the order and a
        // loss can be seen.
        ASSERT_TRUE(DM_bPushSimulationMessage(mq_rank_broadcast("^SIM", "S" + std::to_string(i), i + 1)));
    }
    int events = 0;
    // The count is tested first, so no wait follows the last event. A missing event ends the loop
    // at its time-out and the check below shows how many came.
    while (events < kPackets && next_event({QVEV_NEW_RANK_DATA}, 5000)) {
        ++events;
    }
    EXPECT_EQ(events, kPackets) << "the packets past one wake's hundred are replayed as well";
    std::vector<_tag_RankData> rows;
    // Each broadcast replaces the whole list, so the single row left belongs to the packet
    // dispatched last.
    ASSERT_EQ(DM_GetRankData(rows, kMqMarket, "^SIM", false), DM_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].symbol_id, "S149") << "replayed in the order pushed";
    const std::vector<STPacketData> copies = pop_all();
    ASSERT_EQ(copies.size(), static_cast<size_t>(kPackets));
    for (int i = 0; i < kPackets; ++i) {
        EXPECT_EQ(copies[i].info.tx_seq, static_cast<uint32_t>(i + 1));
    }
}

// The rank lock holds the monitor thread back while the ring fills. Once it is released, 7999
// packets make 79 full shares of 100 and one of 99, all to be worked off with no new push to wake
// the thread.
TEST_F(MonitorPeer, SimulationQueueIsFullAt7999AndABacklogIsWorkedOffWithoutFurtherPushes) {
    ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    std::vector<_tag_RankData> rows;
    // This read makes the ^SIM store before the lock is taken.
    ASSERT_EQ(DM_GetRankData(rows, kMqMarket, "^SIM", false), DM_OK);
    {
        // The monitor thread stops inside the first packet's rank store while the test holds
        // the rank lock, so the rest wait in the ring.
        qvb::ScopedLock hold(CDMRank::Lock());
        ASSERT_TRUE(DM_bPushSimulationMessage(mq_rank_broadcast("^SIM", "first", 1)));
        // The first packet must have left the ring before the others are counted, or the ring
        // would be full one push too early.
        ASSERT_TRUE(feedtest::wait_for([] { return DMMonitorQueue().SimulationCount() == 0; }));
        // These are numbers 2 to 7999 with the symbols S0 to S7997; the push after the loop adds
        // S7998 as the 7999th waiting packet.
        for (uint32_t i = 0; i < 7998; ++i) {
            ASSERT_TRUE(DM_bPushSimulationMessage(mq_rank_broadcast("^SIM", "S" + std::to_string(i), i + 2)));
        }
        EXPECT_FALSE(DM_bIsSimulationQueueFull());
        ASSERT_TRUE(DM_bPushSimulationMessage(mq_rank_broadcast("^SIM", "S7998", 8000)));
        EXPECT_TRUE(DM_bIsSimulationQueueFull()) << "7999 packets wait";
        EXPECT_EQ(DMMonitorQueue().SimulationCount(), 7999);
    }
    // One wake's share is 100; the rest must not wait for pushes that never come.
    EXPECT_TRUE(feedtest::wait_for([] { return DMMonitorQueue().SimulationCount() == 0; }, 20000));
    EXPECT_FALSE(DM_bIsSimulationQueueFull());
    // The ring is empty once the last packet is taken, a moment before its rank is stored.
    EXPECT_TRUE(feedtest::wait_for([&] {
        return DM_GetRankData(rows, kMqMarket, "^SIM", false) == DM_OK && rows.size() == 1 &&
               std::string(rows[0].symbol_id) == "S7998";
    }));
    ASSERT_EQ(DM_GetRankData(rows, kMqMarket, "^SIM", false), DM_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].symbol_id, "S7998");
}

TEST_F(MonitorPeer, AnUnreadRingIsEmptiedAfter40SecondsAndAPollingReaderKeepsIt) {
    // The clock is in place before the monitor is switched on, so the ring's times are taken from
    // it.
    qvp::TestClock clock(1000);
    ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    for (uint32_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(DM_bPushSimulationMessage(mq_packet(0x7701, i)));
    }
    ASSERT_TRUE(feedtest::wait_for([] { return DMMonitorQueue().MonitorCount() == 3; }));
    clock.advance(30000);
    STPacketData out;
    // This pop at 31000 counts as a read. At 61000 the ring is 60 s old but was read 30 s ago, so
    // its two remaining packets stay.
    ASSERT_TRUE(DM_bPopMonitorMessage(out));
    clock.advance(30000);
    // A purge pass, this one or the thread's, keeps a ring read 30 s ago.
    DMMonitorQueue().vPurgeUnread();
    EXPECT_EQ(DMMonitorQueue().MonitorCount(), 2);
    // The clock now stands at 71001, 40001 ms after the last read and just past the limit. The
    // test calls no purge itself this time; the thread has to do it.
    clock.advance(10001);
    EXPECT_TRUE(feedtest::wait_for([] { return DMMonitorQueue().MonitorCount() == 0; }, 6000))
        << "unread for more than 40 s: emptied at the next time-out";
}

TEST_F(MonitorPeer, CopiesWhatIsSentAndWhatIsReceivedWithItsCompressedPayload) {
    go_online();
    ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    std::vector<_tag_RankData> rows;
    // The read succeeds at once with what the store has, and its last argument makes it send a
    // request, which is the outgoing message looked for below.
    ASSERT_EQ(DM_GetRankData(rows, kMqMarket, "^RANK", true), DM_OK);
    flush();

    CRankDataResponse response(0, CSymbolInfo(kMqMarket, "^RANK"));
    // 200 equal rows compress well, so the travelling payload is sure to be shorter than the body.
    for (int i = 0; i < 200; ++i) {
        _tag_RankData row{};
        row.service_id = kMqMarket;
        std::string("600001").copy(row.symbol_id, sizeof row.symbol_id);
        response.records.push_back(row);
    }
    const std::string body = feedtest::IntradayBody(response);
    ASSERT_TRUE(sim_.Send(CRankDataResponse::FUNCID, kMqMarket, "^RANK", body, true));
    ASSERT_TRUE(next_event({QVEV_RANK_DATA_RECOVERY}));

    const std::vector<STPacketData> copies = pop_all();
    // The checks inside the loop run only for copies that are there; these flags make the test
    // fail when either direction was not copied.
    bool saw_request = false;
    bool saw_response = false;
    for (const STPacketData& c : copies) {
        EXPECT_NE(c.info.function_no >> 8, 0x01) << "no session message is copied";
        if (c.info.function_no == CRankDataRequest::FUNCID) {
            saw_request = true;
            EXPECT_EQ(c.info.symbol_id, "^RANK");
        }
        if (c.info.function_no == CRankDataResponse::FUNCID) {
            saw_response = true;
            EXPECT_EQ(c.info.uncompressed_len, body.size());
            EXPECT_LT(c.payload.get_len(), body.size()) << "the payload as it travelled, compressed";
            qvb::bbdata_t inflated;
            // The header's uncompressed length is what a reader needs to unpack the copy, so the
            // copy has to keep it along with the payload.
            ASSERT_TRUE(NM_bInflate(c.payload.get_ptr(), c.payload.get_len(), c.info.uncompressed_len, inflated));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflated.get_ptr()), inflated.get_len()), body);
        }
    }
    EXPECT_TRUE(saw_request);
    EXPECT_TRUE(saw_response);
}

}  // namespace

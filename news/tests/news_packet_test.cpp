// The news packet shared by the market-data and news modules, and the four news events.
#include <gtest/gtest.h>

#include <cstring>

#include "base/event_queue.h"
#include "base/news_events.h"
#include "base/news_packet.h"
#include "tests/support/record_sets.h"

namespace {

// Builds a new packet on each call. The header and connection numbers differ from one another, so
// a copy that swaps or drops a field shows up in same_header.
CNewsPacket sample() {
    STPacketInfo info;
    info.function_no = 0x3004;
    info.tx_seq = 11;
    info.uncompressed_len = 40;
    info.logon_id = 12;
    info.service_id = 0x21;
    info.symbol_id = "^HEADLINE";
    const char text[] = "story";
    // Length 5 leaves out the terminating zero, so the tests compare five bytes with memcmp. The
    // array is gone once this returns, and the later reads rely on the block holding its own
    // bytes.
    return CNewsPacket(STConnInfo{3, 4}, info, qvb::bbdata_t(text, 5));
}

// Leaves the payload out; the tests check it by block address or by bytes. EXPECT instead of
// ASSERT lets one call report each field that differs.
void same_header(const CNewsPacket& a, const CNewsPacket& b) {
    EXPECT_EQ(a.connection.service_id, b.connection.service_id);
    EXPECT_EQ(a.connection.conn_id, b.connection.conn_id);
    EXPECT_EQ(a.header.function_no, b.header.function_no);
    EXPECT_EQ(a.header.tx_seq, b.header.tx_seq);
    EXPECT_EQ(a.header.uncompressed_len, b.header.uncompressed_len);
    EXPECT_EQ(a.header.logon_id, b.header.logon_id);
    EXPECT_EQ(a.header.service_id, b.header.service_id);
    EXPECT_EQ(a.header.symbol_id, b.header.symbol_id);
}

TEST(NewsPacket, CopiesTakeTheHeaderAndShareThePayload) {
    const CNewsPacket original = sample();
    const CNewsPacket copy(original);
    same_header(original, copy);
    EXPECT_EQ(copy.payload.get_ptr(), original.payload.get_ptr())
        << "the payload block is shared, not copied";

    // Built empty and assigned afterwards, so this takes another path than the copy constructor
    // above.
    CNewsPacketEx queued;
    queued = original;
    same_header(original, queued);
    EXPECT_EQ(queued.payload.get_ptr(), original.payload.get_ptr());

    // A change through one handle is seen by all: the block is one.
    original.payload.get_ptr()[0] = 'S';
    EXPECT_EQ(copy.payload.get_ptr()[0], 'S');
}

TEST(NewsPacket, AssignmentToItselfChangesNothing) {
    CNewsPacket p = sample();
    const uint8_t* block = p.payload.get_ptr();
    // Going through a reference keeps compilers from warning about a plain self-assignment. An
    // operator that let go of its own block before taking the source's would lose the payload
    // here.
    CNewsPacket& alias = p;
    p = alias;
    same_header(sample(), p);
    EXPECT_EQ(p.payload.get_ptr(), block);
    EXPECT_EQ(0, std::memcmp(p.payload.get_ptr(), "story", 5));
}

TEST(NewsPacket, ThePayloadOutlivesThePacketItCameIn) {
    CNewsPacketEx kept;
    {
        // The inner scope ends the received packet before the checks, so only the share held by
        // kept can keep the block alive.
        const CNewsPacket received = sample();
        kept = CNewsPacketEx(received);
    }
    // Fatal on purpose: memcmp below reads five bytes and must not run on a shorter block.
    ASSERT_EQ(kept.payload.get_len(), 5u);
    EXPECT_EQ(0, std::memcmp(kept.payload.get_ptr(), "story", 5));
}

class NewsEvents : public ::testing::Test {
protected:
    // Each test gets a queue of its own, and a failure here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(QvInitEventQueue()); }
    void TearDown() override { QvDestroyEventQueue(); }
};

TEST_F(NewsEvents, EachEventComesOutOfTheQueueWithItsCodeAndFields) {
    const qvb::recordset list = testsets::make({{1, 4}, {2, 4}}, {"u32:20240105 u32:1"});
    auto* headline = new CNewHeadLineEvent;
    headline->date = 20240105;
    headline->category_id = 3;
    headline->business_code = 4;
    headline->symbol = CSymbolInfo(1, "600000");
    headline->headlines = list;
    auto* recovery = new CHeadLineRecovryEvent;
    recovery->category_id = 0xFFFF;
    recovery->headlines = list;
    auto* story = new CNewNewsStoryEvent;
    story->date = 20240105;
    story->sequence = 70000;
    story->text = "text";
    auto* story_recovery = new CNewsStoryRecovryEvent;
    story_recovery->text = "again";
    // The casts give the braced list one element type; four different pointer types would not
    // compile.
    for (CEventBase* e : {static_cast<CEventBase*>(headline), static_cast<CEventBase*>(recovery),
                          static_cast<CEventBase*>(story), static_cast<CEventBase*>(story_recovery)}) {
        // A new event carries service id 0 until the sender sets it, which has to happen before it
        // is queued.
        EXPECT_EQ(e->service_id, 0);
        e->service_id = 0x21;
        ASSERT_TRUE(QvSendEvent(qvb::ref_ptr<CEventBase>(e)));
    }

    qvb::ref_ptr<CEventBase> e;
    ASSERT_TRUE(QvReadEvent(e));
    EXPECT_EQ(e->type_code, 4096);
    EXPECT_EQ(e->service_id, 0x21);
    // Points into the event that e holds, so its fields are read before the next QvReadEvent
    // replaces e.
    const auto* h = dynamic_cast<const CNewHeadLineEvent*>(e.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->date, 20240105u);
    EXPECT_EQ(h->category_id, 3);
    EXPECT_EQ(h->business_code, 4);
    EXPECT_EQ(h->symbol, CSymbolInfo(1, "600000"));
    testsets::expect_same(list, h->headlines, "headlines");

    ASSERT_TRUE(QvReadEvent(e));
    EXPECT_EQ(e->type_code, 4097);
    const auto* r = dynamic_cast<const CHeadLineRecovryEvent*>(e.get());
    ASSERT_NE(r, nullptr);
    // A signed 16-bit field would give -1 here.
    EXPECT_EQ(r->category_id, 0xFFFF);
    testsets::expect_same(list, r->headlines, "recovered headlines");

    ASSERT_TRUE(QvReadEvent(e));
    EXPECT_EQ(e->type_code, 4098);
    const auto* s = dynamic_cast<const CNewNewsStoryEvent*>(e.get());
    ASSERT_NE(s, nullptr);
    // 70000 does not fit 16 bits; a narrower field would give 4464.
    EXPECT_EQ(s->sequence, 70000u);
    EXPECT_EQ(s->text, "text");

    ASSERT_TRUE(QvReadEvent(e));
    EXPECT_EQ(e->type_code, 4099);
    const auto* sr = dynamic_cast<const CNewsStoryRecovryEvent*>(e.get());
    ASSERT_NE(sr, nullptr);
    // The date was not set on this event, so it must start at 0.
    EXPECT_EQ(sr->date, 0u);
    EXPECT_EQ(sr->text, "again");
}

}  // namespace

// Routing of received messages, the client-data thread's batches and news pump, and whole
// messages arriving from the quote-server peer.
#include <gtest/gtest.h>
#include <zlib.h>

#include "feed/session/dispatch.h"
#include "feed/session/messages/inflate_limit.h"
#include "feed/session/net_channels.h"
#include "feed/tests/main_log_fixture.h"
#include "feed/tests/session_fixture.h"
#include "news/news_bodies.h"
#include "tests/support/install_tree.h"
#include "tests/support/record_sets.h"

namespace {

using feedtest::RecordingLinks;
using feedtest::SessionTest;

// Packs a default-built message with its own vCombine, so the bytes follow the class's layout
// without being spelled out here. Types whose reader insists on a record set go through
// body_with_records instead.
template <class T>
qvb::bbdata_t body_of() {
    T message;
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return payload;
}

// One record of one price field: a body both one-record broadcasts read.
qvb::bbdata_t one_price_record() {
    // The bytes contain zeros, so the length must come from the array and not from strlen. sizeof
    // counts 11 with the terminator the literal adds, and taking one off leaves the 10 bytes of
    // the body.
    static const char bytes[] = "\x01\x01\x00\x7D\x00\x04\x63\x00\x00\x00";
    return qvb::bbdata_t(bytes, sizeof bytes - 1);
}

// A response whose record set has a field table and no records, as its reader requires.
template <class T>
qvb::bbdata_t body_with_records() {
    T message;
    message.records = testsets::make({{125, 4}}, {});
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return payload;
}

// The text sets the size of the body, so a caller picks a short one for a plain message or a long
// one to make the message span several frames.
qvb::bbdata_t status_body(const std::string& text) {
    CMarketStatusBroadcast message;
    CMarketStatus status;
    status.status_text = text;
    status.market_date = qvb::xdate(20260105);
    status.state = 1;
    message.SetMarketStatus(status);
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return payload;
}

// compressBound gives the largest size the packed data can need, so the buffer is made that big
// first. compress2 then overwrites n with the length it really used, and the resize cuts the
// unused tail, which would otherwise be sent as part of the payload.
std::string packed(const qvb::bbdata_t& data) {
    uLongf n = compressBound(data.get_len());
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, data.get_ptr(), data.get_len(), 6), Z_OK);
    out.resize(n);
    return out;
}

// Calls bDispatchPacket directly, with no session and no thread, so each result can be checked as
// soon as the call returns. links_ takes the data module's place and records which handlers ran
// and for which symbol.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { NM_SetDataModuleLinks(&links_); }
    // The registered pointer leads to a member of this fixture, so it is taken back before the
    // fixture is destroyed.
    void TearDown() override { NM_SetDataModuleLinks(nullptr); }

    // A payload sent as it is leaves uncompressed at 0. A compressed one gives the length it
    // announces, which a test may set wrong on purpose. The symbol is fixed, so the tests can
    // compare it with what the links recorded.
    bool dispatch(uint16_t fn, qvb::bbdata_t payload, uint32_t uncompressed = 0) {
        STPacketInfo info;
        info.function_no = fn;
        info.tx_seq = 9;
        info.uncompressed_len = uncompressed;
        info.service_id = 0x21;
        info.symbol_id = "600000";
        return bDispatchPacket(STConnInfo{}, info, payload);
    }

    const qvtest::InstallTree tree_;  // bodies that are dropped are logged
    RecordingLinks links_;
};

// Which messages reach the data module, and what the dispatch answers for each group. Routes
// to the news module answer the news module's acceptance, which is true.
TEST_F(Dispatch, RoutesByGroupAndFunctionNumber) {
    // The two answers are kept apart because neither follows from the other: 0x2F10 never reaches
    // the data module and still gives true.
    struct Case {
        uint16_t fn;
        qvb::bbdata_t payload;
        bool data_module;
        bool result;
    };
    const Case cases[] = {
        {0x2000, one_price_record(), true, true},
        {0x200A, one_price_record(), true, true},
        {0x200B, body_of<CTradeSignalBroadcast>(), true, true},
        {0x200C, body_of<CRankDataBroadcast>(), true, true},
        {0x2041, body_of<CMemoryResponse>(), true, true},
        {0x2043, body_with_records<CMultiMemoryResponse>(), true, true},
        {0x2045, body_of<CTickFileResponse>(), true, true},
        {0x2049, body_of<CHistoryResponse>(), true, true},
        {0x204B, body_of<CMinFileResponse>(), true, true},
        {0x204D, body_of<CTmkFileResponse>(), true, true},
        {0x204F, body_with_records<CSignalResponse>(), true, true},
        {0x2051, body_of<CTradeSignalResponse>(), true, true},
        {0x2053, body_of<CRankDataResponse>(), true, true},
        {0x2F08, status_body("open"), true, true},  // the data module first, then the news module
        {0x2F41, body_of<CMarketStatusResponse>(), true, true},
        {0x2F10, qvb::bbdata_t("x", 1), false, true},  // news only
        {0x3002, qvb::bbdata_t("x", 1), false, true},
        {0x3041, qvb::bbdata_t("x", 1), false, true},
        {0x2042, body_of<CMultiMemoryRequest>(), false, false},  // a request number from a server
        {0x2040, body_of<CMemoryRequest>(), false, false},
        {0x2001, qvb::bbdata_t(), false, false},
        {0x0041, qvb::bbdata_t(), false, false},  // group 0x00
        {0x0199, qvb::bbdata_t(), false, false},  // session group, no row
        {0x0141, qvb::bbdata_t(), false, false},  // no session: ignored
        {0x4000, qvb::bbdata_t(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fn);
        // Without this the calls of earlier rows would still be in the list, and the comparison
        // with a single function number would fail.
        links_.clear();
        EXPECT_EQ(dispatch(c.fn, c.payload), c.result);
        const std::vector<uint16_t> handled = links_.handled();
        if (c.data_module) {
            // Comparing whole lists also proves that the handler ran exactly once; a message
            // routed twice would leave two entries.
            EXPECT_EQ(handled, std::vector<uint16_t>{c.fn});
            EXPECT_EQ(links_.symbols(), std::vector<std::string>{"600000"});
        } else {
            EXPECT_TRUE(handled.empty());
        }
    }
}

// The body is one that parses, and the recorded call shows that the handler was reached. The false
// result therefore comes from the handler's answer and not from a dropped body.
TEST_F(Dispatch, AHandlerRefusalMakesTheResultFalse) {
    links_.answer = 103;
    EXPECT_FALSE(dispatch(0x2000, one_price_record()));
    EXPECT_EQ(links_.handled().size(), 1u);
}

TEST_F(Dispatch, UnparsableBodiesAreDropped) {
    EXPECT_FALSE(dispatch(0x2000, qvb::bbdata_t("\x01\x01", 2)));
    EXPECT_FALSE(dispatch(0x200C, qvb::bbdata_t("\x01", 1)));
    // A market status the data module cannot read still reaches the news module.
    EXPECT_TRUE(dispatch(0x2F08, qvb::bbdata_t("\x05", 1)));
    // Nothing was cleared between the three calls, so the empty list covers all of them, including
    // the 0x2F08 whose result was true.
    EXPECT_TRUE(links_.handled().empty());
}

TEST_F(Dispatch, InflatedPayloadsShorterThanAnnouncedParseLongerAreDropped) {
    const qvb::bbdata_t plain = status_body("收盘");
    const std::string zipped = packed(plain);
    struct Case {
        const char* name;
        uint32_t announced;
        bool handled;
    };
    // The announced lengths lie around the true one. With 500 too many the inflated data still
    // fits and its real length counts; with one too few zlib runs out of room. The last row also
    // announces more than the data holds, which the second row shows to be accepted, so it is the
    // cap that refuses it.
    const Case cases[] = {
        {"exact", plain.get_len(), true},
        {"announced longer: the payload is what inflated", plain.get_len() + 500, true},
        {"announced shorter: uncompress fails", plain.get_len() - 1, false},
        {"announced above the cap", kDefaultMaxUncompressedLength + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        links_.clear();
        // The result is not checked here, because for 0x2F08 the news module's answer also counts
        // and can be true when the data module got nothing. Only the recorded calls tell the cases
        // apart.
        dispatch(0x2F08, qvb::bbdata_t(zipped.data(), static_cast<uint32_t>(zipped.size())), c.announced);
        EXPECT_EQ(links_.handled().size(), c.handled ? 1u : 0u);
    }
    links_.clear();
    // Data that does not inflate reaches neither module, so the result is false. A 0x2F08 body
    // that is merely unparsable gives true, as UnparsableBodiesAreDropped shows.
    EXPECT_FALSE(dispatch(0x2F08, qvb::bbdata_t("not zlib", 8), 100));
    EXPECT_TRUE(links_.handled().empty());
}

// The cases sit on the edges: 0x3040 and 0x30FE go out, while 0x303E is even but below the range
// and 0x30FF is in the group but odd. The odd numbers inside the range, such as 0x3041, stay in.
TEST(NewsPump, OnlyRequestNumbersGoOut) {
    const std::pair<uint16_t, bool> cases[] = {{0x3040, true},  {0x3042, true},  {0x30FE, true},
                                               {0x3041, false}, {0x3002, false}, {0x3043, false},
                                               {0x303E, false}, {0x30FF, false}};
    for (const auto& [fn, out] : cases) {
        EXPECT_EQ(NM_bNewsPacketGoesOut(fn), out) << std::hex << fn;
    }
}

// A manager whose thread is not started, so that each wake is run by hand.
TEST(ClientDataThread, EachWakeTakesAHundredItemsThenPumpsTheNews) {
    newstest::NewsRoot root;
    root.qvdm("1");
    root.categories(1, "3 5", "A B");
    root.market_status(1, "0,20080301");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    CSNetManager manager;
    CClientDataProcThread& thread = manager.ClientDataThread();
    // 250 items need three wakes, 100 + 100 + 50, and a fourth finds the queue empty.
    for (int i = 0; i < 250; ++i) {
        STClientData item;
        item.kind = STClientData::kError;  // no session: the manager ignores it
        thread.queue().push(item);
    }
    qvb::recordset out;
    // Each of these two calls leaves one request for the pump, and the first wake takes both.
    NEWSAPI_bGetHeadline(out, 1, 3, qvb::xdate(20080301), true);
    NEWSAPI_bGetHeadline(out, 1, 5, qvb::xdate(20080301), true);
    std::vector<std::pair<int, int>> wakes;
    for (int i = 0; i < 4; ++i) {
        if (i == 2) {
            // Asked between the second and the third wake, so it must show up in the third pair,
            // {50, 1}, and in no other.
            NEWSAPI_bGetHeadline(out, 1, 3, qvb::xdate(20080302), true);
        }
        const CClientDataProcThread::WakeCounts c = thread.Wake();
        wakes.emplace_back(c.items, c.news);
    }
    // The first pair shows that a wake which reaches its limit of a hundred items still pumps the
    // news, so a long queue does not hold news requests back.
    const std::vector<std::pair<int, int>> expected = {{100, 2}, {100, 0}, {50, 1}, {0, 0}};
    EXPECT_EQ(wakes, expected);
}

// A handler that throws loses its own message, never the next one, and the log names what was
// dropped: the function number, the market and the symbol.
TEST(ClientDataThread, AMessageWhoseHandlerThrowsIsLoggedAndTheNextStillHandled) {
    qvtest::InstallTree tree;
    feedtest::MainLog log(tree);
    // Only this one handler is replaced, and it does not call the base, so 0x2043 leaves no entry
    // in the record. 0x2000 still goes to RecordingLinks and is recorded.
    struct ThrowingLinks : RecordingLinks {
        int dmRecvMultiMemoryResponse(const qvb::ref_ptr<CMultiMemoryResponse>&) override {
            throw qvb::qv_except(qvb::QVE_EMPTY);
        }
    } links;
    NM_SetDataModuleLinks(&links);
    CSNetManager manager;
    CClientDataProcThread& thread = manager.ClientDataThread();
    // The throwing message is queued first, so that the other one has to be handled after the
    // exception.
    for (uint16_t fn : {uint16_t(0x2043), uint16_t(0x2000)}) {
        STClientData item;
        item.kind = STClientData::kMessage;
        item.info.function_no = fn;
        item.info.service_id = 0x21;
        item.info.symbol_id = "600000";
        item.payload = fn == 0x2000 ? one_price_record() : body_with_records<CMultiMemoryResponse>();
        thread.queue().push(item);
    }
    // The message whose handler threw counts as taken, and both are handled in the same wake.
    EXPECT_EQ(thread.Wake().items, 2);
    // links is a local of this test, so the pointer to it is taken back before it goes out of
    // scope.
    NM_SetDataModuleLinks(nullptr);
    EXPECT_EQ(links.handled(), (std::vector<uint16_t>{0x2000}));
    EXPECT_NE(log.text().find("message 0x2043 of 21 600000 dropped: error 6"), std::string::npos) << log.text();
}

// Sent after what a test sends: once it is handled, everything before it has been, and
// nothing sent before it can still come.
const char* const kMarker = "^END";

// Gives false when the send fails or the marker does not become the last recorded symbol in time.
// The marker is recorded like any other message, so the lists a test expects must end with it.
bool send_marker(qvtest::QuoteSim& sim, RecordingLinks& links) {
    const qvb::bbdata_t body = status_body("end");
    if (!sim.Send(0x2F08, 0x21, kMarker, std::string(reinterpret_cast<const char*>(body.get_ptr()), body.get_len()))) {
        return false;
    }
    return feedtest::wait_for(
        [&] {
            // The list is taken once into a local, so that the check for empty and the look at the
            // last entry see the same state while messages are still arriving.
            const std::vector<std::string> symbols = links.symbols();
            return !symbols.empty() && symbols.back() == kMarker;
        },
        20000);
}

TEST_F(SessionTest, AMessageSplitOverManyReceivesIsHandledOnce) {
    go_online();
    const qvb::bbdata_t body = status_body(std::string(3000, 'k'));  // three frames
    ASSERT_TRUE(sim_.Send(0x2F08, 0x21, "^MKTSTAT",
                          std::string(reinterpret_cast<const char*>(body.get_ptr()), body.get_len()), false,
                          -1, 1, 7));
    ASSERT_TRUE(sim_.Send(0x2F08, 0x22, "^MKTSTAT", "\x01", false));  // unparsable: dropped
    ASSERT_TRUE(sim_.Send(0x2F08, 0x23, "^MKTSTAT",
                          std::string(reinterpret_cast<const char*>(body.get_ptr()), body.get_len()), true));
    ASSERT_TRUE(send_marker(sim_, links_));
    // Three messages were sent before the marker and one of them was dropped, which leaves two. A
    // split message handled once per receive would add further entries.
    EXPECT_EQ(links_.symbols(), (std::vector<std::string>{"^MKTSTAT", "^MKTSTAT", kMarker}));
    EXPECT_EQ(links_.handled(), (std::vector<uint16_t>{0x2F08, 0x2F08, 0x2F08}));
}

// A thousand messages back to back, each naming its place in the burst in its symbol.
TEST_F(SessionTest, ABurstArrivesWholeAndInOrder) {
    go_online();
    constexpr int kBurst = 1000;
    const qvb::bbdata_t body = status_body("burst");
    // The peer's command takes plain decimal numbers: 0x2F08 goes as 12040, and 33 is market 0x21.
    // One command makes the peer send the whole burst, so the test adds no pause between messages.
    ASSERT_TRUE(sim_.Command(
        "send " + std::to_string(0x2F08) + " 33 " + qvtest::QuoteSim::Hex("^B") + " " +
        qvtest::QuoteSim::Hex(std::string(reinterpret_cast<const char*>(body.get_ptr()), body.get_len())) +
        " compress=1 count=" + std::to_string(kBurst) + " numbered=1"))
        << sim_.LastError();
    ASSERT_TRUE(send_marker(sim_, links_));
    std::vector<std::string> expected;
    for (int i = 0; i < kBurst; ++i) {
        expected.push_back("^B" + std::to_string(i));
    }
    // The list runs from ^B0 to ^B999 and ends with the marker, 1001 entries. The marker is a
    // 0x2F08 too, hence kBurst + 1 function numbers below.
    expected.push_back(kMarker);
    EXPECT_EQ(links_.symbols(), expected);
    EXPECT_EQ(links_.handled(), std::vector<uint16_t>(kBurst + 1, 0x2F08));
}

TEST_F(SessionTest, AHeadlineRequestReachesThePeerAndItsAnswerPostsTheRecoveryEvent) {
    root_.qvdm("1");
    root_.categories(1, "3 5", "A B");
    root_.market_status(1, "0,20080301");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    CHeadLineResponse answer;
    answer.date = 20080301;
    answer.category_id = 3;
    answer.headlines = newstest::headline_set({{20080301, 7, 93000, 3, 0, 0, "", "公告"}});
    qvb::bbdata_t payload;
    answer.vCombine(payload);
    // Seeded before the session goes online, so the peer already has its 0x3041 answer when the
    // 0x3040 request arrives.
    ASSERT_TRUE(sim_.Seed(0x3040, 0x3041,
                          std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len())));
    go_online();
    qvb::recordset out;
    ASSERT_TRUE(NEWSAPI_bGetHeadline(out, 1, 3, qvb::xdate(20080301), true));
    // The event is the sign that the answer has come in. Reading the headlines before it would
    // race with the session.
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_HEADLINE_RECOVERY});
    ASSERT_TRUE(e);
    const std::vector<qvtest::QuoteSimRequest> all = sim_.Requests();
    ASSERT_EQ(all.back().function_no, 0x3040);
    EXPECT_EQ(all.back().logon_id, CSNetPlatform::GetInstance()->GetLogonID());
    // This second call reads what the answer brought: one headline, with the text that was seeded.
    ASSERT_TRUE(NEWSAPI_bGetHeadline(out, 1, 3, qvb::xdate(20080301), false));
    ASSERT_EQ(out.get_reccount(), 1u);
    EXPECT_EQ(newstest::headline_at(out, 0).text, "公告");
}

}  // namespace

// The data module against the quote-server peer on loopback: registration requests, market-status
// requests after each logon, handlers reached through the real dispatch, the login server's
// version text, client operation logs, and traffic arriving while the markets are rebuilt.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "feed/session/dm_monitor.h"
#include "feed/tests/data_module_fixture.h"

namespace {

using qvtest::QuoteSim;
using qvtest::QuoteSimRequest;

// Drives the module through its public calls and judges it by what the peer received and by the
// events that come back. Sent requests are read either raw by function number or as decoded text
// lines, and both lists grow over a whole test, so expected counts are running totals. A test
// calls flush before reading them, otherwise a request still on its way would look like one not
// sent. In the other direction the peer sends bodies built with the module's own message classes.
// In decoded lines bytes are hex and an empty text is "-", which dmp_hex reproduces for
// comparison.
std::string dmp_hex(const std::string& bytes) {
    return bytes.empty() ? "-" : QuoteSim::Hex(bytes);
}

// What the peer read of one registration request.
struct DmpRegistration {
    uint32_t seq = 0;
    // Keeps -1 when a line ends too early, so a missing field cannot pass for the expected service
    // 0.
    int service = -1;
    std::string symbol;
    size_t added = 0;
    size_t removed = 0;
    std::string added_list;  // "SS:hex,..." or "-"
    std::string removed_list;
};

// Only the text varies between callers; it tells which of several status messages produced an
// event.
std::string dmp_status_body(const char* text) {
    CMarketStatusBroadcast message;
    CMarketStatus status;
    status.status_text = text;
    status.market_date = qvb::xdate(20240313);
    status.state = 2;
    message.SetMarketStatus(status);
    qvb::bbdata_t payload;
    message.vCombine(payload);
    // Built with an explicit length, since the packed bytes may contain zeros that would end a C
    // string.
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// Carries a date and no minute records, which is enough to see whether the message is accepted for
// its symbol.
std::string dmp_min_body() {
    CMinFileResponse message;
    message.date = qvb::xdate(20240313);
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// Records what the session hands to the traffic monitor.
class DmpMonitorLinks : public CTrafficMonitorLinks {
public:
    // Must be true, otherwise an empty list would say nothing about which messages are kept from
    // the monitor.
    bool bMonitoring() override { return true; }
    void vPushMonitor(const STPacketInfo& info, const qvb::bbdata_t&) override {
        // The lock lets messages be pushed from one thread while the test reads from another;
        // pushed() returns a copy for the same reason.
        std::lock_guard<std::mutex> guard(lock_);
        pushed_.push_back(info.function_no);
    }
    std::vector<uint16_t> pushed() {
        std::lock_guard<std::mutex> guard(lock_);
        return pushed_;
    }

private:
    std::mutex lock_;
    std::vector<uint16_t> pushed_;
};

// No highest version yet, and a short reconnect so that relogons come quickly.
class DataModulePeer : public feedtest::DataModulePeerFixture {
protected:
    // The version outlives a session, so one left by an earlier test has to be cleared. Both
    // settings are made before the base SetUp starts the module.
    void SetUp() override {
        NM_SetHighestVersion("");
        CSNetPlatform::SetDataReconnectMs(150);
        DataModulePeerFixture::SetUp();
    }
    void TearDown() override {
        // The session is closed first; the longer reconnect time is then put back for later tests
        // in the same process.
        DataModulePeerFixture::TearDown();
        CSNetPlatform::SetDataReconnectMs(5000);
    }

    // Returns every registration since the peer started, oldest first. Other kinds of line are
    // skipped, but a "BAD" line, one the peer could not decode, fails the test.
    std::vector<DmpRegistration> registrations() {
        std::vector<std::string> lines;
        EXPECT_TRUE(sim_.Command("decoded", &lines)) << sim_.LastError();
        std::vector<DmpRegistration> out;
        for (const std::string& line : lines) {
            std::istringstream in(line);
            std::string kind;
            DmpRegistration r;
            in >> kind >> r.seq >> r.service >> r.symbol >> r.added >> r.removed >> r.added_list >> r.removed_list;
            EXPECT_NE(kind, "BAD") << line;
            // The columns after the kind fit registrations only; for other kinds the values read
            // into r mean nothing.
            if (kind == "REG") {
                out.push_back(r);
            }
        }
        return out;
    }
};

TEST_F(DataModulePeer, EachRegistrationCallSendsAtMostOneRequestAndOnlyWhileConnected) {
    // d has the same code as a but lies in the other market, so the two must be counted apart.
    const CSymbolInfo a(0x21, "600001"), b(0x21, "600002"), c(0x22, "600003"), d(0x22, "600001");
    // Offline the counts change and nothing is sent.
    EXPECT_EQ(DM_RegisterSymbol({a}, {}), DM_OK);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 1);
    go_online();

    struct Step {
        const char* name;
        std::vector<CSymbolInfo> add;
        std::vector<CSymbolInfo> remove;
        std::vector<unsigned char> add_services;
        std::vector<unsigned char> remove_services;
        const char* added;  // nullptr: no request
        const char* removed;
    };
    // The steps build on each other's counts. Symbol a enters with 1 from the offline call, and
    // the first step raises it to 2 and b from 0 to 2, so only b is sent. Later b falls to 1
    // without a request and then to 0 with one, while a falls only to 1. Service 0x22 is named
    // twice in one call, giving count 2, so it takes two releases before the request goes out.
    const Step steps[] = {
        {"only the new symbol is registered", {a, b, b}, {}, {}, {}, "21:363030303032", "-"},
        {"named in both lists", {c}, {c}, {}, {}, nullptr, nullptr},
        {"never registered", {}, {d}, {}, {}, nullptr, nullptr},
        {"counted down but still held", {}, {b}, {}, {}, nullptr, nullptr},
        // a was registered offline too, so only b falls to 0.
        {"added and released together", {c}, {a, b}, {}, {}, "22:363030303033", "21:363030303032"},
        {"a whole service", {}, {}, {0x22, 0x22}, {}, "22:-", "-"},
        {"a whole service counted down", {}, {}, {}, {0x22}, nullptr, nullptr},
        {"a whole service released", {}, {}, {}, {0x22}, "-", "22:-"},
    };
    std::vector<DmpRegistration> expected;
    for (const Step& s : steps) {
        // A step that names services goes to the service call, the others to the symbol call; no
        // step mixes the two.
        const DMRESULT r = s.add_services.empty() && s.remove_services.empty()
                               ? DM_RegisterSymbol(s.add, s.remove)
                               : DM_RegisterService(s.add_services, s.remove_services);
        EXPECT_EQ(r, DM_OK) << s.name;
        // Needed most for steps that expect no request: only after the keep-alive has arrived is
        // it certain that nothing was sent.
        flush();
        std::vector<DmpRegistration> got = registrations();
        if (s.added != nullptr) {
            DmpRegistration want;
            want.added_list = s.added;
            want.removed_list = s.removed;
            expected.push_back(want);
        }
        // Compares running totals, so both an unexpected request and one call split into two are
        // caught. Being fatal, it also guards got.back() below.
        ASSERT_EQ(got.size(), expected.size()) << s.name;
        if (s.added != nullptr) {
            const DmpRegistration& last = got.back();
            EXPECT_EQ(last.added_list, s.added) << s.name;
            EXPECT_EQ(last.removed_list, s.removed) << s.name;
            // The request itself goes out under service 0 and a collective symbol, because each
            // list entry carries its own service.
            EXPECT_EQ(last.service, 0) << s.name;
            EXPECT_EQ(last.symbol, QuoteSim::Hex("^MULTI")) << s.name;
            EXPECT_NE(last.seq, 0u) << s.name;
        }
    }
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x22, "600003"), 1);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 1);

    // Connected to the server, but the module was told the connection is gone.
    DM_Disconnect();
    EXPECT_FALSE(DM_bIsConnect());
    // d rises from 0 to 1 and c falls from 1 to 0. Both would cause a request while connected;
    // here only the counts move. The flush still succeeds, so the session itself is up.
    EXPECT_EQ(DM_RegisterSymbol({d}, {c}), DM_OK);
    flush();
    EXPECT_EQ(registrations().size(), expected.size());
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x22, "600001"), 1);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x22, "600003"), 0);
}

TEST_F(DataModulePeer, ARegistrationLongerThanOneListGoesInSeveralRequests) {
    go_online();
    std::vector<CSymbolInfo> many;
    for (int i = 0; i < 40000; ++i) {
        // "X", five digits and the terminating zero take 7 bytes.
        char id[8];
        std::snprintf(id, sizeof id, "X%05d", i);
        many.emplace_back(0x21, id);
    }
    EXPECT_EQ(DM_RegisterSymbol(many, {}), DM_OK);
    EXPECT_EQ(DM_RegisterSymbol({}, many), DM_OK);
    flush();
    const std::vector<DmpRegistration> got = registrations();
    ASSERT_EQ(got.size(), 4u);
    // One list takes at most 32767 entries, so 40000 symbols go as 32767 and 7233, first for
    // adding and then for removing.
    const size_t counts[4][2] = {{32767, 0}, {7233, 0}, {0, 32767}, {0, 7233}};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].added, counts[i][0]) << "request " << i;
        EXPECT_EQ(got[i].removed, counts[i][1]) << "request " << i;
    }
    // The first request holds X00000 to X32766, so the second must begin with X32767. The 16
    // characters are "21:", twelve hex digits and the comma.
    EXPECT_EQ(got[1].added_list.substr(0, 16), "21:" + QuoteSim::Hex("X32767") + ",");
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "X00000"), 0);
}

TEST_F(DataModulePeer, EveryMarketsStatusIsAskedAfterInitialisationAndAfterARelogon) {
    go_online();
    flush();
    EXPECT_TRUE(of_function(0x2F40).empty()) << "offline initialisation sends nothing";

    // The fixture's initialisation ran offline and the first logon asked nothing, so this one,
    // made while connected, accounts for the first two requests, one per market.
    ASSERT_TRUE(DM_bInitialize());
    flush();
    std::vector<QuoteSimRequest> asked = of_function(0x2F40);
    ASSERT_EQ(asked.size(), 2u);
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].service_id, i == 0 ? 0x21 : 0x22);
        EXPECT_EQ(asked[i].symbol, "^MKTSTAT");
        // The body is two zero bytes; the length is given because a plain literal would end at the
        // first zero.
        EXPECT_EQ(asked[i].payload, std::string(2, '\0'));
    }

    // Cutting the data connection makes the session log on again by itself. The reconnect event is
    // awaited first, and the total then rises from 2 to 4.
    ASSERT_TRUE(sim_.DropData());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_RECONNECT, QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_RECONNECT);
    flush();
    asked = of_function(0x2F40);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2].service_id, 0x21);
    EXPECT_EQ(asked[3].service_id, 0x22);

    // The direct call asks both markets once more, whatever was asked before: 4 becomes 6.
    EXPECT_TRUE(DM_bInitialMarketStatus());
    flush();
    EXPECT_EQ(of_function(0x2F40).size(), 6u);
}

TEST_F(DataModulePeer, MessagesForUnknownMarketsOrSymbolsPostNoEvent) {
    go_online();
    // These four must post nothing: an unknown market, an unknown symbol, an unknown market with a
    // known symbol, and a minute file nobody requested. The fifth message is valid and serves as
    // the end marker.
    ASSERT_TRUE(sim_.Send(0x2F08, 0x55, "^MKTSTAT", dmp_status_body("unknown")));
    ASSERT_TRUE(sim_.Send(0x204B, 0x21, "999999", dmp_min_body()));
    ASSERT_TRUE(sim_.Send(0x204B, 0x55, "600001", dmp_min_body()));
    ASSERT_TRUE(sim_.Send(0x204B, 0x22, "600002", dmp_min_body()));  // known, but nobody asked
    ASSERT_TRUE(sim_.Send(0x2F08, 0x21, "^MKTSTAT", dmp_status_body("known")));

    // Messages are handled in order, so the last one's event comes after every other's.
    qvb::ref_ptr<CEventBase> status = next_event({QVEV_MARKET_STATUS});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->service_id, 0x21);
    // Had the message for market 0x55 posted an event, it would have come first and carried
    // "unknown".
    EXPECT_EQ(static_cast<const CMarketStatusEvent&>(*status).status_text, "known");
    // skipped_ holds the events read ahead of the marker, so an event posted for a refused message
    // would be found there.
    for (const auto& e : skipped_) {
        EXPECT_NE(e->type_code, QVEV_MARKET_STATUS);
        EXPECT_NE(e->type_code, QVEV_MIN_RECOVERY);
    }
}

TEST_F(DataModulePeer, TheHighestVersionIsTheLoginServersLastText) {
    EXPECT_EQ(DM_GetHighestVersion(), "");
    go_online();
    EXPECT_EQ(DM_GetHighestVersion(), "9.9.9");
    NM_CloseNetPlatform();
    EXPECT_EQ(DM_GetHighestVersion(), "9.9.9") << "kept after the session ends";
    // As plain text "10.2.0" sorts before "9.9.9", so keeping the greater string would fail here;
    // the latest logon has to win.
    ASSERT_TRUE(sim_.SetText("highest", "10.2.0"));
    go_online();
    EXPECT_EQ(DM_GetHighestVersion(), "10.2.0");
}

TEST_F(DataModulePeer, ClientOperationLogsArePackedWhenThatHelpsAndNeverMonitored) {
    go_online();
    std::string repeated;
    // The phrase is 30 characters long, so the loop stops at 167 copies, 5010 bytes that pack
    // well.
    while (repeated.size() < 5000) {
        repeated += "order 600001 buy 100 at 12.34;";
    }
    std::string noise;
    // A xorshift generator with a fixed seed gives the same 300 irregular bytes in every run, so
    // packing reliably gains nothing.
    uint32_t x = 2463534242u;
    for (int i = 0; i < 300; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise.push_back(static_cast<char>(x));
    }
    struct Case {
        const char* name;
        std::string first, second;
        uint16_t code;
        std::string third;
        std::string data;
        bool null_data;
        bool packed;
    };
    // The cases reach the edges of each field: 0xFFFF is the largest 16-bit code, a null block
    // with length 5 must count as no data, and texts of 300 and 256 characters must both arrive
    // with 255.
    const Case cases[] = {
        {"compressible", "trader1", "ui", 7, "order", repeated, false, true},
        {"incompressible goes raw", "trader1", "ui", 8, "blob", noise, false, false},
        {"no data", "a", "b", 0xFFFF, "c", "", false, false},
        {"no block but a length", "a", "b", 1, "c", "", true, false},
        {"long texts are cut", std::string(300, 'f'), "", 2, std::string(256, 't'), "x", false, false},
    };
    for (const Case& c : cases) {
        // The call takes a pointer to non-const bytes while the cases are const, so it gets a
        // copy.
        std::string data = c.data;
        DM_vPostClientOperationLog(c.first, c.second, c.code, c.third,
                                   c.null_data ? nullptr : reinterpret_cast<unsigned char*>(data.data()),
                                   c.null_data ? 5 : static_cast<unsigned>(data.size()));
    }
    flush();
    std::vector<std::string> lines;
    ASSERT_TRUE(sim_.Command("decoded", &lines)) << sim_.LastError();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        const Case& c = cases[i];
        std::istringstream in(lines[i]);
        std::string kind, symbol, first, second, third, data;
        // seq starts at 1 because 0 is expected; a line that breaks off early then fails.
        uint32_t seq = 1, n = 0, m = 0;
        int service = -1, code = -1;
        in >> kind >> seq >> service >> symbol >> first >> second >> code >> third >> n >> m >> data;
        ASSERT_EQ(kind, "OPLOG") << c.name << ": " << lines[i];
        EXPECT_EQ(seq, 0u) << c.name;
        EXPECT_EQ(service, 0) << c.name;
        EXPECT_EQ(symbol, "-") << c.name;
        EXPECT_EQ(first, dmp_hex(c.first.substr(0, 255))) << c.name;
        EXPECT_EQ(second, dmp_hex(c.second)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(third, dmp_hex(c.third.substr(0, 255))) << c.name;
        // n is the length of the original block and m its packed length, 0 when it was sent raw.
        // The compressible case therefore has n 5010 and a smaller m.
        EXPECT_EQ(n, c.data.size()) << c.name;
        EXPECT_EQ(m != 0, c.packed) << c.name;
        if (c.packed) {
            EXPECT_LT(m, n) << c.name;
        }
        // Compared with the original bytes even for the packed case, so the peer's unpacking is
        // covered too.
        EXPECT_EQ(data, dmp_hex(c.data)) << c.name;
    }
    for (const QuoteSimRequest& r : of_function(0x1FE)) {
        EXPECT_EQ(r.uncompressed_len, 0u) << "the body packs its block itself";
    }

    // The session messages never reach the monitor; the module's data requests do.
    DmpMonitorLinks monitor;
    NM_SetTrafficMonitor(&monitor);
    DM_vPostClientOperationLog("a", "b", 1, "c", reinterpret_cast<unsigned char*>(repeated.data()), 100);
    DM_RegisterSymbol({CSymbolInfo(0x21, "600001")}, {});
    DM_bInitialMarketStatus();
    // monitor is a local object, so the module's own monitor must be back in place before the test
    // returns.
    NM_SetTrafficMonitor(&CDataModule::GetInstance()->Monitor());
    // Exactly two entries, one status request per market: neither the operation log nor the
    // registration left a trace.
    EXPECT_EQ(monitor.pushed(), (std::vector<uint16_t>{0x2F40, 0x2F40}));
}

TEST_F(DataModulePeer, TrafficForKnownMarketsWhileTheMarketsAreRebuilt) {
    go_online();
    // Each status a market takes posts one market-status event.
    int taken = 0;
    // Empties the queue and adds to taken, so repeated calls give a running total. It is called
    // from the test's thread only, hence the plain int; other kinds of event are dropped.
    auto count_taken = [&] {
        qvb::ref_ptr<CEventBase> e;
        while (QvReadEvent(e)) {
            taken += e->type_code == QVEV_MARKET_STATUS ? 1 : 0;
        }
        return taken;
    };
    std::atomic<bool> done{false};
    std::atomic<int> rebuilt{0};
    // Rebuilds the markets without pause while also registering and listing services, so that
    // these calls overlap with the messages arriving from the peer.
    std::thread rebuild([&] {
        while (!done.load()) {
            if (DM_bInitialize()) {
                ++rebuilt;
            }
            DM_RegisterSymbol({CSymbolInfo(0x21, "600001")}, {});
            std::vector<unsigned char> ids;
            DM_bGetAllServiceID(ids);
        }
    });
    const std::string body = dmp_status_body("burst");
    // Each round sends 200 status messages, to 0x21 and 0x22 in turn, and 50 minute files. These
    // checks are not fatal on purpose of the thread: leaving early would destroy it while still
    // joinable, which terminates the process.
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(sim_.Send(0x2F08, round % 2 == 0 ? 0x21 : 0x22, "^MKTSTAT", body, false, -1, 200));
        EXPECT_TRUE(sim_.Send(0x204B, 0x21, "600001", dmp_min_body(), false, -1, 50));
    }
    // Everything sent has been dispatched once a final marker comes back as an event.
    // A message arriving during a rebuild waits for the new markets, so every one for a known
    // market reaches its store.
    const int sent = 5 * 200 + 1;
    EXPECT_TRUE(sim_.Send(0x2F08, 0x21, "^MKTSTAT", dmp_status_body("last")));
    // Waits for all 1001 status events and for more than three rebuilds; without the second
    // condition the traffic could be over before the rebuilding had really overlapped with it.
    EXPECT_TRUE(feedtest::wait_for([&] { return count_taken() == sent && rebuilt.load() > 3; }));
    // The thread uses done and rebuilt by reference, so it has to be stopped and joined before
    // they go out of scope.
    done = true;
    rebuild.join();
    EXPECT_GT(rebuilt.load(), 3);
    // Counted again after the join, so a status event posted twice or late would raise the total
    // above 1001.
    EXPECT_EQ(count_taken(), sent);
    std::vector<unsigned char> ids;
    DM_bGetAllServiceID(ids);
    EXPECT_EQ(ids, (std::vector<unsigned char>{0x21, 0x22}));
    EXPECT_TRUE(DM_bIsConnect());
}

}  // namespace

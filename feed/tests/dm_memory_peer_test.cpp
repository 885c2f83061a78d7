// The quote memory behind the data module, against the quote-server peer on loopback: records of
// many symbols with one request for those lacking data, real-time records, memory responses and
// multi-memory answers with their events, and the exports that read the symbol hub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/record_info.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/tests/data_module_fixture.h"
#include "feed/tests/memory_fixture.h"

namespace {

using qvtest::QuoteSim;
using qvtest::QuoteSimRequest;

// The symbol hub must know A, B and the index for these tests: the last test reads the names
// Alpha, Beta and Index back from it. The ids 600001 and 600002 also appear under market 0x22
// below, so an id identifies a symbol just together with its service id.
const CSymbolInfo kMemA(0x21, "600001");
const CSymbolInfo kMemB(0x21, "600002");
const CSymbolInfo kMemC(0x21, "600003");
const CSymbolInfo kMemIndex(0x21, "000001");

// Lets the message write itself through vCombine and copies the bytes out, as the payload buffer
// ends with this call. The length comes from the buffer and not from a terminator, so zero bytes
// inside the binary body survive in the string.
template <class Message>
std::string mp_body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// A record set of item 125 holding one last price per row, at two digits.
qvb::recordset mp_last_prices(const std::vector<double>& prices) {
    // With 125 as the sole item, a record is exactly one tagSPRICE; that is why the address of a
    // single price can be handed to set_record as a whole record below.
    const CRecordInfo layout(std::vector<uint16_t>{125});
    qvb::recordset set = layout.CreateRecordSet(static_cast<unsigned>(prices.size()));
    set.set_reccount(static_cast<unsigned>(prices.size()));
    for (size_t i = 0; i < prices.size(); ++i) {
        // Prices travel as integers at two digits. Adding 0.5 before the cast rounds to the
        // nearest unit, so 10.5 becomes 1050 and a product that lands just under a whole number is
        // not cut down by one. This holds for prices of zero and above.
        const qvb::tagSPRICE raw = static_cast<qvb::tagSPRICE>(prices[i] * 100 + 0.5);
        set.set_record(static_cast<int>(i), &raw);
    }
    return set;
}

// Gives the tests both ends of the exchange: answer_memory feeds data in through the peer and
// waits for the module's events, and last_prices reads the outcome back through the exported call.
class MemoryPeer : public feedtest::DataModulePeerFixture {
protected:
    // The peer answers a memory request for the symbols with their last prices; returns once the
    // module posted the recovery events of the registered ones.
    void answer_memory(const std::vector<std::pair<CSymbolInfo, double>>& answers, size_t events) {
        CMemoryResponse response;
        for (const auto& [symbol, last] : answers) {
            response.entries.push_back({symbol.service_id, symbol.symbol_id, mp_last_prices({last})});
        }
        // The envelope names service 0 and ^MULTI because one response covers many symbols; the
        // real ids travel in its entries.
        ASSERT_TRUE(sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", mp_body(response)));
        // Event i is compared with answers[i], so registered symbols have to come first in the
        // answers and events must not exceed their number. Taking the events off here also keeps
        // them from being met by a later next_event.
        for (size_t i = 0; i < events; ++i) {
            qvb::ref_ptr<CEventBase> e = next_event({QVEV_MEMORY_RECOVERY});
            ASSERT_TRUE(e) << "recovery event " << i;
            EXPECT_EQ(e->service_id, answers[i].first.service_id);
            EXPECT_EQ(e->symbol_id, answers[i].first.symbol_id);
        }
    }

    // The last prices the memories hold, read without asking the server.
    std::vector<qvb::tagSPRICE> last_prices(const std::vector<CSymbolInfo>& symbols) {
        qvb::recordset out;
        // The last argument forbids a request, so this helper can be called between checks without
        // adding to the memory requests that the tests count at the peer. A symbol without data
        // still yields a record, whose price reads as 0.
        EXPECT_EQ(DM_GetMemoryByItemNo(out, symbols, {125}, false), DM_OK);
        std::vector<qvb::tagSPRICE> prices;
        for (unsigned i = 0; i < out.get_reccount(); ++i) {
            qvb::tagSPRICE p = 0;
            // The field is a position inside a packed record, so its bytes are copied out instead
            // of being read through a cast pointer that might be misaligned.
            std::memcpy(&p, out.get_fieldbyitem(static_cast<int>(i), 125), sizeof p);
            prices.push_back(p);
        }
        return prices;
    }
};

// Follows one memory state from loaded symbols to a lacking one. The steps build on each other:
// the table at the end counts on C having been asked for in the middle.
TEST_F(MemoryPeer, RecordsOfHeldSymbolsNeedNoRequestAndLackingOnesGoInOne) {
    go_online();
    ASSERT_EQ(DM_RegisterSymbol({kMemA, kMemB}, {}), DM_OK);
    answer_memory({{kMemA, 10.5}, {kMemB, 20}}, 2);

    qvb::recordset out;
    EXPECT_EQ(DM_GetMemoryByItemNo(out, {kMemA, kMemB}, {1018, 125, 2020, 144}, true), DM_OK);
    ASSERT_EQ(out.get_reccount(), 2u);
    const qvb::fieldinfo* id = out.get_fieldinfobyitem(1018);
    ASSERT_NE(id, nullptr);
    std::string text;
    // Records come in the order of the symbols passed in, so index 1 belongs to B.
    F_ReadRecordItem(id, 2, out.get_record(1), text);
    EXPECT_EQ(text, "600002");
    EXPECT_EQ(last_prices({kMemA, kMemB}), (std::vector<qvb::tagSPRICE>{1050, 2000}));
    // The peer's log is read after a flush; an empty list taken earlier could just mean that a
    // request was still on its way.
    flush();
    EXPECT_TRUE(of_function(CMemoryRequest::FUNCID).empty()) << "every symbol was held";

    // C lacks data; the unknown symbol keeps a blank record and is not asked for.
    const CSymbolInfo unknown(0x21, "999999");
    // One lacking symbol is enough to turn the result into DM_REQUESTED, yet the set still has
    // three records, one per symbol passed in.
    EXPECT_EQ(DM_GetMemoryByItemNo(out, {kMemA, kMemC, unknown}, {125}, true), DM_REQUESTED);
    EXPECT_EQ(out.get_reccount(), 3u);
    flush();
    std::vector<QuoteSimRequest> asked = of_function(CMemoryRequest::FUNCID);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].service_id, 0);
    EXPECT_EQ(asked[0].symbol, "^MULTI");
    CMemoryRequest request;
    ASSERT_TRUE(request.bParse(asked[0].payload.data(), static_cast<unsigned>(asked[0].payload.size())));
    EXPECT_EQ(request.symbols, std::vector<CSymbolInfo>{kMemC});

    // C is asked for once; static items and the symbol id never need asking.
    const struct {
        // The 0x22 symbols have had no answer, so a quote item would be lacking for them; their
        // DM_OK comes from asking for static items or from the cleared request flag. An empty
        // symbol list succeeds, while an empty item list fails.
        const char* name;
        std::vector<CSymbolInfo> symbols;
        std::vector<unsigned short> items;
        bool request;
        DMRESULT result;
    } cases[] = {
        {"a symbol already asked for", {kMemC}, {125}, true, DM_OK},
        {"static items only", {CSymbolInfo(0x22, "600001")}, {1018, 127, 2020}, true, DM_OK},
        {"no request wanted", {CSymbolInfo(0x22, "600002")}, {125}, false, DM_OK},
        {"no items", {kMemA}, {}, true, DM_FAILED},
        {"an item twice", {kMemA}, {125, 125}, true, DM_FAILED},
        {"an unknown item", {kMemA}, {9}, true, DM_FAILED},
        {"no symbols", {}, {125}, true, DM_OK},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DM_GetMemoryByItemNo(out, c.symbols, c.items, c.request), c.result) << c.name;
    }
    flush();
    // The single request is the earlier one for C, so none of the cases above sent another.
    EXPECT_EQ(of_function(CMemoryRequest::FUNCID).size(), 1u);
}

TEST_F(MemoryPeer, RealTimeRecordsPostTheItemsTheyChanged) {
    go_online();
    ASSERT_EQ(DM_RegisterSymbol({kMemA}, {}), DM_OK);
    answer_memory({{kMemA, 10.5}}, 1);

    CMemoryBroadcast broadcast(0, kMemA);
    // The answer carried just item 125, so this price of 11 is the first to set open, high and
    // low; hence 126, 130 and 131 appear in the list of changed items.
    broadcast.record = feedtest::OneRecord({{125, 11}, {143, 100000}}, 2);
    ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, kMemA.service_id, kMemA.symbol_id, mp_body(broadcast)));
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_NEW_MEMORY});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->service_id, kMemA.service_id);
    EXPECT_EQ(e->symbol_id, kMemA.symbol_id);
    // The market keeps 125, 126, 143 and 144: the other items are marked all the same.
    EXPECT_EQ(static_cast<const CNewMemoryEvent&>(*e).items,
              (std::vector<uint16_t>{125, 126, 130, 131, 143, 181, 182, 184, 185}));
    EXPECT_EQ(last_prices({kMemA}), std::vector<qvb::tagSPRICE>{1100});

    // A symbol never answered for takes no record and posts nothing.
    CMemoryBroadcast early(0, kMemB);
    // B's record is sent ahead of A's. If it posted an event, that one would arrive first and fail
    // the symbol check, so the test needs no waiting time to show that nothing came.
    early.record = feedtest::OneRecord({{125, 30}}, 2);
    ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, kMemB.service_id, kMemB.symbol_id, mp_body(early)));
    ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, kMemA.service_id, kMemA.symbol_id, mp_body(broadcast)));
    e = next_event({QVEV_NEW_MEMORY});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->symbol_id, kMemA.symbol_id) << "no event for the symbol whose memory was not loaded";
    EXPECT_EQ(last_prices({kMemB}), std::vector<qvb::tagSPRICE>{0});
}

TEST_F(MemoryPeer, MultiMemoryAnswersUpdateTheMemoryOnlyWhenAsked) {
    go_online();
    ASSERT_EQ(DM_RegisterSymbol({kMemA, kMemB}, {}), DM_OK);
    EXPECT_EQ(DM_RequestMultiMemory({kMemA, kMemB}, {125, 1018}, true), DM_REQUESTED);
    EXPECT_EQ(DM_RequestMultiMemory({kMemA}, {}, true), DM_FAILED);
    EXPECT_EQ(DM_RequestMultiMemory({}, {125}, false), DM_FAILED);
    flush();
    const std::vector<QuoteSimRequest> asked = of_function(CMultiMemoryRequest::FUNCID);
    // One request at the peer shows that the two refused calls, without items and without symbols,
    // sent nothing.
    ASSERT_EQ(asked.size(), 1u);
    CMultiMemoryRequest request;
    ASSERT_TRUE(request.bParse(asked[0].payload.data(), static_cast<unsigned>(asked[0].payload.size())));
    EXPECT_EQ(request.symbols, (std::vector<CSymbolInfo>{kMemA, kMemB}));
    EXPECT_EQ(request.items, (std::vector<uint16_t>{125, 1018}));
    EXPECT_TRUE(request.update_memory);
    EXPECT_EQ(asked[0].symbol, "^MULTI");

    // The cases run in order on the same memories. The first stores 1200 and 1300, the second must
    // leave them alone although its event still carries the records, and the third has one record
    // for two symbols: A moves to 1600 and B keeps 1300.
    const struct {
        const char* name;
        bool update;
        std::vector<double> prices;  // one record per price; the answer names A and B
        std::vector<qvb::tagSPRICE> held;
    } cases[] = {
        {"update flag set", true, {12, 13}, {1200, 1300}},
        {"update flag clear", false, {14, 15}, {1200, 1300}},
        {"fewer records than symbols", true, {16}, {1600, 1300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiMemoryResponse response;
        response.symbols = {kMemA, kMemB};
        response.records = mp_last_prices(c.prices);
        response.update_memory = c.update;
        ASSERT_TRUE(sim_.Send(CMultiMemoryResponse::FUNCID, 0, "^MULTI", mp_body(response)));
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_MULTI_MEMORY_RECOVERY});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->service_id, 0);
        EXPECT_EQ(e->symbol_id, "^MULTI");
        // The cast relies on next_event having been asked for this event type alone.
        const auto& multi = static_cast<const CMultiMemoryRecoveryEvent&>(*e);
        EXPECT_EQ(multi.symbols, response.symbols);
        // The event passes on the records as answered, so in the last case it names two symbols
        // but holds one record.
        EXPECT_EQ(multi.records.get_reccount(), c.prices.size());
        EXPECT_EQ(last_prices({kMemA, kMemB}), c.held);
    }
    // The answer also made the registered symbols' memories current: nothing more to ask.
    qvb::recordset out;
    EXPECT_EQ(DM_GetMemoryByItemNo(out, {kMemA, kMemB}, {125}, true), DM_OK);
}

// Runs without going online, so the answers come from what the hub already holds. An unknown
// symbol or market needs no request, is no index and leaves the name empty.
TEST_F(MemoryPeer, SymbolQuestionsAnsweredByTheHub) {
    const struct {
        const char* name;
        CSymbolInfo symbol;
        unsigned short item;
        bool need_request;
        bool index;
        DMRESULT name_result;
        const char* symbol_name;
    } cases[] = {
        {"a quote item", kMemA, 125, true, false, DM_OK, "Alpha"},
        {"a static item", kMemA, 127, false, false, DM_OK, "Alpha"},
        {"the symbol id", kMemB, 1018, false, false, DM_OK, "Beta"},
        {"the symbol name", kMemB, 2020, false, false, DM_OK, "Beta"},
        {"an index", kMemIndex, 505, true, true, DM_OK, "Index"},
        {"an unknown symbol", CSymbolInfo(0x21, "999999"), 125, false, false, DM_NOT_FOUND, ""},
        {"an unknown market", CSymbolInfo(0x55, "600001"), 125, false, false, DM_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DM_bIsNeedRequestItem(c.symbol.service_id, c.symbol.symbol_id, c.item), c.need_request);
        EXPECT_EQ(DM_bSymbolIsIndex(c.symbol.service_id, c.symbol.symbol_id), c.index);
        std::string name = "";
        EXPECT_EQ(DM_GetSymbolName(c.symbol, name), c.name_result);
        EXPECT_EQ(name, c.symbol_name);
    }
}

}  // namespace

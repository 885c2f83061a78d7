// The rank and trade-signal stores against the quote-server peer: rank files read whole or not at
// all, one request for several reads, a new day's move to its own file, the merge order of trade
// signals, the id rule and the per-market cap, and the exports on an unknown market.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "feed/dm_signal_api.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_rank.h"
#include "feed/stores/dm_signal.h"
#include "feed/stores/dm_signal_ids.h"
#include "feed/stores/dm_trade_signal.h"
#include "feed/tests/intraday_peer_fixture.h"

namespace {

// The tests put rank files in the install tree, let the peer answer and broadcast, and read the
// result through the exports or on the store itself. Online, a store refuses broadcasts until its
// request has been answered; offline it takes them at once. Rank lists are replaced whole and
// saved to a file per trading day, while trade signals are merged into the list already held.
// Messages from the peer arrive on their own time, so a test waits for the store's event before it
// reads.
constexpr uint8_t kRtMarket = feedtest::kIntradayMarket;
const std::string kRtRank = "^RANK_UP";
const std::string kRtTrade = "TS_BREAK";

// The row starts zeroed, so its unused bytes are the same each time and whole files can be
// compared byte for byte. The zeros also end the symbol, since string::copy adds no terminator.
_tag_RankData rt_row(const std::string& symbol, uint8_t service = kRtMarket) {
    _tag_RankData row{};
    row.service_id = service;
    symbol.copy(row.symbol_id, sizeof row.symbol_id);
    return row;
}

// strnlen stops at the end of the field, because a symbol that fills it has no terminating zero.
std::vector<std::string> rt_symbols(const std::vector<_tag_RankData>& rows) {
    std::vector<std::string> out;
    for (const _tag_RankData& r : rows) {
        out.emplace_back(r.symbol_id, strnlen(r.symbol_id, sizeof r.symbol_id));
    }
    return out;
}

// Fields not given here, such as close_date, stay zero. The tests give each signal its own price
// and use it as a label.
_tag_TradeSignal rt_signal(const std::string& symbol, uint8_t kind, uint32_t date, float price) {
    _tag_TradeSignal s{};
    s.service_id = kRtMarket;
    symbol.copy(s.symbol_id, sizeof s.symbol_id);
    s.kind = kind;
    s.date = date;
    s.price = price;
    return s;
}

// Reduces a list to its prices in order, so one comparison shows which signals are there and where
// they stand.
std::vector<float> rt_prices(const std::vector<_tag_TradeSignal>& list) {
    std::vector<float> out;
    for (const _tag_TradeSignal& s : list) {
        const float price = s.price;  // the record is packed: no reference to its fields
        out.push_back(price);
    }
    return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string rt_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces a file that exists. The stream is closed on return, so a store that loads afterwards
// finds all the bytes.
void rt_write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A rank file is the bare records one after another with no header, so the memory of the rows is
// exactly the expected file content.
std::string rt_rows_bytes(const std::vector<_tag_RankData>& rows) {
    return std::string(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(_tag_RankData));
}

class RankTradePeer : public feedtest::IntradayPeerFixture {
protected:
    qvb::ref_ptr<CDMMarket> market() {
        qvb::ref_ptr<CDMMarket> m;
        EXPECT_EQ(CDataModule::GetInstance()->dmGetMarket(kRtMarket, m), DM_OK);
        return m;
    }
    // The output starts with a junk row, so a read that adds to the vector or leaves it alone
    // cannot pass for one that replaces it.
    std::vector<_tag_RankData> ranks(bool request = false, const std::string& id = kRtRank) {
        std::vector<_tag_RankData> out{rt_row("junk")};
        EXPECT_EQ(DM_GetRankData(out, kRtMarket, id, request), DM_OK);
        return out;
    }
    // Starts from a junk signal for the same reason as ranks(); kSignalAllKinds leaves the list
    // unfiltered.
    std::vector<_tag_TradeSignal> trades(signal_t kind = kSignalAllKinds, bool request = false) {
        std::vector<_tag_TradeSignal> out{rt_signal("junk", 1, 1, 0)};
        EXPECT_EQ(DM_GetTradeSignal(out, kRtMarket, kRtTrade, kind, request), DM_OK);
        return out;
    }
    // Callers write out the vector type, because Record cannot be deduced from a bare braced list.
    // A failed ASSERT leaves only this helper, and the message may still be on its way when it
    // returns.
    template <class Message, class Record>
    void send(const std::string& id, const std::vector<Record>& records) {
        Message message(0, CSymbolInfo(kRtMarket, id));
        message.records = records;
        ASSERT_TRUE(sim_.Send(Message::FUNCID, kRtMarket, id, feedtest::IntradayBody(message)));
    }
    // flush() comes first so that a request just sent is counted. The count covers the whole test
    // so far, so a second request shows as 2, not as 1 again.
    size_t asked(uint16_t fn, const std::string& id) {
        flush();
        size_t n = 0;
        for (const qvtest::QuoteSimRequest& r : of_function(fn)) {
            n += r.symbol == id && r.service_id == kRtMarket ? 1 : 0;
        }
        return n;
    }
    // Takes the path from the store's own function, so the tests and the store agree on folder and
    // name for a given day.
    std::string rank_file(const qvb::xdate& date, const std::string& id = kRtRank) const {
        return CDMRank::FilePath(kRtMarket, date, id);
    }
};

TEST_F(RankTradePeer, RankFileOfWholeRowsLoadsAndOneCutInsideARowLoadsNothingAndIsKept) {
    const std::vector<_tag_RankData> three{rt_row("600001"), rt_row("600002"), rt_row("000001")};
    struct Case {
        std::string id;
        std::string bytes;
        std::vector<std::string> loaded;
    };
    // Three rows of 16 bytes make 48; the two extra bytes make 50, which is no multiple of the row
    // size.
    const std::string fifty = rt_rows_bytes(three) + "zz";
    // Each case has its own id and so its own store and file. The empty file is a valid list of no
    // rows, yet it must still clear the junk row.
    for (const Case& c : {Case{"^R48", rt_rows_bytes(three), {"600001", "600002", "000001"}},
                          Case{"^R50", fifty, {}}, Case{"^R0", "", {}}}) {
        // The file has to be in place before the first read of its id, which is when its content
        // is expected to show.
        rt_write(rank_file(today_, c.id), c.bytes);
        EXPECT_EQ(rt_symbols(ranks(false, c.id)), c.loaded) << c.id;
    }
    // Dropping the stores saves nothing they did not change: the 50 bytes stay.
    DM_bUninitialize();
    // If the store had saved its empty list on the way out, the cut file would be lost; its 50
    // bytes must survive unchanged.
    EXPECT_EQ(rt_bytes(rank_file(today_, "^R50")), fifty);
    EXPECT_EQ(rt_bytes(rank_file(today_, "^R48")).size(), 48u);
}

TEST_F(RankTradePeer, RankBroadcastWaitsForTheRequestAndOneRequestServesTwoReads) {
    rt_write(rank_file(today_), rt_rows_bytes({rt_row("600003")}));
    go_online();
    qvb::ref_ptr<CDMRank> store;
    ASSERT_EQ(market()->dmGetRankObject(kRtRank, store), DM_OK);
    // The module is online and nothing has been requested yet, so the broadcast is refused and the
    // file's list stays as it was.
    EXPECT_EQ(store->dmRecvRankDataBroadcast({rt_row("600001")}), DM_NOT_LOADED);

    EXPECT_EQ(rt_symbols(ranks(true)), (std::vector<std::string>{"600003"})) << "the file's list meanwhile";
    EXPECT_EQ(rt_symbols(ranks(true)), (std::vector<std::string>{"600003"}));
    // The second read finds a request already waiting and sends none of its own.
    EXPECT_EQ(asked(CRankDataRequest::FUNCID, kRtRank), 1u);
    EXPECT_EQ(store->dmRecvRankDataBroadcast({}), DM_FAILED) << "an empty list";

    // The rows are sent out of symbol order, so the check below also shows that the store keeps
    // the server's order.
    send<CRankDataResponse>(kRtRank, std::vector<_tag_RankData>{rt_row("600002"), rt_row("600001")});
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_RANK_DATA_RECOVERY});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->symbol_id, kRtRank);
    EXPECT_EQ(rt_symbols(ranks()), (std::vector<std::string>{"600002", "600001"}));
    // The request is answered by now, so a broadcast is accepted, and its one row replaces both
    // rows of the answer.
    send<CRankDataBroadcast>(kRtRank, std::vector<_tag_RankData>{rt_row("000001")});
    ASSERT_TRUE(next_event({QVEV_NEW_RANK_DATA}));
    EXPECT_EQ(rt_symbols(ranks(true)), (std::vector<std::string>{"000001"}));
    EXPECT_EQ(asked(CRankDataRequest::FUNCID, kRtRank), 1u) << "answered: not asked again until a reset";

    // Forgetting requests saves the list and asks again at the next read.
    EXPECT_TRUE(DM_bDisableRequestedFlag(kRtMarket, ""));
    EXPECT_EQ(rt_bytes(rank_file(today_)), rt_rows_bytes({rt_row("000001")}));
    // Only the request this read sends matters here; the rows are not looked at.
    ranks(true);
    EXPECT_EQ(asked(CRankDataRequest::FUNCID, kRtRank), 2u);
}

TEST_F(RankTradePeer, RankStoreMovesToTheNewDaysFileAndLeavesTheOldDaysFileAlone) {
    rt_write(rank_file(today_), rt_rows_bytes({rt_row("600001"), rt_row("600002")}));
    qvb::ref_ptr<CDMRank> store;
    ASSERT_EQ(market()->dmGetRankObject(kRtRank, store), DM_OK);
    // Memory now holds one row while the file still holds two, so a later save can be told from an
    // untouched file.
    EXPECT_EQ(store->dmRecvRankDataBroadcast({rt_row("600003")}), DM_OK) << "offline, taken";

    // The new day must differ from today's date, so the day before is used should today be
    // 20991231.
    const qvb::xdate next(today_.get_date() == 20991231 ? 20991230 : 20991231);
    // Stands in for a status message from the server; the last argument marks the start of a new
    // day.
    market()->vOnMarketStatusChanged(1, next, true);
    EXPECT_EQ(store->GetDate(), next);
    EXPECT_EQ(store->GetPath(), rank_file(next));
    // The old list must be saved before the store changes its path. Done the other way round,
    // 600003 would end up in the new day's file.
    EXPECT_EQ(rt_bytes(rank_file(today_)), rt_rows_bytes({rt_row("600003")})) << "the old day saved in its file";
    // The new day has no file yet, so the store starts empty and does not carry the old rows over.
    EXPECT_TRUE(ranks().empty());

    EXPECT_EQ(store->dmRecvRankDataBroadcast({rt_row("000001"), rt_row("600002")}), DM_OK);
    // A status change without a new day also saves the list, and the date and path stay the same.
    market()->vOnMarketStatusChanged(0, next, false);
    EXPECT_EQ(rt_bytes(rank_file(next)), rt_rows_bytes({rt_row("000001"), rt_row("600002")}));
    EXPECT_EQ(rt_bytes(rank_file(today_)), rt_rows_bytes({rt_row("600003")}));
}

TEST_F(RankTradePeer, TradeSignalsMergeSoASignalSentAgainMovesToTheEnd) {
    go_online();
    qvb::ref_ptr<CDMTradeSignal> store;
    ASSERT_EQ(market()->dmGetTradeSignalObject(kRtTrade, store), DM_OK);
    // As with ranks, an online store refuses a broadcast until its own request has been answered.
    EXPECT_EQ(store->dmRecvTradeSignalBroadcast({rt_signal("600001", 1, 20240105, 1)}), DM_NOT_LOADED);
    EXPECT_TRUE(trades(kSignalAllKinds, true).empty());
    EXPECT_TRUE(trades(kSignalAllKinds, true).empty());
    EXPECT_EQ(asked(CTradeSignalRequest::FUNCID, kRtTrade), 1u);

    send<CTradeSignalResponse>(kRtTrade, std::vector<_tag_TradeSignal>{rt_signal("600001", 1, 20240105, 1.0f),
                                                                      rt_signal("600002", 2, 20240105, 2.0f),
                                                                      rt_signal("600003", 1, 20240105, 3.0f)});
    ASSERT_TRUE(next_event({QVEV_TRADE_SIGNAL_RECOVERY}));
    EXPECT_EQ(rt_prices(trades()), (std::vector<float>{1.0f, 2.0f, 3.0f}));

    // The second again with a new price, and one that differs from the first only by its date.
    _tag_TradeSignal again = rt_signal("600002", 2, 20240105, 2.5f);
    // Only the price and the close date change; symbol, kind and date stay equal, so this still
    // counts as the same signal.
    again.close_date = 20240108;
    // The list holds 1, 2, 3. The repeated signal takes out 2 and goes to the end as 2.5; the
    // other has a new date, matches nothing and is added, which gives 1, 3, 2.5, 4.
    send<CTradeSignalBroadcast>(kRtTrade,
                                std::vector<_tag_TradeSignal>{again, rt_signal("600001", 1, 20240108, 4.0f)});
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_NEW_TRADE_SIGNAL});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->symbol_id, kRtTrade);
    const std::vector<_tag_TradeSignal> all = trades();
    EXPECT_EQ(rt_prices(all), (std::vector<float>{1.0f, 3.0f, 2.5f, 4.0f}));
    // Copied to a local because the record is packed and EXPECT_EQ takes its arguments by
    // reference.
    const uint32_t close_date = all[2].close_date;
    EXPECT_EQ(close_date, 20240108u);
    // 2.5 is the only signal of kind 2, so filtering by kind 1 removes it and keeps the order of
    // the rest.
    EXPECT_EQ(rt_prices(trades(1)), (std::vector<float>{1.0f, 3.0f, 4.0f}));

    // The vector starts with a signal that does not match the query, so the check also shows that
    // old content is replaced.
    std::vector<_tag_TradeSignal> out{again};
    EXPECT_EQ(DM_GetTradeSignalBySymbolInfo(out, kRtMarket, kRtTrade, 1, CSymbolInfo(kRtMarket, "600001"), false),
              DM_OK);
    EXPECT_EQ(rt_prices(out), (std::vector<float>{1.0f, 4.0f}));
    // The list belongs to a known market, so asking for a symbol of market 0x77 succeeds and
    // simply finds nothing.
    EXPECT_EQ(DM_GetTradeSignalBySymbolInfo(out, kRtMarket, kRtTrade, kSignalAllKinds,
                                            CSymbolInfo(0x77, "600001"), false),
              DM_OK);
    EXPECT_TRUE(out.empty()) << "a symbol of another market";

    // A new trading day keeps the signals and asks again.
    market()->vOnMarketStatusChanged(1, qvb::xdate(20991231), true);
    EXPECT_EQ(trades().size(), 4u);
    // The state is back at 0 although the four signals are kept, so the next broadcast is refused
    // until a new request is answered.
    EXPECT_EQ(store->GetState(), 0);
    EXPECT_EQ(store->dmRecvTradeSignalBroadcast({rt_signal("600009", 1, 20991231, 9)}), DM_NOT_LOADED);
}

TEST_F(RankTradePeer, OnlyPlainIdsMakeStoresAndNothingIsWrittenForTheOthers) {
    struct Case {
        std::string id;
        bool valid;
    };
    // The table holds both sides of the length limit, 32 and 33 characters. The id with a zero
    // inside is built with an explicit length, since a plain literal would end at the zero and
    // pass as "a".
    const std::vector<Case> cases{{"SIGNAL_UPSTOP", true},        {"^RANK", true},
                                  {"a.b-c_D9", true},             {std::string(32, 'x'), true},
                                  {"", false},                    {".", false},
                                  {"..", false},                  {"a/b", false},
                                  {"a\\b", false},                {std::string(33, 'x'), false},
                                  {std::string("a\0b", 3), false}, {"sp ace", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(DMIsValidListId(c.id), c.valid);
        // The reads must all follow the same id rule, so one expected result serves the three
        // calls below.
        const DMRESULT expected = c.valid ? DM_OK : DM_FAILED;
        std::vector<_tag_RankData> rows;
        std::vector<_tag_TradeSignal> signals;
        unsigned n = 0;
        EXPECT_EQ(DM_GetRankData(rows, kRtMarket, c.id, false), expected);
        EXPECT_EQ(DM_GetTradeSignal(signals, kRtMarket, c.id, kSignalAllKinds, false), expected);
        EXPECT_EQ(DM_GetSignalCount(n, kRtMarket, c.id, kSignalAllKinds, today_, false), expected);
        // The empty id is the exception: here it means the whole market, so the call succeeds
        // although no store may have that name.
        EXPECT_EQ(DM_bDisableRequestedFlag(kRtMarket, c.id), c.valid || c.id.empty());
    }
    // Only the plain names reached the disk.
    const std::string folder = qvCombinePath(qvGetRankPath(kRtMarket), DMDayFolderName(today_));
    // The module ends before the folders are searched, so files written when the stores are
    // dropped are seen too.
    DM_bUninitialize();
    std::vector<std::string> names;
    // The walk covers the whole install tree, not just the rank folder, so a file that an id with
    // dots or slashes placed elsewhere in the tree is found as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_.root())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".sgn") != std::string::npos) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        // Cuts off the four characters of ".sgn" to get back the id the file was named after.
        EXPECT_TRUE(DMIsValidListId(name.substr(0, name.size() - 4))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(qvCombinePath(qvGetRankPath(kRtMarket), "b.sgn")));
}

TEST_F(RankTradePeer, AnIdFromTheServerThatMayNotNameAFileIsDropped) {
    go_online();
    // This read sends the request that the second message below answers.
    EXPECT_TRUE(ranks(true, "^GOOD").empty());
    // The refused list is sent first. Had it posted an event, next_event would return that one and
    // the id check would fail.
    send<CRankDataResponse>("../../x", std::vector<_tag_RankData>{rt_row("600001")});
    send<CRankDataResponse>("^GOOD", std::vector<_tag_RankData>{rt_row("600002")});
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_RANK_DATA_RECOVERY});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->symbol_id, "^GOOD") << "the refused list posted nothing";
}

TEST_F(RankTradePeer, EachMarketKeepsAtMostTheSetNumberOfStoresOfEachKind) {
    // The limit is written before the first export call of this test, so that it is in force when
    // the market makes its stores.
    tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=31\n[COMMON]\nLIST_STORES_MAX=2\n");
    std::vector<_tag_RankData> rows;
    EXPECT_EQ(DM_GetRankData(rows, kRtMarket, "R1", false), DM_OK);
    EXPECT_EQ(DM_GetRankData(rows, kRtMarket, "R2", false), DM_OK);
    // R1 and R2 use up the limit of two, so a third id gets no store and the read fails.
    EXPECT_EQ(DM_GetRankData(rows, kRtMarket, "R3", false), DM_FAILED);
    EXPECT_EQ(DM_GetRankData(rows, kRtMarket, "R1", false), DM_OK) << "a store that exists is still found";
    unsigned n = 0;
    // R3 was refused as a rank list but works as a signal list, because the two rank stores do not
    // count here.
    EXPECT_EQ(DM_GetSignalCount(n, kRtMarket, "R3", kSignalAllKinds, today_, false), DM_OK)
        << "each kind counts on its own";
}

TEST_F(RankTradePeer, ExportsAnswerNotFoundForAnUnknownMarket) {
    const unsigned char unknown = 0x77;
    // The outputs start with recognisable content, so the checks at the end can show that a failed
    // call leaves the count and the rank rows alone.
    unsigned n = 5;
    qvb::recordset set;
    std::vector<_tag_RankData> rows{rt_row("keep")};
    std::vector<_tag_TradeSignal> signals{rt_signal("keep", 1, 1, 1)};
    struct Case {
        const char* name;
        DMRESULT result;
    };
    // The calls run while this table is built, in the order written; the loop only compares the
    // stored results. Each asks for a request as well, which must not change the answer.
    const Case cases[] = {
        {"DM_GetSignalCount", DM_GetSignalCount(n, unknown, "S", kSignalAllKinds, today_, true)},
        {"DM_GetSignalByPos", DM_GetSignalByPos(set, unknown, "S", kSignalAllKinds, today_, 0, 5, true)},
        {"DM_GetRankData", DM_GetRankData(rows, unknown, "R", true)},
        {"DM_GetTradeSignal", DM_GetTradeSignal(signals, unknown, "T", kSignalAllKinds, true)},
        {"DM_GetTradeSignalBySymbolInfo",
         DM_GetTradeSignalBySymbolInfo(signals, unknown, "T", 1, CSymbolInfo(unknown, "600001"), true)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, DM_NOT_FOUND) << c.name;
    }
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(rows.size(), 1u);
    // This export returns a bool, so an unknown market shows as false and not as DM_NOT_FOUND.
    EXPECT_FALSE(DM_bDisableRequestedFlag(unknown, "S"));
}

}  // namespace

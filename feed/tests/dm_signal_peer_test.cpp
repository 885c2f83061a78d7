// The signal store against the quote-server peer: broadcasts refused until the day is asked for,
// one request serving several reads, answers merged with later broadcasts, another day's answer
// cutting its file, days that cannot exist, single-kind reads, and files it cannot read kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/record_copy.h"
#include "base/rsfile.h"
#include "feed/dm_signal_api.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_signal.h"
#include "feed/tests/intraday_peer_fixture.h"

namespace {

constexpr uint8_t kSpMarket = feedtest::kIntradayMarket;
const std::string kSpId = "SIGNAL_UPSTOP";

struct SpRow {
    std::string symbol;
    double price;
    uint32_t time;  // HHMMSS
    uint8_t kind;
};

// Builds records in the signal store's own layout. The record count is set before the loop so that
// the rows exist when the fields are written.
qvb::recordset sp_rows(const std::vector<SpRow>& rows) {
    qvb::recordset set = CDMSignal::NewSignalSet(static_cast<unsigned>(rows.size()));
    set.set_reccount(static_cast<unsigned>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        // The record set hands out read-only records, while F_WriteRecordItem writes through the
        // pointer.
        uint8_t* record = const_cast<uint8_t*>(set.get_record(static_cast<int>(i)));
        // Twelve bytes, zeroed first: a shorter id such as 600001 is followed by zeros, and a
        // longer one is cut at twelve.
        char text[12] = {};
        rows[i].symbol.copy(text, sizeof text);
        set.set_fieldbyitem(static_cast<int>(i), 1018, text);
        F_WriteRecordItem(*set.get_fieldinfobyitem(125), 2, record, rows[i].price);
        F_WriteRecordItem(*set.get_fieldinfobyitem(143), 2, record, qvb::xtime(rows[i].time));
        set.set_fieldbyitem(static_cast<int>(i), 1994, &rows[i].kind);
    }
    return set;
}

// The times as HHMMSS numbers in record order. The field is looked up once, since all records of a
// set share one layout.
std::vector<uint32_t> sp_times(const qvb::recordset& set) {
    std::vector<uint32_t> out;
    const qvb::fieldinfo* f = set.get_fieldinfobyitem(143);
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        qvb::xtime t;
        F_ReadRecordItem(f, 0, set.get_record(static_cast<int>(i)), t);
        out.push_back(t.get_time());
    }
    return out;
}

std::vector<double> sp_prices(const qvb::recordset& set) {
    std::vector<double> out;
    const qvb::fieldinfo* f = set.get_fieldinfobyitem(125);
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        double p = 0;
        F_ReadRecordItem(f, 2, set.get_record(static_cast<int>(i)), p);
        out.push_back(p);
    }
    return out;
}

// Writes a day file as if it had been saved earlier, with the field table taken from the rows so
// that the copy fits. Without rows the file has no records. A failed ASSERT leaves only this
// function, which is why callers check HasFatalFailure afterwards.
void sp_write_file(const std::string& path, const qvb::recordset& rows) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qvb::rsfile file;
    const std::vector<qvb::fieldinfo> table = DMFieldTable(rows);
    ASSERT_TRUE(file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0)) << path;
    if (rows.get_reccount() > 0) {
        ASSERT_TRUE(xtl_CopyRecordSet(file, 0, rows, 0, static_cast<int>(rows.get_reccount()), 2));
    }
}

// The records of a day file; empty when it does not open.
qvb::recordset sp_read_file(const std::string& path) {
    // Made in the signal layout even when nothing is read, so that sp_times and sp_prices still
    // find their fields in an empty result.
    qvb::recordset out = CDMSignal::NewSignalSet();
    qvb::rsfile file(true, false, false);
    if (!file.open(path.c_str())) {
        return out;
    }
    out.set_reccount(file.get_reccount());
    if (file.get_reccount() > 0) {
        xtl_CopyRecordSet(out, 0, file, 0, static_cast<int>(file.get_reccount()), 2);
    }
    return out;
}

// Read in binary mode so that the bytes compare exactly. A file that does not open gives an empty
// string.
std::string sp_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SignalPeer : public feedtest::IntradayPeerFixture {
protected:
    // Looked up anew on each call, so no test holds on to a market reference longer than it needs.
    qvb::ref_ptr<CDMMarket> market() {
        qvb::ref_ptr<CDMMarket> m;
        EXPECT_EQ(CDataModule::GetInstance()->dmGetMarket(kSpMarket, m), DM_OK);
        return m;
    }
    qvb::ref_ptr<CDMSignal> store(const std::string& id = kSpId) {
        qvb::ref_ptr<CDMSignal> s;
        EXPECT_EQ(market()->dmGetSignalObject(id, s), DM_OK);
        return s;
    }
    // Sent by the peer, so it is not yet handled when this returns. A test has to wait for its
    // event, or call settle() when no event is expected.
    void broadcast(const SpRow& row, const std::string& id = kSpId) {
        CSignalBroadcast message(0, CSymbolInfo(kSpMarket, id));
        message.record = sp_rows({row});
        ASSERT_TRUE(sim_.Send(CSignalBroadcast::FUNCID, kSpMarket, id, feedtest::IntradayBody(message)));
    }
    // The answer to a signal request, sent by the peer like a broadcast. An empty list of rows is
    // a valid answer for a day without signals.
    void respond(const qvb::xdate& date, const std::vector<SpRow>& rows, const std::string& id = kSpId) {
        CSignalResponse message(0, CSymbolInfo(kSpMarket, id));
        message.signal_date = date;
        message.records = sp_rows(rows);
        ASSERT_TRUE(sim_.Send(CSignalResponse::FUNCID, kSpMarket, id, feedtest::IntradayBody(message)));
    }
    unsigned count(const qvb::xdate& date, signal_t kind = kSignalAllKinds, bool request = false) {
        // A starting value no test expects, so a call that answers DM_OK without setting the count
        // is noticed.
        unsigned n = 12345;
        EXPECT_EQ(DM_GetSignalCount(n, kSpMarket, kSpId, kind, date, request), DM_OK);
        return n;
    }
    // Start and limit are both 0, which does not cut the result: a read of all kinds returns the
    // whole list whatever they are.
    qvb::recordset read(const qvb::xdate& date) {
        qvb::recordset out;
        EXPECT_EQ(DM_GetSignalByPos(out, kSpMarket, kSpId, kSignalAllKinds, date, 0, 0, false), DM_OK);
        return out;
    }
    // Returns once the module has handled everything the peer sent before: the answer to a
    // request of another list comes back as an event after them.
    void settle() {
        unsigned n = 0;
        // The request comes first so that its answer is awaited. The list has an id of its own, so
        // the tested list is not touched, but the request does show up among those the peer has
        // received.
        ASSERT_EQ(DM_GetSignalCount(n, kSpMarket, "SETTLE", kSignalAllKinds, qvb::xdate(20240105), true), DM_OK);
        respond(qvb::xdate(20240105), {}, "SETTLE");
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_SIGNAL_RECOVERY});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->symbol_id, "SETTLE");
    }
    std::string day_file(const qvb::xdate& date) const { return CDMSignal::FilePath(kSpMarket, date, kSpId); }
};

TEST_F(SignalPeer, BroadcastBeforeTheRequestIsRefusedAndOneRequestServesTwoReads) {
    go_online();
    // Online, a broadcast is refused while the day's list has not been asked for; offline the same
    // call is taken, as later tests show.
    EXPECT_EQ(store()->dmRecvSignalBroadcast(sp_rows({{"600001", 10.5, 93100, 1}})), DM_NOT_LOADED);
    // The same through the peer: taken nowhere, no event.
    broadcast({"600002", 11.0, 93200, 1});
    settle();
    // Asks the server but does not wait: the count is that of the list as it stands, here empty.
    EXPECT_EQ(count(today_, kSignalAllKinds, true), 0u);
    EXPECT_EQ(count(today_, kSignalAllKinds, true), 0u) << "the second read answers from memory";
    flush();
    std::vector<qvtest::QuoteSimRequest> asked;
    for (const qvtest::QuoteSimRequest& r : of_function(CSignalRequest::FUNCID)) {
        // settle() has sent a request for its own list, which must not be counted here.
        if (r.symbol == kSpId) {
            asked.push_back(r);
        }
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].service_id, kSpMarket);
    CSignalRequest request;
    ASSERT_TRUE(request.bParse(asked[0].payload.data(), static_cast<unsigned>(asked[0].payload.size())));
    EXPECT_EQ(request.signal_date, today_);

    respond(today_, {{"600001", 10.1, 93000, 1}, {"600003", 10.2, 93001, 2}});
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_SIGNAL_RECOVERY});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->service_id, kSpMarket);
    EXPECT_EQ(e->symbol_id, kSpId);
    // Two and not three: the refused broadcast was not put aside to be merged later.
    EXPECT_EQ(count(today_), 2u) << "the broadcast before the request is not in the list";
    EXPECT_EQ(skipped_of(QVEV_NEW_SIGNAL), 0u);

    // After the answer, broadcasts are taken and appended. Of the three records, those at 93000
    // and 94000 are of kind 1 and the one at 93001 is of kind 2.
    broadcast({"600002", 11.0, 94000, 1});
    ASSERT_TRUE(next_event({QVEV_NEW_SIGNAL}));
    EXPECT_EQ(sp_times(read(today_)), (std::vector<uint32_t>{93000, 93001, 94000}));
    EXPECT_EQ(count(today_, 1), 2u);
    EXPECT_EQ(count(today_, 2), 1u);
}

TEST_F(SignalPeer, AnswerForTodayKeepsTheBroadcastsThatCameAfterItAndRewritesTheFile) {
    // Three records saved earlier today.
    sp_write_file(day_file(today_), sp_rows({{"600001", 1.0, 93100, 1}, {"600001", 2.0, 93200, 1},
                                             {"600001", 3.0, 93300, 1}}));
    // The helper's ASSERT ends only the helper, so the test has to stop itself if the file was not
    // written.
    if (HasFatalFailure()) {
        return;
    }
    go_online();
    // The three saved records are served at once, while the request sent by this read is still
    // unanswered.
    EXPECT_EQ(count(today_, kSignalAllKinds, true), 3u);
    broadcast({"600002", 7.0, 100000, 1});
    broadcast({"600002", 8.0, 100100, 1});
    // Waits for both broadcasts, so they are in the list before it is counted and before the
    // answer is sent.
    ASSERT_TRUE(next_event({QVEV_NEW_SIGNAL}));
    ASSERT_TRUE(next_event({QVEV_NEW_SIGNAL}));
    EXPECT_EQ(count(today_), 5u);

    // The server's five end at 09:35; its first differs from what the file held.
    respond(today_, {{"600001", 1.5, 93100, 1},
                     {"600001", 2.0, 93200, 1},
                     {"600001", 3.0, 93300, 1},
                     {"600001", 4.0, 93400, 1},
                     {"600001", 5.0, 93500, 1}});
    ASSERT_TRUE(next_event({QVEV_SIGNAL_RECOVERY}));
    // The answer's five records replace the three from the file, and the two broadcasts later than
    // its last time, 93500, are kept behind them: 5 + 2 = 7.
    const std::vector<uint32_t> expected{93100, 93200, 93300, 93400, 93500, 100000, 100100};
    EXPECT_EQ(sp_times(read(today_)), expected);
    const qvb::recordset file = sp_read_file(day_file(today_));
    EXPECT_EQ(sp_times(file), expected);
    EXPECT_EQ(sp_prices(file), (std::vector<double>{1.5, 2.0, 3.0, 4.0, 5.0, 7.0, 8.0}))
        << "the file holds the answer, not the records it held before";
    EXPECT_EQ(store()->GetSavedCount(), 7u);
}

TEST_F(SignalPeer, AnswerForAnotherDayCutsItsFileAndDaysThatCannotExistAnswer106) {
    const qvb::xdate friday(20240105);
    sp_write_file(day_file(friday), sp_rows({{"600001", 1.0, 93100, 1}, {"600001", 2.0, 93200, 1},
                                             {"600001", 3.0, 93300, 2}, {"600001", 4.0, 93400, 1}}));
    if (HasFatalFailure()) {
        return;
    }
    go_online();
    // The first read asks the server and is served from the file meanwhile. The second, for kind 2
    // alone, finds the request already made, so only one is sent.
    EXPECT_EQ(count(friday, kSignalAllKinds, true), 4u);
    EXPECT_EQ(count(friday, 2, true), 1u);
    std::vector<CSignalRequest> asked = requests<CSignalRequest>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].signal_date, friday);

    respond(friday, {{"600003", 9.0, 100000, 3}, {"600003", 9.5, 100500, 3}});
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_SIGNAL_RECOVERY});
    ASSERT_TRUE(e);
    // The file held four records and the answer has two; none of the four may be left behind them.
    EXPECT_EQ(sp_times(sp_read_file(day_file(friday))), (std::vector<uint32_t>{100000, 100500}));
    EXPECT_EQ(count(friday), 2u);
    EXPECT_EQ(count(today_), 0u) << "today's list is not touched";

    // A Saturday, a holiday and no date at all: nothing asked, no folder made.
    for (const qvb::xdate& day : {qvb::xdate(20240106), qvb::xdate(20240101), qvb::xdate()}) {
        // Stays 77 below, because a refused call leaves the count as it was.
        unsigned n = 77;
        qvb::recordset out;
        EXPECT_EQ(DM_GetSignalCount(n, kSpMarket, kSpId, kSignalAllKinds, day, true), DM_NOT_TRADE_DAY)
            << day.get_date();
        EXPECT_EQ(DM_GetSignalByPos(out, kSpMarket, kSpId, 1, day, 0, 10, true), DM_NOT_TRADE_DAY);
        EXPECT_EQ(n, 77u);
    }
    EXPECT_FALSE(std::filesystem::exists(qvCombinePath(qvGetSignalPath(kSpMarket), "20240106")));
    asked = requests<CSignalRequest>();
    // Still the one request for Friday: the calls for the three impossible days sent nothing,
    // although they asked to.
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(SignalPeer, SingleKindReadStopsAtTheLimitAndEmptiesTheOutputFirst) {
    sp_write_file(day_file(today_), sp_rows({{"A", 1, 90001, 1},
                                             {"B", 2, 90002, 2},
                                             {"C", 3, 90003, 1},
                                             {"D", 4, 90004, 1},
                                             {"E", 5, 90005, 2},
                                             {"F", 6, 90006, 1}}));
    if (HasFatalFailure()) {
        return;
    }
    // Start and limit count records of the wanted kind only. Kind 1 is at 90001, 90003, 90004 and
    // 90006, so start 1 with limit 2 skips 90001 and gives 90003 and 90004. A start past the last
    // match or a limit of 0 gives an empty result, not an error.
    struct Case {
        unsigned start, limit;
        std::vector<uint32_t> times;
    };
    for (const Case& c : {Case{0, 2, {90001, 90003}}, Case{1, 2, {90003, 90004}}, Case{2, 10, {90004, 90006}},
                          Case{4, 3, {}}, Case{0, 0, {}}}) {
        // A row left from before, which must be gone even when nothing matches.
        qvb::recordset out = sp_rows({{"junk", 9, 235959, 1}});
        EXPECT_EQ(DM_GetSignalByPos(out, kSpMarket, kSpId, 1, today_, c.start, c.limit, false), DM_OK);
        EXPECT_EQ(sp_times(out), c.times) << c.start << "," << c.limit;
    }
    // Every kind: the whole list whatever start and limit, as a copy that later records leave alone.
    qvb::recordset all;
    EXPECT_EQ(DM_GetSignalByPos(all, kSpMarket, kSpId, kSignalAllKinds, today_, 5, 1, false), DM_OK);
    EXPECT_EQ(all.get_reccount(), 6u);
    EXPECT_EQ(store()->dmRecvSignalBroadcast(sp_rows({{"G", 7, 90007, 1}})), DM_OK) << "offline, taken";
    EXPECT_EQ(all.get_reccount(), 6u);
    EXPECT_EQ(count(today_), 7u);
}

TEST_F(SignalPeer, AFileThatDoesNotOpenIsKeptAndNeverOverwritten) {
    const std::string path = day_file(today_);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // The inner block closes the stream, so the bytes are on disk before they are read back
        // and before the store tries the file.
        std::ofstream junk(path, std::ios::binary);
        junk << "not a record-set file at all, but someone's bytes";
    }
    const std::string before = sp_bytes(path);
    // A file that cannot be read counts as an empty list and is not reported as an error.
    EXPECT_EQ(count(today_), 0u);
    EXPECT_EQ(store()->dmRecvSignalBroadcast(sp_rows({{"600001", 1, 93000, 1}})), DM_OK);
    // The close of the market's day saves the list: refused, the file stays.
    market()->vOnMarketStatusChanged(0, today_, false);
    EXPECT_EQ(sp_bytes(path), before);
    EXPECT_EQ(count(today_), 1u) << "the list stays in memory";
}

TEST_F(SignalPeer, NewTradingDayMovesTheStoreAndSavesTheOldDay) {
    EXPECT_EQ(store()->dmRecvSignalBroadcast(sp_rows({{"600001", 1, 93000, 1}})), DM_OK);
    // A date far from the present that is sure to differ from today's, even if today is that date.
    const qvb::xdate next(today_.get_date() == 20991231 ? 20991230 : 20991231);
    market()->vOnMarketStatusChanged(1, next, true);
    EXPECT_EQ(store()->GetDate(), next);
    // The move to the new date does the saving; no close of the old day was announced before it.
    EXPECT_EQ(sp_read_file(day_file(today_)).get_reccount(), 1u) << "the old day was saved into its own file";
    EXPECT_EQ(count(next), 0u);
    EXPECT_EQ(store()->dmRecvSignalBroadcast(sp_rows({{"600002", 2, 93100, 1}})), DM_OK);
    market()->vOnMarketStatusChanged(0, next, false);
    EXPECT_EQ(sp_read_file(day_file(next)).get_reccount(), 1u);
    // Saving the new day must not touch the old day's file.
    EXPECT_EQ(sp_read_file(day_file(today_)).get_reccount(), 1u);
}

// The market's new date is seen before its stores move to it: a signal request for the day sent
// meanwhile keeps waiting for its answer through the move, whether the new day has another date
// or the same one.
TEST_F(SignalPeer, ASignalRequestForTheDayTheMarketMovesToIsStillAwaited) {
    const qvb::xdate next(today_.get_date() == 20991231 ? 20991230 : 20991231);
    struct Case {
        const char* name;
        qvb::xdate date;
    };
    const Case cases[] = {{"the same date opens", today_}, {"another date", next}};
    go_online();
    // Both cases use the same store one after the other; the first is fully answered before the
    // second sends its request.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned n = 0;
        // Sent before the market is told of the day, so the request is outstanding when the store
        // moves.
        EXPECT_EQ(DM_GetSignalCount(n, kSpMarket, kSpId, kSignalAllKinds, c.date, true), DM_OK);
        market()->vOnMarketStatusChanged(1, c.date, true);
        // State 1 here means that an answer is awaited. If the move reset it, the next read would
        // ask again.
        EXPECT_EQ(store()->GetState(), 1) << "the request is still outstanding";
        respond(c.date, {{"600001", 1.0, 93100, 1}, {"600001", 2.0, 93200, 1}});
        ASSERT_TRUE(next_event({QVEV_SIGNAL_RECOVERY}));
        EXPECT_EQ(count(c.date), 2u);
    }
}

TEST_F(SignalPeer, ForgettingRequestsOfAnUnusedIdMakesItsStoreAndAsksAgain) {
    go_online();
    EXPECT_EQ(count(today_, kSignalAllKinds, true), 0u);
    // An answer without records still counts as one, so the next read does not ask again.
    respond(today_, {});
    ASSERT_TRUE(next_event({QVEV_SIGNAL_RECOVERY}));
    EXPECT_EQ(count(today_, kSignalAllKinds, true), 0u) << "answered: not asked again";
    EXPECT_EQ(requests<CSignalRequest>().size(), 1u);
    EXPECT_TRUE(DM_bDisableRequestedFlag(kSpMarket, kSpId));
    // Back to 0, as if the day had never been asked for, so the read that follows sends a second
    // request.
    EXPECT_EQ(store()->GetState(), 0);
    EXPECT_EQ(count(today_, kSignalAllKinds, true), 0u);
    EXPECT_EQ(requests<CSignalRequest>().size(), 2u);

    // No store exists yet for this id. The call succeeds all the same, and the lookup after it
    // finds the store.
    EXPECT_TRUE(DM_bDisableRequestedFlag(kSpMarket, "SIGNAL_NEW"));
    qvb::ref_ptr<CDMSignal> made;
    EXPECT_EQ(market()->dmGetSignalObject("SIGNAL_NEW", made), DM_OK);
    EXPECT_FALSE(DM_bDisableRequestedFlag(kSpMarket, "../SIGNAL")) << "an id that may not name a file";
}

}  // namespace

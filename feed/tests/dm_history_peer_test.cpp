// History requests and answers against the quote-server peer on loopback: what each read asks for
// and how often, nothing offline, the answers merged into the files with event 14, answers nobody
// asked for dropped, a lost answer asked again after the time-out, and positions mapped past the
// bars the file lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/tests/data_module_fixture.h"
#include "feed/tests/history_fixture.h"
#include "platform/sys/tick.h"

namespace {

using feedtest::HistoryBar;
using qvtest::QuoteSimRequest;

// Returns the payload that vCombine() builds. The length is passed along, so zero bytes do not cut
// it short.
template <class Message>
std::string hp_body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

class HistoryPeer : public feedtest::DataModulePeerFixture {
protected:
    // The market files, the settings and the 10-day grouping are in place before DM_bInitialize().
    // The tests rely on these values: 20 is the time-out in seconds, and 10 is the number of daily
    // bars in one 'U' bar.
    void SetUp() override {
        DataModulePeerFixture::SetUp();
        // A fatal failure in the base set-up does not end this method by itself.
        if (HasFatalFailure()) {
            return;
        }
        for (uint8_t id : {0x21, 0x22}) {
            tree_.write_market(feedtest::HistoryMarket(id));
        }
        tree_.write(tree_.sys("QVDM.INI"),
                    "[CONFIG]\nSERVICE=21,22\n[LOG]\nLOGLEVEL=5\n[HISTORY]\nREQUEST_TIMEOUT=20\n");
        ASSERT_TRUE(DM_bSetHistoryMultiDays(10));
        ASSERT_TRUE(DM_bInitialize());
    }

    // Parses the requests the peer has recorded, in their order of arrival. The symbol is not
    // taken from the payload but from the fields recorded beside it, so it is set separately. Call
    // flush() first, or requests just made may be missing.
    std::vector<CHistoryRequest> history_requests() {
        std::vector<CHistoryRequest> out;
        for (const QuoteSimRequest& r : of_function(CHistoryRequest::FUNCID)) {
            CHistoryRequest request;
            EXPECT_TRUE(request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())));
            request.SetSymbolInfo(r.service_id, r.symbol);
            out.push_back(request);
        }
        return out;
    }

    // Hands an answer for the symbol to the module's handler as the dispatch does; the code the
    // history answered, and event 14 posted for it exactly when that is below 100.
    int take(const CSymbolInfo& symbol, const CHistoryResponse& response) {
        // Works on a copy, so the caller can send or hand over the same answer a second time.
        qvb::ref_ptr<CHistoryResponse> message(new CHistoryResponse(response));
        message->SetSymbolInfo(symbol);
        const int result = CDataModule::GetInstance()->dmRecvHistoryResponse(message);
        // A good result waits up to 3 seconds for its event. A refused one should bring none, so
        // 50 ms is enough and keeps the table of cases quick.
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_HISTORY}, DM_SUCCEEDED(result) ? 3000 : 50);
        EXPECT_EQ(static_cast<bool>(e), DM_SUCCEEDED(result)) << "event 14 for every answer below 100";
        return result;
    }

    // Sends an answer for the symbol; true when the module posted event 14 for it.
    bool answer(const CSymbolInfo& symbol, CHistoryResponse& response) {
        // Goes through the connection, unlike take(), so the result code cannot be seen and the
        // event is the only sign of success.
        EXPECT_TRUE(sim_.Send(CHistoryResponse::FUNCID, symbol.service_id, symbol.symbol_id, hp_body(response)));
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_HISTORY});
        if (!e) {
            return false;
        }
        EXPECT_EQ(e->service_id, symbol.service_id);
        EXPECT_EQ(e->symbol_id, symbol.symbol_id);
        EXPECT_EQ(static_cast<CHistoryEvent*>(e.get())->history_type, response.history_type);
        return true;
    }

    // Sends an answer nobody asked for and returns once the module has handled it, true when it
    // posted event 14. The peer's messages are handled in order, and the market's own status
    // sent after it posts its event without changing anything: a slow module never takes the
    // answer for a request made later.
    bool answer_unasked(const CSymbolInfo& symbol, CHistoryResponse& response) {
        EXPECT_TRUE(sim_.Send(CHistoryResponse::FUNCID, symbol.service_id, symbol.symbol_id, hp_body(response)));
        // Reads the current status so that the broadcast below repeats it and leaves the market as
        // it is.
        CMarketStatus now;
        EXPECT_TRUE(DM_bGetMarketStatus(symbol.service_id, symbol.symbol_id, now));
        CMarketStatusBroadcast same(0, CSymbolInfo(symbol.service_id, "^MKTSTAT"));
        same.SetMarketStatus(now);
        // skipped_ gathers the events that next_event() passes over while it waits. Only those
        // added from here on belong to this answer, as earlier ones may include an event 14 of
        // their own.
        const size_t before = skipped_.size();
        EXPECT_TRUE(sim_.Send(CMarketStatusBroadcast::FUNCID, symbol.service_id, "^MKTSTAT", hp_body(same)));
        // Once this event is out, the answer sent before it has been handled, so a missing event
        // 14 means refused and not merely late.
        EXPECT_TRUE(next_event({QVEV_MARKET_STATUS})) << "the status sent after the answer";
        for (size_t i = before; i < skipped_.size(); ++i) {
            if (skipped_[i]->type_code == QVEV_HISTORY) {
                return true;
            }
        }
        return false;
    }
};

// Each case has a symbol of its own, because a request outstanding for one object would hold back
// the next. The reads run first offline, then twice online, and exactly one request per case may
// reach the peer.
TEST_F(HistoryPeer, RequestsByCountAndDateAreSentOnceWithTheClientRange) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(95);
    const std::vector<HistoryBar> monthly = feedtest::MonthlyBars(30);
    const std::vector<HistoryBar> fives = feedtest::MinuteBars(2, 5);
    const struct {
        const char* name;
        CSymbolInfo symbol;
        char stored;
        // A reference, so the bar lists above have to stay alive as long as the table.
        const std::vector<HistoryBar>& file;
        history_t type;
        int call;  // 0 count (wanted = a), 1 by date (from = a), 2 by position (pos = a)
        uint32_t a;
        // The count expected in the request, in stored bars rather than in bars of the type read.
        // 30 ten-day bars need 300 days. 100 bars of 15 minutes need 300 of 5 minutes, rounded up
        // to 7 days of 48, which is 336. By position 10 of 95 there are 85 bars left, raised to
        // 200.
        uint32_t wanted;
        // 0 means that the request carries no date. Quarters are built from months, and their read
        // by date asks for 1000000 bars instead.
        uint32_t from;
    } cases[] = {
        {"days by count, at least 200", {0x21, "600001"}, 'D', daily, 'D', 0, 50, 200, 0},
        {"multi-day bars by count", {0x21, "600002"}, 'D', daily, 'U', 0, 30, 300, 0},
        {"15-minute bars in whole days of 5-minute bars", {0x21, "600003"}, '5', fives, 'F', 0, 100, 336, 0},
        {"years: every month", {0x22, "600001"}, 'M', monthly, 'Y', 0, 2, 1000000, 0},
        {"days by date", {0x22, "600002"}, 'D', daily, 'D', 1, 20230601, 0, 20230601},
        {"quarters by date ask by count", {0x22, "600003"}, 'M', monthly, 'S', 1, 20230601, 1000000, 0},
        {"by position: the bars from there on, at least 200", {0x22, "000001"}, 'D', daily, 'D', 2, 10, 200, 0},
    };
    for (const auto& c : cases) {
        feedtest::WriteHistoryFile(c.symbol.service_id, c.symbol.symbol_id, c.stored, c.file);
    }
    auto read = [&](const auto& c) {
        std::vector<XdrData> xdr;
        qvb::recordset out;
        unsigned count = 0;
        switch (c.call) {
            case 0:
                return DM_GetHistoryCount(count, c.symbol, c.type, c.a, true);
            case 1:
                return DM_GetHistoryByDate(out, xdr, c.symbol, c.type, qvb::xdate(c.a), qvb::xdate(20991231),
                                           CDividenMode{}, true);
            default:
                return DM_GetHistoryByPos(out, xdr, c.symbol, c.type, c.a, 5, CDividenMode{}, true);
        }
    };

    // Done before going online: a request kept back here and sent after logon would be caught by
    // the empty check below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c), DM_OK) << "offline nothing is asked";
    }
    go_online();
    flush();
    EXPECT_TRUE(history_requests().empty()) << "the offline reads sent nothing";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c), DM_REQUESTED);
        // The second read reports DM_REQUESTED too, so the result alone does not tell whether a
        // request was sent; the count below does.
        EXPECT_EQ(read(c), DM_REQUESTED) << "the request outstanding is awaited";
    }
    flush();
    const std::vector<CHistoryRequest> sent = history_requests();
    ASSERT_EQ(sent.size(), std::size(cases)) << "one request per object";
    for (size_t i = 0; i < sent.size(); ++i) {
        // Requests are recorded in the order of the reads, so the index pairs each with its case.
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const CHistoryRequest& r = sent[i];
        EXPECT_EQ(r.GetSymbolInfo(), c.symbol);
        // The request names the type of the stored file, not the type read: 'U' asks for 'D', 'F'
        // for '5', 'Y' and 'S' for 'M'.
        EXPECT_EQ(r.history_type, static_cast<uint8_t>(c.stored));
        EXPECT_EQ(r.wanted_count, c.wanted);
        EXPECT_EQ(r.from_date.get_date(), c.from);
        // The first and last date and the count describe what the file holds, from which the
        // server can tell what is missing.
        EXPECT_EQ(r.client_first.get_date(), c.file.front().date);
        EXPECT_EQ(r.client_last.get_date(), c.file.back().date);
        EXPECT_EQ(r.client_count, c.file.size());
    }
}

// Each case starts from the same ten bars, makes one request and hands over one answer. The file
// is then compared bar by bar, and the same answer is given again to show that a request is good
// for one answer only.
TEST_F(HistoryPeer, AnswersAreMergedIntoTheFileWithEventFourteen) {
    const std::vector<HistoryBar> all = feedtest::DailyBars(20);
    // Bars 5 to 14 of the twenty, which leaves room for older and newer ones on both sides.
    const std::vector<HistoryBar> local(all.begin() + 5, all.begin() + 15);
    // Both ends are included: days(12, 16) is five bars.
    auto days = [&](size_t a, size_t b) { return std::vector<HistoryBar>(all.begin() + a, all.begin() + b + 1); };
    auto cat = [](std::vector<HistoryBar> x, const std::vector<HistoryBar>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    const std::vector<uint16_t> closeOnly = {144, 127};
    std::vector<HistoryBar> converted = days(12, 16);
    // Items missing from the answer's layout must end up as zero in the file, not keep the values
    // of the bars they replace.
    for (HistoryBar& b : converted) {
        b.open = b.high = b.low = 0;
        b.volume = b.amount = 0;
    }
    const struct {
        const char* name;
        bool clean;
        std::vector<HistoryBar> b1;
        std::vector<HistoryBar> b2;
        std::vector<uint16_t> b2Items;
        // Where the replacing starts when it is not the first b2 bar; 0 leaves it out. With the
        // date of bar 10 and b2 holding 12 to 16, bars 10 and 11 go as well and the file ends up
        // with 5 to 9 and 12 to 16.
        uint32_t b21;
        uint32_t serverCount;  // 0: the local range's
        std::vector<HistoryBar> want;
        // DM_NOTHING_TO_STORE is expected where neither the bars nor the server's range differ
        // from what is known. An empty clean answer with a new range is DM_OK and still leaves the
        // bars alone.
        DMRESULT result;
    } cases[] = {
        {"older bars go before the file", false, days(0, 7), {}, feedtest::DailyItems(), 0, 20, days(0, 14), DM_OK},
        {"the newest replace from their first date", false, {}, days(12, 16), feedtest::DailyItems(), 0, 20,
         cat(days(5, 11), days(12, 16)), DM_OK},
        {"the newest replace from the B21 date", false, {}, days(12, 16), feedtest::DailyItems(), all[10].date,
         20, cat(days(5, 9), days(12, 16)), DM_OK},
        {"today's bar repeated replaces it", false, {}, days(14, 14), feedtest::DailyItems(), 0, 10, local, DM_OK},
        {"both at once", false, days(0, 9), days(13, 19), feedtest::DailyItems(), 0, 20,
         cat(days(0, 12), days(13, 19)), DM_OK},
        {"clean: the answer alone", true, {}, days(0, 2), feedtest::DailyItems(), 0, 3, days(0, 2), DM_OK},
        {"another layout converted by item", false, {}, days(12, 16), closeOnly, 0, 20,
         cat(days(5, 11), converted), DM_OK},
        {"older bars the file holds are ignored", false, days(6, 8), {}, feedtest::DailyItems(), 0, 0, local,
         DM_NOTHING_TO_STORE},
        {"clean and empty with another server range", true, {}, {}, feedtest::DailyItems(), 0, 30, local, DM_OK},
        {"clean and empty with the same range", true, {}, {}, feedtest::DailyItems(), 0, 0, local,
         DM_NOTHING_TO_STORE},
    };
    go_online();
    const CSymbolInfo symbol(0x21, "600001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file with one bar too many, cut back: the cut resets the request state and reloads the
        // local range.
        feedtest::WriteHistoryFile(0x21, "600001", 'D', days(5, 15));
        // Removes bar 15 and leaves exactly the local ten.
        ASSERT_EQ(DM_DeleteHistoryDataByDateToEnd(symbol, 'D', qvb::xdate(all[15].date)), DM_OK);
        unsigned count = 0;
        // Without this request the answer below would be refused like the repeated one.
        ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 10, true), DM_REQUESTED);

        CHistoryResponse response;
        response.history_type = 'D';
        response.clean = c.clean;
        response.server_first = qvb::xdate(all.front().date);
        response.server_last = qvb::xdate(local.back().date);
        response.server_count = c.serverCount;
        // The server then reports just the range the file already has, so the range itself gives
        // nothing new to store.
        if (c.serverCount == 0) {
            response.server_first = qvb::xdate(local.front().date);
            response.server_count = static_cast<uint32_t>(local.size());
        }
        // An empty part is left unset rather than sent as a set without records.
        if (!c.b1.empty()) {
            response.b1 = feedtest::HistorySet(feedtest::DailyItems(), c.b1);
        }
        if (!c.b2.empty()) {
            response.b2 = feedtest::HistorySet(c.b2Items, c.b2);
        }
        response.b21_date = qvb::xdate(c.b21);
        // Uses take() because the cases differ in the result code, which answer() does not show.
        EXPECT_EQ(take(symbol, response), c.result);
        feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(0x21, "600001", 'D'), c.want);

        // The same answer again, from the server: nobody asked, so it is dropped without an event.
        EXPECT_FALSE(answer_unasked(symbol, response));
        // The direct call gives the code behind the missing event. The file is compared once more,
        // since a clean answer taken twice by mistake could go unnoticed by the event alone.
        EXPECT_EQ(take(symbol, response), DM_FAILED);
        feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(0x21, "600001", 'D'), c.want);
    }

    // An answer of another stored type for a symbol that asked for days.
    CHistoryResponse other;
    other.history_type = 'W';
    EXPECT_FALSE(answer_unasked(CSymbolInfo(0x21, "600002"), other));
}

// Positions count from the server's first bar, not the file's. With 120 bars there and 95 here,
// file bar i sits at position i + 25, and bars the file lacks are left out of the result without
// an error.
TEST_F(HistoryPeer, ServerBarsBeforeTheFileShiftPositions) {
    const std::vector<HistoryBar> daily = feedtest::DailyBars(95);
    feedtest::WriteHistoryFile(0x21, "600001", 'D', daily);
    go_online();
    const CSymbolInfo symbol(0x21, "600001");
    unsigned count = 0;
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 10, true), DM_REQUESTED);
    CHistoryResponse response;
    response.history_type = 'D';
    response.server_first = qvb::xdate(20230101);
    response.server_last = qvb::xdate(daily.back().date);
    response.server_count = 120;  // 25 bars lie before the file
    ASSERT_TRUE(answer(symbol, response));

    // From here on the reads pass false, so the checks work only with what this one answer has
    // set.
    EXPECT_EQ(DM_GetHistoryCount(count, symbol, 'D', 10, false), DM_OK);
    EXPECT_EQ(count, 120u);
    EXPECT_EQ(DM_GetHistoryCount(count, symbol, 'U', 10, false), DM_OK);
    // 120 days in groups of 10, counted over the server's series; the 95 bars of the file alone
    // would not fill 12.
    EXPECT_EQ(count, 12u);
    const struct {
        history_t type;
        unsigned pos;
        unsigned n;
        // First and last file bar behind each expected bar. 'D' from 20 covers positions 20 to 29,
        // of which 25 to 29 are file bars 0 to 4. 'D' from 115 has only five positions left. 'U' 3
        // covers 30 to 39, file bars 5 to 14.
        std::vector<std::pair<size_t, size_t>> spans;
    } cases[] = {
        {'D', 0, 10, {}},
        {'D', 20, 10, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {'D', 115, 10, {{90, 90}, {91, 91}, {92, 92}, {93, 93}, {94, 94}}},
        {'U', 2, 1, {}},                   // the group before the file is cut whole
        {'U', 2, 2, {{5, 14}}},            // its second group starts 5 bars into the file
        {'U', 11, 1, {{85, 94}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + " " + std::to_string(c.pos));
        qvb::recordset out;
        std::vector<XdrData> xdr;
        EXPECT_EQ(DM_GetHistoryByPos(out, xdr, symbol, c.type, c.pos, c.n, CDividenMode{}, false), DM_OK);
        std::vector<HistoryBar> want;
        for (const auto& [a, b] : c.spans) {
            // Builds the one expected bar from file bars a to b; for daily reads a and b are
            // equal.
            want.push_back(feedtest::SpanBar(daily, a, b));
        }
        feedtest::ExpectHistoryBars(feedtest::HistoryBarsOf(out), want);
    }
    // By date on the multi-day grid of the server's series: e = 25, so groups start 5 into the file.
    qvb::recordset out;
    std::vector<XdrData> xdr;
    // File bar 7 is position 32, in the group from 30 to 39. Asking for this single day must
    // return the whole group.
    EXPECT_EQ(DM_GetHistoryByDate(out, xdr, symbol, 'U', qvb::xdate(daily[7].date), qvb::xdate(daily[7].date),
                                  CDividenMode{}, false),
              DM_OK);
    feedtest::ExpectHistoryBars(feedtest::HistoryBarsOf(out), {feedtest::SpanBar(daily, 5, 14)});
}

TEST_F(HistoryPeer, ALostAnswerIsAskedAgainAfterTheTimeOut) {
    feedtest::WriteHistoryFile(0x21, "600001", 'D', feedtest::DailyBars(5));
    go_online();
    // Starts at the present tick so that the clock does not jump, then moves only through
    // advance(). The time-out is thus met to the millisecond without waiting.
    qvp::TestClock clock(GetTickCount());
    const CSymbolInfo symbol(0x21, "600001");
    unsigned count = 0;
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 10, true), DM_REQUESTED);
    // One millisecond short of the 20 seconds set in SetUp().
    clock.advance(19999);
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 10, true), DM_REQUESTED);
    flush();
    EXPECT_EQ(history_requests().size(), 1u) << "awaited within the time-out";
    clock.advance(1);
    // At exactly 20000 ms the request counts as lost. The result code is the same as before, so
    // only the number of requests shows the difference.
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, 'D', 10, true), DM_REQUESTED);
    flush();
    EXPECT_EQ(history_requests().size(), 2u) << "asked again once the time-out passed";

    // The answer to the second request is taken.
    CHistoryResponse response;
    response.history_type = 'D';
    // Clean replaces the file: five bars before, the one bar of the answer after. This proves that
    // the repeated request is matched to an answer like a first one.
    response.clean = true;
    response.server_count = 1;
    response.b2 = feedtest::HistorySet(feedtest::DailyItems(), feedtest::DailyBars(1, 20240301));
    EXPECT_TRUE(answer(symbol, response));
    EXPECT_EQ(feedtest::ReadHistoryFile(0x21, "600001", 'D').size(), 1u);
}

}  // namespace

namespace {

TEST_F(HistoryPeer, ExportsFindTheSymbolOrAnswerNotFound) {
    // Seven minutes divide neither into 5-minute bars nor evenly into the day, which makes 'V' the
    // awkward case in the table below.
    ASSERT_TRUE(DM_bSetHistoryMultiMins(7));
    history_t base = 0;
    EXPECT_TRUE(DM_GetRealHistoryType('V', base));
    EXPECT_EQ(base, '1') << "7 minutes are not whole 5-minute bars";
    EXPECT_FALSE(DM_GetRealHistoryType('Q', base));
    const struct {
        history_t type;
        int minutes;
        // A rest counts as a bar of its own: 240 / 7 is 34 with 2 minutes over, so 35. Types built
        // from days or longer give 0.
        int perDay;  // of a 240-minute day
    } periods[] = {{'1', 1, 240}, {'5', 5, 48}, {'F', 15, 16}, {'3', 30, 8}, {'6', 60, 4}, {'V', 7, 35},
                   {'D', 0, 0},   {'U', 0, 0},  {'Y', 0, 0}};
    const CSymbolInfo known(0x21, "600001");
    const CSymbolInfo unknown(0x21, "999999");
    for (const auto& p : periods) {
        SCOPED_TRACE(std::string(1, static_cast<char>(p.type)));
        EXPECT_EQ(DM_GetMinBaseOfHistoryType(p.type), p.minutes);
        EXPECT_EQ(DM_GetMinBasedHistoryCountPerDay(known, p.type), p.perDay);
        // The count depends on the market's trading day, so a symbol that is not found gives 0
        // even for a valid type. Callers that divide by it have to check.
        EXPECT_EQ(DM_GetMinBasedHistoryCountPerDay(unknown, p.type), 0);
    }
    EXPECT_EQ(DM_GetHistoryRecordInfo(known, 'W').GetItemCount(), 10u);
    EXPECT_TRUE(DM_GetHistoryRecordInfo(unknown, 'W').IsEmpty());
    EXPECT_TRUE(DM_GetHistoryRecordInfo(known, 'Q').IsEmpty());

    // A marker value: the calls that answer DM_NOT_FOUND below must leave it as it is.
    unsigned count = 7;
    qvb::recordset out;
    std::vector<XdrData> xdr;
    std::vector<AllvoData> allvo;
    // Service 0x55 is not in the SERVICE list of the settings, so here the market is missing,
    // while for the unknown symbol the market exists.
    const CSymbolInfo noMarket(0x55, "600001");
    for (const CSymbolInfo& s : {unknown, noMarket}) {
        SCOPED_TRACE(std::to_string(s.service_id) + " " + s.symbol_id);
        EXPECT_EQ(DM_GetHistoryCount(count, s, 'D', 10, true), DM_NOT_FOUND);
        EXPECT_EQ(DM_GetHistoryByPos(out, xdr, s, 'D', 0, 1, CDividenMode{}, true), DM_NOT_FOUND);
        EXPECT_EQ(DM_GetHistoryByDate(out, xdr, s, 'D', qvb::xdate(), qvb::xdate(), CDividenMode{}, true),
                  DM_NOT_FOUND);
        EXPECT_EQ(DM_DeleteHistoryDataByDateToEnd(s, 'D', qvb::xdate(20240101)), DM_NOT_FOUND);
        EXPECT_EQ(DM_SaveTADailyBased(s), DM_NOT_FOUND);
        EXPECT_FALSE(DM_bIsMultiDaysLastComplete(s));
    }
    EXPECT_EQ(DM_GetDividenDataByDate(xdr, noMarket, qvb::xdate(), qvb::xdate()), DM_NOT_FOUND);
    EXPECT_EQ(DM_GetDividenDataByDate(xdr, known, qvb::xdate(), qvb::xdate()), DM_OK);
    EXPECT_EQ(DM_GetAllvoData(allvo, known), DM_FAILED) << "market 0x21 keeps no share capital";
    // The symbol is known but the type is not; the answer is the same as for a missing symbol.
    EXPECT_EQ(DM_GetHistoryCount(count, known, 'Q', 10, true), DM_NOT_FOUND);
    EXPECT_EQ(count, 7u) << "a refused count is not touched";

    // 95 days in 10-day bars: the last is not complete; 100 days are.
    feedtest::WriteHistoryFile(0x21, "600002", 'D', feedtest::DailyBars(100));
    EXPECT_TRUE(DM_bIsMultiDaysLastComplete(CSymbolInfo(0x21, "600002")));
    // 95 days make nine full groups and one of five.
    feedtest::WriteHistoryFile(0x21, "600003", 'D', feedtest::DailyBars(95));
    EXPECT_FALSE(DM_bIsMultiDaysLastComplete(CSymbolInfo(0x21, "600003")));
}

}  // namespace

namespace {

TEST_F(HistoryPeer, MinuteBarsShortOfWholeDaysAreAskedForAfresh) {
    std::vector<HistoryBar> fives = feedtest::MinuteBars(2, 5);
    // 50 bars are one day of 48 and two more, so the file does not end on a whole day.
    const std::vector<HistoryBar> partial(fives.begin(), fives.begin() + 50);
    feedtest::WriteHistoryFile(0x21, "600001", '5', partial);
    go_online();
    const CSymbolInfo symbol(0x21, "600001");
    unsigned count = 0;
    ASSERT_EQ(DM_GetHistoryCount(count, symbol, '5', 10, true), DM_REQUESTED);
    EXPECT_EQ(count, 0u) << "bars short of whole days are not counted";
    flush();
    const std::vector<CHistoryRequest> sent = history_requests();
    ASSERT_EQ(sent.size(), 1u);
    // The request describes an empty client, because the server could not add to a series that
    // breaks off within a day.
    EXPECT_EQ(sent[0].client_count, 0u) << "the server is asked for the whole series";
    EXPECT_TRUE(sent[0].client_first.isempty());
    // The file is kept until the answer replaces it.
    feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(0x21, "600001", '5'), partial);

    CHistoryResponse response;
    response.history_type = '5';
    response.server_first = qvb::xdate(fives.front().date);
    response.server_last = qvb::xdate(fives.back().date);
    response.server_count = static_cast<uint32_t>(fives.size());
    // Carries the two days in full without the clean flag; the partial file must still be replaced
    // and not end up with its 50 bars twice.
    response.b2 = feedtest::HistorySet(feedtest::MinuteItems(), fives);
    ASSERT_TRUE(answer(symbol, response));
    feedtest::ExpectHistoryBars(feedtest::ReadHistoryFile(0x21, "600001", '5'), fives);
    EXPECT_EQ(DM_GetHistoryCount(count, symbol, '3', 10, false), DM_OK);
    // 96 bars of 5 minutes are 480 minutes, or 16 bars of 30, so the new file is counted again now
    // that its days are whole.
    EXPECT_EQ(count, 16u);
}

}  // namespace

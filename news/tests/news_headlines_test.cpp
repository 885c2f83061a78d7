// Headline lists: loading from the local index and headline files, one headline request per list
// and date, merging of broadcasts, responses, the news events and the resets by market status.
#include <gtest/gtest.h>

#include "base/market_status.h"
#include "base/market_status_messages.h"
#include "news/internal/news_module.h"
#include "news/tests/news_fixture.h"

namespace {

using newstest::Headline;
using newstest::keys_of;
using newstest::NewsRoot;

using newstest::kDay;

class NewsHeadlines : public ::testing::Test {
protected:
    void SetUp() override {
        // All files have to be in place before NEWSAPI_bInitialize reads them. The service starts
        // in state 0 with kDay as its market date.
        root_.qvdm("1");
        root_.categories(1, "3 5", "A B");
        root_.market_status(1, "0,20080301");
        ASSERT_TRUE(NEWSAPI_bInitialize());
    }

    // A read also opens the list, so the tests use this to create lists as well as to look at
    // them. By default no request is queued.
    qvb::recordset category(int id, uint32_t date, bool request = false) {
        qvb::recordset out;
        EXPECT_TRUE(NEWSAPI_bGetHeadline(out, 1, id, qvb::xdate(date), request));
        return out;
    }
    // The service read is 1 throughout; the service inside s belongs to the symbol and is part of
    // what tells one symbol list from another.
    qvb::recordset symbol(const CSymbolInfo& s, uint32_t date, bool request = false) {
        qvb::recordset out;
        EXPECT_TRUE(NEWSAPI_bGetHeadline(out, 1, s, qvb::xdate(date), request));
        return out;
    }
    // Waits until the thread has handled everything received before: a headline that reaches
    // no list goes last and its event is awaited.
    std::vector<qvb::ref_ptr<CEventBase>> settle() {
        // Date 1 is used by no headline of the tests, which makes the marker recognisable. It has
        // no category and no symbol, so it changes no list.
        NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{1, 424242}}));
        std::vector<qvb::ref_ptr<CEventBase>> events;
        EXPECT_TRUE(newstest::wait_until([&] {
            qvb::ref_ptr<CEventBase> e;
            while (QvReadEvent(e)) {
                const auto* h = dynamic_cast<const CNewHeadLineEvent*>(e.get());
                // The marker's own event is swallowed and ends the wait. What was read before it
                // is returned in order of arrival.
                if (h != nullptr && h->type_code == QVEV_NEW_HEADLINE && h->date == 1) {
                    return true;
                }
                events.push_back(e);
            }
            return false;
        }));
        return events;
    }
    // Sends a status of service 1 as a received broadcast. It is handled on the news thread, so a
    // test has to call settle before it looks at the effect.
    void status(uint8_t state, uint32_t date) {
        CMarketStatusBroadcast message(3, CSymbolInfo(1, "^MKTSTAT"));
        CMarketStatus s;
        s.market_date = qvb::xdate(date);
        s.state = state;
        message.SetMarketStatus(s);
        NEWSAPI_RecvNewsPacket(newstest::packet_of(message));
    }
    size_t open_lists() { return CNewsModule::GetOrCreate()->FindService(1)->ListCount(); }

    NewsRoot root_;
};

TEST_F(NewsHeadlines, LocalFilesGiveTheIndexRowsWithTheirHeadlineFilesTextIncluded) {
    // The index holds items 1 to 3 plus an item the lists do not keep; widths differ from the list's.
    newstest::write_rs_file(root_.path("Dat/Info/Cat/0001/013.20080301.rs"),
                            {{2, 4}, {125, 4}, {1, 4}, {3, 4}},
                            {{kDay, 9, 93000}, {kDay, 5, 100500}, {kDay, 7, 110000}});
    // Headline files hold items 4 to 8 in an order of their own; 7.hdt is missing.
    const std::vector<std::pair<uint16_t, uint8_t>> hdt = {{8, 255}, {6, 1}, {7, 6}, {4, 2}, {5, 2}};
    newstest::write_rs_file(root_.path("Dat/Info/Hdl/0001/20080301/9.hdt"), hdt,
                            {{0, 0, 0, 3, 12, 1, "600000", "浦发银行公告"}});
    newstest::write_rs_file(root_.path("Dat/Info/Hdl/0001/20080301/5.hdt"), hdt,
                            {{0, 0, 0, 3, 0, 0, "", "Market"}});

    const qvb::recordset list = category(3, kDay);
    // The number equals the widths that the files of this test give items 1 to 8: three times 4,
    // twice 2, then 1, 6 and 255.
    ASSERT_EQ(list.get_recsize(), 278u);
    // The rows keep the order of the index, and 7 is listed although it has no headline file.
    EXPECT_EQ(keys_of(list), (std::vector<std::string>{"20080301.9", "20080301.5", "20080301.7"}));
    const Headline first = newstest::headline_at(list, 0);
    EXPECT_EQ(first.time, 93000u);
    EXPECT_EQ(first.category, 3);
    EXPECT_EQ(first.business, 12);
    EXPECT_EQ(first.symbol_service, 1);
    EXPECT_EQ(first.symbol, "600000");
    EXPECT_EQ(first.text, "浦发银行公告");
    EXPECT_EQ(newstest::headline_at(list, 1).text, "Market");
    // The time comes from the index and survives; the items that only a headline file supplies
    // read as 0 and empty.
    const Headline missing = newstest::headline_at(list, 2);
    EXPECT_EQ(missing.time, 110000u);
    EXPECT_EQ(missing.category, 0);
    EXPECT_EQ(missing.text, "");

    // The symbol index lives in the same folder.
    newstest::write_rs_file(root_.path("Dat/Info/Cat/0001/01600000.20080301.rs"), {{1, 4}, {2, 4}, {3, 4}},
                            {{kDay, 9, 93000}});
    // The symbol list takes its text from 9.hdt as well: headline files are found by service, date
    // and sequence, not by the list that asks.
    const qvb::recordset by_symbol = symbol(CSymbolInfo(1, "600000"), kDay);
    EXPECT_EQ(keys_of(by_symbol), (std::vector<std::string>{"20080301.9"}));
    EXPECT_EQ(newstest::headline_at(by_symbol, 0).text, "浦发银行公告");

    // No index: an empty list with the headline layout.
    const qvb::recordset none = category(5, kDay);
    EXPECT_EQ(none.get_reccount(), 0u);
    EXPECT_EQ(none.get_recsize(), 278u);
}

TEST_F(NewsHeadlines, SymbolIdsThatAreNotOnePlainNameReadNoFile) {
    newstest::write_rs_file(root_.path("Dat/Info/Cat/0001/x.20080301.rs"), {{1, 4}, {2, 4}, {3, 4}},
                            {{kDay, 1, 0}});
    newstest::write_rs_file(root_.path("Dat/Info/Cat/0001/01a.20080301.rs"), {{1, 4}, {2, 4}, {3, 4}},
                            {{kDay, 2, 0}});
    // Pasted into the path, the first id would give 01a/../../../Cat/0001/x.20080301.rs, which
    // leads back to the x file written above and would yield a row. The empty lists show that it
    // was not read.
    for (const char* id : {"a/../../../Cat/0001/x", "../x", "a\\b/c"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(symbol(CSymbolInfo(1, id), kDay).get_reccount(), 0u);
    }
    // The counterpart: a plain id does read its file, so the empty results above are not caused by
    // a wrong folder or date.
    EXPECT_EQ(keys_of(symbol(CSymbolInfo(1, "a"), kDay)), (std::vector<std::string>{"20080301.2"}));
}

TEST_F(NewsHeadlines, EachListAndDateIsRequestedOnceOnItsFirstReadWithRequest) {
    category(3, kDay, true);
    category(3, kDay, true);       // from the cache
    category(3, kDay + 1, false);  // first load without request: nothing asked ...
    category(3, kDay + 1, true);   // ... until a read wants the server's list, from the cache
    category(3, kDay + 1, true);
    category(0, 0, true);
    symbol(CSymbolInfo(2, "600000"), kDay, true);
    // The second read of the same symbol and date adds no request.
    symbol(CSymbolInfo(2, "600000"), kDay, true);
    symbol(CSymbolInfo(3, "600000"), kDay, true);  // another service id: another list

    const std::vector<CNewsPacket> sent = newstest::take_requests();
    struct Want {
        uint32_t date;
        uint16_t category;
        uint8_t symbol_service;
        std::string symbol;
    };
    // Nine reads leave five requests, in the order of the first read that asked. Category 0 is
    // sent as 0, whereas the symbol requests carry 0xFFFF as their category.
    const std::vector<Want> wanted = {
        {kDay, 3, 0, ""},
        {kDay + 1, 3, 0, ""},
        {0, 0, 0, ""},
        {kDay, 0xFFFF, 2, "600000"},
        {kDay, 0xFFFF, 3, "600000"},
    };
    ASSERT_EQ(sent.size(), wanted.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].header.function_no, 0x3040);
        // The header names the news service that is asked, 1 here, even where the symbol belongs
        // to service 2 or 3; that service travels in the body.
        EXPECT_EQ(sent[i].header.service_id, 1);
        EXPECT_EQ(sent[i].header.symbol_id, "");
        EXPECT_NE(sent[i].header.tx_seq, 0u);
        CHeadLineRequest request;
        ASSERT_TRUE(request.bParse(sent[i].payload.get_ptr(), sent[i].payload.get_len()));
        EXPECT_EQ(request.date, wanted[i].date);
        EXPECT_EQ(request.category_id, wanted[i].category);
        EXPECT_EQ(request.business_code, 0);
        EXPECT_EQ(request.symbol_service_id, wanted[i].symbol_service);
        EXPECT_EQ(request.symbol_id, wanted[i].symbol);
    }
    EXPECT_EQ(open_lists(), 4u);  // CAT3, CAT0, 02600000, 03600000
}

TEST_F(NewsHeadlines, BroadcastsMergeIntoOpenListsOnly) {
    // Category 3 is opened twice, under date 0 and under kDay, to show that one headline goes into
    // both lists.
    category(3, 0);
    category(3, kDay);
    category(0, kDay);
    category(5, kDay);
    symbol(CSymbolInfo(1, "600000"), kDay);
    // With category 3 and symbol 600000 of service 1 this headline reaches the lists of category
    // 3, category 0 and the symbol.
    const Headline h{kDay, 11, 93000, 3, 0, 1, "600000", "first"};
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {h}));
    Headline again = h;
    // Date and sequence stay the same, so this broadcast has to overwrite the row of the first one
    // instead of adding another.
    again.text = "second";
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {again}));
    // Category 0 reaches no category list, not even CAT0, but its symbol's list.
    NEWSAPI_RecvNewsPacket(
        newstest::headline_broadcast(1, {{kDay, 12, 0, 0, 0, 1, "600000", "uncategorised"}}));
    // Another date of CAT3 was never loaded: nothing is created for it.
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay + 1, 13, 0, 3, 0, 0, "", "tomorrow"}}));
    // The broadcasts are handled on the news thread; reading the lists earlier could miss some of
    // them.
    settle();

    const std::vector<std::string> one = {"20080301.11"};
    // No index files exist in this test, so the rows can only have come from the merged
    // broadcasts.
    EXPECT_EQ(keys_of(category(3, kDay)), one);
    EXPECT_EQ(keys_of(category(0, kDay)), one);
    // The list of date 0 takes headlines of any date and therefore also has number 13 of the next
    // day. Number 12 is absent because it has no category.
    EXPECT_EQ(keys_of(category(3, 0)), (std::vector<std::string>{"20080301.11", "20080302.13"}));
    EXPECT_EQ(category(5, kDay).get_reccount(), 0u);
    EXPECT_EQ(newstest::headline_at(category(3, kDay), 0).text, "second");
    EXPECT_EQ(keys_of(symbol(CSymbolInfo(1, "600000"), kDay)),
              (std::vector<std::string>{"20080301.11", "20080301.12"}));
    // Category 3 counts once for its two dates; with category 0, category 5 and the symbol that
    // makes four.
    EXPECT_EQ(open_lists(), 4u);
}

TEST_F(NewsHeadlines, HeadlineBroadcastsPostNewHeadlineEvents) {
    // No list has been opened, so the events cannot depend on one being there. The second headline
    // lacks the symbol's service and the third its id.
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, 11, 0, 3, 4, 1, "600000", "one"}}));
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, 12, 0, 3, 4, 0, "600000", "no service"}}));
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, 13, 0, 0, 0, 1, "", "no symbol id"}}));
    const std::vector<qvb::ref_ptr<CEventBase>> events = newstest::take_events(3);
    ASSERT_EQ(events.size(), 3u);
    struct Want {
        uint32_t date;
        uint16_t category;
        CSymbolInfo symbol;
        uint16_t business;
    };
    // The symbol only when both its service and its id are set.
    const Want wanted[] = {
        {kDay, 3, CSymbolInfo(1, "600000"), 4}, {kDay, 3, CSymbolInfo(), 4}, {kDay, 0, CSymbolInfo(), 0}};
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* e = dynamic_cast<const CNewHeadLineEvent*>(events[i].get());
        ASSERT_NE(e, nullptr);
        // The event carries the number 4096 and, as its own symbol, the one the broadcast was sent
        // under; the symbol of the headline is a separate member checked below.
        EXPECT_EQ(e->type_code, 4096);
        EXPECT_EQ(e->service_id, 1);
        EXPECT_EQ(e->symbol_id, "^HEADLINE");
        EXPECT_EQ(e->date, wanted[i].date);
        EXPECT_EQ(e->category_id, wanted[i].category);
        EXPECT_EQ(e->business_code, wanted[i].business);
        EXPECT_EQ(e->symbol.service_id, wanted[i].symbol.service_id);
        EXPECT_EQ(e->symbol.symbol_id, wanted[i].symbol.symbol_id);
        EXPECT_EQ(e->headlines.get_reccount(), 1u);
    }
}

TEST_F(NewsHeadlines, ResponsesReplaceOpenListsAndPostRecoveryEvents) {
    // Both lists must be open beforehand, since a response to a list that nobody has read is
    // dropped.
    category(3, kDay, true);
    symbol(CSymbolInfo(1, "600000"), kDay, true);
    // Builds a response for kDay and hands it in as received. A category of 0xFFFF makes it an
    // answer by symbol, any other value one by category.
    auto respond = [](uint16_t category_id, uint8_t symbol_service, const std::string& symbol_id,
                      std::vector<Headline> rows) {
        CHeadLineResponse response(9, CSymbolInfo(1, ""));
        response.date = kDay;
        response.category_id = category_id;
        response.business_code = 6;
        response.symbol_service_id = symbol_service;
        response.symbol_id = symbol_id;
        response.headlines = newstest::headline_set(rows);
        NEWSAPI_RecvNewsPacket(newstest::packet_of(response));
    };
    respond(3, 0, "", {{kDay, 1, 0, 3, 0, 0, "", "r1"}, {kDay, 2, 0, 3, 0, 0, "", "r2"}});
    respond(0xFFFF, 1, "600000", {{kDay, 3, 0, 0, 0, 1, "600000", "s"}});
    respond(7, 0, "", {{kDay, 4}});             // CAT7 never opened: nothing
    respond(0xFFFF, 1, "600001", {{kDay, 5}});  // symbol list never opened: nothing
    respond(0xFFFF, 0, "", {{kDay, 6}});        // no symbol: nothing
    // Five responses give two events, in the order sent. The vector must outlive the pointers
    // taken from it below, because it holds the references that keep the events alive.
    const std::vector<qvb::ref_ptr<CEventBase>> events = settle();
    ASSERT_EQ(events.size(), 2u);
    const auto* by_category = dynamic_cast<const CHeadLineRecovryEvent*>(events[0].get());
    ASSERT_NE(by_category, nullptr);
    EXPECT_EQ(by_category->type_code, 4097);
    EXPECT_EQ(by_category->category_id, 3);
    EXPECT_EQ(by_category->business_code, 6);
    EXPECT_EQ(by_category->headlines.get_reccount(), 2u);
    const auto* by_symbol = dynamic_cast<const CHeadLineRecovryEvent*>(events[1].get());
    ASSERT_NE(by_symbol, nullptr);
    EXPECT_EQ(by_symbol->symbol, CSymbolInfo(1, "600000"));

    EXPECT_EQ(keys_of(category(3, kDay)), (std::vector<std::string>{"20080301.1", "20080301.2"}));
    EXPECT_EQ(keys_of(symbol(CSymbolInfo(1, "600000"), kDay)), (std::vector<std::string>{"20080301.3"}));
    // A broadcast after the response changes the list, not the event already posted.
    NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, 7, 0, 3, 0, 0, "", "late"}}));
    settle();
    // The two rows of the response and the late one.
    EXPECT_EQ(category(3, kDay).get_reccount(), 3u);
    // The event still shows 2 rows while the list has 3, so the two must not share one record set.
    EXPECT_EQ(by_category->headlines.get_reccount(), 2u);
    // The responses for category 7 and symbol 600001 have not created lists.
    EXPECT_EQ(open_lists(), 2u);
}

TEST_F(NewsHeadlines, MarketStatusDropsListsAndMarksAsTheStateTableSays) {
    struct Case {
        uint8_t from;
        uint8_t to;
        bool next_day;
        bool dropped;
    };
    // Lists are dropped when state 0 is left, when 2 goes to 1 and when the date changes, as in
    // the last case, where the state stays 1. Going from 1 to 2, or to state 0 on the same date,
    // keeps them.
    const Case cases[] = {
        {0, 1, false, true},  {0, 2, false, true},  {2, 1, false, true},  {1, 2, false, false},
        {2, 0, false, false}, {1, 0, false, false}, {0, 0, false, false}, {1, 1, true, true},
    };
    // The day is carried from case to case, so a later case would start from the day an earlier
    // one moved to.
    uint32_t day = kDay;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) +
                     (c.next_day ? " next day" : ""));
        status(c.from, day);  // whatever it drops, the case starts from here
        settle();
        // Opens one list, and the story read below leaves a mark. Both have to come after the
        // settled starting status, or that status could drop them.
        category(3, day);
        std::string text;
        NEWSAPI_bGetNewsStory(text, 1, qvb::xdate(day), 1, false);
        // Moved on only after the list and the story were read under the old day.
        day += c.next_day ? 1 : 0;
        status(c.to, day);
        settle();
        // The starting status may itself have dropped earlier lists, but the read above opened one
        // again, so 1 means that this change kept it.
        EXPECT_EQ(open_lists(), c.dropped ? 0u : 1u);
        // The mark belongs to the day the story was read on. When the case went to the next day,
        // day has already been increased, hence day - 1.
        EXPECT_EQ(CNewsModule::GetOrCreate()->FindService(1)->IsStoryMarked(c.next_day ? day - 1 : day, 1),
                  !c.dropped);
    }
}

TEST_F(NewsHeadlines, MarketStatusResponsesApplyEachStatusInOrder) {
    // An open list is needed so that the change from state 0, set up by the fixture, to 1 has
    // something to drop.
    category(3, kDay);
    CMarketStatusResponse response(4, CSymbolInfo(1, "^MKTSTAT"));
    CMarketStatus s;
    s.market_date = qvb::xdate(kDay);
    s.state = 1;
    response.statuses.push_back(s);  // 0 to 1: dropped
    NEWSAPI_RecvNewsPacket(newstest::packet_of(response));
    settle();
    EXPECT_EQ(open_lists(), 0u);
    // The service is held here and asked again at the end, after the status meant for the other
    // service.
    const qvb::ref_ptr<CQVNewsService> service = CNewsModule::GetOrCreate()->FindService(1);
    EXPECT_EQ(service->GetMarketState(), 1);
    // Statuses of a service that is not configured change nothing.
    CMarketStatusBroadcast other(3, CSymbolInfo(2, "^MKTSTAT"));
    // Service 2 is not in NEWS_SERVICE. State 2 differs from the current 1, so a status applied to
    // the wrong service would show.
    s.state = 2;
    other.SetMarketStatus(s);
    NEWSAPI_RecvNewsPacket(newstest::packet_of(other));
    settle();
    EXPECT_EQ(service->GetMarketState(), 1);
}

}  // namespace

// Readers on other threads list headlines and read stories while the news thread merges
// broadcasts, stores responses and resets lists; run under the thread checker too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/market_status.h"
#include "news/internal/news_module.h"
#include "news/tests/news_fixture.h"

namespace {

using newstest::NewsRoot;

using newstest::kDay;

TEST(NewsThread, ReadersListHeadlinesWhileTheThreadMergesBroadcasts) {
    NewsRoot root;
    root.qvdm("1");
    root.categories(1, "3", "A");
    root.market_status(1, "2,20080301");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    qvb::recordset opened;
    NEWSAPI_bGetHeadline(opened, 1, 3, qvb::xdate(kDay), false);

    std::atomic<bool> done{false};
    std::atomic<unsigned> longest{0};
    auto reader = [&](int id) {
        while (!done) {
            qvb::recordset out;
            EXPECT_TRUE(NEWSAPI_bGetHeadline(out, 1, 3, qvb::xdate(kDay), true));
            EXPECT_TRUE(NEWSAPI_bGetHeadline(out, 1, CSymbolInfo(1, "600000"), qvb::xdate(kDay), true));
            // The copy is the reader's own: walking it races with nothing.
            unsigned rows = 0;
            for (unsigned r = 0; r < out.get_reccount(); ++r) {
                rows += NewsReadU32(out, static_cast<int>(r), kHeadlineDate) == kDay ? 1 : 0;
            }
            unsigned seen = longest.load();
            while (rows > seen && !longest.compare_exchange_weak(seen, rows)) {
            }
            std::string text;
            NEWSAPI_bGetNewsStory(text, 1, qvb::xdate(kDay), static_cast<uint32_t>(id), true);
            CNewsPacket sent;
            NEWSAPI_bGetOneSendPacket(sent);
        }
    };
    std::thread a(reader, 1);
    std::thread b(reader, 2);
    for (uint32_t i = 0; i < 300; ++i) {
        NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, i, 0, 3, 0, 1, "600000", "t"}}));
        if (i % 50 == 24) {
            CHeadLineResponse response(9, CSymbolInfo(1, ""));
            response.date = kDay;
            response.category_id = 3;
            response.headlines = newstest::headline_set({{kDay, 1000 + i}});
            NEWSAPI_RecvNewsPacket(newstest::packet_of(response));
            NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, i, "story"));
        }
    }
    newstest::take_events(300 + 6 + 6, 20000);
    done = true;
    a.join();
    b.join();
    EXPECT_GT(longest.load(), 0u);
    // Nothing was lost: every broadcast after the last response is in the list.
    qvb::recordset out;
    NEWSAPI_bGetHeadline(out, 1, 3, qvb::xdate(kDay), false);
    EXPECT_EQ(out.get_reccount(), 1u + 25u);
}

}  // namespace

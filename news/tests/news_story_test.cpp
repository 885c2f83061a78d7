// Story files and requests, the pump's packets per wake, and packets received while the news
// thread does not run.
#include <gtest/gtest.h>

#include "base/lock.h"
#include "news/internal/news_module.h"
#include "news/tests/news_fixture.h"

namespace {

using newstest::NewsRoot;

using newstest::kDay;

// Feeds packets to the news API and checks the story files, events, requests and log lines that
// come out. Each test starts from a root configured for service 1 and an initialised module. The
// news thread works packets off on its own, so tests wait in take_events before they look at files
// or marks. Two tests stop the thread themselves with NEWSAPI_bUninitialize and then look at the
// module's counters or its replacement.
class NewsStories : public ::testing::Test {
protected:
    void SetUp() override {
        root_.qvdm("1");
        ASSERT_TRUE(NEWSAPI_bInitialize());
    }
    // Fixed to service 1 and day 20080301, so it fits only stories sent with service 1 and kDay.
    // The sequence is written in plain decimal without padding.
    std::string story_file(uint32_t sequence) const {
        return root_.path("Dat/Info/Story/0001/20080301/" + std::to_string(sequence) + ".sty");
    }
    NewsRoot root_;
};

// 70000 is 65536 + 4464, so a sequence cut to 16 bits at some step would mix up the two stories'
// files, marks or requests.
TEST_F(NewsStories, SequenceNumbersKeepAll32BitsInFilesMarksAndReads) {
    // 70000 and 4464 share their low 16 bits: each keeps a file of its own.
    NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, 70000, "seventy thousand"));
    // The length 11 covers "four", the zero byte and "hidden" (4 + 1 + 6). Without it the literal
    // would end at the zero, and the check that stored text stops there would prove nothing.
    NEWSAPI_RecvNewsPacket(newstest::story_packet(false, 1, kDay, 4464, std::string("four\0hidden", 11)));
    // The file and mark checks below rely on both packets having been handled once their events
    // are here.
    const std::vector<qvb::ref_ptr<CEventBase>> events = newstest::take_events(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(newstest::read_file(story_file(70000)), "seventy thousand");
    EXPECT_EQ(newstest::read_file(story_file(4464)), "four");

    const auto* broadcast = dynamic_cast<const CNewNewsStoryEvent*>(events[0].get());
    ASSERT_NE(broadcast, nullptr);
    EXPECT_EQ(broadcast->type_code, 4098);
    EXPECT_EQ(broadcast->service_id, 1);
    EXPECT_EQ(broadcast->date, kDay);
    EXPECT_EQ(broadcast->sequence, 70000u);
    EXPECT_EQ(broadcast->text, "seventy thousand");
    const auto* response = dynamic_cast<const CNewsStoryRecovryEvent*>(events[1].get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->type_code, 4099);
    EXPECT_EQ(response->sequence, 4464u);

    // The broadcast marked its story, the response did not.
    const qvb::ref_ptr<CQVNewsService> service = CNewsModule::GetOrCreate()->FindService(1);
    EXPECT_TRUE(service->IsStoryMarked(kDay, 70000));
    EXPECT_FALSE(service->IsStoryMarked(kDay, 4464));
    std::string text;
    EXPECT_TRUE(NEWSAPI_bGetNewsStory(text, 1, qvb::xdate(kDay), 70000, true));
    EXPECT_EQ(text, "seventy thousand");
    text.clear();
    // This read returns the stored text and also queues a request, because the story is unmarked
    // and the last argument asks for one.
    EXPECT_TRUE(NEWSAPI_bGetNewsStory(text, 1, qvb::xdate(kDay), 4464, true));
    EXPECT_EQ(text, "four");
    const std::vector<CNewsPacket> sent = newstest::take_requests();
    ASSERT_EQ(sent.size(), 1u);  // only the unmarked one
    CNewsStoryRequest request;
    ASSERT_TRUE(request.bParse(sent[0].payload.get_ptr(), sent[0].payload.get_len()));
    EXPECT_EQ(request.sequence, 4464u);
}

TEST_F(NewsStories, EachUnmarkedStoryIsRequestedOnceInOrder) {
    struct Read {
        uint32_t sequence;
        bool request;
        // Both the text handed in and the text expected back: no story is stored in this test, so
        // a read has nothing to put there.
        std::string passed;
        bool result;
    };
    // The rows depend on their order, since marks carry over from one read to the next. Sequence 2
    // is marked by the read without a request, so the later read that asks for one queues nothing.
    const Read reads[] = {
        {1, true, "", false},      // queued
        {2, false, "kept", true},  // marked without a request; the text stays as passed
        {2, true, "", false},      // marked already: nothing
        {1, true, "", false},      // nothing
        {70000, true, "", false},  // queued
    };
    for (const Read& r : reads) {
        std::string text = r.passed;
        EXPECT_EQ(NEWSAPI_bGetNewsStory(text, 1, qvb::xdate(kDay), r.sequence, r.request), r.result)
            << r.sequence;
        EXPECT_EQ(text, r.passed);
    }
    const std::vector<CNewsPacket> sent = newstest::take_requests();
    ASSERT_EQ(sent.size(), 2u);
    const uint32_t wanted[] = {1, 70000};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].header.function_no, 0x3042);
        EXPECT_EQ(sent[i].header.service_id, 1);
        CNewsStoryRequest request;
        ASSERT_TRUE(request.bParse(sent[i].payload.get_ptr(), sent[i].payload.get_len()));
        EXPECT_EQ(request.date, kDay);
        EXPECT_EQ(request.sequence, wanted[i]);
    }
    CNewsPacket none;
    EXPECT_FALSE(NEWSAPI_bGetOneSendPacket(none));
}

TEST_F(NewsStories, APumpWakeHandlesAtMostAHundredPackets) {
    const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
    {
        // The queue is filled in one go, before the thread can take anything.
        qvb::ScopedLock hold(CNewsModule::QueueLock());
        // With at most 100 packets a wake, 250 packets need three wakes: 100, 100 and 50.
        for (uint32_t i = 0; i < 250; ++i) {
            NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, i}}));
        }
    }
    EXPECT_EQ(newstest::take_events(250).size(), 250u);
    // The last event can arrive before its wake's count is recorded, so wait for the third entry.
    EXPECT_TRUE(newstest::wait_until([&] { return module->RecentPumpCounts().size() >= 3; }));
    // Exact equality also means that no other wake, such as an empty one, may leave a count.
    EXPECT_EQ(module->RecentPumpCounts(), (std::vector<int>{100, 100, 50}));
}

TEST_F(NewsStories, PacketsReceivedWhileTheThreadIsStoppedAreDroppedAndCounted) {
    NEWSAPI_bUninitialize();
    for (int i = 0; i < 3; ++i) {
        // The call answers true even for a packet that is dropped; only DroppedCount shows the
        // loss.
        EXPECT_TRUE(NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, 10 + i, "early")));
    }
    const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
    EXPECT_EQ(module->DroppedCount(), 3u);
    // A failed initialisation leaves the thread stopped: still dropped.
    root_.qvdm("1", "DATA_FROM=1\n");
    EXPECT_FALSE(NEWSAPI_bInitialize());
    NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, 13, "early"));
    // The pointer taken before the failed start still counts (3 + 1), so that start did not
    // replace the module.
    EXPECT_EQ(module->DroppedCount(), 4u);

    root_.qvdm("1");
    ASSERT_TRUE(NEWSAPI_bInitialize());
    NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, 20, "on time"));
    // Had an early packet been kept, its event would come first, with sequence 10 instead of 20.
    const std::vector<qvb::ref_ptr<CEventBase>> events = newstest::take_events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dynamic_cast<const CNewNewsStoryEvent&>(*events[0]).sequence, 20u);
    EXPECT_FALSE(std::filesystem::exists(root_.path("Dat/Info/Story/0001/20080301/10.sty")));
    const std::string log = newstest::read_file(
        root_.path("Log/NEWSMAIN-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG"));
    EXPECT_NE(log.find("4 packets were dropped"), std::string::npos) << log;
}

TEST_F(NewsStories, UninitialisationEndsABusyThreadWithoutWaitingOutTheStop) {
    // Holding the old module keeps it alive after the stop. It can still be asked for its state,
    // and its address cannot be reused, which gives the comparison with the new module its
    // meaning.
    const std::shared_ptr<CNewsModule> module = CNewsModule::GetOrCreate();
    // A stop wait far longer than a loaded machine takes to end a busy thread.
    module->set_stop_wait(60000);
    // 2000 packets take at least 20 wakes of 100, so the thread should still be busy when the stop
    // comes.
    for (uint32_t i = 0; i < 2000; ++i) {
        NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {{kDay, i}}));
    }
    const uint32_t start = GetTickCount();
    EXPECT_TRUE(NEWSAPI_bUninitialize());
    // Half of the 60000 stop wait: a stop that sat out its wait would fail here. The unsigned
    // difference stays right when the tick count wraps.
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_FALSE(module->is_started());
    // Whatever was still queued went with the module.
    EXPECT_NE(CNewsModule::GetOrCreate(), module);
    CNewsPacket none;
    EXPECT_FALSE(NEWSAPI_bGetOneSendPacket(none));
}

TEST_F(NewsStories, UnparsableAndUnconfiguredPacketsPostNothing) {
    CNewsPacket cut = newstest::story_packet(true, 1, kDay, 1, "text");
    cut.payload = qvb::bbdata_t(cut.payload.get_ptr(), 5);
    NEWSAPI_RecvNewsPacket(cut);
    NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 9, kDay, 2, "unconfigured"));
    CNewsPacket other = newstest::story_packet(true, 1, kDay, 3, "other function");
    other.header.function_no = 0x3005;
    NEWSAPI_RecvNewsPacket(other);
    // The good packet goes last: if its event is the first to arrive, the three before it posted
    // none.
    NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, 4, "last"));
    const std::vector<qvb::ref_ptr<CEventBase>> events = newstest::take_events(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dynamic_cast<const CNewNewsStoryEvent&>(*events[0]).sequence, 4u);
    EXPECT_FALSE(std::filesystem::exists(root_.path("Dat/Info/Story/0009")));
}

}  // namespace

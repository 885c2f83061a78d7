// The process-wide event queue: order, the limit and its drop count, and several producers.
#include "base/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/xdate.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace {

std::atomic<int> g_alive{0};

// An event that counts live instances and carries its producer and number.
class NumberedEvent : public CEventBase {
public:
    NumberedEvent(int producer, int number) : CEventBase(3), producer(producer), number(number) { ++g_alive; }
    ~NumberedEvent() override { --g_alive; }
    const int producer;
    const int number;
};

qvb::ref_ptr<CEventBase> make_event(int producer, int number) {
    return qvb::ref_ptr<CEventBase>(new NumberedEvent(producer, number));
}

int number_of(const qvb::ref_ptr<CEventBase>& e) {
    return static_cast<const NumberedEvent*>(e.get())->number;
}

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QvInitEventQueue()); }
    void TearDown() override {
        QvDestroyEventQueue();
        EXPECT_EQ(g_alive.load(), 0);
    }
};

}  // namespace

TEST(EventQueueLifetime, CallsWithoutAQueueFail) {
    QvDestroyEventQueue();
    qvb::ref_ptr<CEventBase> e = make_event(0, 1);
    EXPECT_FALSE(QvSendEvent(e));
    qvb::ref_ptr<CEventBase> out;
    EXPECT_FALSE(QvReadEvent(out));
    EXPECT_FALSE(QvClearEvents());
    EXPECT_EQ(QvDroppedEventCount(), 0u);
}

TEST_F(EventQueueTest, EventsLeaveInTheOrderTheyWereSent) {
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(QvSendEvent(make_event(0, i)));
    }
    for (int i = 0; i < 10; ++i) {
        qvb::ref_ptr<CEventBase> out;
        ASSERT_TRUE(QvReadEvent(out));
        EXPECT_EQ(number_of(out), i);
        EXPECT_EQ(out->type_code, 3);
    }
}

TEST_F(EventQueueTest, ReadingAnEmptyQueueLeavesTheArgumentAlone) {
    qvb::ref_ptr<CEventBase> out = make_event(0, 77);
    EXPECT_FALSE(QvReadEvent(out));
    ASSERT_TRUE(out);
    EXPECT_EQ(number_of(out), 77);
}

TEST_F(EventQueueTest, SecondInitKeepsTheQueuedEvents) {
    ASSERT_TRUE(QvSendEvent(make_event(0, 5)));
    EXPECT_TRUE(QvInitEventQueue());
    qvb::ref_ptr<CEventBase> out;
    ASSERT_TRUE(QvReadEvent(out));
    EXPECT_EQ(number_of(out), 5);
}

TEST_F(EventQueueTest, ClearFreesEventsNobodyElseHolds) {
    qvb::ref_ptr<CEventBase> kept = make_event(0, 1);
    ASSERT_TRUE(QvSendEvent(kept));
    ASSERT_TRUE(QvSendEvent(make_event(0, 2)));
    EXPECT_EQ(g_alive.load(), 2);
    EXPECT_TRUE(QvClearEvents());
    EXPECT_EQ(g_alive.load(), 1);  // the sender's own reference keeps the first
    qvb::ref_ptr<CEventBase> out;
    EXPECT_FALSE(QvReadEvent(out));
}

TEST_F(EventQueueTest, OverflowDropsTheOldestAndCountsIt) {
    qvtest::InstallTree install;
    install.set_log_level(2);
    qvp::TestClock clock(GetTickCount() + 100000);  // makes the base log read the level again

    const int sends = kEventQueueLimit + 3;  // two beyond the 131073 the queue holds
    for (int i = 0; i < sends; ++i) {
        ASSERT_TRUE(QvSendEvent(make_event(0, i)));
    }
    EXPECT_EQ(QvDroppedEventCount(), 2u);
    EXPECT_EQ(g_alive.load(), kEventQueueLimit + 1);
    qvb::ref_ptr<CEventBase> out;
    ASSERT_TRUE(QvReadEvent(out));
    EXPECT_EQ(number_of(out), 2);

    const std::string log_file =
        qvGetLogPath(0) + "/QVCORE-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG";
    // The burst is reported once the reader has caught up, in one line.
    int read = 1;
    while (QvReadEvent(out)) {
        ++read;
    }
    EXPECT_EQ(read, kEventQueueLimit + 1);
    const std::string log = qvtest::InstallTree::read_file(log_file);
    const std::string line = "event queue: 2 oldest events dropped";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

TEST_F(EventQueueTest, SeveralProducersKeepTheirOwnOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 20000;
    std::atomic<bool> done{false};
    std::vector<int> next(kProducers, 0);
    int received = 0;
    bool in_order = true;
    std::thread consumer([&] {
        qvb::ref_ptr<CEventBase> out;
        for (;;) {
            if (!QvReadEvent(out)) {
                if (done.load()) {
                    if (!QvReadEvent(out)) {
                        break;
                    }
                } else {
                    std::this_thread::yield();
                    continue;
                }
            }
            const auto* e = static_cast<const NumberedEvent*>(out.get());
            in_order = in_order && e->number == next[static_cast<size_t>(e->producer)];
            next[static_cast<size_t>(e->producer)] = e->number + 1;
            ++received;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p] {
            for (int i = 0; i < kEach; ++i) {
                QvSendEvent(make_event(p, i));
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    done.store(true);
    consumer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(received, kProducers * kEach);
    EXPECT_EQ(QvDroppedEventCount(), 0u);
}

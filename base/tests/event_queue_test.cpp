// The process-wide event queue: order, the limit and its drop count, and several producers.
#include "base/event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/xdate.h"
#include "platform/sys/tick.h"
#include "qv_event_codes.h"
#include "tests/support/install_tree.h"

namespace {

// Sends numbered events into the process-wide queue and checks which of them come out, and in what
// order. The fixture creates the queue before each of its tests and destroys it afterwards, then
// requires this counter of live events to be back at zero, so a reference the queue fails to
// release fails the test. The counter is atomic because producer threads create events while a
// consumer thread frees them. The limit tests fill the queue first and then compare missing
// numbers, the drop count and the lines in the log. The tests with threads look at order for each
// producer separately, since sends of different producers may interleave freely.
std::atomic<int> g_alive{0};

// An event that counts live instances and carries its producer and number.
class NumberedEvent : public CEventBase {
public:
    // Every plain event has type code 3, which the queue counts as a quote event: the drop
    // warnings expected further down list these events under quote.
    NumberedEvent(int producer, int number) : CEventBase(3), producer(producer), number(number) { ++g_alive; }
    ~NumberedEvent() override { --g_alive; }
    const int producer;
    const int number;
};

// The returned reference is the only one. Passing the result straight to QvSendEvent therefore
// leaves the queue as the sole holder once the call is over.
qvb::ref_ptr<CEventBase> make_event(int producer, int number) {
    return qvb::ref_ptr<CEventBase>(new NumberedEvent(producer, number));
}

// The cast is unchecked, so the reference must be non-null and come from make_event or make_typed.
int number_of(const qvb::ref_ptr<CEventBase>& e) {
    return static_cast<const NumberedEvent*>(e.get())->number;
}

class EventQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QvInitEventQueue()); }
    // The locals of the test body are gone by now, so once the queue is destroyed no event may be
    // left alive.
    void TearDown() override {
        QvDestroyEventQueue();
        EXPECT_EQ(g_alive.load(), 0);
    }
};

}  // namespace

// Uses no fixture, because the fixture would create a queue. Destroying first removes the
// dependence on which test ran before.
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
    // Starts with a recognisable event, so that an argument reset to null or replaced by the
    // failed read would show.
    qvb::ref_ptr<CEventBase> out = make_event(0, 77);
    EXPECT_FALSE(QvReadEvent(out));
    ASSERT_TRUE(out);
    EXPECT_EQ(number_of(out), 77);
}

TEST_F(EventQueueTest, SecondInitKeepsTheQueuedEvents) {
    ASSERT_TRUE(QvSendEvent(make_event(0, 5)));
    // SetUp has already created the queue. This second call must report success without replacing
    // it, or event 5 would be lost.
    EXPECT_TRUE(QvInitEventQueue());
    qvb::ref_ptr<CEventBase> out;
    ASSERT_TRUE(QvReadEvent(out));
    EXPECT_EQ(number_of(out), 5);
}

TEST_F(EventQueueTest, ClearFreesEventsNobodyElseHolds) {
    qvb::ref_ptr<CEventBase> kept = make_event(0, 1);
    ASSERT_TRUE(QvSendEvent(kept));
    ASSERT_TRUE(QvSendEvent(make_event(0, 2)));
    // Event 1 has two holders, the local reference and the queue, while event 2 is held by the
    // queue alone.
    EXPECT_EQ(g_alive.load(), 2);
    EXPECT_TRUE(QvClearEvents());
    EXPECT_EQ(g_alive.load(), 1);  // the sender's own reference keeps the first
    qvb::ref_ptr<CEventBase> out;
    EXPECT_FALSE(QvReadEvent(out));
}

namespace {

// Events that a full queue must keep or may drop, each numbered in send order.
class TypedEvent : public NumberedEvent {
public:
    // The base constructor has already set type code 3, so the wanted type is assigned over it in
    // the body.
    TypedEvent(int32_t type, int producer, int number) : NumberedEvent(producer, number) { type_code = type; }
};

qvb::ref_ptr<CEventBase> make_typed(int32_t type, int producer, int number) {
    return qvb::ref_ptr<CEventBase>(new TypedEvent(type, producer, number));
}

// With the limit of 131072 seen in the expected log lines this is 131073: one event beyond the
// limit is still accepted, and the next send is the first to drop.
constexpr int kFull = kEventQueueLimit + 1;  // what the queue holds before a send drops

// Market 0 selects the log folder itself, and the file name carries the current date. The whole
// file is read on each call, so lines written by earlier steps of the same test are included.
std::string core_log_text() {
    return qvtest::InstallTree::read_file(qvGetLogPath(0) + "/QVCORE-" +
                                          std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG");
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// A queue with a readable log of the base library.
class EventQueueLimitTest : public EventQueueTest {
protected:
    // The queue has to exist first. The log level is then set so that the drop warnings reach the
    // file the tests read.
    void SetUp() override {
        EventQueueTest::SetUp();
        install_.set_log_level(2);
    }
    qvtest::InstallTree install_;
    qvp::TestClock clock_{GetTickCount() + 100000};  // makes the base log read the level again
};

}  // namespace

TEST(EventQueueLifetime, BatchReadWithoutAQueueTakesNothing) {
    QvDestroyEventQueue();
    std::vector<qvb::ref_ptr<CEventBase>> out;
    EXPECT_EQ(QvReadEvents(out, 8), 0u);
    EXPECT_TRUE(out.empty());
}

TEST_F(EventQueueTest, BatchReadTakesUpToItsLimitInSendOrderAcrossKinds) {
    // Quote, session and other events sit in separate lanes inside the queue; a batch must
    // still come out as they were sent.
    const int32_t types[] = {QVEV_NEW_TICK, QVEV_DISCONNECT, QVEV_HISTORY, QVEV_NEW_MEMORY,
                             QVEV_MARKET_STATUS, QVEV_NEW_TICK, QVEV_MEMORY_RECOVERY};
    constexpr int kSent = 7;
    for (int i = 0; i < kSent; ++i) {
        ASSERT_TRUE(QvSendEvent(make_typed(types[i], 0, i)));
    }
    struct Read {
        size_t max;
        std::vector<int> numbers;  // what this read appends
    };
    // Traces the seven events: a limit of 0 takes nothing, 3 takes 0 to 2, 1 takes 3, 10 finds
    // just 4 to 6 left, and the last read meets an empty queue.
    const Read reads[] = {{0, {}}, {3, {0, 1, 2}}, {1, {3}}, {10, {4, 5, 6}}, {4, {}}};
    std::vector<qvb::ref_ptr<CEventBase>> out;
    out.push_back(make_event(9, 99));  // what the caller holds already stays first
    for (const Read& r : reads) {
        SCOPED_TRACE(r.max);
        // Reads append to the vector, so the new events of each step start at this index.
        const size_t before = out.size();
        EXPECT_EQ(QvReadEvents(out, r.max), r.numbers.size());
        ASSERT_EQ(out.size(), before + r.numbers.size());
        for (size_t i = 0; i < r.numbers.size(); ++i) {
            EXPECT_EQ(number_of(out[before + i]), r.numbers[i]);
            EXPECT_EQ(out[before + i]->type_code, types[r.numbers[i]]);
        }
    }
    EXPECT_EQ(number_of(out.front()), 99);
}

TEST_F(EventQueueTest, MixedSendsAndReadsKeepSendOrderThroughGrowthWrapAndABurstDrained) {
    // Against a plain list of what was sent: runs of sends and reads of every size, so that each
    // kind's storage wraps, grows while wrapped, and is let go after a burst larger than an idle
    // queue keeps.
    const int32_t types[] = {QVEV_NEW_TICK, QVEV_NEW_MEMORY, QVEV_MARKET_STATUS, QVEV_DISCONNECT, QVEV_HISTORY};
    // A fixed seed gives the same sequence of sends and reads in each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::deque<int> model;
    std::vector<qvb::ref_ptr<CEventBase>> out;
    int next = 0;
    auto send = [&](int n) {
        for (int i = 0; i < n; ++i, ++next) {
            // Mostly quote events, as at market rate, with the other kinds in between.
            const int32_t type = random() % 8 < 6 ? types[random() % 2] : types[2 + random() % 3];
            ASSERT_TRUE(QvSendEvent(make_typed(type, 0, next)));
            model.push_back(next);
        }
    };
    // A limit of 1 goes through the single read and larger ones through the batch read, so both
    // are mixed on the same queue. The single read needs a slot to write into, which is removed
    // again when nothing was queued.
    auto read = [&](size_t max) {
        out.clear();
        const size_t got = max == 1 ? (out.emplace_back(), QvReadEvent(out.back()) ? 1u : (out.clear(), 0u))
                                    : QvReadEvents(out, max);
        // The count must be exact: a batch may come back short only when the queue has run out.
        ASSERT_EQ(got, std::min(max, model.size()));
        for (const auto& e : out) {
            ASSERT_EQ(number_of(e), model.front());
            model.pop_front();
        }
    };
    for (int round = 0; round < 400; ++round) {
        // Sends 0 to 299 events and then reads up to 1 to 400. Reads are larger on average, so the
        // queue keeps running empty and refilling.
        send(int(random() % 300));
        read(1 + random() % 400);
        // True in rounds 50, 150, 250 and 350. The burst of 20000 is drained completely, and it
        // stays far below the limit, so nothing may be dropped.
        if (round % 100 == 50) {
            send(20000);
            read(SIZE_MAX);
        }
    }
    read(SIZE_MAX);
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(QvDroppedEventCount(), 0u);
}

TEST_F(EventQueueLimitTest, FullQueueDropsQuoteEventsFirstAndNeverSessionOrStatusEvents) {
    struct Run {
        int32_t type;
        int count;
    };
    struct Case {
        const char* name;
        std::vector<Run> fill;  // sums to kFull, sent first
        std::vector<Run> then;  // sent into the full queue
        std::vector<int> dropped;  // send numbers that never arrive
        bool held_over;            // the queue grows past its limit
    };
    // Numbers count on from the fill into the later sends. In the first case 0 and 1 are session
    // and status events and quotes start at 2; three sends into the full queue push out 2, 3 and
    // 4. In the last case the newcomers are kFull to kFull + 3: the quote and history events,
    // kFull and kFull + 2, are dropped, while the other two are kept and the queue ends at kFull +
    // 2 events.
    const Case cases[] = {
        {"the oldest quote events go, session and status events before them stay",
         {{QVEV_DISCONNECT, 1}, {QVEV_MARKET_STATUS, 1}, {QVEV_NEW_MEMORY, kFull - 2}},
         {{QVEV_NEW_MEMORY, 2}, {QVEV_LOGON_RECOVERY, 1}},
         {2, 3, 4},
         false},
        {"a quote event goes before an older event of another kind",
         {{QVEV_HISTORY, 10}, {QVEV_NEW_TICK, 1}, {QVEV_NEW_MEMORY, kFull - 11}},
         {{QVEV_RECONNECT, 1}, {QVEV_UPDATE_MARKET_STATUS, 1}},
         {10, 11},
         false},
        {"with no quote event queued the oldest other event goes",
         {{QVEV_UPDATE_MARKET_STATUS, 1}, {QVEV_MEMORY_RECOVERY, kFull - 1}},
         {{QVEV_RECONNECT, 1}, {QVEV_NEW_HEADLINE, 1}},
         {1, 2},
         false},
        {"an incoming quote event is the one dropped when only other events are queued",
         {{QVEV_MARKET_STATUS_RECOVERY, 5}, {QVEV_TICK_RECOVERY, kFull - 5}},
         {{QVEV_NEW_MEMORY, 1}, {QVEV_DISCONNECT, 1}},
         {kFull, 5},
         false},
        {"only session and status events queued: droppable newcomers go, the others are kept",
         {{QVEV_MARKET_STATUS, kFull}},
         {{QVEV_NEW_MEMORY, 1}, {QVEV_DISCONNECT, 1}, {QVEV_HISTORY, 1}, {QVEV_RECONNECT, 1}},
         {kFull, kFull + 2},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QvClearEvents());
        // The test uses one queue for all cases, so drops are measured as a difference.
        const uint64_t dropped_before = QvDroppedEventCount();
        std::vector<int32_t> types;
        for (const auto* runs : {&c.fill, &c.then}) {
            for (const Run& run : *runs) {
                for (int i = 0; i < run.count; ++i) {
                    // The number is the event's index in types, which lets the reader look up its
                    // type later. The send must return true even when the event itself is the one
                    // dropped.
                    ASSERT_TRUE(QvSendEvent(make_typed(run.type, 0, static_cast<int>(types.size()))));
                    types.push_back(run.type);
                }
            }
        }
        EXPECT_EQ(QvDroppedEventCount() - dropped_before, c.dropped.size());
        // Everything else arrives once, in send order, as sent.
        std::vector<int> missing;
        int expected = 0;
        qvb::ref_ptr<CEventBase> out;
        // Walks the arrivals against the full numbering. If 5 follows 1, the inner loop records 2,
        // 3 and 4 as missing; a number below the expected one means wrong order or a repeat.
        while (QvReadEvent(out)) {
            const int n = number_of(out);
            ASSERT_GE(n, expected) << "out of order";
            for (; expected < n; ++expected) {
                missing.push_back(expected);
            }
            EXPECT_EQ(out->type_code, types[static_cast<size_t>(n)]) << "event " << n;
            ++expected;
        }
        // Adds numbers after the last arrival, since a dropped newest event has no later arrival
        // to reveal the gap.
        for (; expected < static_cast<int>(types.size()); ++expected) {
            missing.push_back(expected);
        }
        std::vector<int> want = c.dropped;
        // The table lists drops in the order they happen, such as kFull before 5, while missing is
        // built in ascending order.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(missing, want);
        ASSERT_TRUE(QvClearEvents());  // writes what the second's limit held back
        // The log keeps the lines of earlier cases, so the case that expects this text has to stay
        // last in the table.
        EXPECT_EQ(count_of(core_log_text(), "held over the limit") > 0, c.held_over);
    }
}

TEST_F(EventQueueLimitTest, DropWarningComesAtOnceThenOnceASecondWithTheCount) {
    for (int i = 0; i < kFull; ++i) {
        ASSERT_TRUE(QvSendEvent(make_event(0, i)));
    }
    const std::string line = "event queue: dropped";
    auto send = [](int n) {
        for (int i = 0; i < n; ++i) {
            QvSendEvent(make_event(1, i));
        }
    };
    struct Step {
        const char* what;
        uint32_t advance_ms;
        int sends;
        int reads;
        int lines;                // warning lines written so far
        const char* last_counts;  // what the newest line says, if one is expected
    };
    // Six drops wait after the first line; the send at 1000 ms makes seven, giving 8 in all. Three
    // more are reported by a read. Eleven reads in total then leave 11 free places, so of the
    // final 12 sends only the last one drops, and 12 in all.
    const Step steps[] = {
        {"the first drop is reported at once", 0, 1, 0, 1, "dropped 1 at the limit of 131072 (1 quote, 0 other; 1 in all)"},
        {"more drops within the second wait", 0, 5, 0, 1, nullptr},
        {"still within the second", 999, 1, 0, 1, nullptr},
        {"a second after the first line: one line with the count since",
         1, 1, 0, 2, "dropped 7 at the limit of 131072 (7 quote, 0 other; 8 in all)"},
        {"drops that stop inside a second", 10, 3, 0, 2, nullptr},
        {"are reported by a read once the second is over", 990, 0, 1, 3,
         "dropped 3 at the limit of 131072 (3 quote, 0 other; 11 in all)"},
        {"no drops, no lines", 5000, 0, 10, 3, nullptr},
        {"a later drop is reported at once again", 0, 12, 0, 4,
         "dropped 1 at the limit of 131072 (1 quote, 0 other; 12 in all)"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Time moves before the sends and reads of a step, so they run at the new time.
        clock_.advance(s.advance_ms);
        send(s.sends);
        qvb::ref_ptr<CEventBase> out;
        for (int i = 0; i < s.reads; ++i) {
            ASSERT_TRUE(QvReadEvent(out));
        }
        const std::string log = core_log_text();
        EXPECT_EQ(count_of(log, line), s.lines) << log;
        if (s.last_counts != nullptr) {
            const size_t at = log.rfind(line);
            ASSERT_NE(at, std::string::npos);
            // The offset 13 is the length of "event queue: ", so the comparison starts at the word
            // "dropped".
            EXPECT_EQ(log.compare(at + 13, std::string(s.last_counts).size(), s.last_counts), 0)
                << log.substr(at);
        }
    }
    EXPECT_EQ(QvDroppedEventCount(), 12u);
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
                    // An event may have arrived between the failed read and the load of done.
                    // Reading once more after seeing done settles it; if that read succeeds, the
                    // event is handled below like any other.
                    if (!QvReadEvent(out)) {
                        break;
                    }
                } else {
                    std::this_thread::yield();
                    continue;
                }
            }
            const auto* e = static_cast<const NumberedEvent*>(out.get());
            // Equality is right here because 4 times 20000 events stay below the limit, so no
            // number may be skipped.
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
    // Set only after the producers are joined, so a consumer that sees it knows that no further
    // send will come.
    done.store(true);
    consumer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(received, kProducers * kEach);
    EXPECT_EQ(QvDroppedEventCount(), 0u);
}

TEST_F(EventQueueTest, ProducersIntoAFullQueueLoseNoSessionOrStatusEvent) {
    for (int i = 0; i < kFull; ++i) {
        // Producer -1 marks the prefill, which the consumer counts but leaves out of the order
        // check.
        ASSERT_TRUE(QvSendEvent(make_event(-1, i)));
    }
    constexpr int kProducers = 3;
    constexpr int kEach = 60000;
    // The reader starts once the producers have pushed every prefilled event out, so drops
    // also hit the producers' own events while it runs.
    constexpr int kReadFrom = kFull + 20000;
    std::atomic<int> sent{0};
    // In each 50 events, number 0 is a session event, number 25 a status event and the other 48
    // are quotes.
    auto type_of = [](int i) -> int32_t {
        return i % 50 == 0 ? QVEV_DISCONNECT : i % 50 == 25 ? QVEV_MARKET_STATUS : QVEV_NEW_MEMORY;
    };
    std::atomic<bool> done{false};
    std::vector<int> next(kProducers, 0);
    std::vector<int> kept(kProducers, 0);  // session and status events received
    int received = 0;
    bool in_order = true;
    std::thread consumer([&] {
        while (sent.load() < kReadFrom) {
            std::this_thread::yield();
        }
        qvb::ref_ptr<CEventBase> out;
        for (;;) {
            if (!QvReadEvent(out)) {
                if (done.load() && !QvReadEvent(out)) {
                    break;
                }
                std::this_thread::yield();
                continue;
            }
            ++received;
            const auto* e = static_cast<const NumberedEvent*>(out.get());
            if (e->producer < 0) {
                continue;
            }
            const auto p = static_cast<size_t>(e->producer);
            // Drops leave gaps, so numbers only have to rise, not follow each other directly.
            in_order = in_order && e->number >= next[p];
            next[p] = e->number + 1;
            kept[p] += out->type_code != QVEV_NEW_MEMORY ? 1 : 0;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, &type_of, &sent] {
            for (int i = 0; i < kEach; ++i) {
                QvSendEvent(make_typed(type_of(i), p, i));
                // Counted after the send returns, so the reader's start condition never runs ahead
                // of the queue.
                ++sent;
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    done.store(true);
    consumer.join();
    EXPECT_TRUE(in_order);
    for (int p = 0; p < kProducers; ++p) {
        // 60000 events hold 1200 of each kept kind, so 2400 must arrive from each producer.
        EXPECT_EQ(kept[static_cast<size_t>(p)], 2 * kEach / 50) << "producer " << p;
    }
    EXPECT_EQ(static_cast<uint64_t>(received) + QvDroppedEventCount(), static_cast<uint64_t>(kFull + kProducers * kEach));
    // Reading starts after kFull + 20000 sends into a full queue, so more than the whole prefill
    // has been pushed out by then.
    EXPECT_GT(QvDroppedEventCount(), static_cast<uint64_t>(kFull));
}

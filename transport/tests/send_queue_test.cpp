// The send queue's joining rule and counters.
#include "transport/internal/send_queue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks how the send queue groups waiting buffers into blocks and what it counts. Buffers built
// here hold one repeated character, so the joined text shows the order as well as the amount. The
// tests push, take blocks until an empty one comes back, and compare.
qvb::bbdata_t buffer(uint32_t n, char fill) {
    std::string s(n, fill);
    return qvb::bbdata_t(s.data(), n);
}

TEST(SendQueue, JoinsInOrderUpToOneChunk) {
    struct Case {
        std::vector<uint32_t> pushed;
        std::vector<uint32_t> sends;
    };
    // Whole buffers join while the sum stays within 1460: 700 + 760 fills a block exactly, 1460 +
    // 1 does not join. A single buffer of 3000 leaves whole, not split.
    const Case cases[] = {
        {{1000, 400, 100}, {1400, 100}},
        {{3000}, {3000}},
        {{1460, 1}, {1460, 1}},
        {{1, 1460}, {1, 1460}},
        {{700, 760, 5}, {1460, 5}},
        {{0, 10, 0, 20}, {30}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CSendQueue q;
        std::string expected;
        char fill = 'a';
        for (uint32_t n : c.pushed) {
            q.Push(buffer(n, fill));
            expected.append(n, fill);
            ++fill;
        }
        std::vector<uint32_t> sends;
        std::string joined;
        // An empty block means the queue is drained, so zero-length buffers must be skipped inside
        // the queue or this loop would stop early.
        for (qvb::bbdata_t b = q.TakeJoined(); b.get_len() != 0; b = q.TakeJoined()) {
            sends.push_back(b.get_len());
            joined.append(reinterpret_cast<const char*>(b.get_ptr()), b.get_len());
        }
        EXPECT_EQ(sends, c.sends) << "pushed " << c.pushed.size() << " buffers";
        EXPECT_EQ(joined, expected) << "bytes must leave in queue order";
    }
}

TEST(SendQueue, CountsWaitingAndTakenAndClearResets) {
    CSendQueue q;
    q.Push(buffer(1000, 'x'));
    q.Push(buffer(400, 'y'));
    q.Push(buffer(100, 'z'));
    int buffers = 0;
    uint32_t bytes = 0, taken = 0;
    q.GetInfo(buffers, bytes, taken);
    EXPECT_EQ(buffers, 3);
    EXPECT_EQ(bytes, 1500u);
    EXPECT_EQ(taken, 0u);
    // Takes 1000 + 400; another 100 would make 1500, so it keeps waiting.
    q.TakeJoined();
    q.GetInfo(buffers, bytes, taken);
    EXPECT_EQ(buffers, 1);
    EXPECT_EQ(bytes, 100u);
    EXPECT_EQ(taken, 1400u);
    EXPECT_TRUE(q.TryBeginSend());
    EXPECT_FALSE(q.TryBeginSend()) << "only one send may be in flight";
    q.Clear();
    q.GetInfo(buffers, bytes, taken);
    EXPECT_EQ(buffers, 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(taken, 0u);
    EXPECT_TRUE(q.TryBeginSend()) << "clearing makes the queue idle again";
}

TEST(SendQueue, SentBytesAreACopy) {
    CSendQueue q;
    qvb::bbdata_t b = buffer(4, 'a');
    q.Push(b);
    qvb::bbdata_t out = q.TakeJoined();
    // Writing to the source after the take shows that the block has its own memory.
    b.get_ptr()[0] = 'z';
    EXPECT_EQ(out.get_ptr()[0], 'a');
}

}  // namespace

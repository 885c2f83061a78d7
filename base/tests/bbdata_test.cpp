/*
 * Pins down how bbdata_t handles share one block of bytes. Copying a handle shares the block, and
 * writes and resizes through one handle show in the others, while assign gives its own handle a
 * new block and leaves the old sharers as they were. The last test copies and releases handles on
 * several threads at once.
 */
#include "base/bbdata.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using qvb::bbdata_t;

TEST(BbData, CopiesShareBytesWithoutCopyOnWrite) {
    const uint8_t bytes[] = {1, 2, 3};
    bbdata_t a(bytes, 3);
    bbdata_t b = a;
    bbdata_t c;
    c = b;
    // Writing through b changes what a and c see, because no handle takes a private copy before a
    // write.
    b.get_ptr()[1] = 0x55;
    EXPECT_EQ(a.get_ptr(), b.get_ptr());
    EXPECT_EQ(a.get_ptr()[1], 0x55);
    EXPECT_EQ(c.get_ptr()[1], 0x55);
}

TEST(BbData, ResizeThroughOneHandleIsSeenByEverySharer) {
    const uint8_t bytes[] = {9, 8, 7, 6};
    bbdata_t a(bytes, 4);
    bbdata_t b = a;
    b.resize(6);
    ASSERT_EQ(a.get_len(), 6u);
    EXPECT_EQ(a.get_ptr(), b.get_ptr());
    // Growing from 4 to 6 keeps the old bytes and fills the two new ones with zeros.
    const uint8_t grown[] = {9, 8, 7, 6, 0, 0};
    EXPECT_EQ(0, memcmp(a.get_ptr(), grown, 6));
    a.resize(2);
    EXPECT_EQ(b.get_len(), 2u);
    EXPECT_EQ(b.get_ptr()[1], 8);
    // Shrinking to nothing reaches the sharer as well: b loses its pointer, not just its length.
    a.resize(0);
    EXPECT_EQ(b.get_len(), 0u);
    EXPECT_EQ(b.get_ptr(), nullptr);
}

TEST(BbData, ConstructionZeroFillsAndEmptyFormsDiffer) {
    bbdata_t empty;
    EXPECT_EQ(empty.get_len(), 0u);
    EXPECT_EQ(empty.get_ptr(), nullptr);

    bbdata_t zeros(5u);
    ASSERT_EQ(zeros.get_len(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(zeros.get_ptr()[i], 0) << "byte " << i;
    }

    bbdata_t resized;
    resized.resize(3);
    EXPECT_EQ(resized.get_len(), 3u);
    EXPECT_EQ(resized.get_ptr()[2], 0);
}

TEST(BbData, AssignMakesANewBlockAndZeroLengthLeavesItEmpty) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    bbdata_t a(bytes, 4);
    bbdata_t shared = a;
    a.assign(bytes + 2, 2);
    EXPECT_EQ(a.get_len(), 2u);
    EXPECT_EQ(shared.get_len(), 4u) << "the old sharer keeps the old block";
    EXPECT_NE(a.get_ptr(), shared.get_ptr());

    a.assign(bytes, 0);
    EXPECT_EQ(a.get_len(), 0u);
    EXPECT_EQ(a.get_ptr(), nullptr);
}

TEST(BbData, AssignFromItsOwnBytes) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    bbdata_t a(bytes, 4);
    // The source lies inside the block being replaced, so its bytes must be copied before that
    // block is let go; 2, 3, 4 must come out.
    a.assign(a.get_ptr() + 1, 3);
    ASSERT_EQ(a.get_len(), 3u);
    EXPECT_EQ(a.get_ptr()[0], 2);
    EXPECT_EQ(a.get_ptr()[2], 4);
}

TEST(BbData, HandlesCopiedAndReleasedOnManyThreads) {
    bbdata_t original(64u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Capturing by value gives each thread a handle of its own on the one block, so 8 threads
        // make and drop 20000 copies each while original stays alive.
        threads.emplace_back([original] {
            for (int i = 0; i < 20000; ++i) {
                bbdata_t copy = original;
                bbdata_t moved = std::move(copy);
                (void)moved.get_len();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(original.get_len(), 64u);
}

}  // namespace

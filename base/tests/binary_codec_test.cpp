/*
 * Checks the binary wire format from both ends. CBinaryBuilder appends values to a buffer that
 * grows as needed, and CBinaryParser reads them back from a pointer and a length. The bytes carry
 * no type marks, so reads must follow the order of the writes. Both classes share one failure rule
 * tested here: an operation that does not fit sets an overflow state, and later operations fail
 * until ResetPos.
 */
#include "base/binary_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using qvb::CBinaryBuilder;
using qvb::CBinaryParser;

// Copies only up to the write position, since the buffer behind it is usually larger than what was
// written.
std::vector<uint8_t> bytes_of(const CBinaryBuilder& b) {
    const uint8_t* p = static_cast<const uint8_t*>(b.GetBuffer());
    return std::vector<uint8_t>(p, p + b.GetPos());
}

TEST(BinaryCodec, EveryTypeIsLittleEndianOnTheWire) {
    CBinaryBuilder b;
    ASSERT_TRUE(b.Write(uint8_t{0xAB}));
    ASSERT_TRUE(b.Write(uint16_t{0x1234}));
    ASSERT_TRUE(b.Write(uint32_t{0x89ABCDEF}));
    ASSERT_TRUE(b.Write(qvb::tagSPRICE{-2}));
    ASSERT_TRUE(b.Write(int64_t{0x0102030405060708}));
    ASSERT_TRUE(b.Write(qvb::tagSCURRENCY{-1}));
    ASSERT_TRUE(b.Write(1.0f));
    ASSERT_TRUE(b.Write(-2.0));
    // Dates and times travel as their decimal numbers in 32 bits: 20240105 is 0x0134D6E9, hence E9
    // D6 34 01.
    ASSERT_TRUE(b.Write(qvb::xdate(20240105)));
    ASSERT_TRUE(b.Write(qvb::xtime(93000)));
    ASSERT_TRUE(b.Write(qvb::xdatetime(qvb::xdate(20231231), qvb::xtime(150001))));
    ASSERT_TRUE(b.Write(std::string("ab")));
    // The form with a pointer and a length writes the bare bytes, so a reader must know the count;
    // the text form above puts its length in front.
    ASSERT_TRUE(b.Write("\x01\x02", 2));
    const std::vector<uint8_t> expected = {
        0xAB,                                            // u8
        0x34, 0x12,                                      // u16
        0xEF, 0xCD, 0xAB, 0x89,                          // u32
        0xFE, 0xFF, 0xFF, 0xFF,                          // price -2
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // int64
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // currency -1
        0x00, 0x00, 0x80, 0x3F,                          // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,  // double -2.0
        0xE9, 0xD6, 0x34, 0x01,                          // 20240105
        0x48, 0x6B, 0x01, 0x00,                          // 93000
        0x3F, 0xB4, 0x34, 0x01, 0xF1, 0x49, 0x02, 0x00,  // 20231231 then 150001
        0x02, 'a',  'b',                                 // text with its length byte
        0x01, 0x02,                                      // raw bytes
    };
    EXPECT_EQ(bytes_of(b), expected);
}

TEST(BinaryCodec, EveryTypeRoundTrips) {
    CBinaryBuilder b;
    b.Write(uint8_t{200});
    b.Write(uint16_t{65535});
    b.Write(uint32_t{4000000000u});
    // The smallest 32-bit value, spelled as a subtraction because 2147483648 alone does not fit an
    // int.
    b.Write(qvb::tagSPRICE{-2147483647 - 1});
    b.Write(int64_t{-9000000000000000000});
    b.Write(qvb::tagSCURRENCY{123456789012345});
    b.Write(3.25f);
    b.Write(-1e300);
    b.Write(qvb::xdate(99991231));
    b.Write(qvb::xtime(235959));
    b.Write(qvb::xdatetime(2024, 2, 29, 9, 30, 1));
    b.Write(std::string("证券\0x", 6));
    b.Write(std::string());
    b.Write("RAW", 3);

    CBinaryParser p(b.GetBuffer(), b.GetPos());
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    qvb::tagSPRICE price = 0;
    int64_t i64 = 0;
    qvb::tagSCURRENCY cy;
    float f = 0;
    double d = 0;
    qvb::xdate date;
    qvb::xtime time;
    qvb::xdatetime dt;
    std::string text;
    // Filled beforehand, so reading the empty text must clear it.
    std::string empty = "not yet";
    char raw[3];
    // The && chain runs left to right and stops at the first failure, which keeps the reads in the
    // order of the writes.
    ASSERT_TRUE(p.Read(u8) && p.Read(u16) && p.Read(u32) && p.Read(price) && p.Read(i64) && p.Read(cy));
    ASSERT_TRUE(p.Read(f) && p.Read(d) && p.Read(date) && p.Read(time) && p.Read(dt) && p.Read(text));
    ASSERT_TRUE(p.Read(empty) && p.Read(raw, 3));
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(price, -2147483647 - 1);
    EXPECT_EQ(i64, -9000000000000000000);
    EXPECT_EQ(cy.int64, 123456789012345);
    EXPECT_EQ(f, 3.25f);
    EXPECT_EQ(d, -1e300);
    EXPECT_EQ(date, qvb::xdate(99991231));
    EXPECT_EQ(time, qvb::xtime(235959));
    EXPECT_EQ(dt, qvb::xdatetime(2024, 2, 29, 9, 30, 1));
    EXPECT_EQ(text, std::string("证券\0x", 6));
    EXPECT_EQ(empty, "");
    EXPECT_EQ(std::string(raw, 3), "RAW");
    // Reading exactly to the end is no overflow; only a read beyond it is.
    EXPECT_EQ(p.UnReadSize(), 0u);
    EXPECT_FALSE(p.bIsOverflow());
}

TEST(BinaryCodec, ShortInputOverflowsAndStaysOverflowed) {
    const uint8_t three[] = {1, 2, 3};
    CBinaryParser p(three, 3);
    uint32_t u32 = 77;
    // Four bytes are asked of three. The position still moves to 4, past the end, while the
    // destination keeps its 77.
    EXPECT_FALSE(p.Read(u32));
    EXPECT_EQ(u32, 77u) << "destination untouched";
    EXPECT_EQ(p.GetPos(), 4u);
    EXPECT_TRUE(p.bIsOverflow());
    uint8_t u8 = 0;
    EXPECT_FALSE(p.Read(u8)) << "every later read fails";
    // Going back to the start clears the overflow, and the same bytes can be read again from the
    // first one.
    p.ResetPos();
    EXPECT_FALSE(p.bIsOverflow());
    EXPECT_TRUE(p.Read(u8));
    EXPECT_EQ(u8, 1);
}

TEST(BinaryCodec, HugeLengthsCannotWrapTheCheck) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    CBinaryParser p(bytes, 8);
    uint16_t u16 = 0;
    // Moves the position to 2 first, since from 0 the huge length would not wrap.
    ASSERT_TRUE(p.Read(u16));
    char sink[1];
    // 2 + 0xFFFFFFFF would wrap to 1 and pass a check made after advancing.
    EXPECT_FALSE(p.Read(sink, 0xFFFFFFFFu));
    EXPECT_TRUE(p.bIsOverflow());
    EXPECT_FALSE(p.Read(u16));
    // After an overflow even a read of no bytes is refused.
    EXPECT_FALSE(p.Read(sink, 0));
}

TEST(BinaryCodec, TextLongerThanItsLengthByteAllows) {
    // The length byte promises five characters but only two follow, so the read must fail as a
    // whole and not hand over "ab".
    const uint8_t claims_five[] = {5, 'a', 'b'};
    CBinaryParser p(claims_five, 3);
    std::string text = "kept";
    EXPECT_FALSE(p.Read(text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(p.bIsOverflow());
}

TEST(BinaryCodec, TextsAreCutTo255Bytes) {
    CBinaryBuilder b;
    ASSERT_TRUE(b.Write(std::string(300, 'z')));
    // One length byte plus 255 characters. The write succeeds although 45 of the 300 characters
    // are dropped, so a caller gets no sign of the cut.
    ASSERT_EQ(b.GetPos(), 256u);
    EXPECT_EQ(static_cast<const uint8_t*>(b.GetBuffer())[0], 255);
    CBinaryParser p(b.GetBuffer(), b.GetPos());
    std::string text;
    ASSERT_TRUE(p.Read(text));
    EXPECT_EQ(text, std::string(255, 'z'));

    CBinaryBuilder empty;
    ASSERT_TRUE(empty.Write(std::string()));
    // An empty text still takes one byte on the wire, its zero length.
    EXPECT_EQ(bytes_of(empty), std::vector<uint8_t>{0});
}

TEST(BinaryCodec, BuilderGrowsInFixedSteps) {
    struct Case {
        uint32_t initial;
        std::vector<uint32_t> writes;
        uint32_t capacity;
    };
    // The capacities from an empty builder are 4096, 16384, 65536, 262144 and then further
    // multiples of 262144: 300000 bytes need two of them, and 262144 + 262145 = 524289 bytes need
    // three, 786432. A given starting size is used as it is, so 100 bytes fit into 100, and one
    // more byte moves to the 4096 step.
    const Case cases[] = {
        {0, {1}, 4096},      {0, {4096}, 4096},    {0, {5000}, 16384},    {0, {4000, 1000}, 16384},
        {0, {20000}, 65536}, {0, {65537}, 262144}, {0, {300000}, 524288}, {0, {262144, 262145}, 786432},
        {100, {100}, 100},   {100, {101}, 4096},
    };
    for (const Case& c : cases) {
        CBinaryBuilder b(c.initial);
        EXPECT_EQ(b.GetBufferLen(), c.initial);
        uint32_t total = 0;
        for (uint32_t n : c.writes) {
            std::vector<uint8_t> chunk(n, static_cast<uint8_t>(n));
            // The capacity depends on the total and not on the single write: 4000 then 1000 ends
            // at 16384, just as 5000 in one go does.
            ASSERT_TRUE(b.Write(chunk.data(), n));
            total += n;
        }
        EXPECT_EQ(b.GetBufferLen(), c.capacity) << "after writing " << total;
        EXPECT_EQ(b.GetPos(), total);
        EXPECT_EQ(b.FreeSpace(), c.capacity - total);
    }
}

TEST(BinaryCodec, BuilderWithNothingWrittenOwnsNothing) {
    CBinaryBuilder b;
    EXPECT_EQ(b.GetBuffer(), nullptr);
    // No source is needed when the length is 0, and such a write does not allocate.
    EXPECT_TRUE(b.Write(nullptr, 0));
    EXPECT_EQ(b.GetBufferLen(), 0u);
    b.Write(uint32_t{1});
    // ResetPos only rewinds, so the next message reuses the memory; FreeBuffer below gives it up.
    b.ResetPos();
    EXPECT_EQ(b.GetPos(), 0u);
    EXPECT_EQ(b.GetBufferLen(), 4096u) << "ResetPos keeps the buffer";
    b.FreeBuffer();
    EXPECT_EQ(b.GetBuffer(), nullptr);
    EXPECT_EQ(b.GetBufferLen(), 0u);
}

TEST(BinaryCodec, FailedWriteStaysOverflowedAndLeavesNoGap) {
    CBinaryBuilder b;
    // Puts the position at 4, so that adding 0xFFFFFFFF in 32 bits would wrap to 3 and seem to
    // fit.
    ASSERT_TRUE(b.Write(uint32_t{7}));
    // Cannot fit in 32 bits: refused without reading the source or touching the buffer.
    // (volatile: the compiler must not see the one byte behind it and warn about a copy it
    // thinks may happen.)
    static const uint8_t one_byte = 0;
    const void* volatile source = &one_byte;
    EXPECT_FALSE(b.Write(source, 0xFFFFFFFFu));
    EXPECT_TRUE(b.bIsOverflow());
    EXPECT_EQ(b.GetBufferLen(), 4096u);
    EXPECT_FALSE(b.Write(uint8_t{1})) << "a later write would follow a hole";
    b.ResetPos();
    EXPECT_FALSE(b.bIsOverflow());
    // Writing works again but from position 0, so the 7 written earlier is overwritten.
    EXPECT_TRUE(b.Write(uint8_t{1}));
}

}  // namespace

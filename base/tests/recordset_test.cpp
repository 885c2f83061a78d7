// qvb::recordset: layout of the block, sizing, record and field access and its exceptions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/qv_except.h"
#include "base/recordset.h"
#include "base/tests/error_code.h"

namespace {

using basetest::code_of;

// Fields of lengths 4, 4 and 255 with offsets the constructor must replace.
const qvb::fieldinfo kSetFields[] = {{144, 99, 4, IDT_XDATE}, {125, 99, 4, IDT_PRICE}, {8, 99, 255, IDT_TEXT}};

}  // namespace

TEST(RecordSet, BlockLayoutOfANewSet) {
    qvb::recordset set(3, kSetFields, 10, 0);
    // 32 header bytes plus 10 records of 263 bytes make 2662; the block has its full capacity from
    // the start.
    EXPECT_EQ(set.get_data().get_len(), 2662u);
    EXPECT_EQ(set.get_recsize(), 263);
    EXPECT_EQ(set.get_capacity(), 10u);
    EXPECT_EQ(set.get_reccount(), 0u);
    EXPECT_EQ(set.get_exheadlen(), 0);
    const uint8_t* p = set.get_data().get_ptr();
    // The first two bytes of the block hold the header length, low byte first.
    EXPECT_EQ(p[0] | p[1] << 8, 32);  // H = 14 + 6 x 3
    // Record k starts at header length + k x record size.
    EXPECT_EQ(set.get_recordpos(2), 32u + 2 * 263);
    EXPECT_EQ(set.get_fieldinfo(1)->offset, 4);
    EXPECT_EQ(set.get_fieldinfo(2)->offset, 8);
    EXPECT_EQ(set.get_fieldinfo(3), nullptr);
    EXPECT_EQ(set.get_fieldindex(8), 2);
    EXPECT_EQ(set.get_fieldindex(9), -1);
    EXPECT_EQ(set.get_fieldinfobyitem(125), set.get_fieldinfo(1));
    EXPECT_TRUE(set.checkvalid());

    qvb::recordset extra(1, kSetFields, 0, 6);
    EXPECT_EQ(extra.get_exheadlen(), 6);
    // The extra header follows the field table directly: 14 + 6 x 1 = 20.
    EXPECT_EQ(extra.get_exheadptr(), extra.get_data().get_ptr() + 20);
    extra.set_flag(5);
    extra.set_version(3);
    EXPECT_EQ(extra.get_flag(), 5);
    EXPECT_EQ(extra.get_version(), 3);
}

TEST(RecordSet, SizingKeepsCountWithinCapacity) {
    qvb::recordset set(3, kSetFields, 10, 0);
    // 12 is above the capacity of 10, so setting the count has to enlarge the block. The new
    // capacity may exceed 12, hence the check for at least 12.
    set.set_reccount(12);
    EXPECT_EQ(set.get_reccount(), 12u);
    EXPECT_GE(set.get_capacity(), 12u);
    EXPECT_TRUE(set.checkvalid());
    EXPECT_NE(set.get_record(11), nullptr);
    // Going below the count cuts the count as well: records 5 to 11 are dropped and the block
    // shrinks to exactly 32 + 5 x 263 = 1347 bytes.
    set.set_capacity(5);
    EXPECT_EQ(set.get_capacity(), 5u);
    EXPECT_EQ(set.get_reccount(), 5u);
    EXPECT_EQ(set.get_data().get_len(), 32u + 5 * 263);
    set.set_reccount(2);  // never shrinks the block
    EXPECT_EQ(set.get_capacity(), 5u);
    set.clear();
    EXPECT_EQ(set.get_reccount(), 0u);
    EXPECT_EQ(set.get_capacity(), 5u);
}

TEST(RecordSet, AppendingOneAtATimeGrowsGeometrically) {
    qvb::recordset set(1, kSetFields, 0, 0);
    unsigned reallocations = 0;
    const uint8_t* block = set.get_data().get_ptr();
    for (unsigned i = 0; i < 10000; ++i) {
        set.set_reccount(i + 1);
        const uint32_t v = i;
        ASSERT_TRUE(set.set_record(static_cast<int>(i), &v));
        // A changed address is counted as one reallocation; growth that leaves the block in place
        // is not seen here.
        if (set.get_data().get_ptr() != block) {
            block = set.get_data().get_ptr();
            ++reallocations;
        }
    }
    // Growth by a constant factor needs few moves, for example about 14 when doubling up to 10000
    // records. Growing by one record at a time could need thousands.
    EXPECT_LT(reallocations, 40u);
    // The last record still holds its own index, so the growth did not disturb what was written.
    uint32_t v = 0;
    std::memcpy(&v, set.get_record(9999), 4);
    EXPECT_EQ(v, 9999u);
}

TEST(RecordSet, RecordAndFieldAccessStaysInRange) {
    qvb::recordset set(3, kSetFields, 2, 0);
    set.set_reccount(1);
    std::vector<uint8_t> rec(263, 0x11);
    EXPECT_TRUE(set.set_record(0, rec.data()));
    // The capacity is 2, so record 1 has room in the block, but the count is 1. Access is limited
    // by the count, not by the capacity.
    EXPECT_FALSE(set.set_record(1, rec.data()));
    EXPECT_EQ(set.get_record(1), nullptr);
    EXPECT_EQ(set.get_record(-1), nullptr);
    // A null source throws, while a bad index only answers false.
    EXPECT_EQ(code_of([&] { set.set_record(0, nullptr); }), qvb::QVE_BADARG);
    // Record 5 does not exist either, yet the call throws: the null source takes precedence over
    // the index.
    EXPECT_EQ(code_of([&] { set.set_field(5, 0, nullptr); }), qvb::QVE_BADARG);

    const uint32_t price = 2345;
    EXPECT_TRUE(set.set_fieldbyitem(0, 125, &price));
    EXPECT_EQ(std::memcmp(set.get_fieldbyitem(0, 125), &price, 4), 0);
    EXPECT_EQ(set.get_field(0, 1), set.get_record(0) + 4);
    // Three ways to miss: an item that is not in the table, a field index equal to the field
    // count, and a record index equal to the record count.
    EXPECT_FALSE(set.set_fieldbyitem(0, 126, &price));
    EXPECT_FALSE(set.set_field(0, 3, &price));
    EXPECT_FALSE(set.set_field(1, 0, &price));
    EXPECT_EQ(set.get_field(1, 0), nullptr);
    EXPECT_TRUE(set.set_record_blank(0));
    EXPECT_EQ(set.get_record(0)[0], 0);
    EXPECT_FALSE(set.set_record_blank(3));
}

TEST(RecordSet, CopiesShareTheBlock) {
    qvb::recordset a(3, kSetFields, 1, 0);
    qvb::recordset b = a;
    // 40 records do not fit a block made for one, so the memory has to grow. Handle a sees the new
    // count, so both handles follow the same block through a reallocation.
    b.set_reccount(40);
    EXPECT_EQ(a.get_reccount(), 40u);
    // A set built from the data handle of another shares its block too; it is not a copy.
    qvb::recordset c(a.get_data());
    c.set_flag(9);
    EXPECT_EQ(a.get_flag(), 9);
}

TEST(RecordSet, RawSetsAndEmptyHandles) {
    // The uint16_t argument selects the constructor that takes a record size and a capacity and
    // makes no field table.
    qvb::recordset raw(uint16_t{8}, 3);
    EXPECT_EQ(raw.get_fieldcount(), 0);
    EXPECT_EQ(raw.get_recsize(), 8);
    // Without a field table the header is only its fixed 14 bytes: 14 + 3 x 8 = 38.
    EXPECT_EQ(raw.get_data().get_len(), 14u + 24);
    EXPECT_TRUE(raw.checkvalid());
    // Field lookups on a raw set throw instead of answering null or -1, which would mean that a
    // table exists but lacks the field.
    EXPECT_EQ(code_of([&] { raw.get_fieldinfo(0); }), qvb::QVE_NOFIELDTABLE);
    EXPECT_EQ(code_of([&] { raw.get_fieldindex(1); }), qvb::QVE_NOFIELDTABLE);
    EXPECT_EQ(code_of([&] { raw.get_field(0, 0); }), qvb::QVE_NOFIELDTABLE);

    qvb::recordset empty;
    EXPECT_FALSE(empty.checkvalid());
    EXPECT_EQ(empty.get_data().get_len(), 0u);
    EXPECT_EQ(code_of([&] { empty.get_reccount(); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { empty.get_record(0); }), qvb::QVE_EMPTY);
    EXPECT_EQ(code_of([&] { empty.set_reccount(1); }), qvb::QVE_EMPTY);

    // A block too short for its header behaves like no block instead of being read past.
    qvb::recordset stub(qvb::bbdata_t(5));
    EXPECT_FALSE(stub.checkvalid());
    EXPECT_EQ(code_of([&] { stub.get_flag(); }), qvb::QVE_EMPTY);
}

TEST(RecordSet, ConstructionRefusesImpossibleLayouts) {
    const qvb::fieldinfo zero[] = {{1, 0, 0, IDT_DWORD}};
    // 258 x 255 = 65790 bytes, above what a 16-bit record size can hold; 257 such fields would
    // give exactly 65535.
    std::vector<qvb::fieldinfo> huge(258, qvb::fieldinfo{8, 0, 255, IDT_TEXT});
    // The header would need 14 + 6 x 10921 = 65540 bytes, while the record of 10921 bytes would
    // fit. Only the header limit is hit; 10920 fields give 65534.
    std::vector<qvb::fieldinfo> many(10921, qvb::fieldinfo{6, 0, 1, IDT_BYTE});
    struct Case {
        const char* what;
        std::function<void()> build;
    } cases[] = {
        {"no fields", [] { qvb::recordset(0, kSetFields, 1, 0); }},
        {"null table", [] { qvb::recordset(2, nullptr, 1, 0); }},
        {"zero total length", [&] { qvb::recordset(1, zero, 1, 0); }},
        {"total length above 65535", [&] { qvb::recordset(258, huge.data(), 1, 0); }},
        {"header above 65535", [&] { qvb::recordset(10921, many.data(), 1, 0); }},
        {"raw record size 0", [] { qvb::recordset(uint16_t{0}, 1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code_of(c.build), qvb::QVE_BADARG) << c.what;
    }
}

TEST(RecordSet, CheckValidCatchesShortBlocks) {
    qvb::recordset set(3, kSetFields, 2, 0);
    set.set_reccount(2);
    // This handle shares the block, so resizing it shortens the block under the set while the
    // header still counts 2 records.
    qvb::bbdata_t block = set.get_data();
    block.resize(block.get_len() - 1);  // one byte short of the last record
    EXPECT_FALSE(set.checkvalid());
    // Record 1 would end at byte 558 and the block now has 557, so access checks the real length
    // as well as the count. Record 0 ends at 295 and stays readable.
    EXPECT_EQ(set.get_record(1), nullptr);
    EXPECT_NE(set.get_record(0), nullptr);
}

// The wire form of record sets: round trips, the empty form, and damaged input refused
// without allocating what the bytes claim.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/recordset_wire.h"

namespace {

// Serialises a set and copies out only the bytes up to the write position, since the builder and
// its buffer end with this function.
std::vector<uint8_t> build(const qvb::recordset& set) {
    qvb::CBinaryBuilder b;
    EXPECT_TRUE(s_BuildRecordset(b, set));
    const uint8_t* p = static_cast<const uint8_t*>(b.GetBuffer());
    return std::vector<uint8_t>(p, p + b.GetPos());
}

// Parses from the start of the bytes. It returns the parser's answer as it is, so that tests can
// check both success and refusal.
bool parse(const std::vector<uint8_t>& bytes, qvb::recordset& out) {
    qvb::CBinaryParser p(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return s_ParseRecordset(p, out);
}

// Appends the value low byte first, whatever the byte order of the machine.
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

}  // namespace

// The eight bytes are a 32-bit record count, a 16-bit field count and a 16-bit record size, all
// zero.
TEST(RecordSetWire, EmptyHandleIsEightZeroBytes) {
    const std::vector<uint8_t> bytes = build(qvb::recordset());
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0));
    // The destination starts with a block, so the checks below prove that parsing the empty form
    // removes it.
    qvb::recordset out(uint16_t{4}, 1);
    ASSERT_TRUE(parse(bytes, out));
    EXPECT_FALSE(out.checkvalid());
    EXPECT_EQ(out.get_data().get_len(), 0u);
}

TEST(RecordSetWire, RoundTripDropsFlagVersionAndExtraHeader) {
    const qvb::fieldinfo fields[] = {{144, 0, 4, IDT_XDATE}, {1018, 0, 12, IDT_TEXT}, {9999, 0, 3, 0}};
    qvb::recordset set(3, fields, 4, 10);
    set.set_flag(5);
    set.set_version(3);
    set.set_reccount(3);
    for (int i = 0; i < 3; ++i) {
        // Each record is filled with its own number, so swapped or shifted records would not
        // compare equal.
        std::vector<uint8_t> rec(19, static_cast<uint8_t>(i + 1));
        set.set_record(i, rec.data());
    }
    const std::vector<uint8_t> bytes = build(set);
    // Count 4, field count 2, then 3 bytes per field (item and length) and three records of 4 + 12
    // + 3 = 19 bytes: 72 in all. Offsets and types are not sent.
    EXPECT_EQ(bytes.size(), 4u + 2 + 9 + 3 * 19);

    qvb::recordset out;
    ASSERT_TRUE(parse(bytes, out));
    EXPECT_EQ(out.get_flag(), 0);
    EXPECT_EQ(out.get_version(), 0);
    EXPECT_EQ(out.get_exheadlen(), 0);
    ASSERT_EQ(out.get_reccount(), 3u);
    ASSERT_EQ(out.get_fieldcount(), 3);
    EXPECT_EQ(out.get_fieldinfo(1)->type, IDT_TEXT);  // types come from the dictionary
    // The reader computes offsets from the lengths in the order of the fields, so the second field
    // starts after the first 4 bytes.
    EXPECT_EQ(out.get_fieldinfo(1)->offset, 4);
    EXPECT_EQ(out.get_fieldinfo(2)->type, 0);  // unknown item
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(out.get_record(i), set.get_record(i), 19), 0) << "record " << i;
    }
}

TEST(RecordSetWire, RawSetsRoundTrip) {
    qvb::recordset raw(uint16_t{6}, 2);
    raw.set_reccount(2);
    const uint8_t rec[6] = {1, 2, 3, 4, 5, 6};
    raw.set_record(1, rec);
    qvb::recordset out;
    // In the raw form the field count is 0 and the record size follows it in place of a field
    // list.
    ASSERT_TRUE(parse(build(raw), out));
    EXPECT_EQ(out.get_fieldcount(), 0);
    EXPECT_EQ(out.get_recsize(), 6);
    ASSERT_EQ(out.get_reccount(), 2u);
    EXPECT_EQ(std::memcmp(out.get_record(1), rec, 6), 0);
}

TEST(RecordSetWire, DamagedInputIsRefusedAndLeavesTheDestination) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Gives each case a fresh buffer, so every case spells out its complete input.
    auto add = [&](const char* what, auto fill) {
        std::vector<uint8_t> b;
        fill(b);
        cases.push_back({what, b});
    };
    add("short count", [](auto& b) { b = {1, 0, 0}; });
    add("no field count", [](auto& b) { put32(b, 1); });
    add("raw without size", [](auto& b) { put32(b, 1), put16(b, 0); });
    // Two records of 4 bytes need 8, but only 4 follow.
    add("raw records short", [](auto& b) { put32(b, 2), put16(b, 0), put16(b, 4), put32(b, 0); });
    // The claimed size is near 2^48 bytes with none present, so the count has to be compared with
    // the bytes that are left before a block is allocated.
    add("raw count beyond the bytes", [](auto& b) { put32(b, 0xFFFFFFFF), put16(b, 0), put16(b, 0xFFFF); });
    // Two fields are announced and only the first is there.
    add("field list short", [](auto& b) { put32(b, 0), put16(b, 2), put16(b, 144), b.push_back(4); });
    add("fields of total length 0", [](auto& b) { put32(b, 0), put16(b, 1), put16(b, 144), b.push_back(0); });
    // 258 x 255 = 65790 does not fit the 16-bit record size.
    add("fields above 65535 bytes", [](auto& b) {
        put32(b, 0), put16(b, 258);
        for (int i = 0; i < 258; ++i) {
            put16(b, 8), b.push_back(255);
        }
    });
    // The records would be only 10921 bytes long, but the rebuilt header would need 14 + 6 x 10921
    // = 65540.
    add("field count beyond a 16-bit header", [](auto& b) {
        put32(b, 0), put16(b, 10921);
        for (int i = 0; i < 10921; ++i) {
            put16(b, 6), b.push_back(1);
        }
    });
    // Again 8 bytes are claimed and 4 are present, this time with a field list.
    add("records short",
        [](auto& b) { put32(b, 2), put16(b, 1), put16(b, 144), b.push_back(4), put32(b, 1); });
    add("huge count", [](auto& b) { put32(b, 0xFFFFFFFF), put16(b, 1), put16(b, 8), b.push_back(255); });

    for (const Case& c : cases) {
        qvb::recordset out(uint16_t{3}, 1);
        // Holding this handle keeps the old block alive, so an equal address below really means
        // the same block and not a new one at a reused address.
        const qvb::bbdata_t before = out.get_data();
        EXPECT_FALSE(parse(c.bytes, out)) << c.what;
        EXPECT_EQ(out.get_data().get_ptr(), before.get_ptr()) << c.what << ": destination replaced";
    }
}

// A count of 0 with a field list is not the empty form: the result is a set that knows its fields
// and has no records.
TEST(RecordSetWire, ZeroRecordsKeepTheLayout) {
    std::vector<uint8_t> b;
    put32(b, 0), put16(b, 1), put16(b, 125), b.push_back(4);
    qvb::recordset out;
    ASSERT_TRUE(parse(b, out));
    EXPECT_EQ(out.get_reccount(), 0u);
    EXPECT_EQ(out.get_fieldinfo(0)->type, IDT_PRICE);

    std::vector<uint8_t> raw_zero;
    // The count 7 is meaningless here because records of size 0 take no bytes.
    put32(raw_zero, 7), put16(raw_zero, 0), put16(raw_zero, 0);
    ASSERT_TRUE(parse(raw_zero, out));  // record size 0: an empty handle whatever the count
    EXPECT_FALSE(out.checkvalid());
}

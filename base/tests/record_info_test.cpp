// Record layouts: CRecordInfo (item lists) and CFieldsInfo (descriptor tables).
#include <gtest/gtest.h>

#include <vector>

#include "base/fields_info.h"
#include "base/qv_except.h"
#include "base/record_info.h"

namespace {

// Returns the code of the qv_except that fn throws, or 0 when fn returns normally, so one
// comparison covers both outcomes. The parameter is a plain function pointer, so the lambdas
// passed here cannot capture anything. An exception of another type is not caught and fails the
// test.
int except_code(void (*fn)()) {
    try {
        fn();
    } catch (const qvb::qv_except& e) {
        return e.code();
    }
    return 0;
}

// Looks up one entry by position and compares its four values. The ASSERT ends only this helper
// when the position does not exist, not the calling test, and the streamed position tells which
// entry was wrong.
void expect_entry(const CRecordInfo& info, unsigned pos, uint16_t item, uint8_t type, uint8_t length,
                  uint16_t offset) {
    CItemInfo e{};
    ASSERT_TRUE(info.GetItemInfo(pos, e)) << pos;
    EXPECT_EQ(e.itemno, item) << pos;
    EXPECT_EQ(e.type, type) << pos;
    EXPECT_EQ(e.length, length) << pos;
    EXPECT_EQ(e.offset, offset) << pos;
}

}  // namespace

TEST(RecordInfo, OffsetsAreRunningSumsOfDictionaryLengths) {
    const CRecordInfo info(std::vector<uint16_t>{101, 102, 8});
    ASSERT_EQ(info.GetItemCount(), 3u);
    expect_entry(info, 0, 101, IDT_PRICE, 4, 0);
    expect_entry(info, 1, 102, IDT_PRICE, 4, 4);
    expect_entry(info, 2, 8, IDT_TEXT, 255, 8);
    // 4 + 4 + 255 = 263: the total is the last entry's offset plus its length.
    EXPECT_EQ(info.GetTotalBytes(), 263);
    // The vector starts with other contents to show that GetItemnoVec replaces them instead of
    // adding to them.
    std::vector<uint16_t> items{1, 2};
    info.GetItemnoVec(items);
    EXPECT_EQ(items, (std::vector<uint16_t>{101, 102, 8}));
}

TEST(RecordInfo, ConstructorsRefuseUnknownAndRepeatedItems) {
    EXPECT_EQ(except_code([] { CRecordInfo(std::vector<uint16_t>{101, 101}); }), qvb::QVE_BADARG);
    EXPECT_EQ(except_code([] { CRecordInfo(std::vector<uint16_t>{101, 9}); }), qvb::QVE_BADARG);
    EXPECT_EQ(except_code([] {
                  const uint16_t items[] = {0};
                  CRecordInfo(items, 1);
              }),
              qvb::QVE_BADARG);
    // An empty list is no error: it gives a layout without items, unlike an unknown or repeated
    // item.
    EXPECT_EQ(except_code([] { CRecordInfo(std::vector<uint16_t>{}); }), 0);
}

TEST(RecordInfo, AppendRefusesRepeatsAndMarksUnknownItems) {
    CRecordInfo info;
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_EQ(info.GetTotalBytes(), 0);
    EXPECT_TRUE(info.AppendItem(uint16_t{144}));
    EXPECT_FALSE(info.AppendItem(uint16_t{144}));
    EXPECT_EQ(info.GetItemCount(), 1u);
    // The vector form continues from the existing layout: 144 and 125 fill bytes 0 to 7, so 2020
    // starts at 8.
    EXPECT_TRUE(info.AppendItem(std::vector<uint16_t>{125, 2020}));
    expect_entry(info, 2, 2020, IDT_TEXT, 20, 8);

    // An unknown item ends the pass at that entry; entries after it keep what they had.
    EXPECT_FALSE(info.AppendItem(uint16_t{9}));
    // The refused item stays in the list all the same. It gets the running offset 8 + 20 = 28, but
    // type and length remain 0, so false does not mean that nothing was added.
    expect_entry(info, 3, 9, 0, 0, 28);
    // 101 is a known item, yet the call fails because the pass stops at item 9 in position 3 and
    // never reaches position 4.
    EXPECT_FALSE(info.AppendItem(uint16_t{101}));
    expect_entry(info, 4, 101, 0, 0, 0);

    // A repeat stops a multi-item append before the pass: the items before it stay blank.
    CRecordInfo partial;
    EXPECT_FALSE(partial.AppendItem(std::vector<uint16_t>{101, 102, 101}));
    // The failed append is not undone: 101 and 102 were added before the second 101 was found.
    EXPECT_EQ(partial.GetItemCount(), 2u);
    expect_entry(partial, 1, 102, 0, 0, 0);
}

TEST(RecordInfo, DeleteMovesLaterItemsDown) {
    CRecordInfo info(std::vector<uint16_t>{101, 102, 8});
    // With three items the last valid position is 2, so 3 is refused and the list stays as it was.
    EXPECT_FALSE(info.DeleteItem(3));
    ASSERT_TRUE(info.DeleteItem(0));
    CItemInfo e{};
    ASSERT_TRUE(info.GetItemInfoByItemno(8, e));
    // Removing the 4 bytes of item 101 moves item 8 from offset 8 to 4, so an offset read before a
    // delete must be looked up again.
    EXPECT_EQ(e.offset, 4);
    expect_entry(info, 1, 8, IDT_TEXT, 255, 4);
    EXPECT_FALSE(info.GetItemInfoByItemno(101, e));
    EXPECT_TRUE(info.AppendItem(uint16_t{101}));  // deleted items may come back
    // A returning item goes to the end, not to its old position: 4 + 255 = 259.
    expect_entry(info, 2, 101, IDT_PRICE, 4, 259);
    info.Clear();
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_FALSE(info.GetItemInfo(0, e));
}

TEST(RecordInfo, CreatesRecordSetsOfItsLayout) {
    const CRecordInfo info(std::vector<uint16_t>{144, 125, 1018});
    qvb::recordset set = info.CreateRecordSet(3);
    EXPECT_EQ(set.get_fieldcount(), 3);
    // 4 + 4 + 12 = 20 bytes per record; item 1018 follows the two 4-byte items at offset 8.
    EXPECT_EQ(set.get_recsize(), 20);
    EXPECT_EQ(set.get_capacity(), 3u);
    EXPECT_EQ(set.get_reccount(), 0u);
    EXPECT_EQ(set.get_fieldinfobyitem(1018)->offset, 8);
    EXPECT_EQ(set.get_fieldinfobyitem(1018)->type, IDT_TEXT);
    // A layout without items can exist, but a record set cannot be made from it.
    EXPECT_EQ(except_code([] { CRecordInfo().CreateRecordSet(1); }), qvb::QVE_BADARG);
}

TEST(FieldsInfo, EqualityComparesItemsAndLengthsOnly) {
    const qvb::fieldinfo a[] = {{101, 0, 4, IDT_PRICE}, {8, 4, 255, IDT_TEXT}};
    // Table b has the items and lengths of a with other offsets and types, so it compares equal.
    // Table c changes only the length of item 8, from 255 to 6, and that is enough to differ.
    const qvb::fieldinfo b[] = {{101, 9, 4, IDT_DWORD}, {8, 1, 255, 0}};
    const qvb::fieldinfo c[] = {{101, 0, 4, IDT_PRICE}, {8, 4, 6, IDT_TEXT}};
    EXPECT_TRUE(CFieldsInfo(2, a) == CFieldsInfo(2, b));
    EXPECT_FALSE(CFieldsInfo(2, a) == CFieldsInfo(2, c));
    EXPECT_FALSE(CFieldsInfo(2, a) == CFieldsInfo(1, a));
}

TEST(FieldsInfo, GrowsAndRecalculatesOffsets) {
    CFieldsInfo info(1);
    // The offset 77 is deliberately wrong for a first field, which makes it visible whether an
    // addition or only RecalcOffset rewrites offsets.
    const qvb::fieldinfo f{101, 77, 4, IDT_PRICE};
    EXPECT_EQ(info.AddFieldInfo(&f), 0);
    EXPECT_EQ(info.GetMaxFields(), 1);
    const qvb::fieldinfo g{2020, 5, 20, IDT_TEXT};
    EXPECT_EQ(info.AddFieldInfo(&g), 1);
    // The table held 1 field with room for 1, so the next addition makes room for 1 + 11 = 12.
    EXPECT_EQ(info.GetMaxFields(), 12);  // count + 11 when full
    const qvb::fieldinfo more[] = {{144, 0, 4, IDT_XDATE}, {143, 0, 4, IDT_XTIME}};
    // The array form returns the new field count, 4, while the single form above returned the
    // position of the added field.
    EXPECT_EQ(info.AddFieldInfo(2, more), 4);
    EXPECT_EQ(info.GetMaxFields(), 12);
    EXPECT_EQ(info.GetFieldInfo(0)->offset, 77);  // adding leaves offsets alone
    // The record size is the sum of the lengths, 4 + 20 + 4 + 4 = 32, and so is right even while
    // the offsets are stale.
    EXPECT_EQ(info.GetRecSize(), 32);
    info.RecalcOffset();
    // The recalculated offsets are 0, 4, 24 and 28.
    EXPECT_EQ(info.GetFieldInfo(1)->offset, 4);
    EXPECT_EQ(info.GetFieldInfo(3)->offset, 28);
    EXPECT_EQ(info.GetFieldInfoByItemno(144), info.GetFieldInfo(2));
    EXPECT_EQ(info.GetFieldInfoByItemno(145), nullptr);
    EXPECT_EQ(info.GetFieldInfo(4), nullptr);
    EXPECT_EQ(info.GetFieldInfo(-1), nullptr);

    CFieldsInfo big(0);
    std::vector<qvb::fieldinfo> many(20, f);
    EXPECT_EQ(big.AddFieldInfo(20, many.data()), 20);
    // 0 + 20 + 10 = 30. All twenty fields carry item 101, so this table, unlike CRecordInfo,
    // accepts repeated items.
    EXPECT_EQ(big.GetMaxFields(), 30);  // count + n + 10

    CFieldsInfo copy;
    copy = info;
    EXPECT_TRUE(copy == info);
    EXPECT_EQ(copy.GetMaxFields(), info.GetMaxFields());
    // Clearing drops the fields but keeps the room for 12, and the assigned copy still has its
    // four fields because it does not share them.
    info.Clear();
    EXPECT_EQ(info.GetFieldCount(), 0);
    EXPECT_EQ(info.GetMaxFields(), 12);
    EXPECT_EQ(copy.GetFieldCount(), 4);
}

TEST(FieldsInfo, FromRecordSetsAndBackToThem) {
    const qvb::fieldinfo table[] = {{101, 50, 4, IDT_PRICE}, {1018, 50, 12, IDT_TEXT}};
    const qvb::recordset set(2, table, 4, 0);
    const CFieldsInfo info(set);
    ASSERT_EQ(info.GetFieldCount(), 2);
    // Both table entries gave offset 50; the record set replaced them with running sums, and those
    // are what CFieldsInfo takes over.
    EXPECT_EQ(info.GetFieldInfo(1)->offset, 4);
    qvb::recordset made = info.CreateRecordSet(7);
    EXPECT_EQ(made.get_capacity(), 7u);
    EXPECT_TRUE(CFieldsInfo(made) == info);

    // A raw set has a block but no field table, which gives an empty list. A handle without a
    // block throws instead.
    EXPECT_EQ(CFieldsInfo(qvb::recordset(uint16_t{8}, 1)).GetFieldCount(), 0);
    EXPECT_EQ(except_code([] { CFieldsInfo{qvb::recordset()}; }), qvb::QVE_EMPTY);
}

// The item dictionary: every one of its items with its type and length, and nothing else.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "base/item_dictionary.h"

namespace {

using Range = std::pair<uint16_t, uint16_t>;

// One type and length with the item numbers that have them. Both ends of a range are included, so
// {144, 145} is two items and {7, 7} is one. Text items of different lengths need a group each.
struct TypeGroup {
    ITEM_DATATYPE type;
    uint8_t length;
    std::vector<Range> items;
};

// The dictionary by type, as ranges of item numbers (text items listed one by one below).
const std::vector<TypeGroup> kGroups = {
    {IDT_XDATE, 4, {{144, 145}, {207, 207}, {318, 318}, {32774, 32774}}},
    {IDT_XTIME, 4, {{143, 143}, {1475, 1475}}},
    {IDT_FLOAT, 4, {{113, 124},   {172, 172},   {185, 185},   {190, 190},   {206, 206},   {209, 209},
                    {401, 401},   {410, 410},   {420, 420},   {446, 446},   {470, 472},   {480, 480},
                    {501, 501},   {577, 578},   {645, 647},   {756, 757},   {766, 773},   {776, 776},
                    {815, 816},   {818, 818},   {937, 941},   {1201, 1202}, {1204, 1205}, {1207, 1208},
                    {1210, 1211}, {1213, 1214}, {1216, 1217}, {1219, 1220}, {1222, 1285}, {1410, 1419},
                    {1464, 1466}, {1468, 1469}, {1477, 1477}, {1480, 1499}, {1501, 1507}, {1776, 1776},
                    {1810, 1810}, {1981, 1990}, {1992, 1992}, {2030, 2030}}},
    {IDT_DOUBLE, 8, {{32770, 32771}}},
    {IDT_BYTE,
     1,
     {{6, 6},
      {178, 179},
      {181, 181},
      {275, 275},
      {1010, 1010},
      {1479, 1479},
      {1994, 1994},
      {2040, 2041},
      {2044, 2044}}},
    {IDT_WORD, 2, {{4, 5}, {530, 535}, {32769, 32769}}},
    {IDT_DWORD, 4, {{1, 3}, {1478, 1478}}},
    {IDT_PRICE,
     4,
     {{101, 112},
      {125, 127},
      {129, 133},
      {135, 136},
      {169, 169},
      {182, 182},
      {184, 184},
      {205, 205},
      {272, 272},
      {505, 505},
      {758, 765},
      {1400, 1409},
      {1476, 1476},
      {1971, 1980},
      {1991, 1991},
      {2042, 2043},
      {32772, 32773}}},
    {IDT_TEXT, 6, {{7, 7}}},
    {IDT_TEXT, 255, {{8, 8}}},
    {IDT_TEXT, 12, {{1018, 1018}}},
    {IDT_TEXT, 20, {{2020, 2020}}},
};

}  // namespace

// Expands the ranges into a map, then asks the dictionary about all 65536 possible numbers. This
// finds missing items as well as extra ones. When an item is added to the dictionary, both kGroups
// and the count 284 must follow.
TEST(ItemDictionary, HoldsExactlyTheListedItemsWithTheirTypesAndLengths) {
    std::map<uint16_t, std::pair<uint8_t, uint8_t>> expected;
    for (const TypeGroup& g : kGroups) {
        for (const Range& r : g.items) {
            for (uint32_t item = r.first; item <= r.second; ++item) {
                // emplace reports false for a number that is already present, so overlapping
                // ranges in kGroups are caught instead of the second entry being silently ignored.
                EXPECT_TRUE(expected.emplace(item, std::make_pair(g.type, g.length)).second) << item;
            }
        }
    }
    ASSERT_EQ(expected.size(), 284u);

    unsigned found = 0;
    // The counter is wider than an item number on purpose: a uint16_t would wrap from 0xFFFF to 0
    // and the loop would never end.
    for (uint32_t item = 0; item <= 0xFFFF; ++item) {
        // Declared inside the loop so that values left by the previous item cannot pass for this
        // one's.
        ITEM_DATATYPE type{};
        uint8_t length = 0;
        const bool known = F_GetItemNoTypeInfo(static_cast<uint16_t>(item), type, length);
        auto it = expected.find(static_cast<uint16_t>(item));
        // Has to be fatal: the lines below dereference the iterator, which is end() when the
        // dictionary knows an item that the map lacks.
        ASSERT_EQ(known, it != expected.end()) << "item " << item;
        if (known) {
            ++found;
            EXPECT_EQ(type, it->second.first) << "item " << item;
            EXPECT_EQ(length, it->second.second) << "item " << item;
        }
    }
    EXPECT_EQ(found, 284u);
}

TEST(ItemDictionary, TypeSizesAndDescriptorConversions) {
    // Indexed by the distance from IDT_XDATETIME, which needs the twelve codes to be consecutive.
    // Text is 0 because its length belongs to the item, not the type.
    const uint8_t sizes[12] = {8, 4, 4, 4, 8, 1, 2, 4, 8, 4, 8, 0};
    for (uint8_t t = IDT_XDATETIME; t <= IDT_TEXT; ++t) {
        EXPECT_EQ(F_GetItemTypeSize(t), sizes[t - IDT_XDATETIME]) << int(t);
    }
    EXPECT_EQ(F_GetItemTypeSize(0x1F), 0);
    EXPECT_EQ(F_GetItemTypeSize(0x2C), 0);

    const CItemInfo item{2020, IDT_TEXT, 20, 36};
    const qvb::fieldinfo field = QVItemInfo2FieldInfo(item);
    // Compared member by member because the two structs order their members differently; a plain
    // byte copy would mix up type, length and offset.
    EXPECT_EQ(field.itemno, 2020);
    EXPECT_EQ(field.offset, 36);
    EXPECT_EQ(field.length, 20);
    EXPECT_EQ(field.type, IDT_TEXT);
    CItemInfo back{};
    QVFieldInfo2ItemInfo(field, back);
    EXPECT_EQ(back.itemno, 2020);
    EXPECT_EQ(back.type, IDT_TEXT);
    EXPECT_EQ(back.length, 20);
    EXPECT_EQ(back.offset, 36);
}

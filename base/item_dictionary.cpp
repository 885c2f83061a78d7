// The static item dictionary and its flat lookup table, built once when first asked.
#include "base/item_dictionary.h"

#include <array>

namespace {

// Tells which data type and byte length an item number has, and converts between the two field
// descriptors. A constant list of entries is spread once, on first use, into an array with a slot
// for every 16-bit number, so a lookup is a single index with no search. Fixed-size types take
// their length from one small size table, while a text item brings its own width. Nothing here
// writes to the array after it is built, so threads may look up side by side. The descriptor
// conversions do not consult the dictionary; they put the same four values in another order.
struct DictEntry {
    uint16_t itemno;
    // Must be one of the IDT_ codes: the table builder subtracts IDT_XDATETIME from it and uses
    // the result as an index without a check.
    uint8_t type;
    uint8_t width;  // text width; 0 for every other type
};

// Items 101 to 32774 in increasing order, then the news record's items 1 to 8.
constexpr DictEntry kDictionary[] = {
    {101, IDT_PRICE, 0},    {102, IDT_PRICE, 0},   {103, IDT_PRICE, 0},   {104, IDT_PRICE, 0},
    {105, IDT_PRICE, 0},    {106, IDT_PRICE, 0},   {107, IDT_PRICE, 0},   {108, IDT_PRICE, 0},
    {109, IDT_PRICE, 0},    {110, IDT_PRICE, 0},   {111, IDT_PRICE, 0},   {112, IDT_PRICE, 0},
    {113, IDT_FLOAT, 0},    {114, IDT_FLOAT, 0},   {115, IDT_FLOAT, 0},   {116, IDT_FLOAT, 0},
    {117, IDT_FLOAT, 0},    {118, IDT_FLOAT, 0},   {119, IDT_FLOAT, 0},   {120, IDT_FLOAT, 0},
    {121, IDT_FLOAT, 0},    {122, IDT_FLOAT, 0},   {123, IDT_FLOAT, 0},   {124, IDT_FLOAT, 0},
    {125, IDT_PRICE, 0},    {126, IDT_PRICE, 0},   {127, IDT_PRICE, 0},   {129, IDT_PRICE, 0},
    {130, IDT_PRICE, 0},    {131, IDT_PRICE, 0},   {132, IDT_PRICE, 0},   {133, IDT_PRICE, 0},
    {135, IDT_PRICE, 0},    {136, IDT_PRICE, 0},   {143, IDT_XTIME, 0},   {144, IDT_XDATE, 0},
    {145, IDT_XDATE, 0},    {169, IDT_PRICE, 0},   {172, IDT_FLOAT, 0},   {178, IDT_BYTE, 0},
    {179, IDT_BYTE, 0},     {181, IDT_BYTE, 0},    {182, IDT_PRICE, 0},   {184, IDT_PRICE, 0},
    {185, IDT_FLOAT, 0},    {190, IDT_FLOAT, 0},   {205, IDT_PRICE, 0},   {206, IDT_FLOAT, 0},
    {207, IDT_XDATE, 0},    {209, IDT_FLOAT, 0},   {272, IDT_PRICE, 0},   {275, IDT_BYTE, 0},
    {318, IDT_XDATE, 0},    {401, IDT_FLOAT, 0},   {410, IDT_FLOAT, 0},   {420, IDT_FLOAT, 0},
    {446, IDT_FLOAT, 0},    {470, IDT_FLOAT, 0},   {471, IDT_FLOAT, 0},   {472, IDT_FLOAT, 0},
    {480, IDT_FLOAT, 0},    {501, IDT_FLOAT, 0},   {505, IDT_PRICE, 0},   {530, IDT_WORD, 0},
    {531, IDT_WORD, 0},     {532, IDT_WORD, 0},    {533, IDT_WORD, 0},    {534, IDT_WORD, 0},
    {535, IDT_WORD, 0},     {577, IDT_FLOAT, 0},   {578, IDT_FLOAT, 0},   {645, IDT_FLOAT, 0},
    {646, IDT_FLOAT, 0},    {647, IDT_FLOAT, 0},   {756, IDT_FLOAT, 0},   {757, IDT_FLOAT, 0},
    {758, IDT_PRICE, 0},    {759, IDT_PRICE, 0},   {760, IDT_PRICE, 0},   {761, IDT_PRICE, 0},
    {762, IDT_PRICE, 0},    {763, IDT_PRICE, 0},   {764, IDT_PRICE, 0},   {765, IDT_PRICE, 0},
    {766, IDT_FLOAT, 0},    {767, IDT_FLOAT, 0},   {768, IDT_FLOAT, 0},   {769, IDT_FLOAT, 0},
    {770, IDT_FLOAT, 0},    {771, IDT_FLOAT, 0},   {772, IDT_FLOAT, 0},   {773, IDT_FLOAT, 0},
    {776, IDT_FLOAT, 0},    {815, IDT_FLOAT, 0},   {816, IDT_FLOAT, 0},   {818, IDT_FLOAT, 0},
    {937, IDT_FLOAT, 0},    {938, IDT_FLOAT, 0},   {939, IDT_FLOAT, 0},   {940, IDT_FLOAT, 0},
    {941, IDT_FLOAT, 0},    {1010, IDT_BYTE, 0},   {1018, IDT_TEXT, 12},  {1201, IDT_FLOAT, 0},
    {1202, IDT_FLOAT, 0},   {1204, IDT_FLOAT, 0},  {1205, IDT_FLOAT, 0},  {1207, IDT_FLOAT, 0},
    {1208, IDT_FLOAT, 0},   {1210, IDT_FLOAT, 0},  {1211, IDT_FLOAT, 0},  {1213, IDT_FLOAT, 0},
    {1214, IDT_FLOAT, 0},   {1216, IDT_FLOAT, 0},  {1217, IDT_FLOAT, 0},  {1219, IDT_FLOAT, 0},
    {1220, IDT_FLOAT, 0},   {1222, IDT_FLOAT, 0},  {1223, IDT_FLOAT, 0},  {1224, IDT_FLOAT, 0},
    {1225, IDT_FLOAT, 0},   {1226, IDT_FLOAT, 0},  {1227, IDT_FLOAT, 0},  {1228, IDT_FLOAT, 0},
    {1229, IDT_FLOAT, 0},   {1230, IDT_FLOAT, 0},  {1231, IDT_FLOAT, 0},  {1232, IDT_FLOAT, 0},
    {1233, IDT_FLOAT, 0},   {1234, IDT_FLOAT, 0},  {1235, IDT_FLOAT, 0},  {1236, IDT_FLOAT, 0},
    {1237, IDT_FLOAT, 0},   {1238, IDT_FLOAT, 0},  {1239, IDT_FLOAT, 0},  {1240, IDT_FLOAT, 0},
    {1241, IDT_FLOAT, 0},   {1242, IDT_FLOAT, 0},  {1243, IDT_FLOAT, 0},  {1244, IDT_FLOAT, 0},
    {1245, IDT_FLOAT, 0},   {1246, IDT_FLOAT, 0},  {1247, IDT_FLOAT, 0},  {1248, IDT_FLOAT, 0},
    {1249, IDT_FLOAT, 0},   {1250, IDT_FLOAT, 0},  {1251, IDT_FLOAT, 0},  {1252, IDT_FLOAT, 0},
    {1253, IDT_FLOAT, 0},   {1254, IDT_FLOAT, 0},  {1255, IDT_FLOAT, 0},  {1256, IDT_FLOAT, 0},
    {1257, IDT_FLOAT, 0},   {1258, IDT_FLOAT, 0},  {1259, IDT_FLOAT, 0},  {1260, IDT_FLOAT, 0},
    {1261, IDT_FLOAT, 0},   {1262, IDT_FLOAT, 0},  {1263, IDT_FLOAT, 0},  {1264, IDT_FLOAT, 0},
    {1265, IDT_FLOAT, 0},   {1266, IDT_FLOAT, 0},  {1267, IDT_FLOAT, 0},  {1268, IDT_FLOAT, 0},
    {1269, IDT_FLOAT, 0},   {1270, IDT_FLOAT, 0},  {1271, IDT_FLOAT, 0},  {1272, IDT_FLOAT, 0},
    {1273, IDT_FLOAT, 0},   {1274, IDT_FLOAT, 0},  {1275, IDT_FLOAT, 0},  {1276, IDT_FLOAT, 0},
    {1277, IDT_FLOAT, 0},   {1278, IDT_FLOAT, 0},  {1279, IDT_FLOAT, 0},  {1280, IDT_FLOAT, 0},
    {1281, IDT_FLOAT, 0},   {1282, IDT_FLOAT, 0},  {1283, IDT_FLOAT, 0},  {1284, IDT_FLOAT, 0},
    {1285, IDT_FLOAT, 0},   {1400, IDT_PRICE, 0},  {1401, IDT_PRICE, 0},  {1402, IDT_PRICE, 0},
    {1403, IDT_PRICE, 0},   {1404, IDT_PRICE, 0},  {1405, IDT_PRICE, 0},  {1406, IDT_PRICE, 0},
    {1407, IDT_PRICE, 0},   {1408, IDT_PRICE, 0},  {1409, IDT_PRICE, 0},  {1410, IDT_FLOAT, 0},
    {1411, IDT_FLOAT, 0},   {1412, IDT_FLOAT, 0},  {1413, IDT_FLOAT, 0},  {1414, IDT_FLOAT, 0},
    {1415, IDT_FLOAT, 0},   {1416, IDT_FLOAT, 0},  {1417, IDT_FLOAT, 0},  {1418, IDT_FLOAT, 0},
    {1419, IDT_FLOAT, 0},   {1464, IDT_FLOAT, 0},  {1465, IDT_FLOAT, 0},  {1466, IDT_FLOAT, 0},
    {1468, IDT_FLOAT, 0},   {1469, IDT_FLOAT, 0},  {1475, IDT_XTIME, 0},  {1476, IDT_PRICE, 0},
    {1477, IDT_FLOAT, 0},   {1478, IDT_DWORD, 0},  {1479, IDT_BYTE, 0},   {1480, IDT_FLOAT, 0},
    {1481, IDT_FLOAT, 0},   {1482, IDT_FLOAT, 0},  {1483, IDT_FLOAT, 0},  {1484, IDT_FLOAT, 0},
    {1485, IDT_FLOAT, 0},   {1486, IDT_FLOAT, 0},  {1487, IDT_FLOAT, 0},  {1488, IDT_FLOAT, 0},
    {1489, IDT_FLOAT, 0},   {1490, IDT_FLOAT, 0},  {1491, IDT_FLOAT, 0},  {1492, IDT_FLOAT, 0},
    {1493, IDT_FLOAT, 0},   {1494, IDT_FLOAT, 0},  {1495, IDT_FLOAT, 0},  {1496, IDT_FLOAT, 0},
    {1497, IDT_FLOAT, 0},   {1498, IDT_FLOAT, 0},  {1499, IDT_FLOAT, 0},  {1501, IDT_FLOAT, 0},
    {1502, IDT_FLOAT, 0},   {1503, IDT_FLOAT, 0},  {1504, IDT_FLOAT, 0},  {1505, IDT_FLOAT, 0},
    {1506, IDT_FLOAT, 0},   {1507, IDT_FLOAT, 0},  {1776, IDT_FLOAT, 0},  {1810, IDT_FLOAT, 0},
    {1971, IDT_PRICE, 0},   {1972, IDT_PRICE, 0},  {1973, IDT_PRICE, 0},  {1974, IDT_PRICE, 0},
    {1975, IDT_PRICE, 0},   {1976, IDT_PRICE, 0},  {1977, IDT_PRICE, 0},  {1978, IDT_PRICE, 0},
    {1979, IDT_PRICE, 0},   {1980, IDT_PRICE, 0},  {1981, IDT_FLOAT, 0},  {1982, IDT_FLOAT, 0},
    {1983, IDT_FLOAT, 0},   {1984, IDT_FLOAT, 0},  {1985, IDT_FLOAT, 0},  {1986, IDT_FLOAT, 0},
    {1987, IDT_FLOAT, 0},   {1988, IDT_FLOAT, 0},  {1989, IDT_FLOAT, 0},  {1990, IDT_FLOAT, 0},
    {1991, IDT_PRICE, 0},   {1992, IDT_FLOAT, 0},  {1994, IDT_BYTE, 0},   {2020, IDT_TEXT, 20},
    {2030, IDT_FLOAT, 0},   {2040, IDT_BYTE, 0},   {2041, IDT_BYTE, 0},   {2042, IDT_PRICE, 0},
    {2043, IDT_PRICE, 0},   {2044, IDT_BYTE, 0},   {32769, IDT_WORD, 0},  {32770, IDT_DOUBLE, 0},
    {32771, IDT_DOUBLE, 0}, {32772, IDT_PRICE, 0}, {32773, IDT_PRICE, 0}, {32774, IDT_XDATE, 0},
    {1, IDT_DWORD, 0},      {2, IDT_DWORD, 0},     {3, IDT_DWORD, 0},     {4, IDT_WORD, 0},
    {5, IDT_WORD, 0},       {6, IDT_BYTE, 0},      {7, IDT_TEXT, 6},      {8, IDT_TEXT, 255},
};
// Catches an entry lost or added by accident; a deliberate change of the list has to change this
// count too. It does not notice an item number listed twice.
static_assert(sizeof(kDictionary) / sizeof(kDictionary[0]) == 284, "the dictionary holds 284 items");

// Indexed by type code minus IDT_XDATETIME, so the order must follow the enum: IDT_PRICE is 0x29,
// index 9, 4 bytes. The last entry, text, is 0 because its width belongs to the item and not to
// the type.
constexpr uint8_t kTypeSize[12] = {8, 4, 4, 4, 8, 1, 2, 4, 8, 4, 8, 0};

// Indexed by item number so that every lookup is one array access; type 0 marks a hole.
struct FlatTable {
    // The zero defaults matter: type codes start at 0x20, so a slot the constructor does not fill
    // can be told from a real item. At two bytes a slot the array takes 128 KB.
    struct Slot {
        uint8_t type = 0;
        uint8_t length = 0;
    };
    // One slot for each value a uint16_t can hold, so an item number from any source is a valid
    // index.
    std::array<Slot, 65536> slots{};

    // Entries are written in list order, so of two with the same number the later would win
    // silently.
    FlatTable() {
        for (const DictEntry& e : kDictionary) {
            Slot& s = slots[e.itemno];
            s.type = e.type;
            // Text takes the entry's own width, as its size in kTypeSize is 0: item 1018 gets
            // length 12, while item 143, an IDT_XTIME, gets 4 from the size table.
            s.length = e.type == IDT_TEXT ? e.width : kTypeSize[e.type - IDT_XDATETIME];
        }
    }
};

// Built on first use (thread-safe) so that static initialisers elsewhere may already look up.
const FlatTable& table() {
    // The language runs this initialisation once even when several threads arrive together, and
    // the table is const afterwards, so lookups take no lock of their own.
    static const FlatTable t;
    return t;
}

}  // namespace

uint8_t F_GetItemTypeSize(uint8_t type) {
    // The range check has to come before the subtraction, since an unknown code would index
    // outside the twelve sizes. A result of 0 alone does not tell text from an unknown code.
    return F_IsKnownItemType(type) ? kTypeSize[type - IDT_XDATETIME] : 0;
}

bool F_GetItemNoTypeInfo(const uint16_t& item, ITEM_DATATYPE& type, uint8_t& length) {
    const FlatTable::Slot& s = table().slots[item];
    // For an unknown item the caller's type and length keep their old values, so the answer has to
    // be checked before they are used.
    if (s.type == 0) {
        return false;
    }
    // The cast gives a named enumerator because the slots are filled from the dictionary, whose
    // entries all use IDT_ codes.
    type = static_cast<ITEM_DATATYPE>(s.type);
    length = s.length;
    return true;
}

qvb::fieldinfo QVItemInfo2FieldInfo(const CItemInfo& item) {
    // The values go in by position, in the member order of fieldinfo: number, offset, length,
    // type. Length and type are both one byte wide, so exchanging them would still compile. An
    // item {143, IDT_XTIME, 4, 10} becomes {143, 10, 4, IDT_XTIME}.
    return qvb::fieldinfo{item.itemno, item.offset, item.length, item.type};
}

void QVItemInfo2FieldInfo(const CItemInfo& item, qvb::fieldinfo& field) {
    field = QVItemInfo2FieldInfo(item);
}

CItemInfo QVFieldInfo2ItemInfo(const qvb::fieldinfo& field) {
    // The inverse of the conversion above, in the order number, type, length, offset; going there
    // and back gives the same four values. Neither direction checks the type or whether the field
    // fits its record; F_FieldFitsRecord does that.
    return CItemInfo{field.itemno, field.type, field.length, field.offset};
}

void QVFieldInfo2ItemInfo(const qvb::fieldinfo& field, CItemInfo& item) {
    // Fills an existing entry through the returning form, so the member order is written down once
    // for each direction.
    item = QVFieldInfo2ItemInfo(field);
}

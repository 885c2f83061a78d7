// The item dictionary: every item number's data type and byte length, plus the two 6-byte
// field descriptors that record layouts, record sets and record-set files are made of.
#pragma once

#include "base/core_export.h"

#include <cstdint>

// Stored type of a record field; the codes are the printable characters 0x20 to 0x2B.
enum ITEM_DATATYPE : uint8_t {
    IDT_XDATETIME = 0x20,
    IDT_XDATE = 0x21,
    IDT_XTIME = 0x22,
    IDT_FLOAT = 0x23,
    IDT_DOUBLE = 0x24,
    IDT_BYTE = 0x25,
    IDT_WORD = 0x26,
    IDT_DWORD = 0x27,
    IDT_INT64 = 0x28,
    IDT_PRICE = 0x29,
    IDT_CURRENCY = 0x2A,
    IDT_TEXT = 0x2B,
};

// True for the twelve codes above.
inline bool F_IsKnownItemType(uint8_t type) {
    return type >= IDT_XDATETIME && type <= IDT_TEXT;
}

// Byte size of a stored type; 0 for text (its width comes from elsewhere) and unknown codes.
QV_CORE_API uint8_t F_GetItemTypeSize(uint8_t type);

namespace qvb {

// Field-table entry of record sets and record-set files; its byte layout is on disk and wire.
struct QV_CORE_API fieldinfo {
    uint16_t itemno;
    uint16_t offset;
    uint8_t length;
    uint8_t type;  // ITEM_DATATYPE
};
static_assert(sizeof(fieldinfo) == 6, "fieldinfo is a 6-byte file and wire entry");

}  // namespace qvb

// True when a descriptor's bytes lie inside a record of `recsize` bytes and are enough for
// its type, so that an accessor bound to it cannot reach past the record.
inline bool F_FieldFitsRecord(const qvb::fieldinfo& f, uint32_t recsize) {
    const uint32_t need =
        F_IsKnownItemType(f.type) && f.type != IDT_TEXT ? F_GetItemTypeSize(f.type) : f.length;
    return f.length != 0 && need <= f.length && uint32_t{f.offset} + f.length <= recsize;
}

// Entry of a CRecordInfo layout: the same four values as qvb::fieldinfo in another order.
struct QV_CORE_API CItemInfo {
    uint16_t itemno;
    uint8_t type;  // ITEM_DATATYPE
    uint8_t length;
    uint16_t offset;
};
static_assert(sizeof(CItemInfo) == 6, "CItemInfo is a 6-byte entry");

// Dictionary lookup; false for an item number the dictionary does not know.
QV_CORE_API bool F_GetItemNoTypeInfo(const uint16_t& item, ITEM_DATATYPE& type, uint8_t& length);

QV_CORE_API qvb::fieldinfo QVItemInfo2FieldInfo(const CItemInfo& item);
QV_CORE_API void QVItemInfo2FieldInfo(const CItemInfo& item, qvb::fieldinfo& field);
QV_CORE_API CItemInfo QVFieldInfo2ItemInfo(const qvb::fieldinfo& field);
QV_CORE_API void QVFieldInfo2ItemInfo(const qvb::fieldinfo& field, CItemInfo& item);

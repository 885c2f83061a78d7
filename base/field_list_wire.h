// The self-describing field list of quote, signal and headline bodies: per field a u16 item
// number and a byte length, the type taken from the item dictionary; records follow raw.
// Shared by the market-data and news message classes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/binary_codec.h"
#include "base/recordset.h"
#include "base/core_export.h"

// Reads n descriptors (type 0 for an item the dictionary does not know; the width is kept).
// False, before reading any, when fewer than 3n bytes remain.
QV_CORE_API bool s_ParseFieldList(qvb::CBinaryParser& in, uint16_t n, std::vector<qvb::fieldinfo>& fields);

// Builds a record set of `fields` holding `count` records read from `in`. False, with `set`
// untouched, when no record set can have that layout (no fields, record size 0 or above
// 65535) or when fewer than count x record size bytes remain; both are checked before
// anything is allocated, so the peer's counts cannot make us allocate beyond its bytes.
QV_CORE_API bool s_ParseRecords(qvb::CBinaryParser& in, const std::vector<qvb::fieldinfo>& fields, uint32_t count,
                    qvb::recordset& set);

// Field count of a set as the field-list form states it: 0 for an empty handle or a set
// without field table.
QV_CORE_API uint16_t s_FieldListCount(const qvb::recordset& set);

// Writes the set's descriptors (item number and length each); nothing for a set without
// field table.
QV_CORE_API bool s_BuildFieldList(qvb::CBinaryBuilder& out, const qvb::recordset& set);

// Writes `count` records from `first` on, back to back; records the set does not hold are
// not written.
QV_CORE_API bool s_BuildRecords(qvb::CBinaryBuilder& out, const qvb::recordset& set, uint32_t first, uint32_t count);

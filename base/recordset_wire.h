// The wire form of a record set inside message bodies: record count, fields as {item,
// length} pairs (or a record size for a raw set), then the records. Types come from the
// item dictionary on arrival; flag, version and extra header are not carried.
#pragma once

#include "base/binary_codec.h"
#include "base/recordset.h"
#include "base/core_export.h"

// A set that fails checkvalid (an empty handle too) is written as an empty raw set.
QV_CORE_API bool s_BuildRecordset(qvb::CBinaryBuilder& builder, const qvb::recordset& set);
// False on short input or a layout no record set can have; the destination is then left
// as it was. Never throws for anything the bytes say.
QV_CORE_API bool s_ParseRecordset(qvb::CBinaryParser& parser, qvb::recordset& set);

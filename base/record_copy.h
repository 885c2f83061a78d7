// Moving runs of records for range requests: keeping a window of a record set, and copying
// records between record sets and record-set files, converting field by field when the
// two layouts differ.
#pragma once

#include <cstdint>

#include "base/recordset.h"
#include "base/rsfile.h"
#include "base/core_export.h"

// Moves records p .. p + n - 1 (as far as they exist) to the front and makes their number
// the record count; the block keeps its capacity. qv_except 6 for an empty handle.
QV_CORE_API void xtl_ClipRecordSetByPos(qvb::recordset& set, const unsigned& position, const unsigned& n);

// Copy `count` records from source position sp on to destination position dp on. Both
// sides must hold a layout (qv_except 6 for an empty handle or a closed file, 7 for a set
// without field table). Equal field tables copy whole records; otherwise every destination
// field takes the source field of the same item, converted with `digits`, and fields
// without a source stay zero. A record missing on either side is skipped and the result
// is false; a file destination appends at and past its end and stops at a failing flush.
QV_CORE_API bool xtl_CopyRecordSet(qvb::recordset& destination, int dp, qvb::rsfile& source, int sp, int count,
                       uint8_t digits);
QV_CORE_API bool xtl_CopyRecordSet(qvb::rsfile& destination, int dp, const qvb::recordset& source, int sp, int count,
                       uint8_t digits);
QV_CORE_API bool xtl_CopyRecordSet(qvb::recordset& destination, int dp, const qvb::recordset& source, int sp, int count,
                       uint8_t digits);

// What the minute, TMK and tick stores share: opening their record-set files without losing one
// that merely cannot be opened now, replacing a file in one step, the request time-out and the
// request send, and an outstanding request's time stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/record_info.h"
#include "base/recordset.h"
#include "base/rsfile.h"
#include "base/spacket.h"
#include "feed/feed_export.h"

enum class DMFileOpen {
    opened,
    absent,   // no such file
    refused,  // there, but not to be opened now (sharing, rights): kept
    corrupt,  // its header or length disagree with themselves: may be replaced
};

// Opens path into file (closed first). Only a file whose own bytes prove it damaged is
// reported corrupt; anything else that fails is refused and must be kept.
QV_FEED_API DMFileOpen DMOpenStoreFile(qvb::rsfile& file, const std::string& path);
// DMOpenStoreFile, deleting the file when it is corrupt.
QV_FEED_API DMFileOpen DMOpenStoreFileOrDropCorrupt(qvb::rsfile& file, const std::string& path);

// Moves temp over target in one step: target is the old file or the new one, never missing.
// On failure temp is deleted and target left as it was.
QV_FEED_API bool DMReplaceStoreFile(const std::string& temp, const std::string& target);
// Tests make the replacement fail; null restores the real rename.
using DMRenameFunction = int (*)(const char* from, const char* to);
QV_FEED_API void DMSetStoreRenameForTests(DMRenameFunction rename);

// How long an outstanding store request is waited for before it may be sent again:
// QVDM.INI [COMMON] REQUEST_TIMEOUT in seconds (60 when absent or not positive).
QV_FEED_API uint32_t DMStoreRequestTimeoutMs();

// Serialises and sends a store request through the session; false when there is no session,
// the request cannot be built or the send fails.
QV_FEED_API bool DMSendStoreRequest(CSPacket& request);

// The fields of a layout as a record set's field table.
QV_FEED_API std::vector<qvb::fieldinfo> DMFieldTable(const CRecordInfo& layout);
QV_FEED_API std::vector<qvb::fieldinfo> DMFieldTable(const qvb::recordset& set);

// A store's request state (0 not requested, 1 outstanding, 2 complete) with the tick at which
// the outstanding request went out.
struct DMRequestState {
    int state = 0;
    uint32_t sent_at = 0;

    void vSent();
    // State 1 for longer than the time-out: the answer is taken to be lost.
    bool bTimedOut() const;
};

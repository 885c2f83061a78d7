// What the minute, TMK, tick and signal stores share: opening their record-set files without
// losing one that merely cannot be opened now, opening or making a day file to write, replacing a
// file in one step, the request time-out and the request send, and an outstanding request's time
// stamp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/record_info.h"
#include "base/recordset.h"
#include "base/rsfile.h"
#include "base/spacket.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_calendar.h"
#include "qv_dm_result.h"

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

// How long an outstanding store request is waited for before it may be sent again, for history
// and the intraday stores alike: QVDM.INI [COMMON] REQUEST_TIMEOUT in seconds, or when that key is
// absent [HISTORY] REQUEST_TIMEOUT (60 when both are absent or the value is not positive).
QV_FEED_API uint32_t DMStoreRequestTimeoutMs();

// Serialises and sends a store request through the session; false when there is no session,
// the request cannot be built or the send fails.
QV_FEED_API bool DMSendStoreRequest(CSPacket& request);

// The fields of a layout as a record set's field table.
QV_FEED_API std::vector<qvb::fieldinfo> DMFieldTable(const CRecordInfo& layout);
QV_FEED_API std::vector<qvb::fieldinfo> DMFieldTable(const qvb::recordset& set);

// The day files of the minute and TMK stores, held whole in memory and written from the first
// record not yet saved.
// Loads the file into records (emptied first; saved := their number): 0; 100 for a file of
// more records than the day has minutes, which is deleted; 107 for a file kept because it
// cannot be opened now. An absent or damaged file loads as empty (a damaged one is deleted).
QV_FEED_API DMRESULT DMLoadDayRecords(const std::string& path, qvb::recordset& records, unsigned capacity,
                                      uint8_t digits, uint32_t& saved);
// What writing a day file does with one that is there but damaged: replace it (the minute, TMK
// and tick stores, which fetch the day again) or keep it untouched (the signal store).
enum class DMCorruptDayFile { replace, keep };

// How a day file was readied for writing.
enum class DMDayFileOpen {
    opened,   // the file that was there
    created,  // a new, empty file with the layout's fields
    failed,   // kept (not to be opened now, or damaged and kept) or not made
};

// Makes the folder of a day file about to be made: the stores find their day files through
// folders that reading never makes (qvGet...PathForRead). False when it cannot be made.
QV_FEED_API bool DMMakeDayFileFolder(const std::string& path);

// The one way the per-day stores open a day file to write into: the file that is there, or a new
// one with the fields of `layout` when there is none (or a damaged one that may be replaced), its
// folder made first.
QV_FEED_API DMDayFileOpen DMOpenOrCreateDayFile(qvb::rsfile& file, const std::string& path,
                                                const qvb::recordset& layout, DMCorruptDayFile corrupt);

// Writes records [saved, count) at their positions (all of them into a new file, or when the file
// is shorter than saved), truncates a longer file and sets saved := count: 0; 107 when the file
// can neither be opened nor made (or is damaged and to be kept); 109 when writing fails.
QV_FEED_API DMRESULT DMWriteDayRecords(const std::string& path, const qvb::recordset& records, uint8_t digits,
                                       uint32_t& saved, DMCorruptDayFile corrupt = DMCorruptDayFile::replace);
// The folder of a day: the kind's market folder with the date as eight digits; "" when it
// cannot be made.
QV_FEED_API std::string DMDayFolderName(const qvb::xdate& date);

// A store's request state (0 not requested, 1 outstanding, 2 complete) with the tick at which
// the outstanding request went out.
struct DMRequestState {
    int state = 0;
    uint32_t sent_at = 0;

    void vSent();
    // State 1 for longer than the time-out: the answer is taken to be lost.
    bool bTimedOut() const;
    // Whether a request may go out now; otherwise answer is what the caller returns: DM_OK while
    // disconnected (there is no one to ask), DM_REQUESTED while an earlier one is still awaited.
    bool bMayRequest(DMRESULT& answer) const;
};

// The day record a per-day store keeps for date: the current day, one already made, or one made
// now for a trading day (date and path set, then init(day)); null for an empty date or a day the
// market does not trade. days is keyed by the date's eight digits.
template <class Day, class PathOf, class Init>
Day* DMStoreDayOf(const qvb::xdate& date, Day& current, std::map<uint32_t, Day>& days, const CDMCalendar& calendar,
                  PathOf path_of, Init init) {
    if (date.isempty()) {
        return nullptr;
    }
    if (date == current.date) {
        return &current;
    }
    const auto found = days.find(date.get_date());
    if (found != days.end()) {
        return &found->second;
    }
    if (!calendar.bIsTradeDay(date)) {
        return nullptr;
    }
    Day& day = days[date.get_date()];
    day.date = date;
    day.path = path_of(date);
    init(day);
    return &day;
}

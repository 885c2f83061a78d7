// CDMHistoryObject: the bars of one symbol in one stored period ('1', '5', 'D', 'W', 'M'), kept
// in one record-set file, read by position or date in any period built on it, asked of the server
// when the file falls short, merged with the server's answers and given today's daily bar.
// Owned by the symbol's CDMHistoryFile; every call is made under the history lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/record_info.h"
#include "base/log.h"
#include "base/lock.h"
#include "base/recordset.h"
#include "base/rsfile.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_history_type.h"
#include "qv_dm_result.h"
#include "ta_base_data.h"

class CDMSymbol;
class CHistoryResponse;

// First and last bar dates and the number of bars of a series.
struct CHistoryRange {
    qvb::xdate first;
    qvb::xdate last;
    uint32_t count = 0;

    bool operator==(const CHistoryRange&) const = default;
};

// Request states.
enum DMHistoryState : uint32_t {
    DMHS_IDLE = 0,       // not asked since the last reset
    DMHS_REQUESTED = 1,  // a request is outstanding
    DMHS_ANSWERED = 2,   // answered, or offline
};

class QV_FEED_API CDMHistoryObject {
public:
    // owner outlives the object; type is a stored period. Loads the local range and takes the
    // state of the connection.
    CDMHistoryObject(CDMSymbol* owner, history_t type);
    virtual ~CDMHistoryObject() = default;
    CDMHistoryObject(const CDMHistoryObject&) = delete;
    CDMHistoryObject& operator=(const CDMHistoryObject&) = delete;

    // Reads; `type` is the asked period, built on this object's stored period.
    DMRESULT dmGetHistoryCount(history_t type, unsigned& count, bool request);
    DMRESULT dmGetHistoryByPos(history_t type, unsigned pos, unsigned count, qvb::recordset& out,
                               std::vector<XdrData>& xdr, const CDividenMode& mode, bool request);
    DMRESULT dmGetHistoryByDate(history_t type, const qvb::xdate& from, const qvb::xdate& to, qvb::recordset& out,
                                std::vector<XdrData>& xdr, const CDividenMode& mode, bool request);
    DMRESULT dmDeleteHistoryDataByDateToEnd(history_t type, const qvb::xdate& date);
    // 0; 100 when the file is missing or proven damaged (a damaged file is deleted, except a minute
    // file whose bars do not fill whole days, which is kept and asked for afresh); 107 when it
    // exists but cannot be opened now (kept).
    DMRESULT dmLoadLocalRange();

    // Server requests: 0 none needed, 1 sent or outstanding, 100 the send failed.
    DMRESULT dmReqHistoryByCount(uint32_t wanted);
    DMRESULT dmReqHistoryByDate(qvb::xdate from);
    // A server answer: 100 when none was asked for; otherwise the merge's result.
    DMRESULT dmRecvHistoryResponse(const CHistoryResponse& response);
    // 0 written, 2 nothing to write, 108 the local first date unreadable, 109 not saved.
    DMRESULT dmMergeHistory(const qvb::xdate& b21, const qvb::recordset& b1, bool clean, const qvb::recordset& b2);
    // Writes `set` into a temporary file and renames it over the history file in one step; on any
    // failure the history file is left as it was and the temporary file removed.
    bool bSaveHistoryFile(const qvb::recordset& set);
    // Today's bar from the quote memory: 0, 2 without a trade today, 100 without a trading date,
    // 107 when the file can be neither opened nor created, 109 when it cannot be written.
    DMRESULT dmSaveTADailyBased();
    // Online: idle and no server range; offline: answered, with the local range as the server's.
    void vOnConnectChanged();

    // Guards this object's state and its file. CDMHistoryFile takes it after finding the object
    // under the history lock and holds it for the whole operation, file work and request sends
    // included, so that reads of different symbols run side by side.
    qvb::CriticalSection& Lock() const { return m_lock; }

    history_t GetType() const { return m_type; }
    const std::string& GetPath() const { return m_path; }
    const CHistoryRange& GetLocalRange() const { return m_local; }
    const CHistoryRange& GetServerRange() const { return m_server; }
    bool IsServerRangeValid() const { return m_serverValid; }
    uint32_t GetState() const { return m_state; }
    // The server's count when it is known, else the local one.
    uint32_t GetKnownCount() const { return m_serverValid ? m_server.count : m_local.count; }

private:
    const CRecordInfo& layout() const;
    uint8_t digits() const;
    int bars_per_day(history_t type) const;
    bool b_convert_minute_pos(history_t type, uint64_t pos, uint64_t& out) const;
    // Opens the file for reading (readonly) or update. A failure tells whether the file is proven
    // damaged (then deleted) or merely not openable now (kept); missing files are neither.
    enum class OpenFailure { kNone, kMissing, kDamaged, kBusy };
    OpenFailure open_file(qvb::rsfile& file);
    void v_delete_damaged_file();
    void v_load_period_ranges(qvb::rsfile& file);
    void v_copy_bars(qvb::rsfile& file, uint64_t start, uint64_t length, qvb::recordset& out) const;
    void vApplyDividendMode(qvb::recordset& bars, std::vector<XdrData>& xdr, const CDividenMode& mode) const;
    void vCombineBars(qvb::recordset& bars, history_t type) const;
    DMRESULT dm_send_request(uint32_t wanted, const qvb::xdate& from);
    bool b_request_outstanding() const;
    DMRESULT dm_write_daily_bar(const qvb::xdate& day);

    mutable qvb::CriticalSection m_lock;
    CDMSymbol* m_owner;
    history_t m_type;
    std::string m_path;
    CHistoryRange m_local;
    CHistoryRange m_quarter;  // 'M' only
    CHistoryRange m_year;     // 'M' only
    CHistoryRange m_server;
    uint32_t m_state = DMHS_IDLE;
    bool m_serverValid = false;
    // A minute file whose bars do not fill whole trading days: kept on disk, read as empty, and
    // replaced whole by the next answer.
    bool m_damaged = false;
    uint32_t m_requestTick = 0;  // platform tick of the outstanding request
};

// The history store's log "DMHistory".
QV_FEED_API CLog& DMHistoryLog();
// How long an outstanding request is awaited before a read may ask again (ms; 0: until the next
// reset). Set by the module from the stores' one request time-out (DMStoreRequestTimeoutMs).
QV_FEED_API void DMSetHistoryRequestTimeout(uint32_t ms);
QV_FEED_API uint32_t DMGetHistoryRequestTimeout();
// The rename that puts a saved file in place; tests make it fail.
using DMHistoryRenameFn = int (*)(const char* from, const char* to);
QV_FEED_API void DMSetHistoryRename(DMHistoryRenameFn rename);

// CDMTmkFile: today's one-minute bars of one symbol (open, high, low, close and the day's running
// totals), built from the real-time quotes and completed from the server, read as bars of any
// minute period. Only the market's current trading day is held, in memory and in its day file.
// Owned by the symbol hub.
//
// One lock (DMTmkLock) guards every TMK store for whole operations, file work and request sends
// included; the memory lock is taken inside it.
#pragma once

#include <cstdint>
#include <string>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_history_type.h"
#include "feed/stores/dm_intraday_files.h"
#include "qv_dm_result.h"

class CDMSymbol;
class CTmkFileResponse;

QV_FEED_API qvb::CriticalSection& DMTmkLock();

class QV_FEED_API CDMTmkFile {
public:
    static constexpr uint32_t kFlushAfterMs = 300000;

    // owner outlives the store; its TMK layout is not empty.
    explicit CDMTmkFile(CDMSymbol* owner);
    virtual ~CDMTmkFile();
    CDMTmkFile(const CDMTmkFile&) = delete;
    CDMTmkFile& operator=(const CDMTmkFile&) = delete;

    // While the market status byte is 1 only records carrying volume (401 or 32770) make bars.
    virtual bool bIsTmkRecord(const qvb::recordset& rec);

    // Bars of a minute type of today: 106 for another date or a type that is not a minute type.
    DMRESULT dmGetTmkDataCount(uint32_t& out, history_t type, const qvb::xdate& date, bool request);
    // Bars [pos, pos + count) of the type in the one-minute history layout, volume and amount
    // per bar.
    DMRESULT dmGetTmkDataByPos(qvb::recordset& out, history_t type, const qvb::xdate& date, uint32_t pos,
                               uint32_t count, bool request);
    // count: the bars held after the answer.
    DMRESULT dmRecvTmkFileResponse(const CTmkFileResponse& response, uint32_t& count);
    DMRESULT dmRecvNewMemory(const qvb::recordset& rec, uint32_t& count);
    // The 15-s check: writes bars waiting for 5 minutes, and gives the current minute its bar
    // even without a quote (0); 111 when there is no new bar, 110 when not trading or not ready.
    DMRESULT dmCheckNewTmk(uint32_t& count);
    void vOnMarketStatusChanged(const qvb::xdate& date, bool newDay);
    void vOnConnectChanged();
    void vDisableRequestedFlag();
    DMRESULT dmReqTmkFile(const qvb::xdate& date);
    DMRESULT bFlushTmkFile();

    int GetState() const;
    uint32_t GetBarCount() const;
    const std::string& GetPath() const { return m_path; }

private:
    // A day's file; looking for it makes no folder.
    std::string path_of(const qvb::xdate& date) const;
    // TMK lock held by every member below.
    bool bar_time(int m, qvb::xtime& out) const;
    int bar_index(const qvb::xtime& barTime) const;
    DMRESULT update_bar(int m);
    void reset_state();
    void log_tag(char* out, size_t size) const;

    CDMSymbol* m_owner;
    std::string m_path;
    qvb::xdate m_date;
    unsigned m_capacity;
    DMRequestState m_request;
    qvb::recordset m_records;
    uint32_t m_saved = 0;
    uint32_t m_changeClock = 0;
};

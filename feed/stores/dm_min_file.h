// CDMMinFile: one record per trading minute of one symbol (the quote as it stood at that minute,
// so volume and amount are the day's running totals). The current trading day is held in
// memory and written to its day file from the first unsaved minute; other days are read from
// their files. Missing minutes are asked of the server and its answers merged. Owned by the
// symbol hub.
//
// One lock (DMMinLock) guards every minute store for whole operations, file work and request
// sends included; the memory lock is taken inside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_intraday_files.h"
#include "qv_dm_result.h"

class CDMSymbol;
class CMinFileResponse;

QV_FEED_API qvb::CriticalSection& DMMinLock();

class QV_FEED_API CDMMinFile {
public:
    static constexpr uint32_t kFlushAfterMs = 300000;

    // owner outlives the store; its MIN layout is not empty.
    explicit CDMMinFile(CDMSymbol* owner);
    virtual ~CDMMinFile();
    CDMMinFile(const CDMMinFile&) = delete;
    CDMMinFile& operator=(const CDMMinFile&) = delete;

    // A real-time record makes a minute when it carries the time and an item of class 1, or
    // any item of class 2.
    virtual bool bIsMinuteRecord(const qvb::recordset& rec);
    // 0: the item does not make a minute; 1: it does together with the time; 2: it does alone.
    virtual int GetMinuteItemClass(uint16_t item);

    // Every date must be a trading day of the market (106 otherwise).
    DMRESULT dmGetMinState(const qvb::xdate& date, uint32_t& out);
    DMRESULT dmDisableMinStatus(const qvb::xdate& date);
    DMRESULT dmGetMinDataCount(uint32_t& out, const qvb::xdate& date, bool request);
    // differences: volume and amount per minute instead of the running totals.
    DMRESULT dmGetMinDataByPos(qvb::recordset& out, const qvb::xdate& date, uint32_t pos, uint32_t count,
                               bool differences, bool request);
    DMRESULT dmGetMinDataByTime(qvb::recordset& out, const qvb::xdate& date, const qvb::xtime& from,
                                const qvb::xtime& to, bool differences, bool request);
    DMRESULT dmReRequestMinFile(const qvb::xdate& date);
    DMRESULT dmRecvMinFileResponse(const CMinFileResponse& response);
    // 0 when a minute was stored; 100 not a minute record; 110 not ready.
    DMRESULT dmRecvNewMemory(const qvb::recordset& rec);
    // Writes minutes waiting for 5 minutes; always 111: new minutes are told by real-time data.
    DMRESULT dmCheckNewMin();
    void vOnMarketStatusChanged(const qvb::xdate& date, bool newDay);
    void vOnConnectChanged();
    void vDisableRequestedFlag();
    DMRESULT dmReqMinFile(const qvb::xdate& date);
    DMRESULT bFlushMinFile();

    uint32_t GetMinuteCount() const;
    // The day's file, its folder made: for whoever writes the file.
    std::string GetPath(const qvb::xdate& date) const;

private:
    struct Day {
        qvb::xdate date;
        std::string path;
        DMRequestState request;
    };

    // The day's file; looking for it makes no folder.
    std::string read_path(const qvb::xdate& date) const;
    // Minute lock held by every member below.
    Day* day_of(const qvb::xdate& date);
    bool is_current(const Day& day) const { return &day == &m_current; }
    uint32_t count_of(Day& day);
    DMRESULT read_by_pos(qvb::recordset& out, Day& day, uint32_t pos, uint32_t count, bool differences);
    DMRESULT merge(Day& day, const qvb::recordset& records);
    DMRESULT update_minute(int m);
    void reset_state(Day& day);
    void log_tag(char* out, size_t size) const;

    CDMSymbol* m_owner;
    unsigned m_capacity;
    Day m_current;
    qvb::recordset m_records;
    uint32_t m_saved = 0;
    uint32_t m_changeClock = 0;
    std::map<uint32_t, Day> m_days;
};

// CDMTickFile: every trade of one symbol, per trading day. The current day lives in its tick
// file plus a 256-slot ring of the newest ticks; earlier days are read from their files. Missing
// ticks are asked of the server (by count or from a time) and its answer is merged into the
// file through a temporary file. Owned by the symbol hub.
//
// One lock (DMTickLock) guards every tick store for whole operations, file work and request
// sends included; the memory lock is taken inside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_intraday_files.h"
#include "qv_dm_result.h"

class CDMSymbol;
class CTickFileResponse;

QV_FEED_API qvb::CriticalSection& DMTickLock();

// First and last tick time and the number of ticks.
struct DMTickRange {
    qvb::xtime first;
    qvb::xtime last;
    uint32_t count = 0;

    bool operator==(const DMTickRange&) const = default;
};

class QV_FEED_API CDMTickFile {
public:
    static constexpr unsigned kRingSlots = 256;
    // Unflushed ticks that make the periodic check write them at once.
    static constexpr unsigned kFlushBacklog = 170;
    static constexpr uint32_t kFlushAfterMs = 300000;

    // owner outlives the store; its TICK layout is not empty.
    explicit CDMTickFile(CDMSymbol* owner);
    virtual ~CDMTickFile();
    CDMTickFile(const CDMTickFile&) = delete;
    CDMTickFile& operator=(const CDMTickFile&) = delete;

    // Whether a real-time record is a trade, by the market's kind.
    virtual bool bIsTickRecord(const qvb::recordset& rec);

    DMRESULT dmGetTickCount(const qvb::xdate& date, uint32_t& out, uint32_t wanted, bool request);
    DMRESULT dmGetTickByPos(qvb::recordset& out, const qvb::xdate& date, uint32_t pos, uint32_t count,
                            bool request);
    DMRESULT dmGetTickByTime(qvb::recordset& out, const qvb::xdate& date, const qvb::xtime& from,
                             const qvb::xtime& to, bool request);
    DMRESULT dmRecvTickFileResponse(const CTickFileResponse& response);
    // 0 with the known count when the tick was stored; 100 not a tick, out of order or waiting
    // for an answer; 110 not ready.
    DMRESULT dmRecvNewMemory(const qvb::recordset& rec, uint32_t& count);
    void vCheckFlush();
    void vOnMarketStatusChanged(const qvb::xdate& date, bool newDay);
    void vOnConnectChanged();
    void vDisableRequestedFlag();
    DMRESULT dmReqTickByCount(const qvb::xdate& date, uint32_t count);
    DMRESULT dmReqTickByTime(const qvb::xdate& date, const qvb::xtime& from);
    bool bFlushTickFile();

    // For tests and checks: the current day's ring and file position of its first slot.
    unsigned GetRingCount() const;
    uint32_t GetCacheStart() const;
    int GetState(const qvb::xdate& date) const;

private:
    // One day's ranges and request state; the current day's are the store's own.
    struct Day {
        qvb::xdate date;
        std::string path;
        DMRequestState request;
        bool server_valid = false;
        DMTickRange local;
        DMTickRange server;
    };

    // Tick lock held by every member below.
    Day* day_of(const qvb::xdate& date);
    bool is_current(const Day& day) const { return &day == &m_current; }
    // A day's file and the temporary one beside it; looking for them makes no folder.
    std::string path_of(const qvb::xdate& date) const;
    std::string temp_path_of(const qvb::xdate& date) const;
    DMRESULT load_range(Day& day);
    void reset(Day& day);
    uint32_t known_count(const Day& day) const;
    bool ring_time(unsigned slot, qvb::xtime& out) const;
    bool check_current(qvb::rsfile* file, const char* where);
    bool check_other(Day& day, qvb::rsfile& file, const char* where);
    void copy_current(qvb::recordset& out, qvb::rsfile* file, uint32_t p, uint32_t n);
    DMRESULT read_by_pos(qvb::recordset& out, Day& day, uint32_t p, uint32_t n);
    DMRESULT request(Day& day, uint32_t count, const qvb::xtime& from);
    DMRESULT merge(Day& day, const CTickFileResponse& response, DMTickRange& appended);
    bool build_tick(qvb::recordset& one, qvb::xdate& date, qvb::xtime& time);
    bool earlier(const qvb::recordset& a, int ai, const qvb::recordset& b, int bi) const;
    void clear_pending();
    void log_tag(char* out, size_t size) const;
    qvb::recordset empty_set(unsigned capacity) const;

    CDMSymbol* m_owner;
    Day m_current;
    qvb::recordset m_ring;
    uint8_t m_head = 0;
    uint8_t m_end = 0;
    uint8_t m_flushed = 0;
    uint32_t m_changeClock = 0;
    qvb::recordset m_pending;
    std::map<uint32_t, Day> m_days;
};

// CDMMarket: one market of the market-data module, built from the files of its system folder
// (CONFIG_%02X.INI, SEC_%02X, SYM_%02X, HOLIDAY_%02X.TXT) by dmInitialize. After that only the
// symbol map and order are guarded (the market lock); names, times, sessions, layouts, sections
// and the calendar are fixed and read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/lock.h"
#include "base/market_status.h"
#include "base/record_info.h"
#include "base/ref_ptr.h"
#include "base/xdate.h"
#include "feed/stores/dm_calendar.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_xdr_info.h"
#include "qv_dm_result.h"

// The record layouts of a market, in the order the market keeps them. The _MI layouts serve
// index symbols.
enum DMLayout : unsigned {
    DML_ACTIVEMEMORY,
    DML_ACTIVEMEMORY_MI,
    DML_STATICMEMORY,
    DML_STATICMEMORY_MI,
    DML_TICK,
    DML_TICK_MI,
    DML_MIN,
    DML_MIN_MI,
    DML_HIS_DAILY,
    DML_HIS_DAILY_MI,
    DML_HIS_MDAY,
    DML_HIS_MDAY_MI,
    DML_HIS_1M,
    DML_HIS_1M_MI,
    DML_TMK,
    DML_TMK_MI,
    DML_BUYSIGNAL,
    DML_COUNT
};

// Pre-open, open, close and close-market times.
struct CMarketTime {
    qvb::xtime preopen;
    qvb::xtime open;
    qvb::xtime close;
    qvb::xtime closemarket;
};

// Trading sessions (start, end) in configuration order; an end before its start runs overnight.
using CSectionTime = std::vector<std::pair<qvb::xtime, qvb::xtime>>;

#pragma pack(push, 1)
// One record of SEC_%02X as it lies in the file.
struct DMSectionRecord {
    uint8_t id;
    char name[21];   // GBK, NUL-terminated
    uint8_t digits;  // price digits of the section's symbols
};
// One record of SYM_%02X as it lies in the file.
struct DMSymbolRecord {
    char id[7];    // NUL-terminated, at most 6 characters; empty marks a skipped record
    char name[9];  // GBK, NUL-terminated, at most 8 bytes
    uint8_t section;
    uint8_t kind;  // 1 = index symbol
};
#pragma pack(pop)
class CDMSignal;
class CDMTradeSignal;
class CDMRank;
class CDMSignalMaps;

static_assert(sizeof(DMSectionRecord) == 23);
static_assert(sizeof(DMSymbolRecord) == 18);

class CDMMarket {
public:
    explicit CDMMarket(uint8_t service_id);
    virtual ~CDMMarket();
    CDMMarket(const CDMMarket&) = delete;
    CDMMarket& operator=(const CDMMarket&) = delete;

    // Loads calendar, names, times, layouts, sections and symbols. 0, or the first failure:
    // 100 for a bad [TIME] value or [ITEMNO] list, 107 for a missing SEC_/SYM_ file, 108 for a
    // read error.
    DMRESULT dmInitialize();

    uint8_t GetServiceID() const { return m_serviceId; }
    const std::string& GetShortName() const { return m_shortName; }
    const std::string& GetExchangeName() const { return m_exchangeName; }
    const CDMCalendar& GetCalendar() const { return *m_calendar; }
    const CRecordInfo& GetRecordInfo(DMLayout layout) const { return m_layouts[layout]; }

    // Lookups. out is released first; 103 when the id is not in the market.
    DMRESULT dmGetSymbol(const std::string& id, qvb::ref_ptr<CDMSymbol>& out) const;
    // A copy of the symbol order; true when it is not empty.
    bool bGetSymbolID(std::vector<std::string>& out) const;
    // Every id and name of SYM_%02X read afresh, whatever the section; false when the file
    // cannot be opened.
    bool bGetSymbolIDTable(std::vector<std::string>& ids, std::vector<std::string>& names) const;
    DMRESULT dmGetSection(std::vector<unsigned char>& ids, std::vector<std::string>& names) const;
    DMRESULT dmGetSectionName(unsigned char section, std::string& name) const;
    // Appends (the vectors are not emptied) the ids, and names, of the section's symbols in symbol
    // order; section 0 takes every symbol.
    DMRESULT dmGetSectionSymbolID(std::vector<std::string>& ids, unsigned char section) const;
    DMRESULT dmGetSectionSymbolID(std::vector<std::string>& ids, std::vector<std::string>& names,
                                  unsigned char section) const;
    // The id after (next = 1) or before (any other value) id, wrapping around; 103 for an id
    // not in the order.
    DMRESULT dmGetPrevNextSymbolID(std::string& out, const std::string& id, unsigned char next) const;

    // Times and sessions.
    DMRESULT dmGetMarketTime(CMarketTime& out) const;
    void GetMarketTimes(qvb::xtime out[4]) const;
    DMRESULT dmGetSectionTime(CSectionTime& out) const;
    bool bIsOvernight() const { return m_overnight != 0; }
    int iGetTotalMinCount() const;
    // -1 before the pre-open time; a break maps to the last position before it, a time after
    // the last session to the total - 1.
    int iGetMinPosByTradeTime(const qvb::xtime& t) const;
    bool bGetMinTradeTimeByPos(const unsigned& pos, qvb::xtime& out) const;
    bool bIsTAMinAllow(const std::string& id) const;
    bool bGetMinItemNo(std::vector<unsigned short>& out, const std::string& id) const;

    // The market status: market date (today until a status says otherwise), market time,
    // status byte and trade date. Each is a single value written by the client-data thread.
    DMRESULT dmGetMarketStatus(CMarketStatus& out) const;
    qvb::xdate GetMarketDate() const { return qvb::xdate(m_marketDate.load(std::memory_order_relaxed)); }
    qvb::xdate GetTradeDate() const { return qvb::xdate(m_tradeDate.load(std::memory_order_relaxed)); }
    // Keeps the status byte and dates of a status the market took (an empty second date reads
    // as the market date).
    void vSetMarketStatus(uint8_t status, const qvb::xdate& marketDate, const qvb::xdate& secondDate);
    // The market time moves forward only, except in a market with an overnight session.
    void vSetMarketTime(const qvb::xtime& t);

    // Walks over the symbols (a copy of the order, each id looked up again): connection
    // changes, request flags (an empty id: every symbol) and market status changes reach the
    // stores that exist. The stores ask the server again for the symbol's data, or the whole
    // market's (empty id); signal, trade-signal and rank stores join the walks as they are built.
    void vOnConnectChanged();
    DMRESULT dmDisableRequestedFlag(const std::string& id);
    void vOnMarketStatusChanged(unsigned char status, const qvb::xdate& marketDate, bool newDay);

    // The signal, trade-signal and rank stores of an id, made on first use: 0; 100 (out empty)
    // for an id that may not name a file or when the market holds the most stores of that kind.
    DMRESULT dmGetSignalObject(const std::string& id, qvb::ref_ptr<CDMSignal>& out);
    DMRESULT dmGetTradeSignalObject(const std::string& id, qvb::ref_ptr<CDMTradeSignal>& out);
    DMRESULT dmGetRankObject(const std::string& id, qvb::ref_ptr<CDMRank>& out);

    // "hours:minutes", hours 0..23 ending at the ':', minutes 0..59 followed by nothing; blanks
    // may lead either number and missing digits read as 0 ("9:" is 09:00).
    static bool bParseHourMinute(const std::string& text, qvb::xtime& out);
    // An [ITEMNO] value: tokens between spaces, commas and full stops, each a C integer literal
    // in 1..65535; other tokens are skipped.
    static std::vector<uint16_t> ParseItemList(const std::string& value);

    // Asks the data server for the market's status ("^MKTSTAT"); 0 when handed to the session,
    // 100 when there is none or the send failed.
    DMRESULT dmRequestMarketStatus();
    // Every 15 s from the service thread: the minute and TMK stores that exist look for new bars.
    // found is called once for each symbol with a new minute or TMK bar, in symbol order.
    void vCheckNewMinTmk(const std::function<void(const std::string& id, const DMSymbolChanges&)>& found);

    // The symbol's ex-rights records dated from `from` through `to` (an empty from: the first,
    // an empty to: the market date), in date order; out is emptied first. Always 0.
    DMRESULT dmGetDividenDataByDate(std::vector<XdrData>& out, const std::string& id, const qvb::xdate& from,
                                    const qvb::xdate& to) const;
    // Reloads the ex-rights files of a market that keeps them; 100 when a file was missing.
    DMRESULT dmLoadXdrInfo();

    // The status byte and market date kept in Dat/MarketStatus.ini (section "%04X", key "Empty",
    // "status,YYYYMMDD"). Load: 0, or 100 when the entry is missing or has no comma (status 0
    // and today then). Save: always 0.
    DMRESULT bLoadMarketStatusFile();
    DMRESULT bSaveMarketStatusFile() const;
    // Takes a status from the server: works out a new trading day and a close, keeps the
    // status, tells the stores and the views (event 25), deletes the quote snapshots and starts
    // the file cleanup on a new day, saves the snapshots on a close. Always 0. Updates from
    // several threads are taken one at a time.
    DMRESULT dmUpdateMarketStatus(const CMarketStatus& status);

    // The quote snapshots mem.dat (ordinary symbols) and mem_mi.dat (index symbols) in the
    // market's memory folder. Load: every record of a known symbol goes into its memory's
    // active record; always 0. Save: every symbol that has a memory, in symbol order; 100 when
    // a file could not be created (the symbols after it are not written). Delete: errors ignored.
    DMRESULT dmLoadMemoryFile();
    DMRESULT dmSaveMemoryFile();
    DMRESULT dmDeleteMemoryFile();

    // The cleanup of a new day (on the clear-file thread): TMK files before the market date,
    // tick and minute folders before the [COMMON] TICK_KEEPDAYS / MIN_KEEPDAYS-th trade day
    // before it. A keep-days value of 0 or less, or a cut-off the calendar cannot give,
    // deletes nothing of that kind.
    void vClearFiles();
    // True while a cleanup started on a new day has not finished.
    bool bIsClearFileRunning() const;

    class CClearFileThread;

private:
    std::string sys_file(const char* pattern) const;
    std::string config_value(const char* section, const char* key, uint32_t size) const;

    DMRESULT dmLoadConfigNames();
    DMRESULT dmLoadMarketTimes();
    DMRESULT dmLoadItemLayouts();
    DMRESULT dmLoadItemLayout(const char* key, CRecordInfo& layout);
    DMRESULT dmLoadSections();
    DMRESULT dmLoadSymbols();
    DMRESULT dmAddSymbol(const std::string& id, const std::string& name, uint8_t section, uint8_t digits,
                         bool index);
    DMRESULT dmRemoveSymbol(const std::string& id);
    void vSortSymbols();
    DMRESULT dmLoadStaticMemoryFile();
    void vLoadStaticMemoryFile(const char* name);
    bool bLoadMemoryRecords(const std::string& path,
                            void (CDMMemory::*load)(const CFieldsInfo&, const unsigned char*));
    const CRecordInfo& min_layout_of(const CDMSymbol& symbol) const;

    mutable qvb::CriticalSection m_lock{1024};
    // Guarded by m_lock:
    std::map<std::string, qvb::ref_ptr<CDMSymbol>> m_symbols;
    std::vector<std::string> m_order;  // ascending byte order once SYM_ is loaded

    // Fixed once dmInitialize has run:
    uint8_t m_serviceId;
    std::string m_shortName;
    std::string m_exchangeName;
    CRecordInfo m_layouts[DML_COUNT];
    std::unique_ptr<CDMCalendar> m_calendar;
    CMarketTime m_times;
    CSectionTime m_sessions;
    uint8_t m_overnight = 0;
    std::map<uint8_t, DMSectionRecord> m_sections;

    // The status; single values, written by the client-data thread and read anywhere.
    std::atomic<uint32_t> m_marketDate;
    std::atomic<uint32_t> m_marketTime{0};
    std::atomic<uint8_t> m_status{0};
    std::atomic<uint32_t> m_tradeDate;

    mutable qvb::CriticalSection m_xdrLock{1024};  // guards m_xdr's records
    CVrekXdrInfo m_xdr;

    // Takes status updates one at a time (the client-data and monitor threads may both bring
    // one); readers use the atomics above without it.
    qvb::CriticalSection m_statusLock{1024};
    // Held while the snapshot files are read, written or deleted: a close on the client-data thread
    // and DM_bSaveMemoryFile on the GUI thread must not write one file at once. Taken after
    // m_statusLock, before the memory lock.
    qvb::CriticalSection m_snapshotLock{1024};
    // Made idle with the market, started on each new day; stopped before the market goes.
    std::shared_ptr<CClearFileThread> m_clearThread;
    // Last, so the list stores save their files while the market is still whole.
    std::unique_ptr<CDMSignalMaps> m_lists;
};

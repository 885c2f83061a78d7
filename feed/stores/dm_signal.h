// CDMSignal: one market's signal list under one signal id. The list of the store's trading day
// is kept in memory and in its day file; other days are read from their files and asked of the
// server on demand. One lock serialises every signal store of the process.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"
#include "qv_feed_records.h"

class CDMMarket;
class CSignalResponse;

class QV_FEED_API CDMSignal {
public:
    // market: the owner, which outlives the store. Loads the market day's file.
    CDMSignal(CDMMarket* market, const std::string& signal_id);
    virtual ~CDMSignal();
    CDMSignal(const CDMSignal&) = delete;
    CDMSignal& operator=(const CDMSignal&) = delete;

    // 110 before the day was asked for while online; 100 for an empty broadcast; else its first
    // record joins the day list: 0.
    DMRESULT dmRecvSignalBroadcast(const qvb::recordset& records);
    // 0, 100 (not asked for), 106, 107, 109 or 110.
    DMRESULT dmRecvSignalResponse(const CSignalResponse& message);
    // The number of records of the kind (every kind for kSignalAllKinds) on the date: 0, or 106
    // for an empty date or a day the market does not trade.
    virtual DMRESULT dmGetSignalCount(unsigned& count, signal_t kind, const qvb::xdate& date, bool request);
    // Every kind: out becomes a copy of the date's whole list. One kind: out is emptied and takes
    // that kind's records numbered start on, at most limit of them.
    virtual DMRESULT dmGetSignalByPos(qvb::recordset& out, signal_t kind, const qvb::xdate& date, unsigned start,
                                      unsigned limit, bool request);
    // Asks the server for the date's list: 0 (offline, or answered), 1 (asked now or earlier),
    // 100 (not sent; stays asked until the next reset) or 106.
    DMRESULT dmReqSignalFile(const qvb::xdate& date);

    void vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day);
    void vDisableRequestedFlag();
    void vOnConnectChanged();

    // The day file of a market and date: Dat/Signal/<market>/<YYYYMMDD>/<id>.sgn.
    static std::string FilePath(uint8_t service, const qvb::xdate& date, const std::string& signal_id);
    // An empty record set of the signal layout (1018 symbol, 125 price, 143 time, 1994 kind).
    static qvb::recordset NewSignalSet(unsigned capacity = 0);

    const std::string& GetSignalID() const { return m_id; }
    // Tests.
    int GetState() const;
    qvb::xdate GetDate() const;
    unsigned GetSavedCount() const;

    static qvb::CriticalSection& Lock();

private:
    struct Day {
        qvb::xdate date;
        std::string path;
        int state = 0;
    };

    Day* day_of(const qvb::xdate& date);
    // The date's list: the day list itself for the store's date, else a copy read from its file.
    qvb::recordset list_of(const Day& day) const;
    DMRESULT dmLoadDay();
    DMRESULT dmSaveDay();
    int reset_state() const;

    CDMMarket* m_market;  // not owned
    std::string m_id;
    // Guarded by Lock():
    Day m_day;  // the store's trading day
    qvb::recordset m_list;
    uint32_t m_saved = 0;
    std::map<uint32_t, Day> m_days;  // other days that were asked for
};

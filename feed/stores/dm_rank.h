// CDMRank: one market's rank list under one rank id, in memory and in the market day's rank file
// (16-byte rows back to back). On a new trading day the store moves to that day's date and file,
// so a day's list is never written into another day's file. One lock serialises every rank
// store of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"
#include "qv_feed_records.h"

class CDMMarket;
class CRankDataResponse;

class QV_FEED_API CDMRank {
public:
    // market: the owner, which outlives the store. Loads the day's rank file.
    CDMRank(CDMMarket* market, const std::string& rank_id);
    virtual ~CDMRank();
    CDMRank(const CDMRank&) = delete;
    CDMRank& operator=(const CDMRank&) = delete;

    // 110 before the list was asked for while online; 100 for an empty message; else the list
    // becomes the message's rows: 0.
    DMRESULT dmRecvRankDataBroadcast(const std::vector<_tag_RankData>& rows);
    DMRESULT dmRecvRankDataResponse(const CRankDataResponse& message);
    // out is emptied, then the whole list; request first asks the server once between resets. 0.
    DMRESULT dmGetRankData(std::vector<_tag_RankData>& out, bool request);

    void vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day);
    void vDisableRequestedFlag();
    void vOnConnectChanged();

    // The rank file of a market and date: Dat/Rank/<market>/<YYYYMMDD>/<id>.sgn.
    static std::string FilePath(uint8_t service, const qvb::xdate& date, const std::string& rank_id);
    const std::string& GetRankID() const { return m_id; }
    // Tests.
    int GetState() const;
    qvb::xdate GetDate() const;
    std::string GetPath() const;

    static qvb::CriticalSection& Lock();

private:
    DMRESULT dmTake(const std::vector<_tag_RankData>& rows);
    DMRESULT dmRequest();
    void vLoad();
    void vSave();
    void vResetState();

    CDMMarket* m_market;  // not owned
    std::string m_id;
    // Guarded by Lock():
    qvb::xdate m_date;
    std::string m_path;
    int m_state = 0;
    bool m_changed = false;  // the list differs from what the file holds
    std::vector<_tag_RankData> m_list;
};

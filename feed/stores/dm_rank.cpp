// The rank store: its file, the server's lists and the request state.
#include "feed/stores/dm_rank.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "base/folders.h"
#include "base/framing.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_store_host.h"
#include "platform/sys/path.h"

namespace {

struct RankFileCloser {
    // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};
using RankFilePtr = std::unique_ptr<FILE, RankFileCloser>;

}  // namespace

qvb::CriticalSection& CDMRank::Lock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

std::string CDMRank::FilePath(uint8_t service, const qvb::xdate& date, const std::string& rank_id) {
    return qvCombinePath(qvGetRankPath(service, DMDayFolderName(date)), rank_id + ".sgn");
}

CDMRank::CDMRank(CDMMarket* market, const std::string& rank_id)
    : m_market(market), m_id(rank_id), m_date(market->GetMarketDate()) {
    // The path has to be set before vLoad, which reads from it.
    m_path = FilePath(m_market->GetServiceID(), m_date, m_id);
    vLoad();
    vResetState();
}

CDMRank::~CDMRank() {
    qvb::ScopedLock hold(Lock());
    vSave();
    m_list.clear();
}

// Caller holds Lock(), except in the constructor. State 0 is online and not asked, 1 is asked, 2
// is set while offline. Rows are refused only in state 0, and a request is sent only from it.
void CDMRank::vResetState() {
    m_state = DMGetStoreHost().bIsConnected() ? 0 : 2;
}

// A missing file leaves an empty, unchanged list, so vSave will not create a file for it.
void CDMRank::vLoad() {
    m_list.clear();
    m_changed = false;
    RankFilePtr file(std::fopen(qvp::OsName(m_path).c_str(), "rb"));
    if (!file) {
        return;
    }
    // Rows are read as raw memory, so the file format is the layout of _tag_RankData; changing
    // that struct makes existing files unreadable.
    _tag_RankData row;
    size_t got = 0;
    // The loop ends on the first short read, and got tells why. With 16-byte rows, 48 bytes give
    // three rows and then got 0; 40 bytes give two rows and then got 8.
    while ((got = std::fread(&row, 1, sizeof row, file.get())) == sizeof row) {
        m_list.push_back(row);
    }
    if (got != 0) {
        // The file ends inside a row: none of it is trusted.
        m_list.clear();
    }
}

void CDMRank::vSave() {
    // An unchanged list is not written: a file this store could not read stays as it was.
    if (!m_changed) {
        return;
    }
    // Through a temporary file renamed over the old one: a crash or a full disk mid-way keeps
    // the last whole list instead of leaving a file cut inside a row.
    const std::string_view bytes(reinterpret_cast<const char*>(m_list.data()), m_list.size() * sizeof(_tag_RankData));
    if (qvp::ReplaceFileAtomic(m_path, bytes)) {
        // Cleared only on success, so after a failed write the next vSave tries again.
        m_changed = false;
    } else {
        DMMainLog().Error("Rank file %s not saved", m_path.c_str());
    }
}

int CDMRank::GetState() const {
    qvb::ScopedLock hold(Lock());
    return m_state;
}

qvb::xdate CDMRank::GetDate() const {
    qvb::ScopedLock hold(Lock());
    return m_date;
}

std::string CDMRank::GetPath() const {
    qvb::ScopedLock hold(Lock());
    return m_path;
}

// Caller holds Lock(). State 1 is left as it is, so later lists are accepted too, each replacing
// the whole list.
DMRESULT CDMRank::dmTake(const std::vector<_tag_RankData>& rows) {
    if (m_state == 0) {
        return DM_NOT_LOADED;
    }
    if (rows.empty()) {
        return DM_FAILED;
    }
    m_list = rows;
    m_changed = true;
    return DM_OK;
}

DMRESULT CDMRank::dmRecvRankDataBroadcast(const std::vector<_tag_RankData>& rows) {
    qvb::ScopedLock hold(Lock());
    return dmTake(rows);
}

DMRESULT CDMRank::dmRecvRankDataResponse(const CRankDataResponse& message) {
    qvb::ScopedLock hold(Lock());
    return dmTake(message.records);
}

DMRESULT CDMRank::dmRequest() {
    if (!DMGetStoreHost().bIsConnected() || m_state == 2) {
        return DM_OK;
    }
    if (m_state == 1) {
        return DM_REQUESTED;
    }
    // Set before sending and kept if sending fails: further calls return DM_REQUESTED without
    // sending until the state is back at 0.
    m_state = 1;
    CRankDataRequest request(QV_GetNewTXSeq(), CSymbolInfo(m_market->GetServiceID(), m_id));
    return DMSendStoreRequest(request) ? DM_REQUESTED : DM_FAILED;
}

DMRESULT CDMRank::dmGetRankData(std::vector<_tag_RankData>& out, bool request) {
    out.clear();
    qvb::ScopedLock hold(Lock());
    if (request) {
        // The result is ignored: the caller gets the list held now, and the server's answer
        // arrives later through dmTake.
        dmRequest();
    }
    out = m_list;
    return DM_OK;
}

void CDMRank::vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day) {
    qvb::ScopedLock hold(Lock());
    if (new_day) {
        // Must come before the date and path change, so the old list goes to the old day's file.
        vSave();
        if (m_date != market_date) {
            m_date = market_date;
            m_path = FilePath(m_market->GetServiceID(), m_date, m_id);
        }
        vLoad();
        // Online, this drops an earlier request: rows are refused until the list is asked for
        // again.
        vResetState();
    } else if (status == 0 && m_date == market_date) {
        vSave();
    }
}

void CDMRank::vDisableRequestedFlag() {
    // Offline the state stays as it is; setting 0 would make dmTake refuse rows while dmRequest
    // cannot ask.
    if (DMGetStoreHost().bIsConnected()) {
        qvb::ScopedLock hold(Lock());
        vSave();
        m_state = 0;
    }
}

void CDMRank::vOnConnectChanged() {
    qvb::ScopedLock hold(Lock());
    vSave();
    vResetState();
}

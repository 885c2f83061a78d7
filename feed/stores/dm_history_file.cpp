// The history of one symbol: the object of each stored period, found or made under the history
// lock, and the operations handed to it.
#include "feed/stores/dm_history_file.h"

#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"

qvb::CriticalSection& DMHistoryLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

DMRESULT CDMHistoryFile::dmGetHistoryObject(history_t type, qvb::ref_ptr<CDMHistoryObject>& out) {
    out.reset();
    history_t base = 0;
    int multiplier = 0;
    if (!bGetRealHistoryType(type, base, multiplier)) {
        return DM_NOT_FOUND;
    }
    auto it = m_objects.find(base);
    if (it != m_objects.end()) {
        out = it->second;
        return DM_OK;
    }
    if (m_owner->GetHistoryRecordInfo(base).IsEmpty()) {
        return DM_NOT_FOUND;
    }
    try {
        qvb::ref_ptr<CDMHistoryObject> made(new CDMHistoryObject(m_owner, base));
        m_objects.emplace(base, made);
        out = made;
    } catch (const std::exception&) {
        return DM_FAILED;
    }
    return DM_OK;
}

DMRESULT CDMHistoryFile::dmGetHistoryCount(history_t type, unsigned& count, bool request) {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const DMRESULT found = dmGetHistoryObject(type, object);
    return DM_SUCCEEDED(found) ? object->dmGetHistoryCount(type, count, request) : found;
}

DMRESULT CDMHistoryFile::dmGetHistoryByPos(history_t type, unsigned pos, unsigned count, qvb::recordset& out,
                                           std::vector<XdrData>& xdr, const CDividenMode& mode, bool request) {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const DMRESULT found = dmGetHistoryObject(type, object);
    return DM_SUCCEEDED(found) ? object->dmGetHistoryByPos(type, pos, count, out, xdr, mode, request) : found;
}

DMRESULT CDMHistoryFile::dmGetHistoryByDate(history_t type, const qvb::xdate& from, const qvb::xdate& to,
                                            qvb::recordset& out, std::vector<XdrData>& xdr,
                                            const CDividenMode& mode, bool request) {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const DMRESULT found = dmGetHistoryObject(type, object);
    return DM_SUCCEEDED(found) ? object->dmGetHistoryByDate(type, from, to, out, xdr, mode, request) : found;
}

DMRESULT CDMHistoryFile::dmDeleteHistoryDataByDateToEnd(history_t type, const qvb::xdate& date) {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const DMRESULT found = dmGetHistoryObject(type, object);
    return DM_SUCCEEDED(found) ? object->dmDeleteHistoryDataByDateToEnd(type, date) : found;
}

DMRESULT CDMHistoryFile::dmRecvHistoryResponse(const CHistoryResponse& response) {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const DMRESULT found = dmGetHistoryObject(response.history_type, object);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    if (object->GetType() != response.history_type) {
        return DM_FAILED;
    }
    return object->dmRecvHistoryResponse(response);
}

DMRESULT CDMHistoryFile::dmSaveTADailyBased(history_t type) {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const DMRESULT found = dmGetHistoryObject(type, object);
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    if (object->GetType() != type) {
        return DM_FAILED;
    }
    return type == 'D' ? object->dmSaveTADailyBased() : DM_NOT_TRADE_DAY;
}

void CDMHistoryFile::vOnConnectChanged() {
    qvb::ScopedLock hold(DMHistoryLock());
    for (auto& [type, object] : m_objects) {
        object->vOnConnectChanged();
    }
}

bool CDMHistoryFile::bIsMultiDaysLastComplete() {
    qvb::ScopedLock hold(DMHistoryLock());
    qvb::ref_ptr<CDMHistoryObject> object;
    const unsigned days = DMGetStoreHost().GetHistoryMultiDays();
    return dmGetHistoryObject('D', object) == DM_OK && days != 0 && object->GetKnownCount() % days == 0;
}

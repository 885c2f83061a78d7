// The history of one symbol: the object of each stored period, found or made under the history
// lock, and the operations handed to it under the object's own lock.
#include "feed/stores/dm_history_file.h"

#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"

qvb::CriticalSection& DMHistoryLock() {
    // A function-local static is made on the first call, and only once even if threads race for
    // it, so the lock is ready whenever it is asked for.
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
    // The map is keyed by stored type, so the periods derived from one type share its object, its
    // file and its lock; quarters and years, for example, are built on 'M'.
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
        // Set only after the map holds the object: if the making or the insertion throws, out
        // stays empty.
        out = made;
    } catch (const std::exception&) {
        return DM_FAILED;
    }
    return DM_OK;
}

template <class Operation>
DMRESULT CDMHistoryFile::with_object(history_t type, Operation operation) {
    qvb::ref_ptr<CDMHistoryObject> object;
    DMRESULT found;
    {
        // Only the lookup runs under the history lock; afterwards the reference in object keeps it
        // alive. An operation must not take the history lock itself: vOnConnectChanged holds it
        // while waiting for object locks, and the two threads could deadlock.
        qvb::ScopedLock hold(DMHistoryLock());
        found = dmGetHistoryObject(type, object);
    }
    if (!DM_SUCCEEDED(found)) {
        return found;
    }
    qvb::ScopedLock hold(object->Lock());
    return operation(*object);
}

DMRESULT CDMHistoryFile::dmGetHistoryCount(history_t type, unsigned& count, bool request) {
    return with_object(type, [&](CDMHistoryObject& o) { return o.dmGetHistoryCount(type, count, request); });
}

DMRESULT CDMHistoryFile::dmGetHistoryByPos(history_t type, unsigned pos, unsigned count, qvb::recordset& out,
                                           std::vector<XdrData>& xdr, const CDividenMode& mode, bool request) {
    return with_object(type,
                       [&](CDMHistoryObject& o) { return o.dmGetHistoryByPos(type, pos, count, out, xdr, mode, request); });
}

DMRESULT CDMHistoryFile::dmGetHistoryByDate(history_t type, const qvb::xdate& from, const qvb::xdate& to,
                                            qvb::recordset& out, std::vector<XdrData>& xdr,
                                            const CDividenMode& mode, bool request) {
    return with_object(type,
                       [&](CDMHistoryObject& o) { return o.dmGetHistoryByDate(type, from, to, out, xdr, mode, request); });
}

DMRESULT CDMHistoryFile::dmDeleteHistoryDataByDateToEnd(history_t type, const qvb::xdate& date) {
    return with_object(type, [&](CDMHistoryObject& o) { return o.dmDeleteHistoryDataByDateToEnd(type, date); });
}

DMRESULT CDMHistoryFile::dmRecvHistoryResponse(const CHistoryResponse& response) {
    return with_object(response.history_type, [&](CDMHistoryObject& o) {
        // The lookup maps a derived letter to its stored object, so the letter is compared again:
        // bars of a derived period must not reach the stored series.
        return o.GetType() != response.history_type ? DM_FAILED : o.dmRecvHistoryResponse(response);
    });
}

DMRESULT CDMHistoryFile::dmSaveTADailyBased(history_t type) {
    return with_object(type, [&](CDMHistoryObject& o) {
        // A derived letter ends here with DM_FAILED; a stored type other than 'D' gets
        // DM_NOT_TRADE_DAY below.
        if (o.GetType() != type) {
            return DM_FAILED;
        }
        return type == 'D' ? o.dmSaveTADailyBased() : DM_NOT_TRADE_DAY;
    });
}

void CDMHistoryFile::vOnConnectChanged() {
    qvb::ScopedLock hold(DMHistoryLock());
    for (auto& [type, object] : m_objects) {
        qvb::ScopedLock guard(object->Lock());
        object->vOnConnectChanged();
    }
}

bool CDMHistoryFile::bIsMultiDaysLastComplete() {
    const unsigned days = DMGetStoreHost().GetHistoryMultiDays();
    return with_object('D', [&](CDMHistoryObject& o) {
               // With 5-day bars, 250 known daily bars answer true and 252 false. Zero days is
               // tested first because the remainder would divide by it; a symbol without a 'D'
               // object also answers false.
               return days != 0 && o.GetKnownCount() % days == 0 ? DM_OK : DM_FAILED;
           }) == DM_OK;
}

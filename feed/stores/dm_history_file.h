// CDMHistoryFile: the history of one symbol, one CDMHistoryObject per stored period made on first
// use. Owned by the symbol hub. Every operation finds (or makes) the object under the module-wide
// history lock, then holds the object's own lock to its end, file work and request sends
// included, so that two symbols are read side by side; callers are the exports (any thread), the
// client-data thread (answers) and the module's walks (resets).
#pragma once

#include <map>

#include "base/lock.h"
#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_history_object.h"
#include "qv_dm_result.h"
#include "ta_base_data.h"

class CDMSymbol;
class CHistoryResponse;

// Guards every symbol's map of history objects and the making of objects. Taken before an
// object's own lock, which is taken before the ex-rights and memory locks.
QV_FEED_API qvb::CriticalSection& DMHistoryLock();

class QV_FEED_API CDMHistoryFile {
public:
    // owner outlives the history.
    explicit CDMHistoryFile(CDMSymbol* owner) : m_owner(owner) {}
    virtual ~CDMHistoryFile() = default;
    CDMHistoryFile(const CDMHistoryFile&) = delete;
    CDMHistoryFile& operator=(const CDMHistoryFile&) = delete;

    // The object of the period's stored type, made when absent: 0; 103 for a letter outside the
    // table or a layout the symbol lacks; 100 when it cannot be made. REQUIRES: history lock held.
    DMRESULT dmGetHistoryObject(history_t type, qvb::ref_ptr<CDMHistoryObject>& out);

    // count: in, the bars wanted; out, the bars available in the period.
    DMRESULT dmGetHistoryCount(history_t type, unsigned& count, bool request);
    DMRESULT dmGetHistoryByPos(history_t type, unsigned pos, unsigned count, qvb::recordset& out,
                               std::vector<XdrData>& xdr, const CDividenMode& mode, bool request);
    DMRESULT dmGetHistoryByDate(history_t type, const qvb::xdate& from, const qvb::xdate& to, qvb::recordset& out,
                                std::vector<XdrData>& xdr, const CDividenMode& mode, bool request);
    DMRESULT dmDeleteHistoryDataByDateToEnd(history_t type, const qvb::xdate& date);
    // A server answer for the object of its type; 100 for one nobody asked for.
    DMRESULT dmRecvHistoryResponse(const CHistoryResponse& response);
    // Today's bar into the 'D' file; 106 for any other type.
    DMRESULT dmSaveTADailyBased(history_t type);
    // After a connection change or at a new trading day: every object's request state.
    void vOnConnectChanged();
    // The daily count is a whole number of multi-day bars.
    bool bIsMultiDaysLastComplete();

private:
    // The object of the type found under the history lock, then `operation` on it under its lock.
    template <class Operation>
    DMRESULT with_object(history_t type, Operation operation);

    CDMSymbol* m_owner;
    std::map<history_t, qvb::ref_ptr<CDMHistoryObject>> m_objects;  // history lock
};

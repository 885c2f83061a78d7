// The signal store: day file, broadcasts, responses, reads and the request states.
#include "feed/stores/dm_signal.h"

#include <algorithm>
#include <vector>

#include "base/folders.h"
#include "base/framing.h"
#include "base/log.h"
#include "base/record_copy.h"
#include "base/record_info.h"
#include "base/rsfile.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_store_host.h"

namespace {

constexpr uint16_t kSignalTimeItem = 143;
constexpr uint16_t kSignalKindItem = 1994;
// Signal records are copied with two price digits, whatever the market's sections say.
constexpr uint8_t kSignalDigits = 2;

CLog& signal_log() {
    // Never destroyed: stores may still log while static objects are torn down at exit.
    static CLog* log = new CLog("DMSignal", true);
    return *log;
}

const CRecordInfo& signal_layout() {
    static const CRecordInfo layout(std::vector<uint16_t>{1018, 125, kSignalTimeItem, kSignalKindItem});
    return layout;
}

bool signal_kind_at(const qvb::recordset& set, unsigned i, signal_t& kind) {
    const uint8_t* field = set.get_fieldbyitem(static_cast<int>(i), kSignalKindItem);
    if (field == nullptr) {
        return false;
    }
    kind = *field;
    return true;
}

bool signal_time_at(const qvb::recordset& set, unsigned i, qvb::xtime& out) {
    const qvb::fieldinfo* f = set.get_fieldinfobyitem(kSignalTimeItem);
    return f != nullptr && i < set.get_reccount() && F_ReadRecordItem(f, 0, set.get_record(static_cast<int>(i)), out);
}

// Records of a set that has a field table; 0 for an empty handle.
unsigned signal_rows(const qvb::recordset& set) {
    return set.checkvalid() && set.get_fieldcount() != 0 ? set.get_reccount() : 0;
}

// A copy of every record of source in the signal layout.
qvb::recordset signal_copy(const qvb::recordset& source) {
    const unsigned n = signal_rows(source);
    qvb::recordset copy = CDMSignal::NewSignalSet(n);
    copy.set_reccount(n);
    if (n > 0 && !xtl_CopyRecordSet(copy, 0, source, 0, static_cast<int>(n), kSignalDigits)) {
        copy.set_reccount(0);
    }
    return copy;
}

// Writes records [saved, count) into the day file at their positions. A file that is there but
// does not open as a record-set file is kept as it is: 107, like one that cannot be made.
DMRESULT signal_write_records(const std::string& path, const qvb::recordset& records, uint32_t& saved) {
    const DMRESULT written = DMWriteDayRecords(path, records, kSignalDigits, saved, DMCorruptDayFile::keep);
    if (written == DM_FILE_OPEN_FAILED) {
        signal_log().Error("signal file not written, it does not open or cannot be made: %s", path.c_str());
    }
    return written;
}

// Every record of a day file; empty when there is none or it does not open (it is kept).
qvb::recordset signal_read_file(const std::string& path, bool& opened) {
    qvb::recordset list = CDMSignal::NewSignalSet();
    qvb::rsfile file(true, false, false);
    const DMFileOpen result = DMOpenStoreFile(file, path);
    opened = result == DMFileOpen::opened;
    if (!opened) {
        if (result != DMFileOpen::absent) {
            signal_log().Error("signal file kept, it does not open: %s", path.c_str());
        }
        return list;
    }
    const unsigned n = file.get_reccount();
    list.set_reccount(n);
    if (n > 0 && !xtl_CopyRecordSet(list, 0, file, 0, static_cast<int>(n), kSignalDigits)) {
        list.set_reccount(0);
    }
    return list;
}

}  // namespace

qvb::CriticalSection& CDMSignal::Lock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

qvb::recordset CDMSignal::NewSignalSet(unsigned capacity) {
    return signal_layout().CreateRecordSet(capacity);
}

std::string CDMSignal::FilePath(uint8_t service, const qvb::xdate& date, const std::string& signal_id) {
    return qvCombinePath(qvGetSignalPath(service, DMDayFolderName(date)), signal_id + ".sgn");
}

CDMSignal::CDMSignal(CDMMarket* market, const std::string& signal_id)
    : m_market(market), m_id(signal_id), m_list(NewSignalSet()) {
    m_day.date = m_market->GetMarketDate();
    m_day.path = FilePath(m_market->GetServiceID(), m_day.date, m_id);
    dmLoadDay();
    m_day.state = reset_state();
}

CDMSignal::~CDMSignal() {
    qvb::ScopedLock hold(Lock());
    dmSaveDay();
    m_days.clear();
}

int CDMSignal::reset_state() const {
    return DMGetStoreHost().bIsConnected() ? 0 : 2;
}

int CDMSignal::GetState() const {
    qvb::ScopedLock hold(Lock());
    return m_day.state;
}

qvb::xdate CDMSignal::GetDate() const {
    qvb::ScopedLock hold(Lock());
    return m_day.date;
}

unsigned CDMSignal::GetSavedCount() const {
    qvb::ScopedLock hold(Lock());
    return m_saved;
}

CDMSignal::Day* CDMSignal::day_of(const qvb::xdate& date) {
    const uint8_t service = m_market->GetServiceID();
    return DMStoreDayOf(
        date, m_day, m_days, m_market->GetCalendar(),
        [&](const qvb::xdate& d) { return FilePath(service, d, m_id); },
        [&](Day& day) { day.state = reset_state(); });
}

qvb::recordset CDMSignal::list_of(const Day& day) const {
    if (&day == &m_day) {
        return m_list;
    }
    bool opened = false;
    return signal_read_file(day.path, opened);
}

DMRESULT CDMSignal::dmLoadDay() {
    m_list = NewSignalSet();
    m_saved = 0;
    if (m_day.date.isempty()) {
        return DM_FAILED;
    }
    bool opened = false;
    m_list = signal_read_file(m_day.path, opened);
    m_saved = m_list.get_reccount();
    return DM_OK;
}

DMRESULT CDMSignal::dmSaveDay() {
    if (m_day.date.isempty() || !m_list.checkvalid() || m_day.state != 2) {
        return DM_FAILED;
    }
    if (m_list.get_reccount() == m_saved) {
        return DM_OK;
    }
    return signal_write_records(m_day.path, m_list, m_saved);
}

DMRESULT CDMSignal::dmRecvSignalBroadcast(const qvb::recordset& records) {
    qvb::ScopedLock hold(Lock());
    if (m_day.state == 0) {
        return DM_NOT_LOADED;
    }
    if (signal_rows(records) == 0) {
        return DM_FAILED;
    }
    const unsigned at = m_list.get_reccount();
    m_list.set_reccount(at + 1);
    if (!xtl_CopyRecordSet(m_list, static_cast<int>(at), records, 0, 1, kSignalDigits)) {
        m_list.set_reccount(at);
        return DM_FAILED;
    }
    return DM_OK;
}

DMRESULT CDMSignal::dmRecvSignalResponse(const CSignalResponse& message) {
    qvb::ScopedLock hold(Lock());
    const qvb::xdate date = message.signal_date;
    // Only an answer for the store's own day depends on that day having been asked for; another
    // day's answer is judged by that day's state alone, or it could never be taken.
    if (date == m_day.date && m_day.state == 0) {
        return DM_NOT_LOADED;
    }
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (day->state != 1) {
        return DM_FAILED;
    }
    signal_log().Debug("(%s.%02X) RECOVERY Date=%08u", message.GetSymbolID().c_str(), message.GetServiceID(),
                       date.get_date());
    day->state = 2;
    const qvb::recordset answered = signal_copy(message.records);
    if (day != &m_day) {
        uint32_t saved = 0;
        return signal_write_records(day->path, answered, saved);
    }
    qvb::recordset merged = answered;
    const unsigned r = answered.get_reccount();
    qvb::xtime last;
    if (r > 0 && signal_time_at(answered, r - 1, last)) {
        // Broadcasts that arrived after the answer was made follow it.
        const unsigned n = m_list.get_reccount();
        for (unsigned i = m_saved; i < n; ++i) {
            qvb::xtime t;
            if (signal_time_at(m_list, i, t) && t > last) {
                merged.set_reccount(r + (n - i));
                xtl_CopyRecordSet(merged, static_cast<int>(r), m_list, static_cast<int>(i), static_cast<int>(n - i),
                                  kSignalDigits);
                break;
            }
        }
    }
    m_list = merged;
    // The answer replaces what the file held as well: the file is rewritten whole (and cut).
    m_saved = 0;
    return signal_write_records(m_day.path, m_list, m_saved);
}

DMRESULT CDMSignal::dmReqSignalFile(const qvb::xdate& date) {
    if (!DMGetStoreHost().bIsConnected()) {
        return DM_OK;
    }
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (day->state == 1) {
        return DM_REQUESTED;
    }
    if (day->state == 2) {
        return DM_OK;
    }
    day->state = 1;
    signal_log().Debug("(%s.%02X) ReqSignalFile Date=%08u", m_id.c_str(), m_market->GetServiceID(),
                       date.get_date());
    CSignalRequest request(QV_GetNewTXSeq(), CSymbolInfo(m_market->GetServiceID(), m_id));
    request.signal_date = date;
    return DMSendStoreRequest(request) ? DM_REQUESTED : DM_FAILED;
}

DMRESULT CDMSignal::dmGetSignalCount(unsigned& count, signal_t kind, const qvb::xdate& date, bool request) {
    qvb::ScopedLock hold(Lock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (request) {
        dmReqSignalFile(date);
    }
    const qvb::recordset list = list_of(*day);
    const unsigned n = list.get_reccount();
    if (kind == kSignalAllKinds) {
        count = n;
        return DM_OK;
    }
    count = 0;
    for (unsigned i = 0; i < n; ++i) {
        signal_t k = 0;
        if (signal_kind_at(list, i, k) && k == kind) {
            ++count;
        }
    }
    return DM_OK;
}

DMRESULT CDMSignal::dmGetSignalByPos(qvb::recordset& out, signal_t kind, const qvb::xdate& date, unsigned start,
                                     unsigned limit, bool request) {
    qvb::ScopedLock hold(Lock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (request) {
        dmReqSignalFile(date);
    }
    const qvb::recordset list = list_of(*day);
    // A copy: the day list's block is shared by its handles and goes on changing.
    if (kind == kSignalAllKinds) {
        out = signal_copy(list);
        return DM_OK;
    }
    out = NewSignalSet();
    const unsigned n = list.get_reccount();
    unsigned number = 0;
    for (unsigned i = 0; i < n && out.get_reccount() < limit; ++i) {
        signal_t k = 0;
        if (!signal_kind_at(list, i, k) || k != kind) {
            continue;
        }
        if (number++ >= start) {
            const unsigned at = out.get_reccount();
            out.set_reccount(at + 1);
            xtl_CopyRecordSet(out, static_cast<int>(at), list, static_cast<int>(i), 1, kSignalDigits);
        }
    }
    return DM_OK;
}

void CDMSignal::vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day) {
    qvb::ScopedLock hold(Lock());
    if (new_day) {
        dmSaveDay();
        // Readers see the market's new date before the stores move to it: a request for that day
        // sent meanwhile is still awaited, its answer being the day's signals.
        int awaited = m_day.state;
        if (m_day.date == market_date) {
            dmLoadDay();
        } else {
            const auto found = m_days.find(market_date.get_date());
            awaited = found != m_days.end() ? found->second.state : 0;
            m_day.date = market_date;
            m_day.path = FilePath(m_market->GetServiceID(), market_date, m_id);
            m_list = NewSignalSet();
            m_saved = 0;
            m_days.clear();
        }
        m_day.state = reset_state();
        if (awaited == 1 && m_day.state == 0) {
            m_day.state = 1;
        }
    } else if (status == 0 && m_day.date == market_date) {
        dmSaveDay();
    }
}

void CDMSignal::vDisableRequestedFlag() {
    if (DMGetStoreHost().bIsConnected()) {
        qvb::ScopedLock hold(Lock());
        dmSaveDay();
        m_day.state = 0;
    }
}

void CDMSignal::vOnConnectChanged() {
    qvb::ScopedLock hold(Lock());
    dmSaveDay();
    m_day.state = reset_state();
    m_days.clear();
}

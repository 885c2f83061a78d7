// The tick store: ring, day files, reads by position and time, requests, merges and flushes.
#include "feed/stores/dm_tick_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/dated_search.h"
#include "base/folders.h"
#include "base/framing.h"
#include "base/log.h"
#include "base/record_copy.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"

// Keeps a symbol's ticks in one file per day, with the latest ticks of the current day also in a
// ring. Live records become ticks built from the symbol's memory; they enter the ring and reach
// the file at a later flush, or wait in m_pending while a server answer is awaited. An answer is
// merged with the file and the waiting ticks into a new day file, from which the ring is refilled.
// Reads treat file and ring as one sequence. One lock guards the tick stores, and it must be
// re-entrant because methods that hold it call others that take it.
qvb::CriticalSection& DMTickLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

namespace {

constexpr uint16_t kTickTimeItem = 143;
constexpr uint16_t kTickDateItem = 145;

CLog& tick_log() {
    // Never destroyed: stores may still log while static objects are torn down at exit.
    static CLog* log = new CLog("DMTickFile", true);
    return *log;
}

// False means no time can be had: an empty layout, no time item, or a position outside the set. A
// negative i is rejected before the unsigned cast would make it a large number.
bool tick_time_at(const qvb::recordset& set, int i, qvb::xtime& out) {
    const qvb::fieldinfo* f = set.get_fieldcount() != 0 ? set.get_fieldinfobyitem(kTickTimeItem) : nullptr;
    return f != nullptr && i >= 0 && static_cast<unsigned>(i) < set.get_reccount() &&
           F_ReadRecordItem(f, 0, set.get_record(i), out);
}

bool tick_file_time_at(qvb::rsfile& file, unsigned i, qvb::xtime& out) {
    const qvb::fieldinfo* f = file.get_fieldinfobyitem(kTickTimeItem);
    return f != nullptr && file.moveto(i) && F_ReadRecordItem(f, 0, file.get_record(), out);
}

// A missing or damaged block counts as 0 records, so the merge passes over it as if it were empty.
unsigned tick_valid_count(const qvb::recordset& set) {
    return set.get_data().get_ptr() != nullptr && set.checkvalid() ? set.get_reccount() : 0;
}

// Times over an open file (count 0 when it is closed).
class CBSearchTimeInRSFile final : public CBSearchTime {
public:
    CBSearchTimeInRSFile(qvb::rsfile& file, const qvb::xtime& key)
        : CBSearchTime(key, file.isopened() ? static_cast<int>(file.get_reccount()) : 0), m_file(file) {}
    bool GetTimeAtPos(int position, qvb::xtime& time) const override {
        return tick_file_time_at(m_file, static_cast<unsigned>(position), time);
    }

private:
    qvb::rsfile& m_file;
};

}  // namespace

// The current day as one sequence: the file below the cache start, the ring from it on.
class CBSearchTickTime final : public CBSearchTime {
public:
    CBSearchTickTime(qvb::rsfile* file, const qvb::recordset& ring, uint8_t head, uint32_t cacheStart,
                     unsigned ringCount, const qvb::xtime& key)
        : CBSearchTime(key, static_cast<int>(cacheStart + ringCount)),
          m_file(file),
          m_ring(ring),
          m_head(head),
          m_cacheStart(cacheStart) {}
    bool GetTimeAtPos(int position, qvb::xtime& time) const override {
        const uint32_t p = static_cast<uint32_t>(position);
        if (p < m_cacheStart) {
            return m_file != nullptr && tick_file_time_at(*m_file, p, time);
        }
        // Slot numbers are uint8_t and wrap from 255 to 0: with head 250 and cache start 1000,
        // position 1010 lies in slot 260 - 256 = 4. The ring therefore has to hold 256 slots.
        return tick_time_at(m_ring, static_cast<uint8_t>(m_head + (p - m_cacheStart)), time);
    }

private:
    qvb::rsfile* m_file;
    const qvb::recordset& m_ring;
    uint8_t m_head;
    uint32_t m_cacheStart;
};

// Slots are addressed by number, so the ring gets its full record count at once and is blanked.
// The date and path must be set before load_range reads today's file, and reset comes last because
// offline it copies the local range into the server range. The tick lock is not taken: the symbol
// builds the store under the creation lock, while tick methods take the creation lock with the
// tick lock held, and the opposite order could deadlock.
CDMTickFile::CDMTickFile(CDMSymbol* owner) : m_owner(owner) {
    m_current.date = owner->GetMarket()->GetMarketDate();
    m_current.path = path_of(m_current.date);
    m_ring = empty_set(kRingSlots);
    m_ring.set_reccount(kRingSlots);
    for (unsigned i = 0; i < kRingSlots; ++i) {
        m_ring.set_record_blank(static_cast<int>(i));
    }
    load_range(m_current);
    reset(m_current);
}

CDMTickFile::~CDMTickFile() {
    qvb::ScopedLock hold(DMTickLock());
    bFlushTickFile();
    m_days.clear();
}

qvb::recordset CDMTickFile::empty_set(unsigned capacity) const {
    return m_owner->GetTickRecordInfo().CreateRecordSet(capacity);
}

std::string CDMTickFile::path_of(const qvb::xdate& date) const {
    char folder[16];
    std::snprintf(folder, sizeof folder, "%08u", date.get_date());
    const std::string dir = qvGetTickPathForRead(m_owner->GetMarket()->GetServiceID(), folder);
    return dir.empty() ? std::string() : qvCombinePath(dir, m_owner->GetSymbolID() + ".TCK");
}

std::string CDMTickFile::temp_path_of(const qvb::xdate& date) const {
    std::string path = path_of(date);
    return path.empty() ? path : path.substr(0, path.size() - 3) + "TMP";
}

void CDMTickFile::log_tag(char* out, size_t size) const {
    std::snprintf(out, size, "(%s.%02X", m_owner->GetSymbolID().c_str(), m_owner->GetMarket()->GetServiceID());
}

unsigned CDMTickFile::GetRingCount() const {
    qvb::ScopedLock hold(DMTickLock());
    // The cast undoes the wrap: head 250 and end 4 give -246, which becomes 10.
    return static_cast<uint8_t>(m_end - m_head);
}

uint32_t CDMTickFile::GetCacheStart() const {
    qvb::ScopedLock hold(DMTickLock());
    // The day position of the oldest tick in the ring: 1000 local ticks with 255 in the ring give
    // 745, and positions below it are in the file alone.
    return m_current.local.count - static_cast<uint8_t>(m_end - m_head);
}

int CDMTickFile::GetState(const qvb::xdate& date) const {
    qvb::ScopedLock hold(DMTickLock());
    if (date == m_current.date) {
        return m_current.request.state;
    }
    const auto found = m_days.find(date.get_date());
    return found != m_days.end() ? found->second.request.state : -1;
}

// Opening another day loads its range and then sets its request state, in that order. The pointer
// must not be kept past the lock, since a connection change or a new day clears m_days.
CDMTickFile::Day* CDMTickFile::day_of(const qvb::xdate& date) {
    return DMStoreDayOf(date, m_current, m_days, m_owner->GetMarket()->GetCalendar(),
                        [this](const qvb::xdate& d) { return path_of(d); },
                        [this](Day& day) {
                            load_range(day);
                            reset(day);
                        });
}

DMRESULT CDMTickFile::load_range(Day& day) {
    if (is_current(day)) {
        // The ring is emptied before the file is tried, so a missing or refused file leaves ring
        // and local count agreeing on 0. Ticks not yet flushed are dropped here, so callers that
        // want them kept flush first.
        m_head = m_end = m_flushed = 0;
    }
    day.local = DMTickRange{};
    qvb::rsfile file(true, false, false);
    switch (DMOpenStoreFileOrDropCorrupt(file, day.path)) {
        case DMFileOpen::opened:
            break;
        case DMFileOpen::refused:
            return DM_FILE_OPEN_FAILED;
        default:
            return DM_OK;
    }
    if (file.get_fieldinfobyitem(kTickTimeItem) == nullptr) {
        file.close();
        std::remove(qvp::OsName(day.path).c_str());
        return DM_FAILED;
    }
    const unsigned n = file.get_reccount();
    if (n == 0) {
        return DM_OK;
    }
    tick_file_time_at(file, 0, day.local.first);
    tick_file_time_at(file, n - 1, day.local.last);
    day.local.count = n;
    if (is_current(day)) {
        // One slot stays free because equal head and end mean an empty ring: of 1000 records in
        // the file, 255 are loaded, from record 745 on. They are in the file already, so m_flushed
        // starts at the end.
        const unsigned keep = std::min(n, kRingSlots - 1);
        xtl_CopyRecordSet(m_ring, 0, file, static_cast<int>(n - keep), static_cast<int>(keep),
                          m_owner->GetPriceDigits());
        m_end = m_flushed = static_cast<uint8_t>(keep);
    }
    return DM_OK;
}

void CDMTickFile::clear_pending() {
    if (m_pending.get_data().get_ptr() != nullptr) {
        m_pending.set_reccount(0);
    }
}

// Sets what is known of the server. State 0 means nothing asked, 1 an answer awaited, 2 loaded.
// Connected, the day goes back to 0 so that the next read may ask; offline, the local range is
// taken as the server's and the day counts as loaded, so reads are served from what is held
// locally.
void CDMTickFile::reset(Day& day) {
    if (DMGetStoreHost().bIsConnected()) {
        day.request.state = 0;
        day.server_valid = false;
    } else {
        day.request.state = 2;
        day.server_valid = true;
        day.server = day.local;
    }
    if (is_current(day)) {
        clear_pending();
    }
}

uint32_t CDMTickFile::known_count(const Day& day) const {
    return day.server_valid ? day.server.count : day.local.count;
}

bool CDMTickFile::ring_time(unsigned slot, qvb::xtime& out) const {
    return tick_time_at(m_ring, static_cast<int>(slot & 0xFF), out);
}

// The file's count, less what the ring holds of it, plus the ring, must be the local count.
bool CDMTickFile::check_current(qvb::rsfile* file, const char* where) {
    const uint32_t fileCount = file != nullptr && file->isopened() ? file->get_reccount() : 0;
    const unsigned ringCount = static_cast<uint8_t>(m_end - m_head);
    const unsigned inFile = static_cast<uint8_t>(m_flushed - m_head);
    // With 1000 records in the file and 255 ring ticks of which 250 are flushed, the day must
    // count 1000 - 250 + 255 = 1005. The first test keeps the unsigned subtraction from wrapping.
    if (fileCount >= inFile && fileCount - inFile + ringCount == m_current.local.count) {
        return true;
    }
    char tag[48];
    log_tag(tag, sizeof tag);
    tick_log().Error("%s) Cache corrupt in %s,nCacheStart:%u nCacheCount:%u LocalRange:%u", tag, where,
                     fileCount - std::min(fileCount, inFile), ringCount, m_current.local.count);
    if (file != nullptr) {
        file->close();
    }
    // The file wins: the ring is refilled from it, and ring ticks that were not flushed are
    // dropped. The caller's positions no longer hold after this, so it must give up on false.
    load_range(m_current);
    reset(m_current);
    return false;
}

bool CDMTickFile::check_other(Day& day, qvb::rsfile& file, const char* where) {
    const uint32_t fileCount = file.isopened() ? file.get_reccount() : 0;
    if (fileCount == day.local.count) {
        return true;
    }
    char tag[48];
    log_tag(tag, sizeof tag);
    tick_log().Error("%s) %08u localrange Error in %s,nFileCount:%u LocalRange:%u", tag, day.date.get_date(), where,
                     fileCount, day.local.count);
    file.close();
    load_range(day);
    reset(day);
    return false;
}

// Local positions [p, p + n) of the current day: the file below the cache start, the ring after.
void CDMTickFile::copy_current(qvb::recordset& out, qvb::rsfile* file, uint32_t p, uint32_t n) {
    const unsigned ringCount = static_cast<uint8_t>(m_end - m_head);
    const uint32_t cacheStart = m_current.local.count - ringCount;
    out.set_reccount(n);
    uint32_t done = 0;
    // With 1000 local ticks, 255 in the ring, p = 700 and n = 100, the cache start is 745: 45
    // records come from the file and 55 from the ring.
    if (p < cacheStart && file != nullptr) {
        const uint32_t fromFile = std::min(n, cacheStart - p);
        xtl_CopyRecordSet(out, 0, *file, static_cast<int>(p), static_cast<int>(fromFile), m_owner->GetPriceDigits());
        done = fromFile;
    }
    for (; done < n; ++done) {
        const uint32_t at = p + done;
        if (at < cacheStart) {
            out.set_record_blank(static_cast<int>(done));
            continue;
        }
        out.set_record(static_cast<int>(done), m_ring.get_record(static_cast<uint8_t>(m_head + (at - cacheStart))));
    }
}

DMRESULT CDMTickFile::read_by_pos(qvb::recordset& out, Day& day, uint32_t p, uint32_t n) {
    const uint32_t known = known_count(day);
    const uint32_t local = day.local.count;
    // Callers count positions from the server's first tick, but the local ticks are the latest
    // part of the day. With 1000 known and 400 local, the first 600 are missing: p = 100, n = 100
    // returns nothing; p = 550, n = 100 is cut to the 50 ticks from local position 0; p = 700
    // becomes local position 100. The sums are 64-bit so that large arguments do not wrap.
    if (known != local) {
        if (uint64_t{local} + n + p < known) {
            n = 0;
        } else if (uint64_t{p} + local < known) {
            n -= known - local - p;
            p = 0;
        } else {
            p -= known - local;
        }
    }
    if (n == 0) {
        return DM_OK;
    }
    if (!is_current(day)) {
        qvb::rsfile file(true, false, false);
        DMOpenStoreFileOrDropCorrupt(file, day.path);
        if (!check_other(day, file, "dmGetTickByPos")) {
            return DM_FAILED;
        }
        const uint32_t count = file.isopened() ? file.get_reccount() : 0;
        const uint32_t take = p < count ? std::min(n, count - p) : 0;
        out.set_reccount(take);
        if (take > 0) {
            xtl_CopyRecordSet(out, 0, file, static_cast<int>(p), static_cast<int>(take), m_owner->GetPriceDigits());
        }
        return DM_OK;
    }
    const unsigned ringCount = static_cast<uint8_t>(m_end - m_head);
    if (p >= local) {
        return DM_OK;
    }
    n = std::min(n, local - p);
    // True when p is at or after the cache start, so the ring covers the whole span and the file
    // is not opened.
    if (ringCount >= local - p) {
        copy_current(out, nullptr, p, n);
        return DM_OK;
    }
    qvb::rsfile file(true, false, false);
    DMOpenStoreFileOrDropCorrupt(file, m_current.path);
    if (!check_current(&file, "dmGetTickByPos")) {
        return DM_FAILED;
    }
    copy_current(out, &file, p, n);
    return DM_OK;
}

DMRESULT CDMTickFile::dmGetTickCount(const qvb::xdate& date, uint32_t& out, uint32_t wanted, bool request) {
    qvb::ScopedLock hold(DMTickLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    DMRESULT result = DM_OK;
    if (request) {
        // Asks for 20 more than wanted and at least 100: 50 becomes 100, 200 becomes 220.
        // DM_REQUESTED means the answer is still to come, so the count below is what is known so
        // far.
        result = dmReqTickByCount(date, std::max<uint32_t>(wanted + 20, 100));
    }
    out = known_count(*day);
    return result;
}

DMRESULT CDMTickFile::dmGetTickByPos(qvb::recordset& out, const qvb::xdate& date, uint32_t pos, uint32_t count,
                                     bool request) {
    qvb::ScopedLock hold(DMTickLock());
    out = empty_set(0);
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    const uint32_t known = known_count(*day);
    if (pos >= known) {
        pos = known;
        count = 0;
    } else if (uint64_t{pos} + count > known) {
        count = known - pos;
    }
    DMRESULT result = DM_OK;
    if (request) {
        // Requests count back from the day's end, so reaching pos 700 of 1000 takes 300, asked as
        // 320.
        result = dmReqTickByCount(date, std::max<uint32_t>(known - pos + 20, 100));
    }
    const DMRESULT read = read_by_pos(out, *day, pos, count);
    return read != DM_OK ? read : result;
}

DMRESULT CDMTickFile::dmGetTickByTime(qvb::recordset& out, const qvb::xdate& date, const qvb::xtime& from,
                                      const qvb::xtime& to, bool request) {
    qvb::ScopedLock hold(DMTickLock());
    out = empty_set(0);
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    DMRESULT result = DM_OK;
    if (request) {
        result = dmReqTickByTime(date, from);
    }
    qvb::rsfile file(true, false, false);
    DMOpenStoreFileOrDropCorrupt(file, day->path);
    int a = 0;
    int b = -1;
    if (is_current(*day)) {
        // Must pass before the searches are built, because a mismatch reloads the ring and changes
        // head and count.
        if (!check_current(&file, "dmGetTickByTime")) {
            return DM_FAILED;
        }
        const unsigned ringCount = static_cast<uint8_t>(m_end - m_head);
        const uint32_t cacheStart = m_current.local.count - ringCount;
        const CBSearchTickTime low(&file, m_ring, m_head, cacheStart, ringCount, from);
        const CBSearchTickTime high(&file, m_ring, m_head, cacheStart, ringCount, to);
        a = xtl_BSearch(false, true, &low);
        b = xtl_BSearch(true, true, &high);
        if (b >= a) {
            copy_current(out, &file, static_cast<uint32_t>(a), static_cast<uint32_t>(b - a + 1));
        }
        return result;
    }
    if (!check_other(*day, file, "dmGetTickByTime")) {
        return DM_FAILED;
    }
    const CBSearchTimeInRSFile low(file, from);
    const CBSearchTimeInRSFile high(file, to);
    a = xtl_BSearch(false, true, &low);
    b = xtl_BSearch(true, true, &high);
    if (b >= a) {
        out.set_reccount(static_cast<unsigned>(b - a + 1));
        xtl_CopyRecordSet(out, 0, file, a, b - a + 1, m_owner->GetPriceDigits());
    }
    return result;
}

DMRESULT CDMTickFile::request(Day& day, uint32_t count, const qvb::xtime& from) {
    // Read before vSent changes the request. Ticks gathered for a request that is still open are
    // kept when it is repeated; a fresh request starts gathering from nothing.
    const bool wasPending = day.request.state == 1;
    day.request.vSent();
    if (is_current(day) && !wasPending) {
        clear_pending();
    }
    char tag[48];
    log_tag(tag, sizeof tag);
    if (count != 0) {
        tick_log().Debug("%s) %08u ReqByCount:%u CLIENT:[%06u %06u %u]", tag, day.date.get_date(), count,
                         day.local.first.get_time(), day.local.last.get_time(), day.local.count);
    } else {
        tick_log().Debug("%s) %08u ReqByTime:%06u CLIENT:[%06u %06u %u]", tag, day.date.get_date(), from.get_time(),
                         day.local.first.get_time(), day.local.last.get_time(), day.local.count);
    }
    CTickFileRequest message(QV_GetNewTXSeq(),
                             CSymbolInfo(m_owner->GetMarket()->GetServiceID(), m_owner->GetSymbolID()));
    message.trade_date = day.date;
    message.wanted_count = count;
    message.from_time = from;
    message.client_first = day.local.first;
    message.client_last = day.local.last;
    message.client_count = day.local.count;
    if (!DMSendStoreRequest(message)) {
        day.request.state = 0;
        if (is_current(day)) {
            clear_pending();
        }
        return DM_FAILED;
    }
    return DM_REQUESTED;
}

DMRESULT CDMTickFile::dmReqTickByCount(const qvb::xdate& date, uint32_t count) {
    qvb::ScopedLock hold(DMTickLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (DMRESULT answer; !day->request.bMayRequest(answer)) {
        return answer;
    }
    // Once loaded, the wish is cut to what the server has: with 80 on the server and 80 local, a
    // call for 100 returns DM_OK and sends nothing.
    if (day->request.state == 2) {
        count = std::min(count, day->server.count);
        if (day->local.count >= count) {
            return DM_OK;
        }
    }
    // At least 1, because request takes a count of 0 to mean a request by time.
    return request(*day, std::max<uint32_t>(count, 1), qvb::xtime());
}

DMRESULT CDMTickFile::dmReqTickByTime(const qvb::xdate& date, const qvb::xtime& from) {
    qvb::ScopedLock hold(DMTickLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (DMRESULT answer; !day->request.bMayRequest(answer)) {
        return answer;
    }
    qvb::xtime t = from;
    if (day->request.state == 2) {
        // A start before the server's first tick is raised to it. If the result is not before the
        // first local tick, nothing earlier is missing and no request goes out.
        t = std::max(t, day->server.first);
        if (t >= day->local.first) {
            return DM_OK;
        }
    }
    return request(*day, 0, t);
}

DMRESULT CDMTickFile::dmRecvTickFileResponse(const CTickFileResponse& response) {
    qvb::ScopedLock hold(DMTickLock());
    Day* day = day_of(response.trade_date);
    // Accepts an answer only while its day awaits one, so a repeated answer is refused.
    if (day == nullptr || day->request.state != 1) {
        return DM_FAILED;
    }
    char tag[48];
    log_tag(tag, sizeof tag);
    auto describe = [](const qvb::recordset& set, char* out, size_t size) {
        qvb::xtime first;
        qvb::xtime last;
        const unsigned n = tick_valid_count(set);
        if (n == 0 || !tick_time_at(set, 0, first) || !tick_time_at(set, static_cast<int>(n - 1), last)) {
            std::snprintf(out, size, "EMPTY");
        } else {
            std::snprintf(out, size, "%06u %06u %u", first.get_time(), last.get_time(), n);
        }
    };
    char b1[48];
    char b2[48];
    describe(response.b1, b1, sizeof b1);
    describe(response.b2, b2, sizeof b2);
    tick_log().Debug("%s) RECOVERY %08u Clean:%d B1:[%s] B2:[%s] SVR:[%06u %06u %u]", tag,
                     response.trade_date.get_date(), response.clean ? 1 : 0, b1, b2, response.server_first.get_time(),
                     response.server_last.get_time(), response.server_count);
    const bool current = is_current(*day);
    // The merge reads the day's file and the ring is rebuilt from the result, so ring ticks must
    // be in the file first.
    if (current && !bFlushTickFile()) {
        day->request.state = 0;
        clear_pending();
        return DM_FAILED;
    }
    DMTickRange appended;
    DMRESULT result = merge(*day, response, appended);
    if (result >= DM_FAILED) {
        day->request.state = 0;
        if (current) {
            clear_pending();
        }
        return result;
    }
    day->server = DMTickRange{response.server_first, response.server_last, response.server_count};
    day->server_valid = true;
    // Appended ticks are later than what the answer brought, so the server's range is extended by
    // them: 1000 on the server and 3 appended make 1003.
    if (current && appended.count > 0) {
        if (day->server.count == 0) {
            day->server = appended;
        } else {
            day->server.count += appended.count;
            day->server.last = appended.last;
        }
    }
    if (result == DM_NOTHING_TO_STORE) {
        result = DM_OK;
    } else {
        load_range(*day);
    }
    if (current) {
        int memoryState = 0;
        // Live ticks are built from the memory, so the current day counts as loaded only once the
        // memory has a state other than 0; otherwise a later read may ask again.
        day->request.state =
            m_owner->dmGetMemoryState(memoryState) == DM_OK && memoryState != 0 ? 2 : 0;
        clear_pending();
    } else {
        day->request.state = 2;
    }
    return result;
}

// Builds the day in time order from b1, the file, b2 and the ticks gathered in m_pending. Where
// they overlap, the file wins over b1, b2 replaces the end of the file, and gathered ticks give
// way to what is already merged. The result goes to a temp file that then replaces the day's file,
// and appended tells the caller which gathered ticks were used.
DMRESULT CDMTickFile::merge(Day& day, const CTickFileResponse& response, DMTickRange& appended) {
    const unsigned b1 = tick_valid_count(response.b1);
    const unsigned b2 = tick_valid_count(response.b2);
    const unsigned pending = is_current(day) ? tick_valid_count(m_pending) : 0;
    if (b1 == 0 && b2 == 0 && pending == 0) {
        return DM_NOTHING_TO_STORE;
    }
    const uint8_t digits = m_owner->GetPriceDigits();
    qvb::rsfile file(true, false, false);
    uint32_t local = 0;
    // A clean answer skips the old file, so its ticks are not carried into the new one.
    if (!response.clean) {
        const DMFileOpen opened = DMOpenStoreFileOrDropCorrupt(file, day.path);
        if (opened == DMFileOpen::refused) {
            return DM_FILE_OPEN_FAILED;  // the day's ticks stay as they are
        }
        local = file.isopened() ? file.get_reccount() : 0;
    }
    qvb::recordset all = empty_set(pending + local + b2 + b1);
    unsigned n = 0;
    unsigned tookB1 = 0;
    if (b1 > 0) {
        tookB1 = b1;
        if (local > 0) {
            if (file.get_fieldinfobyitem(kTickTimeItem) == nullptr) {
                return DM_FAILED;
            }
            qvb::xtime first;
            if (!tick_file_time_at(file, 0, first)) {
                return DM_FILE_NO_DATA;
            }
            tookB1 = 0;
            qvb::xtime t;
            // Strictly earlier, so ticks at the file's first time come from the file alone: b1
            // with times 1, 2, 3 ahead of a file starting at 3 gives 2 records.
            while (tookB1 < b1 && tick_time_at(response.b1, static_cast<int>(tookB1), t) && t < first) {
                ++tookB1;
            }
        }
        if (tookB1 > 0) {
            all.set_reccount(tookB1);
            xtl_CopyRecordSet(all, 0, response.b1, 0, static_cast<int>(tookB1), digits);
            n = tookB1;
        }
    }
    if (local > 0) {
        all.set_reccount(n + local);
        xtl_CopyRecordSet(all, static_cast<int>(n), file, 0, static_cast<int>(local), digits);
        n += local;
    }
    file.close();
    if (b2 > 0) {
        if (n > 0) {
            qvb::xtime b2First;
            if (!tick_time_at(response.b2, 0, b2First)) {
                return DM_FAILED;
            }
            unsigned at = 0;
            qvb::xtime t;
            // Keeps the ticks before b2's first time: if that time is 8 and the ticks so far run
            // 5, 6, 7, 8, 9, the first three stay and b2 follows them.
            while (at < n && tick_time_at(all, static_cast<int>(at), t) && t < b2First) {
                ++at;
            }
            n = at;
        }
        all.set_reccount(n + b2);
        xtl_CopyRecordSet(all, static_cast<int>(n), response.b2, 0, static_cast<int>(b2), digits);
        n += b2;
    }
    if (pending > 0) {
        unsigned from = 0;
        if (n > 0) {
            qvb::xtime last;
            if (!tick_time_at(all, static_cast<int>(n - 1), last)) {
                return DM_FAILED;
            }
            qvb::xtime t;
            // Gathered ticks up to the last merged time are taken as already present: with a last
            // time of 6, gathered times 5, 6, 7 add just the 7.
            while (from < pending && tick_time_at(m_pending, static_cast<int>(from), t) && t <= last) {
                ++from;
            }
        }
        if (from < pending) {
            all.set_reccount(n + pending - from);
            xtl_CopyRecordSet(all, static_cast<int>(n), m_pending, static_cast<int>(from),
                              static_cast<int>(pending - from), digits);
            tick_time_at(m_pending, static_cast<int>(from), appended.first);
            tick_time_at(m_pending, static_cast<int>(pending - 1), appended.last);
            appended.count = pending - from;
            n += appended.count;
        }
    }
    if (tookB1 == 0 && b2 == 0 && appended.count == 0) {
        return DM_NOTHING_TO_STORE;
    }
    all.set_reccount(n);
    const std::string temp = temp_path_of(day.date);
    {
        qvb::rsfile out;
        const std::vector<qvb::fieldinfo> table = DMFieldTable(all);
        if (!DMMakeDayFileFolder(temp) ||
            !out.create(temp.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0)) {
            return DM_FILE_IO_FAILED;
        }
        if (n > 0 && !xtl_CopyRecordSet(out, 0, all, 0, static_cast<int>(n), digits)) {
            out.close();
            std::remove(qvp::OsName(temp).c_str());
            return DM_FILE_IO_FAILED;
        }
    }
    return DMReplaceStoreFile(temp, day.path) ? DM_OK : DM_FILE_IO_FAILED;
}

// The service id picks the test, and markets not listed take no live ticks. The record shows which
// items came in, but the values are read from the memory, which took the record first; a value of
// 0 is no tick.
bool CDMTickFile::bIsTickRecord(const qvb::recordset& rec) {
    if (rec.get_fieldcount() == 0) {
        return false;
    }
    const bool trade = rec.get_fieldinfobyitem(401) != nullptr || rec.get_fieldinfobyitem(32770) != nullptr;
    float value = 0;
    switch (m_owner->GetMarket()->GetServiceID()) {
        case 8:
        case 9:
        case 14:
        case 26:
        case 27:
        case 40:
        case 50:
        case 51:
            return trade && m_owner->dmGetMemoryFloat(410, value) == DM_OK && value != 0;
        case 0x31:
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x40:
        case 0x63:
            return rec.get_fieldinfobyitem(125) != nullptr && m_owner->dmGetMemoryFloat(125, value) == DM_OK &&
                   value != 0;
        default:
            return false;
    }
}

bool CDMTickFile::build_tick(qvb::recordset& one, qvb::xdate& date, qvb::xtime& time) {
    one = empty_set(1);
    one.set_reccount(1);
    one.set_record_blank(0);
    uint8_t* record = const_cast<uint8_t*>(one.get_record(0));
    bool haveTime = false;
    for (int i = 0; i < one.get_fieldcount(); ++i) {
        const qvb::fieldinfo& f = *one.get_fieldinfo(i);
        CItemWriter writer(record + f.offset, f.type, f.length, m_owner->GetPriceDigits());
        // Fields the memory cannot supply stay blank. A missing or invalid time makes the tick
        // unusable, since order and searches depend on it.
        if (m_owner->dmGetMemoryItem(f, writer) != DM_OK) {
            continue;
        }
        if (f.itemno == kTickTimeItem) {
            haveTime = F_ReadRecordItem(&f, 0, record, time) && time.isvalid();
        } else if (f.itemno == kTickDateItem) {
            F_ReadRecordItem(&f, 0, record, date);
        }
    }
    return haveTime;
}

// a before b: by date (item 145) then time when the layout has a date, else by time alone.
bool CDMTickFile::earlier(const qvb::recordset& a, int ai, const qvb::recordset& b, int bi) const {
    qvb::xtime ta;
    qvb::xtime tb;
    if (!tick_time_at(a, ai, ta) || !tick_time_at(b, bi, tb)) {
        return false;
    }
    const qvb::fieldinfo* da = a.get_fieldinfobyitem(kTickDateItem);
    const qvb::fieldinfo* db = b.get_fieldinfobyitem(kTickDateItem);
    if (da != nullptr && db != nullptr) {
        qvb::xdate xa;
        qvb::xdate xb;
        F_ReadRecordItem(da, 0, a.get_record(ai), xa);
        F_ReadRecordItem(db, 0, b.get_record(bi), xb);
        if (xa != xb) {
            return xa < xb;
        }
    }
    return ta < tb;
}

DMRESULT CDMTickFile::dmRecvNewMemory(const qvb::recordset& rec, uint32_t& count) {
    qvb::ScopedLock hold(DMTickLock());
    int memoryState = 0;
    // The tick is built from the memory, which must have a state other than 0, and a day in state
    // 0 has been neither requested nor loaded; in both cases the tick is not taken.
    if (m_owner->dmGetMemoryState(memoryState) != DM_OK || memoryState == 0 || m_current.request.state == 0) {
        return DM_NOT_LOADED;
    }
    if (!bIsTickRecord(rec)) {
        return DM_FAILED;
    }
    qvb::recordset one;
    qvb::xdate date;
    qvb::xtime time;
    if (!build_tick(one, date, time)) {
        return DM_NOT_LOADED;
    }
    if (m_current.request.state == 1) {
        // An answer that does not come stops the gathering: the next request fetches them.
        if (m_current.request.bTimedOut()) {
            return DM_FAILED;
        }
        // While an answer is awaited the tick waits here for the merge. DM_FAILED on this path
        // tells the symbol that there is no new tick to report yet.
        if (m_pending.get_data().get_ptr() == nullptr) {
            m_pending = empty_set(kRingSlots);
        }
        const unsigned n = m_pending.get_reccount();
        if (n > 0 && earlier(one, 0, m_pending, static_cast<int>(n - 1))) {
            return DM_FAILED;
        }
        if (n == m_pending.get_capacity()) {
            m_pending.set_capacity(n + kRingSlots);
        }
        m_pending.set_reccount(n + 1);
        m_pending.set_record(static_cast<int>(n), one.get_record(0));
        return DM_FAILED;
    }
    // True when 255 ticks are unwritten, for example flushed 10 and end 9. One more would make
    // m_end meet m_flushed, which reads as nothing to flush, so they are written first.
    if (static_cast<uint8_t>(m_end + 1) == m_flushed && !bFlushTickFile()) {
        return DM_FAILED;
    }
    // Ring and file have to stay in time order for the binary searches, so a tick earlier than the
    // newest one is refused.
    if (m_end != m_head && earlier(one, 0, m_ring, static_cast<uint8_t>(m_end - 1))) {
        return DM_FAILED;
    }
    if (m_end == m_flushed) {
        m_changeClock = GetTickCount();
    }
    m_ring.set_record(m_end, one.get_record(0));
    ++m_end;
    // The end has caught up with the head, so the oldest tick leaves the ring; the flush test
    // above has made sure it is in the file by now.
    if (m_end == m_head) {
        ++m_head;
    }
    // A live tick belongs to both ranges, so the gap between known and local count, which
    // read_by_pos uses, stays the same.
    for (DMTickRange* range : {&m_current.local, &m_current.server}) {
        if (range->count == 0) {
            range->first = time;
        }
        range->last = time;
        ++range->count;
    }
    count = known_count(m_current);
    return DM_OK;
}

bool CDMTickFile::bFlushTickFile() {
    qvb::ScopedLock hold(DMTickLock());
    if (m_end == m_flushed) {
        return true;
    }
    qvb::rsfile file;
    const DMDayFileOpen opened = DMOpenOrCreateDayFile(file, m_current.path, m_ring, DMCorruptDayFile::replace);
    if (opened == DMDayFileOpen::failed) {
        return false;
    }
    if (opened == DMDayFileOpen::created) {
        // A newly made file has none of the ring's ticks, so the flushed ones are written again
        // too. If the day had more than the ring holds, the count check below fails and the day is
        // reloaded.
        m_flushed = m_head;
    }
    // Compared with != because the slot number wraps: from 254 to an end of 2 it writes slots 254,
    // 255, 0 and 1.
    for (uint8_t slot = m_flushed; slot != m_end; ++slot) {
        if (!xtl_CopyRecordSet(file, static_cast<int>(file.get_reccount()), m_ring, slot, 1,
                               m_owner->GetPriceDigits())) {
            return false;
        }
    }
    m_flushed = m_end;
    const uint32_t fileCount = file.get_reccount();
    file.close();
    if (fileCount != m_current.local.count) {
        char tag[48];
        log_tag(tag, sizeof tag);
        tick_log().Error("%s) Cache corrupt in bFlushTickFile,dwLocalCount:%u LocalRange:%u", tag, fileCount,
                         m_current.local.count);
        load_range(m_current);
        reset(m_current);
    }
    return true;
}

void CDMTickFile::vCheckFlush() {
    qvb::ScopedLock hold(DMTickLock());
    const unsigned unflushed = static_cast<uint8_t>(m_end - m_flushed);
    if (unflushed > 0 &&
        (unflushed > kFlushBacklog || qvp::TickElapsed(m_changeClock, GetTickCount()) >= kFlushAfterMs)) {
        bFlushTickFile();
    }
}

void CDMTickFile::vOnMarketStatusChanged(const qvb::xdate& date, bool newDay) {
    if (!newDay) {
        return;
    }
    qvb::ScopedLock hold(DMTickLock());
    // Has to come before the path changes, or the old day's ticks would go into the new day's
    // file.
    bFlushTickFile();
    // Readers see the market's new date before the stores move to it: a request for that day sent
    // meanwhile is still awaited, its answer being the day's ticks (as the minute store does).
    DMRequestState awaited = m_current.request;
    if (date != m_current.date) {
        // Looked up before m_days is cleared, since the new date may have been opened there as
        // another day.
        const auto found = m_days.find(date.get_date());
        awaited = found != m_days.end() ? found->second.request : DMRequestState();
        m_current.date = date;
        m_current.path = path_of(date);
        m_current.server = DMTickRange{};
        m_days.clear();
    }
    load_range(m_current);
    reset(m_current);
    // reset put the day at state 0, where the awaited answer would be refused; putting the request
    // back lets it in.
    if (awaited.state == 1 && m_current.request.state == 0) {
        m_current.request = awaited;
    }
}

void CDMTickFile::vOnConnectChanged() {
    qvb::ScopedLock hold(DMTickLock());
    bFlushTickFile();
    // The local ticks stay; just the server's range and the request state start afresh, and other
    // days are reread when next asked for.
    reset(m_current);
    m_days.clear();
}

void CDMTickFile::vDisableRequestedFlag() {
    if (!DMGetStoreHost().bIsConnected()) {
        return;
    }
    qvb::ScopedLock hold(DMTickLock());
    bFlushTickFile();
    // Back to state 0, so the next read may ask again; live ticks are not taken until then.
    reset(m_current);
}

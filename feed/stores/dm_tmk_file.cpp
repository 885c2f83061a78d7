// The TMK store: today's one-minute bars from quotes and server answers, read in minute periods.
#include "feed/stores/dm_tmk_file.h"

#include <algorithm>
#include <cstdio>

#include "base/folders.h"
#include "base/framing.h"
#include "base/log.h"
#include "base/record_copy.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"
#include "platform/sys/tick.h"

// Holds one symbol's one-minute bars for the market's day, where a bar's index in m_records is the
// market's minute position. Quotes (dmRecvNewMemory) and the periodic check (dmCheckNewTmk) both
// go through update_bar, while a server answer overwrites a block of bars. Quotes make bars only
// in request state 2, reached after an answer or while offline. A change lowers m_saved to the
// first changed bar, and bFlushTmkFile writes when m_saved differs from the bar count. Public
// methods call each other with this lock held, so it must stay re-entrant.
qvb::CriticalSection& DMTmkLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

namespace {

constexpr uint16_t kTmkTime = 143;
constexpr uint16_t kTmkDate = 144;
constexpr uint16_t kTmkOpen = 126;
constexpr uint16_t kTmkClose = 127;
constexpr uint16_t kTmkHigh = 130;
constexpr uint16_t kTmkLow = 131;
constexpr uint16_t kTmkPrevClose = 129;

CLog& tmk_log() {
    // Never destroyed: stores may still log while static objects are torn down at exit.
    static CLog* log = new CLog("DMTmkFile", true);
    return *log;
}

// t plus (or minus) one minute, hours wrapping at 24.
qvb::xtime tmk_shift_minute(const qvb::xtime& t, int minutes) {
    // The added day keeps the sum from going negative before the modulo: 00:00 shifted by -1 gives
    // 1439, which is 23:59.
    const int total = (t.get_hour() * 60 + t.get_minute() + minutes + 24 * 60) % (24 * 60);
    return qvb::xtime(static_cast<uint8_t>(total / 60), static_cast<uint8_t>(total % 60), t.get_second());
}

// False covers a set without fields, a missing time field, a failed read and an empty time alike.
// Record i must exist, so callers check the record count first.
bool tmk_read_time(const qvb::recordset& set, int i, qvb::xtime& out) {
    const qvb::fieldinfo* f = set.get_fieldcount() != 0 ? set.get_fieldinfobyitem(kTmkTime) : nullptr;
    return f != nullptr && F_ReadRecordItem(f, 0, set.get_record(i), out) && !out.isempty();
}

}  // namespace

// The order matters: the path needs the date, and the record set must have its layout and capacity
// before the day file is loaded into it.
CDMTmkFile::CDMTmkFile(CDMSymbol* owner) : m_owner(owner) {
    CDMMarket* market = owner->GetMarket();
    m_date = market->GetMarketDate();
    m_path = path_of(m_date);
    // A negative count would turn into a huge unsigned capacity, so it is raised to 0; update_bar
    // then refuses every bar.
    m_capacity = static_cast<unsigned>(std::max(0, market->iGetTotalMinCount()));
    m_records = owner->GetTmkRecordInfo().CreateRecordSet(m_capacity);
    DMLoadDayRecords(m_path, m_records, m_capacity, owner->GetPriceDigits(), m_saved);
    reset_state();
}

// Bars not yet written get their last chance here; the result of the write is dropped.
CDMTmkFile::~CDMTmkFile() {
    qvb::ScopedLock hold(DMTmkLock());
    bFlushTmkFile();
}

std::string CDMTmkFile::path_of(const qvb::xdate& date) const {
    const std::string dir = qvGetTmkFilePathForRead(m_owner->GetMarket()->GetServiceID(), DMDayFolderName(date));
    return dir.empty() ? std::string() : qvCombinePath(dir, m_owner->GetSymbolID() + ".TMK");
}

// The opening parenthesis is left for the caller's format string to close, as in "%s) RECOVERY".
// Text longer than the buffer is cut.
void CDMTmkFile::log_tag(char* out, size_t size) const {
    std::snprintf(out, size, "(%s.%02X", m_owner->GetSymbolID().c_str(), m_owner->GetMarket()->GetServiceID());
}

// Offline there is no server to ask, so state 2 lets quotes build bars at once. Online, state 0
// holds them back until the bars have been requested and answered.
void CDMTmkFile::reset_state() {
    m_request.state = DMGetStoreHost().bIsConnected() ? 0 : 2;
}

int CDMTmkFile::GetState() const {
    qvb::ScopedLock hold(DMTmkLock());
    return m_request.state;
}

uint32_t CDMTmkFile::GetBarCount() const {
    qvb::ScopedLock hold(DMTmkLock());
    return m_records.get_reccount();
}

// A bar is stamped one minute after the trade time of its position: a position at 09:00 has the
// bar time 09:01. On false, out is left alone.
bool CDMTmkFile::bar_time(int m, qvb::xtime& out) const {
    qvb::xtime start;
    if (m < 0 || !m_owner->GetMarket()->bGetMinTradeTimeByPos(static_cast<unsigned>(m), start)) {
        return false;
    }
    out = tmk_shift_minute(start, 1);
    return true;
}

// Inverse of bar_time: the stamp 09:01 goes back to 09:00 before the market looks up its position.
// Callers take a negative result as no such bar.
int CDMTmkFile::bar_index(const qvb::xtime& barTime) const {
    return m_owner->GetMarket()->iGetMinPosByTradeTime(tmk_shift_minute(barTime, -1));
}

bool CDMTmkFile::bIsTmkRecord(const qvb::recordset& rec) {
    CMarketStatus status;
    m_owner->GetMarket()->dmGetMarketStatus(status);
    if (status.state != 1) {
        return true;
    }
    return rec.get_fieldcount() != 0 &&
           (rec.get_fieldinfobyitem(401) != nullptr || rec.get_fieldinfobyitem(32770) != nullptr);
}

DMRESULT CDMTmkFile::bFlushTmkFile() {
    qvb::ScopedLock hold(DMTmkLock());
    // Comparing counts is enough because changing a held bar also lowers m_saved: with 50 bars
    // saved, a change to bar 49 makes it 49.
    if (m_records.get_reccount() == m_saved) {
        return DM_OK;
    }
    return DMWriteDayRecords(m_path, m_records, m_owner->GetPriceDigits(), m_saved);
}

DMRESULT CDMTmkFile::dmReqTmkFile(const qvb::xdate& date) {
    qvb::ScopedLock hold(DMTmkLock());
    if (DMRESULT answer; !m_request.bMayRequest(answer)) {
        return answer;
    }
    // State 2 means the bars are complete or there is no connection, so there is nothing to ask.
    if (m_request.state == 2) {
        return DM_OK;
    }
    // The request is marked before it goes out, since an answer is accepted only in state 1. A
    // failed send puts the state back to 0 so that a later call can try again.
    m_request.vSent();
    char tag[48];
    log_tag(tag, sizeof tag);
    tmk_log().Debug("%s) ReqTmkFile Date=%08u ClientCount=%u", tag, date.get_date(), m_records.get_reccount());
    CTmkFileRequest message(QV_GetNewTXSeq(),
                            CSymbolInfo(m_owner->GetMarket()->GetServiceID(), m_owner->GetSymbolID()));
    message.date = date;
    // Tells the server how many bars are held; the answer must start no later than this position,
    // or it would leave a gap and be refused.
    message.client_count = m_records.get_reccount();
    if (!DMSendStoreRequest(message)) {
        m_request.state = 0;
        return DM_FAILED;
    }
    return DM_REQUESTED;
}

DMRESULT CDMTmkFile::dmGetTmkDataCount(uint32_t& out, history_t type, const qvb::xdate& date, bool request) {
    qvb::ScopedLock hold(DMTmkLock());
    int minutes = 0;
    if (date != m_date || !bGetMinBaseOfHistoryType(type, minutes) || minutes <= 0) {
        return DM_NOT_TRADE_DAY;
    }
    // Asking does not wait for the answer, so the count below covers the bars held now.
    const DMRESULT result = request ? dmReqTmkFile(date) : DM_OK;
    const uint32_t held = m_records.get_reccount();
    // Rounds up so that an unfinished period counts as a bar: 7 minutes held in 5-minute periods
    // give (7 + 4) / 5 = 2.
    out = (held + static_cast<uint32_t>(minutes) - 1) / static_cast<uint32_t>(minutes);
    return result;
}

// Turns the period range into a range of held minutes, copies those into the history layout, makes
// the totals per-bar and finally combines the minutes into periods.
DMRESULT CDMTmkFile::dmGetTmkDataByPos(qvb::recordset& out, history_t type, const qvb::xdate& date, uint32_t pos,
                                       uint32_t count, bool request) {
    qvb::ScopedLock hold(DMTmkLock());
    int minutes = 0;
    if (date != m_date || !bGetMinBaseOfHistoryType(type, minutes) || minutes <= 0) {
        return DM_NOT_TRADE_DAY;
    }
    const CRecordInfo& layout = m_owner->GetHistoryRecordInfo('1');
    if (layout.IsEmpty()) {
        return DM_FAILED;
    }
    // The products are taken in 64 bits, as a large pos or count times the minutes could overflow
    // 32. For 5-minute bars, pos 2 and count 3 give start 10 and length 15; with 17 bars held the
    // length is cut to 7.
    const uint64_t m = static_cast<uint64_t>(minutes);
    const uint32_t held = m_records.get_reccount();
    const uint64_t start = m * pos;
    uint64_t length = m * count;
    const DMRESULT result = request ? dmReqTmkFile(date) : DM_OK;
    // Replaced before the range check, so a read past the end returns an empty set with the right
    // layout instead of the caller's old records.
    out = layout.CreateRecordSet(0);
    if (start >= held) {
        return result;
    }
    length = std::min<uint64_t>(length, held - start);
    const uint8_t digits = m_owner->GetPriceDigits();
    out.set_reccount(static_cast<unsigned>(length));
    xtl_CopyRecordSet(out, 0, m_records, static_cast<int>(start), static_cast<int>(length), digits);
    const qvb::fieldinfo* dateField = out.get_fieldinfobyitem(kTmkDate);
    // Running totals become per-bar values, each bar less the held bar before it.
    for (int64_t i = static_cast<int64_t>(length) - 1; i >= 0; --i) {
        uint8_t* record = const_cast<uint8_t*>(out.get_record(static_cast<int>(i)));
        if (dateField != nullptr) {
            F_WriteRecordItem(*dateField, digits, record, m_date);
        }
        // Index in the store, not in out: the first bar returned may still have a held bar before
        // it to subtract. Totals of 1000 at bar 9 and 1300 at bar 10 give bar 10 the value 300.
        const int64_t held_at = static_cast<int64_t>(start) + i;
        // The day's first bar has nothing before it, so its running total is already its own
        // value.
        if (held_at == 0) {
            continue;
        }
        for (uint16_t item : {uint16_t{401}, uint16_t{420}}) {
            const qvb::fieldinfo* to = out.get_fieldinfobyitem(item);
            const qvb::fieldinfo* from = m_records.get_fieldinfobyitem(item);
            float value = 0;
            float before = 0;
            if (to != nullptr && from != nullptr &&
                F_ReadRecordItem(from, digits, m_records.get_record(static_cast<int>(held_at)), value) &&
                F_ReadRecordItem(from, digits, m_records.get_record(static_cast<int>(held_at - 1)), before)) {
                F_WriteRecordItem(*to, digits, record, value - before);
            }
        }
    }
    // Must follow the subtraction, so that the bars being combined carry per-minute values and not
    // running totals.
    if (minutes > 1) {
        CombineMinuteBars(out, minutes, digits);
    }
    return result;
}

// Places the answer's bars as one block at the position of its first bar, writes the file and
// settles the request state. count is set only on success.
DMRESULT CDMTmkFile::dmRecvTmkFileResponse(const CTmkFileResponse& response, uint32_t& count) {
    qvb::ScopedLock hold(DMTmkLock());
    // An answer for another day, or one that no pending request waits for, changes nothing, not
    // even the state.
    if (response.date != m_date || m_request.state != 1) {
        return DM_FAILED;
    }
    const qvb::recordset& bars = response.records;
    // A block without data or failing its check counts as an empty answer, which still ends the
    // request.
    const unsigned n = bars.get_data().get_ptr() != nullptr && bars.checkvalid() ? bars.get_reccount() : 0;
    char tag[48];
    log_tag(tag, sizeof tag);
    qvb::xtime first;
    qvb::xtime last;
    if (n > 0 && tmk_read_time(bars, 0, first) && tmk_read_time(bars, static_cast<int>(n - 1), last)) {
        tmk_log().Debug("%s) RECOVERY Date=%08u Result=[%06u-%06u %u]", tag, response.date.get_date(),
                        first.get_time(), last.get_time(), n);
    } else {
        tmk_log().Debug("%s) RECOVERY Date=%08u Result=[EMPTY]", tag, response.date.get_date());
    }
    DMRESULT result = DM_OK;
    if (n > 0) {
        // Only the first bar's time places the block; the other bars are taken to follow it minute
        // by minute.
        const int a = tmk_read_time(bars, 0, first) ? bar_index(first) : -1;
        const uint32_t held = m_records.get_reccount();
        // The block must fit the day and join the held bars: with 90 bars held, a block starting
        // at 100 would leave 90 to 99 undefined and is refused.
        if (a < 0 || static_cast<uint64_t>(a) + n > m_capacity || held < static_cast<uint32_t>(a)) {
            result = DM_FAILED;
        } else {
            // Lowered before the overwrite so that the flush sees the bars from a onwards as
            // unwritten, even when the bar count ends up the same.
            m_saved = std::min<uint32_t>(m_saved, static_cast<uint32_t>(a));
            // The answer's end becomes the store's end: with 120 bars held, 10 bars placed at 100
            // leave 110.
            m_records.set_reccount(static_cast<unsigned>(a) + n);
            xtl_CopyRecordSet(m_records, a, bars, 0, static_cast<int>(n), m_owner->GetPriceDigits());
            result = bFlushTmkFile();
        }
    }
    // Result codes from DM_FAILED upwards are failures; state 0 allows the bars to be requested
    // again.
    if (result >= DM_FAILED) {
        m_request.state = 0;
        return result;
    }
    int memoryState = 0;
    // Quotes are built on the symbol's memory, so the store is ready only when that is loaded too;
    // otherwise the bars will be asked for again.
    m_request.state = m_owner->dmGetMemoryState(memoryState) == DM_OK && memoryState != 0 ? 2 : 0;
    count = m_records.get_reccount();
    return result;
}

// Creates or updates bar m from the symbol's memory, first filling the minutes skipped before it.
// The caller holds the lock; with neither a price nor a previous close it fails before changing
// anything.
DMRESULT CDMTmkFile::update_bar(int m) {
    qvb::xtime t;
    if (m < 0 || static_cast<unsigned>(m) >= m_capacity || !bar_time(m, t)) {
        return DM_FAILED;
    }
    const uint8_t digits = m_owner->GetPriceDigits();
    qvb::fieldinfo priceItem{m_owner->GetPriceItemNo(), 0, 4, IDT_PRICE};
    qvb::fieldinfo prevItem{kTmkPrevClose, 0, 4, IDT_PRICE};
    // Zero stands for no price, so a read that delivers nothing looks the same as an empty item.
    qvb::tagSPRICE p = 0;
    qvb::tagSPRICE r = 0;
    m_owner->dmGetMemoryPrice(priceItem, p);
    m_owner->dmGetMemoryPrice(prevItem, r);
    if (p == 0 && r == 0) {
        return DM_FAILED;
    }
    const uint32_t held = m_records.get_reccount();
    const uint32_t at = static_cast<uint32_t>(m);
    const bool isNew = at >= held;
    // The clock starts at the first change after everything was saved, so steady quotes cannot
    // keep putting off the timed flush. The test has to come before m_saved is lowered.
    if (held == m_saved) {
        m_changeClock = GetTickCount();
    }
    m_saved = std::min(m_saved, at);
    const qvb::fieldinfo* open = m_records.get_fieldinfobyitem(kTmkOpen);
    const qvb::fieldinfo* close = m_records.get_fieldinfobyitem(kTmkClose);
    const qvb::fieldinfo* high = m_records.get_fieldinfobyitem(kTmkHigh);
    const qvb::fieldinfo* low = m_records.get_fieldinfobyitem(kTmkLow);
    const qvb::fieldinfo* time = m_records.get_fieldinfobyitem(kTmkTime);
    auto price_of = [&](const qvb::fieldinfo* f, uint32_t i) {
        qvb::tagSPRICE v = 0;
        F_ReadRecordItem(f, digits, m_records.get_record(static_cast<int>(i)), v);
        return v;
    };
    auto set_item = [&](const qvb::fieldinfo* f, uint32_t i, const auto& v) {
        if (f != nullptr) {
            F_WriteRecordItem(*f, digits, const_cast<uint8_t*>(m_records.get_record(static_cast<int>(i))), v);
        }
    };
    // Minutes skipped since the last bar get flat bars at the close before them.
    for (uint32_t d = held; d < at; ++d) {
        m_records.set_reccount(d + 1);
        // The day's first bar has no earlier close, so it takes the previous close, or the current
        // price when that is zero. With 3 bars held and bar 6 due, bars 3 to 5 get the close of
        // bar 2.
        const qvb::tagSPRICE flat = d == 0 ? (r != 0 ? r : p) : price_of(close, d - 1);
        if (d == 0) {
            m_records.set_record_blank(0);
        } else {
            // Copying the bar before carries its running totals along, so a skipped minute later
            // reads as zero volume.
            m_records.set_record(static_cast<int>(d), m_records.get_record(static_cast<int>(d - 1)));
        }
        for (const qvb::fieldinfo* f : {open, close, high, low}) {
            set_item(f, d, flat);
        }
        qvb::xtime dt;
        bar_time(static_cast<int>(d), dt);
        set_item(time, d, dt);
    }
    if (isNew) {
        m_records.set_reccount(at + 1);
        m_records.set_record_blank(static_cast<int>(at));
        // Without a current price the new bar repeats the last close. At position 0 it uses the
        // previous close, which cannot be zero here because both being zero was refused above.
        if (p == 0) {
            p = at > 0 ? price_of(close, at - 1) : r;
        }
    } else if (p == 0) {
        p = price_of(close, at);
    }
    if (isNew) {
        set_item(open, at, p);
    }
    set_item(close, at, p);
    // A new bar's high and low are still blank, so they are set without comparing.
    if (isNew || p > price_of(high, at)) {
        set_item(high, at, p);
    }
    if (isNew || p < price_of(low, at)) {
        set_item(low, at, p);
    }
    set_item(time, at, t);
    // An earlier bar keeps its running totals, so that the bars after it still follow from it.
    if (at + 1 < m_records.get_reccount()) {
        return DM_OK;
    }
    uint8_t* record = const_cast<uint8_t*>(m_records.get_record(static_cast<int>(at)));
    // Items other than the prices and time computed above are copied from the memory straight into
    // the record, the running totals among them.
    for (int i = 0; i < m_records.get_fieldcount(); ++i) {
        const qvb::fieldinfo& f = *m_records.get_fieldinfo(i);
        if (f.itemno == kTmkOpen || f.itemno == kTmkClose || f.itemno == kTmkHigh || f.itemno == kTmkLow ||
            f.itemno == kTmkTime) {
            continue;
        }
        CItemWriter writer(record + f.offset, f.type, f.length, digits);
        m_owner->dmGetMemoryItem(f, writer);
    }
    return DM_OK;
}

// rec only decides whether the quote counts; the time and prices come from the symbol's memory,
// which must therefore be updated before this call.
DMRESULT CDMTmkFile::dmRecvNewMemory(const qvb::recordset& rec, uint32_t& count) {
    qvb::ScopedLock hold(DMTmkLock());
    int memoryState = 0;
    if (m_owner->dmGetMemoryState(memoryState) != DM_OK || memoryState == 0 || m_request.state != 2) {
        return DM_NOT_LOADED;
    }
    if (!bIsTmkRecord(rec)) {
        return DM_FAILED;
    }
    qvb::xtime now;
    qvb::fieldinfo timeItem{kTmkTime, 0, 4, IDT_XTIME};
    CItemWriter writer(0);
    writer.SetBuffer(now);
    if (m_owner->dmGetMemoryItem(timeItem, writer) != DM_OK || !now.isvalid()) {
        return DM_FAILED;
    }
    // A quote's time is looked up unshifted, unlike a bar's stamp: a quote at 09:00 belongs to the
    // bar stamped 09:01.
    const int m = m_owner->GetMarket()->iGetMinPosByTradeTime(now);
    const DMRESULT result = m < 0 ? DM_FAILED : update_bar(m);
    count = m_records.get_reccount();
    return result;
}

DMRESULT CDMTmkFile::dmCheckNewTmk(uint32_t& count) {
    qvb::ScopedLock hold(DMTmkLock());
    // Runs before the status checks, so that waiting bars are written even when trading has
    // stopped or the store is not ready.
    if (m_records.get_reccount() != m_saved &&
        qvp::TickElapsed(m_changeClock, GetTickCount()) >= kFlushAfterMs) {
        bFlushTmkFile();
    }
    CMarketStatus status;
    m_owner->GetMarket()->dmGetMarketStatus(status);
    int memoryState = 0;
    if (status.state != 2 || m_owner->dmGetMemoryState(memoryState) != DM_OK || memoryState == 0 ||
        m_request.state != 2) {
        return DM_NOT_LOADED;
    }
    const int m = m_owner->GetMarket()->iGetMinPosByTradeTime(status.time);
    if (m < 0) {
        return DM_FAILED;
    }
    // Bars up to this minute are there already; a bar before the last is never touched here.
    if (m_records.get_reccount() >= static_cast<uint32_t>(m) + 1) {
        return DM_NO_NEW_BAR;
    }
    const DMRESULT result = update_bar(m);
    count = m_records.get_reccount();
    return result;
}

void CDMTmkFile::vOnMarketStatusChanged(const qvb::xdate& date, bool newDay) {
    if (!newDay) {
        return;
    }
    qvb::ScopedLock hold(DMTmkLock());
    // Must run while m_path still names the old day; after the switch the old bars would go into
    // the new day's file.
    bFlushTmkFile();
    if (date != m_date) {
        m_date = date;
        m_path = path_of(date);
    }
    DMLoadDayRecords(m_path, m_records, m_capacity, m_owner->GetPriceDigits(), m_saved);
    reset_state();
}

void CDMTmkFile::vOnConnectChanged() {
    qvb::ScopedLock hold(DMTmkLock());
    // Only the request state starts over; the held bars stay.
    bFlushTmkFile();
    reset_state();
}

void CDMTmkFile::vDisableRequestedFlag() {
    if (!DMGetStoreHost().bIsConnected()) {
        return;
    }
    qvb::ScopedLock hold(DMTmkLock());
    bFlushTmkFile();
    // Even a finished store goes back to 0, so quotes make no bars until a new request is
    // answered. Offline the method returns earlier and state 2 stays.
    m_request.state = 0;
}

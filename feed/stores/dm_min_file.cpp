// The minute store: the current day in memory, other days in their files, server answers merged.
#include "feed/stores/dm_min_file.h"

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
#include "platform/sys/path.h"
#include "platform/sys/tick.h"

// Keeps the minute records of one symbol, with record i standing for minute i of the day: the
// current day sits in memory, another day is read from its file when needed. Server answers arrive
// through the request state of their day and are merged, while real-time records rebuild the
// latest minute from the symbol's quote memory. A saved count marks how many leading records the
// file already holds; a change lowers it to the first touched position, and a flush writes from
// there. The one lock here guards all this state, and methods call each other while holding it, so
// it has to stay re-entrant.
qvb::CriticalSection& DMMinLock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}

namespace {

// The zero-based minute position, stored in the record itself; merge and update_minute keep it
// equal to the record's place in the set.
constexpr uint16_t kMinIndexItem = 32769;
constexpr uint16_t kMinTimeItem = 143;
constexpr uint16_t kMinPrevClose = 129;

CLog& min_log() {
    // Never destroyed: stores may still log while static objects are torn down at exit.
    static CLog* log = new CLog("DMMinFile", true);
    return *log;
}

// False when the set has no fields or lacks the index field, leaving out untouched. The caller
// must make sure that record i exists.
bool min_index_at(const qvb::recordset& set, int i, uint16_t& out) {
    const qvb::fieldinfo* f = set.get_fieldcount() != 0 ? set.get_fieldinfobyitem(kMinIndexItem) : nullptr;
    return f != nullptr && F_ReadRecordItem(f, 0, set.get_record(i), out);
}

bool min_listed(uint16_t item, std::initializer_list<uint16_t> items) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

CDMMinFile::CDMMinFile(CDMSymbol* owner) : m_owner(owner) {
    CDMMarket* market = owner->GetMarket();
    // A negative count is raised to 0 first, since the cast to unsigned would turn it into a huge
    // capacity.
    m_capacity = static_cast<unsigned>(std::max(0, market->iGetTotalMinCount()));
    m_current.date = market->GetMarketDate();
    m_current.path = read_path(m_current.date);
    m_records = owner->GetMinRecordInfo().CreateRecordSet(m_capacity);
    if (!m_current.date.isempty()) {
        DMLoadDayRecords(m_current.path, m_records, m_capacity, owner->GetPriceDigits(), m_saved);
    }
    reset_state(m_current);
}

// Minutes not yet on file are written out before the records go away.
CDMMinFile::~CDMMinFile() {
    qvb::ScopedLock hold(DMMinLock());
    bFlushMinFile();
    m_days.clear();
}

std::string CDMMinFile::GetPath(const qvb::xdate& date) const {
    const std::string dir = qvGetMinFilePath(m_owner->GetMarket()->GetServiceID(), DMDayFolderName(date));
    return dir.empty() ? std::string() : qvCombinePath(dir, m_owner->GetSymbolID() + ".MIN");
}

std::string CDMMinFile::read_path(const qvb::xdate& date) const {
    const std::string dir = qvGetMinFilePathForRead(m_owner->GetMarket()->GetServiceID(), DMDayFolderName(date));
    return dir.empty() ? std::string() : qvCombinePath(dir, m_owner->GetSymbolID() + ".MIN");
}

// Leaves the bracket open, because the log formats supply the closing one: symbol ABC on service 8
// gives "(ABC.08". A longer symbol is cut to fit the buffer.
void CDMMinFile::log_tag(char* out, size_t size) const {
    std::snprintf(out, size, "(%s.%02X", m_owner->GetSymbolID().c_str(), m_owner->GetMarket()->GetServiceID());
}

uint32_t CDMMinFile::GetMinuteCount() const {
    qvb::ScopedLock hold(DMMinLock());
    return m_records.get_reccount();
}

// Online the day starts at 0 and may be requested; offline it starts at 2, so dmReqMinFile answers
// DM_OK and readers work with what is held.
void CDMMinFile::reset_state(Day& day) {
    day.request.state = DMGetStoreHost().bIsConnected() ? 0 : 2;
}

// Null stands for a date that is no trading day, which callers turn into DM_NOT_TRADE_DAY. Use the
// pointer under the lock alone: a day change or a connection change clears m_days and would leave
// it dangling.
CDMMinFile::Day* CDMMinFile::day_of(const qvb::xdate& date) {
    return DMStoreDayOf(date, m_current, m_days, m_owner->GetMarket()->GetCalendar(),
                        [this](const qvb::xdate& d) { return read_path(d); }, [this](Day& day) { reset_state(day); });
}

// Class 2 items mark a minute record by themselves, class 1 items do so together with the time
// item, class 0 items say nothing. On service 8, for a symbol that is no index, 125 is class 1 and
// 1481 is class 2, while for an index 1481 is class 0.
int CDMMinFile::GetMinuteItemClass(uint16_t item) {
    switch (m_owner->GetMarket()->GetServiceID()) {
        case 8:
        case 14:
            if (m_owner->IsIndex()) {
                return min_listed(item, {401, 420, 505, 32770, 32771}) ? 1 : 0;
            }
            if (min_listed(item, {125, 401, 577, 578, 32770})) {
                return 1;
            }
            return min_listed(item, {939,  1202, 1205, 1208, 1211, 1214, 1217, 1246, 1247, 1248, 1250, 1251,
                                     1253, 1266, 1267, 1481, 1484, 1487, 1490, 1493, 1496, 1499})
                       ? 2
                       : 0;
        case 9:
        case 40:
            return min_listed(item, {125, 206, 401, 420, 32770, 32771}) ? 1 : 0;
        case 26:
        case 27:
        case 50:
        case 51:
            return min_listed(item, {125, 401, 420, 505, 32770, 32771}) ? 1 : 0;
        case 0x31:
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x40:
        case 0x63:
            return item == 125 ? 1 : 0;
        default:
            return 0;
    }
}

// Looks at the field table, not at values, and the order of fields does not matter. Fields 125 and
// 143 on service 9 make a minute record, 125 alone does not, and a single class 2 item settles it
// at once.
bool CDMMinFile::bIsMinuteRecord(const qvb::recordset& rec) {
    bool time = false;
    bool classOne = false;
    for (int i = 0; i < rec.get_fieldcount(); ++i) {
        const uint16_t item = rec.get_fieldinfo(i)->itemno;
        time = time || item == kMinTimeItem;
        const int kind = GetMinuteItemClass(item);
        if (kind == 2) {
            return true;
        }
        classOne = classOne || kind == 1;
        if (time && classOne) {
            return true;
        }
    }
    return false;
}

DMRESULT CDMMinFile::bFlushMinFile() {
    qvb::ScopedLock hold(DMMinLock());
    if (m_current.date.isempty() || !m_records.checkvalid()) {
        return DM_FAILED;
    }
    // Comparing counts is enough because a change to an existing record lowers m_saved as well:
    // rewriting minute 29 of 30 saved records sets it to 29, so the counts differ and the file is
    // written.
    if (m_records.get_reccount() == m_saved) {
        return DM_OK;
    }
    return DMWriteDayRecords(m_current.path, m_records, m_owner->GetPriceDigits(), m_saved);
}

// Another day costs a file load on each call. The count starts at 0, so a load that sets nothing
// reads as an empty day.
uint32_t CDMMinFile::count_of(Day& day) {
    if (is_current(day)) {
        return m_records.get_reccount();
    }
    qvb::recordset none = m_owner->GetMinRecordInfo().CreateRecordSet(0);
    uint32_t saved = 0;
    DMLoadDayRecords(day.path, none, m_capacity, m_owner->GetPriceDigits(), saved);
    return saved;
}

// Asks for the rest of the day, starting at the last held minute, which may have been incomplete
// when it was stored. With 31 records held the request begins at the time of position 30, and
// merge then overwrites that record; with none held it begins at the market's opening.
DMRESULT CDMMinFile::dmReqMinFile(const qvb::xdate& date) {
    qvb::ScopedLock hold(DMMinLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    if (DMRESULT answer; !day->request.bMayRequest(answer)) {
        return answer;
    }
    if (day->request.state == 2) {
        return DM_OK;
    }
    CDMMarket* market = m_owner->GetMarket();
    CMarketTime times;
    market->dmGetMarketTime(times);
    const uint32_t held = count_of(*day);
    qvb::xtime begin;
    // With no records, held - 1 would wrap round to the largest unsigned value.
    if (held > 0) {
        market->bGetMinTradeTimeByPos(held - 1, begin);
    }
    // The day has to be in the awaited state for dmRecvMinFileResponse to take the answer, so it
    // is marked before the message goes out.
    day->request.vSent();
    char tag[48];
    log_tag(tag, sizeof tag);
    min_log().Debug("%s) ReqMinFile Date=%08u bgnTime=%06u endTime=%06u", tag, date.get_date(), begin.get_time(),
                    999999u);
    CMinFileRequest message(QV_GetNewTXSeq(), CSymbolInfo(market->GetServiceID(), m_owner->GetSymbolID()));
    message.date = date;
    message.begin_time = held > 0 ? begin : times.open;
    message.end_time = times.close;
    // A failed send keeps the day waiting; the time-out lets it ask again.
    return DMSendStoreRequest(message) ? DM_REQUESTED : DM_FAILED;
}

DMRESULT CDMMinFile::dmGetMinState(const qvb::xdate& date, uint32_t& out) {
    qvb::ScopedLock hold(DMMinLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    out = static_cast<uint32_t>(day->request.state);
    return DM_OK;
}

// Held records stay. For the current day, real-time records are refused with DM_NOT_LOADED until
// the state is 2 again.
DMRESULT CDMMinFile::dmDisableMinStatus(const qvb::xdate& date) {
    qvb::ScopedLock hold(DMMinLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    day->request.state = 0;
    return DM_OK;
}

DMRESULT CDMMinFile::dmGetMinDataCount(uint32_t& out, const qvb::xdate& date, bool request) {
    qvb::ScopedLock hold(DMMinLock());
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    // The outcome of the request is ignored: the count tells what is held now, and minutes still
    // on their way show up in a later call.
    if (request) {
        dmReqMinFile(date);
    }
    out = count_of(*day);
    return DM_OK;
}

DMRESULT CDMMinFile::read_by_pos(qvb::recordset& out, Day& day, uint32_t pos, uint32_t count, bool differences) {
    const uint8_t digits = m_owner->GetPriceDigits();
    qvb::recordset source = m_records;
    if (!is_current(day)) {
        source = m_owner->GetMinRecordInfo().CreateRecordSet(0);
        uint32_t saved = 0;
        DMLoadDayRecords(day.path, source, m_capacity, digits, saved);
    }
    const uint32_t total = source.get_reccount();
    // Clamping pos first keeps total - pos from wrapping. With 100 records, pos 90 and count 30
    // give 10 records; pos 120 gives an empty set and DM_OK.
    pos = std::min(pos, total);
    count = std::min(count, total - pos);
    out.set_reccount(count);
    if (count == 0) {
        return DM_OK;
    }
    xtl_CopyRecordSet(out, 0, source, static_cast<int>(pos), static_cast<int>(count), digits);
    if (!differences) {
        return DM_OK;
    }
    // Turns items 401 and 420 into the change since the minute before. Both values come from
    // source, so the first record returned can use its predecessor outside the requested range:
    // values 100, 150, 180 read from pos 1 give 50 and 30. Minute 0 has no predecessor and keeps
    // its value. The signed counter lets the loop end below zero.
    for (int64_t i = static_cast<int64_t>(count) - 1; i >= 0; --i) {
        const int64_t at = static_cast<int64_t>(pos) + i;
        if (at == 0) {
            continue;
        }
        for (uint16_t item : {uint16_t{401}, uint16_t{420}}) {
            const qvb::fieldinfo* to = out.get_fieldinfobyitem(item);
            const qvb::fieldinfo* from = source.get_fieldinfobyitem(item);
            float value = 0;
            float before = 0;
            // An item that either layout lacks, or that cannot be read, stays as copied.
            if (to != nullptr && from != nullptr &&
                F_ReadRecordItem(from, digits, source.get_record(static_cast<int>(at)), value) &&
                F_ReadRecordItem(from, digits, source.get_record(static_cast<int>(at - 1)), before)) {
                F_WriteRecordItem(*to, digits, const_cast<uint8_t*>(out.get_record(static_cast<int>(i))),
                                  value - before);
            }
        }
    }
    return DM_OK;
}

DMRESULT CDMMinFile::dmGetMinDataByPos(qvb::recordset& out, const qvb::xdate& date, uint32_t pos, uint32_t count,
                                       bool differences, bool request) {
    qvb::ScopedLock hold(DMMinLock());
    // A caller that passes a set with fields chooses the layout of the answer; a blank one gets
    // the store's own layout.
    if (out.get_data().get_ptr() == nullptr || out.get_fieldcount() == 0) {
        out = m_owner->GetMinRecordInfo().CreateRecordSet(0);
    }
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    // A position outside the day's capacity is an error, whereas one inside it but beyond the held
    // records yields an empty set and DM_OK.
    if (pos >= m_capacity || count == 0) {
        return DM_FAILED;
    }
    if (request) {
        dmReqMinFile(date);
    }
    return read_by_pos(out, *day, pos, count, differences);
}

DMRESULT CDMMinFile::dmGetMinDataByTime(qvb::recordset& out, const qvb::xdate& date, const qvb::xtime& from,
                                        const qvb::xtime& to, bool differences, bool request) {
    qvb::ScopedLock hold(DMMinLock());
    if (day_of(date) == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    CDMMarket* market = m_owner->GetMarket();
    // A negative position for the start is taken as minute 0, while a negative one for the end
    // makes last smaller than first and fails below. Both ends are included: positions 5 to 9 ask
    // for 5 records.
    const int first = std::max(0, market->iGetMinPosByTradeTime(from));
    const int last = market->iGetMinPosByTradeTime(to);
    if (last < first || static_cast<unsigned>(first) >= m_capacity) {
        return DM_FAILED;
    }
    return dmGetMinDataByPos(out, date, static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1),
                             differences, request);
}

DMRESULT CDMMinFile::dmReRequestMinFile(const qvb::xdate& date) {
    qvb::ScopedLock hold(DMMinLock());
    // Checked before anything is deleted, since offline the removed minutes could not be fetched
    // again.
    if (!DMGetStoreHost().bIsConnected()) {
        return DM_FAILED;
    }
    Day* day = day_of(date);
    if (day == nullptr) {
        return DM_NOT_TRADE_DAY;
    }
    // File and memory must both be emptied before the request, because dmReqMinFile counts the
    // held records and would otherwise ask from the last of them instead of from the opening.
    std::remove(qvp::OsName(day->path).c_str());
    if (is_current(*day)) {
        m_records.set_reccount(0);
        m_saved = 0;
    }
    day->request.state = 0;
    return dmReqMinFile(date);
}

// Puts n records in place from the index a of the first one, and the day then ends at a + n. The
// held records must reach a, so that no gap appears: with 30 held, an answer starting at 28 with 5
// records leaves 33, and one starting at 31 fails. An empty answer counts as success and changes
// nothing.
DMRESULT CDMMinFile::merge(Day& day, const qvb::recordset& records) {
    const unsigned n = records.get_data().get_ptr() != nullptr && records.checkvalid() ? records.get_reccount() : 0;
    if (n == 0) {
        return DM_OK;
    }
    uint16_t first = 0;
    if (records.get_fieldinfobyitem(kMinIndexItem) == nullptr || !min_index_at(records, 0, first)) {
        return DM_FAILED;
    }
    const uint32_t a = first;
    // The sum is taken in 64 bits so that it cannot wrap and slip under the capacity.
    if (uint64_t{a} + n > m_capacity) {
        return DM_FAILED;
    }
    const uint8_t digits = m_owner->GetPriceDigits();
    if (is_current(day)) {
        if (m_records.get_reccount() < a) {
            return DM_FAILED;
        }
        // Without this, an answer that ends at the saved count would look already written. With 30
        // saved and one record at 29, the count stays 30, and lowering m_saved to 29 is what makes
        // the flush write it.
        m_saved = std::min(m_saved, a);
        m_records.set_reccount(a + n);
        xtl_CopyRecordSet(m_records, static_cast<int>(a), records, 0, static_cast<int>(n), digits);
        return bFlushMinFile();
    }
    qvb::recordset held = m_owner->GetMinRecordInfo().CreateRecordSet(m_capacity);
    uint32_t saved = 0;
    const DMRESULT loaded = DMLoadDayRecords(day.path, held, m_capacity, digits, saved);
    if (loaded != DM_OK) {
        return loaded;
    }
    if (saved < a) {
        return DM_FAILED;
    }
    held.set_reccount(a + n);
    xtl_CopyRecordSet(held, static_cast<int>(a), records, 0, static_cast<int>(n), digits);
    uint32_t from = a;
    return DMWriteDayRecords(day.path, held, digits, from);
}

// Takes an answer for a day that is awaited and refuses it otherwise, so one arriving after a
// connection change or a repeated answer alters nothing.
DMRESULT CDMMinFile::dmRecvMinFileResponse(const CMinFileResponse& response) {
    qvb::ScopedLock hold(DMMinLock());
    Day* day = day_of(response.date);
    if (day == nullptr || day->request.state != 1) {
        return DM_FAILED;
    }
    const qvb::recordset& records = response.records;
    const unsigned n = records.get_data().get_ptr() != nullptr && records.checkvalid() ? records.get_reccount() : 0;
    char tag[48];
    log_tag(tag, sizeof tag);
    uint16_t first = 0;
    uint16_t last = 0;
    if (n > 0 && min_index_at(records, 0, first) && min_index_at(records, static_cast<int>(n - 1), last)) {
        min_log().Debug("%s) RECOVERY Date=%08u Result=[%u-%u %u]", tag, response.date.get_date(), first, last, n);
    } else {
        min_log().Debug("%s) RECOVERY Date=%08u Result=[EMPTY]", tag, response.date.get_date());
    }
    const DMRESULT result = merge(*day, records);
    // Codes from DM_FAILED upwards are failures; the day goes back to 0 so that it can be asked
    // for again.
    if (result >= DM_FAILED) {
        day->request.state = 0;
        return result;
    }
    if (is_current(*day)) {
        int memoryState = 0;
        // The current day becomes ready for real-time records only if the quote memory is loaded,
        // because update_minute builds its records from it. Otherwise it returns to 0 and is to be
        // requested again.
        day->request.state = m_owner->dmGetMemoryState(memoryState) == DM_OK && memoryState != 0 ? 2 : 0;
    } else {
        day->request.state = 2;
    }
    return result;
}

// Brings minute m up to date from the quote memory in one of three ways: an earlier minute gets a
// new price, skipped minutes are filled in up to m, and the last or a new minute is built afresh.
// The caller holds the lock.
DMRESULT CDMMinFile::update_minute(int m) {
    if (m < 0 || static_cast<unsigned>(m) >= m_capacity) {
        return DM_FAILED;
    }
    const uint8_t digits = m_owner->GetPriceDigits();
    const uint16_t priceNo = m_owner->GetPriceItemNo();
    qvb::tagSPRICE p = 0;
    qvb::tagSPRICE r = 0;
    // The return codes are ignored, as both variables start at 0 and 0 stands for no price. With
    // neither a price nor item 129 there is nothing to record.
    m_owner->dmGetMemoryPrice(qvb::fieldinfo{priceNo, 0, 4, IDT_PRICE}, p);
    m_owner->dmGetMemoryPrice(qvb::fieldinfo{kMinPrevClose, 0, 4, IDT_PRICE}, r);
    if (p == 0 && r == 0) {
        return DM_FAILED;
    }
    const uint32_t at = static_cast<uint32_t>(m);
    const uint32_t held = m_records.get_reccount();
    // The clock starts with the first unsaved change and later ones leave it alone, so a steady
    // stream of updates cannot keep putting off the flush in dmCheckNewMin.
    if (held == m_saved) {
        m_changeClock = GetTickCount();
    }
    m_saved = std::min(m_saved, at);
    const qvb::fieldinfo* price = m_records.get_fieldinfobyitem(priceNo);
    const qvb::fieldinfo* index = m_records.get_fieldinfobyitem(kMinIndexItem);
    auto price_at = [&](uint32_t i) {
        qvb::tagSPRICE v = 0;
        F_ReadRecordItem(price, digits, m_records.get_record(static_cast<int>(i)), v);
        return v;
    };
    auto record_at = [&](uint32_t i) { return const_cast<uint8_t*>(m_records.get_record(static_cast<int>(i))); };
    // An earlier minute takes the price in place; its other items and the later minutes stay.
    if (at + 1 < held) {
        if (price != nullptr && p != 0) {
            F_WriteRecordItem(*price, digits, record_at(at), p);
        }
        return DM_OK;
    }
    // Minutes skipped since the last one repeat it, each with its own index.
    for (uint32_t b = held; b < at; ++b) {
        // With 3 records held and m = 6, minutes 3, 4 and 5 become copies of minute 2 with their
        // own indexes, which keeps position and minute equal before minute 6 is built.
        m_records.set_reccount(b + 1);
        // Minute 0 has nothing to repeat, so it starts blank with the value of item 129 as its
        // price, or the current price if that is 0.
        if (b == 0) {
            m_records.set_record_blank(0);
            if (price != nullptr) {
                F_WriteRecordItem(*price, digits, record_at(0), r != 0 ? r : p);
            }
        } else {
            m_records.set_record(static_cast<int>(b), m_records.get_record(static_cast<int>(b - 1)));
        }
        if (index != nullptr) {
            F_WriteRecordItem(*index, digits, record_at(b), static_cast<uint16_t>(b));
        }
    }
    // No later minute is cut off here, since those with records after them returned above.
    m_records.set_reccount(at + 1);
    // Without a current price the minute carries on the one before it, which exists by now because
    // gaps are filled; minute 0 falls back to item 129.
    if (p == 0) {
        p = at > 0 ? price_at(at - 1) : r;
    }
    m_records.set_record_blank(static_cast<int>(at));
    uint8_t* record = record_at(at);
    for (int i = 0; i < m_records.get_fieldcount(); ++i) {
        const qvb::fieldinfo& f = *m_records.get_fieldinfo(i);
        // The price is written from p and not from memory, as p may be the fallback found above.
        // Other items are written by the owner straight into the field's bytes.
        if (f.itemno == priceNo) {
            F_WriteRecordItem(f, digits, record, p);
        } else if (f.itemno == kMinIndexItem) {
            F_WriteRecordItem(f, digits, record, static_cast<uint16_t>(at));
        } else {
            CItemWriter writer(record + f.offset, f.type, f.length, digits);
            m_owner->dmGetMemoryItem(f, writer);
        }
    }
    return DM_OK;
}

// The record only decides whether a minute is touched; time and values are read from the quote
// memory, which therefore must have applied it first. Do not call this with the memory lock held,
// as store locks come before it.
DMRESULT CDMMinFile::dmRecvNewMemory(const qvb::recordset& rec) {
    qvb::ScopedLock hold(DMMinLock());
    int memoryState = 0;
    // While the day is being fetched, live minutes are turned away, so they cannot open gaps ahead
    // of the answer or be overwritten by it.
    if (m_current.request.state != 2 || m_owner->dmGetMemoryState(memoryState) != DM_OK || memoryState == 0) {
        return DM_NOT_LOADED;
    }
    if (!bIsMinuteRecord(rec)) {
        return DM_FAILED;
    }
    qvb::xtime now;
    CItemWriter writer(0);
    writer.SetBuffer(now);
    if (m_owner->dmGetMemoryItem(qvb::fieldinfo{kMinTimeItem, 0, 4, IDT_XTIME}, writer) != DM_OK ||
        !now.isvalid()) {
        return DM_FAILED;
    }
    const int m = m_owner->GetMarket()->iGetMinPosByTradeTime(now);
    return m < 0 ? DM_FAILED : update_minute(m);
}

// Meant to be called repeatedly: it writes out changes that have waited kFlushAfterMs. The answer
// is DM_NO_NEW_BAR whether or not anything was written.
DMRESULT CDMMinFile::dmCheckNewMin() {
    qvb::ScopedLock hold(DMMinLock());
    if (m_records.get_reccount() != m_saved && qvp::TickElapsed(m_changeClock, GetTickCount()) >= kFlushAfterMs) {
        bFlushMinFile();
    }
    return DM_NO_NEW_BAR;
}

void CDMMinFile::vOnMarketStatusChanged(const qvb::xdate& date, bool newDay) {
    if (!newDay) {
        return;
    }
    qvb::ScopedLock hold(DMMinLock());
    // Has to run while m_current still carries the old date and path, or the old day's minutes
    // would end up in the new day's file.
    bFlushMinFile();
    // Readers see the market's new date before the stores move to it: a request for that day sent
    // meanwhile (or by a store made meanwhile, on the new date already) is still awaited, its
    // answer being the day's minutes.
    DMRequestState awaited = m_current.request;
    if (date != m_current.date) {
        // The new day may already have an entry of its own; its request is copied out before
        // m_days is cleared, which destroys the entry.
        const auto found = m_days.find(date.get_date());
        awaited = found != m_days.end() ? found->second.request : DMRequestState();
        m_current.date = date;
        m_current.path = read_path(date);
        m_days.clear();
    }
    if (m_current.date.isempty()) {
        m_records.set_reccount(0);
        m_saved = 0;
    } else {
        DMLoadDayRecords(m_current.path, m_records, m_capacity, m_owner->GetPriceDigits(), m_saved);
    }
    reset_state(m_current);
    // Puts the awaited state back after the reset so that the coming answer is accepted. Offline
    // the reset gives 2, and the old request is dropped.
    if (awaited.state == 1 && m_current.request.state == 0) {
        m_current.request = awaited;
    }
}

// Unsaved minutes are written first, then the request states are dropped: the current day starts
// over for the new connection, and other days are set up again on next use.
void CDMMinFile::vOnConnectChanged() {
    qvb::ScopedLock hold(DMMinLock());
    bFlushMinFile();
    reset_state(m_current);
    m_days.clear();
}

// Offline the state stays 2, which keeps the held data usable. Online the current day may be asked
// for again; its records stay, so the next request resumes at the last held minute.
void CDMMinFile::vDisableRequestedFlag() {
    if (!DMGetStoreHost().bIsConnected()) {
        return;
    }
    qvb::ScopedLock hold(DMMinLock());
    bFlushMinFile();
    m_current.request.state = 0;
}

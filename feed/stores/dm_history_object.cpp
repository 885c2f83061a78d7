// History reads: the local range of the file, counts and windows in every period built on the
// stored one, ex-rights adjustment and the cut from a date to the end. Under the history lock.
#include "feed/stores/dm_history_object.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "base/dated_search.h"
#include "base/folders.h"
#include "base/item_rw.h"
#include "base/le_bytes.h"
#include "base/record_copy.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_xdr_adjust.h"
#include "platform/sys/path.h"

namespace {

std::atomic<uint32_t> g_historyRequestTimeout{60000};

// Markets whose minute files need not hold whole trading days.
bool history_any_minute_count(uint8_t service) {
    switch (service) {
        case 0x31:
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x40:
        case 0x63:
            return true;
        default:
            return false;
    }
}

// Markets whose derived minute reads run to the end of the file.
bool history_reads_to_end(uint8_t service) {
    return service == 0x31 || service == 0x3B || service == 0x3C || service == 0x3D;
}

bool history_record_date(qvb::rsfile& file, const qvb::fieldinfo* field, unsigned k, qvb::xdate& out) {
    if (field == nullptr || !file.moveto(k) || file.get_record() == nullptr) {
        return false;
    }
    return CItemReader(file.get_record() + field->offset, field->type, field->length, 0).Read(out);
}

// The header of a record-set file disagrees with itself or the file's length (the same checks a
// record-set file makes when it opens). Read without taking any sharing lock.
bool history_file_is_damaged(const std::string& path) {
    FILE* f = std::fopen(qvp::OsName(path).c_str(), "rb");
    if (f == nullptr) {
        return false;  // unreadable is not proven damaged
    }
    uint8_t fixed[qvb::recordset::kFixedHeader];
    bool damaged = std::fread(fixed, 1, sizeof fixed, f) != sizeof fixed;
    if (!damaged) {
        std::fseek(f, 0, SEEK_END);
        const uint64_t length = static_cast<uint64_t>(std::max(0L, std::ftell(f)));
        const uint64_t h = qvb::le_get16(fixed);
        const uint64_t count = qvb::le_get32(fixed + 6);
        const uint64_t r = qvb::le_get16(fixed + 10);
        const uint64_t n = qvb::le_get16(fixed + 12);
        // The file must hold at least the header and count records of r bytes; extra bytes at the
        // end are accepted. The values are widened to 64 bits so that a garbage count cannot wrap
        // round and pass.
        damaged = h < qvb::recordset::kFixedHeader + 6 * n || r == 0 || length < h + r * count;
        uint64_t sum = 0;
        std::fseek(f, qvb::recordset::kFixedHeader, SEEK_SET);
        for (uint64_t i = 0; i < n && !damaged; ++i) {
            qvb::fieldinfo field;
            // Each field must lie inside the record, and the lengths must add up to it exactly:
            // fields of 4, 4 and 8 bytes need r = 16.
            damaged = std::fread(&field, 1, sizeof field, f) != sizeof field || uint64_t{field.offset} + field.length > r;
            sum += field.length;
        }
        damaged = damaged || sum != r;
    }
    std::fclose(f);
    return damaged;
}

}  // namespace

CLog& DMHistoryLog() {
    static CLog* log = new CLog("DMHistory", true);
    return *log;
}

void DMSetHistoryRequestTimeout(uint32_t ms) {
    g_historyRequestTimeout.store(ms);
}

uint32_t DMGetHistoryRequestTimeout() {
    return g_historyRequestTimeout.load();
}

CDMHistoryObject::CDMHistoryObject(CDMSymbol* owner, history_t type) : m_owner(owner), m_type(type) {
    char name[64];
    std::snprintf(name, sizeof name, "%s.%c", owner->GetSymbolID().c_str(), static_cast<char>(type));
    // Reading makes no folder; the writers make it (bSaveHistoryFile, dm_write_daily_bar).
    m_path = qvCombinePath(qvGetHistoryPathForRead(owner->GetMarket()->GetServiceID(), type), name);
    dmLoadLocalRange();
    vOnConnectChanged();
}

const CRecordInfo& CDMHistoryObject::layout() const {
    return m_owner->GetHistoryRecordInfo(m_type);
}

uint8_t CDMHistoryObject::digits() const {
    return m_owner->GetPriceDigits();
}

int CDMHistoryObject::bars_per_day(history_t type) const {
    return m_owner->iGetMinBasedHistoryCountPerDay(type);
}

CDMHistoryObject::OpenFailure CDMHistoryObject::open_file(qvb::rsfile& file) {
    // The open is tried first and a failure is explained afterwards. Only a header that
    // contradicts itself or the file's length leads to deletion; a file that exists but shows no
    // such damage is kept, and kBusy tells the caller that its bars may still be there.
    if (!m_path.empty() && file.open(m_path.c_str())) {
        return OpenFailure::kNone;
    }
    if (m_path.empty() || ::access(qvp::OsName(m_path).c_str(), F_OK) != 0) {
        return OpenFailure::kMissing;
    }
    if (history_file_is_damaged(m_path)) {
        v_delete_damaged_file();
        return OpenFailure::kDamaged;
    }
    DMHistoryLog().Warn("(%s.%02X %c) history file kept: it cannot be opened now", m_owner->GetSymbolID().c_str(),
                        m_owner->GetMarket()->GetServiceID(), m_type);
    return OpenFailure::kBusy;
}

void CDMHistoryObject::v_delete_damaged_file() {
    DMHistoryLog().Warn("(%s.%02X %c) damaged history file deleted", m_owner->GetSymbolID().c_str(),
                        m_owner->GetMarket()->GetServiceID(), m_type);
    std::remove(qvp::OsName(m_path).c_str());
}

DMRESULT CDMHistoryObject::dmLoadLocalRange() {
    // Cleared before the file is touched, so a failing return leaves empty ranges, not those of an
    // earlier load. v_load_period_ranges also counts up from these zeros.
    m_local = m_quarter = m_year = CHistoryRange{};
    m_damaged = false;
    qvb::rsfile file(true, false, false);
    const OpenFailure failure = open_file(file);
    if (failure == OpenFailure::kBusy) {
        return DM_FILE_OPEN_FAILED;
    }
    if (failure != OpenFailure::kNone) {
        return DM_FAILED;
    }
    const qvb::fieldinfo* date = file.get_fieldinfobyitem(144);
    if (date == nullptr) {
        file.close();
        v_delete_damaged_file();
        return DM_FAILED;
    }
    const unsigned count = file.get_reccount();
    // 0 turns the whole-day test off for types that are not minute types. With 240 bars a day,
    // 4800 bars pass as 20 days and 4810 do not.
    const int perDay = bIsMinuteHistoryType(m_type) ? bars_per_day(m_type) : 0;
    if (perDay > 0 && count % static_cast<unsigned>(perDay) != 0 &&
        !history_any_minute_count(m_owner->GetMarket()->GetServiceID())) {
        // A change of the configured trading minutes would otherwise wipe every minute file.
        DMHistoryLog().Warn("(%s.%02X %c) %u bars do not fill whole days of %d; asked for afresh",
                            m_owner->GetSymbolID().c_str(), m_owner->GetMarket()->GetServiceID(), m_type, count,
                            perDay);
        // The file stays on disk, but the range stays empty and the reads by position and by date
        // skip the file while this is set. The next load tests it again.
        m_damaged = true;
        return DM_FAILED;
    }
    if (count > 0) {
        history_record_date(file, date, 0, m_local.first);
        history_record_date(file, date, count - 1, m_local.last);
        m_local.count = count;
    }
    if (m_type == 'M') {
        v_load_period_ranges(file);
    }
    return DM_OK;
}

void CDMHistoryObject::v_load_period_ranges(qvb::rsfile& file) {
    const qvb::fieldinfo* date = file.get_fieldinfobyitem(144);
    qvb::xdate prev;
    for (unsigned i = 0; i < file.get_reccount(); ++i) {
        qvb::xdate d;
        history_record_date(file, date, i, d);
        for (auto [range, type] : {std::pair<CHistoryRange*, history_t>{&m_quarter, 'S'}, {&m_year, 'Y'}}) {
            // For the months January to April the quarter count runs 1, 1, 1, 2. first keeps
            // moving while the count is 1, so it ends as the date of the first quarter's last
            // month, March, and last is April's.
            if (i == 0 || !IsSamePeriod(type, prev, d)) {
                ++range->count;
            }
            if (range->count < 2) {
                range->first = d;
            }
            range->last = d;
        }
        prev = d;
    }
}

bool CDMHistoryObject::b_convert_minute_pos(history_t type, uint64_t pos, uint64_t& out) const {
    history_t base = 0;
    int multiplier = 0;
    const int perDay = bars_per_day(type);
    const int basePerDay = bars_per_day(m_type);
    if (!bGetRealHistoryType(type, base, multiplier) || perDay <= 0 || basePerDay <= 0) {
        return false;
    }
    // Whole days and the rest of a day are converted apart, since a day's last bar may be short.
    // With 50 stored bars a day, a multiplier of 12 and so 5 bars a day, position 5 becomes 50,
    // where 5 * 12 would be ten bars too far; position 7 becomes 50 + 24 = 74.
    out = pos / static_cast<uint64_t>(perDay) * static_cast<uint64_t>(basePerDay) +
          pos % static_cast<uint64_t>(perDay) * static_cast<uint64_t>(multiplier);
    return true;
}

DMRESULT CDMHistoryObject::dmGetHistoryCount(history_t type, unsigned& count, bool request) {
    const uint64_t days = DMGetStoreHost().GetHistoryMultiDays();
    const bool derivedMinute = bIsMinuteHistoryType(type) && type != m_type;
    const uint64_t perDay = derivedMinute ? static_cast<uint64_t>(std::max(0, bars_per_day(type))) : 0;
    const uint64_t basePerDay = derivedMinute ? static_cast<uint64_t>(std::max(0, bars_per_day(m_type))) : 0;
    DMRESULT result = DM_OK;
    if (request) {
        uint64_t wanted = count;
        // Quarters and years are built from the monthly series, so count is not converted and a
        // flat, large number of months is asked for.
        if (type == 'S' || type == 'Y') {
            wanted = 1000000;
        } else {
            if (type == 'U') {
                wanted = uint64_t{count} * days;
            } else if (derivedMinute && perDay > 0) {
                // Rounded up to whole days: 10 bars at 8 a day, with 48 stored bars a day, need 2
                // * 48 = 96 stored bars, which the minimum below lifts to 200.
                wanted = basePerDay * ((count + perDay - 1) / perDay);
            }
            wanted = std::max<uint64_t>(wanted, 200);
        }
        result = dmReqHistoryByCount(static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX)));
    }
    const uint64_t known = GetKnownCount();
    uint64_t available = known;
    if (type == 'S') {
        available = m_quarter.count;
    } else if (type == 'Y') {
        available = m_year.count;
    } else if (type == 'U') {
        // Rounded up, because an unfinished last bar counts too: 252 daily bars in fives give 51.
        available = days != 0 ? (known + days - 1) / days : 0;
    } else if (derivedMinute) {
        // Only whole days count: 100 stored bars at 48 a day, with 8 derived bars a day, give 16.
        available = basePerDay > 0 ? perDay * (known / basePerDay) : 0;
    }
    count = static_cast<unsigned>(std::min<uint64_t>(available, UINT32_MAX));
    return result;
}

void CDMHistoryObject::v_copy_bars(qvb::rsfile& file, uint64_t start, uint64_t length, qvb::recordset& out) const {
    const uint64_t held = file.get_reccount();
    // Clamped to what the file holds, so callers may pass a start or a length beyond it; out then
    // has the layout but fewer bars, or none.
    const uint64_t n = start >= held ? 0 : std::min(length, held - start);
    out = layout().CreateRecordSet(static_cast<unsigned>(n));
    out.set_reccount(static_cast<unsigned>(n));
    if (n > 0) {
        xtl_CopyRecordSet(out, 0, file, static_cast<int>(start), static_cast<int>(n), digits());
    }
}

DMRESULT CDMHistoryObject::dmGetHistoryByPos(history_t type, unsigned pos, unsigned count, qvb::recordset& out,
                                             std::vector<XdrData>& xdr, const CDividenMode& mode, bool request) {
    out = qvb::recordset();
    xdr.clear();
    const int64_t days = DMGetStoreHost().GetHistoryMultiDays();
    const bool derivedMinute = bIsMinuteHistoryType(type) && type != m_type;
    const int64_t known = GetKnownCount();
    const int64_t local = m_local.count;
    // s and m become the window in stored bars, counted from the oldest bar of the known series.
    // known and local are taken before the request, so the whole call works with one set of
    // positions.
    int64_t s = pos;
    int64_t m = count;
    if (type == 'S' || type == 'Y') {
        // Which months make up the bar at a given position shows only after combining, so
        // everything known is read and the window is cut from the finished bars at the end.
        s = 0;
        m = known;
    } else if (type == 'U') {
        s = int64_t{pos} * days;
        m = int64_t{count} * days;
    } else if (derivedMinute) {
        uint64_t from = 0;
        uint64_t to = 0;
        if (b_convert_minute_pos(type, pos, from) && b_convert_minute_pos(type, uint64_t{pos} + count, to)) {
            s = static_cast<int64_t>(from);
            m = static_cast<int64_t>(to - from);
        }
    }
    if (s >= known) {
        s = known;
        m = 0;
    } else if (s + m > known) {
        m = known - s;
    }
    DMRESULT result = DM_OK;
    if (request) {
        // known - s reaches from the window's first bar to the newest one, not just over the
        // window's length.
        const int64_t wanted = type == 'S' || type == 'Y' ? 1000000 : std::max<int64_t>(known - s, 200);
        result = dmReqHistoryByCount(static_cast<uint32_t>(wanted));
    }
    // The local file holds the last `local` bars of the server's series: a gap lies before it.
    const int64_t gap = known - local;
    int64_t start = s - gap;
    int64_t length = m;
    // With known 1000 and local 800 the gap is 200: a window of 100 bars from 150 has 50 of them
    // before the file, so 50 are read from file position 0. A window that ends before the file
    // begins reads nothing.
    if (s + m < gap) {
        start = 0;
        length = 0;
    } else if (s < gap) {
        if (type == 'U' && days > 0) {
            // A multi-day bar that starts in the gap is dropped whole, which keeps the grouping in
            // vCombineBars aligned. With days 5, gap 203, s 150 and m 100, k is 5 * 11 = 55:
            // reading starts at file position 2, series position 205, and takes 45 bars.
            const int64_t k = days * ((gap - s + days - 1) / days);
            start = k < m ? k - (gap - s) : 0;
            length = k < m ? m - k : 0;
        } else {
            start = 0;
            length = m - (gap - s);
        }
    }
    qvb::rsfile file(true, false, false);
    if (m_damaged || open_file(file) != OpenFailure::kNone) {
        // An unusable file is not reported as an error: the caller gets an empty set with the
        // layout, and result speaks only for the request.
        out = layout().CreateRecordSet(0);
        return result;
    }
    if (derivedMinute && history_reads_to_end(m_owner->GetMarket()->GetServiceID())) {
        length = local - start;
    }
    v_copy_bars(file, static_cast<uint64_t>(std::max<int64_t>(start, 0)),
                static_cast<uint64_t>(std::max<int64_t>(length, 0)), out);
    file.close();
    // Prices are adjusted on the stored bars before combining: a combined bar can span an
    // ex-rights date, and its parts then need different treatment.
    vApplyDividendMode(out, xdr, mode);
    if (type != m_type) {
        vCombineBars(out, type);
        if (type == 'S' || type == 'Y') {
            xtl_ClipRecordSetByPos(out, pos, count);
        }
    }
    return result;
}

DMRESULT CDMHistoryObject::dmGetHistoryByDate(history_t type, const qvb::xdate& from, const qvb::xdate& to,
                                              qvb::recordset& out, std::vector<XdrData>& xdr,
                                              const CDividenMode& mode, bool request) {
    out = qvb::recordset();
    xdr.clear();
    DMRESULT result = DM_OK;
    if (request) {
        result = type == 'S' || type == 'U' || type == 'Y' ? dmReqHistoryByCount(1000000) : dmReqHistoryByDate(from);
    }
    qvb::rsfile file(true, false, false);
    // Unlike the read by position, finding nothing leaves out as a default record set without the
    // layout.
    if (m_damaged || open_file(file) != OpenFailure::kNone || file.get_reccount() == 0) {
        return result;
    }
    qvb::xdate lo = from;
    qvb::xdate hi = to;
    // Widened to whole periods, so that the first and last quarter or year are combined from all
    // their months in the file.
    if (type == 'S' || type == 'Y') {
        lo = GetPeriodBeginDate(type, from);
        hi = GetPeriodEndDate(type, to);
    }
    const int held = static_cast<int>(file.get_reccount());
    const CBSearchDateForRSFile first(&file, lo, 144);
    const CBSearchDateForRSFile last(&file, hi, 144);
    int64_t a = xtl_BSearch(false, true, &first);
    int64_t b = xtl_BSearch(true, true, &last);
    if (b < a || a >= held) {
        return result;
    }
    if (type == 'U') {
        const int64_t days = DMGetStoreHost().GetHistoryMultiDays();
        if (days <= 0) {
            return result;
        }
        const int64_t e = static_cast<int64_t>(GetKnownCount()) - held;
        auto floor_div = [](int64_t x, int64_t y) { return x >= 0 ? x / y : -((-x + y - 1) / y); };
        // Rounding is done on series positions, not file positions. With known 1003 and held 800,
        // e is 203; for 5-day bars a = 10 and b = 20 become 7 and 21, series positions 210 to 224,
        // three full bars.
        a = days * floor_div(e + a, days) - e;
        b = days * (floor_div(e + b, days) + 1) - e - 1;
        if (a < 0) {
            // The multi-day bar begins before the file: with the same numbers a = 1 rounds to -3
            // and is moved to 2, the first bar the file holds from its start. An unfinished last
            // bar is kept, with b cut to the file's end.
            a += days;
        }
        if (b >= held) {
            b = held - 1;
        }
        if (b < a) {
            return result;
        }
    }
    v_copy_bars(file, static_cast<uint64_t>(a), static_cast<uint64_t>(b - a + 1), out);
    file.close();
    vApplyDividendMode(out, xdr, mode);
    if (type != m_type) {
        vCombineBars(out, type);
    }
    return result;
}

void CDMHistoryObject::vApplyDividendMode(qvb::recordset& bars, std::vector<XdrData>& xdr,
                                          const CDividenMode& mode) const {
    xdr.clear();
    CDMMarket* market = m_owner->GetMarket();
    const std::string& id = m_owner->GetSymbolID();
    if (mode.mode == 1 || mode.mode == 2) {
        if (m_local.count == 0) {
            return;
        }
        if (mode.mode == 1) {
            // The events are taken from the start of the local file, not of the window read, so
            // the list does not depend on which window was asked for.
            market->dmGetDividenDataByDate(xdr, id, m_local.first, mode.fixedDate);
            XdrPriceForward(bars, xdr, digits());
        } else {
            const qvb::xdate from = std::max(m_local.first, mode.fixedDate);
            market->dmGetDividenDataByDate(xdr, id, from, qvb::xdate());
            XdrPriceBackward(bars, xdr, digits());
        }
        return;
    }
    // Other modes adjust only bars stored as weeks or months, which includes the quarters and
    // years made from them. The events go into a local list, so the caller's xdr stays empty.
    if (m_type == 'W' || m_type == 'M') {
        std::vector<XdrData> all;
        market->dmGetDividenDataByDate(all, id, qvb::xdate(), qvb::xdate());
        if (!all.empty()) {
            XdrRestoreBars(bars, all, digits());
        }
    }
}

void CDMHistoryObject::vCombineBars(qvb::recordset& bars, history_t type) const {
    if (bars.get_fieldcount() == 0 || bars.get_reccount() == 0) {
        return;
    }
    const qvb::fieldinfo* date = bars.get_fieldinfobyitem(144);
    if (type == 'S' || type == 'Y') {
        qvb::xdate prev;
        // Relies on the records being visited once each in ascending order, since prev carries the
        // last date from one call to the next.
        CombineBarsWhere(bars, digits(), [&](unsigned i, const uint8_t* rec) {
            qvb::xdate d;
            if (date != nullptr) {
                CItemReader(rec + date->offset, date->type, date->length, 0).Read(d);
            }
            const bool starts = i == 0 || !IsSamePeriod(type, prev, d);
            prev = d;
            return starts;
        });
    } else if (type == 'U') {
        const unsigned days = DMGetStoreHost().GetHistoryMultiDays();
        if (days > 1) {
            // Groups by position alone, so the first bar must open a multi-day bar; both readers
            // align their start for this.
            CombineBarsWhere(bars, digits(), [days](unsigned i, const uint8_t*) { return i % days == 0; });
        }
    } else if (bIsMinuteHistoryType(type)) {
        history_t base = 0;
        int multiplier = 0;
        if (bGetRealHistoryType(type, base, multiplier)) {
            CombineMinuteBars(bars, multiplier, digits());
        }
    }
}

DMRESULT CDMHistoryObject::dmDeleteHistoryDataByDateToEnd(history_t type, const qvb::xdate& date) {
    vOnConnectChanged();
    qvb::rsfile file(false, false, false);
    const OpenFailure failure = open_file(file);
    if (failure == OpenFailure::kBusy) {
        return DM_FILE_OPEN_FAILED;
    }
    // A missing, damaged or empty file has nothing left to cut, which counts as success; a busy
    // one is reported, because its bars have not been removed.
    if (failure != OpenFailure::kNone || file.get_reccount() == 0) {
        return DM_OK;
    }
    const qvb::xdate from = type == 'S' || type == 'Y' ? GetPeriodBeginDate(type, date) : date;
    const int64_t held = file.get_reccount();
    const CBSearchDateForRSFile first(&file, from, 144);
    int64_t a = xtl_BSearch(false, true, &first);
    if (a >= held) {
        return DM_OK;
    }
    if (type == 'U') {
        const int64_t days = DMGetStoreHost().GetHistoryMultiDays();
        if (days <= 0) {
            return DM_OK;
        }
        const int64_t known = GetKnownCount();
        const int64_t x = known + a - held;
        // Same rounding as in the read by date: known 1003, held 800, days 5 and a = 10 give x =
        // 213 and a = 210 + 800 - 1003 = 7, so the multi-day bar holding the date goes whole. A
        // negative result moves on to the first bar the file holds from its start, and the few
        // records before it stay.
        a = days * (x >= 0 ? x / days : -((-x + days - 1) / days)) + held - known;
        if (a < 0) {
            a += days;
        }
        if (a > held - 1) {
            return DM_OK;
        }
    }
    // a is the number of records kept: 7 leaves records 0 to 6, and 0 empties the file.
    if (!file.truncate(static_cast<unsigned>(a))) {
        return DM_FILE_IO_FAILED;
    }
    file.close();
    dmLoadLocalRange();
    // Offline the file is the whole series: the range taken before the cut would leave a gap of
    // the cut bars before the file and shift every position read.
    if (!DMGetStoreHost().bIsConnected()) {
        m_server = m_local;
    }
    return DM_OK;
}

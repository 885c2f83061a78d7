// Period letters, calendar periods and the merging of base bars into longer bars, shared by the
// history, minute and TMK stores.
#include "feed/stores/dm_history_type.h"

#include <algorithm>
#include <vector>

#include "base/item_rw.h"
#include "base/price.h"

// Splits an asked period into the stored period to read and the number of its bars per result bar;
// '6' is 12 bars of '5'. The outputs are set only when true is returned.
bool bGetRealHistoryType(history_t type, history_t& base, int& multiplier) {
    switch (type) {
        case '1':
        case '5':
        case 'D':
        case 'W':
        case 'M':
            base = type;
            multiplier = 1;
            return true;
        case 'F':
            base = '5';
            multiplier = 3;
            return true;
        case '3':
            base = '5';
            multiplier = 6;
            return true;
        case '6':
            base = '5';
            multiplier = 12;
            return true;
        case 'S':
            base = 'M';
            multiplier = 3;
            return true;
        case 'Y':
            base = 'M';
            multiplier = 12;
            return true;
        case 'U': {
            const int days = DMGetStoreHost().GetHistoryMultiDays();
            // Zero means that no length is set, so the period cannot be built; a multiplier of 0
            // must not reach the grouping code.
            if (days == 0) {
                return false;
            }
            base = 'D';
            multiplier = days;
            return true;
        }
        case 'V': {
            const int minutes = DMGetStoreHost().GetHistoryMultiMins();
            if (minutes == 0) {
                return false;
            }
            // Lengths divisible by 5 use the '5' bars, which means fewer records to read: 15
            // minutes become 3 bars of '5', while 7 minutes need 7 bars of '1'.
            base = minutes % 5 == 0 ? '5' : '1';
            multiplier = minutes % 5 == 0 ? minutes / 5 : minutes;
            return true;
        }
        default:
            return false;
    }
}

namespace {

// First and last month of the calendar period holding `month`.
bool history_period_months(history_t type, uint8_t month, uint8_t& first, uint8_t& last) {
    switch (type) {
        case 'M':
            first = last = month;
            return true;
        case 'S':
            // Integer division finds the quarter. Month 5 gives 4 / 3 * 3 + 1 = 4 and, in the next
            // line, 7 / 3 * 3 = 6, so April to June.
            first = static_cast<uint8_t>((month - 1) / 3 * 3 + 1);
            last = static_cast<uint8_t>((month + 2) / 3 * 3);
            return true;
        case 'Y':
            first = 1;
            last = 12;
            return true;
        default:
            return false;
    }
}

// Moves a date by whole days; the date unchanged when it has no day number.
qvb::xdate history_week_edge(const qvb::xdate& date, bool end) {
    int day = 0;
    if (!qvb::xdate::Jul_fromDate(day, date)) {
        return date;
    }
    const int weekday = qvb::xdate::Jul_getWeekDay(day);
    qvb::xdate out;
    // The weekday is the distance from the start of the week. Day number 1000 with weekday 3 gives
    // 997 as the start and 1003 as the end, whether or not these are trading days.
    qvb::xdate::Jul_toDate(end ? day + 6 - weekday : day - weekday, out);
    return out;
}

}  // namespace

// Periods other than 'W', 'M', 'S' and 'Y' have no calendar edges, and the date comes back
// unchanged, as it does for a month outside 1 to 12.
qvb::xdate GetPeriodBeginDate(history_t type, const qvb::xdate& date) {
    if (type == 'W') {
        return history_week_edge(date, false);
    }
    uint8_t first = 0;
    uint8_t last = 0;
    if (!history_period_months(type, date.get_month(), first, last) || date.get_month() < 1 ||
        date.get_month() > 12) {
        return date;
    }
    return qvb::xdate(date.get_year(), first, 1);
}

qvb::xdate GetPeriodEndDate(history_t type, const qvb::xdate& date) {
    if (type == 'W') {
        return history_week_edge(date, true);
    }
    uint8_t first = 0;
    uint8_t last = 0;
    if (!history_period_months(type, date.get_month(), first, last) || date.get_month() < 1 ||
        date.get_month() > 12) {
        return date;
    }
    // The last day depends on the year as well: a date in February 2024 gives 29 February for 'M',
    // and 31 March for 'S'.
    return qvb::xdate(date.get_year(), last, qvb::xdate::maxdayofmonth(date.get_year(), last));
}

bool IsSamePeriod(history_t type, const qvb::xdate& a, const qvb::xdate& b) {
    switch (type) {
        case 'W': {
            int da = 0;
            // A date that cannot be turned into a day number belongs to no week, so the answer is
            // false even if both dates are equal.
            int db = 0;
            return qvb::xdate::Jul_fromDate(da, a) && qvb::xdate::Jul_fromDate(db, b) &&
                   qvb::xdate::Jul_getWeek(da) == qvb::xdate::Jul_getWeek(db);
        }
        case 'M':
            return a.get_year() == b.get_year() && a.get_month() == b.get_month();
        case 'S':
            // The quarter index runs from 0 to 3: March gives 2 / 3 = 0 and April 3 / 3 = 1. The
            // year is compared too, or the same quarter of two years would match.
            return a.get_year() == b.get_year() && (a.get_month() - 1) / 3 == (b.get_month() - 1) / 3;
        case 'Y':
            return a.get_year() == b.get_year();
        // Day and minute periods are not calendar groups here, so even two equal dates give false.
        default:
            return false;
    }
}

// Folds the later bar `next` into `current`; both must have the field layout of `layout`, and bars
// must come in time order. Items 126 and 32774 stay from the first bar, 130 takes the larger
// value, 131 the smaller, 401 and 420 are summed, and the rest come from the later bar. Bars with
// 130/131 of 105/99 and 107/101 give 107/99.
void MergeBar(const qvb::recordset& layout, uint8_t* current, const uint8_t* next, uint8_t digits) {
    const int fields = layout.get_fieldcount();
    for (int i = 0; i < fields; ++i) {
        const qvb::fieldinfo& f = *layout.get_fieldinfo(i);
        uint8_t* cur = current + f.offset;
        const uint8_t* nxt = next + f.offset;
        switch (f.itemno) {
            case 126:
            case 32774:
                break;
            case 130:
            case 131: {
                qvb::tagSPRICE a = 0;
                qvb::tagSPRICE b = 0;
                CItemReader(cur, f.type, f.length, digits).Read(a);
                CItemReader(nxt, f.type, f.length, digits).Read(b);
                CItemWriter(cur, f.type, f.length, digits).Write(f.itemno == 130 ? std::max(a, b) : std::min(a, b));
                break;
            }
            case 401:
            case 420: {
                float a = 0;
                float b = 0;
                CItemReader(cur, f.type, f.length, digits).Read(a);
                CItemReader(nxt, f.type, f.length, digits).Read(b);
                CItemWriter(cur, f.type, f.length, digits).Write(a + b);
                break;
            }
            default:
                // The bytes can be copied as they are because both records store the field with
                // the same type and length. Item 144 comes this way, so a merged bar carries the
                // date of its last part.
                std::copy(nxt, nxt + f.length, cur);
                break;
        }
    }
}

// Groups are counted from the first bar of each day, so none spans two days. With multiplier 3, a
// day of 50 bars gives 17, the last made of two, and the next day starts afresh.
void CombineMinuteBars(qvb::recordset& set, int multiplier, uint8_t digits) {
    if (multiplier < 2 || set.get_fieldcount() == 0) {
        return;
    }
    const qvb::fieldinfo* dateField = set.get_fieldinfobyitem(144);
    // A date field reaching past the end of the record is treated as absent, so it is not read;
    // the groups are then counted over the whole set.
    if (dateField != nullptr && !F_FieldFitsRecord(*dateField, set.get_recsize())) {
        dateField = nullptr;
    }
    unsigned dayStart = 0;
    qvb::xdate day;
    CombineBarsWhere(set, digits, [&](unsigned i, const uint8_t* rec) {
        if (dateField != nullptr) {
            qvb::xdate d;
            CItemReader(rec + dateField->offset, dateField->type, dateField->length, digits).Read(d);
            if (i == 0 || d != day) {
                day = d;
                dayStart = i;
            }
        }
        return (i - dayStart) % static_cast<unsigned>(multiplier) == 0;
    });
}

// Works in place and shrinks the set. Seven records with starts at 0, 3 and 6 end as three bars,
// the first written to position 0 when record 3 is reached.
void CombineBarsWhere(qvb::recordset& set, uint8_t digits,
                      const std::function<bool(unsigned, const uint8_t*)>& startsBar) {
    const unsigned count = set.get_reccount();
    if (count == 0 || set.get_fieldcount() == 0) {
        return;
    }
    // The bar being built is kept apart: records are written back only at or below positions
    // already read, so the walk never reads a record it has overwritten.
    const uint16_t size = set.get_recsize();
    std::vector<uint8_t> bar(size);
    unsigned bars = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* rec = set.get_record(static_cast<int>(i));
        // Asked for record 0 too, although that one always starts a bar: the test in
        // CombineMinuteBars remembers the day between calls and must see the records in order.
        const bool starts = startsBar(i, rec);
        if (i == 0 || starts) {
            if (i != 0) {
                set.set_record(static_cast<int>(bars++), bar.data());
            }
            std::copy(rec, rec + size, bar.begin());
        } else {
            MergeBar(set, bar.data(), rec, digits);
        }
    }
    // A bar is written when the next one starts, so the last, which has none after it, is written
    // here.
    set.set_record(static_cast<int>(bars++), bar.data());
    set.set_reccount(bars);
}

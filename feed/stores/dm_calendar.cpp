// The trading calendar: holiday file reading, trade-day tests and the walks over trade days.
#include "feed/stores/dm_calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/folders.h"
#include "base/fstr.h"
#include "platform/sys/path.h"

namespace {

// Day number (from 1970-01-01) of 1601-01-01, the calendar's day 0.
constexpr int kDaysFrom1601To1970 = 134774;

// Lets unique_ptr own the FILE, so bLoadHolidayFile closes it on every way out. A failed open
// stays null, and unique_ptr does not call its deleter for null.
struct CalendarFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

bool iequals(const std::string& a, const char* b) {
    return qvb::fstr_lower(a) == b;
}

// The line without its line end: a CR before the LF (or a lone trailing CR) never reaches a value.
std::string strip_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// A whole decimal YYYYMMDD that is a real date, or the empty date.
qvb::xdate parse_date(const std::string& text) {
    qvb::xdate date;
    if (!date.set_date(text) || !date.isvalid()) {
        return {};
    }
    return date;
}

}  // namespace

// Reads no file. Until bLoadHolidayFile has run the weekend list is empty, so the walks stop on
// plain Saturdays and Sundays too.
CDMCalendar::CDMCalendar(int service_id) : m_serviceId(service_id) {}

// 1970-01-01 gives 0 + 134774, and bIsWeekend turns that into 134774 % 7 + 1 = 4, a Thursday.
// Since 0 is also the failure answer, 1601-01-01 itself is treated as no date by the callers, and
// seek_trade_day ends its walk there.
int CDMCalendar::GetDayNumber(const qvb::xdate& date) {
    if (!date.isvalid() || date.get_year() < 1601) {
        return 0;
    }
    int day = 0;
    if (!qvb::xdate::Jul_fromDate(day, date)) {
        return 0;
    }
    return day + kDaysFrom1601To1970;
}

qvb::xdate CDMCalendar::GetDateByDayNumber(int day_number) {
    qvb::xdate date;
    qvb::xdate::Jul_toDate(day_number - kDaysFrom1601To1970, date);
    return date;
}

bool CDMCalendar::bLoadHolidayFile() {
    // The readers only append, so without this a reload would keep days that have gone from the
    // file. m_firstDay is left alone, and read_line fills it only while it is empty.
    m_holidays.clear();
    m_weekendDays.clear();
    m_weekendTradeDays.clear();

    const std::string name = qvb::fstr_format("HOLIDAY_%02X.TXT", m_serviceId & 0xFF);
    const std::string path =
        qvp::ResolvePath(qvCombinePath(qvGetSysPath(static_cast<unsigned char>(m_serviceId)), name));
    std::unique_ptr<FILE, CalendarFileCloser> file(path.empty() ? nullptr : std::fopen(qvp::OsName(path).c_str(), "r"));
    if (!file) {
        m_weekendDays = {6, 7};
        return false;
    }
    Section section = Section::kNone;
    bool weekend_given = false;
    std::string line;
    while (qvb::fstr_fgets(file.get(), line)) {
        read_line(strip_line_end(line), section, weekend_given);
    }
    // The flag is set by the [weekend] heading, not by its values: a section without a usable
    // number means a market with no weekend, and Saturday and Sunday come in only when the heading
    // is absent.
    if (!weekend_given) {
        m_weekendDays = {6, 7};
    }
    std::sort(m_weekendTradeDays.begin(), m_weekendTradeDays.end());
    merge_holidays();
    return true;
}

void CDMCalendar::read_line(const std::string& raw, Section& section, bool& weekend_given) {
    if (!raw.empty() && raw[0] == ';') {
        return;
    }
    const std::string line = qvb::fstr_trim(raw);
    if (line.empty()) {
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        const std::string inner = line.substr(1, line.size() - 2);
        // Reset before the names are compared, so lines under an unknown heading are skipped
        // instead of landing in the section before it.
        section = Section::kNone;
        if (iequals(inner, "firstday")) {
            section = Section::kFirstDay;
        } else if (iequals(inner, "weekend")) {
            section = Section::kWeekend;
            weekend_given = true;
        } else if (iequals(inner, "weekend-tradeday")) {
            section = Section::kWeekendTradeDay;
        } else if (iequals(inner, "holidays")) {
            section = Section::kHolidays;
        }
        return;
    }
    switch (section) {
        case Section::kNone:
            break;
        case Section::kFirstDay:
            // The first date that parses wins, for later lines and later loads alike; an
            // unreadable line leaves the date empty and the next line gets its turn.
            if (m_firstDay.isempty()) {
                m_firstDay = parse_date(line);
            }
            break;
        case Section::kWeekend:
            read_weekend(line);
            break;
        case Section::kWeekendTradeDay:
            if (const qvb::xdate date = parse_date(line); !date.isempty()) {
                m_weekendTradeDays.push_back(date);
            }
            break;
        case Section::kHolidays:
            read_holiday(line);
            break;
    }
}

// "weekend=d1,d2,...": weekday numbers 1..7, each kept once, in file order.
void CDMCalendar::read_weekend(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || !iequals(line.substr(0, eq), "weekend")) {
        return;
    }
    size_t pos = eq + 1;
    while (pos <= line.size()) {
        size_t comma = line.find(',', pos);
        if (comma == std::string::npos) {
            // The last value has no comma, so the line's end stands in for one. In "weekend=6,7"
            // the cuts fall at 9 and 11; pos then becomes 12, past the size of 11, and the loop
            // ends.
            comma = line.size();
        }
        const std::string value = line.substr(pos, comma - pos);
        const auto day = static_cast<uint8_t>(std::strtol(value.c_str(), nullptr, 10));
        if (day >= 1 && day <= 7 &&
            std::find(m_weekendDays.begin(), m_weekendDays.end(), day) == m_weekendDays.end()) {
            m_weekendDays.push_back(day);
        }
        pos = comma + 1;
    }
}

// "YYYYMMDD-YYYYMMDD", both ends inclusive; a blank around the '-' makes the line unreadable.
void CDMCalendar::read_holiday(const std::string& line) {
    const size_t dash = line.find('-');
    if (dash == std::string::npos) {
        return;
    }
    const std::string from_text = line.substr(0, dash);
    const std::string to_text = line.substr(dash + 1);
    // The cut is at the first '-', so a dashed date such as 2024-02-10 leaves four characters in
    // front and is dropped here. A single day off has to be written as a range with the same date
    // twice.
    if (from_text.size() != 8 || to_text.size() != 8) {
        return;
    }
    const qvb::xdate from = parse_date(from_text);
    const qvb::xdate to = parse_date(to_text);
    if (!from.isempty() && !to.isempty()) {
        m_holidays.emplace_back(from, to);
    }
}

// Sorted by from-date and overlapping ranges joined, so the nearest range starting on or before
// a date is the only one that can hold it.
void CDMCalendar::merge_holidays() {
    std::sort(m_holidays.begin(), m_holidays.end());
    std::vector<std::pair<qvb::xdate, qvb::xdate>> merged;
    for (const auto& range : m_holidays) {
        if (!merged.empty() && range.first <= merged.back().second) {
            // The later end is kept because a range may lie inside the one before: 1 to 10 May
            // followed by 3 to 4 May must still end on the 10th. Ranges that only follow each
            // other day by day stay separate, which the lookup handles.
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    m_holidays = std::move(merged);
}

bool CDMCalendar::bIsWeekend(int day_number) const {
    const auto weekday = static_cast<uint8_t>(day_number % 7 + 1);
    return std::find(m_weekendDays.begin(), m_weekendDays.end(), weekday) != m_weekendDays.end();
}

bool CDMCalendar::bIsHoliday(const qvb::xdate& date) const {
    if (m_holidays.empty()) {
        return false;
    }
    auto it = std::lower_bound(m_holidays.begin(), m_holidays.end(), date,
                               [](const auto& range, const qvb::xdate& d) { return range.first < d; });
    // lower_bound gives the first range starting on or after the date; unless it starts on that
    // very day, the candidate is the range before. With none before, the first range stays, and
    // its later start fails the test below. The list is not empty here, so end() can be stepped
    // back from.
    if (it == m_holidays.end() || it->first != date) {
        if (it != m_holidays.begin()) {
            --it;
        }
    }
    return it->first <= date && date <= it->second;
}

bool CDMCalendar::bIsWeekendTradeDay(const qvb::xdate& date) const {
    return std::binary_search(m_weekendTradeDays.begin(), m_weekendTradeDays.end(), date);
}

bool CDMCalendar::bIsTradeDay(const qvb::xdate& date) const {
    const int day = GetDayNumber(date);
    // A holiday wins over the weekend trade day list: a date in both is closed.
    if (day == 0 || bIsHoliday(date)) {
        return false;
    }
    return !bIsWeekend(day) || bIsWeekendTradeDay(date);
}

bool CDMCalendar::before_first_day(int day) const {
    return GetDateByDayNumber(day) < m_firstDay;
}

bool CDMCalendar::seek_trade_day(int& day, int step) const {
    // The starting day is tested first and day is moved in place, so a caller going on from a
    // found trade day must step off it before calling again.
    for (int searched = 0; searched < kMaxSearchDays; ++searched, day += step) {
        if (day <= 0) {
            return false;
        }
        if (bIsTradeDay(GetDateByDayNumber(day))) {
            return true;
        }
    }
    return false;
}

bool CDMCalendar::bGetNextTradeDay(int n, const qvb::xdate& date, qvb::xdate& out) const {
    int day = GetDayNumber(date);
    if (day == 0 || date < m_firstDay) {
        return false;
    }
    // n = 0 walks backward. From a Saturday in an ordinary week, n = 1 lands on Monday and steps
    // to Tuesday; n = -1 lands on Friday and steps to Thursday.
    const int step = n > 0 ? 1 : -1;
    if (!seek_trade_day(day, step)) {
        return false;
    }
    out = GetDateByDayNumber(day);
    // Negated as unsigned because -n would overflow for the smallest int.
    const unsigned count = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    for (unsigned i = 0; i < count; ++i) {
        day += step;
        if (n <= 0 && before_first_day(day)) {
            return false;
        }
        if (!seek_trade_day(day, step)) {
            return false;
        }
        // Overwritten at each step, so after a false answer out may hold a day short of the nth.
        out = GetDateByDayNumber(day);
    }
    return true;
}

bool CDMCalendar::bGetTradeDays(std::vector<qvb::xdate>& out, unsigned n, bool backward,
                                const qvb::xdate& date) const {
    out.clear();
    int day = GetDayNumber(date);
    if (day == 0 || date < m_firstDay) {
        return false;
    }
    const int step = backward ? -1 : 1;
    if (!seek_trade_day(day, step)) {
        return false;
    }
    out.push_back(GetDateByDayNumber(day));
    // One day is already in, so n = 0 still answers one. When a later search gives up, the days
    // found so far stay in out although the answer is false.
    while (out.size() < n) {
        day += step;
        if (backward && before_first_day(day)) {
            return true;
        }
        if (!seek_trade_day(day, step)) {
            return false;
        }
        out.push_back(GetDateByDayNumber(day));
    }
    return true;
}

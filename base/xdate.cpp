// Date and time arithmetic; pure functions apart from the local clock readings.
#include "base/xdate.h"

#include <cstdlib>

#include "base/fstr.h"
#include "platform/sys/wall_time.h"

namespace qvb {

namespace {

// strtoul in base 10 over the whole text; anything left over makes it 0 and false.
bool parse_number(const std::string& text, uint32_t& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    unsigned long n = std::strtoul(begin, &end, 10);
    // Comparing with the text's full size also refuses a zero byte in the middle, where strtoul
    // stops. Empty text passes with 0, since begin and end are then the same.
    if (end != begin + text.size()) {
        value = 0;
        return false;
    }
    // unsigned long is 64 bits here; saturate as a 32-bit strtoul does.
    value = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    return true;
}

xdate date_of(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0: 124, 0 and 5 become 20240105.
    return xdate(static_cast<uint32_t>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday));
}

xtime time_of(const std::tm& t) {
    return xtime(static_cast<uint32_t>(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec));
}

// Quotient and remainder rounded toward minus infinity, so days before 1970 group right.
int64_t floor_div(int64_t a, int64_t b) {
    // C++ division rounds toward zero, so one is taken off when there is a remainder and the signs
    // differ: -1 / 7 gives 0, corrected to -1, while -7 / 7 stays -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

void xdate::get_date(uint16_t& year, uint8_t& month, uint8_t& day) const {
    year = get_year();
    month = get_month();
    day = get_day();
}

void xdate::set_date(uint16_t year, uint8_t month, uint8_t day) {
    // The parts are not checked: month 13 is stored as given and only isvalid reports it.
    m_date = static_cast<uint32_t>(year) * 10000 + static_cast<uint32_t>(month) * 100 + day;
}

bool xdate::set_date(const std::string& text) {
    return parse_number(text, m_date);
}

std::string xdate::tostr() const {
    return fstr_format("%08u", m_date);
}

bool xdate::isvalid() const {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    get_date(year, month, day);
    // The year is compared at full width because get_year keeps only 16 bits: 675600101 has year
    // 67560, which would be cut to 2024 and look valid.
    if (m_date / 10000 < 1000 || m_date / 10000 > 9999 || month < 1 || month > 12) {
        return false;
    }
    return day >= 1 && day <= maxdayofmonth(year, month);
}

xdate xdate::get_currdate() {
    return date_of(qvp::LocalNow());
}

bool xdate::isleapyear(uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint8_t xdate::maxdayofmonth(uint16_t year, uint8_t month) {
    switch (month) {
        case 2:
            return isleapyear(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
    }
}

bool xdate::Jul_fromDate(int& day_number, const xdate& date) {
    int64_t year = date.get_date() / 10000;
    int64_t month = date.get_month();
    int64_t day = date.get_day();
    if (year < 1970 && !date.isvalid()) {
        return false;
    }
    // Months are counted from March as 0, with January and February as 10 and 11 of the previous
    // year, so the leap day comes last and does not shift other months.
    int64_t m = month > 2 ? month - 3 : month + 9;
    int64_t y = month > 2 ? year : year - 1;
    // The terms are the days before the month, in whole centuries and in the remaining years; the
    // constant makes 1970-01-01 day 0. For that date m is 10 and y is 1969: 306 + 693960 + 25202 +
    // 1 - 719469 = 0.
    int64_t n = (153 * m + 2) / 5 + (146097 * (y / 100)) / 4 + (1461 * (y % 100)) / 4 + day - 719469;
    day_number = static_cast<int>(n);
    return true;
}

void xdate::Jul_toDate(const int& day_number, xdate& date) {
    // Undoes Jul_fromDate in quarter days: four times the day number with its offset restored,
    // less one. Day 0 gives c = 19, t = 102032, y = 69, u = 1535 and m = 10, hence day 1, month 1,
    // year 1970.
    int64_t d4 = 4 * static_cast<int64_t>(day_number) + 2877875;
    int64_t c = d4 / 146097;
    // Dividing and multiplying by 4 is not a no-op: it drops the remainder, leaving whole days.
    int64_t t = ((d4 - 146097 * c) / 4) * 4;
    int64_t y = (t + 3) / 1461;
    int64_t u = ((t - 1461 * y + 7) / 4) * 5;
    int64_t m = (u - 3) / 153;
    int64_t day = ((u - 3) % 153 + 5) / 5;
    int64_t month = m <= 9 ? m + 3 : m - 9;
    // Months 10 and 11 are January and February, which belong to the next calendar year.
    int64_t year = m <= 9 ? 100 * c + y : 100 * c + y + 1;
    date.set_date(static_cast<uint32_t>(year * 10000 + month * 100 + day));
}

uint8_t xdate::Jul_getWeekDay(const int& day_number) {
    // Day 0 was a Thursday, weekday 4. Widening first keeps the addition from overflowing near the
    // top of int.
    int64_t d = static_cast<int64_t>(day_number) + 4;
    return static_cast<uint8_t>(d - floor_div(d, 7) * 7);
}

int xdate::Jul_getWeek(const int& day_number) {
    return static_cast<int>(floor_div(static_cast<int64_t>(day_number) + 4, 7));
}

void xtime::get_time(uint8_t& hour, uint8_t& minute, uint8_t& second) const {
    hour = get_hour();
    minute = get_minute();
    second = get_second();
}

void xtime::set_time(uint8_t hour, uint8_t minute, uint8_t second) {
    m_time = static_cast<uint32_t>(hour) * 10000 + static_cast<uint32_t>(minute) * 100 + second;
}

bool xtime::set_time(const std::string& text) {
    // Refused text leaves 0, which is also midnight, so only the result tells the two apart.
    return parse_number(text, m_time);
}

std::string xtime::tostr() const {
    return fstr_format("%06u", m_time);
}

bool xtime::isvalid() const {
    // The hour is taken from the whole number because get_hour keeps 8 bits: 2560000 has hour 256,
    // which would be cut to 0.
    return m_time / 10000 <= 23 && get_minute() <= 59 && get_second() <= 59;
}

xtime xtime::get_currtime() {
    return time_of(qvp::LocalNow());
}

void xdatetime::set_datetime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                             uint8_t second) {
    m_date.set_date(year, month, day);
    m_time.set_time(hour, minute, second);
}

void xdatetime::clear() {
    m_date.clear();
    m_time.clear();
}

xdatetime xdatetime::get_curdatetime() {
    // Two readings around midnight could join the old date to the new day's time.
    std::tm now = qvp::LocalNow();
    return xdatetime(date_of(now), time_of(now));
}

}  // namespace qvb

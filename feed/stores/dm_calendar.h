// CDMCalendar: one market's trading calendar, read from HOLIDAY_%02X.TXT in the market's system
// folder when the market is initialised and only read afterwards, from any thread (no lock).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/xdate.h"

class CDMCalendar {
public:
    explicit CDMCalendar(int service_id);

    // (Re)loads the holiday file; the first day survives a reload. False when the file cannot be
    // opened: the weekend is then Saturday and Sunday and there are no holidays.
    bool bLoadHolidayFile();

    // day_number: days since 1601-01-01, as GetDayNumber answers.
    bool bIsWeekend(int day_number) const;
    bool bIsHoliday(const qvb::xdate& date) const;
    bool bIsWeekendTradeDay(const qvb::xdate& date) const;
    // Not a holiday, and not a weekend day unless listed as a weekend trade day. The first day
    // is not looked at.
    bool bIsTradeDay(const qvb::xdate& date) const;

    // n = 0: the nearest trade day on or before date; n > 0: the nth trade day after the nearest
    // one on or after it; n < 0: the |n|th before the nearest one on or before it. False for an
    // invalid date, a date before the first day, a backward step past the first day, or when no
    // trade day lies within kMaxSearchDays of where a search starts.
    bool bGetNextTradeDay(int n, const qvb::xdate& date, qvb::xdate& out) const;
    // Up to n trade days (at least one) from the nearest one in the walking direction, in
    // walking order. A backward walk stops early, still answering true, at the first day.
    bool bGetTradeDays(std::vector<qvb::xdate>& out, unsigned n, bool backward, const qvb::xdate& date) const;

    // Days since 1601-01-01 (a Monday); 0 for a date that is not a valid calendar date.
    static int GetDayNumber(const qvb::xdate& date);
    static qvb::xdate GetDateByDayNumber(int day_number);

    // A search for the next trade day gives up after ten years of days: a calendar whose weekend
    // covers the whole week, or whose holidays cover the future, has none to find.
    static constexpr int kMaxSearchDays = 3653;

    qvb::xdate first_day() const { return m_firstDay; }
    const std::vector<uint8_t>& weekend_days() const { return m_weekendDays; }
    const std::vector<std::pair<qvb::xdate, qvb::xdate>>& holidays() const { return m_holidays; }
    const std::vector<qvb::xdate>& weekend_trade_days() const { return m_weekendTradeDays; }

private:
    enum class Section { kNone, kFirstDay, kWeekend, kWeekendTradeDay, kHolidays };

    void read_line(const std::string& line, Section& section, bool& weekend_given);
    void read_weekend(const std::string& line);
    void read_holiday(const std::string& line);
    void merge_holidays();
    // From day number `day` (inclusive) by step to a trade day; false when none is found within
    // kMaxSearchDays or the walk leaves the day numbers.
    bool seek_trade_day(int& day, int step) const;
    bool before_first_day(int day) const;

    int m_serviceId;
    qvb::xdate m_firstDay;
    std::vector<std::pair<qvb::xdate, qvb::xdate>> m_holidays;  // sorted, disjoint after loading
    std::vector<uint8_t> m_weekendDays;                         // 1 Monday .. 7 Sunday
    std::vector<qvb::xdate> m_weekendTradeDays;                 // sorted after loading
};

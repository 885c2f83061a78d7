// Dates (YYYYMMDD), times of day (HHMMSS) and both side by side, held as the plain numbers
// that records and messages carry, with day numbers counted from 1970-01-01.
#pragma once

#include "base/core_export.h"

#include <cstdint>
#include <string>

namespace qvb {

class QV_CORE_API xdate {
public:
    xdate() = default;
    xdate(uint32_t yyyymmdd) : m_date(yyyymmdd) {}
    xdate(uint16_t year, uint8_t month, uint8_t day) { set_date(year, month, day); }
    explicit xdate(const std::string& text) { set_date(text); }

    uint32_t get_date() const { return m_date; }
    void get_date(uint16_t& year, uint8_t& month, uint8_t& day) const;
    uint16_t get_year() const { return static_cast<uint16_t>(m_date / 10000); }
    uint8_t get_month() const { return static_cast<uint8_t>(m_date / 100 % 100); }
    uint8_t get_day() const { return static_cast<uint8_t>(m_date % 100); }

    void set_date(uint32_t yyyymmdd) { m_date = yyyymmdd; }
    void set_date(uint16_t year, uint8_t month, uint8_t day);
    // A whole decimal number or nothing: trailing characters give 0 and false.
    bool set_date(const std::string& text);

    std::string tostr() const;
    bool isvalid() const;
    bool isempty() const { return m_date == 0; }
    void clear() { m_date = 0; }

    auto operator<=>(const xdate&) const = default;

    static xdate get_currdate();
    static bool isleapyear(uint16_t year);
    static uint8_t maxdayofmonth(uint16_t year, uint8_t month);
    // Day number of a date (1970-01-01 is day 0). Dates before 1970 must be valid; later
    // ones enter the formula unchecked, so 2024-02-30 gives the day of 2024-03-01.
    static bool Jul_fromDate(int& day_number, const xdate& date);
    static void Jul_toDate(const int& day_number, xdate& date);
    // 0 Sunday .. 6 Saturday.
    static uint8_t Jul_getWeekDay(const int& day_number);
    // Weeks run Sunday to Saturday, week 0 holding 1970-01-01.
    static int Jul_getWeek(const int& day_number);

private:
    uint32_t m_date = 0;
};

class QV_CORE_API xtime {
public:
    xtime() = default;
    xtime(uint32_t hhmmss) : m_time(hhmmss) {}
    xtime(uint8_t hour, uint8_t minute, uint8_t second) { set_time(hour, minute, second); }
    explicit xtime(const std::string& text) { set_time(text); }

    uint32_t get_time() const { return m_time; }
    void get_time(uint8_t& hour, uint8_t& minute, uint8_t& second) const;
    uint8_t get_hour() const { return static_cast<uint8_t>(m_time / 10000); }
    uint8_t get_minute() const { return static_cast<uint8_t>(m_time / 100 % 100); }
    uint8_t get_second() const { return static_cast<uint8_t>(m_time % 100); }

    void set_time(uint32_t hhmmss) { m_time = hhmmss; }
    void set_time(uint8_t hour, uint8_t minute, uint8_t second);
    bool set_time(const std::string& text);

    std::string tostr() const;
    bool isvalid() const;
    // Midnight is the same value as the empty time.
    bool isempty() const { return m_time == 0; }
    void clear() { m_time = 0; }

    auto operator<=>(const xtime&) const = default;

    static xtime get_currtime();

private:
    uint32_t m_time = 0;
};

class QV_CORE_API xdatetime {
public:
    xdatetime() = default;
    xdatetime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second)
        : m_date(year, month, day), m_time(hour, minute, second) {}
    xdatetime(const xdate& date, const xtime& time) : m_date(date), m_time(time) {}
    explicit xdatetime(const xdate& date) : m_date(date) {}

    xdate get_date() const { return m_date; }
    xtime get_time() const { return m_time; }
    uint16_t get_year() const { return m_date.get_year(); }
    uint8_t get_month() const { return m_date.get_month(); }
    uint8_t get_day() const { return m_date.get_day(); }
    uint8_t get_hour() const { return m_time.get_hour(); }
    uint8_t get_minute() const { return m_time.get_minute(); }
    uint8_t get_second() const { return m_time.get_second(); }

    void set_datetime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                      uint8_t second);
    void set_date(uint16_t year, uint8_t month, uint8_t day) { m_date.set_date(year, month, day); }
    void set_date(const xdate& date) { m_date = date; }
    void set_time(uint8_t hour, uint8_t minute, uint8_t second) { m_time.set_time(hour, minute, second); }
    void set_time(const xtime& time) { m_time = time; }
    void clear();

    bool isempty() const { return m_date.isempty() && m_time.isempty(); }
    bool isvalid() const { return m_date.isvalid() && m_time.isvalid(); }

    // Date first, the time only between equal dates.
    auto operator<=>(const xdatetime&) const = default;

    // Date and time from one reading of the clock.
    static xdatetime get_curdatetime();

private:
    xdate m_date;
    xtime m_time;
};

}  // namespace qvb

// The date and time picker: numbers, styles and records with the original platform's values.
// The value is edited field by field (keys, digits, wheel, spin arrows); a date that does not
// exist is refused, never stored.
#pragma once

#include <cstdint>

#include "platform/controls/controls.h"
#include "platform/sys/platform_export.h"

inline constexpr const char* WC_DATETIMEPICK = "SysDateTimePick32";

struct QV_PLATFORM_API SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

constexpr DWORD DTS_SHORTDATEFORMAT = 0x0, DTS_UPDOWN = 0x1, DTS_SHOWNONE = 0x2, DTS_LONGDATEFORMAT = 0x4,
                DTS_TIMEFORMAT = 0x9, DTS_APPCANPARSE = 0x10, DTS_RIGHTALIGN = 0x20;
constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1, DTM_SETSYSTEMTIME = DTM_FIRST + 2,
               DTM_GETRANGE = DTM_FIRST + 3, DTM_SETRANGE = DTM_FIRST + 4, DTM_SETFORMAT = DTM_FIRST + 5;
constexpr LRESULT GDT_ERROR = -1;
constexpr WPARAM GDT_VALID = 0, GDT_NONE = 1;
constexpr UINT GDTR_MIN = 0x1, GDTR_MAX = 0x2;
constexpr UINT DTN_FIRST2 = 0U - 753U;
constexpr UINT DTN_CLOSEUP = DTN_FIRST2, DTN_DROPDOWN = DTN_FIRST2 - 1, DTN_DATETIMECHANGE = DTN_FIRST2 - 6;

struct QV_PLATFORM_API NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags = 0;  // GDT_VALID or GDT_NONE
    SYSTEMTIME st;
};

namespace qvp {

// True for a date and time that exists in the Gregorian calendar (years 1601 to 9999).
QV_PLATFORM_API bool IsValidSystemTime(const SYSTEMTIME& st);

}  // namespace qvp

// The month calendar the picker drops down (null while it never dropped).
constexpr UINT DTM_GETMONTHCAL = DTM_FIRST + 8;

// The date and time picker: a value shown in a format of fields (year, month, day, hour, minute,
// second), edited by arrows, digits, the wheel or spin arrows, kept inside the allowed range and
// told to the parent with DTN_DATETIMECHANGE. With DTS_SHOWNONE a check box says whether there is
// a value at all. UI thread only.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/controls/common_controls_internal.h"
#include "platform/controls/control_base.h"
#include "platform/controls/date_time_picker.h"
#include "platform/controls/scroll_bar.h"
#include "platform/sys/wall_time.h"

namespace qvp::date_time_picker {

// Literal stands for fixed text between the fields. IsField rules it out, so the arrows, digits
// and clicks never make it the active part.
enum class Part { Year, Month, Day, Hour, Minute, Second, Literal };

// One run of the format: either a field of the value or a piece of fixed text. `literal` is used
// only for Part::Literal, and the other members only for fields.
struct Segment {
    Part part = Part::Literal;
    int width = 1;  // 1: no leading zero; 2 or 4: zero-padded
    // Affects only what SegmentText shows. The value, the stepping bounds and typed digits stay on
    // the 0 to 23 clock.
    bool twelve_hour = false;
    std::string literal;
};

// One per picker window, made and freed by ControlProcWithState. A notification can lead the
// parent to destroy the picker, and the state goes with it, which is why CloseUp and DropDown look
// it up again after sending or causing messages.
struct PickerState {
    // Kept while `none` is set, so ticking the box again brings back the former date and time.
    SYSTEMTIME value;
    bool none = false;  // DTS_SHOWNONE and unchecked
    // Each limit means something only while its bit is set in `range`; otherwise it may hold a
    // leftover.
    SYSTEMTIME low, high;
    UINT range = 0;  // GDTR_MIN | GDTR_MAX
    std::vector<Segment> segments;
    // Either the index of a field in `segments` or -1 when the format has no field.
    int active = -1;  // the segment being edited
    // Digits typed so far into the active field. Moving, stepping, clicking a field and gaining or
    // losing the focus all clear it, so the next digit starts a new number.
    std::string typed;
    HFONT font = nullptr;
    // The drop-down month calendar: shown month and the day the keys move.
    HWND calendar = nullptr;
    // Besides telling whether the calendar is up, this stops CloseUp from running twice when
    // releasing the pointer reports a capture change.
    bool dropped = false;
    // Follows cal_day: DropDown and CalendarMove set both together, so the highlighted day is in
    // the month on show.
    int cal_year = 0, cal_month = 0;
    SYSTEMTIME cal_day;
};

constexpr int kButtonWidth = 16;
// Side of the check box in pixels. TextLeft builds on it, so the text start and the box's click
// area move along with it.
constexpr int kPickerCheck = 13;

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool Leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The clamp keeps the table index valid for a month outside 1 to 12: month 0 counts as January, 13
// as December.
int DaysIn(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : kDays[std::clamp(m, 1, 12) - 1];
}

// `m` must be 1 to 12, as unlike DaysIn nothing clamps it here. For 1 March 2024 the sum is 2024 +
// 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
int DayOfWeek(int y, int m, int d) {
    // Sakamoto's method; 0 is Sunday.
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day takes effect only from March
    // on. 1 January 2024 is worked out with y = 2023: 2023 + 505 - 20 + 5 + 0 + 1 = 2514,
    // remainder 1, a Monday.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
}

// Tuples compare from the year down to the second, which gives the order in time. Milliseconds and
// the weekday are left out: values differing only there count as equal and cause no change notice.
auto Key(const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// Walks the format once and makes one segment per run of equal letters or stretch of fixed text.
// "yyyy-MM-dd" becomes year (4), "-", month (2), "-", day (2), so the fields sit at indexes 0, 2
// and 4.
std::vector<Segment> ParseFormat(const std::string& format) {
    std::vector<Segment> out;
    // Joins neighbouring fixed text into one segment. This also puts a multi-byte UTF-8 character
    // outside quotes back together, since the loop meets it byte by byte.
    auto literal = [&](const std::string& text) {
        if (!out.empty() && out.back().part == Part::Literal)
            out.back().literal += text;
        else
            out.push_back(Segment{Part::Literal, 1, false, text});
    };
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        // Letters between quotes are text, not fields. Without a closing quote the rest of the
        // format is taken as text; `i` then ends up one past the size, which still ends the loop.
        if (c == '\'') {
            size_t end = format.find('\'', i + 1);
            if (end == std::string::npos)
                end = format.size();
            literal(format.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        Segment s;
        // Runs longer than two count as two, so "MMM" shows the month as two digits and not as a
        // name.
        s.width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'y':
                s.part = Part::Year;
                // Years come in two widths only: "y" and "yy" give two digits, three or more
                // letters give four.
                s.width = run >= 3 ? 4 : 2;
                break;
            case 'M':
                s.part = Part::Month;
                break;
            case 'd':
                s.part = Part::Day;
                break;
            case 'H':
            case 'h':
                s.part = Part::Hour;
                s.twelve_hour = c == 'h';
                break;
            case 'm':
                s.part = Part::Minute;
                break;
            case 's':
                s.part = Part::Second;
                break;
            // Any other character stands for itself. `i` is advanced here because the `continue`
            // goes to the enclosing loop and skips the push_back and the advance below.
            default:
                literal(format.substr(i, run));
                i += run;
                continue;
        }
        out.push_back(s);
        i += run;
    }
    return out;
}

std::string DefaultFormat(DWORD style) {
    // Compares with the whole of DTS_TIMEFORMAT because the style can consist of several bits; a
    // style that has only some of them is not a time picker. It is tested before the date formats
    // and so wins over them.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        return "HH:mm:ss";
    if (style & DTS_LONGDATEFORMAT)
        return "yyyy'年'M'月'd'日'";
    return "yyyy-MM-dd";
}

int Get(const SYSTEMTIME& t, Part p) {
    switch (p) {
        case Part::Year:
            return t.wYear;
        case Part::Month:
            return t.wMonth;
        case Part::Day:
            return t.wDay;
        case Part::Hour:
            return t.wHour;
        case Part::Minute:
            return t.wMinute;
        case Part::Second:
            return t.wSecond;
        default:
            return 0;
    }
}

// Writes one field and checks nothing. Setting the month to 2 on 31 January leaves 31 February
// until Normalise has run, so a changed value has to pass through there before it is shown.
void Set(SYSTEMTIME& t, Part p, int v) {
    const auto u = static_cast<uint16_t>(v);
    switch (p) {
        case Part::Year:
            t.wYear = u;
            break;
        case Part::Month:
            t.wMonth = u;
            break;
        case Part::Day:
            t.wDay = u;
            break;
        case Part::Hour:
            t.wHour = u;
            break;
        case Part::Minute:
            t.wMinute = u;
            break;
        case Part::Second:
            t.wSecond = u;
            break;
        default:
            break;
    }
}

// The inclusive limits of one field on its own. The day's upper limit comes from the year and
// month in `t`, so it must be asked for the value being edited: 29 for February 2024, 28 for
// February 2023.
std::pair<int, int> Bounds(const SYSTEMTIME& t, Part p) {
    switch (p) {
        case Part::Year:
            // The same years that IsValidSystemTime and CalendarMove accept; the three places have
            // to agree.
            return {1601, 9999};
        case Part::Month:
            return {1, 12};
        case Part::Day:
            return {1, DaysIn(t.wYear, t.wMonth)};
        case Part::Hour:
            return {0, 23};
        default:
            return {0, 59};
    }
}

std::string SegmentText(const PickerState& s, const Segment& seg) {
    if (seg.part == Part::Literal)
        return seg.literal;
    int v = Get(s.value, seg.part);
    // Shortens only what is shown: 2024 appears as 24, while the stored year keeps its four
    // digits.
    if (seg.part == Part::Year && seg.width == 2)
        v %= 100;
    if (seg.twelve_hour)
        v = v % 12 == 0 ? 12 : v % 12;
    char text[16];
    std::snprintf(text, sizeof text, seg.width >= 4 ? "%04d" : seg.width == 2 ? "%02d" : "%d", v);
    return text;
}

std::string Shown(const PickerState& s) {
    std::string out;
    for (const Segment& seg : s.segments)
        out += SegmentText(s, seg);
    return out;
}

// Keeps the window text equal to what is shown, for callers that read it. It goes straight to
// DefWindowProc because OnMessage refuses WM_SETTEXT. It has to follow each change of the value or
// the format.
void StoreText(HWND hwnd, const PickerState& s) {
    const std::string text = Shown(s);
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Keeps the value a real date inside the allowed range.
void Normalise(PickerState& s) {
    // The day is cut first so that the range checks compare a real date: 31 February 2023 becomes
    // the 28th.
    s.value.wDay = static_cast<uint16_t>(std::min<int>(s.value.wDay, DaysIn(s.value.wYear, s.value.wMonth)));
    // The time of day counts too: with a lower limit of 1 May 12:00, a value of 1 May 08:00 moves
    // to 12:00.
    if ((s.range & GDTR_MIN) && Key(s.value) < Key(s.low))
        s.value = s.low;
    // This cannot push the value back under the lower limit, as DTM_SETRANGE refuses a lower limit
    // that is later than the upper one.
    if ((s.range & GDTR_MAX) && Key(s.value) > Key(s.high))
        s.value = s.high;
    // Worked out last, from the final date, so a wrong weekday passed in by a caller does no harm.
    s.value.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(s.value.wYear, s.value.wMonth, s.value.wDay));
}

// The record carries the kept value even with GDT_NONE, so the receiver has to go by dwFlags
// before using `st`.
void NotifyChange(HWND hwnd, const PickerState& s) {
    NMDATETIMECHANGE nm;
    nm.dwFlags = s.none ? static_cast<DWORD>(GDT_NONE) : static_cast<DWORD>(GDT_VALID);
    nm.st = s.value;
    SendNotify(hwnd, DTN_DATETIMECHANGE, &nm.nmhdr);
}

// A user's change: normalised, shown and told when it changed anything.
void Change(HWND hwnd, PickerState& s, const SYSTEMTIME& next) {
    // The comparison is with the value after Normalise. A step beyond the allowed range that is
    // pulled back to the old value repaints but tells the parent nothing.
    const SYSTEMTIME before = s.value;
    s.value = next;
    Normalise(s);
    StoreText(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (Key(before) != Key(s.value))
        NotifyChange(hwnd, s);
}

// Takes any index, including the -1 of a format without fields, so callers need no check of their
// own.
bool IsField(const PickerState& s, int i) {
    return i >= 0 && i < static_cast<int>(s.segments.size()) &&
           s.segments[static_cast<size_t>(i)].part != Part::Literal;
}

// Looks for the next field in `direction` (1 or -1) and passes over fixed text. With none left on
// that side the active field stays, but the typed digits are still forgotten.
void MoveActive(PickerState& s, int direction) {
    s.typed.clear();
    for (int i = s.active + direction; i >= 0 && i < static_cast<int>(s.segments.size()); i += direction)
        if (IsField(s, i)) {
            s.active = i;
            return;
        }
}

void Step(HWND hwnd, PickerState& s, int delta) {
    // Without a value there is nothing to step; the check box has to be ticked first.
    if (s.none || !IsField(s, s.active))
        return;
    const Part p = s.segments[static_cast<size_t>(s.active)].part;
    SYSTEMTIME next = s.value;
    const auto [lo, hi] = Bounds(next, p);
    int v = Get(next, p) + delta;
    // There is no carry into the next larger field: minute 59 plus 1 becomes 0 with the hour
    // unchanged, and December plus 1 becomes January of the same year.
    v = v > hi ? lo : v < lo ? hi : v;  // fields wrap within themselves
    Set(next, p, v);
    s.typed.clear();
    Change(hwnd, s, next);
}

// Adds a digit to the active field and applies the number as soon as it fits the bounds. For the
// month, "1" sets January and waits, since 10 is still possible; "2" then makes 12 and moves on.
// Each number that changes the value is told to the parent, the intermediate January included.
void TypeDigit(HWND hwnd, PickerState& s, char digit) {
    if (s.none || !IsField(s, s.active))
        return;
    const Part p = s.segments[static_cast<size_t>(s.active)].part;
    const int max_digits = p == Part::Year ? 4 : 2;
    s.typed += digit;
    const int v = std::atoi(s.typed.c_str());
    const auto [lo, hi] = Bounds(s.value, p);
    SYSTEMTIME next = s.value;
    // A number out of bounds is not applied but stays in `typed`, as it may be the start of a
    // valid one: "0" for a month waits for "05", and "202" for a year waits for the fourth digit.
    if (v >= lo && v <= hi) {
        Set(next, p, v);
        Change(hwnd, s, next);
    }
    // Moves on when the field is full or no further digit could fit: "4" in the month goes on at
    // once because 40 is over 12. MoveActive clears `typed` even on the last field, so typing
    // starts afresh there and the number never outgrows max_digits.
    if (static_cast<int>(s.typed.size()) >= max_digits || v * 10 > hi)
        MoveActive(s, 1);
}

// The 2-pixel inset leaves the sunken edge visible. In a client area 100 wide the button runs from
// x = 82 to 98. Paint and OnClick both use this rectangle, so what is drawn is what can be
// clicked.
RECT ButtonRect(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return RECT{r.right - kButtonWidth - 2, 2, r.right - 2, r.bottom - 2};
}

// 21 with the check box (4 + 13 + 4), else 4. OnClick also takes it as the right end of the check
// box's click area.
int TextLeft(HWND hwnd) {
    return (StyleOf(hwnd) & DTS_SHOWNONE) ? 4 + kPickerCheck + 4 : 4;
}

// Segment extents on the text line, in client x.
std::vector<std::pair<int, int>> SegmentSpans(HWND hwnd, const PickerState& s, HDC dc) {
    // The caller must have selected the picker's font into `dc`, as the widths are measured with
    // it. There is one span per segment, fixed text included, so indexes match `segments`. Each
    // span starts where the one before ends.
    std::vector<std::pair<int, int>> spans;
    int x = TextLeft(hwnd);
    for (const Segment& seg : s.segments) {
        const std::string t = SegmentText(s, seg);
        SIZE size{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &size);
        spans.emplace_back(x, x + static_cast<int>(size.cx));
        x += static_cast<int>(size.cx);
    }
    return spans;
}

void Paint(HWND hwnd, HDC dc) {
    PickerState& s = *ControlStateOf<PickerState>(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(dc, &client, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    // The old font goes back in before returning, since the DC belongs to the caller and must not
    // keep the picker's font selected.
    HGDIOBJ old_font = SelectObject(dc, s.font ? s.font : GetDialogFont());
    SetBkMode(dc, TRANSPARENT);
    if (StyleOf(hwnd) & DTS_SHOWNONE) {
        const int y = static_cast<int>(client.bottom - kPickerCheck) / 2;
        RECT box{4, y, 4 + kPickerCheck, y + kPickerCheck};
        DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (s.none ? 0 : DFCS_CHECKED));
    }
    const auto spans = SegmentSpans(hwnd, s, dc);
    const bool focused = GetFocus() == hwnd;
    for (size_t i = 0; i < s.segments.size(); ++i) {
        RECT r{spans[i].first, client.top + 2, spans[i].second, client.bottom - 2};
        // The highlight appears only with the focus and a value present, which is when arrows and
        // digits act on the field.
        const bool active = focused && !s.none && static_cast<int>(i) == s.active;
        if (active)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(active                 ? COLOR_HIGHLIGHTTEXT
                                     : (enabled && !s.none) ? COLOR_WINDOWTEXT
                                                            : COLOR_GRAYTEXT));
        const std::string t = SegmentText(s, s.segments[i]);
        DrawText(dc, t.c_str(), static_cast<int>(t.size()), &r,
                 DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
    RECT button = ButtonRect(hwnd);
    if (StyleOf(hwnd) & DTS_UPDOWN) {
        RECT up{button.left, button.top, button.right, (button.top + button.bottom) / 2};
        // Starts where the upper half ends, so an odd height leaves no gap between the arrows.
        RECT down{button.left, up.bottom, button.right, button.bottom};
        DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | (enabled ? 0 : DFCS_INACTIVE));
        DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | (enabled ? 0 : DFCS_INACTIVE));
    } else {
        DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLDOWN | (enabled ? 0 : DFCS_INACTIVE));
    }
    SelectObject(dc, old_font);
}

void DropDown(HWND hwnd, PickerState& s);

// Tests the button first, then the check box, then the fields. A click on fixed text or beyond the
// last field only takes the focus and leaves the active field as it was.
void OnClick(HWND hwnd, PickerState& s, POINT pt) {
    SetFocus(hwnd);
    RECT button = ButtonRect(hwnd);
    // Only x is tested, so the strip between the button and the right border counts as the button
    // too.
    if (pt.x >= button.left) {
        if (StyleOf(hwnd) & DTS_UPDOWN) {
            // Splits at the same middle line as the two arrows drawn by Paint.
            Step(hwnd, s, pt.y < (button.top + button.bottom) / 2 ? 1 : -1);
        } else {
            DropDown(hwnd, s);
        }
        return;
    }
    if ((StyleOf(hwnd) & DTS_SHOWNONE) && pt.x < TextLeft(hwnd)) {
        // Only the flag flips; the value stays for when the box is ticked again.
        s.none = !s.none;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyChange(hwnd, s);
        return;
    }
    // Measures with the same font as Paint so that the spans match the text on screen. The old
    // font is put back before the DC is released.
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    const auto spans = SegmentSpans(hwnd, s, dc);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    for (size_t i = 0; i < spans.size(); ++i)
        if (pt.x >= spans[i].first && pt.x < spans[i].second && IsField(s, static_cast<int>(i))) {
            s.active = static_cast<int>(i);
            s.typed.clear();
        }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The drop-down month calendar. A pop-up owned by the picker that takes the pointer while it is
// down; the picker keeps the focus and steers it by keys. Days are laid out Sunday first.
constexpr const char* kPickerCalendarClass = "QvPickerMonthCalendar";
constexpr int kCalCellW = 24, kCalCellH = 18, kCalMargin = 4, kCalTitleH = 24, kCalWeekH = 18;
// 7 * 24 + 8 + 2 = 178. The last 2 is the one-pixel window border on each side, so the client area
// is 176 wide.
constexpr int kCalWidth = 7 * kCalCellW + 2 * kCalMargin + 2;
// 24 + 18 + 108 + 4 + 2 = 156. Six rows are needed: a month of 31 days that starts on a Saturday
// puts its last day at index 6 + 30 = 36, in the sixth row.
constexpr int kCalHeight = kCalTitleH + kCalWeekH + 6 * kCalCellH + kCalMargin + 2;

// Compares dates without the time. With a lower limit of 1 May 12:00 the whole of 1 May can be
// picked, even if the value's time is 08:00; Normalise then moves the time to 12:00.
bool CalendarDayAllowed(const PickerState& s, int y, int m, int d) {
    SYSTEMTIME t = s.value;
    t.wYear = static_cast<uint16_t>(y), t.wMonth = static_cast<uint16_t>(m), t.wDay = static_cast<uint16_t>(d);
    auto day = [](const SYSTEMTIME& x) { return std::make_tuple(x.wYear, x.wMonth, x.wDay); };
    return !((s.range & GDTR_MIN) && day(t) < day(s.low)) && !((s.range & GDTR_MAX) && day(t) > day(s.high));
}

// Day d of the shown month: its cell in the calendar's client area.
RECT CalendarCell(const PickerState& s, int d) {
    // The weekday of the 1st says how many cells stay empty before it. March 2024 starts on a
    // Friday (5), so the 3rd has index 7: column 0 of the second row, at x = 4 and y = 60.
    const int index = DayOfWeek(s.cal_year, s.cal_month, 1) + d - 1;
    const int x = kCalMargin + (index % 7) * kCalCellW, y = kCalTitleH + kCalWeekH + (index / 7) * kCalCellH;
    return RECT{x, y, x + kCalCellW, y + kCalCellH};
}

// In client coordinates, hence the 2 taken off the window width for the border: the left arrow
// covers x = 4 to 22, the right one 154 to 172.
RECT CalendarArrow(bool next) {
    return next ? RECT{kCalWidth - 2 - kCalMargin - 18, 3, kCalWidth - 2 - kCalMargin, 21}
                : RECT{kCalMargin, 3, kCalMargin + 18, 21};
}

// Moves the keys' day by `days` or `months`, showing its month.
void CalendarMove(PickerState& s, int days, int months) {
    // Works on copies, so a move that is refused at the end leaves the state untouched. The
    // allowed range is not checked here: the keys may rest on a forbidden day, and CloseUp
    // declines to take it.
    int y = s.cal_day.wYear, m = s.cal_day.wMonth, d = s.cal_day.wDay;
    m += months;
    while (m < 1)
        m += 12, --y;
    while (m > 12)
        m -= 12, ++y;
    // Months move first and the day is then cut to fit: 31 January 2024 plus one month gives 29
    // February.
    d = std::min(d, DaysIn(y, m));
    // Goes day by day, so month and year ends carry over: 31 December plus 1 becomes 1 January of
    // the next year.
    for (; days > 0; --days) {
        if (++d <= DaysIn(y, m))
            continue;
        d = 1;
        if (++m > 12)
            m = 1, ++y;
    }
    for (; days < 0; ++days)
        if (--d < 1) {
            if (--m < 1)
                m = 12, --y;
            d = DaysIn(y, m);
        }
    // A move that leaves the supported years is dropped whole instead of stopping at the edge.
    if (y < 1601 || y > 9999)
        return;
    s.cal_day.wYear = static_cast<uint16_t>(y), s.cal_day.wMonth = static_cast<uint16_t>(m);
    s.cal_day.wDay = static_cast<uint16_t>(d);
    s.cal_year = y, s.cal_month = m;
}

void PaintCalendar(HWND cal, HDC dc) {
    // DropDown stores the picker's handle here after the window has been created, so messages sent
    // during creation find it empty. The state is null as well once the picker has passed
    // WM_NCDESTROY.
    auto picker = reinterpret_cast<HWND>(GetWindowLongPtr(cal, GWLP_USERDATA));
    PickerState* ps = IsWindow(picker) ? ControlStateOf<PickerState>(picker) : nullptr;
    RECT client;
    GetClientRect(cal, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // With no picker to read from, the plain background is all that gets painted.
    if (!ps)
        return;
    const PickerState& s = *ps;
    HGDIOBJ old_font = SelectObject(dc, s.font ? s.font : GetDialogFont());
    SetBkMode(dc, TRANSPARENT);
    RECT title{0, 0, client.right, kCalTitleH};
    FillRect(dc, &title, GetSysColorBrush(COLOR_ACTIVECAPTION));
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    char text[32];
    std::snprintf(text, sizeof text, "%d年%d月", s.cal_year, s.cal_month);
    DrawText(dc, text, -1, &title, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    RECT prev = CalendarArrow(false), next = CalendarArrow(true);
    DrawFrameControl(dc, &prev, DFC_SCROLL, DFCS_SCROLLLEFT);
    DrawFrameControl(dc, &next, DFC_SCROLL, DFCS_SCROLLRIGHT);
    // Starts with Sunday to match DayOfWeek, whose 0 is Sunday, and with it the columns of
    // CalendarCell.
    static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    for (int c = 0; c < 7; ++c) {
        RECT r{kCalMargin + c * kCalCellW, kCalTitleH, kCalMargin + (c + 1) * kCalCellW, kCalTitleH + kCalWeekH};
        DrawText(dc, kWeekdays[c], -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    for (int d = 1; d <= DaysIn(s.cal_year, s.cal_month); ++d) {
        RECT r = CalendarCell(s, d);
        const bool focus = s.cal_day.wYear == s.cal_year && s.cal_day.wMonth == s.cal_month && s.cal_day.wDay == d;
        // Forbidden days are greyed but stay in the grid; the keys can still pass over them.
        const bool allowed = CalendarDayAllowed(s, s.cal_year, s.cal_month, d);
        if (focus)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(focus ? COLOR_HIGHLIGHTTEXT : allowed ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        std::snprintf(text, sizeof text, "%d", d);
        DrawText(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        // The picker's own day is framed.
        if (!s.none && s.value.wYear == s.cal_year && s.value.wMonth == s.cal_month && s.value.wDay == d)
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    SelectObject(dc, old_font);
}

// Closes the calendar; with `pick` the keys' day becomes the value's date (the time stays).
void CloseUp(HWND hwnd, PickerState& s, bool pick) {
    if (!s.dropped)
        return;
    // Copied before the calendar is hidden, because the messages this causes could end the picker
    // and its state.
    const SYSTEMTIME day = s.cal_day;
    if (pick && !CalendarDayAllowed(s, day.wYear, day.wMonth, day.wDay))
        return;  // a day outside the range is not taken; the calendar stays
    // Must be cleared before the capture is released. ReleaseCapture sends WM_CAPTURECHANGED to
    // the calendar, whose handler calls CloseUp while `dropped` is set, and would close it a
    // second time without the pick.
    s.dropped = false;
    ShowWindow(s.calendar, SW_HIDE);
    if (GetCapture() == s.calendar)
        ReleaseCapture();
    // Looked up again because hiding the window and releasing the capture send messages; from here
    // on `now` is used in place of `s`.
    PickerState* now = ControlStateOf<PickerState>(hwnd);
    if (!now)
        return;
    if (pick) {
        SYSTEMTIME next = now->value;
        next.wYear = day.wYear, next.wMonth = day.wMonth, next.wDay = day.wDay;
        // Picking a day also ticks the check box, so an absent value becomes present.
        now->none = false;
        now->value = next;
        Normalise(*now);
        StoreText(hwnd, *now);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Unlike Change, this tells the parent even when the same day is picked again.
        NotifyChange(hwnd, *now);
    }
    NMHDR nm;
    // Comes after any change notice and is also sent when the calendar closes without a pick.
    SendNotify(hwnd, DTN_CLOSEUP, &nm);
}

LRESULT CalendarProc(HWND cal, UINT message, WPARAM wparam, LPARAM lparam) {
    auto picker = reinterpret_cast<HWND>(GetWindowLongPtr(cal, GWLP_USERDATA));
    PickerState* s = IsWindow(picker) ? ControlStateOf<PickerState>(picker) : nullptr;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(cal, &ps);
            PaintCalendar(cal, dc);
            EndPaint(cal, &ps);
            return 0;
        }
        // Claims the background as erased, since PaintCalendar fills the whole client area itself;
        // erasing first would only flicker.
        case WM_ERASEBKGND:
            return 1;
        // Keeps the calendar from being activated by a click. Otherwise the picker would lose the
        // focus, and its WM_KILLFOCUS closes the calendar before a day can be taken.
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click; handling it alike lets each
        // fast click on an arrow move a month.
        case WM_LBUTTONDBLCLK: {
            if (!s || !s->dropped)
                return 0;
            // The coordinates are signed: with the capture held, a press left of or above the
            // calendar arrives with negative values.
            const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            RECT client;
            GetClientRect(cal, &client);
            if (!CRect(client).PtInRect(pt)) {
                CloseUp(picker, *s, false);  // a press elsewhere closes it
                return 0;
            }
            if (CRect(CalendarArrow(false)).PtInRect(pt) || CRect(CalendarArrow(true)).PtInRect(pt)) {
                CalendarMove(*s, 0, CRect(CalendarArrow(true)).PtInRect(pt) ? 1 : -1);
                InvalidateRect(cal, nullptr, TRUE);
                return 0;
            }
            for (int d = 1; d <= DaysIn(s->cal_year, s->cal_month); ++d) {
                if (CRect(CalendarCell(*s, d)).PtInRect(pt)) {
                    // A press on a forbidden day does nothing and the calendar stays open.
                    if (!CalendarDayAllowed(*s, s->cal_year, s->cal_month, d))
                        return 0;
                    s->cal_day.wYear = static_cast<uint16_t>(s->cal_year);
                    s->cal_day.wMonth = static_cast<uint16_t>(s->cal_month);
                    s->cal_day.wDay = static_cast<uint16_t>(d);
                    CloseUp(picker, *s, true);
                    return 0;
                }
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            // `lparam` is the window that now gets the pointer. When it goes elsewhere the
            // calendar could no longer notice a press outside itself, so it closes without a pick.
            if (s && s->dropped && reinterpret_cast<HWND>(lparam) != cal)
                CloseUp(picker, *s, false);
            return 0;
        default:
            return DefWindowProc(cal, message, wparam, lparam);
    }
}

void DropDown(HWND hwnd, PickerState& s) {
    if (s.dropped)
        return;
    NMHDR nm;
    // Sent before the calendar is set up, so a range or value the parent sets in reply is already
    // in effect when the days are shown.
    SendNotify(hwnd, DTN_DROPDOWN, &nm);
    // The parent may have destroyed the picker while handling the notification; `s` must not be
    // touched in that case.
    if (!ControlStateOf<PickerState>(hwnd))
        return;
    // Created on first use, then only hidden and shown again until the picker's WM_DESTROY.
    if (!s.calendar) {
        // The class is shared by the pickers of the process and registered once. The plain flag
        // relies on the UI-thread-only rule.
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            wc.lpfnWndProc = CalendarProc;
            wc.lpszClassName = kPickerCalendarClass;
            RegisterClass(&wc);
            registered = true;
        }
        // As a pop-up it takes `hwnd` as its owner rather than its parent, so it is placed in
        // screen coordinates and is not clipped to the picker.
        s.calendar = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPickerCalendarClass, "", WS_POPUP | WS_BORDER, 0,
                                    0, kCalWidth, kCalHeight, hwnd, nullptr, nullptr, nullptr);
        // The link CalendarProc follows back to the state; without it presses are ignored and only
        // the background is painted.
        SetWindowLongPtr(s.calendar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hwnd));
    }
    // Without a value the calendar opens on today instead of the kept date. tm_year counts from
    // 1900 and tm_mon from 0, hence the additions.
    if (s.none) {
        int ms = 0;
        const std::tm now = qvp::LocalNow(&ms);
        s.cal_day = s.value;
        s.cal_day.wYear = static_cast<uint16_t>(now.tm_year + 1900);
        s.cal_day.wMonth = static_cast<uint16_t>(now.tm_mon + 1);
        s.cal_day.wDay = static_cast<uint16_t>(now.tm_mday);
    } else {
        s.cal_day = s.value;
    }
    s.cal_year = s.cal_day.wYear, s.cal_month = s.cal_day.wMonth;
    RECT r;
    GetWindowRect(hwnd, &r);
    // Under the picker, at its right edge with DTS_RIGHTALIGN.
    const int x = (StyleOf(hwnd) & DTS_RIGHTALIGN) ? static_cast<int>(r.right) - kCalWidth : static_cast<int>(r.left);
    // Shown without activation, so the focus and with it the keys stay with the picker.
    SetWindowPos(s.calendar, HWND_TOP, x, r.bottom, kCalWidth, kCalHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(s.calendar, nullptr, TRUE);
    s.dropped = true;
    // The capture brings presses outside the calendar to CalendarProc, which is how they close it.
    SetCapture(s.calendar);
}

// Keys while the calendar is down: arrows move the day, pages the month, Enter takes the day
// and Escape leaves the value alone.
bool CalendarKey(HWND hwnd, PickerState& s, WPARAM vk) {
    if (!s.dropped)
        return false;
    switch (vk) {
        case VK_LEFT: CalendarMove(s, -1, 0); break;
        case VK_RIGHT: CalendarMove(s, 1, 0); break;
        // A week at a time, so the highlight stays in its weekday column.
        case VK_UP: CalendarMove(s, -7, 0); break;
        case VK_DOWN: CalendarMove(s, 7, 0); break;
        case VK_PRIOR: CalendarMove(s, 0, -1); break;
        case VK_NEXT: CalendarMove(s, 0, 1); break;
        // On a forbidden day CloseUp returns without closing, yet the key still counts as handled.
        case VK_RETURN: CloseUp(hwnd, s, true); return true;
        case VK_ESCAPE:
        // VK_F1 + 3 is F4, the key that also opens the calendar.
        case VK_F1 + 3: CloseUp(hwnd, s, false); return true;
        // Other keys are swallowed, so their key-down does not reach the field handling behind the
        // calendar.
        default: return true;
    }
    InvalidateRect(s.calendar, nullptr, TRUE);
    return true;
}

void UseFormat(HWND hwnd, PickerState& s, const std::string& format) {
    s.segments = ParseFormat(format);
    // From -1 a move to the right lands on the first field. A format with no field leaves -1, and
    // Step and TypeDigit then do nothing.
    s.active = -1;
    MoveActive(s, 1);
    StoreText(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT OnMessage(HWND hwnd, PickerState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT shared = 0;
    // Font and paint messages are answered here, before the switch; `s.font` is handed over for
    // them and Paint does the drawing.
    if (HandleFontAndPaint(hwnd, message, wparam, lparam, s.font, Paint, shared))
        return shared;
    switch (message) {
        case WM_CREATE: {
            int ms = 0;
            const std::tm now = qvp::LocalNow(&ms);
            s.value.wYear = static_cast<uint16_t>(now.tm_year + 1900);
            s.value.wMonth = static_cast<uint16_t>(now.tm_mon + 1);
            s.value.wDay = static_cast<uint16_t>(now.tm_mday);
            s.value.wHour = static_cast<uint16_t>(now.tm_hour);
            s.value.wMinute = static_cast<uint16_t>(now.tm_min);
            // The C library allows a second of 60 for a leap second, which Bounds and
            // IsValidSystemTime do not.
            s.value.wSecond = static_cast<uint16_t>(std::min(now.tm_sec, 59));
            // No range is set yet and the date is real, so all this does here is fill in the
            // weekday.
            Normalise(s);
            UseFormat(hwnd, s, DefaultFormat(StyleOf(hwnd)));
            return 0;
        }
        case DTM_GETSYSTEMTIME: {
            auto* out = reinterpret_cast<SYSTEMTIME*>(lparam);
            if (!out)
                return GDT_ERROR;
            // The caller's record is left unwritten in this case; the answer alone says there is
            // no value.
            if (s.none)
                return static_cast<LRESULT>(GDT_NONE);
            *out = s.value;
            return static_cast<LRESULT>(GDT_VALID);
        }
        case DTM_SETSYSTEMTIME: {
            if (wparam == GDT_NONE) {
                // Without the check box the user could not get from "no value" back to a value, so
                // the request is refused.
                if (!(StyleOf(hwnd) & DTS_SHOWNONE))
                    return FALSE;
                s.none = true;
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            auto* in = reinterpret_cast<const SYSTEMTIME*>(lparam);
            if (wparam != GDT_VALID || !in || !IsValidSystemTime(*in))
                return FALSE;
            s.value = *in;
            s.none = false;
            // A valid date outside the range is moved to the nearest limit and TRUE is still
            // returned. The parent gets no notification, as these are kept for the user's own
            // changes.
            Normalise(s);
            StoreText(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        // `lparam` must point to two records, lower limit first. An unset limit is given as an
        // empty record, and the returned flags say which of them count.
        case DTM_GETRANGE: {
            auto* out = reinterpret_cast<SYSTEMTIME*>(lparam);
            if (out) {
                out[0] = (s.range & GDTR_MIN) ? s.low : SYSTEMTIME{};
                out[1] = (s.range & GDTR_MAX) ? s.high : SYSTEMTIME{};
            }
            return static_cast<LRESULT>(s.range);
        }
        case DTM_SETRANGE: {
            auto* in = reinterpret_cast<const SYSTEMTIME*>(lparam);
            const UINT flags = static_cast<UINT>(wparam) & (GDTR_MIN | GDTR_MAX);
            if (flags && !in)
                return FALSE;
            // All checks come before the first assignment, so a refused call leaves the former
            // range in force.
            if (((flags & GDTR_MIN) && !IsValidSystemTime(in[0])) ||
                ((flags & GDTR_MAX) && !IsValidSystemTime(in[1])))
                return FALSE;
            // Equal limits are accepted and pin the value to one moment.
            if ((flags & GDTR_MIN) && (flags & GDTR_MAX) && Key(in[0]) > Key(in[1]))
                return FALSE;
            // Replaces the range as a whole: a limit whose flag is missing is dropped, and flags
            // of 0 remove both.
            s.range = flags;
            if (flags & GDTR_MIN)
                s.low = in[0];
            if (flags & GDTR_MAX)
                s.high = in[1];
            Normalise(s);
            StoreText(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case DTM_SETFORMAT: {
            const char* format = reinterpret_cast<const char*>(lparam);
            // A null or empty format goes back to the one the window style asks for.
            UseFormat(hwnd, s, format && *format ? std::string(format) : DefaultFormat(StyleOf(hwnd)));
            return TRUE;
        }
        case WM_KEYDOWN:
            // The open calendar gets each key first; only when it is closed do the keys act on the
            // fields.
            if (CalendarKey(hwnd, s, wparam))
                return 0;
            // F4 and Alt+Down open the calendar.
            if (!(StyleOf(hwnd) & DTS_UPDOWN) &&
                (wparam == VK_F1 + 3 || (wparam == VK_DOWN && GetKeyState(VK_MENU) < 0))) {
                DropDown(hwnd, s);
                return 0;
            }
            switch (wparam) {
                case VK_LEFT:
                    MoveActive(s, -1);
                    break;
                case VK_RIGHT:
                    MoveActive(s, 1);
                    break;
                case VK_UP:
                    Step(hwnd, s, 1);
                    break;
                case VK_DOWN:
                    Step(hwnd, s, -1);
                    break;
                default:
                    break;
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+Down arrives as a system key.
            if (wparam == VK_DOWN && !(StyleOf(hwnd) & DTS_UPDOWN)) {
                DropDown(hwnd, s);
                return 0;
            }
            // The remaining system keys need the default handling, or window shortcuts such as
            // Alt+F4 would stop working here.
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_CHAR:
            if (wparam >= '0' && wparam <= '9')
                TypeDigit(hwnd, s, static_cast<char>(wparam));
            else if (wparam == ' ' && (StyleOf(hwnd) & DTS_SHOWNONE)) {
                // Space does the same as a click on the check box.
                s.none = !s.none;
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyChange(hwnd, s);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnClick(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return 0;
        case WM_MOUSEWHEEL: {
            // The delta is the signed high word, in units of 120. A turn of 240 gives 2 notches
            // but still one step, -120 steps down, and less than 120 in one message rounds to 0
            // and is ignored.
            const int notches = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wparam))) / 120;
            if (notches)
                Step(hwnd, s, notches > 0 ? 1 : -1);
            return 0;
        }
        case WM_GETDLGCODE:
            // While the calendar is down Enter and Escape are its own.
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
        case DTM_GETMONTHCAL:
            return s.dropped ? reinterpret_cast<LRESULT>(s.calendar) : 0;
        case WM_DESTROY:
            if (s.calendar) {
                HWND cal = s.calendar;
                // The handle and flag are cleared before the calendar is destroyed, so the capture
                // change this causes finds `dropped` false and does not run CloseUp on a picker
                // that is going away.
                s.calendar = nullptr;
                s.dropped = false;
                DestroyWindow(cal);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Leaving the picker closes the calendar without taking the highlighted day.
            if (message == WM_KILLFOCUS)
                CloseUp(hwnd, s, false);
            s.typed.clear();
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETTEXT:
            return FALSE;  // the text follows the value
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace qvp::date_time_picker

namespace qvp {

// The month is checked before DaysIn is asked about it, and the order of the tests ensures that.
// The weekday is not looked at, since Normalise works it out anew.
bool IsValidSystemTime(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 9999 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= date_time_picker::DaysIn(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

// The template supplies the state, so OnMessage can take it by reference and needs no null check
// on entry.
LRESULT DateTimeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<date_time_picker::PickerState, date_time_picker::OnMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp

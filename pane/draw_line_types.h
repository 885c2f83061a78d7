// The drawing enumerations the views share (line types, the line tool's states, the kind of
// chart that owns line drawing), one anchor of a drawn line in chart terms, and the bar
// callback through which a chart maps bar numbers to dates, times and closes.
#pragma once

#include <cstdint>
#include <functional>

// The kind of a user-drawn line.
enum DrawLineType : int {
    DRAWLINE_NONE = 0,       // select mode
    DRAWLINE_SEGMENT = 1,    // segment between two points
    DRAWLINE_STRAIGHT = 2,   // straight line through two points, across the chart
    DRAWLINE_PARALLEL = 3,   // parallel to a selected segment or straight line
    DRAWLINE_GOLDEN = 4,     // golden section levels
    DRAWLINE_PERCENT = 5,    // percentage levels
    DRAWLINE_EQUAL = 6,      // equally spaced vertical lines
    DRAWLINE_FIBONACCI = 7,  // Fibonacci time zones
    DRAWLINE_GANN = 8,       // Gann box and fan
    DRAWLINE_REGRESSION = 9, // regression line between two bars
};

// The state of the line tool. 0 to 2 are set from outside (commands through a view); 3 to 6
// exist only while the left button is held.
enum DrawLineStatus : int {
    DRAWSTATUS_IDLE = 0,
    DRAWSTATUS_SELECT = 1,        // select existing lines
    DRAWSTATUS_READY = 2,         // the next click starts a new line of the tool's type
    DRAWSTATUS_PLACING = 3,       // the second point of a new line follows the mouse
    DRAWSTATUS_MOVING = 4,        // a whole line follows the mouse
    DRAWSTATUS_DRAG_START = 5,    // the first anchor follows the mouse
    DRAWSTATUS_DRAG_END = 6,      // the second anchor follows the mouse
};

// The kind of chart that owns line drawing; every view answers it.
enum ChartType : int {
    CHART_NONE = 0,      // a view that is no chart
    CHART_KLINE = 1,     // period chart
    CHART_INTRADAY = 2,  // intraday chart
};

// One anchor in chart terms (24 bytes in the line file).
struct tagDrawLinePoint {
    uint32_t date = 0;     // the anchor bar's date as the chart's callback gives it (YYYYMMDD)
    uint32_t time = 0;     // that bar's time (HHMMSS)
    double value = 0;      // position on the vertical scale
    double position = 0;   // horizontal position in (fractional) bar units when taken
};
static_assert(sizeof(tagDrawLinePoint) == 24);

// Codes of the bar callback. value is in/out; the result says whether the chart answered.
enum DrawLineBarCode : int {
    BARCODE_COUNT = 0,   // value out: number of bars
    BARCODE_DATE = 1,    // value in: bar number; out: its date
    BARCODE_TIME = 2,    // value in: bar number; out: its time
    BARCODE_CLOSE = 4,   // value in: bar number; out: its close x 1000
    BARCODE_FIND = 100,  // value in: a date, param a time; out: first bar at or after them
};

// The chart's bar callback: (code, value in/out, param) -> answered.
using DrawLineBarFunc = std::function<bool(const int& code, unsigned long& value, unsigned long param)>;

// The value-to-row mapping of the intraday panes, both ways.
#include "minute/tv_scale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

// Converts between values and pixel rows of a pane, and picks the decimals its level labels need.
// Both mappings are linear between top and bottom, so one undoes the other to within rounding. NaN
// and rows beyond the integer range go to an edge, but a value slightly outside the scale gives a
// row outside the pane.
int TVValueToRow(const TVScale& s, double value) {
    const double span = s.maximum - s.minimum;
    if (span == 0)
        return 0;
    const double height = s.bottom - s.top;
    // The 0.5 rounds to the nearest row: with 0 to 10 growing upwards over rows 0 to 100, 7.5
    // gives 25.5 and so row 25.
    const double y = s.direction == -1 ? s.top + height / span * (s.maximum - value) + 0.5
                                       : s.top + height / span * (value - s.minimum) + 0.5;
    const int low = std::min(s.top, s.bottom);
    const int high = std::max(s.top, s.bottom);
    if (std::isnan(y))
        return s.bottom;
    if (y >= static_cast<double>(INT_MAX))
        return high;
    if (y <= static_cast<double>(INT_MIN))
        return low;
    return static_cast<int>(y);
}

double TVRowToValue(const TVScale& s, int row) {
    if (s.bottom == s.top)
        return 0;
    const double span = s.maximum - s.minimum;
    const double height = s.bottom - s.top;
    // The exact inverse of TVValueToRow: the top row of an upward scale is its maximum.
    return s.direction == -1 ? s.minimum + span / height * (s.bottom - row)
                             : s.maximum - span / height * (s.bottom - row);
}

namespace {

bool LabelsApart(const std::vector<double>& levels, int decimals) {
    std::vector<std::string> texts;
    for (double level : levels) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, level);
        texts.emplace_back(text);
    }
    // Equal levels are passed over, since no number of decimals could part them.
    for (size_t i = 0; i < levels.size(); ++i)
        for (size_t j = i + 1; j < levels.size(); ++j)
            if (texts[i] == texts[j] && std::fabs(levels[i] - levels[j]) > 1e-12)
                return false;
    return true;
}

}  // namespace

int TVLevelDecimals(const std::vector<double>& levels, double maximum) {
    int decimals = maximum < 100 ? 2 : 0;
    // Levels 100.2 and 100.4 both read 100 without decimals, so one is added.
    while (decimals < 8 && !LabelsApart(levels, decimals))
        ++decimals;
    return decimals;
}

// TVScale: one vertical scale of an intraday chart (price, volume, open interest, lower pane) and
// the one mapping between its values and pixel rows that every pane draws and hit-tests with.
#pragma once

#include <vector>

#include "minute/minute_export.h"

struct TVScale {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double maximum = 0;
    double minimum = 0;
    // -1: values grow upwards.
    int direction = -1;
};

// The row of a value; 0 for an empty range. Server values may be NaN or huge: a value whose row
// is not a number or lies outside the integer range gives the pane's edge on its side (NaN the
// bottom edge), never an undefined conversion.
QV_MINUTE_API int TVValueToRow(const TVScale& scale, double value);
// The value at a row, the inverse of TVValueToRow; 0 for a pane without height.
QV_MINUTE_API double TVRowToValue(const TVScale& scale, int row);
// The decimals of a pane's level labels: 2 below a maximum of 100, else 0, and more (up to 8)
// while two different levels would still read alike, so a narrow range keeps its labels apart.
QV_MINUTE_API int TVLevelDecimals(const std::vector<double>& levels, double maximum);

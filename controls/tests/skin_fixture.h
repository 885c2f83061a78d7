// Bitmaps drawn in code for the control tests, written as 24-bit BMP files. The skinned scroll
// bar's skin has 5 columns by 4 rows of cells; each pixel tells where it came from: red is the
// cell (column * 40 + row * 10), green the distance along the bar inside the cell (times 8), blue
// 100; gripper cells are white outside a 6-pixel square so that only the square is drawn.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/gfx/types.h"
#include "tests/support/image_files.h"

namespace qvtest {

inline COLORREF SkinPixel(int column, int row, int along) {
    return RGB(column * 40 + row * 10, along * 8, 100);
}

// The cell pixel at (x, y) of a skin for a bar of the given orientation.
inline COLORREF SkinFixturePixel(bool vertical, int cell, int x, int y) {
    const int column = x / cell, row = y / cell;
    const int cx = x % cell, cy = y % cell;
    if (column == 4) {
        const int lo = cell / 2 - 3, hi = cell / 2 + 3;
        return cx >= lo && cx < hi && cy >= lo && cy < hi ? RGB(0, 0, 0) : RGB(255, 255, 255);
    }
    return SkinPixel(column, row, vertical ? cy : cx);
}

// Writes the skin with cells of `cell` pixels to path.
inline void WriteSkinBmp(const std::string& path, bool vertical, int cell) {
    std::ofstream(path, std::ios::binary) << BmpFile(5 * cell, 4 * cell, [&](int x, int y) {
        return SkinFixturePixel(vertical, cell, x, y);
    });
}

}  // namespace qvtest

// The half-tone brush of trackers and drag bands.
#include "platform/afx/halftone_brush.h"

CBrush* AfxGetHalftoneBrush() {
    // Leaked on purpose: windows of other libraries may still paint trackers while static
    // objects are torn down at exit.
    static CBrush* brush = [] {
        // Rows of a monochrome bitmap are padded to 16 bits; the first byte holds the 8 pixels.
        uint8_t bits[16] = {};
        for (int row = 0; row < 8; ++row)
            bits[2 * row] = (row % 2 == 0) ? 0x55 : 0xAA;
        CBitmap pattern;
        pattern.CreateBitmap(8, 8, 1, 1, bits);
        auto* made = new CBrush;
        made->CreatePatternBrush(&pattern);  // the brush keeps its own copy of the pattern
        return made;
    }();
    return brush;
}

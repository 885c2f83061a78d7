// CStarPainter: draws a CStarField: the axis labels, the plot with its grid and discs, and the
// crosshair overlay with its value boxes. Not a window: it takes a DC and the const model.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "board/board_export.h"
#include "board/star_field.h"
#include "platform/gfx/gfx_forward.h"

class QV_BOARD_API CStarPainter {
public:
    static constexpr COLORREF kRise = 0x3232FF, kFall = 0x00E600, kFlat = 0xD0D0D0;
    static constexpr COLORREF kAxis = 0x0000B0, kItemName = 0x88F8F0, kFrame = 0xD0D0D0;
    static constexpr COLORREF kCross = 0xAAAAAA, kCrossEdge = 0xFFFF00, kValueBox = 0xA6640A;

    static COLORREF StarColour(const StarRecord& star);

    // Colours, fonts and item names are looked up by the view; the painter keeps them.
    COLORREF background = 0;
    COLORREF text = 0xFFFFFF;
    CFont* labelFont = nullptr;   // null: the DC's font
    CFont* valueFont = nullptr;
    std::string xName, yName;

    void DrawXLabels(CDC& dc, const CStarField& field) const;
    void DrawYLabels(CDC& dc, const CStarField& field) const;
    // The axes, the dotted grid and every placed star; the listed symbols again on top.
    void DrawPlot(CDC& dc, const CStarField& field, const CRect& client, const std::vector<CSymbolInfo>& onTop) const;
    void DrawStar(CDC& dc, const StarRecord& star, int radius) const;
    // The selection frame (an empty rectangle draws none).
    void DrawFrame(CDC& dc, const CRect& selection) const;
    // Lines through p clamped into the plot and the boxes of its values.
    void DrawCrosshair(CDC& dc, const CStarField& field, CPoint p) const;
};

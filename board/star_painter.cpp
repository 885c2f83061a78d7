// The scatter view's drawing.
#include "board/star_painter.h"

#include <algorithm>
#include <cstdio>

#include "platform/gfx/gdi.h"

namespace {

// Paints the scatter view from pixel positions the field already holds: nothing here places a
// star, it reads Layout() and each star's rect and asks PixelToValue for the number at a pixel.
// Axis labels and grid lines both start from StarGridCell of the plot's size, so a change to one
// spacing needs the other checked. StarColour picks the fill for the plot's discs and for single
// stars alike. An empty label area, plot or selection draws nothing.
std::string StarTwoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", value);
    return text;
}

void StarLine(CDC& dc, int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

// The font stays selected on return, so each caller holds a ScopedSaveDC first.
void SelectStarFont(CDC& dc, CFont* font) {
    if (font)
        dc.SelectObject(font);
}

}  // namespace

COLORREF CStarPainter::StarColour(const StarRecord& star) {
    if (star.price > star.reference)
        return kRise;
    // A price of 0 counts as flat: 0 against a reference of 10 gives kFlat, not kFall.
    if (star.price < star.reference && star.price != 0)
        return kFall;
    return kFlat;
}

void CStarPainter::DrawXLabels(CDC& dc, const CStarField& field) const {
    const CRect& area = field.Layout().xLabels;
    const int axis = area.Width();
    if (axis <= 0)
        return;
    ScopedSaveDC saver(dc);
    SelectStarFont(dc, labelFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    const int cell = StarGridCell(field.Layout().plot.Width());
    int count = 5, spacing = axis / 5;
    // Slots narrower than a grid cell grow to the cell. With axis 600 and cell 150, 600 / 5 = 120
    // is too narrow, so 4 slots of 150 are used; max keeps one slot for the name when the cell is
    // wider than the axis.
    if (cell > spacing) {
        count = std::max(1, axis / cell);
        spacing = cell;
    }
    const double divisor = field.XDivisor() != 0 ? field.XDivisor() : 1;
    for (int i = 0; i < count; ++i) {
        CRect r(area.left + i * spacing, area.top + 5, area.left + (i + 1) * spacing, area.bottom);
        if (i + 1 == count) {
            // The last slot holds the name instead of a value and runs to the area's edge, taking
            // in pixels the integer division left over.
            r.right = area.right;
            dc.SetTextColor(kItemName);
            dc.DrawText(xName, &r, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
            break;
        }
        double x = 0, y = 0;
        if (field.PixelToValue(CPoint(r.left, field.Layout().yLabels.bottom), x, y))
            dc.DrawText(StarTwoDecimals(x / divisor), &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CStarPainter::DrawYLabels(CDC& dc, const CStarField& field) const {
    const CRect& area = field.Layout().yLabels;
    const int height = area.Height();
    if (height <= 0)
        return;
    ScopedSaveDC saver(dc);
    SelectStarFont(dc, labelFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    const int cell = StarGridCell(field.Layout().plot.Height());
    int count = 10, spacing = cell;
    // Rows under 20 pixels are spread anew: height 130 and cell 13 give 130 / 20 = 6 rows of 130 /
    // 6 = 21 pixels.
    if (cell < 20) {
        count = std::max(1, height / 20);
        spacing = height / count;
    }
    const double divisor = field.YDivisor() != 0 ? field.YDivisor() : 1;
    // Stops one row short to leave the top for the name, so 6 rows carry at most 5 labels. Each
    // label shows the value at its row's bottom edge.
    for (int i = 0; i + 1 < count; ++i) {
        const int bottom = area.bottom - i * spacing;
        if (bottom - spacing < area.top)
            break;
        double x = 0, y = 0;
        if (!field.PixelToValue(CPoint(field.Layout().xLabels.left, bottom), x, y))
            continue;
        CRect r(area.left, bottom - spacing, area.right - 10, bottom);
        dc.DrawText(StarTwoDecimals(y / divisor), &r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    }
    CRect name(area.left, area.top - 10, area.right - 5, area.top + spacing);
    dc.SetTextColor(kItemName);
    dc.DrawText(yName, &name, DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

void CStarPainter::DrawPlot(CDC& dc, const CStarField& field, const CRect& client,
                            const std::vector<CSymbolInfo>& onTop) const {
    const CRect& plot = field.Layout().plot;
    if (plot.IsRectEmpty())
        return;
    ScopedSaveDC saver(dc);
    CPen solid(PS_SOLID, 1, kAxis), dotted(PS_DOT, 1, kAxis);
    {
        ScopedSelectObject pen(dc, solid);
        StarLine(dc, plot.right + 9, client.top, plot.right + 9, client.bottom);
        // LineTo leaves out its end pixel, so ending at plot.right + 10 makes this axis meet the
        // vertical line at plot.right + 9.
        StarLine(dc, plot.left, plot.bottom, plot.right + 10, plot.bottom);
        StarLine(dc, plot.left, plot.bottom, plot.left, plot.top - 10);
    }
    {
        ScopedSelectObject pen(dc, dotted);
        const int ch = StarGridCell(plot.Height()), cw = StarGridCell(plot.Width());
        // Lines closer than 80 pixels to the top edge are dropped, as that edge gets its own. With
        // top 0, bottom 400 and step 90, lines fall at 310, 220 and 130, but not at 40.
        for (int y = plot.bottom - ch; y - plot.top >= 80; y -= ch)
            StarLine(dc, plot.left, y, plot.right, y);
        StarLine(dc, plot.left, plot.top, plot.right, plot.top);
        for (int x = plot.left + cw; plot.right - x >= 80; x += cw)
            StarLine(dc, x, plot.top, x, plot.bottom);
        StarLine(dc, plot.right, plot.top, plot.right, plot.bottom);
    }
    CPen outline(PS_SOLID, 1, background);
    ScopedSelectObject pen(dc, outline);
    CBrush rise(kRise), fall(kFall), flat(kFlat);
    for (const auto& [symbol, star] : field.Stars()) {
        if (star.rect.IsRectEmpty())
            continue;
        const COLORREF colour = StarColour(star);
        ScopedSelectObject brush(dc, colour == kRise ? rise : colour == kFall ? fall : flat);
        dc.RoundRect(star.rect.left, star.rect.top, star.rect.right, star.rect.bottom, star.rect.Width(),
                     star.rect.Height());
    }
    // Drawn last to lie above the other discs; a symbol the field does not hold yields null and is
    // skipped.
    for (const CSymbolInfo& symbol : onTop)
        if (const StarRecord* star = field.Star(symbol))
            DrawStar(dc, *star, field.StarSize());
}

// Only the centre of star.rect is used; radius sets the size. Corner ellipses as large as the box
// make it a disc: centre 100 and radius 6 span 94 to 106 with 12-pixel corners.
void CStarPainter::DrawStar(CDC& dc, const StarRecord& star, int radius) const {
    if (star.rect.IsRectEmpty())
        return;
    const CPoint c = star.rect.CenterPoint();
    CPen outline(PS_SOLID, 1, background);
    CBrush fill(StarColour(star));
    ScopedSelectObject pen(dc, outline);
    ScopedSelectObject brush(dc, fill);
    dc.RoundRect(c.x - radius, c.y - radius, c.x + radius, c.y + radius, 2 * radius, 2 * radius);
}

void CStarPainter::DrawFrame(CDC& dc, const CRect& selection) const {
    if (selection.IsRectEmpty())
        return;
    CBrush brush(kFrame);
    dc.FrameRect(&selection, &brush);
}

void CStarPainter::DrawCrosshair(CDC& dc, const CStarField& field, CPoint p) const {
    const CRect& plot = field.Layout().plot;
    if (plot.IsRectEmpty())
        return;
    ScopedSaveDC saver(dc);
    const CPoint c = field.ClampToPlot(p);
    // Each line is coloured by its own axis: a point clamped to the left or right edge changes the
    // vertical line only.
    CPen vertical(PS_SOLID, 1, c.x == plot.left || c.x == plot.right ? kCrossEdge : kCross);
    CPen horizontal(PS_SOLID, 1, c.y == plot.top || c.y == plot.bottom ? kCrossEdge : kCross);
    {
        ScopedSelectObject pen(dc, vertical);
        StarLine(dc, c.x, plot.top, c.x, plot.bottom);
    }
    {
        ScopedSelectObject pen(dc, horizontal);
        StarLine(dc, plot.left, c.y, plot.right, c.y);
    }
    double x = 0, y = 0;
    if (!field.PixelToValue(c, x, y))
        return;
    // Selected before GetTextExtent, which measures with the DC's current font.
    SelectStarFont(dc, valueFont);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kCross);
    const CRect& xl = field.Layout().xLabels;
    const CRect& yl = field.Layout().yLabels;
    const std::string xText = StarTwoDecimals(x), yText = StarTwoDecimals(y);
    const CSize xs = dc.GetTextExtent(xText), ys = dc.GetTextExtent(yText);
    CRect xBox(c.x, xl.top + 1, c.x + xs.cx + 10, xl.top + 1 + xs.cy + 5);
    // Shifts the box left, keeping its width: 580 to 630 against a right edge of 600 becomes 550
    // to 600.
    if (xBox.right > xl.right)
        xBox.OffsetRect(xl.right - xBox.right, 0);
    const CRect yBox(yl.right - (ys.cx + 10), c.y, yl.right, c.y + ys.cy + 5);
    for (const auto& [box, value] : {std::pair<CRect, const std::string*>{xBox, &xText}, {yBox, &yText}}) {
        dc.FillSolidRect(&box, kValueBox);
        CRect r = box;
        dc.DrawText(*value, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// CStarField: the model of the scatter view. The block's symbols, their two axis values read
// from the quote memory, the value ranges with their label divisors, the value-to-pixel mapping
// over the plot, the placed stars and the selection rectangle. No drawing and no window: the
// painter and CQVStarAirView read it, the tests drive it with tables. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "board/board_export.h"
#include "platform/gfx/types.h"

// One axis pair: the quote items of the x and y axis and the pair's name.
struct StarAxisType {
    uint16_t x = 1469;
    uint16_t y = 125;
    std::string name = "价盘";
};

// One symbol's star: its price, reference price and axis values, and its disc on screen
// (empty when off the plot).
struct StarRecord {
    double price = 0;
    double reference = 0;
    double x = 0;
    double y = 0;
    CRect rect{0, 0, 0, 0};
};

// The rectangles of the view's client area: the side panel, the two strips on the bottom row,
// the axis label areas and the plot. Hidden strips have empty rectangles.
struct StarLayout {
    CRect panel{0, 0, 0, 0};
    CRect blockStrip{0, 0, 0, 0};
    CRect axisStrip{0, 0, 0, 0};
    CRect yLabels{0, 0, 0, 0};
    CRect xLabels{0, 0, 0, 0};
    CRect plot{0, 0, 0, 0};
    bool stripsShown = false;
};

constexpr int kStarPanelWidth = 160;

// Splits the client area; the strips' wished sizes come from the tab strips.
QV_BOARD_API StarLayout LayoutStarField(const CRect& client, CSize blockWish, CSize axisWish);
// The spacing of the plot's grid lines along one extent (at least 1).
QV_BOARD_API int StarGridCell(int extent);
// 1, or the power of 10^4 that brings max below 10^4; it stops growing at 10^16.
QV_BOARD_API double StarLabelDivisor(double max);

// Value texts of the side panel.
QV_BOARD_API std::string FormatBoardValue(double value, bool dashForZero);
QV_BOARD_API std::string FormatSignedValue(double value, double base, bool dashForZero, bool percent);

// The value ranges of read stars: values that are not finite are left out; an axis without any
// value is 0..0 and not valid.
struct StarRanges {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool xValid = false, yValid = false;
};
QV_BOARD_API StarRanges StarRangesOf(const std::map<CSymbolInfo, StarRecord>& stars);

class QV_BOARD_API CStarField {
public:
    static constexpr uint16_t kItemPrice = 125, kItemReference = 129, kItemFloatShares = 1469;
    static constexpr int kMinStarSize = 2, kMaxStarSize = 5;

    // Reads the values of the symbols in one pass: registers them once, reads them with one
    // memory read and withdraws them once. Symbols that cannot be read are left out.
    std::map<CSymbolInfo, StarRecord> ReadStars(const std::vector<CSymbolInfo>& symbols, bool request) const;
    // One symbol, registered, read and withdrawn on its own.
    bool ReadStarValues(const CSymbolInfo& symbol, StarRecord& values, bool request) const;

    // The block's symbols; stars, dirty list and selection are cleared.
    void SetSymbols(std::vector<CSymbolInfo> symbols);
    const std::vector<CSymbolInfo>& Symbols() const { return m_set; }
    void SetAxis(const StarAxisType& axis) { m_axis = axis; }
    const StarAxisType& Axis() const { return m_axis; }
    // REQUIRES: the layout is set, so that stars land on the current plot.
    void SetLayout(const StarLayout& layout) { m_layout = layout; }
    const StarLayout& Layout() const { return m_layout; }

    // The ranges from the set's values, then every star placed again.
    void RecomputeRange();
    void SetAxisRanges(double xMin, double xMax, double yMin, double yMax);
    // The same with the set's values already read, so that they are not read again.
    void SetAxisRanges(double xMin, double xMax, double yMin, double yMax,
                       const std::map<CSymbolInfo, StarRecord>& read);
    double XMin() const { return m_xMin; }
    double XMax() const { return m_xMax; }
    double YMin() const { return m_yMin; }
    double YMax() const { return m_yMax; }
    double XDivisor() const { return m_xDivisor; }
    double YDivisor() const { return m_yDivisor; }
    bool XValid() const { return m_xValid; }
    bool YValid() const { return m_yValid; }
    bool InRange(const StarRecord& values) const;

    bool ValueToPixel(double x, double y, CPoint& out) const;
    bool PixelToValue(CPoint p, double& x, double& y) const;

    // Stars of the symbols placed from their values (a star that no longer fits is dropped).
    int PlaceStars(const std::vector<CSymbolInfo>& symbols);
    // Places a star from values already read; false when it is off the plot.
    bool PlaceStar(const CSymbolInfo& symbol, StarRecord values);
    const std::map<CSymbolInfo, StarRecord>& Stars() const { return m_stars; }
    const StarRecord* Star(const CSymbolInfo& symbol) const;
    // The first star in map order whose disc contains p.
    const CSymbolInfo* StarAtPoint(CPoint p) const;

    std::vector<CSymbolInfo>& Dirty() { return m_dirty; }
    const std::vector<CSymbolInfo>& Dirty() const { return m_dirty; }
    int StarSize() const { return m_starSize; }
    // False at either end of 2..5; otherwise every star is placed again at the new size.
    bool StepStarSize(bool larger);

    // Selection: the plot test includes the plot's right and bottom edges.
    bool InPlot(CPoint p) const;
    CPoint ClampToPlot(CPoint p) const;
    CPoint start{-1, -1};
    CPoint end{-1, -1};
    bool zoomed = false;
    void ClearSelection() { start = end = CPoint(-1, -1); }
    bool HasFixedSelection() const { return InPlot(start) && InPlot(end); }
    bool HasStartOnly() const { return InPlot(start) && !InPlot(end); }
    CRect SelectionRect() const;
    // p inside the fixed selection's rectangle, edges included.
    bool InSelection(CPoint p) const;
    // The fixed selection's rectangle, else the rubber band to the mouse, else empty.
    CRect CurrentSelection(CPoint mouse) const;
    // Stars whose disc centre lies inside the rectangle, in map order.
    std::vector<CSymbolInfo> SymbolsInside(const CRect& rect) const;

private:
    std::vector<uint16_t> ReadItems() const;

    std::vector<CSymbolInfo> m_set;
    std::vector<CSymbolInfo> m_dirty;
    std::map<CSymbolInfo, StarRecord> m_stars;
    StarAxisType m_axis;
    StarLayout m_layout;
    double m_yMin = 0, m_yMax = 0, m_xMin = 0, m_xMax = 0;
    double m_xDivisor = 1.0, m_yDivisor = 1.0;
    bool m_xValid = false, m_yValid = false;
    int m_starSize = kMaxStarSize;
};

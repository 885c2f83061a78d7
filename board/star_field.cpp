// The scatter view's model: reading, ranges, mapping, layout and selection arithmetic.
#include "board/star_field.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/item_rw.h"
#include "base/recordset.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"

namespace {

constexpr double kStarHuge = 1.7014117e38;
constexpr double kStarTiny = 1e-10;

// The negated comparison makes NaN unshowable too, since NaN fails every comparison. Zero stays
// showable, while a tiny non-zero value such as 1e-11 does not.
bool StarUnshowable(double value) {
    return !(value <= kStarHuge) || (value != 0 && std::fabs(value) < kStarTiny);
}

// Truncation towards zero that stays defined for values beyond int.
int StarSaturateToInt(double v) {
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined. NaN passes both tests, so callers must drop it first, as ValueToPixel does.
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

double ReadStarField(const qvb::recordset& records, int row, uint16_t item) {
    const qvb::fieldinfo* field = records.get_fieldinfobyitem(item);
    const uint8_t* record = records.get_record(row);
    float value = 0;
    // A missing field or record reads as 0, which callers cannot tell from a real zero; it takes
    // part in the ranges like one.
    if (!field || !record)
        return 0;
    CItemReader(record + field->offset, field->type, field->length, 2).Read(value);
    // The value is widened to double before scaling, so 2.5 becomes 25000 without rounding the
    // product back to float.
    return item == CStarField::kItemFloatShares ? static_cast<double>(value) * 1e4 : value;
}

void ExtendStarRange(double value, double& lo, double& hi, bool& any) {
    if (!std::isfinite(value))
        return;
    // The first finite value replaces both bounds, so the initial 0 never stretches a range such
    // as 10..20 down to 0.
    lo = any ? std::min(lo, value) : value;
    hi = any ? std::max(hi, value) : value;
    any = true;
}

}  // namespace

// ---- free arithmetic ----

StarLayout LayoutStarField(const CRect& client, CSize blockWish, CSize axisWish) {
    StarLayout out;
    out.panel = CRect(client.right - kStarPanelWidth, client.top, client.right, client.bottom);
    const int w = client.Width() - kStarPanelWidth;
    // Too narrow for strips or plot: only the panel is set and the other rectangles stay empty.
    if (w <= 10)
        return out;
    const int left = client.left;
    const int rowTop = client.bottom - blockWish.cy;
    const int rowEnd = left + w - 1;  // the axis strip ends 1 pixel before the right edge
    int blockRight = left + blockWish.cx;
    int axisLeft = rowEnd - axisWish.cx;
    // When both wishes do not fit, a strip wanting at most half the width keeps its size, the axis
    // strip first, and the other gets the rest. With w = 840, left = 0 and wishes of 600 and 300,
    // the axis strip starts at 539 and the block strip ends at 537. If both want more than half,
    // they meet at 420.
    if (blockWish.cx + axisWish.cx > w - 1) {
        if (axisWish.cx <= w / 2) {
            blockRight = axisLeft - 2;
        } else if (blockWish.cx <= w / 2) {
            axisLeft = blockRight + 2;
        } else {
            blockRight = left + w / 2;
            axisLeft = blockRight;
        }
    }
    out.blockStrip = CRect(left, rowTop, blockRight, client.bottom);
    out.axisStrip = CRect(axisLeft, rowTop, rowEnd, client.bottom);
    out.stripsShown = true;

    const int height = rowTop - client.top;
    if (height <= 10)
        return out;
    const int lw = std::min(w, 62), lh = std::min(height, 25);
    out.yLabels = CRect(left, client.top, left + lw, rowTop - lh);
    out.xLabels = CRect(left + lw, rowTop - lh, left + w, rowTop);
    out.plot = CRect(left + lw, client.top, left + w, rowTop - lh);
    // Each trim is applied to a label area and the plot alike. The x labels must span the plot's
    // width and the y labels its height, because ValueToPixel and PixelToValue map over the label
    // areas.
    out.yLabels.top += 10;
    out.plot.top += 10;
    out.xLabels.right -= 10;
    out.plot.right -= 10;
    return out;
}

int StarGridCell(int extent) {
    extent = std::max(extent, 1);
    // The remainder is shared among the 80-pixel cells so that they nearly fill the extent: 500
    // holds 6 cells with 20 left over, giving 80 + 20 / 6 = 83. Shorter extents form one cell.
    return extent >= 80 ? 80 + (extent % 80) / (extent / 80) : extent;
}

double StarLabelDivisor(double max) {
    double divisor = 1;
    if (!std::isfinite(max))
        return divisor;
    // For 2.5e8 the loop runs twice and returns 1e8, so the top label reads 2.5. A maximum below
    // 1e4, negative ones included, leaves the divisor at 1.
    while (max / divisor >= 1e4 && divisor < 1e16)
        divisor *= 1e4;
    return divisor;
}

std::string FormatBoardValue(double value, bool dashForZero) {
    if (StarUnshowable(value))
        return "";
    if (value == 0 && dashForZero)
        return "-";
    char text[64];
    // The unit is chosen by magnitude, so negative values scale alike. The 万 form begins at 1e5
    // although it divides by 1e4: 12345 prints as 12345.00, 123456 as 12.35万.
    if (std::fabs(value) >= 1e8)
        std::snprintf(text, sizeof text, "%.2f亿", value / 1e8);
    else if (std::fabs(value) >= 1e5)
        std::snprintf(text, sizeof text, "%.2f万", value / 1e4);
    else
        std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string FormatSignedValue(double value, double base, bool dashForZero, bool percent) {
    if (StarUnshowable(value))
        return "";
    if (value == 0 && dashForZero)
        return " -";
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", std::fabs(value));
    // Catches values that are not zero but round to it: 0.004 prints as 0.00 and becomes a dash as
    // well.
    if (dashForZero && std::string(digits).find_first_not_of("0.") == std::string::npos)
        return " -";
    // The sign tells how the value compares with base, not whether it is negative; the digits are
    // always absolute. 9.5 against a base of 10 gives -9.50.
    const char sign = value > base ? '+' : value < base ? '-' : ' ';
    return sign + std::string(digits) + (percent ? "%" : "");
}

// ---- reading ----

std::vector<uint16_t> CStarField::ReadItems() const {
    std::vector<uint16_t> items = {kItemPrice, kItemReference};
    // An axis may show the price or reference itself, so items already listed are not requested
    // twice. The default pair 1469 and 125 yields three items, not four.
    for (uint16_t item : {m_axis.x, m_axis.y})
        if (std::find(items.begin(), items.end(), item) == items.end())
            items.push_back(item);
    return items;
}

std::map<CSymbolInfo, StarRecord> CStarField::ReadStars(const std::vector<CSymbolInfo>& symbols,
                                                        bool request) const {
    std::map<CSymbolInfo, StarRecord> out;
    if (symbols.empty())
        return out;
    qvb::recordset records;
    DM_RegisterSymbol(symbols, {});
    const DMRESULT result = DM_GetMemoryByItemNo(records, symbols, ReadItems(), request);
    // Withdrawn before the result is checked, so a failed read does not leave the symbols
    // registered.
    DM_RegisterSymbol({}, symbols);
    if (result >= 100)
        return out;
    // Records are matched to symbols by position; if fewer come back, the symbols at the end are
    // left out.
    for (size_t i = 0; i < symbols.size() && i < records.get_reccount(); ++i) {
        const int row = static_cast<int>(i);
        StarRecord& star = out[symbols[i]];
        star.price = ReadStarField(records, row, kItemPrice);
        star.reference = ReadStarField(records, row, kItemReference);
        star.x = ReadStarField(records, row, m_axis.x);
        star.y = ReadStarField(records, row, m_axis.y);
    }
    return out;
}

bool CStarField::ReadStarValues(const CSymbolInfo& symbol, StarRecord& values, bool request) const {
    const std::map<CSymbolInfo, StarRecord> read = ReadStars({symbol}, request);
    const auto found = read.find(symbol);
    if (found == read.end())
        return false;
    // The freshly read record has an empty rectangle, so the caller's disc is carried over. When
    // the read fails, values stays untouched.
    const CRect keep = values.rect;
    values = found->second;
    values.rect = keep;
    return true;
}

// ---- ranges and placement ----

void CStarField::SetSymbols(std::vector<CSymbolInfo> symbols) {
    // The ranges and divisors are not reset here; they keep their old values until the next range
    // computation.
    m_set = std::move(symbols);
    m_dirty.clear();
    m_stars.clear();
    ClearSelection();
    zoomed = false;
}

StarRanges StarRangesOf(const std::map<CSymbolInfo, StarRecord>& stars) {
    StarRanges r;
    // The axes are judged separately: a star whose x is not finite still extends the y range.
    for (const auto& [symbol, star] : stars) {
        ExtendStarRange(star.x, r.xMin, r.xMax, r.xValid);
        ExtendStarRange(star.y, r.yMin, r.yMax, r.yValid);
    }
    return r;
}

// One read serves the ranges and the placement.
void CStarField::RecomputeRange() {
    const std::map<CSymbolInfo, StarRecord> read = ReadStars(m_set, true);
    const StarRanges r = StarRangesOf(read);
    // The validity flags are set only here; SetAxisRanges called directly, with other bounds,
    // leaves them as they were.
    m_xValid = r.xValid;
    m_yValid = r.yValid;
    SetAxisRanges(r.xMin, r.xMax, r.yMin, r.yMax, read);
}

void CStarField::SetAxisRanges(double xMin, double xMax, double yMin, double yMax) {
    SetAxisRanges(xMin, xMax, yMin, yMax, ReadStars(m_set, true));
}

void CStarField::SetAxisRanges(double xMin, double xMax, double yMin, double yMax,
                               const std::map<CSymbolInfo, StarRecord>& read) {
    m_xMin = xMin, m_xMax = xMax, m_yMin = yMin, m_yMax = yMax;
    m_xDivisor = StarLabelDivisor(xMax);
    m_yDivisor = StarLabelDivisor(yMax);
    // Cleared first so that symbols missing from the read lose their stars; those outside the new
    // ranges are not placed.
    m_stars.clear();
    for (const auto& [symbol, values] : read)
        PlaceStar(symbol, values);
}

bool CStarField::InRange(const StarRecord& v) const {
    return v.x >= m_xMin && v.x <= m_xMax && v.y >= m_yMin && v.y <= m_yMax;
}

bool CStarField::ValueToPixel(double x, double y, CPoint& out) const {
    // Written as a negation so that NaN is rejected as well. Both ends of each range count as
    // inside.
    if (!(x >= m_xMin && x <= m_xMax && y >= m_yMin && y <= m_yMax))
        return false;
    const CRect& xl = m_layout.xLabels;
    const CRect& yl = m_layout.yLabels;
    const double xSpan = m_xMax - m_xMin, ySpan = m_yMax - m_yMin;
    // With a range of 10..20 over pixels 62..830, 12.5 lands at 62 + 768 * 0.25 = 254. A range of
    // zero width would divide by zero, so its stars sit on the left edge, or on the bottom edge
    // for y.
    const double px = xSpan > 0 ? xl.left + (xl.right - xl.left) * ((x - m_xMin) / xSpan) : xl.left;
    const double py = ySpan > 0 ? yl.bottom - (yl.bottom - yl.top) * ((y - m_yMin) / ySpan) : yl.bottom;
    // A span that overflows to infinity can turn the ratio into NaN, which must not reach the
    // integer conversion.
    if (std::isnan(px) || std::isnan(py))
        return false;
    out = CPoint(StarSaturateToInt(px), StarSaturateToInt(py));
    return true;
}

bool CStarField::PixelToValue(CPoint p, double& x, double& y) const {
    const CRect& xl = m_layout.xLabels;
    const CRect& yl = m_layout.yLabels;
    if (p.x < xl.left || p.x > xl.right || p.y < yl.top || p.y > yl.bottom)
        return false;
    const int width = xl.right - xl.left, height = yl.bottom - yl.top;
    // The inverse of ValueToPixel: pixel 254 in 62..830 over 10..20 gives back 12.5. An area
    // without width yields the minimum instead of dividing by zero.
    x = width < 1 ? m_xMin : m_xMin + (m_xMax - m_xMin) * (p.x - xl.left) / width;
    y = height < 1 ? m_yMin : m_yMin + (m_yMax - m_yMin) * (yl.bottom - p.y) / height;
    return true;
}

bool CStarField::PlaceStar(const CSymbolInfo& symbol, StarRecord values) {
    CPoint at;
    if (!ValueToPixel(values.x, values.y, at)) {
        m_stars.erase(symbol);  // a stale disc would stand where the symbol no longer is
        return false;
    }
    const int s = m_starSize;
    // The square is symmetric around the mapped pixel, so SymbolsInside recovers that pixel as its
    // centre.
    values.rect = CRect(at.x - s, at.y - s, at.x + s, at.y + s);
    m_stars[symbol] = values;
    return true;
}

int CStarField::PlaceStars(const std::vector<CSymbolInfo>& symbols) {
    int placed = 0;
    const std::map<CSymbolInfo, StarRecord> read = ReadStars(symbols, true);
    for (const CSymbolInfo& symbol : symbols) {
        const auto found = read.find(symbol);
        // A symbol that could not be read loses its star too, so a failed read removes the stars
        // of all the symbols passed in.
        if (found == read.end())
            m_stars.erase(symbol);
        else if (PlaceStar(symbol, found->second))
            ++placed;
    }
    return placed;
}

// The pointer refers into the star map and must not be kept across calls that clear it or erase
// the star.
const StarRecord* CStarField::Star(const CSymbolInfo& symbol) const {
    const auto found = m_stars.find(symbol);
    return found == m_stars.end() ? nullptr : &found->second;
}

const CSymbolInfo* CStarField::StarAtPoint(CPoint p) const {
    // Tests the disc's bounding square, so its corners count as hits.
    for (const auto& [symbol, star] : m_stars)
        if (star.rect.PtInRect(p))
            return &symbol;
    return nullptr;
}

bool CStarField::StepStarSize(bool larger) {
    const int next = std::clamp(m_starSize + (larger ? 1 : -1), kMinStarSize, kMaxStarSize);
    if (next == m_starSize)
        return false;
    m_starSize = next;
    // Every symbol is read and placed again below, which covers the pending single updates. The
    // ranges stay, so a zoom is kept.
    m_dirty.clear();
    PlaceStars(m_set);
    return true;
}

// ---- selection ----

bool CStarField::InPlot(CPoint p) const {
    const CRect& r = m_layout.plot;
    // The empty test is needed because the edges are inclusive: an unset plot at 0,0,0,0 would
    // otherwise contain the point (0,0).
    return !r.IsRectEmpty() && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

CPoint CStarField::ClampToPlot(CPoint p) const {
    const CRect& r = m_layout.plot;
    // std::clamp requires its lower bound not to exceed the upper one, so an inverted plot
    // collapses to its left or top edge.
    return CPoint(std::clamp<int>(p.x, r.left, std::max(r.left, r.right)),
                  std::clamp<int>(p.y, r.top, std::max(r.top, r.bottom)));
}

CRect CStarField::SelectionRect() const {
    CRect r(start.x, start.y, end.x, end.y);
    // A drag may run up or left: from (300,200) to (100,50) it must become 100,50,300,200 for the
    // containment tests to work.
    r.NormalizeRect();
    return r;
}

bool CStarField::InSelection(CPoint p) const {
    if (!HasFixedSelection())
        return false;
    const CRect r = SelectionRect();
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

CRect CStarField::CurrentSelection(CPoint mouse) const {
    if (HasFixedSelection())
        return SelectionRect();
    // Negative mouse coordinates mean no band. Otherwise the mouse is clamped, so the band stops
    // at the plot's edge when the pointer leaves it.
    if (HasStartOnly() && mouse.x >= 0 && mouse.y >= 0) {
        const CPoint to = ClampToPlot(mouse);
        CRect r(start.x, start.y, to.x, to.y);
        r.NormalizeRect();
        return r;
    }
    return CRect(0, 0, 0, 0);
}

std::vector<CSymbolInfo> CStarField::SymbolsInside(const CRect& rect) const {
    std::vector<CSymbolInfo> out;
    for (const auto& [symbol, star] : m_stars) {
        const CPoint c = star.rect.CenterPoint();
        // The right and bottom edges are exclusive here, unlike in InSelection, so a rectangle
        // without width or height contains no star.
        if (c.x >= rect.left && c.x < rect.right && c.y >= rect.top && c.y < rect.bottom)
            out.push_back(symbol);
    }
    return out;
}

// The pane's vertical scale: the range of the visible bars, the grid values of the six
// coordinate modes, the mapping between values and pixel rows, and the grid and coordinate
// strip. Every mode ends: values that are not finite never reach a range, and no mode gives
// more than kMaxGridValues values.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "base/fstr.h"
#include "chart/internal/ta_static_layer.h"
#include "chart/internal/ta_study.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "util/settings_functions.h"

namespace {

// Bounds the loops of AdjustCoordScale and AdjustCoordPercent, whose length depends on the range;
// the other computed grids have at most nine values.
constexpr size_t kMaxGridValues = 64;
constexpr double kFloatMax = 3.4028234663852886e38;

}  // namespace

// The study supplies the range first, since every grid mode derives its values from m_minValue and
// m_maxValue. Without a study the range and the grid stay as they were.
void CTAWindow::CalcMaxMin() {
    if (!m_study) {
        return;
    }
    // The range starts inverted, so a study that leaves it untouched is caught by the test below
    // instead of showing these limits.
    m_maxValue = -kFloatMax;
    m_minValue = kFloatMax;
    m_study->CalcMaxMin(m_minValue, m_maxValue);
    // Written as a negation so that a NaN limit fails it too. An inverted or flat range, such as 5
    // to 5, becomes 0 to 100, so the modes below start from a range that has a height.
    if (!(m_minValue < m_maxValue)) {
        m_maxValue = 100;
        m_minValue = 0;
    }
    // The coordinate command belongs to the main pane; a study pane gets the normal grid whatever
    // the command is.
    if (!m_mainWindow) {
        AdjustCoordNormal();
        return;
    }
    switch (m_state->coordCommand) {
        case TA_COORD_NORMAL: AdjustCoordNormal(); break;
        case TA_COORD_SCALE: AdjustCoordScale(); break;
        case TA_COORD_PART: AdjustCoordPart(); break;
        case TA_COORD_PERCENT: AdjustCoordPercent(); break;
        case TA_COORD_LOG: AdjustCoordLog(); break;
        case TA_COORD_GOLD: AdjustCoordGold(); break;
        default: break;
    }
}

// Scales |x| into 1 to 10 and returns the factor: 250 becomes 2.5 and gives 100, 0.03 becomes 3
// and gives 0.01. 10 itself is not divided, so 100 gives 10, not 100.
double CTAWindow::divnum(double x) {
    double a = std::fabs(x);
    double result = 1;
    if (!std::isfinite(a)) {
        return result;
    }
    while (a > 10) {
        a /= 10;
        result *= 10;
    }
    while (a != 0 && a < 1) {
        a *= 10;
        result /= 10;
    }
    return result;
}

// A study's own axis lines take precedence. Otherwise nine values are spaced by a tenth of the
// range rounded up to its leading digit: 3 to 47 gives 4.4, so a step of 5 and the values 8, 13
// and on to 48. The last can pass the maximum; DrawGrid leaves it out.
void CTAWindow::AdjustCoordNormal() {
    m_gridValues.clear();
    if (m_study) {
        m_gridValues = m_study->info.axisLines;
    }
    if (!m_gridValues.empty()) {
        return;
    }
    const double a = (m_maxValue - m_minValue) / 10;
    const double p = divnum(a);
    const double step = std::ceil(a / p) * p;
    const double start = std::ceil(m_minValue / p) * p;
    // A flat range set through SetMaxMin gives a step of 0, and an extreme one may overflow; both
    // leave the grid empty.
    if (!std::isfinite(step) || !std::isfinite(start) || step <= 0) {
        return;
    }
    for (int i = 1; i <= 9; ++i) {
        m_gridValues.push_back(static_cast<float>(start + i * step));
    }
}

// Each value is the one before times a constant ratio. For 10 to 20 the ratio is 1.1, giving 11,
// 12.1, 13.31 and on to about 19.49. A flat range has ratio 1 and ends only at the cap.
void CTAWindow::AdjustCoordScale() {
    m_gridValues.clear();
    m_baseValue = m_minValue;
    // From below 0 to 0 or above the ratio is at most 0.9 and the values never pass the top.
    if (m_minValue == 0 || (m_minValue < 0 && m_maxValue >= 0)) {
        return;
    }
    const double c = (m_maxValue - m_minValue) / m_minValue / 10 + 1;
    for (double v = m_minValue * c; v <= m_maxValue && m_gridValues.size() < kMaxGridValues; v *= c) {
        m_gridValues.push_back(static_cast<float>(v));
    }
}

void CTAWindow::AdjustCoordPart() {
    m_gridValues.clear();
    m_baseValue = m_minValue;
    for (int i = 1; i <= 3; ++i) {
        m_gridValues.push_back(static_cast<float>(m_minValue + i * (m_maxValue - m_minValue) * 0.25));
    }
}

// The base is value 3 of the first visible bar, so the grid and the percent labels of CoordLabels
// change as the chart scrolls. m_baseValue must be set here, because CoordLabels divides by it.
void CTAWindow::AdjustCoordPercent() {
    m_gridValues.clear();
    const CTASymbolData* series = MainSeries();
    if (series == nullptr || series->GetBaseDataVec().empty()) {
        return;
    }
    m_baseValue = series->GetBaseDataVal(3, m_state->from);
    const double base = m_baseValue;
    if (base == 0 || !std::isfinite(base)) {
        return;
    }
    // The step is a whole percentage of at least 1, about a tenth of the range: for 8.1 to 11.9
    // around a base of 10 it is 4, so the grid runs from 8.4 to 11.6 in steps of 0.4.
    const double b = std::max(1.0, std::floor((m_maxValue - m_minValue) / base * 10 + 0.5));
    const double s = b / 100;
    std::vector<float> below;
    // Walks down from the base, which k = 0 includes, so the values come out descending and are
    // reversed to keep the grid ascending.
    for (int k = 0; below.size() < kMaxGridValues; ++k) {
        const double v = base * (1 - k * s);
        if (!(v >= m_minValue)) {
            break;
        }
        below.push_back(static_cast<float>(v));
    }
    m_gridValues.assign(below.rbegin(), below.rend());
    // Starts at 1 because the base is already in the grid. The size counts the values below it as
    // well, so both loops share one cap.
    for (int k = 1; m_gridValues.size() < kMaxGridValues; ++k) {
        const double v = base * (1 + k * s);
        if (!(v <= m_maxValue)) {
            break;
        }
        m_gridValues.push_back(static_cast<float>(v));
    }
}

// The values are evenly spaced in value; the logarithm enters only in LpToDp, which then sets the
// lines closer together towards the maximum.
void CTAWindow::AdjustCoordLog() {
    m_gridValues.clear();
    m_baseValue = m_minValue;
    for (int i = 1; i <= 9; ++i) {
        m_gridValues.push_back(static_cast<float>(m_minValue + i * (m_maxValue - m_minValue) / 10));
    }
}

void CTAWindow::AdjustCoordGold() {
    m_gridValues.clear();
    m_baseValue = m_minValue;
    for (double g : {0.191, 0.382, 0.618, 0.809}) {
        m_gridValues.push_back(static_cast<float>(m_minValue + (m_maxValue - m_minValue) * g));
    }
}

// With orientation -1 the maximum lies at the top. For rows 100 to 300 and a range of 0 to 50, the
// value 20 gives 100 + 4 * 30 + 0.5, row 220. Values outside the range give rows outside the study
// rectangle.
int CTAWindow::LpToDp(double value) const {
    if (m_maxValue == m_minValue) {
        return 0;
    }
    double f = m_maxValue;
    double g = m_minValue;
    double e = value;
    // Logarithms need both limits and the value above 0; otherwise the linear mapping is used.
    if (m_mainWindow && m_state != nullptr && m_state->coordCommand == TA_COORD_LOG && m_maxValue > 0 &&
        m_minValue > 0 && value > 0) {
        f = std::log(m_maxValue);
        g = std::log(m_minValue);
        e = std::log(value);
    }
    const double top = m_studyRect.top;
    const double bottom = m_studyRect.bottom;
    const double y = top + (bottom - top) / (f - g) * (m_orientation == -1 ? f - e : e - g) + 0.5;
    // Converting a NaN or an out-of-range double to int is undefined, so both become INT_MIN
    // first.
    if (!(y >= INT_MIN && y < 2147483648.0)) {
        return INT_MIN;
    }
    return static_cast<int>(y);
}

// Interpolates linearly from the bottom row: for rows 100 to 300 and a range of 0 to 50, row 220
// gives 0.25 * 80 = 20.
double CTAWindow::DpToLp(int y) const {
    if (m_studyRect.top == m_studyRect.bottom) {
        return 0;
    }
    const double d = (m_maxValue - m_minValue) / (m_studyRect.bottom - m_studyRect.top) * (m_studyRect.bottom - y);
    return m_orientation == -1 ? m_minValue + d : m_maxValue - d;
}

void CTAWindow::GetCursorValue(const CPoint& point, int& index, double& value) const {
    if (point.x <= m_studyRect.left + m_state->firstBarOffset) {
        index = m_state->from;
    } else if (point.x >= m_studyRect.right) {
        index = m_state->to;
    } else {
        // Adding 0.5 rounds to the nearest bar, which works because the first branch has taken the
        // positions left of the first bar. With left 50, offset 5 and bar width 8, x = 80 gives
        // 3.125 and so from + 3.
        index = static_cast<int>((point.x - m_state->firstBarOffset - m_studyRect.left) / m_state->barWidth + 0.5) +
                m_state->from;
    }
    if (point.y <= m_studyRect.top) {
        value = m_maxValue;
    } else if (point.y >= m_studyRect.bottom) {
        value = m_minValue;
    } else {
        value = DpToLp(point.y);
    }
}

void CTAWindow::DrawGrid(CDC* dc) {
    const LOGBRUSH brush{BS_SOLID, g_TASettings.Color(TACLR_GRID), 0};
    const DWORD style[2] = {0, 4};
    CPen pen;
    pen.Attach(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &brush, 2, style));
    ScopedSelectObject use(*dc, pen);
    for (float v : m_gridValues) {
        // Strict comparisons keep lines off the top and bottom edges of the range.
        if (v > m_minValue && v < m_maxValue) {
            const int y = LpToDp(v);
            dc->MoveTo(m_studyRect.left, y);
            dc->LineTo(m_studyRect.right, y);
        }
    }
}

void CTAWindow::DrawStaticLayer(CDC* dc) {
    // The key decides whether the cached surface is reused, so a new input of DrawGrid or
    // DrawCoord has to be added to it, or the old picture stays.
    TAStaticKey key;
    key.window = m_windowRect;
    key.study = m_studyRect;
    key.coord = m_coordRect;
    key.grid = m_gridValues;
    key.max = m_maxValue;
    key.min = m_minValue;
    key.base = m_baseValue;
    key.orientation = m_orientation;
    key.mainWindow = m_mainWindow;
    key.activeWindow = m_activeWindow;
    key.coordCommand = m_state != nullptr ? m_state->coordCommand : 0;
    key.back = g_TASettings.Color(TACLR_BK);
    key.gridColour = g_TASettings.Color(TACLR_GRID);
    key.pen = g_TASettings.Color(TACLR_COORD_PEN);
    key.text = g_TASettings.Color(TACLR_COORD_TEXT);
    key.font = ::GetCurrentObject(*dc, OBJ_FONT);
    if (!m_layer) {
        m_layer = std::make_unique<TAStaticLayer>();
        m_layer->dc.CreateCompatibleDC(dc);
    }
    TAStaticLayer& layer = *m_layer;
    // The surface shares the pane's co-ordinates, so it reaches from the origin.
    const CSize size(m_windowRect.right, m_windowRect.bottom);
    // A pane reaching to x = 800 and y = 400 needs an 800 by 400 surface even if it starts further
    // right; a new size makes the old drawing void.
    if (!(size == layer.size)) {
        CBitmap fresh;
        fresh.CreateBitmap(std::max(1, size.cx), std::max(1, size.cy), 1, 32, nullptr);
        ::SelectObject(layer.dc, fresh.GetSafeHandle());
        // The old bitmap can be deleted only now that the new one has taken its place in the DC.
        layer.bitmap.DeleteObject();
        layer.bitmap.Attach(fresh.Detach());
        layer.size = size;
        layer.drawn = false;
    }
    if (!layer.drawn || !(key == layer.key)) {
        ScopedSaveDC saved(layer.dc);
        if (key.font != nullptr)
            ::SelectObject(layer.dc, key.font);
        layer.dc.FillSolidRect(&m_windowRect, key.back);
        DrawGrid(&layer.dc);
        DrawCoord(&layer.dc);
        // The key is moved last, as the font and the background colour are still read from it
        // above.
        layer.key = std::move(key);
        layer.drawn = true;
    }
    dc->BitBlt(m_windowRect.left, m_windowRect.top, m_windowRect.Width(), m_windowRect.Height(), &layer.dc,
               m_windowRect.left, m_windowRect.top, SRCCOPY);
}

void CTAWindow::DrawCoord(CDC* dc) {
    const bool tv = IsTVPane();
    ScopedSaveDC saved(*dc);
    CPen pen(PS_SOLID, 0, tv ? RGB(0x80, 0, 0) : g_TASettings.Color(TACLR_COORD_PEN));
    ::SelectObject(*dc, GetStockObject(NULL_BRUSH));
    ::SelectObject(*dc, pen.GetSafeHandle());
    dc->SetTextColor(tv ? RGB(255, 255, 255) : g_TASettings.Color(TACLR_COORD_TEXT));
    dc->SetBkColor(g_TASettings.Color(TACLR_BK));
    if (tv) {
        if (CFont* font = QV_GetSysFont("TVCOORD")) {
            ::SelectObject(*dc, font->GetSafeHandle());
        }
    }
    const CRect& strip = m_coordRect;
    dc->MoveTo(strip.left, strip.top);
    dc->LineTo(strip.left, strip.bottom);
    if (m_activeWindow) {
        dc->Rectangle(strip.left + 1, strip.top, strip.right, strip.bottom);
    }
    const int h = dc->GetTextExtent("189.10").cy;
    const UINT format = (tv ? DT_LEFT : DT_RIGHT) | DT_VCENTER | DT_SINGLELINE;
    for (const TACoordLabel& label : CoordLabels(h, [dc](const std::string& text) { return dc->GetTextExtent(text); })) {
        CRect box = label.rect;
        if (label.unit) {
            dc->Rectangle(&box);
            box.DeflateRect(1, 1);
            dc->DrawText(label.text, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        } else {
            dc->DrawText(label.text, &box, format);
        }
    }
}

std::vector<TACoordLabel> CTAWindow::CoordLabels(int h, const std::function<CSize(const std::string&)>& measure) const {
    std::vector<TACoordLabel> labels;
    const CRect& strip = m_coordRect;
    const int decimals = m_maxValue < 100 ? 2 : m_maxValue < 1000 ? 1 : 0;
    // Large values are shown divided by s: a maximum of 2500000 gives s = 100, and 2000000 is
    // labelled 20000 under "×100". Below 10 nothing is scaled.
    double s = divnum(m_maxValue) / 10000;
    if (s < 10) {
        s = 1;
    }
    // The lowest row the next label may reach; it moves up with each label placed, which is why
    // the grid values should come in ascending order.
    int limit = strip.bottom - 1;
    if (s >= 10) {
        const std::string unit = s > 10000 ? qvb::fstr_format("×%.0f万", s / 10000) : qvb::fstr_format("×%.0f", s);
        const CSize size = measure(unit);
        const CRect box(strip.left + 1, strip.bottom - size.cy - 5, strip.left + 1 + size.cx + 2, strip.bottom - 3);
        labels.push_back({unit, box, true});
        limit = box.top;
    }
    const bool percent = m_mainWindow && m_state->coordCommand == TA_COORD_PERCENT;
    for (float v : m_gridValues) {
        const int bottom = TARow(LpToDp(v)) + h / 2;
        const int top = bottom - h;
        // Drops a label that would touch the strip's ends or the label placed below it.
        if (top <= strip.top || bottom >= strip.bottom || bottom >= limit) {
            continue;
        }
        std::string text;
        if (percent) {
            if (m_baseValue == 0) {
                break;
            }
            text = qvb::fstr_format("%.0f％", (v - m_baseValue) / m_baseValue * 100);
        } else {
            text = qvb::fstr_format("%.*f", decimals, v / s);
        }
        labels.push_back({text, CRect(strip.left + 2, top, strip.right - 1, bottom), false});
        limit = top;
    }
    return labels;
}

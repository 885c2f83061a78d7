// Drawn-line shapes: conversion between chart terms and pixels, exclusive-or drawing with the
// labels erased from the saved chart image, and hit tests over cached parts.
#include "pane/line_drawer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "pane/internal/line_geometry.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

using qvpane::RoundPixel;

// Keeps a drawn line in two forms, data anchors (date, time, value) and pixel anchors, and
// converts between them. Layout must come first: it records the chart rectangle and ranges that
// both conversions read, then derives the pixels from the data. StoreAnchors goes the other way
// after the pixels have moved. Draw rebuilds its shape on each call, while HitTest reuses the
// parts held here until an anchor, the rectangle or the type differs, or Layout drops them.
struct CLineDrawer::HitCache {
    CPoint start, end;
    CRect chart;
    DrawLineType type = DRAWLINE_NONE;
    std::vector<qvpane::Segment> parts;
};

CLineDrawer::CLineDrawer(DrawLineType type, CFont* labelFont, CFont* verticalFont, const DrawLineBarFunc* callback)
    : m_type(type), m_pLabelFont(labelFont), m_pVertFont(verticalFont), m_pCallback(callback) {}

CLineDrawer::~CLineDrawer() = default;

// False when there is no callback, when it is empty, or when it declines. Without a callback value
// keeps what the caller put in.
bool CLineDrawer::AskBar(int code, unsigned long& value, unsigned long param) const {
    return m_pCallback && *m_pCallback && (*m_pCallback)(code, value, param);
}

// Date and time start out as the bar number because the callback takes its input and returns its
// answer in the same variable. The clamp keeps huge values within the range of long long. Value
// and position stay 0 for the caller to fill.
tagDrawLinePoint CLineDrawer::BarPoint(double bar) const {
    const long long number = static_cast<long long>(std::clamp(bar, -4e18, 4e18));
    unsigned long date = static_cast<unsigned long>(number);
    unsigned long time = static_cast<unsigned long>(number);
    AskBar(BARCODE_DATE, date, 0);
    AskBar(BARCODE_TIME, time, 0);
    tagDrawLinePoint p;
    p.date = static_cast<uint32_t>(date);
    p.time = static_cast<uint32_t>(time);
    return p;
}

// Interpolates linearly over the chart. With pixels 100 to 500 showing bars 0 to 80, x = 302 gives
// position 40.4, and the date and time come from bar 40. A chart of no width answers the first
// bar, one of no height the top value, instead of dividing by zero.
tagDrawLinePoint CLineDrawer::ScreenToData(int x, int y) const {
    const CRect& r = m_rcChart;
    double t = m_fFirstBar;
    if (r.right != r.left) {
        t += double(x - r.left) / double(r.right - r.left) * (m_fLastBar - m_fFirstBar);
    }
    tagDrawLinePoint p = BarPoint(std::trunc(t + 0.5));
    p.value = m_fTopValue;
    if (r.bottom != r.top) {
        p.value += double(y - r.top) / double(r.bottom - r.top) * (m_fBottomValue - m_fTopValue);
    }
    p.position = t;
    return p;
}

// The inverse of the vertical half of ScreenToData. With 20 at pixel 50 and 10 at pixel 250, the
// value 15 lies halfway, at pixel 150.
int CLineDrawer::ValueToY(double value) const {
    const CRect& r = m_rcChart;
    if (m_fBottomValue == m_fTopValue) {
        return r.top;
    }
    return RoundPixel(double(r.top) +
                      std::trunc((value - m_fTopValue) / (m_fBottomValue - m_fTopValue) * (r.bottom - r.top) + 0.5));
}

// Looks the bar up by date and time and ignores the stored position, so an anchor follows its bar
// when bar numbers shift. It therefore lands on a whole bar: an anchor taken at position 40.4 and
// found again as bar 40 returns to x = 300, not 302, in a chart of pixels 100 to 500 for bars 0 to
// 80.
CPoint CLineDrawer::DataToScreen(const tagDrawLinePoint& p) const {
    const CRect& r = m_rcChart;
    unsigned long bar = p.date;
    AskBar(BARCODE_FIND, bar, p.time);
    const double i = double(static_cast<uint32_t>(bar));
    int x = r.left;
    if (m_fLastBar != m_fFirstBar) {
        x = RoundPixel(double(r.left) + std::trunc((i - m_fFirstBar) / (m_fLastBar - m_fFirstBar) * (r.right - r.left) + 0.5));
    }
    return {x, ValueToY(p.value)};
}

// The ranges are stored before the conversions that read them. The pixel anchors are overwritten
// from the data anchors, so a move in pixels is lost here unless StoreAnchors ran first.
void CLineDrawer::Layout(const CRect& chart, double firstBar, double topValue, double lastBar, double bottomValue) {
    m_rcChart = chart;
    m_fFirstBar = firstBar;
    m_fTopValue = topValue;
    m_fLastBar = lastBar;
    m_fBottomValue = bottomValue;
    m_ptStart = DataToScreen(m_dpStart);
    m_ptEnd = DataToScreen(m_dpEnd);
    m_hitCache.reset();  // the bars behind the snapped parts may have changed
}

void CLineDrawer::StoreAnchors() {
    m_dpStart = ScreenToData(m_ptStart.x, m_ptStart.y);
    m_dpEnd = ScreenToData(m_ptEnd.x, m_ptEnd.y);
}

double CLineDrawer::AnchorDistance() const {
    return std::hypot(double(m_ptEnd.x - m_ptStart.x), double(m_ptEnd.y - m_ptStart.y));
}

int CLineDrawer::HitAnchor(int x, int y) const {
    // Covers 8 by 8 pixels: an anchor at x = 100 answers for 96 to 103. Where both anchors match,
    // the first one wins.
    auto near = [x, y](CPoint a) { return a.x - 4 <= x && x <= a.x + 3 && a.y - 4 <= y && y <= a.y + 3; };
    return near(m_ptStart) ? 0 : near(m_ptEnd) ? 1 : -1;
}

BOOL CLineDrawer::HitTest(int x, int y) const {
    HitCache* cache = m_hitCache.get();
    // Moving an anchor changes the pixels without calling Layout, so the key is compared on each
    // test.
    if (!cache || !(cache->start == m_ptStart) || !(cache->end == m_ptEnd) || cache->type != m_type ||
        !(cache->chart == m_rcChart)) {
        if (!cache) {
            m_hitCache = std::make_unique<HitCache>();
            cache = m_hitCache.get();
        }
        cache->start = m_ptStart;
        cache->end = m_ptEnd;
        cache->chart = m_rcChart;
        cache->type = m_type;
        qvpane::BuildHitParts(*this, &cache->parts);
    }
    for (const qvpane::Segment& part : cache->parts) {
        if (qvpane::SegmentHit(part, x, y)) {
            return TRUE;
        }
    }
    return FALSE;
}

namespace {

// The rectangle a label covers, from its anchor point, alignment and extent.
CRect LabelRect(CDC* dc, const qvpane::Label& label) {
    // Measured in the font selected at the time, so the label's font must be selected before the
    // call.
    const CSize size = dc->GetTextExtent(label.text);
    if (label.vertical) {
        // Turned 270 degrees: the text runs down from its point and its glyphs stand to the left.
        return {label.at.x - size.cy, label.at.y, label.at.x + 1, label.at.y + size.cx};
    }
    // A label of 30 by 12 pixels aligned right and bottom at (200, 80) covers 170 to 200 across
    // and 68 to 80 down.
    const int left = (label.align & TA_RIGHT) ? label.at.x - size.cx : label.at.x;
    const int top = (label.align & TA_BOTTOM) ? label.at.y - size.cy : label.at.y;
    return {left, top, left + size.cx, top + size.cy};
}

void DrawHandle(CDC* dc, CPoint p) {
    dc->Rectangle(p.x - 3, p.y - 3, p.x + 3, p.y + 3);
}

}  // namespace

// Works in pairs: a call without savedChart shows the line, and a second with the saved chart
// image removes it. Anchors, type, ranges and selection must be the same in both calls, or the
// second flips other pixels than the first. Lines with anchors less than 5 pixels apart draw
// nothing in either pass.
void CLineDrawer::Draw(CDC* dc, CBitmap* savedChart) {
    if (!dc || AnchorDistance() < 5) {
        return;
    }
    ScopedSaveDC saved(*dc);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    // Declared after the pen, so it is undone first and the pen is no longer selected when it is
    // deleted.
    ScopedSelectObject usePen(*dc, pen);
    // White in exclusive-or flips each pixel it touches, and drawing the same line again flips it
    // back.
    dc->SetROP2(R2_XORPEN);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(QV_GetSysColor("Text", RGB(255, 255, 255)));
    if (m_pLabelFont && m_pLabelFont->GetSafeHandle()) {
        dc->SelectObject(m_pLabelFont);
    }

    if (m_bSelected) {
        // In exclusive-or the white pen flips the outline while the black brush leaves the inside
        // as it was, so handles vanish on the second pass like the lines.
        ScopedSelectObject handlePen(dc->GetSafeHdc(), GetStockObject(WHITE_PEN));
        ScopedSelectObject handleBrush(dc->GetSafeHdc(), GetStockObject(BLACK_BRUSH));
        for (CPoint p : {m_ptStart, m_ptEnd}) {
            if (qvpane::InsideChart(m_rcChart, p)) {
                DrawHandle(dc, p);
            }
        }
    }

    qvpane::LineShape shape;
    qvpane::BuildDrawShape(*this, &shape);
    for (const qvpane::Segment& seg : shape.segments) {
        dc->MoveTo(seg.a);
        dc->LineTo(seg.b);
    }
    if (shape.labels.empty()) {
        return;
    }
    // Labels come after every line: an erase pass first undoes the lines, then copies the label
    // areas back from the saved chart, so a line crossing a label cannot leave a trace.
    CDC memory;
    CBitmap* old = nullptr;
    if (savedChart) {
        memory.CreateCompatibleDC(dc);
        old = memory.SelectObject(savedChart);
    }
    // Remembered so that a horizontal label after a vertical one gets the text font back; a
    // vertical label uses it too when there is no vertical font.
    CFont* textFont = dc->GetCurrentFont();
    for (const qvpane::Label& label : shape.labels) {
        const bool vertical = label.vertical && m_pVertFont && m_pVertFont->GetSafeHandle();
        dc->SelectObject(vertical ? m_pVertFont : textFont);
        // Tested in both passes, so a label left out for reaching the left border is not erased
        // either.
        if (label.vertical && label.at.x - dc->GetTextExtent(label.text).cx - 1 <= m_rcChart.left) {
            continue;
        }
        if (savedChart) {
            // A little wider than the extent: some glyphs ("%") reach past their advance.
            CRect area = LabelRect(dc, label);
            area.left -= 2, area.top -= 2, area.right += 2, area.bottom += 2;
            // Source and target use the same co-ordinates, so the saved image must match the
            // device context pixel for pixel.
            dc->BitBlt(area.left, area.top, area.Width(), area.Height(), &memory, area.left, area.top, SRCCOPY);
        } else {
            dc->SetTextAlign(label.align);
            dc->TextOut(label.at.x, label.at.y, label.text);
        }
    }
    if (savedChart) {
        // Frees the caller's bitmap, which can be selected into only one device context at a time,
        // before the memory context goes away.
        memory.SelectObject(old);
    }
}

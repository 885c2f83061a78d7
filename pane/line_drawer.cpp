// Drawn-line shapes: layout between chart terms and pixels, drawing and hit tests.
#include "pane/line_drawer.h"

#include <cmath>

#include "platform/gfx/gdi.h"

CLineDrawer::CLineDrawer(DrawLineType type, CFont* labelFont, CFont* verticalFont, const DrawLineBarFunc* callback)
    : m_type(type), m_pLabelFont(labelFont), m_pVertFont(verticalFont), m_pCallback(callback) {}

CLineDrawer::~CLineDrawer() = default;

void CLineDrawer::Draw(CDC*, CBitmap*) {}

BOOL CLineDrawer::HitTest(int, int) const {
    return FALSE;
}

int CLineDrawer::HitAnchor(int, int) const {
    return -1;
}

tagDrawLinePoint CLineDrawer::ScreenToData(int, int) const {
    return {};
}

CPoint CLineDrawer::DataToScreen(const tagDrawLinePoint&) const {
    return {};
}

void CLineDrawer::Layout(const CRect& chart, double firstBar, double topValue, double lastBar, double bottomValue) {
    m_rcChart = chart;
    m_fFirstBar = firstBar;
    m_fTopValue = topValue;
    m_fLastBar = lastBar;
    m_fBottomValue = bottomValue;
    m_ptStart = DataToScreen(m_dpStart);
    m_ptEnd = DataToScreen(m_dpEnd);
}

void CLineDrawer::StoreAnchors() {
    m_dpStart = ScreenToData(m_ptStart.x, m_ptStart.y);
    m_dpEnd = ScreenToData(m_ptEnd.x, m_ptEnd.y);
}

double CLineDrawer::AnchorDistance() const {
    return std::hypot(double(m_ptEnd.x - m_ptStart.x), double(m_ptEnd.y - m_ptStart.y));
}

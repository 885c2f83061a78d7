// The navigation view: its buttons, marks, clicks and drawing.
#include "views/ticker/navigate_view.h"

#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"
#include "util/settings_functions.h"

// Paints three stacked buttons and turns a click on them into a layout request. SetLayoutName
// works out from the layout's name which button is lit, OnSize places the buttons and OnDraw
// paints them. The two marks inside the board button get their rectangles only while DrawButton
// paints them, and hit testing reads those rectangles, so the marks take no clicks before the
// first paint.
IMPLEMENT_DYNCREATE(CNavigateView, CQVBaseView)

namespace {

// DrawButton cuts a label into two-byte pieces, so each character here must take two bytes. The
// full-width Ｋ does; the K in the layout names is the one-byte letter, so the two texts are not
// interchangeable.
constexpr const char* kBoardLabel = "行情报价表图";
constexpr const char* kKlineLabel = "Ｋ线图";
constexpr const char* kMinuteLabel = "分时图";
// Byte offsets into kBoardLabel: four two-byte characters fill bytes 0 to 7, so 表 starts at 8 and
// 图 at 10. They must move with the label's text.
constexpr size_t kTableMarkByte = 8, kChartMarkByte = 10;

constexpr COLORREF kBackground = RGB(55, 55, 55), kSelectedFill = RGB(32, 32, 32), kSelectedText = RGB(205, 112, 55),
                   kText = RGB(187, 187, 187), kMarkBright = RGB(185, 185, 185), kMarkDark = RGB(100, 100, 100);

struct Target {
    const CRect& (CNavigateView::*area)() const;
    int current;
    const char* layout;
};

// In the order a click tests them.
constexpr Target kTargets[] = {
    {&CNavigateView::TableMark, CNavigateView::kTableBoard, "系统行情报价-表"},
    {&CNavigateView::ChartMark, CNavigateView::kChartBoard, "系统行情报价-图"},
    {&CNavigateView::KlineButton, CNavigateView::kPeriodChart, "系统K线图"},
    {&CNavigateView::MinuteButton, CNavigateView::kIntradayChart, "系统分时图"},
};

}  // namespace

CNavigateView::CNavigateView() = default;
CNavigateView::~CNavigateView() = default;

void CNavigateView::OnInitialUpdate() {
    CView::OnInitialUpdate();
}

// A name holding none of these texts leaves the former button lit.
void CNavigateView::SetLayoutName(const std::string& name) {
    CQVBaseView::SetLayoutName(name);
    m_strLayoutName = CQVBaseView::GetLayoutName();
    if (m_strLayoutName.find("行情报价-表") != std::string::npos)
        m_nCurrent = kTableBoard;
    if (m_strLayoutName.find("行情报价-图") != std::string::npos)
        m_nCurrent = kChartBoard;
    else if (m_strLayoutName.find("K线图") != std::string::npos)
        m_nCurrent = kPeriodChart;
    else if (m_strLayoutName.find("分时图") != std::string::npos)
        m_nCurrent = kIntradayChart;
}

void CNavigateView::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
    // Each button leaves one row free below it for its separator: the board button covers rows 20
    // to 179, its line lies on 180 and the next button starts at 181.
    m_rcBoard = CRect(0, 20, cx, 180);
    m_rcKline = CRect(0, 181, cx, 260);
    m_rcMinute = CRect(0, 261, cx, 340);
}

// The board button itself is no target, only its two marks are, and the target already current is
// passed over.
std::string CNavigateView::TargetAt(CPoint point) const {
    for (const Target& t : kTargets) {
        if ((this->*t.area)().PtInRect(point) && m_nCurrent != t.current)
            return t.layout;
    }
    return {};
}

void CNavigateView::OnLButtonDown(UINT flags, CPoint point) {
    for (const Target& t : kTargets) {
        if ((this->*t.area)().PtInRect(point) && m_nCurrent != t.current)
            SendChangeLayout(t.layout);
    }
    CQVBaseView::OnLButtonDown(flags, point);
}

void CNavigateView::OnMouseMove(UINT flags, CPoint point) {
    if (!TargetAt(point).empty())
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    CQVBaseView::OnMouseMove(flags, point);
}

bool CNavigateView::MarkLit(const char* text) const {
    const size_t at = m_strLayoutName.find(text);
    return at != std::string::npos && at > 0;
}

void CNavigateView::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, kBackground);
    DrawButton(*dc, kBoardLabel, m_rcBoard, m_nCurrent == kTableBoard || m_nCurrent == kChartBoard);
    DrawButton(*dc, kKlineLabel, m_rcKline, m_nCurrent == kPeriodChart);
    DrawButton(*dc, kMinuteLabel, m_rcMinute, m_nCurrent == kIntradayChart);
}

void CNavigateView::DrawButton(CDC& dc, const std::string& label, const CRect& rect, bool selected) {
    ScopedSaveDC saved(dc);
    if (selected)
        dc.FillSolidRect(&rect, kSelectedFill);
    dc.SetTextColor(selected ? kSelectedText : kText);
    {
        CPen black(PS_SOLID, 1, RGB(0, 0, 0));
        ScopedSelectObject pen(dc, black);
        dc.MoveTo(rect.left, rect.bottom);
        dc.LineTo(rect.right, rect.bottom);
    }
    // No scoped selection is needed for the font: the saved DC state is restored on return.
    if (CFont* font = QV_GetSysFont(""))
        dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    const int h = dc.GetTextExtent("测").cy;
    const int r = (rect.right - rect.left) / 2;
    int y = rect.top + 10;
    int shift = 0;  // the characters from the chart mark on sit lower
    for (size_t at = 0; at < label.size(); at += 2) {
        const bool table = label == kBoardLabel && at == kTableMarkByte;
        const bool chart = label == kBoardLabel && at == kChartMarkByte;
        if (table || chart) {
            // With a text height of 12 the board's 表 has y = 30 + 4 * 22 = 118, so its click area
            // runs from 113 to 127. The circle starts at 113 too but is as tall as the button is
            // wide.
            const int top = table ? y - 5 : y - 2;
            if (table)
                m_rcTableMark = CRect(rect.left, y - 5, rect.right, y - 3 + h);
            else
                m_rcChartMark = CRect(rect.left, y - 2, rect.right, y + h);
            CBrush brush(MarkLit(table ? "-表" : "-图") ? kMarkBright : kMarkDark);
            CPen none(PS_NULL, 0, COLORREF{0});
            ScopedSelectObject b(dc, brush);
            ScopedSelectObject p(dc, none);
            dc.Ellipse(rect.left, top, rect.left + 2 * r, top + 2 * r);
            if (chart)
                shift = 2;
        }
        CRect line(rect.left, y + shift, rect.right, rect.bottom);
        dc.DrawText(label.substr(at, 2), &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        y += h + 10;
    }
}

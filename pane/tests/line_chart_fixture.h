// What the line tests draw on: a table of 60 daily bars answered through the bar callback (the
// interface the charts implement), a chart-like picture of them, and a chart window that hands
// its mouse and keys to a line manager and logs the redraw messages it receives.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pane/draw_line_man.h"
#include "pane/line_drawer.h"
#include "platform/afx/wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace panetest {

struct Bar {
    uint32_t date;
    uint32_t time;
    double close;
};

// 60 trading days from 2024-01-02 (weekends skipped), closing on a slow wave around 10.
inline const std::vector<Bar>& Bars() {
    static const std::vector<Bar> bars = [] {
        std::vector<Bar> out;
        int y = 2024, m = 1, d = 2, weekday = 2;  // Tuesday
        const int days[] = {31, 29, 31, 30, 31};
        while (out.size() < 60) {
            if (weekday != 0 && weekday != 6) {
                const double i = double(out.size());
                out.push_back({uint32_t(y * 10000 + m * 100 + d), 150000,
                               std::round((10 + 3 * std::sin(i / 7) + 0.05 * i) * 1000) / 1000});
            }
            weekday = (weekday + 1) % 7;
            if (++d > days[m - 1]) {
                d = 1;
                ++m;
            }
        }
        return out;
    }();
    return bars;
}

// The bar callback over Bars().
inline bool BarCallback(const int& code, unsigned long& value, unsigned long param) {
    const std::vector<Bar>& bars = Bars();
    switch (code) {
    case BARCODE_COUNT:
        value = bars.size();
        return true;
    case BARCODE_DATE:
    case BARCODE_TIME:
    case BARCODE_CLOSE:
        if (value >= bars.size()) {
            return false;
        }
        value = code == BARCODE_DATE   ? bars[value].date
                : code == BARCODE_TIME ? bars[value].time
                                       : static_cast<unsigned long>(std::lround(bars[value].close * 1000));
        return true;
    case BARCODE_FIND: {
        size_t i = 0;
        while (i < bars.size() && (bars[i].date < value || (bars[i].date == value && bars[i].time < param))) {
            ++i;
        }
        value = i;
        return true;
    }
    default:
        return false;
    }
}

// The chart area of every test: 10 pixels a bar, bars 0 at the left to 60 at the right edge,
// values 20 at the top to 0 at the bottom.
inline const CRect kChart(0, 0, 600, 400);
constexpr float kTop = 20, kBottom = 0, kFirst = 0, kLast = 60;

// A dark chart with a grid, close bars and some text, as a period chart paints it.
inline void PaintChart(CDC& dc, const CRect& area) {
    dc.FillSolidRect(&area, RGB(0, 0, 0));
    CPen grid(PS_DOT, 1, RGB(128, 0, 0));
    ScopedSelectObject useGrid(dc, grid);
    for (int y = area.top + 50; y < area.bottom; y += 50) {
        dc.MoveTo(area.left, y);
        dc.LineTo(area.right, y);
    }
    const std::vector<Bar>& bars = Bars();
    for (size_t i = 0; i < bars.size(); ++i) {
        const int x = area.left + int(i) * 10 + 5;
        const int y = area.top + int((kTop - bars[i].close) / (kTop - kBottom) * area.Height());
        const COLORREF color = i % 3 == 0 ? RGB(255, 80, 80) : RGB(80, 255, 255);
        dc.FillSolidRect(x - 3, y, 7, area.bottom - y, color);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(200, 200, 0));
    dc.TextOut(area.left + 8, area.top + 4, std::string("MA5 10.25  MA10 9.80"));
}

// A 32-bit colour bitmap (one compatible with a fresh memory DC would be monochrome).
inline void MakeColorBitmap(CBitmap& bitmap, int width, int height) {
    bitmap.CreateBitmap(width, height, 1, 32, nullptr);
}

// A line laid out on kChart with pixel anchors set directly.
inline void PlaceLine(CLineDrawer& line, CPoint start, CPoint end, const CRect& chart = kChart) {
    line.Layout(chart, kFirst, kTop, kLast, kBottom);
    line.m_ptStart = start;
    line.m_ptEnd = end;
}

struct LoggedMessage {
    WPARAM wparam;
    LPARAM lparam;
};

// A chart window: paints the chart and its lines, hands mouse and keys to the manager while the
// tool is not idle, and repaints on the manager's redraw message, which it logs.
class CLineChartWnd : public CWnd {
public:
    explicit CLineChartWnd(CQVDrawLineMan& manager, std::string key = "0:600000:D:0")
        : manager_(manager), key_(std::move(key)) {}

    BOOL CreateChart(int x = 50, int y = 50) {
        return CreateEx(0, AfxRegisterWndClass(0), "chart", WS_POPUP | WS_VISIBLE,
                        CRect(x, y, x + kChart.Width() + 40, y + kChart.Height() + 20), nullptr, 0);
    }
    // The chart without lines, for the erase passes.
    CBitmap* Saved() { return &saved_; }
    const std::string& key() const { return key_; }
    std::vector<LoggedMessage> redraws;
    std::vector<BOOL> handled;  // what the manager answered, event by event

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == g_uMsgReDrawView) {
            redraws.push_back({wparam, lparam});
            Repaint();
            return 0;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
    int OnCreate(CREATESTRUCT* cs) override {
        const int result = CWnd::OnCreate(cs);
        CClientDC dc(this);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        saved_.CreateCompatibleBitmap(&dc, kChart.Width(), kChart.Height());
        CBitmap* old = memory.SelectObject(&saved_);
        PaintChart(memory, kChart);
        memory.SelectObject(old);
        return result;
    }
    void OnPaint() override {
        CPaintDC dc(this);
        PaintWith(dc);
    }
    void OnLButtonDown(UINT flags, CPoint pt) override {
        handled.push_back(manager_.OnLButtonDown(flags, pt, key_, kChart, kTop, kBottom, kFirst, kLast));
    }
    void OnMouseMove(UINT flags, CPoint pt) override {
        handled.push_back(manager_.OnMouseMove(flags, pt, &saved_));
    }
    void OnLButtonUp(UINT flags, CPoint pt) override {
        handled.push_back(manager_.OnLButtonUp(flags, pt, key_));
    }
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override {
        handled.push_back(manager_.OnKeyDown(ch, repeat, flags));
    }

private:
    void Repaint() {
        CClientDC dc(this);
        PaintWith(dc);
    }
    void PaintWith(CDC& dc) {
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(&saved_);
        dc.BitBlt(0, 0, kChart.Width(), kChart.Height(), &memory, 0, 0, SRCCOPY);
        memory.SelectObject(old);
        manager_.Reset(key_, kChart, kTop, kBottom, kFirst, kLast);
        manager_.DrawAll(key_, &dc, nullptr);
    }

    CQVDrawLineMan& manager_;
    std::string key_;
    CBitmap saved_;
};

}  // namespace panetest

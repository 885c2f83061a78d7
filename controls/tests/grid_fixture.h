// A grid for the grid tests: protected parts opened up, placed in a recording host window that
// logs the grid's notifications and can answer a virtual grid's display requests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"

namespace qvgridtest {

// The using-declarations make protected members callable without overriding them, so the tests run
// the grid's own code.
class CTestGrid : public CGridCtrl {
public:
    using CGridCtrl::CGridCtrl;
    using CGridCtrl::GetPointClicked;
    using CGridCtrl::GetUnobstructedNonFixedCellRange;
    using CGridCtrl::GetVisibleFixedCellRange;
    using CGridCtrl::GetVisibleNonFixedCellRange;
    using CGridCtrl::InvalidateCellRect;
    using CGridCtrl::MouseOverColumnResizeArea;
    using CGridCtrl::MouseOverRowResizeArea;
    using CGridCtrl::OnTimer;
    using CGridCtrl::SetCell;

    // A bit mask: 0x1 stands for the horizontal bar and 0x2 for the vertical one, so 0x3 means
    // both are on.
    int BarState() const { return m_nBarState; }
    using CGridCtrl::BlindKeyFocusCell;
    using CGridCtrl::GetScrollPos32;
    int HScrollMax() const { return m_nHScrollMax; }
    int VScrollMax() const { return m_nVScrollMax; }
    std::vector<int> Widths() const {
        std::vector<int> out;
        for (int col = 0; col < GetColumnCount(); ++col)
            out.push_back(GetColumnWidth(col));
        return out;
    }
    std::vector<int> Heights() const {
        std::vector<int> out;
        for (int row = 0; row < GetRowCount(); ++row)
            out.push_back(GetRowHeight(row));
        return out;
    }
    std::vector<std::string> Column(int col) const {
        std::vector<std::string> out;
        for (int row = 0; row < GetRowCount(); ++row)
            out.push_back(GetItemText(row, col));
        return out;
    }
    // Starts at column 0, so fixed columns are included.
    std::vector<std::string> Row(int row) const {
        std::vector<std::string> out;
        for (int col = 0; col < GetColumnCount(); ++col)
            out.push_back(GetItemText(row, col));
        return out;
    }
    // Texts "r,c" in every cell, so moves and deletions show which cells went where.
    void FillCoordinates() {
        for (int row = 0; row < GetRowCount(); ++row)
            for (int col = 0; col < GetColumnCount(); ++col)
                SetItemText(row, col, (std::to_string(row) + "," + std::to_string(col)).c_str());
    }
};

// One notification as the host saw it.
struct GridNote {
    int code;
    int row;
    int col;
    // Defaults to 0, so a three-value literal such as {NM_GRID_CLICK, 2, 3} also demands that the
    // note carried no extra value.
    int extra1 = 0;
    bool operator==(const GridNote&) const = default;
    // gtest finds this by argument-dependent lookup and prints notes readably when a comparison
    // fails.
    friend void PrintTo(const GridNote& n, std::ostream* os) {
        *os << "{" << n.code << ", " << n.row << ", " << n.col << ", " << n.extra1 << "}";
    }
};

// The host window (at 100, 100) with a grid of `rows` x `cols` filling `width` x `height` of it.
class GridHostFixture {
public:
    GridHostFixture(int rows, int cols, int fixed_rows, int fixed_cols, int width = 400, int height = 300)
        : grid(rows, cols, fixed_rows, fixed_cols) {
        // The watch list and the handler are set before any window exists, so notifications sent
        // during creation are caught too.
        host.watched = {WM_NOTIFY};
        host.on_notify = [this](NMHDR* nm) { OnNotify(nm); };
        host.CreateHost(width + 20, height + 20);
        grid.Create(CRect(0, 0, width, height), &host, 77, WS_CHILD | WS_VISIBLE);
        driver.RunUntilIdle();
    }
    // The child grid goes before its host, and both go here, while the driver member is still
    // alive to run what the destruction leaves queued.
    ~GridHostFixture() {
        grid.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }

    std::vector<GridNote> Notes(int code) const {
        std::vector<GridNote> out;
        for (const GridNote& n : notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
    // Paints what is pending first, so the colour read matches the grid's latest state.
    COLORREF Pixel(int x, int y) {
        grid.UpdateWindow();
        CClientDC dc(&grid);
        return dc.GetPixel(x, y);
    }

    std::function<void(GV_DISPINFO*)> on_display;  // fills a virtual grid's cells
    // In order of arrival, display requests included; tests clear it before the step they check.
    std::vector<GridNote> notes;
    std::vector<CCellRange> hints;
    qvctest::CRecordingHost host;
    CTestGrid grid;
    // Declared last, so it is built after the host and grid objects, yet before the constructor
    // body creates their windows.
    qvp::HeadlessDriver driver;

private:
    // The code decides which structure the header belongs to. Everything without a branch of its
    // own is read as NM_GRIDVIEW, so a notification with another layout needs a new branch before
    // the last one.
    void OnNotify(NMHDR* nm) {
        const int code = static_cast<int>(nm->code);
        if (code == GVN_GETDISPINFO) {
            auto* info = reinterpret_cast<GV_DISPINFO*>(nm);
            // Recorded even when on_display is empty; the request then goes back unfilled.
            notes.push_back({code, info->item.row, info->item.col});
            if (on_display)
                on_display(info);
        } else if (code == GVN_ODCACHEHINT) {
            hints.push_back(reinterpret_cast<GV_CACHEHINT*>(nm)->range);
        } else {
            auto* gv = reinterpret_cast<NM_GRIDVIEW*>(nm);
            notes.push_back({code, gv->iRow, gv->iColumn, gv->iExtra1});
        }
    }
};

}  // namespace qvgridtest

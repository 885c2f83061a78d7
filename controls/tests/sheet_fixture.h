// A parent for sheet tests: a popup that logs every NM_SHEETVIEW field a code defines, every
// WM_KEYDOWN, and every SWRM_SCROLLBARCTRL request; it lends two skinned bars on request and
// passes their scrolls on to the sheet, as the views of the quote board do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/grid/sheet_wnd.h"
#include "controls/grid/skin_scroll_bar.h"
#include "controls/tests/skin_fixture.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tests/control_host.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"

namespace qvtest {

// The sheet with its protected parts open to the tests.
class CTestSheet : public CSSheetWnd {
public:
    using CSSheetWnd::CalcItemsInfo;
    using CSSheetWnd::GetColumnVisibleRect;
    using CSSheetWnd::GetHScrollPos;
    using CSSheetWnd::GetItemVisibleRect;
    using CSSheetWnd::GetVisibleColumnCount;
    using CSSheetWnd::GetVisibleItemCount;
    using CSSheetWnd::GetVScrollPos;
    using CSSheetWnd::HitTest;
    using CSSheetWnd::HitTestHeader;
    using CSSheetWnd::PtInSubItem;
    using CSSheetWnd::ReSetScrollBar;
    int VScrollMax() const { return m_nVScrollMax; }
    int HScrollMax() const { return m_nHScrollMax; }
    int FixedItemsHeight() const { return m_nFixedItemsHeight; }
    CSize MemBitmapSize() const { return GetMemBitmapSize(); }
    // Keeps the order in which the sheet holds its selection, not row order: a range selected from
    // row 3 to row 1 comes back as 3, 2, 1, and the tests compare it that way.
    std::vector<int> SelectedRows() const {
        std::vector<int> out;
        for (int n = 0; n < GetSelectedItemCount(); ++n)
            out.push_back(GetSelectedItem(n));
        return out;
    }
    // Reads the cells in the current row order, so after a row has moved the texts show where it
    // went.
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> out;
        for (int row = 0; row < GetItemCount(); ++row)
            out.push_back(GetItemText(row, column));
        return out;
    }
};

// Shared by the window procedure and the tests through SheetHost(). The pointers own nothing: the
// bars and the sheet are members of SheetFixture, which sets the pointers and clears them when it
// ends. A null bar means none is lent; a null sheet means there is nothing to pass scrolls to.
struct SheetHostState {
    std::vector<std::string> log;      // notifications and keys
    std::vector<std::string> bar_ops;  // SWRM_SCROLLBARCTRL requests, "op/bar p"
    CSScrollBar* vbar = nullptr;
    CSScrollBar* hbar = nullptr;
    HWND sheet = nullptr;
};

// The window procedure is a free function, so its state is one object for the whole program. Only
// one SheetFixture may therefore live at a time: a second would reset the log and the pointers of
// the first.
inline SheetHostState& SheetHost() {
    static SheetHostState state;
    return state;
}

// Turns a notification into one string, so that a test can compare a whole sequence of events at
// once. A click at 90,70 on row 2, column 1 gives "CLICK 2 1 90,70".
inline std::string SheetNotifyText(const NM_SHEETVIEW& nm) {
    auto n = [](long v) { return std::to_string(v); };
    switch (nm.hdr.code) {
        case SHN_CLICK:
            return "CLICK " + n(nm.iItem) + " " + n(nm.iSubItem) + " " + n(nm.pt.x) + "," + n(nm.pt.y);
        case SHN_ITEMRCLICK:
            return "ITEMRCLICK " + n(nm.iItem) + " " + n(nm.iSubItem) + " " + n(nm.pt.x) + "," + n(nm.pt.y);
        case SHN_DBLCLK:
            return "DBLCLK " + n(nm.iItem) + " " + n(nm.iSubItem) + " " + n(nm.pt.x) + "," + n(nm.pt.y);
        case SHN_SELCHANGED:
            return "SELCHANGED " + n(nm.iItem);
        case SHN_ITEMMOVED:
            return "ITEMMOVED " + n(nm.iItem) + " " + n(nm.nSpare);
        // Heading notices carry the x in nSpare and the y in pt.x, unlike the cell clicks above: a
        // click at 90,10 on column 1 gives "COLUMNCLICK 1 90,10".
        case SHN_COLUMNCLICK:
            return "COLUMNCLICK " + n(nm.iItem) + " " + n(nm.nSpare) + "," + n(nm.pt.x);
        case SHN_RCLICK:
            return "RCLICK " + n(nm.iItem) + " " + n(nm.nSpare) + "," + n(nm.pt.x);
        case SHN_COLUMNMOVED:
            return "COLUMNMOVED " + n(nm.iItem) + " " + n(nm.iSubItem);
        // iItem holds the key code here, not a row: the key 'A' gives "KEYDOWN 65 0".
        case SHN_KEYDOWN:
            return "KEYDOWN " + n(nm.iItem) + " " + n(nm.iSubItem);
        case SHN_HSCROLL:
            return "HSCROLL";
        case SHN_VSCROLL:
            return "VSCROLL";
        default:
            return "code " + n(nm.hdr.code);
    }
}

inline LRESULT SheetHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    SheetHostState& host = SheetHost();
    if (message == WM_NOTIFY) {
        // The structure is assumed without looking at the sender, so a child of this host must not
        // send a shorter notification.
        const auto* nm = reinterpret_cast<const NM_SHEETVIEW*>(lparam);
        host.log.push_back(SheetNotifyText(*nm));
        return 0;
    }
    if (message == WM_KEYDOWN) {
        host.log.push_back("WM_KEYDOWN " + std::to_string(wparam) + " repeat " +
                           std::to_string(LOWORD(lparam)));
        return 0;
    }
    if (message == SWRM_SCROLLBARCTRL) {
        // The request is answered in place: the sender reads the results from the same structure
        // after SendMessage returns.
        auto* request = reinterpret_cast<tagSScrollBarCtrlStr*>(lparam);
        CSScrollBar* bar = wparam == SB_VERT ? host.vbar : host.hbar;
        // Asking for a bar is only a query and stays out of the log. The rest is logged before the
        // switch, because SSBC_INFOCHANGE overwrites p below.
        if (request->nOp != SSBC_GETBAR)
            host.bar_ops.push_back(std::to_string(request->nOp) + "/" + std::to_string(wparam) + " " +
                                   std::to_string(request->p));
        switch (request->nOp) {
            case SSBC_GETBAR:
                request->pScrollBar = bar;
                break;
            case SSBC_SHOWBAR:
                if (bar)
                    bar->ShowWindow(request->p ? SW_SHOW : SW_HIDE);
                break;
            case SSBC_INFOCHANGE:
                request->p = 0;
                break;
            default:
                break;
        }
        return 0;
    }
    // Without both bars and a sheet the message falls through to DefWindowProc, which validates
    // the window itself.
    if (message == WM_PAINT && host.vbar && host.hbar && host.sheet) {
        // A parent that lends both bars fills the square where they meet with the sheet's
        // background, so that the bars and the sheet read as one.
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even when a bar is hidden and nothing is filled; without
        // them the window would stay invalid and WM_PAINT would keep coming.
        HDC dc = BeginPaint(hwnd, &ps);
        if (host.vbar->IsWindowVisible() && host.hbar->IsWindowVisible()) {
            CRect v, h;
            host.vbar->GetWindowRect(&v);
            host.hbar->GetWindowRect(&h);
            CWnd::FromHandle(hwnd)->ScreenToClient(&v);
            CWnd::FromHandle(hwnd)->ScreenToClient(&h);
            // The corner takes its x range from the vertical bar and its y range from the
            // horizontal one. With the fixture's default size that is 300..318 by 115..133.
            const CRect corner(v.left, h.top, v.right, h.bottom);
            // Only the permanent map returns the sheet's own C++ object; a temporary CWnd would
            // make this cast wrong.
            if (auto* sheet = static_cast<CSSheetWnd*>(CWnd::FromHandlePermanent(host.sheet)))
                CDC::FromHandle(dc)->FillSolidRect(&corner, sheet->GetBkColor());
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // A non-zero lparam marks a scroll that comes from a scroll bar control, here one of the lent
    // bars.
    if ((message == WM_VSCROLL || message == WM_HSCROLL) && lparam && host.sheet)
        return ::SendMessage(host.sheet, message, wparam, lparam);
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// A sheet of `rows` rows ("r<row>c<column>" in every cell) and `columns` 60-pixel columns,
// `width` x (20 + items_height) at (0, 0) of a 700 x 400 host, with the host's skinned bars on
// its right and bottom when borrowed (SSS_PARENTSCROLLBAR).
class SheetFixture {
public:
    explicit SheetFixture(int width = 300, int items_height = 95, DWORD style_ex = SSS_PARENTSCROLLBAR,
                          int host_width = 700, int host_height = 400) {
        SheetHostState& host = SheetHost();
        // Reset before the host window exists, since its first messages already reach
        // SheetHostProc and must not meet pointers from an earlier fixture.
        host = SheetHostState();
        host_ = MakeControlHost("SheetHost", SheetHostProc, host_width, host_height);
        WriteSkinBmp(folder_.path("v.bmp"), true, 16);
        WriteSkinBmp(folder_.path("h.bmp"), false, 16);
        // Both bars are created without WS_VISIBLE, so they stay hidden until an SSBC_SHOWBAR
        // request with a non-zero p.
        vbar_.Create(WS_CHILD | SBS_VERT | 0x1800, CRect(width, 0, width + 18, 20 + items_height),
                     CWnd::FromHandle(host_), 0xEA10);
        vbar_.SetCtrlBitmap(folder_.path("v.bmp").c_str(), TRUE);
        hbar_.Create(WS_CHILD | 0x1800, CRect(0, 20 + items_height, width, 20 + items_height + 18),
                     CWnd::FromHandle(host_), 0xEA00);
        hbar_.SetCtrlBitmap(folder_.path("h.bmp").c_str(), TRUE);
        // The bars are published before the sheet is created, so a request it sends during Create
        // already finds them.
        host.vbar = &vbar_;
        host.hbar = &hbar_;
        sheet.SetStyleEx(style_ex);
        sheet.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, width, 20 + items_height), CWnd::FromHandle(host_),
                     77);
        // The handle exists only after Create; until then the host neither fills the corner nor
        // forwards scrolls.
        host.sheet = sheet.m_hWnd;
    }
    ~SheetFixture() {
        // Destroying the host destroys its child windows while their C++ objects are still alive.
        // The state is cleared last, because messages sent on the way down still go through
        // SheetHostProc.
        DestroyWindow(host_);
        driver.RunUntilIdle();
        SheetHost() = SheetHostState();
    }
    // Not copyable: the shared state points at this object's own bars.
    SheetFixture(const SheetFixture&) = delete;
    SheetFixture& operator=(const SheetFixture&) = delete;

    void Fill(int rows, int columns, int width = 60) {
        for (int c = 0; c < columns; ++c)
            sheet.InsertColumn(c, "col" + std::to_string(c), 0, 0, width);
        for (int r = 0; r < rows; ++r) {
            // InsertItem sets the text of column 0, so the loop below starts at column 1.
            const int row = sheet.InsertItem(r, "r" + std::to_string(r) + "c0");
            for (int c = 1; c < columns; ++c)
                sheet.SetItemText(row, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        }
        driver.RunUntilIdle();
        // Whatever the filling logged is dropped, so a test starts from empty logs.
        Clear();
    }
    void Clear() {
        SheetHost().log.clear();
        SheetHost().bar_ops.clear();
    }
    std::vector<std::string>& Log() { return SheetHost().log; }
    std::vector<std::string>& BarOps() { return SheetHost().bar_ops; }
    // The client point in the middle of a scrolled row and column (no fixed rows, position 0).
    static POINT Cell(int row, int column, int width = 60) {
        // The header is 20 pixels high and so is a row, hence 30 for the middle of row 0. Row 2,
        // column 1 gives 90,70.
        return POINT{column * width + width / 2, 30 + 20 * row};
    }

    HWND host() const { return host_; }

    // Members are destroyed in reverse order, so the folder with the bar bitmaps outlives the
    // bars.
    TempFolder folder_{"sheet"};
    HWND host_ = nullptr;
    CSScrollBar vbar_, hbar_;
    CTestSheet sheet;
    qvp::HeadlessDriver driver;
};

}  // namespace qvtest

// The range statistics dialog and its three pages.
#include "minute/region_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/layout/pie_wnd.h"
#include "minute/internal/minute_module.h"
#include "minute/tv_colors.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/list_view.h"
#include "platform/controls/tab_control.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Shows statistics of one symbol's trades over a time range on three pages: summary with pie, big
// trades, and volume by price. The outer dialog owns the tick list, and the pages keep pointers to
// it and derive their own results. Loading ticks or changing the big-trade threshold posts a
// registered message to the pages, which recompute and refresh themselves. Model and range must be
// set before the dialog opens, as the pages take them over while it initialises.
constexpr UINT kTabs = 7000;
constexpr UINT kThreshold = 7001;
constexpr UINT kChange = 7002;
constexpr UINT kPageFrame = 7006;
constexpr UINT kStart = 7008;
constexpr UINT kEnd = 7009;
constexpr UINT kList = 7010;
// Some numbers here occur twice, in the outer dialog and on a page. That works because a control
// id is looked up within one parent window.
constexpr UINT kFirstFigure = 7007;
constexpr UINT kSellBigLabel = 7024;

std::string DateTimeText(const qvb::xdate& date, const qvb::xtime& time) {
    // Month, day, hour and minute without the year, so 9:30 on 7 March reads 03/07/09:30.
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d:%02d", date.get_month(), date.get_day(), time.get_hour(),
                  time.get_minute());
    return text;
}

// A control of a dialog seen through its wrapper class for one scope; the dialog keeps the window.
template <class Control>
class Borrowed {
public:
    Borrowed(const CWnd& dialog, UINT id) { control_.Attach(::GetDlgItem(dialog.GetSafeHwnd(), static_cast<int>(id))); }
    // Detach has to come before the wrapper is destroyed, otherwise its destructor would take the
    // dialog's control down with it.
    ~Borrowed() { control_.Detach(); }
    // A copy would leave two wrappers attached to one window, so copying is ruled out.
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Control* operator->() { return &control_; }
    // Attach accepts a control the template lacks, so callers that can do without it ask here
    // first.
    bool exists() const { return control_.GetSafeHwnd() != nullptr; }

private:
    Control control_;
};

int DecimalsOf(const CTVData* model) {
    // Without a model, prices get two decimals and volumes a unit of 1, so the pages can still
    // format their text.
    return model != nullptr ? model->decimals : 2;
}

int UnitOf(const CTVData* model) {
    return model != nullptr ? model->volumeUnit : 1;
}

}  // namespace

UINT RegionUpdateTickMessage() {
    // Registered once, at the first call. The number is assigned at run time, so it cannot be a
    // case label and WindowProc compares it with an if.
    static const UINT message = ::RegisterWindowMessage("QvMinute_RWM_RegionUpdateTick");
    return message;
}

// ---- pages -----------------------------------------------------------------------------------

CRegionPage::CRegionPage(UINT id, const CTVData* m, const std::vector<TVTickData>* t)
    : CDialog(id, nullptr), model(m), ticks(t) {}

LRESULT CRegionPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == RegionUpdateTickMessage()) {
        Recompute();
        return 0;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

CRegionStateDlg::CRegionStateDlg(const CTVData* m, const std::vector<TVTickData>* t) : CRegionPage(7004, m, t) {}

// Defined here, where CSPieWnd is a complete type, as destroying the owned pie requires.
CRegionStateDlg::~CRegionStateDlg() = default;

BOOL CRegionStateDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    pie = std::make_unique<CSPieWnd>();
    pie->SetTitle("龙虎统计：");
    pie->SetStyleEx(96);
    pie->SetSolidHeight(10);
    CRect label, client;
    if (CWnd* anchor = GetDlgItem(kSellBigLabel)) {
        anchor->GetWindowRect(&label);
        // GetWindowRect gives screen coordinates, while the pie is created in those of this page.
        ScreenToClient(&label);
    }
    GetClientRect(&client);
    pie->Create(WS_CHILD | WS_VISIBLE, CRect(label.left, label.bottom + 8, client.right - 4, client.bottom - 4), this,
                100000);
    // The tick list is still empty when the outer dialog creates its pages, so this first pass
    // fills in the figures of an empty range; the posted message brings the real ones.
    Recompute();
    return TRUE;
}

void CRegionStateDlg::Recompute() {
    // -1 stands for an unknown length. It is set again when the range cannot be measured, in case
    // the failed call left something else in minutes.
    int minutes = -1;
    if (model == nullptr || !TVRangeMinutes(model->symbol, fromDate, fromTime, toDate, toTime, minutes))
        minutes = -1;
    summary = TVSummarise(*ticks, minutes, DecimalsOf(model), UnitOf(model), TV_GetBigLimit());
    // Figures and controls are matched by number: text i goes to control 7007 + i, so the template
    // must number its labels in the order of summary.texts.
    for (size_t i = 0; i < summary.texts.size(); ++i)
        ::SetDlgItemText(GetSafeHwnd(), static_cast<int>(kFirstFigure + i), summary.texts[i].c_str());
    // The texts can be set without the pie, which exists once OnInitDialog has run.
    if (!pie)
        return;
    pie->RemoveAllItems();
    // A COLORREF holds red in its lowest byte, so 0x0000C8 is a red of 200 and 0x00C800 a green of
    // 200. Buys are red and sells green, with the small trades darker than the big ones.
    static const struct {
        const char* label;
        COLORREF fill, side;
    } kSlices[] = {{"主买大单", 0x0000C8, 0x000096}, {"主买小单", 0x000064, 0x000032}, {"主卖大单", 0x00C800, 0x009600},
                   {"主卖小单", 0x006400, 0x003200}, {"不明成交", 0, 0x646464}};
    // Slices take label and colours by position, so summary.pie must keep the order of kSlices and
    // hold no more than its five entries.
    for (size_t i = 0; i < summary.pie.size(); ++i)
        pie->AddPieItem(summary.pie[i], kSlices[i].label, kSlices[i].fill, kSlices[i].side);
    pie->Invalidate(TRUE);
}

CRegionBigDlg::CRegionBigDlg(const CTVData* m, const std::vector<TVTickData>* t) : CRegionPage(7005, m, t) {}

BOOL CRegionBigDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    Borrowed<CListCtrl> list(*this, kList);
    if (!list.exists())
        return TRUE;
    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The two bitmaps need consecutive resource ids. Fill picks index 0 for ascending and 1 for
    // descending order.
    for (int i = 0; i < 2; ++i)
        sortArrows[i].Attach(::LoadBitmap(QVMinuteGetModuleHandle(), MAKEINTRESOURCE(IDB_TV_SORT_UP + i)));
    // A column's position is also the number passed to TVBigTradeText and TVSortBigTrades, so
    // reordering columns means changing those functions too.
    static const struct {
        const char* label;
        int width;
        int format;
    } kColumns[] = {{"方向", 60, LVCFMT_LEFT},    {"成交价", 80, LVCFMT_RIGHT}, {"成交量", 80, LVCFMT_RIGHT},
                    {"日期", 60, LVCFMT_CENTER}, {"时间", 60, LVCFMT_CENTER}};
    for (int i = 0; i < 5; ++i)
        list->InsertColumn(i, kColumns[i].label, kColumns[i].format, kColumns[i].width);
    CRect client;
    GetClientRect(&client);
    list->MoveWindow(client.left, client.top, client.Width(), client.Height());
    Recompute();
    return TRUE;
}

void CRegionBigDlg::Recompute() {
    // The rows are positions in the tick list and not copies, so they have to be rebuilt whenever
    // the list or the threshold changes.
    rows = TVBigTrades(*ticks, UnitOf(model), TV_GetBigLimit());
    Fill();
}

void CRegionBigDlg::SortBy(int column) {
    // A second click on the same column reverses the order, a click on another starts ascending.
    // The comparison needs the old sortColumn, which is why that is updated afterwards.
    descending = column == sortColumn ? !descending : false;
    sortColumn = column;
    TVSortBigTrades(rows, *ticks, column, descending);
    Fill();
}

void CRegionBigDlg::Fill() {
    Borrowed<CListCtrl> list(*this, kList);
    if (!list.exists())
        return;
    list->DeleteAllItems();
    for (size_t r = 0; r < rows.size(); ++r) {
        const TVTickData& tick = (*ticks)[rows[r]];
        // InsertItem returns the position the list really gave the row, and the remaining columns
        // are written to that one.
        const int row = list->InsertItem(static_cast<int>(r), TVBigTradeText(tick, 0, 0, 1).c_str());
        for (int c = 1; c < 5; ++c)
            list->SetItemText(row, c, TVBigTradeText(tick, c, DecimalsOf(model), UnitOf(model)).c_str());
    }
    CHeaderCtrl* header = list->GetHeaderCtrl();
    for (int i = 0; header != nullptr && i < header->GetItemCount(); ++i) {
        HDITEM item;
        item.mask = HDI_FORMAT | HDI_BITMAP;
        // The present format is read first so that the column's alignment survives; then the arrow
        // flags are cleared, which removes the arrow from the previously sorted column.
        header->GetItem(i, &item);
        item.fmt &= ~(HDF_BITMAP | HDF_BITMAP_ON_RIGHT | HDF_SORTUP | HDF_SORTDOWN);
        item.hbm = nullptr;
        HBITMAP arrow = static_cast<HBITMAP>(sortArrows[descending ? 1 : 0].GetSafeHandle());
        if (i == sortColumn && arrow != nullptr) {
            item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
            item.hbm = arrow;
        }
        header->SetItem(i, &item);
    }
}

BOOL CRegionBigDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
    // The header inside the list sends notifications as well; comparing both id and code lets
    // through a column click of the list itself, whose data is an NMLISTVIEW.
    if (hdr != nullptr && hdr->idFrom == kList && hdr->code == LVN_COLUMNCLICK) {
        SortBy(reinterpret_cast<const NMLISTVIEW*>(lparam)->iSubItem);
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

CRegionPVDlg::CRegionPVDlg(const CTVData* m, const std::vector<TVTickData>* t) : CRegionPage(7006, m, t) {}

void CRegionPVDlg::Recompute() {
    // Fills the two maxima along with the levels. Paint scales its bars by them, so the three
    // values belong together and change in one step.
    levels = TVPriceLevels(*ticks, UnitOf(model), largestBuy, largestSell);
    // No background erase is asked for, because OnPaint covers the whole client area from its
    // bitmap.
    Invalidate(FALSE);
}

void CRegionPVDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    {
        // The page is drawn off screen and copied in one go to avoid flicker. The inner scope
        // deselects the bitmap before it is destroyed, and the copy must happen while it is still
        // selected.
        ScopedSelectObject selected(memory, bitmap);
        Paint(memory, client);
        dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    }
}

void CRegionPVDlg::Paint(CDC& dc, const CRect& client) {
    ScopedSaveDC saver(dc);
    dc.FillSolidRect(&client, 0xE6E6E6);
    if (levels.empty())
        return;
    // The font is selected before the measuring below, which would otherwise use the metrics of
    // another font.
    if (CFont* font = QV_GetSysFont("Song12_N"))
        dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(0);
    char text[32];
    // The first level's price sets the width of the label column for all rows.
    std::snprintf(text, sizeof text, "%.*f", DecimalsOf(model), levels[0].price);
    const int w = dc.GetTextExtent(text).cx;
    const int lineHeight = dc.GetTextExtent(text).cy;
    CRect inner = client;
    inner.DeflateRect(4, 4);
    CRect bars(inner.left + w + 8, inner.top, inner.right, inner.bottom);
    {
        CBrush frame(0x787878);
        dc.FrameRect(&bars, &frame);
    }
    bars.DeflateRect(1, 1);
    // Kept as a fraction so that rounding does not add up: 3 levels in 100 pixels start at 0, 33
    // and 66, and the last ends at 100. With more levels than pixels some rows get no height and
    // draw no bar.
    const double rowHeight = static_cast<double>(bars.Height()) / levels.size();
    int lastLabelBottom = -1;
    for (size_t i = 0; i < levels.size(); ++i) {
        const int top = bars.top + static_cast<int>(i * rowHeight);
        const int bottom = bars.top + static_cast<int>((i + 1) * rowHeight);
        const TVLevelBars b = TVLevelBarsOf(levels[i], bars.left, bars.Width(), largestBuy, largestSell);
        // Each bar darkens towards its top edge.
        auto gradient = [&](int left, int right, COLORREF colour) {
            if (right <= left)
                return;
            for (int y = top; y < bottom; ++y) {
                // k runs from 0 in the top line to 1 in the bottom line, so a channel of 255 goes
                // from 155 to 255 and a channel of 0 stays 0. A row one pixel high uses the full
                // colour, which also avoids dividing by 0.
                const double k = bottom - top > 1 ? static_cast<double>(y - top) / (bottom - top - 1) : 1.0;
                auto channel = [&](int c) { return std::max(0, static_cast<int>(c - 100 * (1 - k))); };
                const CRect line(left, y, right, y + 1);
                dc.FillSolidRect(&line,
                                 RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour))));
            }
        };
        gradient(b.buyLeft, b.split, 0x0000FF);
        // Starting one pixel after the split leaves a thin gap between the buy and the sell bar.
        gradient(b.split + 1, b.sellRight, 0x00FF00);
        // A label is left out while it would overlap the one before. With 5-pixel rows and
        // 12-pixel text, the rows at 0 and 15 are labelled and those at 5 and 10 are not.
        if (top < lastLabelBottom)
            continue;
        std::snprintf(text, sizeof text, "%.*f", DecimalsOf(model), levels[i].price);
        CRect label(inner.left, top, inner.left + w + 4, top + lineHeight);
        dc.DrawText(text, &label, DT_SINGLELINE | DT_RIGHT | DT_TOP);
        lastLabelBottom = label.bottom;
    }
}

// ---- the dialog ------------------------------------------------------------------------------

void CVSEdit::OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params) {
    // The base class works out the usual client area first; what follows shrinks that result in
    // place through the first rectangle.
    CEdit::OnNcCalcSize(valid, params);
    if (params == nullptr)
        return;
    RECT& client = params->rgrc[0];
    CRect window;
    GetWindowRect(&window);
    CClientDC dc(this);
    // A fresh device context does not carry the edit's font, so it is selected for measuring and
    // the old one put back before the context is released.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
    HGDIOBJ old = font != nullptr ? ::SelectObject(dc.GetSafeHdc(), font) : nullptr;
    CRect text(0, 0, 1000, 1000);
    dc.DrawText("Eb", 2, &text, DT_CALCRECT);
    if (old != nullptr)
        ::SelectObject(dc.GetSafeHdc(), old);
    // Half the height the text leaves over is cut at top and bottom, which centres the line: a
    // client of 20 with text of 12 loses 4 on each side.
    const int fit = (client.bottom - client.top - text.Height()) / 2;
    const int side = (window.Width() - (client.right - client.left)) / 2;
    const int sideRight = (window.Height() - (client.bottom - client.top)) / 2;
    client.top += fit;
    client.bottom -= fit;
    client.left += side;
    client.right -= sideRight;
    // The cut is stored negated, so 4 pixels are kept as -4.
    margin = -fit;
}

BOOL CVSEdit::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // Made from a template before it was ours: its frame is worked out again before it is used.
    if (margin == -1)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return CEdit::OnChildNotify(message, wparam, lparam, result);
}

CRegionDlg::CRegionDlg(CWnd* parent) : CDialog(7001, parent) {}

CRegionDlg::~CRegionDlg() = default;

// Takes effect when called before the dialog opens, since OnInitDialog copies the range into the
// pages and the edit fields.
void CRegionDlg::SetRange(const qvb::xdate& fd, const qvb::xtime& ft, const qvb::xdate& td, const qvb::xtime& tt) {
    fromDate = fd;
    fromTime = ft;
    toDate = td;
    toTime = tt;
}

BOOL CRegionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The edits exist already, made from the template; subclassing routes their messages through
    // CVSEdit so that it can centre their text.
    startEdit.SubclassWindow(::GetDlgItem(GetSafeHwnd(), kStart));
    endEdit.SubclassWindow(::GetDlgItem(GetSafeHwnd(), kEnd));
    ::SetDlgItemText(GetSafeHwnd(), kThreshold, std::to_string(TV_GetBigLimit()).c_str());
    ::SetDlgItemText(GetSafeHwnd(), kStart, DateTimeText(fromDate, fromTime).c_str());
    ::SetDlgItemText(GetSafeHwnd(), kEnd, DateTimeText(toDate, toTime).c_str());
    {
        Borrowed<CTabCtrl> tabs(*this, kTabs);
        tabs->InsertItem(0, "统计信息");
        tabs->InsertItem(1, "大单成交");
        tabs->InsertItem(2, "价量分布");
    }
    CRect frame;
    if (CWnd* place = GetDlgItem(kPageFrame)) {
        place->GetWindowRect(&frame);
        ScreenToClient(&frame);
        // Only its place is wanted: the pages stand there.
        place->ShowWindow(SW_HIDE);
    }
    // The order must match the tabs inserted above, because the selected tab's index is used
    // directly as the page index.
    pages.push_back(std::make_unique<CRegionStateDlg>(model, &ticks));
    pages.push_back(std::make_unique<CRegionBigDlg>(model, &ticks));
    pages.push_back(std::make_unique<CRegionPVDlg>(model, &ticks));
    for (const auto& page : pages) {
        // The range goes in before Create, which runs the page's OnInitDialog and with it a first
        // Recompute that may read the range.
        page->fromDate = fromDate;
        page->fromTime = fromTime;
        page->toDate = toDate;
        page->toTime = toTime;
        page->Create(page->TemplateId(), this);
        page->MoveWindow(frame.left, frame.top, frame.Width(), frame.Height());
    }
    ShowPage(0);
    // Comes after the pages are created, because the update message is posted just to pages that
    // have a window.
    LoadTicks();
    return TRUE;
}

void CRegionDlg::LoadTicks() {
    // Cleared first, so that without a model the pages show an empty range and no earlier ticks.
    // The vector itself stays the same object, to which the pages hold pointers.
    ticks.clear();
    if (model != nullptr)
        GetTicks(model->symbol, ticks, fromTime, toDate, toTime);
    UpdatePages();
}

void CRegionDlg::UpdatePages() {
    for (const auto& page : pages)
        if (page->GetSafeHwnd() != nullptr)
            page->PostMessage(RegionUpdateTickMessage());
}

void CRegionDlg::ShowPage(int index) {
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i]->GetSafeHwnd() != nullptr)
            pages[i]->ShowWindow(static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    Borrowed<CTabCtrl> tabs(*this, kTabs);
    // Selecting a tab from code sends no TCN_SELCHANGE, so this does not lead back into ShowPage
    // through OnNotify.
    tabs->SetCurSel(index);
}

BOOL CRegionDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
    if (hdr != nullptr && hdr->idFrom == kTabs && hdr->code == TCN_SELCHANGE) {
        int selected = 0;
        {
            // The inner scope releases the tab control before ShowPage attaches a wrapper of its
            // own to the same window.
            Borrowed<CTabCtrl> tabs(*this, kTabs);
            selected = tabs->GetCurSel();
        }
        ShowPage(selected);
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

BOOL CRegionDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kChange) {
        char text[32] = {};
        ::GetDlgItemText(GetSafeHwnd(), kThreshold, text, sizeof text);
        // atol reads leading digits and gives 0 for text without a number, so "500x" sets 500. The
        // ticks need no reload, as the pages read the new limit when they recompute.
        TV_SetBigLimit(static_cast<int>(std::atol(text)));
        UpdatePages();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

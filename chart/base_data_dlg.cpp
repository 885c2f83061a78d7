// The base-data box: its rows from the cursor bar, its size from the font, its painting.
#include "chart/base_data_dlg.h"

#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "clientdata/series/ta_data.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Turns the bar under the chart cursor into label and value rows and paints them in a small
// captioned popup. CreateBox makes the window from a template held in memory, and OnInitDialog
// then sizes and places it from the font, so x and y must be set before CreateBox. OnPaint
// rebuilds the rows from the borrowed state at each painting, so a moved cursor shows only once
// the box is invalidated. kRows ties the row table to the window height.
constexpr int kRows = 12;

// Height 0 is only a placeholder, since OnInitDialog replaces the size. WS_VISIBLE is left out so
// that the box stays hidden until the chart shows it.
const qvp::DialogTemplate& BoxTemplate() {
    static const qvp::DialogTemplate t = [] {
        qvp::DialogTemplate b;
        b.caption = "";
        b.style = WS_POPUP | WS_CAPTION;
        b.cx = 92;
        b.cy = 0;
        return b;
    }();
    return t;
}

int SignColour(int sign) {
    return sign > 0 ? TACLR_MINI_UP : sign < 0 ? TACLR_MINI_DN : TACLR_MINI_EQ;
}

}  // namespace

std::vector<BaseDataRow> BaseDataRows(const CTAState* state) {
    std::vector<BaseDataRow> rows;
    if (!state || !state->data)
        return rows;
    const CTASymbolData& series = *state->data->GetSymbolDataPtr();
    const int i = state->cursor;
    // A cursor of -1, or one left past the end of a shorter series, yields no rows.
    if (i < 0 || static_cast<size_t>(i) >= series.GetBaseDataVec().size())
        return rows;
    struct Row {
        const char* label;
        int type;    // -1: the cursor value
        int colour;  // -1: by the sign of the text
    };
    // Display order. An entry dropped without lowering kRows would leave a zeroed row, whose null
    // label must not be assigned to a std::string.
    static const Row kRowsTable[kRows] = {
        {"时间", 1, 29},  {"数值", -1, 30},  {"开盘价", 3, -1}, {"最高价", 4, -1},
        {"最低价", 5, -1}, {"收盘价", 6, -1}, {"成交量", 7, 27}, {"成交额", 8, 28},
        {"涨跌", 9, -1},  {"振幅", 11, 30},  {"换手率", 13, 30}, {"流通股", 12, 30},
    };
    for (const Row& r : kRowsTable) {
        BaseDataRow row;
        row.label = r.label;
        int sign = 0;
        if (r.type < 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f", state->cursorValue);
            row.value = text;
        } else {
            series.GetBaseDataStr(r.type, i, row.value, sign);
        }
        // A fixed colour wins over the sign: 成交量 stays at 27, while 开盘价 (-1) with a positive sign
        // takes TACLR_MINI_UP.
        row.colour = r.colour >= 0 ? r.colour : SignColour(sign);
        rows.push_back(row);
    }
    return rows;
}

bool CBaseDataDlg::CreateBox(CWnd* parent) {
    return CreateIndirect(&BoxTemplate(), parent) != FALSE;
}

BOOL CBaseDataDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CClientDC dc(this);
    if (CFont* font = QV_GetSysFont("TABASE"))
        dc.SelectObject(font);
    const CSize glyph = dc.GetTextExtent(std::string("字"));
    // The caption and borders, measured on a window tall enough to hold them.
    MoveWindow(0, 0, 11 * glyph.cx, 200, FALSE);
    CRect client;
    GetClientRect(&client);
    const int frame = 200 - client.Height();
    // With a 16 x 16 glyph and a frame of 30 the box is 176 wide and 30 + 12 * 16 + 4 = 226 high.
    CRect box(x, y, x + 11 * glyph.cx, y + frame + kRows * glyph.cy + 4);
    if (CWnd* owner = GetParent())
        owner->ClientToScreen(&box);
    MoveWindow(box, FALSE);
    return TRUE;
}

BOOL CBaseDataDlg::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, g_TASettings.Color(TACLR_BK));
    return TRUE;
}

void CBaseDataDlg::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, g_TASettings.Color(TACLR_BK));
    const std::vector<BaseDataRow> rows = BaseDataRows(state);
    // Has to precede the use of state below: rows exist only when state and its data are set.
    if (rows.empty())
        return;
    ScopedSaveDC saved(dc);
    if (CFont* font = QV_GetSysFont("TABASE"))
        dc.SelectObject(font);
    const std::string name = state->data->GetSymbolDataPtr()->GetSymbolName();
    // Setting the caption redraws the title bar, so it is done only when the symbol has changed.
    if (GetWindowText() != name)
        SetWindowText(name.c_str());
    dc.SetBkColor(g_TASettings.Color(TACLR_BK));
    const CSize glyph = dc.GetTextExtent(std::string("字"));
    CRect label(client.left + 2, client.top + 2, client.left + 2 + 3 * glyph.cx, client.top + glyph.cy + 6);
    CRect value(label.right + 1, client.top, client.right, client.top + glyph.cy + 6);
    for (const BaseDataRow& row : rows) {
        dc.SetTextColor(g_TASettings.Color(TACLR_DATA_BOX));
        CRect l = label;
        dc.DrawText(row.label, &l, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        dc.SetTextColor(g_TASettings.Color(row.colour));
        CRect v = value;
        dc.DrawText(row.value, &v, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The step is one glyph height, less than the height of the rectangles, so neighbouring
        // rows overlap slightly.
        label.OffsetRect(0, glyph.cy);
        value.OffsetRect(0, glyph.cy);
    }
}

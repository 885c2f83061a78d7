// The tool bar control: button records, layout in rows, painting with custom draw, pointer
// handling with check groups and drop-downs, hot tracking and tool tips.
#include "platform/controls/tool_bar.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/text_cut.h"
#include "platform/controls/tooltip.h"

namespace qvp {

namespace {

// Width in pixels of the arrow strip at the right of a drop-down button. Layout, painting and the
// press test all use it, so the strip that is drawn is the strip that drops.
constexpr int kDropArrowWidth = 14;
// Width of a separator that names none of its own, and also the height of the gap left by a
// separator that ends a row.
constexpr int kSeparatorWidth = 8;

// One button as the bar keeps it. The text lives in `text`, and `b.iString` is set to -1 on the
// way in, so no caller's string pointer is held.
struct ToolButton {
    TBBUTTON b;
    std::string text;
};

// All the state of one bar. `rects` runs parallel to `buttons` and is rebuilt by LayOutToolBar, so
// a change to the number, size or visibility of buttons must be followed by a layout before
// anything indexes `rects`.
struct ToolBarState {
    std::vector<ToolButton> buttons;
    std::vector<CRect> rects;  // per button, empty for hidden ones
    // The least width and the usual height of a button; a text or an arrow part makes it wider,
    // and a text under the image can make it taller.
    CSize button_size{23, 22};
    CSize bitmap_size{16, 15};
    // The three lists set by messages belong to whoever set them, and the bar doesn't destroy
    // them. `images` may also point at `own_images`, which it does destroy.
    HIMAGELIST images = nullptr;
    HIMAGELIST hot_images = nullptr;
    HIMAGELIST disabled_images = nullptr;
    HIMAGELIST own_images = nullptr;  // made from TB_ADDBITMAP strips, owned
    // Texts from TB_ADDSTRING, looked up by index at the moment a button is added.
    std::vector<std::string> strings;
    DWORD ex_style = 0;
    HWND owner = nullptr;  // TB_SETPARENT; the parent when null
    int indent = 0;
    // Index of the hot button, -1 for none. Like `pressed` it is a position and not a command id,
    // so deleting a button resets both.
    int hot = -1;
    int pressed = -1;      // the button held by the left button, -1 none
    // Whether the pointer was over the held button at the last move; a repaint is needed just when
    // this flips.
    bool press_inside = false;
    // True while a WM_MOUSELEAVE request is outstanding, so that pointer moves don't ask again
    // each time.
    bool leave_tracked = false;
    HWND tip = nullptr;    // the tooltip control showing the buttons' tips
    bool own_tip = false;  // made by the bar (destroyed with it), not set by TB_SETTOOLTIPS
    std::vector<UINT> tip_tools;  // the ids of the tools the bar gave the tooltip
    std::string tip_text;         // the text last answered for a tip
    // Right edge and total height of the rows, the indent included; TB_AUTOSIZE and TB_GETMAXSIZE
    // answer from it.
    CSize extent;          // of the laid-out buttons
};

HWND ToolNotifyTarget(HWND hwnd, const ToolBarState& s) {
    return s.owner ? s.owner : GetParent(hwnd);
}

// Fills in the common header and sends the larger structure that `hdr` begins. With no target the
// answer is 0, which callers read as consent: default drawing for custom draw, and no veto for a
// hot item change.
LRESULT SendToolNotify(HWND hwnd, const ToolBarState& s, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr->code = code;
    HWND target = ToolNotifyTarget(hwnd, s);
    return target ? SendMessage(target, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr)) : 0;
}

bool IsToolSeparator(const ToolButton& b) {
    return (b.b.fsStyle & BTNS_SEP) != 0;
}

bool IsToolEnabled(const ToolButton& b) {
    return (b.b.fsState & TBSTATE_ENABLED) != 0;
}

// The first match wins. Separators are passed over, so one that shares an id with a real button
// can't be changed or found through that id.
int ToolIndexOfCommand(const ToolBarState& s, int id) {
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (s.buttons[i].b.idCommand == id && !IsToolSeparator(s.buttons[i]))
            return static_cast<int>(i);
    return -1;
}

// `iString` is either an index into the added strings or a pointer to the text. With three
// strings, 1 gives the second one; 7 is beyond the list and too small for a pointer, so the text
// is empty, as it is for -1.
std::string ToolTextOf(const ToolBarState& s, const TBBUTTON& b) {
    if (b.iString >= 0 && b.iString < static_cast<intptr_t>(s.strings.size()))
        return s.strings[static_cast<size_t>(b.iString)];
    if (b.iString > 0xFFFF)
        return reinterpret_cast<const char*>(b.iString);
    return {};
}

// The text is resolved here and not at paint time, so strings named by index must be added before
// the buttons that use them.
ToolButton MakeToolButton(const ToolBarState& s, const TBBUTTON& b) {
    ToolButton t;
    t.b = b;
    t.text = ToolTextOf(s, b);
    t.b.iString = -1;  // the text is kept by the control from now on
    return t;
}

// A whole drop-down shows its arrow in any case. A plain drop-down has a separate arrow part only
// under the extended style; without it the entire button drops and no arrow is drawn.
bool ToolHasArrowPart(const ToolBarState& s, const ToolButton& b) {
    return (b.b.fsStyle & BTNS_WHOLEDROPDOWN) ||
           ((b.b.fsStyle & BTNS_DROPDOWN) && (s.ex_style & TBSTYLE_EX_DRAWDDARROWS));
}

SIZE ToolTextSize(HWND hwnd, const std::string& text) {
    if (text.empty())
        return {0, 0};
    // A memory DC is enough for measuring and needs no paint in progress. The old font goes back
    // before the DC is deleted, so the control's font is not left selected in it.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontAt(hwnd, sizeof(LONG_PTR)));
    RECT r{0, 0, 0, 0};
    DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    return {r.right - r.left, r.bottom - r.top};
}

// Declared ahead because each layout ends by handing the new rectangles to the tooltip.
void SyncToolTips(HWND hwnd, ToolBarState& s);

// Computes every rectangle from the styles, sizes and texts, placing buttons left to right and
// starting new rows as needed. It changes `rects`, `extent` and the tooltip's tools but doesn't
// repaint; RelayoutToolBar adds that.
void LayOutToolBar(HWND hwnd, ToolBarState& s) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    bool list = (style & TBSTYLE_LIST) != 0;
    int text_height = 0;
    for (const ToolButton& b : s.buttons)
        if (!IsToolSeparator(b) && !b.text.empty())
            text_height = std::max<int>(text_height, ToolTextSize(hwnd, b.text).cy);
    // All rows share one height. Outside list style the text sits below the image: with the
    // default 15 pixel bitmap and a 13 pixel text, 15 + 13 + 8 = 36 replaces the default 22.
    int height = s.button_size.cy;
    if (text_height && !list)
        height = std::max<int>(height, s.bitmap_size.cy + text_height + 8);
    RECT client;
    GetClientRect(hwnd, &client);
    // A client area without width, as before the first sizing, must not wrap, or each button would
    // land on a row of its own.
    bool wrapable = (style & TBSTYLE_WRAPABLE) && client.right > 0;
    // Starts with all rectangles empty. Hidden buttons are skipped below and keep theirs empty,
    // which painting, hit testing and the tooltip take as "not there".
    s.rects.assign(s.buttons.size(), CRect());
    int x = s.indent, y = 0, right = 0;
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        ToolButton& b = s.buttons[i];
        if (b.b.fsState & TBSTATE_HIDDEN)
            continue;
        int w;
        if (IsToolSeparator(b)) {
            // For a separator `iBitmap` is a width in pixels and not an image index.
            w = b.b.iBitmap > 0 ? b.b.iBitmap : kSeparatorWidth;
        } else {
            SIZE t = ToolTextSize(hwnd, b.text);
            w = s.button_size.cx;
            // With a 16 pixel bitmap and a text 40 wide, list style gives 16 + 40 + 14 = 70, while
            // text below the image gives max(23, 48) = 48. An arrow part then adds 14 to either.
            if (t.cx)
                w = list ? s.bitmap_size.cx + t.cx + 14 : std::max<int>(w, t.cx + 8);
            if (ToolHasArrowPart(s, b))
                w += kDropArrowWidth;
        }
        // The test on `x` keeps a button wider than the bar on the row it starts, instead of
        // leaving an empty row above it. In a bar 100 wide with no indent, buttons of 48 start at
        // 0 and 48; the third would end at 144 and moves to the next row.
        if (wrapable && x > s.indent && x + w > client.right)
            x = s.indent, y += height;
        s.rects[i] = CRect(x, y, x + w, y + height);
        x += w;
        right = std::max(right, x);
        // A wrap mark ends the row after this button, whether or not the bar has the wrapping
        // style.
        if (b.b.fsState & TBSTATE_WRAP) {
            // A wrapped separator becomes the gap between the rows.
            if (IsToolSeparator(b))
                s.rects[i] = CRect(s.indent, y + height, std::max(right, s.indent + s.button_size.cx), y + height + kSeparatorWidth);
            // After a wrapped separator at y = 0 with rows 22 high, the gap covers 22 to 30 and
            // the next row starts at 30.
            y += height + (IsToolSeparator(b) ? kSeparatorWidth : 0);
            x = s.indent;
        }
    }
    // If the last button carried a wrap mark, `y` already stands below the last filled row, and
    // adding another height would count a row with nothing in it.
    bool any_in_row = x > s.indent;
    s.extent = CSize(right, y + (any_in_row ? height : 0));
    SyncToolTips(hwnd, s);
}

// For changes that can move buttons: new rectangles first, then a full repaint, since the buttons
// after the changed one may shift too.
void RelayoutToolBar(HWND hwnd, ToolBarState& s) {
    LayOutToolBar(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Draws a small triangle pointing down. Around the centre (10, 10) its corners are (7, 9), (13, 9)
// and (10, 12).
void PaintDropArrow(HDC dc, int cx, int cy, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    POINT tri[3] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
    Polygon(dc, tri, 3);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Default drawing of one button, from the back to the front: checked background, edges, image,
// text, arrow. `item_answer` is the owner's reply to the item's custom draw notice, and its flags
// can suppress the edges and the one pixel shift of a pressed button.
void PaintToolButton(HWND hwnd, ToolBarState& s, HDC dc, size_t i, LRESULT item_answer) {
    const ToolButton& b = s.buttons[i];
    CRect r = s.rects[i];
    DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    if (IsToolSeparator(b)) {
        // The shape tells the two kinds apart: a separator that ended a row was laid out as a
        // wide, low strip and gets a horizontal line, the others a vertical one.
        if (r.Width() > r.Height()) {
            CRect line(r.left + 2, r.CenterPoint().y - 1, r.right - 2, r.CenterPoint().y + 1);
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        } else {
            CRect line(r.CenterPoint().x - 1, r.top + 2, r.CenterPoint().x + 1, r.bottom - 2);
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        return;
    }
    bool enabled = IsToolEnabled(b);
    // A disabled button never looks hot, even if its index is still in `s.hot`.
    bool hot = static_cast<int>(i) == s.hot && enabled;
    bool down = (b.b.fsState & TBSTATE_PRESSED) != 0;
    bool checked = (b.b.fsState & TBSTATE_CHECKED) != 0;
    bool flat = (style & TBSTYLE_FLAT) != 0;
    CRect face = r;
    CRect arrow;
    // Only a split button gets a separate arrow rectangle with its own edge. For a whole drop-down
    // `arrow` stays empty and the face spans the full width.
    if (ToolHasArrowPart(s, b) && !(b.b.fsStyle & BTNS_WHOLEDROPDOWN)) {
        arrow = CRect(r.right - kDropArrowWidth, r.top, r.right, r.bottom);
        face.right = arrow.left;
    }
    // A checked button that is hot skips the highlight fill, so the hot look shows through.
    if (checked && !hot) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    }
    if (!(item_answer & TBCDRF_NOEDGES)) {
        UINT edge = 0;
        if (down || checked)
            edge = flat ? BDR_SUNKENOUTER : EDGE_SUNKEN;
        else if (hot || !flat)
            edge = flat ? BDR_RAISEDINNER : EDGE_RAISED;
        // In a flat bar an idle button leaves `edge` at 0 and has no border until it is hot,
        // pressed or checked.
        if (edge) {
            CRect e = face;
            DrawEdge(dc, &e, edge, BF_RECT);
            if (!arrow.IsRectEmpty()) {
                CRect a = arrow;
                DrawEdge(dc, &a, edge, BF_RECT);
            }
        }
    }
    int shift = (down || checked) && !(item_answer & TBCDRF_NOOFFSET) ? 1 : 0;
    bool list = (style & TBSTYLE_LIST) != 0;
    // A disabled button prefers the disabled list and a hot one the hot list; where that list is
    // not set, the normal images serve.
    HIMAGELIST images = !enabled && s.disabled_images ? s.disabled_images : hot && s.hot_images ? s.hot_images : s.images;
    int image_x = list ? face.left + 4 : face.left + (face.Width() - s.bitmap_size.cx) / 2;
    // Without a text the image is centred vertically: in a face 22 high a bitmap of 15 starts 3
    // pixels down. With a text below, it is fixed near the top to leave room.
    int image_y = list || b.text.empty() ? face.top + (face.Height() - s.bitmap_size.cy) / 2 : face.top + 3;
    // The index is checked against the list chosen above, since the hot or disabled list may hold
    // fewer images than the normal one.
    if (images && b.b.iBitmap >= 0 && b.b.iBitmap < ImageList_GetImageCount(images)) {
        // With no disabled list the normal image is blended half and half with the face colour,
        // which makes it look faded.
        if (enabled || s.disabled_images)
            ImageList_Draw(images, b.b.iBitmap, dc, image_x + shift, image_y + shift, ILD_TRANSPARENT);
        else
            ImageList_DrawEx(images, b.b.iBitmap, dc, image_x, image_y, 0, 0, CLR_NONE, GetSysColor(COLOR_BTNFACE),
                             ILD_BLEND50);
    }
    if (!b.text.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        HGDIOBJ old = SelectObject(dc, FontAt(hwnd, sizeof(LONG_PTR)));
        CRect tr = list ? CRect(image_x + s.bitmap_size.cx + 4, face.top, face.right - 2, face.bottom)
                        : CRect(face.left + 2, image_y + s.bitmap_size.cy + 1, face.right - 2, face.bottom - 2);
        tr.OffsetRect(shift, shift);
        UINT format = DT_SINGLELINE | DT_VCENTER | (list ? DT_LEFT : DT_CENTER) |
                      ((b.b.fsStyle & BTNS_NOPREFIX) ? DT_NOPREFIX : 0);
        DrawText(dc, b.text.c_str(), -1, &tr, format);
        SelectObject(dc, old);
    }
    if (ToolHasArrowPart(s, b)) {
        // For a whole drop-down the arrow is placed in the last 14 pixels of the undivided face,
        // where layout reserved the width.
        CRect a = arrow.IsRectEmpty() ? CRect(r.right - kDropArrowWidth, r.top, r.right, r.bottom) : arrow;
        PaintDropArrow(dc, a.CenterPoint().x + shift, a.CenterPoint().y + shift,
                       GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
}

// Translates the button's state bits and the hot index into the flags a custom draw owner expects.
UINT ToolItemState(const ToolBarState& s, size_t i) {
    const ToolButton& b = s.buttons[i];
    UINT state = 0;
    if (b.b.fsState & TBSTATE_PRESSED)
        state |= CDIS_SELECTED;
    if (b.b.fsState & TBSTATE_CHECKED)
        state |= CDIS_CHECKED;
    if (!IsToolEnabled(b))
        state |= CDIS_DISABLED;
    if (static_cast<int>(i) == s.hot)
        state |= CDIS_HOT;
    return state;
}

// erase: the face colour goes under the buttons first (a transparent bar printed over its
// owner's background skips it).
void PaintToolBar(HWND hwnd, ToolBarState& s, HDC dc, bool erase = true) {
    RECT client;
    GetClientRect(hwnd, &client);
    NMTBCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    cd.clrText = GetSysColor(COLOR_BTNTEXT);
    cd.clrBtnFace = GetSysColor(COLOR_BTNFACE);
    // The answer for the whole bar decides what follows: skip all default drawing, ask about each
    // item, or send one more notice at the end.
    LRESULT whole = SendToolNotify(hwnd, s, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!(whole & CDRF_SKIPDEFAULT)) {
        if (erase)
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        for (size_t i = 0; i < s.buttons.size(); ++i) {
            if (s.rects[i].IsRectEmpty())
                continue;
            LRESULT item = CDRF_DODEFAULT;
            // Separators are drawn without asking. Their `item` stays CDRF_DODEFAULT, so the tests
            // below draw them and send no notice after painting.
            if ((whole & CDRF_NOTIFYITEMDRAW) && !IsToolSeparator(s.buttons[i])) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
                cd.nmcd.rc = s.rects[i];
                cd.nmcd.dwItemSpec = static_cast<uintptr_t>(s.buttons[i].b.idCommand);
                cd.nmcd.uItemState = ToolItemState(s, i);
                cd.nmcd.lItemlParam = static_cast<LPARAM>(s.buttons[i].b.dwData);
                cd.rcText = s.rects[i];
                // The saved DC state undoes whatever the owner selected or set while answering, so
                // one item's changes don't leak into this button's default drawing or the next
                // ones.
                int saved = SaveDC(dc);
                item = SendToolNotify(hwnd, s, &cd.nmcd.hdr, NM_CUSTOMDRAW);
                RestoreDC(dc, saved);
            }
            if (!(item & CDRF_SKIPDEFAULT))
                PaintToolButton(hwnd, s, dc, i, item);
            if (item & CDRF_NOTIFYPOSTPAINT) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                SendToolNotify(hwnd, s, &cd.nmcd.hdr, NM_CUSTOMDRAW);
            }
        }
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = client;
        SendToolNotify(hwnd, s, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

// Hidden buttons have empty rectangles and can't be hit. Separators and disabled buttons are
// returned like any other, so callers that need a usable button must filter them.
int ToolButtonAt(const ToolBarState& s, POINT pt) {
    for (size_t i = 0; i < s.rects.size(); ++i)
        if (s.rects[i].PtInRect(pt))
            return static_cast<int>(i);
    return -1;
}

// Takes -1 and indexes beyond the layout without effect, so callers can pass the old or new hot
// index unchecked.
void InvalidateToolButton(HWND hwnd, const ToolBarState& s, int i) {
    if (i >= 0 && static_cast<size_t>(i) < s.rects.size())
        InvalidateRect(hwnd, &s.rects[static_cast<size_t>(i)], TRUE);
}

void HideToolTip(ToolBarState& s, HWND) {
    if (s.tip && IsWindow(s.tip))
        SendMessage(s.tip, TTM_POP, 0, 0);
}

// The owner is asked before anything changes, and a nonzero answer leaves the state and the
// picture as they were. On consent both the old and the new button are repainted. `i` must be a
// valid index or -1; command id 0 stands for no button in the notice.
void SetHotToolButton(HWND hwnd, ToolBarState& s, int i, DWORD flags) {
    if (i == s.hot)
        return;
    NMTBHOTITEM hot;
    hot.idOld = s.hot >= 0 ? s.buttons[static_cast<size_t>(s.hot)].b.idCommand : 0;
    hot.idNew = i >= 0 ? s.buttons[static_cast<size_t>(i)].b.idCommand : 0;
    hot.dwFlags = flags | (i < 0 ? HICF_LEAVING : 0);
    if (SendToolNotify(hwnd, s, &hot.hdr, TBN_HOTITEMCHANGE))
        return;  // the parent keeps the hot item where it is
    InvalidateToolButton(hwnd, s, s.hot);
    s.hot = i;
    InvalidateToolButton(hwnd, s, s.hot);
}

// The tooltip's tools follow the laid-out buttons: one per visible, non-separator button,
// its id the command, its text asked of the bar when it shows.
void SyncToolTips(HWND hwnd, ToolBarState& s) {
    // The tooltip is made at the first layout that finds the style set, so a bar without the style
    // never creates one. `own_tip` records that the bar has to destroy it.
    if (!s.tip && (GetWindowLongPtr(hwnd, GWL_STYLE) & TBSTYLE_TOOLTIPS)) {
        s.tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                               0, hwnd, nullptr, nullptr, nullptr);
        s.own_tip = s.tip != nullptr;
    }
    if (!s.tip || !IsWindow(s.tip))
        return;
    // The old tools are removed by remembered ids, because the buttons they were made for may have
    // been deleted or given other commands by now.
    for (UINT id : s.tip_tools) {
        TOOLINFO ti;
        ti.hwnd = hwnd;
        ti.uId = id;
        SendMessage(s.tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
    s.tip_tools.clear();
    for (size_t i = 0; i < s.buttons.size() && i < s.rects.size(); ++i) {
        const ToolButton& b = s.buttons[i];
        if (IsToolSeparator(b) || (b.b.fsState & TBSTATE_HIDDEN) || s.rects[i].IsRectEmpty())
            continue;
        TOOLINFO ti;
        ti.hwnd = hwnd;
        ti.uId = static_cast<UINT_PTR>(b.b.idCommand);
        ti.rect = s.rects[i];
        // Leaves the text open: the tooltip asks for it with TTN_GETDISPINFO when it is about to
        // show, and AnswerToolTip replies. Text changes therefore need no new tool.
        ti.lpszText = LPSTR_TEXTCALLBACK;
        // Only tools the tooltip accepted are remembered for later removal.
        if (SendMessage(s.tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)))
            s.tip_tools.push_back(static_cast<UINT>(b.b.idCommand));
    }
}

// A tip's text: the owner's answer to TBN_GETINFOTIP, else its answer to the tooltip's own
// question, else the button's text.
void AnswerToolTip(HWND hwnd, ToolBarState& s, NMTTDISPINFO* di) {
    // The question carries the tool's id, which is the command id given by SyncToolTips. If no
    // button has it any more, the index is -1 and the tip text stays empty.
    const int index = [&] {
        for (size_t i = 0; i < s.buttons.size(); ++i)
            if (!IsToolSeparator(s.buttons[i]) && static_cast<UINT_PTR>(s.buttons[i].b.idCommand) == di->hdr.idFrom)
                return static_cast<int>(i);
        return -1;
    }();
    s.tip_text.clear();
    if (index >= 0) {
        const ToolButton& b = s.buttons[static_cast<size_t>(index)];
        char text[256] = {};
        NMTBGETINFOTIP info;
        info.pszText = text;
        info.cchTextMax = sizeof text;
        info.iItem = b.b.idCommand;
        info.lParam = static_cast<LPARAM>(b.b.dwData);
        SendToolNotify(hwnd, s, &info.hdr, TBN_GETINFOTIP);
        // Guarantees an end within the buffer even if the owner filled all 256 bytes.
        text[sizeof text - 1] = 0;
        s.tip_text = text;
        if (s.tip_text.empty()) {
            // The owner gets a copy of the question, so what it writes is examined here first and
            // `di` receives only the final text.
            NMTTDISPINFO asked = *di;
            SendMessage(ToolNotifyTarget(hwnd, s), WM_NOTIFY, di->hdr.idFrom, reinterpret_cast<LPARAM>(&asked));
            // The owner may answer in the structure's own buffer, with or without pointing at it,
            // or through a pointer to its own text. The length is bounded for the buffer, which
            // may lack a terminator. Pointer values below 0x10000 are resource ids and not text,
            // so they count as no answer.
            if (asked.lpszText == asked.szText || (asked.lpszText == nullptr && asked.szText[0]))
                s.tip_text.assign(asked.szText, strnlen(asked.szText, sizeof asked.szText));
            else if (asked.lpszText && asked.lpszText != LPSTR_TEXTCALLBACK &&
                     reinterpret_cast<uintptr_t>(asked.lpszText) >= 0x10000)
                s.tip_text = asked.lpszText;
        }
        if (s.tip_text.empty())
            s.tip_text = b.text;
    }
    // The tooltip receives a pointer into the bar's state, not a copy, so the string has to live
    // on after the return. It stays unchanged until the next question.
    di->lpszText = const_cast<char*>(s.tip_text.c_str());
}

// Applies a finished click to the check state; the caller repaints, since other buttons of a group
// may change too.
void ApplyToolCheck(ToolBarState& s, size_t i) {
    ToolButton& b = s.buttons[i];
    // BTNS_CHECKGROUP is made of two bits, so the whole mask is compared; a nonzero test would
    // also accept a plain check button.
    if ((b.b.fsStyle & BTNS_CHECKGROUP) == BTNS_CHECKGROUP) {
        // The group is the run of group buttons around this one.
        size_t first = i, last = i;
        auto in_group = [&](size_t j) { return (s.buttons[j].b.fsStyle & BTNS_CHECKGROUP) == BTNS_CHECKGROUP; };
        while (first > 0 && in_group(first - 1))
            --first;
        while (last + 1 < s.buttons.size() && in_group(last + 1))
            ++last;
        // Exactly one button of the run ends up checked. If 2, 3 and 4 form a group with 2
        // checked, a click on 4 clears all three and then sets 4. A click on the checked button
        // leaves it checked, where a plain check button toggles.
        for (size_t j = first; j <= last; ++j)
            s.buttons[j].b.fsState &= static_cast<BYTE>(~TBSTATE_CHECKED);
        b.b.fsState |= TBSTATE_CHECKED;
    } else if (b.b.fsStyle & BTNS_CHECK) {
        b.b.fsState ^= TBSTATE_CHECKED;
    }
}

// A press either opens a drop-down at once or starts a click that OnToolButtonUp finishes. Only
// the second kind takes the capture and sets `s.pressed`.
void OnToolButtonDown(HWND hwnd, ToolBarState& s, POINT pt) {
    HideToolTip(s, hwnd);
    int i = ToolButtonAt(s, pt);
    if (i < 0)
        return;
    ToolButton& b = s.buttons[static_cast<size_t>(i)];
    if (IsToolSeparator(b) || !IsToolEnabled(b))
        return;
    bool drop = false;
    // For a split button only the arrow strip drops: with a right edge at 100 that is x from 86
    // on, and a press further left is a normal click.
    if (b.b.fsStyle & BTNS_WHOLEDROPDOWN)
        drop = true;
    else if (b.b.fsStyle & BTNS_DROPDOWN)
        drop = !(s.ex_style & TBSTYLE_EX_DRAWDDARROWS) || pt.x >= s.rects[static_cast<size_t>(i)].right - kDropArrowWidth;
    if (drop) {
        b.b.fsState |= TBSTATE_PRESSED;
        InvalidateToolButton(hwnd, s, i);
        // Paints the pressed look now, because the owner may run a menu inside the notification
        // and this function would not return until it closes.
        UpdateWindow(hwnd);
        NMTOOLBAR nm;
        nm.iItem = b.b.idCommand;
        nm.tbButton = b.b;
        nm.rcButton = s.rects[static_cast<size_t>(i)];
        // Kept apart because `b` refers into the button vector, which the owner can change during
        // the notification; afterwards the button is looked up anew by this id.
        int id = b.b.idCommand;
        SendToolNotify(hwnd, s, &nm.hdr, TBN_DROPDOWN);
        // The parent may have changed the buttons while its menu ran.
        if (!IsWindow(hwnd) || !(ControlStateOf<ToolBarState>(hwnd)))
            return;
        int again = ToolIndexOfCommand(s, id);
        if (again >= 0) {
            s.buttons[static_cast<size_t>(again)].b.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
            InvalidateToolButton(hwnd, s, again);
        }
        return;
    }
    // The button is held from here on. The capture keeps moves and the release coming to the bar
    // even when the pointer leaves it.
    s.pressed = i;
    s.press_inside = true;
    b.b.fsState |= TBSTATE_PRESSED;
    InvalidateToolButton(hwnd, s, i);
    SetCapture(hwnd);
}

void OnToolButtonUp(HWND hwnd, ToolBarState& s, POINT pt) {
    if (s.pressed < 0)
        return;
    size_t i = static_cast<size_t>(s.pressed);
    // Cleared before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED at once
    // and its handler would otherwise treat this as a cancelled press.
    s.pressed = -1;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (i >= s.buttons.size())
        return;
    ToolButton& b = s.buttons[i];
    b.b.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
    // Releasing outside the button cancels the click: no check change and no command.
    bool inside = s.rects[i].PtInRect(pt);
    if (inside)
        ApplyToolCheck(s, i);
    InvalidateRect(hwnd, nullptr, TRUE);
    // The command goes out last, when the check state is already updated, so an owner that queries
    // the button sees the new state.
    if (inside) {
        HWND target = ToolNotifyTarget(hwnd, s);
        if (target)
            SendMessage(target, WM_COMMAND, MAKEWPARAM(b.b.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    }
}

// While a button is held, only its pressed look follows the pointer, in and out, and no other
// button becomes hot. Otherwise the move updates the hot button.
void OnToolPointerMove(HWND hwnd, ToolBarState& s, POINT pt) {
    if (s.pressed >= 0) {
        ToolButton& b = s.buttons[static_cast<size_t>(s.pressed)];
        bool inside = s.rects[static_cast<size_t>(s.pressed)].PtInRect(pt);
        if (inside != s.press_inside) {
            s.press_inside = inside;
            b.b.fsState = inside ? b.b.fsState | TBSTATE_PRESSED : b.b.fsState & static_cast<BYTE>(~TBSTATE_PRESSED);
            InvalidateToolButton(hwnd, s, s.pressed);
        }
        return;
    }
    int i = ToolButtonAt(s, pt);
    // Separators and disabled buttons count as empty space, so moving onto one clears the hot
    // button.
    if (i >= 0 && (IsToolSeparator(s.buttons[static_cast<size_t>(i)]) || !IsToolEnabled(s.buttons[static_cast<size_t>(i)])))
        i = -1;
    SetHotToolButton(hwnd, s, i, HICF_MOUSE);
    if (!s.leave_tracked) {
        // A leave request is used up by one WM_MOUSELEAVE; that message resets the flag and the
        // next move asks again.
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd;
        TrackMouseEvent(&tme);
        s.leave_tracked = true;
    }
}

// Copies just the fields named in the mask. The index -1 of a failed lookup is accepted and gives
// false. The caller must lay out afterwards, since image, state, style and text can all change
// widths.
bool SetToolButtonInfo(ToolBarState& s, int index, const TBBUTTONINFO& info) {
    if (index < 0 || static_cast<size_t>(index) >= s.buttons.size())
        return false;
    ToolButton& b = s.buttons[static_cast<size_t>(index)];
    if (info.dwMask & TBIF_COMMAND)
        b.b.idCommand = info.idCommand;
    if (info.dwMask & TBIF_IMAGE)
        b.b.iBitmap = info.iImage;
    if (info.dwMask & TBIF_STATE)
        b.b.fsState = info.fsState;
    if (info.dwMask & TBIF_STYLE)
        b.b.fsStyle = info.fsStyle;
    if (info.dwMask & TBIF_LPARAM)
        b.b.dwData = info.lParam;
    if (info.dwMask & TBIF_TEXT)
        b.text = info.pszText ? info.pszText : "";
    // A separator's width lives in `iBitmap`, where layout reads it; for other buttons a given
    // size is ignored.
    if ((info.dwMask & TBIF_SIZE) && IsToolSeparator(b))
        b.b.iBitmap = info.cx;
    return true;
}

bool GetToolButtonInfo(const ToolBarState& s, int index, TBBUTTONINFO& info) {
    if (index < 0 || static_cast<size_t>(index) >= s.buttons.size())
        return false;
    const ToolButton& b = s.buttons[static_cast<size_t>(index)];
    if (info.dwMask & TBIF_COMMAND)
        info.idCommand = b.b.idCommand;
    if (info.dwMask & TBIF_IMAGE)
        info.iImage = b.b.iBitmap;
    if (info.dwMask & TBIF_STATE)
        info.fsState = b.b.fsState;
    if (info.dwMask & TBIF_STYLE)
        info.fsStyle = b.b.fsStyle;
    if (info.dwMask & TBIF_LPARAM)
        info.lParam = b.b.dwData;
    // The width as laid out, which is 0 for a hidden button.
    if (info.dwMask & TBIF_SIZE)
        info.cx = static_cast<WORD>(s.rects[static_cast<size_t>(index)].Width());
    // The text is cut to the buffer without splitting a character: for two double-byte characters
    // and a buffer of 4, three bytes remain beside the terminator, so one character of two bytes
    // is copied.
    if ((info.dwMask & TBIF_TEXT) && info.pszText && info.cchText > 0)
        CopyGbkText(b.text, info.pszText, info.cchText);
    return true;
}

// Messages taking a command id that change one state bit.
bool SetToolStateBit(HWND hwnd, ToolBarState& s, WPARAM id, BYTE bit, bool on) {
    int i = ToolIndexOfCommand(s, static_cast<int>(id));
    if (i < 0)
        return false;
    ToolButton& b = s.buttons[static_cast<size_t>(i)];
    BYTE before = b.b.fsState;
    b.b.fsState = on ? before | bit : before & static_cast<BYTE>(~bit);
    // Visibility is the one bit handled here that moves the other buttons.
    if (bit == TBSTATE_HIDDEN && before != b.b.fsState)
        LayOutToolBar(hwnd, s);
    // A button that has just been disabled can't stay hot; the index is dropped directly, without
    // asking the owner.
    if (bit == TBSTATE_ENABLED && !on && s.hot == i)
        s.hot = -1;
    if (before != b.b.fsState)
        InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Handles one message for the bar whose state is `s`. Pointer messages go to the tooltip first and
// then to the press and hot tracking functions; TB_ messages change or read the records, followed
// by a layout where positions can change.
LRESULT HandleToolBarMessage(HWND hwnd, ToolBarState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    // The coordinates are signed, because with the capture held the pointer may be left of or
    // above the bar: a low word of 0xFFFB means -5. For messages other than pointer ones the value
    // has no meaning and is not used.
    CPoint pt(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
    // The leave too: without it the tip keeps the pressed button as the tool under the pointer,
    // and that button shows no tip again until the pointer has rested on another one.
    if (s.tip && (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
                  message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MOUSELEAVE)) {
        MSG relayed{};
        relayed.hwnd = hwnd;
        relayed.message = message;
        relayed.wParam = wparam;
        relayed.lParam = lparam;
        SendMessage(s.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
    switch (message) {
        case WM_NCDESTROY:
            // A tooltip set from outside stays alive; only the bar's own is destroyed here, and
            // likewise only the image list the bar made.
            if (s.tip && s.own_tip)
                DestroyWindow(s.tip);
            s.tip = nullptr;
            if (s.own_images)
                ImageList_Destroy(s.own_images);
            s.own_images = nullptr;
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintToolBar(hwnd, s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            // The DC comes from the caller. A transparent bar fills its background only when
            // erasing is requested, so the owner's background can stay visible behind the buttons.
            if (wparam && (lparam & PRF_CLIENT))
                PaintToolBar(hwnd, s, reinterpret_cast<HDC>(wparam),
                             (lparam & PRF_ERASEBKGND) || !(GetWindowLongPtr(hwnd, GWL_STYLE) & TBSTYLE_TRANSPARENT));
            return 0;
        case WM_ERASEBKGND:
            // Claims the erasing as done: painting fills the face colour itself, and a separate
            // erase would flicker.
            return 1;
        case WM_SIZE:
            // Without wrapping the layout doesn't depend on the bar's width, so a new size changes
            // nothing.
            if (GetWindowLongPtr(hwnd, GWL_STYLE) & TBSTYLE_WRAPABLE)
                RelayoutToolBar(hwnd, s);
            return 0;
        case WM_SETFONT:
            // The window's second extra slot holds the font handle; the same offset is passed to
            // FontAt for measuring and drawing, so the texts have to be laid out again.
            SetWindowLongPtr(hwnd, sizeof(LONG_PTR), static_cast<LONG_PTR>(wparam));
            RelayoutToolBar(hwnd, s);
            return 0;
        case WM_GETFONT:
            return GetWindowLongPtr(hwnd, sizeof(LONG_PTR));
        case WM_LBUTTONDOWN:
        // With CS_DBLCLKS the second press of a quick pair arrives as a double click. Treating it
        // as a press makes each of two fast clicks count.
        case WM_LBUTTONDBLCLK:
            OnToolButtonDown(hwnd, s, pt);
            return 0;
        case WM_LBUTTONUP:
            OnToolButtonUp(hwnd, s, pt);
            return 0;
        case WM_MOUSEMOVE:
            OnToolPointerMove(hwnd, s, pt);
            return 0;
        case WM_MOUSELEAVE:
            s.leave_tracked = false;
            SetHotToolButton(hwnd, s, -1, HICF_MOUSE);
            HideToolTip(s, hwnd);
            return 0;
        case WM_CAPTURECHANGED:
            // The capture went to another window in the middle of a press, so the press is dropped
            // without a command. After a normal release `pressed` is already -1 and nothing
            // happens here.
            if (s.pressed >= 0 && reinterpret_cast<HWND>(lparam) != hwnd) {
                s.buttons[static_cast<size_t>(s.pressed)].b.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
                InvalidateToolButton(hwnd, s, s.pressed);
                s.pressed = -1;
            }
            return 0;
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMHDR*>(lparam);
            // Answers only the text question of the bar's own current tooltip; other notifications
            // are swallowed with 0.
            if (nm && s.tip && nm->hwndFrom == s.tip && nm->code == TTN_GETDISPINFO)
                AnswerToolTip(hwnd, s, reinterpret_cast<NMTTDISPINFO*>(lparam));
            return 0;
        }
        case TB_GETTOOLTIPS:
            return reinterpret_cast<LRESULT>(s.tip);
        case TB_SETTOOLTIPS: {
            HWND tip = reinterpret_cast<HWND>(wparam);
            if (s.tip && s.own_tip && s.tip != tip)
                DestroyWindow(s.tip);
            s.tip = tip;
            // Both resets come before the sync. The new tooltip has none of the old tools, so
            // there is nothing to remove from it; and if `tip` is null and the style asks for
            // tips, the sync makes a tooltip and marks it as owned.
            s.own_tip = false;
            s.tip_tools.clear();
            SyncToolTips(hwnd, s);
            return 0;
        }
        case TB_BUTTONSTRUCTSIZE:
            return 0;
        case TB_ADDBUTTONS:
        case TB_INSERTBUTTON: {
            const auto* buttons = reinterpret_cast<const TBBUTTON*>(lparam);
            if (!buttons)
                return FALSE;
            if (message == TB_ADDBUTTONS) {
                for (WPARAM i = 0; i < wparam; ++i)
                    s.buttons.push_back(MakeToolButton(s, buttons[i]));
            } else {
                // A position past the end appends.
                size_t at = std::min(static_cast<size_t>(wparam), s.buttons.size());
                s.buttons.insert(s.buttons.begin() + static_cast<long>(at), MakeToolButton(s, *buttons));
            }
            RelayoutToolBar(hwnd, s);
            return TRUE;
        }
        case TB_DELETEBUTTON:
            if (wparam >= s.buttons.size())
                return FALSE;
            s.buttons.erase(s.buttons.begin() + static_cast<long>(wparam));
            // The indexes behind the deleted button have shifted, so a kept hot or pressed index
            // could name another button or none.
            s.hot = s.pressed = -1;
            RelayoutToolBar(hwnd, s);
            return TRUE;
        case TB_BUTTONCOUNT:
            return static_cast<LRESULT>(s.buttons.size());
        case TB_GETBUTTON: {
            auto* out = reinterpret_cast<TBBUTTON*>(lparam);
            if (!out || wparam >= s.buttons.size())
                return FALSE;
            *out = s.buttons[wparam].b;
            return TRUE;
        }
        case TB_COMMANDTOINDEX:
            return ToolIndexOfCommand(s, static_cast<int>(wparam));
        case TB_ENABLEBUTTON:
            return SetToolStateBit(hwnd, s, wparam, TBSTATE_ENABLED, LOWORD(lparam) != 0);
        case TB_CHECKBUTTON:
            return SetToolStateBit(hwnd, s, wparam, TBSTATE_CHECKED, LOWORD(lparam) != 0);
        case TB_PRESSBUTTON:
            return SetToolStateBit(hwnd, s, wparam, TBSTATE_PRESSED, LOWORD(lparam) != 0);
        case TB_HIDEBUTTON:
            return SetToolStateBit(hwnd, s, wparam, TBSTATE_HIDDEN, LOWORD(lparam) != 0);
        case TB_INDETERMINATE:
            return SetToolStateBit(hwnd, s, wparam, TBSTATE_INDETERMINATE, LOWORD(lparam) != 0);
        case TB_ISBUTTONENABLED:
        case TB_ISBUTTONCHECKED:
        case TB_ISBUTTONPRESSED:
        case TB_ISBUTTONHIDDEN:
        case TB_ISBUTTONINDETERMINATE: {
            int i = ToolIndexOfCommand(s, static_cast<int>(wparam));
            if (i < 0)
                return 0;
            // The order must match the message numbers, which are consecutive: TB_ISBUTTONPRESSED
            // is 2 above TB_ISBUTTONENABLED and picks the third entry.
            static const BYTE bits[] = {TBSTATE_ENABLED, TBSTATE_CHECKED, TBSTATE_PRESSED, TBSTATE_HIDDEN,
                                        TBSTATE_INDETERMINATE};
            return (s.buttons[static_cast<size_t>(i)].b.fsState & bits[message - TB_ISBUTTONENABLED]) ? TRUE : FALSE;
        }
        case TB_SETSTATE: {
            int i = ToolIndexOfCommand(s, static_cast<int>(wparam));
            if (i < 0)
                return FALSE;
            BYTE& state = s.buttons[static_cast<size_t>(i)].b.fsState;
            // The exclusive or leaves the bits that differ. Only hiding and row breaks affect
            // positions; for the rest a repaint is enough.
            bool relayout = ((state ^ static_cast<BYTE>(lparam)) & (TBSTATE_HIDDEN | TBSTATE_WRAP)) != 0;
            state = static_cast<BYTE>(lparam);
            if (relayout)
                LayOutToolBar(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TB_GETSTATE: {
            int i = ToolIndexOfCommand(s, static_cast<int>(wparam));
            return i < 0 ? -1 : s.buttons[static_cast<size_t>(i)].b.fsState;
        }
        case TB_ADDBITMAP: {
            const auto* add = reinterpret_cast<const TBADDBITMAP*>(lparam);
            // Bitmaps named as resources of a module are refused; with a null `hInst`, `nID` is
            // itself a bitmap handle.
            if (!add || add->hInst)
                return -1;
            // The first strip creates a list of the current bitmap size, so TB_SETBITMAPSIZE has
            // to come before it. If a list is already set, the strip is appended to that one.
            if (!s.images) {
                s.own_images = ImageList_Create(s.bitmap_size.cx, s.bitmap_size.cy, ILC_COLOR24 | ILC_MASK, 16, 16);
                s.images = s.own_images;
            }
            // The classic strips use light grey as their transparent colour.
            int first = ImageList_GetImageCount(s.images);
            ImageList_AddMasked(s.images, reinterpret_cast<HBITMAP>(add->nID), RGB(192, 192, 192));
            InvalidateRect(hwnd, nullptr, TRUE);
            // Index of the strip's first image in the list, which the caller adds to its own image
            // numbers.
            return first;
        }
        case TB_ADDSTRING: {
            // A list of texts, each ended by a zero, the list by an empty one.
            const char* p = reinterpret_cast<const char*>(lparam);
            if (!p)
                return -1;
            // With three strings present, adding "Open" and "Save" returns 3, and the new texts
            // have the indexes 3 and 4. Each step skips the text and its zero, here 5 bytes.
            auto first = static_cast<LRESULT>(s.strings.size());
            while (*p) {
                s.strings.emplace_back(p);
                p += s.strings.back().size() + 1;
            }
            return first;
        }
        case TB_GETITEMRECT:
        case TB_GETRECT: {
            // The two messages differ only in what `wparam` holds: a command id for TB_GETRECT, a
            // position for TB_GETITEMRECT. Hidden buttons have no rectangle and give FALSE.
            int i = message == TB_GETRECT ? ToolIndexOfCommand(s, static_cast<int>(wparam)) : static_cast<int>(wparam);
            auto* out = reinterpret_cast<RECT*>(lparam);
            if (!out || i < 0 || static_cast<size_t>(i) >= s.rects.size() || s.rects[static_cast<size_t>(i)].IsRectEmpty())
                return FALSE;
            *out = s.rects[static_cast<size_t>(i)];
            return TRUE;
        }
        case TB_SETBUTTONSIZE:
            // At least 1 in each direction, since a zero size could give empty rectangles, which
            // the rest of the code takes for hidden buttons.
            s.button_size = CSize(std::max(1, static_cast<int>(LOWORD(lparam))), std::max(1, static_cast<int>(HIWORD(lparam))));
            RelayoutToolBar(hwnd, s);
            return TRUE;
        case TB_GETBUTTONSIZE:
            return MAKELONG(static_cast<uintptr_t>(s.button_size.cx), static_cast<uintptr_t>(s.button_size.cy));
        case TB_SETBITMAPSIZE:
            s.bitmap_size = CSize(LOWORD(lparam), HIWORD(lparam));
            RelayoutToolBar(hwnd, s);
            return TRUE;
        case TB_AUTOSIZE: {
            // The height to apply comes from `extent`, so it has to be current before the window
            // is moved.
            LayOutToolBar(hwnd, s);
            DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
            HWND parent = GetParent(hwnd);
            if (!(style & CCS_NORESIZE) && !(style & CCS_NOPARENTALIGN) && parent) {
                RECT pr;
                GetClientRect(parent, &pr);
                // CCS_BOTTOM shares bits with the other alignment styles, so the whole mask is
                // compared. In a parent 300 high a bar of 28 is put at y = 272.
                int y = (style & CCS_BOTTOM) == CCS_BOTTOM ? pr.bottom - s.extent.cy : 0;
                MoveWindow(hwnd, 0, y, pr.right, s.extent.cy, TRUE);
            }
            return 0;
        }
        case TB_GETMAXSIZE: {
            auto* out = reinterpret_cast<SIZE*>(lparam);
            if (!out)
                return FALSE;
            LayOutToolBar(hwnd, s);
            *out = s.extent;
            return TRUE;
        }
        case TB_SETPARENT: {
            // Read before the change, so the caller gets the previous receiver, which is the real
            // parent if no owner was set.
            HWND old = ToolNotifyTarget(hwnd, s);
            s.owner = reinterpret_cast<HWND>(wparam);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_SETINDENT:
            s.indent = static_cast<int>(wparam);
            RelayoutToolBar(hwnd, s);
            return TRUE;
        case TB_SETIMAGELIST:
        case TB_SETHOTIMAGELIST:
        case TB_SETDISABLEDIMAGELIST: {
            // A reference to the field the message means, so that one piece of code reads the old
            // list and stores the new one.
            HIMAGELIST& slot = message == TB_SETIMAGELIST      ? s.images
                               : message == TB_SETHOTIMAGELIST ? s.hot_images
                                                               : s.disabled_images;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lparam);
            if (slot) {
                int cx = 0, cy = 0;
                // Only the normal list sets the bitmap size; hot and disabled images are drawn in
                // the space laid out for the normal ones.
                if (ImageList_GetIconSize(slot, &cx, &cy) && message == TB_SETIMAGELIST)
                    s.bitmap_size = CSize(cx, cy);
            }
            RelayoutToolBar(hwnd, s);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(s.images);
        case TB_GETHOTIMAGELIST:
            return reinterpret_cast<LRESULT>(s.hot_images);
        case TB_GETDISABLEDIMAGELIST:
            return reinterpret_cast<LRESULT>(s.disabled_images);
        case TB_SETSTYLE:
            SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(lparam));
            RelayoutToolBar(hwnd, s);
            return 0;
        case TB_GETSTYLE:
            return GetWindowLongPtr(hwnd, GWL_STYLE);
        case TB_SETEXTENDEDSTYLE: {
            DWORD old = s.ex_style;
            s.ex_style = static_cast<DWORD>(lparam);
            RelayoutToolBar(hwnd, s);
            return static_cast<LRESULT>(old);
        }
        case TB_GETEXTENDEDSTYLE:
            return static_cast<LRESULT>(s.ex_style);
        case TB_HITTEST: {
            auto* p = reinterpret_cast<POINT*>(lparam);
            if (!p)
                return -1;
            int i = ToolButtonAt(s, *p);
            if (i < 0)
                return -1;
            return IsToolSeparator(s.buttons[static_cast<size_t>(i)]) ? -i : i;
        }
        case TB_GETHOTITEM:
            return s.hot;
        case TB_SETHOTITEM: {
            // The former hot index is returned even if the owner refuses the change. A position
            // out of range clears the hot button.
            int old = s.hot;
            int i = static_cast<int>(static_cast<intptr_t>(wparam));
            SetHotToolButton(hwnd, s, i >= 0 && static_cast<size_t>(i) < s.buttons.size() ? i : -1, HICF_ARROWKEYS);
            return old;
        }
        case TB_GETBUTTONINFO:
        case TB_SETBUTTONINFO: {
            auto* info = reinterpret_cast<TBBUTTONINFO*>(lparam);
            if (!info)
                return -1;
            // `wparam` is a position if the mask says so, otherwise a command id. A failed lookup
            // gives -1, which the two helpers reject.
            int i = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(wparam) : ToolIndexOfCommand(s, static_cast<int>(wparam));
            if (message == TB_GETBUTTONINFO)
                return GetToolButtonInfo(s, i, *info) ? i : -1;
            if (!SetToolButtonInfo(s, i, *info))
                return FALSE;
            RelayoutToolBar(hwnd, s);
            return TRUE;
        }
        case TB_GETBUTTONTEXT: {
            int i = ToolIndexOfCommand(s, static_cast<int>(wparam));
            if (i < 0)
                return -1;
            const std::string& text = s.buttons[static_cast<size_t>(i)].text;
            // The copy includes the terminator, and the message carries no buffer size: the buffer
            // needs room for the returned length plus one. A null pointer asks for the length
            // alone.
            if (auto* out = reinterpret_cast<char*>(lparam))
                std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
            return static_cast<LRESULT>(text.size());
        }
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

LRESULT ToolBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<ToolBarState, HandleToolBarMessage>(hwnd, message, wparam, lparam);
}

}  // namespace

// Can be called repeatedly and from several threads; the class is registered once per process.
void RegisterToolBarClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitCommonControls();
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ToolBarProc;
        // Two pointer-sized slots per window; the second one is the font slot that WM_SETFONT
        // writes.
        wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = TOOLBARCLASSNAME;
        RegisterClass(&wc);
    });
}

// The text of the tip now on screen. The bar keeps the last answer after the tip has gone, so
// visibility is tested as well; without a live bar, a tooltip or a visible tip the result is
// empty.
std::string ToolBarTipText(HWND tool_bar) {
    ToolBarState* s = IsWindow(tool_bar) ? ControlStateOf<ToolBarState>(tool_bar) : nullptr;
    if (!s || !s->tip || !IsWindowVisible(s->tip))
        return {};
    return s->tip_text;
}

}  // namespace qvp

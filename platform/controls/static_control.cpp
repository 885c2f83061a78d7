// The static control: text, icon, bitmap, rectangles and frames; clicks reach the parent only
// with SS_NOTIFY.
#include "platform/controls/control_base.h"

namespace qvp {

namespace {

// Paints a static control according to its style type and answers its image, hit-test and click
// messages. StaticProc first offers each message to the shared text control handler, passing
// PaintStatic as the painter, and deals with the rest itself. The font and the image handle live
// in the window's extra bytes, so there is no separate state object to create or free.
constexpr int kFont = 0;
// Byte offset of the image handle, directly after the font slot. The window class has to reserve
// room for both.
constexpr int kImage = static_cast<int>(sizeof(LONG_PTR));

// Draws in two stages: owner-drawn, rectangle, frame and etched types finish inside the switch,
// while icon, bitmap and text types go on to a filled background first.
void PaintStatic(HWND hwnd, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    DWORD type = style & SS_TYPEMASK;
    auto image = reinterpret_cast<HGDIOBJ>(GetWindowLongPtr(hwnd, kImage));
    switch (type) {
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT di;
            di.CtlType = ODT_STATIC;
            di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            di.itemAction = ODA_DRAWENTIRE;
            di.hwndItem = hwnd;
            di.hDC = dc;
            di.rcItem = r;
            // The parent does all the drawing for this type, so not even the background is filled
            // here.
            SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
            return;
        }
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: {
            // The names black, gray and white map to system colours, so the result follows the
            // colour scheme.
            int color = type == SS_BLACKRECT ? COLOR_3DDKSHADOW : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW;
            FillRect(dc, &r, GetSysColorBrush(color));
            return;
        }
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: {
            int color = type == SS_BLACKFRAME ? COLOR_3DDKSHADOW : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW;
            FrameRect(dc, &r, GetSysColorBrush(color));
            return;
        }
        case SS_ETCHEDFRAME:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
            return;
        case SS_ETCHEDHORZ:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
            return;
        case SS_ETCHEDVERT:
            DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
            return;
        default:
            break;
    }
    HBRUSH back = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    FillRect(dc, &r, back);
    if (type == SS_ICON) {
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
        if (image)
            DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    if (type == SS_BITMAP) {
        if (image) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, image);
            BITMAP bm{};
            GetObject(image, sizeof bm, &bm);
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // The bitmap is taken out of the memory DC before that DC is deleted, which leaves the
            // handle free for other use.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        return;
    }
    UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE)
        format |= DT_SINGLELINE;
    else
        format |= DT_WORDBREAK;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // SS_WORDELLIPSIS contains the bit of SS_ENDELLIPSIS, so the full pattern is compared first; a
    // plain bit test would confuse the two.
    if ((style & SS_WORDELLIPSIS) == SS_WORDELLIPSIS)
        format |= DT_WORD_ELLIPSIS;
    else if (style & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
    SetBkMode(dc, 1);
    HGDIOBJ old = SelectObject(dc, FontAt(hwnd, kFont));
    std::string text = WindowTextOf(hwnd);
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, old);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (HandleTextControlMessage(hwnd, message, wparam, lparam, kFont, PaintStatic, result))
        return result;
    switch (message) {
        case STM_SETICON:
        case STM_SETIMAGE: {
            // STM_SETICON carries the handle in wparam, STM_SETIMAGE in lparam. The previous
            // handle is returned and not deleted here, so freeing it is up to the caller.
            LPARAM image = message == STM_SETICON ? static_cast<LPARAM>(wparam) : lparam;
            LONG_PTR old = SetWindowLongPtr(hwnd, kImage, image);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case STM_GETICON:
        case STM_GETIMAGE:
            return GetWindowLongPtr(hwnd, kImage);
        case WM_NCHITTEST:
            // Without SS_NOTIFY the control is transparent to the mouse, and clicks go to the
            // window beneath it, for example a group's parent.
            return (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONDOWN:
            if (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY)
                NotifyParent(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY)
                NotifyParent(hwnd, STN_DBLCLK);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace qvp

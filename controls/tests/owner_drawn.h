// An owner-drawn control's DrawItem run into a memory bitmap of its client size, for pixel
// probes; the bitmap starts as RGB(1, 2, 3), a colour no control here draws.
#pragma once

#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"

namespace qvctest {

struct OwnerDrawn {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    ~OwnerDrawn() {
        if (old)
            dc.SelectObject(old);
    }
    COLORREF at(int x, int y) { return dc.GetPixel(x, y); }
};

template <class Control>
void DrawOwnerDrawn(Control& control, UINT state, OwnerDrawn& out) {
    CRect client;
    control.GetClientRect(&client);
    CClientDC screen(&control);
    out.dc.CreateCompatibleDC(&screen);
    out.bitmap.CreateCompatibleBitmap(&screen, client.Width(), client.Height());
    out.old = out.dc.SelectObject(&out.bitmap);
    out.dc.FillSolidRect(&client, RGB(1, 2, 3));
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemState = state;
    dis.hwndItem = control.m_hWnd;
    dis.hDC = out.dc.m_hDC;
    dis.rcItem = client;
    control.DrawItem(&dis);
}

}  // namespace qvctest

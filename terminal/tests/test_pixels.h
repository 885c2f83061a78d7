// Pixel checks of what a control shows.
#pragma once

#include <algorithm>

#include "platform/afx/wnd_dc.h"

namespace qvtermtest {

// Whether a row of the control holds a blue line at least as long as half its blue text is wide.
inline bool BlueUnderline(HWND control) {
    CClientDC dc(CWnd::FromHandle(control));
    RECT r{};
    GetClientRect(control, &r);
    int left = r.right, right = -1, longest = 0;
    for (int y = 0; y < r.bottom; ++y) {
        int run = 0;
        for (int x = 0; x < r.right; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            const bool blue = GetBValue(c) > 150 && GetRValue(c) < 100 && GetGValue(c) < 100;
            run = blue ? run + 1 : 0;
            longest = std::max(longest, run);
            if (blue) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right > left && longest * 2 >= right - left;
}

}  // namespace qvtermtest

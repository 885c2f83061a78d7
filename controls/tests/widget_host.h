// A top-level window for the small-control tests: a visible popup that records every message
// it is sent or posted (with its parameters, and the WM_NOTIFY block's code, index and flag)
// and can answer chosen WM_NOTIFY codes through a hook.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"

namespace qvctest {

struct Logged {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int code = 0;  // WM_NOTIFY only
};

class CRecordingHost : public CWnd {
public:
    std::vector<Logged> log;
    std::vector<UINT> watched;  // messages to record; none while empty
    std::function<void(NMHDR*)> on_notify;

    BOOL CreateHost(int width, int height, int x = 100, int y = 100) {
        return CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, CRect(x, y, x + width, y + height),
                        nullptr, 0);
    }
    std::vector<Logged> Of(UINT message) const {
        std::vector<Logged> out;
        for (const Logged& l : log)
            if (l.message == message)
                out.push_back(l);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (std::find(watched.begin(), watched.end(), message) != watched.end()) {
            Logged l{message, wparam, lparam};
            if (message == WM_NOTIFY) {
                auto* nm = reinterpret_cast<NMHDR*>(lparam);
                l.code = static_cast<int>(nm->code);
                if (on_notify)
                    on_notify(nm);
            }
            log.push_back(l);
            if (message == WM_NOTIFY || message == WM_COMMAND || message == WM_HSCROLL || message == WM_VSCROLL)
                return 0;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

inline COLORREF PixelAt(CWnd& wnd, int x, int y) {
    CClientDC dc(&wnd);
    return dc.GetPixel(x, y);
}

}  // namespace qvctest

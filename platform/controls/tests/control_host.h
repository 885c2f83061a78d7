// The top-level window the control tests place their controls in: a popup of the dialog face
// colour whose procedure records what the controls tell their parent.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"

namespace qvtest {

// The driver takes input-method text as UTF-8, while plain literals here are GBK.
inline std::string Utf8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

// Registers `class_name` with `proc` the first time it is asked for, then makes a visible popup
// of the given size at (100, 100).
inline HWND MakeControlHost(const char* class_name, WNDPROC proc, int width, int height) {
    InitCommonControls();
    static std::set<std::string> registered;
    if (registered.insert(class_name).second) {
        WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = class_name;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        RegisterClass(&wc);
    }
    return CreateWindowEx(0, class_name, "host", WS_POPUP | WS_VISIBLE, 100, 100, width, height, nullptr, nullptr,
                          nullptr, nullptr);
}

// A point of the window in screen coordinates, from its top-left corner.
inline POINT ScreenPointOf(HWND w, int x, int y) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{r.left + x, r.top + y};
}

// Presses at `p` (screen), then (as the press's loop waits) moves through `moves` and releases
// at the last point; `during` runs after each move.
inline void PressAndDrag(qvp::HeadlessDriver& driver, POINT p, const std::vector<POINT>& moves,
                         const std::function<void()>& during = {}) {
    driver.PressScreen(p);
    POINT last = p;
    for (POINT m : moves) {
        driver.Script([&driver, m] { driver.MoveToScreen(m); });
        if (during)
            driver.Script(during);
        last = m;
    }
    driver.Script([&driver, last] { driver.ReleaseScreen(last); });
    driver.RunUntilIdle();
    driver.ClearScript();
}

}  // namespace qvtest

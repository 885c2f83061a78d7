// The top-level window the control tests place their controls in: a popup of the dialog face
// colour whose procedure records what the controls tell their parent.
#pragma once

#include <set>
#include <string>

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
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

}  // namespace qvtest

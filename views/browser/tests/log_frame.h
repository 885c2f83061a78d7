// The main frame's part for the web view tests: it keeps the view messages it receives and frees
// their records.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "util/view_messages.h"

class CLogFrame : public CFrameWnd {
public:
    std::vector<std::pair<UINT, std::unique_ptr<tagQVMessageStr>>> log;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message != QVRWM_CHANGE_LAYOUT && message != QVRWM_CHANGE_SYMBOL)
            return CFrameWnd::WindowProc(message, wparam, lparam);
        log.emplace_back(message, TakeOwned<tagQVMessageStr>(lparam));
        return 0;
    }
};

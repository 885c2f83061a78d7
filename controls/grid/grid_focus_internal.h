// The window that had the keyboard focus when an operation began, given back when it still exists:
// the grid's scroll messages end an edit and may move the focus on the way. UI thread only.
#pragma once

#include "platform/ui/window.h"

class GridFocusKeeper {
public:
    void Restore() const {
        if (focus_ && ::IsWindow(focus_))
            ::SetFocus(focus_);
    }

private:
    HWND focus_ = ::GetFocus();
};

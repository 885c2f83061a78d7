// The pointer's shape, set by windows answering WM_SETCURSOR or tracking a drag.
#include "platform/ui/window.h"

namespace {
thread_local HCURSOR t_cursor_shape = nullptr;
}  // namespace

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = t_cursor_shape;
    t_cursor_shape = cursor;
    return previous;
}

HCURSOR GetCursor() {
    return t_cursor_shape;
}

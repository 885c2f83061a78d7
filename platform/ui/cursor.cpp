// The pointer's shape, set by windows answering WM_SETCURSOR or tracking a drag.
#include "platform/ui/window.h"

namespace {
// Each thread keeps its own shape, so a cursor set on one thread is not what GetCursor returns on
// another.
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

namespace {
thread_local bool t_cursor_clipped = false;
thread_local RECT t_cursor_clip{};
}  // namespace

BOOL ClipCursor(const RECT* rect) {
    // Null lifts the clip; the old rectangle stays stored but is no longer read.
    t_cursor_clipped = rect != nullptr;
    if (rect)
        t_cursor_clip = *rect;
    return TRUE;
}

BOOL GetClipCursor(RECT* out) {
    if (!out)
        return FALSE;
    if (t_cursor_clipped) {
        *out = t_cursor_clip;
    } else {
        // With no clip set, the answer is the whole screen from the origin.
        out->left = out->top = 0;
        out->right = GetSystemMetrics(SM_CXSCREEN);
        out->bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    return TRUE;
}

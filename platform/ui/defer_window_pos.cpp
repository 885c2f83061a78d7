// Deferred window positioning: a layout collects the moves of many child windows and applies
// them in one batch, so that every window and the parent areas they uncover are invalidated
// once and the loop repaints each of them once. UI thread of the windows only.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/internal/window_impl.h"

using namespace qvp::ui;

struct HDWP__ {
    std::vector<WINDOWPOS> moves;  // one per window, in the order they were first deferred
};

namespace {

// The batches this thread handed out and has not ended: a stale or foreign handle is refused
// instead of being freed twice.
thread_local std::vector<std::unique_ptr<HDWP__>> t_defer_batches;

std::unique_ptr<HDWP__> DeferTakeBatch(HDWP batch) {
    auto it = std::find_if(t_defer_batches.begin(), t_defer_batches.end(),
                           [batch](const std::unique_ptr<HDWP__>& b) { return b.get() == batch; });
    if (it == t_defer_batches.end())
        return nullptr;
    std::unique_ptr<HDWP__> taken = std::move(*it);
    t_defer_batches.erase(it);
    return taken;
}

bool DeferIsLive(HDWP batch) {
    return batch && std::any_of(t_defer_batches.begin(), t_defer_batches.end(),
                                [batch](const std::unique_ptr<HDWP__>& b) { return b.get() == batch; });
}

// What a move did, for the invalidation after the batch.
struct DeferOutcome {
    HWND hwnd = nullptr;
    CRect old_rect;
    bool changed = false;  // moved, sized, shown or its frame changed
    bool redraw = false;   // the caller did not ask for SWP_NOREDRAW
};

}  // namespace

HDWP BeginDeferWindowPos(int count_hint) {
    if (count_hint < 0)
        return nullptr;
    auto batch = std::make_unique<HDWP__>();
    batch->moves.reserve(static_cast<size_t>(count_hint));
    t_defer_batches.push_back(std::move(batch));
    return t_defer_batches.back().get();
}

HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    if (!DeferIsLive(batch))
        return nullptr;
    if (!Own(hwnd)) {
        DeferTakeBatch(batch);  // the whole batch is abandoned, as the caller will not end it
        return nullptr;
    }
    WINDOWPOS pos{hwnd, insert_after, x, y, cx, cy, flags};
    auto same = std::find_if(batch->moves.begin(), batch->moves.end(),
                             [hwnd](const WINDOWPOS& m) { return m.hwnd == hwnd; });
    if (same != batch->moves.end()) {
        *same = pos;  // a later move of the same window replaces the earlier one
    } else {
        batch->moves.push_back(pos);
    }
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
    std::unique_ptr<HDWP__> owned = DeferTakeBatch(batch);
    if (!owned)
        return 0;
    BOOL all_applied = 1;
    // Every window may still adjust its move before any window moves.
    for (WINDOWPOS& pos : owned->moves) {
        Window* w = Own(pos.hwnd);
        if (!w) {
            all_applied = 0;
            continue;
        }
        if (pos.flags & SWP_NOMOVE)
            pos.x = w->rect.left, pos.y = w->rect.top;
        if (pos.flags & SWP_NOSIZE)
            pos.cx = w->rect.Width(), pos.cy = w->rect.Height();
        if (!(pos.flags & SWP_NOSENDCHANGING))
            CallProc(*w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    }
    std::vector<DeferOutcome> outcomes;
    outcomes.reserve(owned->moves.size());
    for (const WINDOWPOS& pos : owned->moves) {
        Window* w = Own(pos.hwnd);
        if (!w) {
            all_applied = 0;
            continue;
        }
        DeferOutcome out{pos.hwnd, w->rect, false, !(pos.flags & SWP_NOREDRAW)};
        const bool was_visible = (w->style & WS_VISIBLE) != 0;
        UINT flags = (pos.flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | SWP_NOREDRAW | SWP_NOSENDCHANGING;
        if (!::SetWindowPos(pos.hwnd, pos.hwndInsertAfter, pos.x, pos.y, pos.cx, pos.cy, flags)) {
            all_applied = 0;
            continue;
        }
        if (Window* after = Own(pos.hwnd)) {
            out.changed = after->rect != out.old_rect || ((after->style & WS_VISIBLE) != 0) != was_visible ||
                          (pos.flags & SWP_FRAMECHANGED);
        }
        outcomes.push_back(out);
    }
    for (const DeferOutcome& out : outcomes) {
        Window* w = Own(out.hwnd);
        if (!w || !out.changed || !out.redraw || !IsVisibleChain(*w))
            continue;
        if (!IsTopLevel(*w) && out.old_rect != w->rect) {
            if (Window* parent = FindWindowRecord(w->parent))
                InvalidateArea(*parent, out.old_rect, true, false, ChildInvalidation::All);
        }
        InvalidateArea(*w, nullptr, true, true, ChildInvalidation::All);
    }
    return all_applied;
}

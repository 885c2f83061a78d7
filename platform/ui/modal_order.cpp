// Running modal dialogs keep the top of their thread's windows and its activation: a modeless
// window that a data event brings forward (an alert) would otherwise cover the question the user
// has to answer, and clicks and keys meant for it would land in the window on top.
#include "platform/ui/internal/modal_order.h"

#include <algorithm>

#include "platform/ui/internal/window_impl.h"

namespace qvp::ui {

namespace {

// Menus, tips and drop-down lists: short-lived pop-ups that show over whatever they serve.
bool IsCaptionlessPopup(const Window& w) {
    return (w.style & WS_POPUP) && (w.style & WS_CAPTION) != WS_CAPTION;
}

// `top` is `dialog` or a window it owns, directly or through other owned windows.
bool OwnedBy(HWND top, HWND dialog) {
    for (int depth = 0; top && depth < 32; ++depth) {
        if (top == dialog)
            return true;
        Window* w = FindWindowRecord(top);
        top = w ? w->owner : nullptr;
    }
    return false;
}

bool MayStandAbove(HWND top, HWND dialog) {
    if (OwnedBy(top, dialog))
        return true;
    Window* w = FindWindowRecord(top);
    return w && IsCaptionlessPopup(*w);
}

}  // namespace

void EnterModal(HWND dialog) {
    ThreadQueue& q = CurrentQueue();
    q.modal.push_back(dialog);
    KeepModalOnTop(q);
}

void LeaveModal(HWND dialog) {
    ThreadQueue& q = CurrentQueue();
    // Loops end innermost first; a dialog gone out of turn leaves the others running.
    auto it = std::find(q.modal.rbegin(), q.modal.rend(), dialog);
    if (it != q.modal.rend())
        q.modal.erase(std::next(it).base());
}

HWND InnermostModal() {
    ThreadQueue& q = CurrentQueue();
    return q.modal.empty() ? nullptr : q.modal.back();
}

HWND ModalActivationTarget(ThreadQueue& q, HWND top) {
    if (!top)
        return top;
    for (auto it = q.modal.rbegin(); it != q.modal.rend(); ++it) {
        // A dialog hidden by its own code does not hold the activation.
        if (!IsWindowVisible(*it))
            continue;
        return MayStandAbove(top, *it) ? top : *it;
    }
    return top;
}

void KeepModalOnTop(ThreadQueue& q) {
    // Outer dialogs first: the innermost one decides last, so it ends above all of them.
    for (HWND dialog : q.modal)
        std::stable_partition(q.top_levels.begin(), q.top_levels.end(),
                              [dialog](HWND top) { return MayStandAbove(top, dialog); });
}

}  // namespace qvp::ui

// The running modal dialogs of a UI thread and what they keep: a modal dialog stays above every
// window of its thread that it does not own, until it ends, and the activation stays with it.
// Menus, tips and drop-down lists (pop-ups without a caption) are left where they are. Called
// by the modal loop of the dialogs and by activation and z-order changes, on the owning thread.
#pragma once

#include "platform/ui/window.h"

namespace qvp::ui {

class ThreadQueue;

// The modal loop of `dialog` starts or ends (loops nest: the innermost is the last to start).
void EnterModal(HWND dialog);
void LeaveModal(HWND dialog);
// The innermost running modal dialog of the calling thread, null when none runs.
HWND InnermostModal();

// The window that takes an activation offered to `top`: the innermost visible modal dialog
// when `top` may not stand above it, else `top`.
HWND ModalActivationTarget(ThreadQueue& q, HWND top);
// Moves the windows that may not stand above the running modal dialogs (any but the dialogs,
// the windows they own and pop-ups without a caption) below them, keeping every other order.
void KeepModalOnTop(ThreadQueue& q);

}  // namespace qvp::ui

// What the dialog classes share inside the platform: building a dialog with a hook on its
// frame (the framework attaches its object there) and the modal run.
#pragma once

#include <functional>

#include "platform/controls/dialog.h"

namespace qvp {

// The result of one modal run, kept by the runner so that it outlives the dialog.
struct ModalRun {
    bool ended = false;
    bool destroyed = false;
    INT_PTR result = 0;
};

LRESULT DialogWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

HWND CreateDialogFrame(const DialogTemplate* dialog, HWND parent, DLGPROC proc, LPARAM param,
                       const std::function<void(HWND)>& on_frame);
// Shows the dialog and runs its loop until EndDialog or its destruction; the owner is disabled
// meanwhile. IDCANCEL when the dialog went away without a result.
INT_PTR RunModalDialog(HWND dialog, HWND owner);

}  // namespace qvp

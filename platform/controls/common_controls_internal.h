// What the common controls share inside the platform: their window procedures (registered by
// InitCommonControls) and the WM_NOTIFY helper.
#pragma once

#include "platform/controls/controls.h"
#include "platform/ui/window.h"

namespace qvp {

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TabControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DateTimeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SpinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SliderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Fills the header of `nm` for `control` and `code` and sends it to the control's parent; the
// parent's answer, 0 without a parent.
inline LRESULT SendNotify(HWND control, UINT code, NMHDR* nm) {
    nm->hwndFrom = control;
    nm->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    nm->code = code;
    HWND parent = GetParent(control);
    return parent ? SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm)) : 0;
}

}  // namespace qvp

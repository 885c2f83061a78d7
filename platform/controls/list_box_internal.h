// Private messages between the combo box and the list box and edit it drives; they never leave
// the platform's own controls.
#pragma once

#include "platform/ui/messages.h"

namespace qvp {

// wParam: the window that receives the list's notifications and owner-draw requests.
constexpr UINT kListSetNotifyMessage = WM_USER + 0x3F0;
// Sent by the list to that window when a click in it ends (the drop-down closes on it).
constexpr UINT kListClickedMessage = WM_USER + 0x3F1;

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace qvp

namespace qvp {

// Sent by a dropped list that holds the capture when a press lands outside it, or when it
// loses the capture: the drop-down closes without taking a choice.
constexpr UINT kListCancelMessage = WM_USER + 0x3F2;

// wParam: the combo box whose field the edit is. The edit then hands the combo the keys that
// close a dropped list.
constexpr UINT kEditSetComboMessage = WM_USER + 0x3F3;

}  // namespace qvp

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
// drop, move and close its list (ComboTakesFieldKey).
constexpr UINT kEditSetComboMessage = WM_USER + 0x3F3;

constexpr int kKeyF4 = VK_F1 + 3;  // drops or closes a combo's list

// The key messages a combo's field hands to its combo: Down and Up, F4, Return and Escape, and
// Alt+Down and Alt+Up (system keys).
inline bool ComboTakesFieldKey(UINT message, WPARAM wparam) {
    const int vk = static_cast<int>(wparam);
    const bool arrow = vk == VK_DOWN || vk == VK_UP;
    if (message == WM_SYSKEYDOWN)
        return arrow;
    return message == WM_KEYDOWN && (arrow || vk == kKeyF4 || vk == VK_RETURN || vk == VK_ESCAPE);
}

}  // namespace qvp

// The procedures of the spin, slider and tooltip controls, registered with the other control
// classes.
#pragma once

#include "platform/ui/messages.h"

namespace qvp {

LRESULT SpinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SliderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace qvp

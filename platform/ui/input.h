// Input as the backends and the test driver deliver it: pointer and key events in screen
// coordinates and virtual keys, turned into the window messages of the calling UI thread.
#pragma once

#include <string>

#include "platform/ui/messages.h"

namespace qvp {

enum class MouseButton { Left, Right, Middle };

void InjectMouseMove(POINT screen);
void InjectMouseButton(MouseButton button, bool down, POINT screen);
// delta in WHEEL_DELTA units (120 per notch, positive away from the user).
void InjectMouseWheel(int delta, POINT screen);
// The pointer left every window of ours.
void InjectMouseLeave();
void InjectKey(int vk, bool down);
// Text committed by the input method, UTF-8; it reaches the focus window as GBK characters.
void InjectText(const std::string& utf8);
// The backend's window gained or lost the display's focus.
void InjectActivate(HWND top, bool active);

}  // namespace qvp

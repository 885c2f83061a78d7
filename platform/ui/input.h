// Input as the backends and the test driver deliver it: pointer and key events in screen
// coordinates and virtual keys, turned into the window messages of the calling UI thread.
#pragma once

#include <string>

#include "platform/ui/messages.h"
#include "platform/sys/platform_export.h"

namespace qvp {

enum class MouseButton { Left, Right, Middle };

QV_PLATFORM_API void InjectMouseMove(POINT screen);
QV_PLATFORM_API void InjectMouseButton(MouseButton button, bool down, POINT screen);
// delta in WHEEL_DELTA units (120 per notch, positive away from the user).
QV_PLATFORM_API void InjectMouseWheel(int delta, POINT screen);
// The pointer left every window of ours.
QV_PLATFORM_API void InjectMouseLeave();
QV_PLATFORM_API void InjectKey(int vk, bool down);
// Text committed by the input method, UTF-8; it reaches the focus window as GBK characters.
QV_PLATFORM_API void InjectText(const std::string& utf8);
// The backend's window gained or lost the display's focus.
QV_PLATFORM_API void InjectActivate(HWND top, bool active);

}  // namespace qvp

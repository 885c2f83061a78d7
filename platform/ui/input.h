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
// Puts an input message a loop took back in front of the thread's queue, to be addressed anew
// as if it had never been taken: a pointer message (by its screen point, msg.pt) to the window
// holding the capture or under the pointer, a key to the focus window. A menu that a click or
// key outside it ended leaves that input to the window that has it next, as the system's menus
// leave the click that closes them.
QV_PLATFORM_API void RequeueInput(const MSG& msg);
// The backend's window gained or lost the display's focus.
QV_PLATFORM_API void InjectActivate(HWND top, bool active);

}  // namespace qvp

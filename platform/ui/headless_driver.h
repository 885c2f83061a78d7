// Test driver for the UI thread: injects pointer and key input at window positions, runs the
// loop until idle, scripts what modal loops see while they wait, and saves windows as PNG.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/sys/platform_export.h"

namespace qvp {

class QV_PLATFORM_API HeadlessDriver {
public:
    // Screen position of a point in a window's client area.
    static POINT ScreenPoint(HWND hwnd, POINT client);

    void MoveTo(HWND hwnd, POINT client);
    void Press(HWND hwnd, POINT client, MouseButton button = MouseButton::Left);
    void Release(HWND hwnd, POINT client, MouseButton button = MouseButton::Left);
    void Click(HWND hwnd, POINT client, MouseButton button = MouseButton::Left);
    void Wheel(HWND hwnd, POINT client, int delta);
    // The same in screen coordinates (for the non-client area).
    void MoveToScreen(POINT screen);
    void PressScreen(POINT screen, MouseButton button = MouseButton::Left);
    void ReleaseScreen(POINT screen, MouseButton button = MouseButton::Left);

    void KeyDown(int vk);
    void KeyUp(int vk);
    void Key(int vk);
    // Text committed by the input method (UTF-8).
    void Commit(const std::string& utf8);

    // Dispatches sent, posted, paint and due timer messages until none is left; the number run.
    // A loop that never settles stops after max_messages.
    int RunUntilIdle(int max_messages = 100000);

    // A step that runs when a loop of this thread would wait (one step per wait), in order.
    void Script(std::function<void()> step);
    size_t PendingSteps() const;
    void ClearScript();

    // Where the input method was last told to show its candidates: the top-level window and the
    // area in its backing store (window coordinates); false before any window told it.
    static bool InputMethodPlace(HWND* top, RECT* area);

    // Writes the window's backing store to $QV_TEST_BUILD_DIR/artifacts/<name> (or the
    // current folder's artifacts/ without it); the path written, empty on failure.
    static std::string SavePng(HWND hwnd, const std::string& name);
};

}  // namespace qvp

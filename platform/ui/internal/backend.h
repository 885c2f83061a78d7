// Where top-level windows appear and where a UI thread waits for input: in memory (headless)
// or on a GTK display. Chosen once per process; called on the UI thread that owns the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/types.h"

namespace qvp {
namespace ui {
class ThreadQueue;
}

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Called once for each new thread queue before it is published.
    virtual void AttachQueue(ui::ThreadQueue& queue) = 0;
    virtual void WindowCreated(HWND top) = 0;
    virtual void WindowDestroyed(HWND top) = 0;
    // `activates`: the show makes the window the active one. A window shown without activation
    // must not take the display's focus either, from a window manager least of all.
    virtual void WindowShown(HWND top, bool shown, bool activates) = 0;
    virtual void WindowMoved(HWND top) = 0;
    // The backing store changed inside `window_rect` (window coordinates).
    virtual void Present(HWND top, const RECT& window_rect) = 0;
    virtual void WindowActivated(HWND top) = 0;
    // The toolkit's widget showing the window (GtkWidget*), null when headless.
    virtual void* NativeHandle(HWND top) = 0;
    // Whether the calling thread has a native event source to pump; threads without one wait on
    // their queue alone (ui::WaitForWork does both).
    virtual bool PumpsNativeEvents() const = 0;
    // Runs one round of the native event source, blocking until input, a wake of the queue or
    // timeout_ms passed.
    virtual void PumpNativeEvents(uint32_t timeout_ms) = 0;
    // The input method's candidates go by `area` (within the top-level's backing store).
    virtual void InputMethodPlace(HWND top, const RECT& area) = 0;
};

// The process's backend: QV_BACKEND=headless|gtk, else GTK when a display opens, else headless.
Backend& CurrentBackend();
// Chooses the backend before any window exists; false when one was already chosen differently
// or the requested one cannot start.
bool UseBackend(const std::string& name);

Backend* CreateHeadlessBackend();
// What the headless backend was last told by InputMethodPlace; false before anything was.
bool HeadlessInputMethodPlace(HWND& top, RECT& area);
namespace ui {
// The next step of the test driver's script, run when a loop would otherwise wait; empty when none.
std::function<void()> TakeScriptStep();
}  // namespace ui
// Null when no display can be opened.
Backend* CreateGtkBackend();
// The display's primary monitor and its work area (screen coordinates) as the GTK backend found
// them when it started; false until then and when headless, whose screen is a fixed size.
bool DisplayScreen(RECT& monitor, RECT& work);
void SetDisplayScreen(const RECT& monitor, const RECT& work);

}  // namespace qvp

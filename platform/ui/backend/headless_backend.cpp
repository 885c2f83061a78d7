// The headless backend: top-level windows live only as their backing stores; a loop that has
// nothing to do runs the test driver's next scripted step, else sleeps on its queue (no native
// events to pump).
#include <mutex>

#include "platform/ui/internal/backend.h"

namespace qvp {

namespace {

// The last place told to the input method, for the test driver; windows of any thread tell it.
std::mutex g_headless_ime_mutex;
bool g_headless_ime_told = false;
HWND g_headless_ime_top = nullptr;
RECT g_headless_ime_area;

class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void AttachQueue(ui::ThreadQueue&) override {}
    void WindowCreated(HWND) override {}
    void WindowDestroyed(HWND) override {}
    void WindowShown(HWND, bool, bool) override {}
    void WindowMoved(HWND) override {}
    void Present(HWND, const RECT&) override {}
    void WindowActivated(HWND) override {}
    void* NativeHandle(HWND) override { return nullptr; }

    bool PumpsNativeEvents() const override { return false; }
    void PumpNativeEvents(uint32_t) override {}
    void InputMethodPlace(HWND top, const RECT& area) override {
        std::lock_guard<std::mutex> lock(g_headless_ime_mutex);
        g_headless_ime_told = true;
        g_headless_ime_top = top;
        g_headless_ime_area = area;
    }
};

}  // namespace

bool HeadlessInputMethodPlace(HWND& top, RECT& area) {
    std::lock_guard<std::mutex> lock(g_headless_ime_mutex);
    top = g_headless_ime_top;
    area = g_headless_ime_area;
    return g_headless_ime_told;
}

Backend* CreateHeadlessBackend() {
    return new HeadlessBackend();
}

}  // namespace qvp

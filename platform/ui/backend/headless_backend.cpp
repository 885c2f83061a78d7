// The headless backend: top-level windows live only as their backing stores; a loop that has
// nothing to do runs the test driver's next scripted step, else sleeps on its queue (no native
// events to pump).
#include "platform/ui/internal/backend.h"

namespace qvp {

namespace {

class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void AttachQueue(ui::ThreadQueue&) override {}
    void WindowCreated(HWND) override {}
    void WindowDestroyed(HWND) override {}
    void WindowShown(HWND, bool) override {}
    void WindowMoved(HWND) override {}
    void Present(HWND, const RECT&) override {}
    void WindowActivated(HWND) override {}
    void* NativeHandle(HWND) override { return nullptr; }

    bool PumpsNativeEvents() const override { return false; }
    void PumpNativeEvents(uint32_t) override {}
};

}  // namespace

Backend* CreateHeadlessBackend() {
    return new HeadlessBackend();
}

}  // namespace qvp

// The headless backend: top-level windows live only as their backing stores; a loop that has
// nothing to do runs the test driver's next scripted step, else sleeps on its queue.
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/window_impl.h"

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

    void Wait(ui::ThreadQueue& q, uint32_t timeout_ms) override {
        if (auto step = ui::TakeScriptStep()) {
            step();
            return;
        }
        std::unique_lock lock(q.mutex);
        auto has_work = [&] { return !q.posted.empty() || !q.sent.empty() || q.quit; };
        if (timeout_ms == 0xFFFFFFFF) {
            q.cv.wait(lock, has_work);
        } else {
            q.cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), has_work);
        }
    }
};

}  // namespace

Backend* CreateHeadlessBackend() {
    return new HeadlessBackend();
}

}  // namespace qvp

// The test driver over the input and loop functions of the calling UI thread.
#include "platform/ui/headless_driver.h"

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "platform/ui/internal/backend.h"

namespace qvp {

namespace {
// Steps of this thread's script; only this thread's loops run them.
thread_local std::deque<std::function<void()>> t_script;
}  // namespace

namespace ui {
// The step leaves the queue before the caller runs it, so a step may add to or clear the script
// without touching itself. An empty function means that no step is left.
std::function<void()> TakeScriptStep() {
    if (t_script.empty())
        return {};
    auto step = std::move(t_script.front());
    t_script.pop_front();
    return step;
}
}  // namespace ui

POINT HeadlessDriver::ScreenPoint(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
}

void HeadlessDriver::MoveTo(HWND hwnd, POINT client) {
    InjectMouseMove(ScreenPoint(hwnd, client));
}

void HeadlessDriver::Press(HWND hwnd, POINT client, MouseButton button) {
    InjectMouseButton(button, true, ScreenPoint(hwnd, client));
}

void HeadlessDriver::Release(HWND hwnd, POINT client, MouseButton button) {
    InjectMouseButton(button, false, ScreenPoint(hwnd, client));
}

// The position is worked out once, so all three inputs hit the same screen point. Press and
// release are posted, so the window handles them when a loop such as RunUntilIdle takes them.
void HeadlessDriver::Click(HWND hwnd, POINT client, MouseButton button) {
    POINT s = ScreenPoint(hwnd, client);
    InjectMouseMove(s);
    InjectMouseButton(button, true, s);
    InjectMouseButton(button, false, s);
}

void HeadlessDriver::Wheel(HWND hwnd, POINT client, int delta) {
    InjectMouseWheel(delta, ScreenPoint(hwnd, client));
}

void HeadlessDriver::MoveToScreen(POINT screen) {
    InjectMouseMove(screen);
}

void HeadlessDriver::PressScreen(POINT screen, MouseButton button) {
    InjectMouseButton(button, true, screen);
}

void HeadlessDriver::ReleaseScreen(POINT screen, MouseButton button) {
    InjectMouseButton(button, false, screen);
}

void HeadlessDriver::KeyDown(int vk) {
    InjectKey(vk, true);
}

void HeadlessDriver::KeyUp(int vk) {
    InjectKey(vk, false);
}

void HeadlessDriver::Key(int vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
}

// Either pointer may be null. The outputs are written even when the result is false, so the caller
// must test the result before using them.
bool HeadlessDriver::InputMethodPlace(HWND* top, RECT* area) {
    HWND t = nullptr;
    RECT a;
    bool told = HeadlessInputMethodPlace(t, a);
    if (top)
        *top = t;
    if (area)
        *area = a;
    return told;
}

void HeadlessDriver::Commit(const std::string& utf8) {
    InjectText(utf8);
}

int HeadlessDriver::RunUntilIdle(int max_messages) {
    int n = 0;
    MSG m;
    // The count is tested first: at the limit no further message is removed from the queue and
    // lost.
    while (n < max_messages && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // PeekMessage has already removed the quit message, so it is posted again with its
            // exit code for the loop around this one. It is not counted in the result.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

void HeadlessDriver::Script(std::function<void()> step) {
    t_script.push_back(std::move(step));
}

size_t HeadlessDriver::PendingSteps() const {
    return t_script.size();
}

void HeadlessDriver::ClearScript() {
    t_script.clear();
}

std::string HeadlessDriver::SavePng(HWND hwnd, const std::string& name) {
    const char* base = std::getenv("QV_TEST_BUILD_DIR");
    std::filesystem::path dir = std::filesystem::path(base ? base : ".") / "artifacts";
    std::error_code ec;
    // A failure to create the folder lands in ec instead of throwing; it then shows as a failed
    // save and an empty result.
    std::filesystem::create_directories(dir, ec);
    std::string path = (dir / name).string();
    return SaveWindowPng(hwnd, path) ? path : std::string();
}

}  // namespace qvp

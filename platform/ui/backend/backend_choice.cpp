// Chooses the process's backend once: QV_BACKEND=headless|gtk, else GTK when a display opens.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ui/internal/backend.h"

namespace qvp {

namespace {

std::mutex g_choice_mutex;  // guards g_backend
// Lives until the process ends: windows of any thread may still call into it at exit.
Backend* g_backend = nullptr;
std::mutex g_screen_mutex;  // guards g_screen_known, g_monitor, g_work
bool g_screen_known = false;
RECT g_monitor{}, g_work{};

Backend* Choose(const std::string& wanted) {
    if (wanted == "headless")
        return CreateHeadlessBackend();
    if (wanted == "gtk")
        return CreateGtkBackend();
    if (Backend* b = CreateGtkBackend())
        return b;
    return CreateHeadlessBackend();
}

}  // namespace

bool DisplayScreen(RECT& monitor, RECT& work) {
    std::lock_guard lock(g_screen_mutex);
    if (!g_screen_known)
        return false;
    monitor = g_monitor;
    work = g_work;
    return true;
}

void SetDisplayScreen(const RECT& monitor, const RECT& work) {
    std::lock_guard lock(g_screen_mutex);
    g_monitor = monitor;
    g_work = work;
    g_screen_known = monitor.right > monitor.left && monitor.bottom > monitor.top;
}

Backend& CurrentBackend() {
    std::lock_guard lock(g_choice_mutex);
    if (!g_backend) {
        const char* env = std::getenv("QV_BACKEND");
        std::string wanted = env ? env : "";
        if (wanted.empty() && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            wanted = "headless";
        g_backend = Choose(wanted);
        if (!g_backend)
            g_backend = CreateHeadlessBackend();
    }
    return *g_backend;
}

bool UseBackend(const std::string& name) {
    std::lock_guard lock(g_choice_mutex);
    if (g_backend)
        return name == g_backend->Name();
    g_backend = Choose(name);
    return g_backend != nullptr;
}

}  // namespace qvp

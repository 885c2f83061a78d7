// Finds the WebKit page engine: a module beside this library, loaded when the first page shows on
// a display. WebKit brings some 150 libraries whose loading costs every process that links the
// platform a quarter of a second at start (more under the sanitizers); most never show a page.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/internal/backend.h"
#include "platform/web/internal/web_engine.h"

namespace qvp::web {

namespace {

using EngineNew = CWebBrowser::Engine* (*)(CWebBrowser* control, void* top);
using ApplyProxyFn = void (*)(const WebProxy* proxy);

struct EngineModule {
    EngineNew make = nullptr;
    ApplyProxyFn apply_proxy = nullptr;
};

constexpr char kModuleName[] = "libQVPlatformWebKit.so";

// Only beside the shared platform library: a program that carries the platform's objects itself
// (some test programs) must not load a second platform with the module, so it shows no pages.
std::string ModulePath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ApplyProxyToWebKit), &info) || !info.dli_fname)
        return {};
    std::string self = info.dli_fname;
    if (self.find("libQVPlatform.so") == std::string::npos)
        return {};
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + kModuleName;
}

EngineModule LoadModule() {
    EngineModule module;
    const std::string path = ModulePath();
    if (path.empty())
        return module;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the process's life
    if (!handle) {
        std::fprintf(stderr, "qvp: web: page engine not loaded, pages stay empty: %s\n", dlerror());
        return module;
    }
    module.make = reinterpret_cast<EngineNew>(dlsym(handle, "QvpWebKitEngineNew"));
    module.apply_proxy = reinterpret_cast<ApplyProxyFn>(dlsym(handle, "QvpWebKitApplyProxy"));
    if (!module.make || !module.apply_proxy) {
        std::fprintf(stderr, "qvp: web: page engine %s lacks its entry points\n", path.c_str());
        module = {};
    }
    return module;
}

// Set once the module has been looked for; until then a proxy change has no engine to tell.
std::atomic<const EngineModule*> g_loaded{nullptr};

const EngineModule& LoadOnce() {
    static const EngineModule module = LoadModule();  // thread-safe, once per process
    g_loaded.store(&module, std::memory_order_release);
    return module;
}

}  // namespace

std::unique_ptr<CWebBrowser::Engine> CreateWebKitEngine(CWebBrowser& control) {
    if (std::strcmp(CurrentBackend().Name(), "gtk") != 0)
        return nullptr;
    void* top = CurrentBackend().NativeHandle(GetAncestor(control.m_hWnd, GA_ROOT));
    if (!top)
        return nullptr;
    const EngineModule& module = LoadOnce();
    if (!module.make)
        return nullptr;
    return std::unique_ptr<CWebBrowser::Engine>(module.make(&control, top));
}

void ApplyProxyToWebKit(const WebProxy& proxy) {
    // Before the first page the module is not loaded: its context takes the proxy when made.
    if (const EngineModule* module = g_loaded.load(std::memory_order_acquire); module && module->apply_proxy)
        module->apply_proxy(&proxy);
}

}  // namespace qvp::web

// The load and unload steps of QVUtil: static objects of a shared library are made when it is
// loaded and destroyed when it is unloaded, which is where an extension library registers.
#include "util/util_module.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<HINSTANCE> g_instance{nullptr};

HINSTANCE LoadAddressOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) {
        return nullptr;
    }
    return static_cast<HINSTANCE>(info.dli_fbase);
}

struct UtilModuleRegistration {
    UtilModuleRegistration() { g_instance = LoadAddressOf(&g_instance); }
    ~UtilModuleRegistration() { g_instance = nullptr; }
};

const UtilModuleRegistration g_registration;

}  // namespace

HINSTANCE QV_GetUtilInstance() {
    return g_instance.load();
}

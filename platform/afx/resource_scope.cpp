// Per-thread current resource library, defaulting to the program's module.
#include "platform/afx/resource_scope.h"

#include <atomic>

namespace {
// Resource lookups use the calling thread's handle and fall back to the process-wide instance
// while that is null. The instance is atomic because threads share it.
std::atomic<HINSTANCE> g_instance{nullptr};
thread_local HINSTANCE t_resources = nullptr;
}  // namespace

HINSTANCE AfxGetResourceHandle() {
    return t_resources ? t_resources : g_instance.load();
}

void AfxSetResourceHandle(HINSTANCE instance) {
    t_resources = instance;
}

HINSTANCE AfxGetInstanceHandle() {
    return g_instance.load();
}

void AfxSetInstanceHandle(HINSTANCE instance) {
    g_instance = instance;
}

namespace qvp {

// Scopes nest by saving the handle they replace, so they must end in reverse order on the same
// thread.
ResourceScope::ResourceScope(HINSTANCE library) : previous_(t_resources) {
    t_resources = library;
}

ResourceScope::~ResourceScope() {
    t_resources = previous_;
}

}  // namespace qvp

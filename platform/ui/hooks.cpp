// Thread hooks (mouse, keyboard, CBT min/max) of the calling UI thread, most recent first.
#include <algorithm>
#include <atomic>

#include "platform/sys/thread.h"
#include "platform/ui/internal/window_impl.h"

namespace qvp::ui {

namespace {
// Handles run 0x100, 0x104, 0x108 and so on. The counter is shared by all threads, hence atomic,
// and starts above zero because a null handle means failure.
std::atomic<uintptr_t> g_next_hook{0x100};
}

bool HasHook(ThreadQueue& q, int kind) {
    return std::any_of(q.hooks.begin(), q.hooks.end(), [&](const Hook& h) { return h.kind == kind; });
}

// Calls just the newest hook of the kind; older ones run if that procedure passes the call on
// through CallNextHookEx. PreprocessInput swallows a message on a nonzero result, so 0 for "no
// hook" lets it through.
LRESULT RunHooks(ThreadQueue& q, int kind, int code, WPARAM wparam, LPARAM lparam) {
    for (const Hook& h : q.hooks) {
        if (h.kind == kind)
            return h.proc(code, wparam, lparam);
    }
    return 0;
}

}  // namespace qvp::ui

using namespace qvp::ui;

HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE, DWORD thread_id) {
    if (!proc || (id != WH_MOUSE && id != WH_KEYBOARD && id != WH_CBT))
        return nullptr;
    // Hooks of other threads or of the whole desktop are not offered.
    if (thread_id != 0 && thread_id != GetCurrentThreadId())
        return nullptr;
    ThreadQueue& q = CurrentQueue();
    HHOOK handle = reinterpret_cast<HHOOK>(g_next_hook.fetch_add(4));
    q.hooks.insert(q.hooks.begin(), Hook{id, proc, handle});
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    ThreadQueue& q = CurrentQueue();
    // Searches the calling thread's hooks alone, so a handle made on another thread gives 0 here.
    return std::erase_if(q.hooks, [&](const Hook& h) { return h.handle == hook; }) ? 1 : 0;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    ThreadQueue& q = CurrentQueue();
    auto it = std::find_if(q.hooks.begin(), q.hooks.end(), [&](const Hook& h) { return h.handle == hook; });
    // A hook that was removed before it passes the call on has no place in the list any more, and
    // the chain ends with 0.
    if (it == q.hooks.end())
        return 0;
    int kind = it->kind;
    for (++it; it != q.hooks.end(); ++it) {
        if (it->kind == kind)
            return it->proc(code, wparam, lparam);
    }
    return 0;
}

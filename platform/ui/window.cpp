// Window classes, the handle registry, creation and destruction, the window tree, window
// longs, properties and text. Runs on the thread that owns the window.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "platform/sys/thread.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/modal_order.h"
#include "platform/ui/internal/window_impl.h"
#include "platform/ui/own_scroll_bars_internal.h"

namespace qvp::ui {

// Keeps the record behind each window handle and builds the window tree, its messages of creation
// and destruction, and the data attached to windows on top of it. Functions that read turn a
// handle into a record with FindWindowRecord; those that change a window mostly use Own, which
// refuses windows of other threads. The registry lock covers the maps and lists only and is not
// held while a window procedure runs. Any such call may destroy the window, so records are looked
// up again afterwards. Sibling and top-level lists run from topmost to bottommost.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

// It is not recursive, so FindWindowRecord, Own and FindClass must not be called while it is held.
std::mutex g_registry_mutex;  // guards g_windows, g_all_top_levels, g_classes, g_next_handle
// Owns the records. They sit on the heap, so a Window pointer survives a rehash of the map.
std::unordered_map<uintptr_t, std::unique_ptr<Window>> g_windows;
std::vector<HWND> g_all_top_levels;  // every thread's, topmost first
// Shared with the windows of each class, so a class can be unregistered while windows still use
// it.
std::map<std::string, std::shared_ptr<WindowClass>, NoCaseLess> g_classes;
// Only ever counts up, so the handle of a destroyed window is not given to a new one.
uintptr_t g_next_handle = 0x10000;
ATOM g_next_atom = 0xC000;

// Bumped under the registry lock whenever records leave it: a thread's remembered look-ups of
// its own windows (below) hold until then.
std::atomic<uint64_t> g_registry_removals{0};

// The calling thread's recent look-ups of its own windows, by handle. Messages between a dialog
// and its controls look the same few windows up again and again; only the owning thread
// destroys a window, so a remembered record stays valid until the next removal.
struct RecentWindow {
    uintptr_t handle = 0;
    Window* record = nullptr;
    // The value of g_registry_removals at the time of the look-up; the entry counts only while the
    // two are equal.
    uint64_t removals = 0;
};
constexpr size_t kRecentWindows = 8;
thread_local RecentWindow t_recent[kRecentWindows];

RecentWindow& RecentSlot(uintptr_t handle) {
    // 0x10000 goes to slot 0, 0x10004 to slot 1, and 0x10020 to slot 0 again, where it replaces
    // the first. A clash costs only a locked look-up.
    return t_recent[(handle / 4) % kRecentWindows];  // handles step by 4
}

Window* RecentOwn(uintptr_t handle) {
    const RecentWindow& r = RecentSlot(handle);
    // A removal on any thread makes every remembered entry stale at once, so a freed record is not
    // returned. Stale entries are left in place until overwritten.
    return r.handle == handle && r.removals == g_registry_removals.load(std::memory_order_acquire) ? r.record : nullptr;
}

// The record under the lock, remembered when it is the calling thread's; `own` tells which.
Window* LookUp(uintptr_t handle, bool& own) {
    const uint32_t me = GetCurrentThreadId();
    std::lock_guard lock(g_registry_mutex);
    auto it = g_windows.find(handle);
    if (it == g_windows.end())
        return nullptr;
    Window* w = it->second.get();
    // Written only when the handle is found, so callers set it to false beforehand.
    own = w->queue->thread_id == me;
    // Other threads' windows are not remembered, as their owner may destroy them at any moment.
    // The relaxed load is enough because the counter changes only under this lock.
    if (own)
        RecentSlot(handle) = {handle, w, g_registry_removals.load(std::memory_order_relaxed)};
    return w;
}

// Creation hook of the framework: attaches its object before the first message.
thread_local std::function<void(HWND)>* t_creation_hook = nullptr;

std::shared_ptr<WindowClass> FindClass(const char* name) {
    std::lock_guard lock(g_registry_mutex);
    auto it = g_classes.find(name ? name : "");
    return it == g_classes.end() ? nullptr : it->second;
}

// Puts the child at the end of the list, below its siblings, while CreateWindowEx puts a new
// top-level window at the front.
void LinkChild(Window& parent, HWND child) {
    parent.children.push_back(child);
}

// A child is listed only by its parent; a top-level window is in both its thread's list and the
// global one. Only the global one needs the lock.
void Unlink(Window& w) {
    if (w.parent) {
        if (Window* p = FindWindowRecord(w.parent)) {
            std::erase(p->children, w.handle);
        }
    } else {
        std::erase(w.queue->top_levels, w.handle);
        std::lock_guard lock(g_registry_mutex);
        std::erase(g_all_top_levels, w.handle);
    }
}

// The last steps of destruction: timers, queue state, store, record.
void Release(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return;
    ThreadQueue& q = *w->queue;
    // Timers and every queue field that names this window are cleared while the record still
    // exists, so the queue is not left with a dead handle.
    KillWindowTimers(q, hwnd);
    if (q.focus == hwnd)
        q.focus = nullptr;
    if (q.active == hwnd)
        q.active = nullptr;
    if (q.capture == hwnd)
        q.capture = nullptr;
    if (q.track_hwnd == hwnd)
        q.track_hwnd = nullptr, q.track_flags = 0;
    if (q.hover_hwnd == hwnd)
        q.hover_hwnd = nullptr;
    if (q.last_click_hwnd == hwnd)
        q.last_click_hwnd = nullptr;
    bool top = IsTopLevel(*w);
    Unlink(*w);
    if (top)
        CurrentBackend().WindowDestroyed(hwnd);
    FreeStore(*w);
    // Declared outside the block so that the Window is destroyed after the lock is released.
    std::unique_ptr<Window> record;
    {
        std::lock_guard lock(g_registry_mutex);
        auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
        // Bumped under the same lock as the erase, so no look-up can remember the record between
        // the two.
        g_registry_removals.fetch_add(1, std::memory_order_acq_rel);
        record = std::move(it->second);
        g_windows.erase(it);
    }
}

// Goes from parent to children, so a WM_DESTROY handler still finds its children alive.
void SendDestroy(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return;
    CallProc(*w, WM_DESTROY, 0, 0);
    // A copy, taken after the message, because handlers may add or destroy children while the loop
    // runs.
    std::vector<HWND> kids;
    if ((w = FindWindowRecord(hwnd)))
        kids = w->children;
    for (HWND k : kids) {
        if (Window* kw = FindWindowRecord(k)) {
            // Makes a DestroyWindow call on this child from a handler return at once instead of
            // starting a second destruction.
            kw->destroying = true;
            SendDestroy(k);
        }
    }
}

// Goes from children to parent, and releases each record right after its WM_NCDESTROY. SendDestroy
// must have finished the whole tree first.
void SendNcDestroy(HWND hwnd) {
    std::vector<HWND> kids;
    // Copied because releasing a child erases it from its parent's list.
    if (Window* w = FindWindowRecord(hwnd))
        kids = w->children;
    for (HWND k : kids)
        SendNcDestroy(k);
    if (Window* w = FindWindowRecord(hwnd)) {
        CallProc(*w, WM_NCDESTROY, 0, 0);
        if (const OwnScrollBarHooks* hooks = GetOwnScrollBarHooks())
            hooks->forget(hwnd);
        Release(hwnd);
    }
}

// CW_USEDEFAULT in x also replaces y, and in cx also replaces cy. With both set, a top-level
// window gets (100, 100, 900, 700) and a child an empty rectangle at (0, 0). Negative sizes become
// 0.
CRect DefaultRect(int x, int y, int cx, int cy, bool child) {
    if (x == CW_USEDEFAULT)
        x = child ? 0 : 100, y = child ? 0 : 100;
    if (cx == CW_USEDEFAULT)
        cx = child ? 0 : 800, cy = child ? 0 : 600;
    return CRect(x, y, x + std::max(cx, 0), y + std::max(cy, 0));
}

}  // namespace

// Finds windows of any thread. The calling thread's own recent ones are answered without taking
// the lock.
Window* FindWindowRecord(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    const auto handle = reinterpret_cast<uintptr_t>(hwnd);
    if (Window* w = RecentOwn(handle))
        return w;
    bool own = false;
    return LookUp(handle, own);
}

std::shared_ptr<ThreadQueue> QueueOfWindow(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    // Skips the remembered look-ups: the shared pointer is copied under the lock, so the queue
    // stays alive even if the window goes right after.
    std::lock_guard lock(g_registry_mutex);
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == g_windows.end() ? nullptr : it->second->queue;
}

// Removes all windows of a queue without sending them any message.
void DiscardThreadWindows(ThreadQueue& q) {
    std::vector<std::unique_ptr<Window>> gone;
    {
        std::lock_guard lock(g_registry_mutex);
        // One bump is enough for the whole batch, since the lock is held until the last record is
        // out.
        g_registry_removals.fetch_add(1, std::memory_order_acq_rel);
        for (auto it = g_windows.begin(); it != g_windows.end();) {
            if (it->second->queue.get() == &q) {
                std::erase(g_all_top_levels, it->second->handle);
                gone.push_back(std::move(it->second));
                it = g_windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs after the lock is released. Only top-level windows are reported to the backend, as only
    // they were announced to it on creation.
    for (auto& w : gone) {
        if (!w->parent)
            qvp::CurrentBackend().WindowDestroyed(w->handle);
        FreeStore(*w);
    }
    q.top_levels.clear();
}

// Returns null for another thread's window just as for an unknown handle, so callers fail the same
// way in both cases.
Window* Own(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    const auto handle = reinterpret_cast<uintptr_t>(hwnd);
    if (Window* w = RecentOwn(handle))
        return w;
    bool own = false;
    Window* w = LookUp(handle, own);
    return own ? w : nullptr;
}

// True for owned popups as well: the owner is kept apart from the parent.
bool IsTopLevel(const Window& w) {
    return w.parent == nullptr;
}

// Gives null when a parent's record can no longer be found.
Window* RootOf(Window* w) {
    while (w && w->parent)
        w = FindWindowRecord(w->parent);
    return w;
}

// A child's rectangle is relative to its parent's client area, so this and ClientOrigin call each
// other up to the top-level window, whose rectangle is in screen coordinates.
CPoint WindowOrigin(const Window& w) {
    if (!w.parent)
        return w.rect.TopLeft();
    Window* p = FindWindowRecord(w.parent);
    return p ? ClientOrigin(*p) + w.rect.TopLeft() : w.rect.TopLeft();
}

CPoint ClientOrigin(const Window& w) {
    // The client rectangle is relative to the window's own corner.
    return WindowOrigin(w) + w.client.TopLeft();
}

// Descendants draw into the store of their root, so this is the offset from the root's corner,
// border and caption included.
CPoint StoreOrigin(const Window& w) {
    Window* root = RootOf(const_cast<Window*>(&w));
    return WindowOrigin(w) - root->rect.TopLeft();
}

// One hidden ancestor is enough to make the answer false.
bool IsVisibleChain(const Window& w) {
    const Window* p = &w;
    while (p) {
        if (!(p->style & WS_VISIBLE))
            return false;
        p = p->parent ? FindWindowRecord(p->parent) : nullptr;
    }
    return true;
}

// Lists each parent ahead of its children, starting with the window itself.
void CollectSubtree(HWND hwnd, std::vector<HWND>& out) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return;
    out.push_back(hwnd);
    for (HWND k : w->children)
        CollectSubtree(k, out);
}

void SetCreationHook(std::function<void(HWND)>* hook) {
    // Keeps the pointer, not a copy, for the calling thread only; the function must stay alive
    // until the hook is replaced or set to null.
    t_creation_hook = hook;
}

}  // namespace qvp::ui

using namespace qvp::ui;

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName)
        return 0;
    std::lock_guard lock(g_registry_mutex);
    // Names compare without case, so "recwnd" is refused once "RecWnd" exists.
    if (g_classes.count(wc->lpszClassName))
        return 0;
    auto cls = std::make_shared<WindowClass>();
    cls->wc = *wc;
    cls->name = wc->lpszClassName;
    // The copied structure still points at the caller's string, so it is redirected to the name
    // the class owns.
    cls->wc.lpszClassName = cls->name.c_str();
    cls->wc.lpszMenuName = nullptr;
    g_classes[cls->name] = cls;
    return g_next_atom++;
}

BOOL UnregisterClass(const char* class_name, HINSTANCE) {
    std::lock_guard lock(g_registry_mutex);
    // Existing windows keep their share of the class; only new ones can no longer be created.
    return g_classes.erase(class_name ? class_name : "") ? 1 : 0;
}

BOOL GetClassInfo(HINSTANCE, const char* class_name, WNDCLASS* out) {
    auto cls = FindClass(class_name);
    if (!cls)
        return 0;
    // The name pointer in the copy belongs to the class and is valid only as long as the class
    // lives. A null out just asks whether the class exists.
    if (out)
        *out = cls->wc;
    return 1;
}

int GetClassName(HWND hwnd, char* buffer, int max_count) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !buffer || max_count <= 0)
        return 0;
    // Leaves room for the terminator: "RecWnd" with a buffer of 4 gives "Rec" and returns 3.
    int n = std::min<int>(static_cast<int>(w->cls->name.size()), max_count - 1);
    memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return n;
}

HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                    void* param) {
    auto cls = FindClass(class_name);
    if (!cls)
        return nullptr;
    bool child = (style & WS_CHILD) != 0;
    // A child needs a parent of the calling thread. For other windows the parent only names the
    // owner, which may belong to another thread but must exist.
    Window* parent_w = parent ? Own(parent) : nullptr;
    if (child && !parent_w)
        return nullptr;
    if (parent && !parent_w && !IsWindow(parent))
        return nullptr;

    auto rec = std::make_unique<Window>();
    Window& w = *rec;
    w.queue = CurrentQueueShared();
    w.cls = cls;
    // The window starts hidden and is shown at the very end, after its creation messages. The
    // CREATESTRUCT still carries the style as asked for.
    w.style = style & ~WS_VISIBLE;
    w.ex_style = ex_style;
    w.instance = instance;
    w.proc = cls->wc.lpfnWndProc;
    w.extra.assign(std::max(cls->wc.cbWndExtra, 0), 0);
    w.text = window_name ? window_name : "";
    w.rect = DefaultRect(x, y, width, height, child);
    // Stands for the whole window until RecalcFrame takes off the frame.
    w.client = CRect(0, 0, w.rect.Width(), w.rect.Height());
    w.placement.rcNormalPosition = w.rect;
    if (child) {
        w.parent = parent;
        // For a child this argument is its id, for a top-level window its menu.
        w.id = reinterpret_cast<LONG_PTR>(menu_or_id);
    } else {
        if (parent) {
            Window* p = FindWindowRecord(parent);
            // If a child control is given as owner, its top-level window becomes the owner.
            Window* root = RootOf(p);
            w.owner = root ? root->handle : parent;
        }
        w.menu = menu_or_id;
    }
    HWND hwnd;
    {
        std::lock_guard lock(g_registry_mutex);
        hwnd = reinterpret_cast<HWND>(g_next_handle);
        g_next_handle += 4;
        w.handle = hwnd;
        // Only the pointer moves into the map, so w stays a valid reference to the record.
        g_windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(rec);
        if (!child)
            g_all_top_levels.insert(g_all_top_levels.begin(), hwnd);
    }
    if (child) {
        LinkChild(*parent_w, hwnd);
    } else {
        w.queue->top_levels.insert(w.queue->top_levels.begin(), hwnd);
        // The new window has just been put at the front, so the order has to be set right for
        // modal windows.
        KeepModalOnTop(*w.queue);
        EnsureStore(w);
        qvp::CurrentBackend().WindowCreated(hwnd);
    }
    // Runs before the first message, so the framework's object is in place when the window
    // procedure is first called.
    if (t_creation_hook && *t_creation_hook)
        (*t_creation_hook)(hwnd);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu_or_id;
    cs.hwndParent = parent;
    cs.x = w.rect.left, cs.y = w.rect.top, cs.cx = w.rect.Width(), cs.cy = w.rect.Height();
    cs.style = static_cast<LONG>(style);
    cs.lpszName = window_name;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;

    Window* wp = FindWindowRecord(hwnd);
    if (!child && wp) {
        MINMAXINFO mmi{};
        mmi.ptMaxSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        CallProc(*wp, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    // A zero answer to WM_NCCREATE refuses the window. If a handler has already destroyed it, the
    // DestroyWindow call below finds nothing and does no harm.
    if (!(wp = FindWindowRecord(hwnd)) || !CallProc(*wp, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Done before WM_CREATE, so that handler sees the real client area.
    if ((wp = FindWindowRecord(hwnd)))
        RecalcFrame(*wp);
    if (!(wp = FindWindowRecord(hwnd)) || CallProc(*wp, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(wp = FindWindowRecord(hwnd)))
        return nullptr;
    wp->created = true;
    CallProc(*wp, WM_SIZE, SIZE_RESTORED, MAKELPARAM(wp->client.Width(), wp->client.Height()));
    if (!(wp = FindWindowRecord(hwnd)))
        return nullptr;
    // The client corner in the parent's client coordinates for a child, in screen coordinates for
    // a top-level window.
    CPoint co = wp->rect.TopLeft() + wp->client.TopLeft();
    CallProc(*wp, WM_MOVE, 0, MAKELPARAM(co.x, co.y));
    if (!IsWindow(hwnd))
        return nullptr;
    // WS_MAXIMIZE shows the window even when WS_VISIBLE is not set.
    if (style & WS_MAXIMIZE) {
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    } else if (style & WS_VISIBLE) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    // A handler that destroys the window again during its destruction gets success, and nothing
    // runs twice.
    if (w->destroying)
        return 1;
    w->destroying = true;
    ThreadQueue& q = *w->queue;
    // Owned windows go first, as the original does.
    std::vector<HWND> owned;
    // Collected first, because each DestroyWindow below changes this list.
    for (HWND t : q.top_levels) {
        Window* tw = FindWindowRecord(t);
        if (tw && tw->owner == hwnd)
            owned.push_back(t);
    }
    for (HWND t : owned)
        DestroyWindow(t);
    if (!(w = FindWindowRecord(hwnd)))
        return 1;
    std::vector<HWND> subtree;
    CollectSubtree(hwnd, subtree);
    // Capture and focus may be held by a descendant, so the whole subtree is searched. Both are
    // given up while the windows still exist.
    if (q.capture && std::find(subtree.begin(), subtree.end(), q.capture) != subtree.end())
        ReleaseCapture();
    if (q.focus && std::find(subtree.begin(), subtree.end(), q.focus) != subtree.end())
        q.focus = nullptr;
    // The window is hidden before WM_DESTROY goes out, so handlers already see it without
    // WS_VISIBLE.
    if ((w = FindWindowRecord(hwnd)) && (w->style & WS_VISIBLE)) {
        w->style &= ~WS_VISIBLE;
        OnWindowHidden(*w);
    }
    // Two full passes: every window in the tree gets WM_DESTROY before the first record is
    // released.
    SendDestroy(hwnd);
    SendNcDestroy(hwnd);
    return 1;
}

BOOL IsWindow(HWND hwnd) {
    return FindWindowRecord(hwnd) ? 1 : 0;
}

HWND GetParent(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent;
    // A popup answers with its owner; an overlapped window gives null even when it has one.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND child, HWND new_parent) {
    Window* w = Own(child);
    Window* np = new_parent ? Own(new_parent) : nullptr;
    // Only a window that already has a parent can move, and only to another window of the same
    // thread. A null new parent is refused.
    if (!w || !w->parent || !np)
        return nullptr;
    HWND old = w->parent;
    if (Window* op = FindWindowRecord(old))
        std::erase(op->children, child);
    w->parent = new_parent;
    // Goes on top of its new siblings, unlike a newly created child.
    np->children.insert(np->children.begin(), child);
    InvalidateRect(child, nullptr, 1);
    return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return nullptr;
    if (relation == GW_OWNER)
        return w->owner;
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    // For a top-level window the siblings are those of its own thread, not the global list.
    const std::vector<HWND>* siblings = &w->queue->top_levels;
    if (w->parent) {
        Window* p = FindWindowRecord(w->parent);
        if (!p)
            return nullptr;
        siblings = &p->children;
    }
    auto it = std::find(siblings->begin(), siblings->end(), hwnd);
    switch (relation) {
        case GW_HWNDFIRST:
            return siblings->front();
        case GW_HWNDLAST:
            return siblings->back();
        case GW_HWNDNEXT:
            // The next window is the one below, the previous the one above; null at either end.
            return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return (it == siblings->begin() || it == siblings->end()) ? nullptr : *(it - 1);
    }
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return nullptr;
    if (flags == GA_PARENT)
        return w->parent;
    Window* root = RootOf(w);
    if (flags == GA_ROOTOWNER) {
        // CreateWindowEx stores an owner's top-level window, so following the owner links is
        // enough.
        while (root && root->owner)
            root = FindWindowRecord(root->owner);
    }
    return root ? root->handle : nullptr;
}

HWND GetTopWindow(HWND hwnd) {
    if (!hwnd) {
        auto& tops = CurrentQueue().top_levels;
        return tops.empty() ? nullptr : tops.front();
    }
    return GetWindow(hwnd, GW_CHILD);
}

// The desktop is not a window of ours: a null handle stands for it wherever a parent is asked.
HWND GetDesktopWindow() {
    return nullptr;
}

HWND GetDlgItem(HWND parent, int id) {
    Window* w = FindWindowRecord(parent);
    if (!w)
        return nullptr;
    // Looks at direct children only; when ids repeat, the topmost child wins.
    for (HWND k : w->children) {
        Window* kw = FindWindowRecord(k);
        if (kw && kw->id == id)
            return k;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

// Matches at any depth. A window is not its own child, and an owned popup is not a child of its
// owner.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    while (w && w->parent) {
        if (w->parent == parent)
            return 1;
        w = FindWindowRecord(w->parent);
    }
    return 0;
}

HWND FindWindow(const char* class_name, const char* window_name) {
    std::vector<HWND> tops;
    {
        std::lock_guard lock(g_registry_mutex);
        // Copied, because FindWindowRecord in the loop takes the same lock.
        tops = g_all_top_levels;
    }
    for (HWND t : tops) {
        Window* w = FindWindowRecord(t);
        if (!w)
            continue;
        // A null class or title matches all. Classes compare without case, titles exactly; the
        // topmost match is returned.
        if (class_name && strcasecmp(w->cls->name.c_str(), class_name) != 0)
            continue;
        if (window_name && w->text != window_name)
            continue;
        return t;
    }
    return nullptr;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
    if (process_id)
        *process_id = static_cast<DWORD>(getpid());
    Window* w = FindWindowRecord(hwnd);
    return w ? w->queue->thread_id : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWL_STYLE:
            return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(w->ex_style);
        case GWLP_USERDATA:
            return w->user_data;
        case GWLP_ID:
            return w->id;
    }
    // Indexes from 0 up address the class's extra bytes, and the whole value must fit: with 16
    // extra bytes and an 8-byte LONG_PTR, 8 is the last valid index.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        // Copied by bytes because the index need not be aligned.
        memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is ignored, so the window keeps one that can be called.
            if (value)
                w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            // Clearing WS_VISIBLE here hides without repainting, as callers rely on to avoid flicker.
            STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
            // The handler may change ss.styleNew, and that value is what gets stored.
            CallProc(*w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            if (!(w = Own(hwnd)))
                return old;
            // Compared after storing, so the backend is told only when a top-level window's
            // visibility really changed.
            bool was_visible = (w->style & WS_VISIBLE) != 0;
            (index == GWL_STYLE ? w->style : w->ex_style) = ss.styleNew;
            if (IsTopLevel(*w) && was_visible != ((w->style & WS_VISIBLE) != 0)) {
                // A style change activates nothing: only the active window, shown again, keeps
                // the display's focus.
                qvp::CurrentBackend().WindowShown(hwnd, !was_visible,
                                                  !was_visible && w->queue->active == hwnd);
            }
            CallProc(*w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            return old;
        }
        case GWLP_USERDATA:
            w->user_data = value;
            return old;
        case GWLP_ID:
            w->id = value;
            return old;
        case GWLP_HINSTANCE:
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
    }
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        memcpy(w->extra.data() + index, &value, sizeof value);
    }
    return old;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    // Goes through the window procedure, so a window can keep its text in its own way.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? 1 : 0;
}

int GetWindowText(HWND hwnd, char* buffer, int max_count) {
    if (!buffer || max_count <= 0)
        return 0;
    // Leaves an empty string if the procedure does not answer WM_GETTEXT.
    buffer[0] = 0;
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetProp(HWND hwnd, const char* name, HANDLE data) {
    Window* w = Own(hwnd);
    if (!w || !name)
        return 0;
    // Replaces an earlier value. The handle is stored as it is.
    w->props[name] = data;
    return 1;
}

HANDLE GetProp(HWND hwnd, const char* name) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !name)
        return nullptr;
    auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND hwnd, const char* name) {
    Window* w = Own(hwnd);
    if (!w || !name)
        return nullptr;
    auto it = w->props.find(name);
    if (it == w->props.end())
        return nullptr;
    // Handed back so the caller can free what it stands for.
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    // A child has no menu, as that creation argument is its id.
    return w && !w->parent ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = Own(hwnd);
    if (!w || w->parent)
        return 0;
    w->menu = menu;
    // The bar takes its room from the client area.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 1;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // A null procedure stands for the default handling.
    return proc ? proc(hwnd, message, wparam, lparam) : DefWindowProc(hwnd, message, wparam, lparam);
}

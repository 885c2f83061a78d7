// Internals of the window system shared by its source files and the backends: the window
// record, the per-thread queue and the handle registry. Nothing above the platform includes it.
#pragma once

#include <cairo.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/thread_annotations.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"

namespace qvp::ui {

struct WindowClass {
    WNDCLASS wc;
    std::string name;
};

class ThreadQueue;

// A send from another thread. The sender waits until `done`; the receiver fills `result`.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    LRESULT result = 0;
    bool done = false;                    // guarded by the sender queue's mutex
    std::shared_ptr<ThreadQueue> sender;  // woken when done
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    uint32_t due = 0;
    TIMERPROC proc = nullptr;
};

// Update areas are cairo regions owned by their window record.
struct RegionFree {
    void operator()(cairo_region_t* r) const { cairo_region_destroy(r); }
};
using OwnedRegion = std::unique_ptr<cairo_region_t, RegionFree>;
inline OwnedRegion NewRegion() {
    return OwnedRegion(cairo_region_create());
}

struct Hook {
    int kind = 0;
    HOOKPROC proc = nullptr;
    HHOOK handle = nullptr;
};

// Case-insensitive ordering for class names, property names and registered messages.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// One per UI thread, created on first use and shared (shared_ptr) with senders and windows so
// that a late sender never touches a freed queue.
class ThreadQueue {
public:
    explicit ThreadQueue(DWORD id);

    const DWORD thread_id;
    // Set once by the backend before the queue is published; wakes a waiting loop.
    std::function<void()> wake;

    CheckedMutex mutex;
    std::condition_variable cv;  // signalled on every post, send, reply and quit
    std::deque<MSG> posted GUARDED_BY(mutex);
    std::deque<std::shared_ptr<SentMessage>> sent GUARDED_BY(mutex);
    bool quit GUARDED_BY(mutex) = false;
    int quit_code GUARDED_BY(mutex) = 0;
    bool dead GUARDED_BY(mutex) = false;

    // Everything below is touched by the owning thread only.
    std::vector<Timer> timers;
    UINT_PTR next_timer_id = 0x7FFF;
    std::vector<Hook> hooks;  // most recent first
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND track_hwnd = nullptr;  // TrackMouseEvent target
    DWORD track_flags = 0;
    HWND hover_hwnd = nullptr;  // window under the pointer at the last move
    bool hover_nonclient = false;
    HWND last_click_hwnd = nullptr;
    UINT last_click_message = 0;
    uint32_t last_click_time = 0;
    POINT last_click_pt;
    MSG current;      // the last message retrieved (GetMessageTime/Pos)
    int in_send = 0;  // depth of cross-thread sends being handled
    bool in_paint_scan = false;
    std::vector<HWND> top_levels;  // this thread's top-level windows, topmost first
    std::vector<HWND> modal;       // running modal dialogs, the innermost last
    // Input a loop took and put back (RequeueInput), in order: addressed anew by the next peek,
    // ahead of everything posted.
    std::vector<MSG> requeued;

    // Posts under the lock and wakes the owner. False when the thread has ended.
    bool Post(const MSG& msg);
    void Wake();
    // A posted or sent message or a quit is waiting.
    bool HasWork() const REQUIRES(mutex) { return !posted.empty() || !sent.empty() || quit; }
    bool HasWorkNow() EXCLUDES(mutex);
    // The one wait of every thread without a native event source: until there is work or
    // timeout_ms passed (0xFFFFFFFF: no time-out).
    void WaitForWork(uint32_t timeout_ms) EXCLUDES(mutex);
};

// The calling thread's queue (created on first use).
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueShared();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread_id);

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<WindowClass> cls;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;       // WS_CHILD windows only
    HWND owner = nullptr;        // top-level windows only
    std::vector<HWND> children;  // z-order, topmost first
    CRect rect;                  // screen for top-level windows, parent client coordinates for children
    CRect client;                // relative to the window's top-left corner
    WNDPROC proc = nullptr;
    LONG_PTR user_data = 0;
    std::vector<uint8_t> extra;
    std::string text;
    std::map<std::string, HANDLE, NoCaseLess> props;
    HMENU menu = nullptr;
    // Painting bookkeeping. `update` is the client area waiting for WM_PAINT (client coords);
    // `nc_update` the part of the frame waiting for WM_NCPAINT (window coords), and `nc_dirty`
    // marks the whole frame.
    OwnedRegion update = NewRegion();
    OwnedRegion nc_update = NewRegion();
    bool erase = false;
    bool nc_dirty = false;
    bool nc_active = false;     // the frame is drawn active (WM_NCACTIVATE)
    WINDOWPLACEMENT placement;  // normal position and restore flags of minimized/maximized windows
    bool destroying = false;
    bool created = false;
    cairo_surface_t* store = nullptr;  // top-level windows: the backing store
    void* backend_data = nullptr;
    // Where the input method places its texts for this window (ImmSet...Window).
    COMPOSITIONFORM ime_composition;
    CANDIDATEFORM ime_candidate;
};

// Handle registry; all lookups lock it. A Window* stays valid while its own thread runs, as
// only that thread destroys it.
Window* FindWindowRecord(HWND hwnd);
// The record, or nullptr when the handle is stale or belongs to another thread.
Window* Own(HWND hwnd);
// The queue of the thread owning the window, null for a stale handle; safe from any thread.
std::shared_ptr<ThreadQueue> QueueOfWindow(HWND hwnd);
// Frees the remaining windows of an ending thread without sending them messages.
void DiscardThreadWindows(ThreadQueue& q);
bool IsTopLevel(const Window& w);
Window* RootOf(Window* w);
// Screen position of the window's top-left corner and of its client area.
CPoint WindowOrigin(const Window& w);
CPoint ClientOrigin(const Window& w);
// Position within the root's backing store.
CPoint StoreOrigin(const Window& w);
bool IsVisibleChain(const Window& w);
// Pre-order walk of a subtree (the window first).
void CollectSubtree(HWND hwnd, std::vector<HWND>& out);

// Tells the backend where the input method's candidates go, when `hwnd` has the focus and
// has set a place.
void TellInputMethodPlace(HWND hwnd);

// The framework attaches its object to a window being created before its first message.
void SetCreationHook(std::function<void(HWND)>* hook);

// Messages on the owning thread.
LRESULT CallProc(Window& w, UINT message, WPARAM wparam, LPARAM lparam);
// Blocks until there is work, a timer is due, or limit_ms passed: runs the test driver's next
// step, else waits on the queue or pumps the backend's native events.
void WaitForWork(ThreadQueue& q, uint32_t limit_ms);
// How long PumpingWait sleeps before asking its predicate again when nothing arrived (5 ms);
// tests lengthen it to show that a wait ends on the queue's own signal.
std::atomic<uint32_t>& PumpingRecheckMs();
// Runs pending cross-thread sends of the calling thread.
int DispatchIncomingSends(ThreadQueue& q);
// Removes timers of a window being destroyed.
void KillWindowTimers(ThreadQueue& q, HWND hwnd);
// Answers every pending send with 0 when the queue's thread ends.
void AbandonQueue(ThreadQueue& q);

// Pointer position in screen coordinates, shared by all threads.
void SetCursorPosition(POINT screen);

// Painting.
void RecalcFrame(Window& w);  // WM_NCCALCSIZE for the current rectangle
void EnsureStore(Window& w);
void FreeStore(Window& w);
// Which children an invalidation reaches: none, all, or (the default of InvalidateRect) all
// unless the window clips its children out of its own painting.
enum class ChildInvalidation { None, All, UnlessClipChildren };
// `client_area` in client coordinates, null for the whole client area; `frame` adds the frame
// (the part of the area outside the client area, or all of it when the area is null).
void InvalidateArea(Window& w, const cairo_region_t* client_area, bool erase, bool frame,
                    ChildInvalidation children);
void InvalidateArea(Window& w, const CRect& client_rect, bool erase, bool frame, ChildInvalidation children);
bool NeedsNcPaint(const Window& w);
// Sends WM_NCPAINT with the pending frame area (1 for all of it) and clears it. False when the
// window went away meanwhile.
bool SendNcPaint(HWND hwnd);
// Sends WM_NCPAINT / returns the next window needing WM_PAINT on this thread.
HWND NextPaintWindow(ThreadQueue& q);
void PresentWindow(Window& w, const CRect& window_rect);

// Activation and focus.
void ActivateTop(HWND top, WORD how);
void OnWindowHidden(Window& w);

// Hooks: answer of the chain, 0 when there is none.
bool HasHook(ThreadQueue& q, int kind);
LRESULT RunHooks(ThreadQueue& q, int kind, int code, WPARAM wparam, LPARAM lparam);

// Mouse and key messages arrive through the queue; this runs the hooks and activation for
// one at retrieval time. False when the message is to be dropped.
bool PreprocessInput(ThreadQueue& q, MSG& msg);
// Moves the requeued input to the front of the posted messages, each addressed to the window that
// takes it now; what no window takes is dropped.
void AddressRequeuedInput(ThreadQueue& q);

// Modal move/size loop of DefWindowProc (SC_MOVE, SC_SIZE).
void RunMoveSizeLoop(HWND hwnd, WPARAM command, POINT start_screen);

}  // namespace qvp::ui

// The window system: classes, the window tree, geometry, state, messages, timers, painting,
// input state and hooks. A window belongs to the thread that created it; calls that read or
// change a window are made on that thread, except IsWindow, PostMessage, SendMessage and
// GetWindowThreadProcessId, which any thread may call.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/messages.h"
#include "platform/sys/platform_export.h"

// Classes and creation.
QV_PLATFORM_API ATOM RegisterClass(const WNDCLASS* wc);
QV_PLATFORM_API BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
QV_PLATFORM_API BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* out);
QV_PLATFORM_API int GetClassName(HWND hwnd, char* buffer, int max_count);
QV_PLATFORM_API HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance,
                    void* param);
QV_PLATFORM_API BOOL DestroyWindow(HWND hwnd);
QV_PLATFORM_API BOOL IsWindow(HWND hwnd);

// Tree and z-order.
QV_PLATFORM_API HWND GetParent(HWND hwnd);
QV_PLATFORM_API HWND SetParent(HWND child, HWND new_parent);
QV_PLATFORM_API HWND GetWindow(HWND hwnd, UINT relation);
QV_PLATFORM_API HWND GetAncestor(HWND hwnd, UINT flags);
QV_PLATFORM_API HWND GetTopWindow(HWND hwnd);
QV_PLATFORM_API HWND GetDesktopWindow();
QV_PLATFORM_API HWND GetDlgItem(HWND parent, int id);
QV_PLATFORM_API int GetDlgCtrlID(HWND hwnd);
QV_PLATFORM_API BOOL IsChild(HWND parent, HWND hwnd);
QV_PLATFORM_API HWND FindWindow(const char* class_name, const char* window_name);
QV_PLATFORM_API BOOL BringWindowToTop(HWND hwnd);
QV_PLATFORM_API DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id);

// Geometry. Window rectangles are in screen coordinates, client rectangles start at (0,0).
QV_PLATFORM_API BOOL GetWindowRect(HWND hwnd, RECT* out);
QV_PLATFORM_API BOOL GetClientRect(HWND hwnd, RECT* out);
QV_PLATFORM_API BOOL ClientToScreen(HWND hwnd, POINT* p);
QV_PLATFORM_API BOOL ScreenToClient(HWND hwnd, POINT* p);
QV_PLATFORM_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
QV_PLATFORM_API BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
QV_PLATFORM_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Deferred positioning: the moves collected in a batch are applied together by
// EndDeferWindowPos (every window hears WM_WINDOWPOSCHANGING before any moves), and each moved
// window and the parent areas it leaves are invalidated once, so the loop repaints them once.
// A batch given a stale window is freed and answers null; so does a null batch.
struct HDWP__;
using HDWP = HDWP__*;
QV_PLATFORM_API HDWP BeginDeferWindowPos(int count_hint);
QV_PLATFORM_API HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insert_after, int x, int y, int cx, int cy,
                                    UINT flags);
QV_PLATFORM_API BOOL EndDeferWindowPos(HDWP batch);
QV_PLATFORM_API HWND WindowFromPoint(POINT screen);
QV_PLATFORM_API HWND ChildWindowFromPoint(HWND parent, POINT client);
QV_PLATFORM_API BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* out);
QV_PLATFORM_API BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
QV_PLATFORM_API HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
QV_PLATFORM_API BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* out);

// State.
QV_PLATFORM_API BOOL ShowWindow(HWND hwnd, int command);
QV_PLATFORM_API BOOL ShowOwnedPopups(HWND owner, BOOL show);
QV_PLATFORM_API BOOL IsWindowVisible(HWND hwnd);
QV_PLATFORM_API BOOL IsIconic(HWND hwnd);
QV_PLATFORM_API BOOL IsZoomed(HWND hwnd);
QV_PLATFORM_API BOOL EnableWindow(HWND hwnd, BOOL enable);
QV_PLATFORM_API BOOL IsWindowEnabled(HWND hwnd);
QV_PLATFORM_API LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
QV_PLATFORM_API LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLong(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}
QV_PLATFORM_API BOOL SetWindowText(HWND hwnd, const char* text);
QV_PLATFORM_API int GetWindowText(HWND hwnd, char* buffer, int max_count);
QV_PLATFORM_API int GetWindowTextLength(HWND hwnd);
QV_PLATFORM_API BOOL SetProp(HWND hwnd, const char* name, HANDLE data);
QV_PLATFORM_API HANDLE GetProp(HWND hwnd, const char* name);
QV_PLATFORM_API HANDLE RemoveProp(HWND hwnd, const char* name);
QV_PLATFORM_API HMENU GetMenu(HWND hwnd);
QV_PLATFORM_API BOOL SetMenu(HWND hwnd, HMENU menu);

// Window procedures.
QV_PLATFORM_API LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
QV_PLATFORM_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Focus, capture and activation (per UI thread).
QV_PLATFORM_API HWND SetFocus(HWND hwnd);
QV_PLATFORM_API HWND GetFocus();
QV_PLATFORM_API HWND SetCapture(HWND hwnd);
QV_PLATFORM_API BOOL ReleaseCapture();
QV_PLATFORM_API HWND GetCapture();
QV_PLATFORM_API HWND SetActiveWindow(HWND hwnd);
QV_PLATFORM_API HWND GetActiveWindow();
QV_PLATFORM_API BOOL SetForegroundWindow(HWND hwnd);
QV_PLATFORM_API HWND GetForegroundWindow();
QV_PLATFORM_API BOOL LockWindowUpdate(HWND hwnd);

// Messages.
QV_PLATFORM_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
QV_PLATFORM_API BOOL PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
QV_PLATFORM_API BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
QV_PLATFORM_API void PostQuitMessage(int exit_code);
QV_PLATFORM_API BOOL GetMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
QV_PLATFORM_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
QV_PLATFORM_API BOOL TranslateMessage(const MSG* msg);
QV_PLATFORM_API LRESULT DispatchMessage(const MSG* msg);
QV_PLATFORM_API BOOL WaitMessage();
// Numbers in 0xC000..0xFFFF, the same for the same name (case-insensitive) within the process.
QV_PLATFORM_API UINT RegisterWindowMessage(const char* name);
QV_PLATFORM_API DWORD GetMessageTime();
QV_PLATFORM_API DWORD GetMessagePos();
QV_PLATFORM_API BOOL InSendMessage();

// Timers on GetTickCount. A null window gets a fresh id, which is returned.
QV_PLATFORM_API UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
QV_PLATFORM_API BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Painting. Update areas are regions in client coordinates; a window with WS_CLIPCHILDREN
// (WS_CLIPSIBLINGS) has its visible children (the siblings above it) cut out of its DCs.
QV_PLATFORM_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
QV_PLATFORM_API BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
QV_PLATFORM_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
QV_PLATFORM_API BOOL ValidateRgn(HWND hwnd, HRGN region);
QV_PLATFORM_API BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
QV_PLATFORM_API BOOL UpdateWindow(HWND hwnd);
// With `erase` a pending background erase is done first (WM_ERASEBKGND).
QV_PLATFORM_API BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL erase);
// Copies the update region into `region`; answers its kind (NULLREGION, SIMPLEREGION,
// COMPLEXREGION) or ERROR.
QV_PLATFORM_API int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
QV_PLATFORM_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
QV_PLATFORM_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
QV_PLATFORM_API HDC GetDC(HWND hwnd);
QV_PLATFORM_API HDC GetWindowDC(HWND hwnd);
QV_PLATFORM_API int ReleaseDC(HWND hwnd, HDC dc);

// Input state.
QV_PLATFORM_API SHORT GetKeyState(int vk);
QV_PLATFORM_API SHORT GetAsyncKeyState(int vk);
QV_PLATFORM_API BOOL GetCursorPos(POINT* out);
QV_PLATFORM_API BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);
// The pointer's shape of this UI thread; SetCursor answers the previous one. The headless
// backend only keeps it (tests read it back with GetCursor).
QV_PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
QV_PLATFORM_API HCURSOR GetCursor();
// Keeps the pointer inside a screen rectangle (null frees it). The headless backend only keeps
// the rectangle; GetClipCursor answers it (the whole screen when free).
QV_PLATFORM_API BOOL ClipCursor(const RECT* rect);
QV_PLATFORM_API BOOL GetClipCursor(RECT* out);
QV_PLATFORM_API UINT GetDoubleClickTime();
QV_PLATFORM_API BOOL MessageBeep(UINT type);

// Hooks of the calling thread (thread_id 0 or the caller's id).
QV_PLATFORM_API HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
QV_PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hook);
QV_PLATFORM_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);

// A fixed table: the system's layout does not depend on the desktop it runs on. (System
// colours are the drawing layer's, in gdi.h.)
QV_PLATFORM_API int GetSystemMetrics(int index);

// The window's rectangles, styles and frame widths (the default frame's, for its style).
QV_PLATFORM_API BOOL GetWindowInfo(HWND hwnd, WINDOWINFO* info);
// Grows a client rectangle to the window rectangle of the default frame for the styles (the
// caption strip with WS_CAPTION, a menu bar row when `menu` is set).
QV_PLATFORM_API BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);

namespace qvp {

// A PNG of the backing store of the window's top-level window.
QV_PLATFORM_API bool SaveWindowPng(HWND hwnd, const std::string& path);

// Runs messages until `keep_running` answers false or WM_QUIT arrives (which is posted again
// for the outer loop; the answer is then false). Sent messages, posted messages, paints and
// timers keep flowing meanwhile. Each message passes `pre_translate` first when given; true
// means it was handled.
QV_PLATFORM_API bool RunModalLoop(const std::function<bool()>& keep_running,
                  const std::function<bool(MSG&)>& pre_translate = {});

// Waits until `ready` answers true or `timeout_ms` passes (INFINITE-like 0xFFFFFFFF waits
// forever), dispatching sent and posted messages meanwhile. `ready` is checked after every
// message and at least every few milliseconds. True when ready.
QV_PLATFORM_API bool PumpingWait(const std::function<bool()>& ready, uint32_t timeout_ms);

}  // namespace qvp

// Input: routing pointer and key events to windows, focus, capture, activation, key state,
// leave tracking, double clicks, TranslateMessage and the input method's GBK characters.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/sys/tick.h"
#include "platform/ui/input.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/modal_order.h"
#include "platform/ui/internal/window_impl.h"

namespace qvp::ui {

namespace {

// Key state: 0x80 down, 0x01 toggled (Caps Lock and friends). g_async follows input as it is
// injected; g_keys follows the input messages as the loop takes them, so a handler sees the
// state that went with its message.
std::array<std::atomic<uint8_t>, 256> g_async{};
std::array<std::atomic<uint8_t>, 256> g_keys{};

// The mask keeps any key code inside the 256 entries.
bool KeyDown(int vk) {
    return (g_keys[vk & 0xFF].load() & 0x80) != 0;
}
bool AsyncDown(int vk) {
    return (g_async[vk & 0xFF].load() & 0x80) != 0;
}

// The toggle bit flips on a change from up to down, not on auto-repeat or release. From 0x00 a
// press gives 0x81, a repeat stays 0x81 and the release leaves 0x01; the next press gives 0x80 and
// its release 0x00.
void ApplyKey(std::array<std::atomic<uint8_t>, 256>& table, int vk, bool down) {
    uint8_t s = table[vk & 0xFF].load();
    bool was_down = (s & 0x80) != 0;
    table[vk & 0xFF] = down ? static_cast<uint8_t>(0x80 | ((s & 0x01) ^ (was_down ? 0 : 1))) : (s & 0x01);
}

// The generic modifier keys follow either side.
void ApplyKeyMessage(const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    ApplyKey(g_keys, static_cast<int>(msg.wParam), down);
}

// A double click message stands in place of the second press, so it must mark the button as down
// too.
void ApplyButtonMessage(UINT m) {
    switch (m) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            ApplyKey(g_keys, VK_LBUTTON, true);
            break;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            ApplyKey(g_keys, VK_LBUTTON, false);
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
            ApplyKey(g_keys, VK_RBUTTON, true);
            break;
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            ApplyKey(g_keys, VK_RBUTTON, false);
            break;
    }
}

// Reads the injected state, not g_keys: the flags belong to the moment the message is built, and
// the loop may still have older input to take.
WPARAM MouseKeyFlags() {
    WPARAM f = 0;
    if (AsyncDown(VK_LBUTTON))
        f |= MK_LBUTTON;
    if (AsyncDown(VK_RBUTTON))
        f |= MK_RBUTTON;
    if (AsyncDown(VK_MBUTTON))
        f |= MK_MBUTTON;
    if (AsyncDown(VK_SHIFT))
        f |= MK_SHIFT;
    if (AsyncDown(VK_CONTROL))
        f |= MK_CONTROL;
    return f;
}

// Stamps the message with the current tick and the given screen point. Input for a window without
// a queue is dropped.
void PostInput(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, POINT pt) {
    if (auto q = QueueOfWindow(hwnd))
        q->Post(MSG{hwnd, message, wparam, lparam, GetTickCount(), pt});
}

// Deepest visible, enabled window under the point; disabled children pass the pointer to
// their parent. A disabled top-level window (the owner of a modal dialog) takes no input at
// all, caption and menu bar included, or the dialog's owner could open it a second time.
HWND RouteTarget(ThreadQueue& q, POINT screen) {
    // The list runs front to back, so the first visible window that contains the point decides;
    // one behind it is not tried, even when the front one is disabled.
    for (HWND t : q.top_levels) {
        Window* w = FindWindowRecord(t);
        if (!w || !(w->style & WS_VISIBLE) || !w->rect.PtInRect(screen))
            continue;
        if (w->style & WS_DISABLED)
            return nullptr;
        HWND found = t;
        for (bool deeper = true; deeper;) {
            deeper = false;
            Window* fw = FindWindowRecord(found);
            // The client rectangle is held relative to the window's own origin, so the screen
            // point is shifted first. A point on the caption or border belongs to the window
            // itself and its children are not searched.
            if (!fw->client.PtInRect(CPoint(screen) - WindowOrigin(*fw)))
                break;
            // The first match wins, and the outer loop then goes one level down into it. When no
            // child matches, the window reached so far is the answer.
            for (HWND k : fw->children) {
                Window* kw = FindWindowRecord(k);
                if (kw && (kw->style & WS_VISIBLE) && !(kw->style & WS_DISABLED) &&
                    CRect(WindowOrigin(*kw), kw->rect.Size()).PtInRect(screen)) {
                    found = k;
                    deeper = true;
                    break;
                }
            }
        }
        return found;
    }
    return nullptr;
}

struct Target {
    HWND hwnd = nullptr;
    LRESULT hit = HTNOWHERE;
};

// The visible sibling below `h` (in z-order) under the point, or nullptr.
HWND SiblingBelow(HWND h, POINT screen) {
    for (HWND s = GetWindow(h, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
        RECT r;
        if (IsWindowVisible(s) && GetWindowRect(s, &r) && CRect(r).PtInRect(screen))
            return s;
    }
    return nullptr;
}

Target Locate(ThreadQueue& q, POINT screen) {
    // With a capture every pointer event goes to that window as a client hit, wherever the pointer
    // is, and no WM_NCHITTEST is sent.
    if (q.capture)
        return {q.capture, HTCLIENT};
    HWND h = RouteTarget(q, screen);
    while (h) {
        LRESULT hit = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        if (hit != HTTRANSPARENT)
            return {h, hit};
        // A transparent child (a group box over its buttons) lets the siblings below it answer.
        HWND below = GetParent(h) ? SiblingBelow(h, screen) : nullptr;
        // Each round moves to a lower sibling or up to the parent. Once a transparent window has
        // neither, the loop ends and the empty target says that nobody takes the input.
        h = below ? below : GetParent(h);
    }
    return {};
}

// A leave request is good for one message: it is cleared here, and the window must call
// TrackMouseEvent again to hear of the next leave.
void PostLeave(ThreadQueue& q) {
    if (!q.track_hwnd)
        return;
    UINT msg = (q.track_flags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
    POINT pt;
    GetCursorPos(&pt);
    PostInput(q.track_hwnd, msg, 0, 0, pt);
    q.track_hwnd = nullptr;
    q.track_flags = 0;
}

LPARAM ClientPoint(HWND hwnd, POINT screen) {
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    return MAKELPARAM(p.x, p.y);
}

// Relies on the numbering of the messages: each release is its press plus 1, and the non-client
// block has the same order at a fixed distance. A right release on a caption goes from 0x204 to
// 0xA4 and then 0xA5, WM_NCRBUTTONUP.
UINT ButtonMessage(MouseButton b, bool down, bool nonclient) {
    UINT base = b == MouseButton::Left    ? WM_LBUTTONDOWN
                : b == MouseButton::Right ? WM_RBUTTONDOWN
                                          : WM_MBUTTONDOWN;
    if (nonclient)
        base = base - WM_LBUTTONDOWN + WM_NCLBUTTONDOWN;
    return down ? base : base + 1;
}

bool IsButtonDown(UINT m) {
    switch (m) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDBLCLK:
            return true;
    }
    return false;
}

bool IsNonClientMouse(UINT m) {
    return m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK;
}

// The character a key gives on a US layout, 0 for none.
int KeyChar(int vk) {
    bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
    bool caps = (g_keys[VK_CAPITAL].load() & 0x01) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its control character: Ctrl+C is 67 - 65 + 1 = 3, whatever
        // Shift and Caps Lock say.
        if (ctrl)
            return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other, so with both on the letter is lower case.
        return (shift != caps) ? vk : vk - 'A' + 'a';
    }
    if (ctrl)
        return 0;
    // The string is indexed by the digit, so Shift+2 picks the '@' at index 2.
    if (vk >= '0' && vk <= '9')
        return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return '0' + vk - VK_NUMPAD0;
    struct Oem {
        int vk;
        char plain, shifted;
    };
    static constexpr Oem kOem[] = {
        {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},  {VK_BACK, 8, 8},
        {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 27, 27},      {VK_MULTIPLY, '*', '*'},
        {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
        {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'}};
    for (const Oem& o : kOem) {
        if (o.vk == vk)
            return shift ? o.shifted : o.plain;
    }
    return 0;
}

// Converts what the input method commits into the bytes that InjectText posts. The result is empty
// when iconv offers no such conversion.
std::string ToGbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // A UTF-8 character takes at least one byte and a GBK character at most two, so twice the
    // input length is enough room.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* dst = out.data();
    size_t out_left = out.size();
    while (in_left > 0) {
        // iconv moves the pointers and counts past what it converted even when it fails, so the
        // loop can replace the offending character and go on from there.
        if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) {
            // A character GBK cannot hold becomes '?', as elsewhere in the system.
            if (out_left == 0)
                break;
            *dst++ = '?', --out_left;
            // Skips the first byte and then its continuation bytes (binary 10xxxxxx), so a
            // four-byte emoji becomes one '?' and not four.
            ++in, --in_left;
            while (in_left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80)
                ++in, --in_left;
        }
    }
    iconv_close(cd);
    // Cuts off the part of the buffer that was not filled.
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace

// Runs on a message the loop has taken, before it is dispatched; false means that it was
// swallowed. The key state is updated first, so hooks and the activation handlers already see the
// state that belongs to this message, and it stays updated even if the message is swallowed.
bool PreprocessInput(ThreadQueue& q, MSG& msg) {
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) || IsNonClientMouse(msg.message)) {
        bool nc = IsNonClientMouse(msg.message);
        // A non-client message carries its hit code in wParam; a client message carries key flags
        // there, so its hit is always HTCLIENT.
        LRESULT hit = nc ? static_cast<LRESULT>(msg.wParam) : HTCLIENT;
        ApplyButtonMessage(msg.message);
        if (HasHook(q, WH_MOUSE)) {
            MOUSEHOOKSTRUCT mhs{msg.pt, msg.hwnd, static_cast<UINT>(hit), 0};
            if (RunHooks(q, WH_MOUSE, HC_ACTION, msg.message, reinterpret_cast<LPARAM>(&mhs)))
                return false;
        }
        // A press under capture belongs to whoever holds the capture and must not change the
        // activation. The window is tested because the hook may have destroyed it.
        if (IsButtonDown(msg.message) && !q.capture && IsWindow(msg.hwnd)) {
            HWND top = GetAncestor(msg.hwnd, GA_ROOT);
            // Every window but the active one is asked, children of the active window included:
            // a view of the framework becomes its frame's active view so.
            if (msg.hwnd != q.active) {
                LRESULT r = SendMessage(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                        MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg.message)));
                // Looked up after the message, because the handler of WM_MOUSEACTIVATE may have
                // destroyed the top-level window.
                const Window* tw = FindWindowRecord(top);
                if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && tw && !(tw->ex_style & WS_EX_NOACTIVATE))
                    ActivateTop(top, WA_CLICKACTIVE);
                // The two "eat" answers drop the press itself, whether or not the window was
                // activated.
                if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT)
                    return false;
            }
        }
        return true;
    }
    // The range also spans WM_CHAR, whose wParam is a character and not a key. Taken as a key
    // message it would count as a release: 'a' is 0x61, the code of VK_NUMPAD1.
    if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP && msg.message != WM_CHAR &&
        msg.message != WM_SYSCHAR) {
        ApplyKeyMessage(msg);
        if (HasHook(q, WH_KEYBOARD))
            return RunHooks(q, WH_KEYBOARD, HC_ACTION, msg.wParam, msg.lParam) == 0;
    }
    return true;
}

namespace {

// The button and its direction of a button message, client or non-client, single or double.
bool ButtonOfMessage(UINT m, MouseButton& button, bool& down) {
    // Maps the non-client numbers onto the client ones so that one switch serves both:
    // WM_NCRBUTTONDBLCLK, 0xA6, becomes 0x206, WM_RBUTTONDBLCLK.
    if (IsNonClientMouse(m))
        m = m - WM_NCLBUTTONDOWN + WM_LBUTTONDOWN;
    switch (m) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
            button = MouseButton::Left;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_RBUTTONUP:
            button = MouseButton::Right;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_MBUTTONUP:
            button = MouseButton::Middle;
            break;
        default:
            return false;
    }
    // Everything that is not a release counts as down, double clicks included.
    down = m != WM_LBUTTONUP && m != WM_RBUTTONUP && m != WM_MBUTTONUP;
    return true;
}

// Addresses requeued input as it would have been addressed now; false when no window takes it.
// A click put back is a press again, not half of a double click.
bool AddressInput(ThreadQueue& q, MSG& msg) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        // Keys go to the window that has the focus now, not to the one they were first sent to;
        // without a focus the active window gets them.
        msg.hwnd = q.focus ? q.focus : q.active;
        return msg.hwnd != nullptr;
    }
    MouseButton button;
    bool down = false;
    // Moves and wheel messages end here and are dropped; of the pointer input, button messages
    // alone are addressed again.
    if (!ButtonOfMessage(msg.message, button, down))
        return false;
    const Target t = Locate(q, msg.pt);
    if (!t.hwnd)
        return false;
    const bool nonclient = t.hit != HTCLIENT;
    msg.hwnd = t.hwnd;
    msg.message = ButtonMessage(button, down, nonclient);
    // The two forms differ: a non-client message carries the hit code and screen coordinates, a
    // client message the key flags and client coordinates.
    msg.wParam = nonclient ? static_cast<WPARAM>(t.hit) : MouseKeyFlags();
    msg.lParam = nonclient ? MAKELPARAM(msg.pt.x, msg.pt.y) : ClientPoint(t.hwnd, msg.pt);
    return true;
}

}  // namespace

void AddressRequeuedInput(ThreadQueue& q) {
    if (q.requeued.empty())
        return;
    std::vector<MSG> taken;
    // The list is emptied before the loop, because hit testing sends messages and a handler may
    // requeue more input; that goes to the fresh list and does not disturb the iteration.
    taken.swap(q.requeued);
    std::vector<MSG> addressed;
    for (MSG& msg : taken) {
        if (AddressInput(q, msg))
            addressed.push_back(msg);
    }
    // Locked after the addressing is done, so that no window procedure runs under the lock. The
    // input goes ahead of the waiting messages and keeps its own order.
    ScopedLock lock(q.mutex);
    q.posted.insert(q.posted.begin(), addressed.begin(), addressed.end());
}

// Makes `top` the active window, or none when it is null. Deactivation messages go out before
// activation messages, and since any handler may activate or destroy windows, the state is tested
// again after them.
void ActivateTop(HWND top, WORD how) {
    ThreadQueue& q = CurrentQueue();
    const HWND asked = top;
    top = ModalActivationTarget(q, top);
    HWND old = q.active;
    if (old == top || (top && !Own(top))) {
        // The display offered another window while the modal dialog had the activation: it is
        // shown in front again.
        if (top && top != asked && Own(top))
            CurrentBackend().WindowActivated(top);
        return;
    }
    // Set before any message goes out, so that handlers see the new active window and the test
    // below can tell when one of them chose another.
    q.active = top;
    if (old && IsWindow(old)) {
        if (q.focus && (q.focus == old || IsChild(old, q.focus))) {
            HWND f = q.focus;
            // Cleared before WM_KILLFOCUS, so a handler asking GetFocus does not get the window
            // that is losing it. A focus outside the old window is left alone.
            q.focus = nullptr;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
        }
        SendMessage(old, WM_NCACTIVATE, 0, reinterpret_cast<LPARAM>(top));
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(top));
    }
    // If a handler activated another window, that nested call has done the rest, and going on
    // would announce a window that is no longer active.
    if (!top || q.active != top || !IsWindow(top))
        return;
    if (Window* w = Own(top)) {
        // The active window moves to the front of the list that RouteTarget searches.
        // KeepModalOnTop must follow, as this step puts the window ahead of all others.
        std::erase(q.top_levels, top);
        q.top_levels.insert(q.top_levels.begin(), top);
        KeepModalOnTop(q);
        (void)w;
    }
    SendMessage(top, WM_NCACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    SendMessage(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top)), reinterpret_cast<LPARAM>(old));
    // The activation handlers may have destroyed the window, so the backend hears of it only if it
    // still exists.
    if (IsWindow(top))
        CurrentBackend().WindowActivated(top);
}

}  // namespace qvp::ui

using namespace qvp::ui;

// Returns the window that had the focus before. Null can mean that there was none, that this
// thread does not own the window, or that its top-level window could not be activated.
HWND SetFocus(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    if (hwnd && !Own(hwnd))
        return nullptr;
    HWND old = q.focus;
    if (hwnd == old)
        return old;
    if (hwnd) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        if (top != q.active) {
            ActivateTop(top, WA_ACTIVE);
            // A running modal dialog kept the activation: the focus stays where it is.
            if (q.active != top)
                return nullptr;
            // Read again, because ActivateTop takes the focus from the old window and a
            // WM_ACTIVATE handler may have set a new one, perhaps this very window.
            old = q.focus;
            if (old == hwnd)
                return old;
        }
    }
    if (old && IsWindow(old)) {
        // With the focus cleared first, a non-null value after the message can only come from a
        // handler that set it.
        q.focus = nullptr;
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        // The window losing the focus gave it elsewhere meanwhile: that choice stands.
        if (q.focus)
            return old;
    }
    // The second test matters after WM_KILLFOCUS, whose handler may have destroyed the window that
    // was about to get the focus.
    if (!hwnd || !IsWindow(hwnd)) {
        q.focus = nullptr;
        return old;
    }
    // Set before WM_SETFOCUS, so that the handler finds itself as the focus window and may pass
    // the focus on.
    q.focus = hwnd;
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    TellInputMethodPlace(hwnd);
    return old;
}

HWND GetFocus() {
    return CurrentQueue().focus;
}

HWND SetCapture(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    if (hwnd && !Own(hwnd))
        return nullptr;
    HWND old = q.capture;
    // Changed before WM_CAPTURECHANGED is sent, so the handler sees the new holder. Capturing
    // again for the same window sends nothing.
    q.capture = hwnd;
    if (old && old != hwnd && IsWindow(old)) {
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return old;
}

BOOL ReleaseCapture() {
    ThreadQueue& q = CurrentQueue();
    HWND old = q.capture;
    // Cleared before the message, so a handler that calls ReleaseCapture again finds no holder and
    // does not recurse.
    q.capture = nullptr;
    if (old && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return 1;
}

HWND GetCapture() {
    return CurrentQueue().capture;
}

HWND SetActiveWindow(HWND hwnd) {
    ThreadQueue& q = CurrentQueue();
    HWND old = q.active;
    HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    if (hwnd && !top)
        return nullptr;
    ActivateTop(top, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return CurrentQueue().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    // SetActiveWindow returns the previous window, which is null if none was active; the second
    // test lets such a first activation count as success.
    return SetActiveWindow(hwnd) || GetActiveWindow() == hwnd ? 1 : 0;
}

HWND GetForegroundWindow() {
    return CurrentQueue().active;
}

SHORT GetKeyState(int vk) {
    uint8_t s = g_keys[vk & 0xFF].load();
    // Down is the top bit, which makes the result negative; the toggle is the lowest. Caps Lock
    // switched on and let go gives 1.
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// Answers from the state as injected, so it may be ahead of GetKeyState while input still waits in
// the queue. The toggle bit is not reported.
SHORT GetAsyncKeyState(int vk) {
    return AsyncDown(vk) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme)
        return 0;
    ThreadQueue& q = CurrentQueue();
    if (tme->dwFlags & TME_CANCEL) {
        // Cancelling for a window that is not the tracked one leaves the other's request in place
        // and still succeeds.
        if (q.track_hwnd == tme->hwndTrack)
            q.track_hwnd = nullptr, q.track_flags = 0;
        return 1;
    }
    // A request without TME_LEAVE, such as one for hovering alone, is refused.
    if (!Own(tme->hwndTrack) || !(tme->dwFlags & TME_LEAVE))
        return 0;
    // The thread keeps one request, so a new one replaces that of another window.
    q.track_hwnd = tme->hwndTrack;
    q.track_flags = tme->dwFlags;
    // Asking while the pointer is elsewhere gets the leave at once, as the original does.
    bool nonclient = (tme->dwFlags & TME_NONCLIENT) != 0;
    if (q.hover_hwnd != tme->hwndTrack || q.hover_nonclient != nonclient)
        PostLeave(q);
    return 1;
}

UINT GetDoubleClickTime() {
    return 500;
}

// Sounds are the sound layer's; the window layer has nothing to play.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return 0;
    // KeyChar reads the state that PreprocessInput keeps in g_keys, so the key messages must have
    // gone through it for Shift, Ctrl and Caps Lock to be right.
    int ch = KeyChar(static_cast<int>(msg->wParam));
    if (!ch)
        return 0;
    auto q = QueueOfWindow(msg->hwnd);
    if (!q)
        return 0;
    UINT m = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character comes next, ahead of anything posted meanwhile.
    {
        qvp::ScopedLock lock(q->mutex);
        q->posted.push_front(MSG{msg->hwnd, m, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
    }
    return 1;
}

namespace qvp {

void InjectMouseMove(POINT screen) {
    ui::SetCursorPosition(screen);
    ThreadQueue& q = CurrentQueue();
    Target t = Locate(q, screen);
    bool nonclient = t.hit != HTCLIENT;
    // The leave is posted before the move, so the old window hears it first. Going from client
    // area to caption of the same window counts as leaving too.
    if (q.track_hwnd && (q.track_hwnd != t.hwnd || ((q.track_flags & TME_NONCLIENT) != 0) != nonclient)) {
        PostLeave(q);
    }
    // Recorded even when no window is hit: TrackMouseEvent compares with it to see whether the
    // pointer is still there.
    q.hover_hwnd = t.hwnd;
    q.hover_nonclient = nonclient;
    if (!t.hwnd)
        return;
    // While a window holds the capture it keeps the cursor shape, so no WM_SETCURSOR is sent.
    if (!q.capture) {
        SendMessage(t.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(t.hwnd),
                    MAKELPARAM(static_cast<int>(t.hit), WM_MOUSEMOVE));
    }
    if (nonclient) {
        PostInput(t.hwnd, WM_NCMOUSEMOVE, static_cast<WPARAM>(t.hit), MAKELPARAM(screen.x, screen.y), screen);
    } else {
        PostInput(t.hwnd, WM_MOUSEMOVE, MouseKeyFlags(), ClientPoint(t.hwnd, screen), screen);
    }
}

void InjectMouseButton(MouseButton button, bool down, POINT screen) {
    ui::SetCursorPosition(screen);
    int vk = button == MouseButton::Left    ? VK_LBUTTON
             : button == MouseButton::Right ? VK_RBUTTON
                                            : VK_MBUTTON;
    // Updated before the message is built, so the flags of a press include its own button and
    // those of a release do not. It happens even when no window is hit, or a button let go outside
    // would stay down.
    ApplyKey(g_async, vk, down);
    ThreadQueue& q = CurrentQueue();
    Target t = Locate(q, screen);
    if (!t.hwnd)
        return;
    Window* w = FindWindowRecord(t.hwnd);
    if (!w)
        return;
    bool nonclient = t.hit != HTCLIENT;
    UINT m = ButtonMessage(button, down, nonclient);
    if (down) {
        uint32_t now = GetTickCount();
        // Client double clicks need CS_DBLCLKS in the window class; on the non-client area they
        // come regardless.
        bool dbl_allowed = nonclient || (w->cls->wc.style & CS_DBLCLKS);
        // Half the system size is allowed to each side: with a width of 4, up to 2 pixels left or
        // right of the first press.
        bool near = std::abs(screen.x - q.last_click_pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                    std::abs(screen.y - q.last_click_pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dbl_allowed && q.last_click_hwnd == t.hwnd && q.last_click_message == m && near &&
            TickElapsed(q.last_click_time, now) <= GetDoubleClickTime()) {
            m += 2;  // xBUTTONDOWN + 2 is xBUTTONDBLCLK
            // Forgetting the first press keeps a third quick click from pairing with the second:
            // three clicks give press, double click, press.
            q.last_click_hwnd = nullptr;
        } else {
            q.last_click_hwnd = t.hwnd, q.last_click_message = m, q.last_click_time = now;
            q.last_click_pt = screen;
        }
    }
    if (nonclient) {
        PostInput(t.hwnd, m, static_cast<WPARAM>(t.hit), MAKELPARAM(screen.x, screen.y), screen);
    } else {
        PostInput(t.hwnd, m, MouseKeyFlags(), ClientPoint(t.hwnd, screen), screen);
    }
}

void InjectMouseWheel(int delta, POINT screen) {
    ui::SetCursorPosition(screen);
    ThreadQueue& q = CurrentQueue();
    // The wheel follows the focus; the window under the pointer gets it only when nothing has the
    // focus. The position is passed in screen coordinates.
    HWND target = q.focus ? q.focus : Locate(q, screen).hwnd;
    if (!target)
        return;
    PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), delta),
              MAKELPARAM(screen.x, screen.y), screen);
}

void InjectMouseLeave() {
    ThreadQueue& q = CurrentQueue();
    // Cleared first, so that a window asking for a leave from now on gets it at once.
    q.hover_hwnd = nullptr;
    PostLeave(q);
}

void InjectKey(int vk, bool down) {
    vk &= 0xFF;
    // Must be read before ApplyKey, or a first press would look like a repeat.
    bool was_down = AsyncDown(vk);
    ApplyKey(g_async, vk, down);
    ThreadQueue& q = CurrentQueue();
    HWND target = q.focus ? q.focus : q.active;
    if (!target)
        return;
    // When Alt itself is let go the state already says up, so the second test keeps its release a
    // system key. Ctrl with Alt gives plain key messages, while F10 is a system key by itself.
    bool alt = AsyncDown(VK_MENU) || (vk == VK_MENU && !down);
    bool sys = (alt && !AsyncDown(VK_CONTROL)) || vk == VK_F10;
    UINT m = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, context (Alt) bit 29, previous state bit 30, transition bit 31.
    uint32_t bits = 1u | (alt ? 1u << 29 : 0) | (was_down || !down ? 1u << 30 : 0) | (down ? 0 : 1u << 31);
    // A first press without Alt gives 0x00000001, a repeat 0x40000001, its release 0xC0000001, and
    // a release with Alt held 0xE0000001.
    LPARAM lp = static_cast<LPARAM>(bits);
    POINT pt;
    GetCursorPos(&pt);
    PostInput(target, m, static_cast<WPARAM>(vk), lp, pt);
}

void InjectText(const std::string& utf8) {
    ThreadQueue& q = CurrentQueue();
    HWND target = q.focus ? q.focus : q.active;
    if (!target)
        return;
    std::string gbk = ToGbk(utf8);
    POINT pt;
    GetCursorPos(&pt);
    for (size_t i = 0; i < gbk.size(); ++i) {
        auto b = static_cast<unsigned char>(gbk[i]);
        // Bytes from 0x81 up lead a two-byte character, sent as one WM_IME_CHAR with the lead byte
        // high: D6 D0 becomes 0xD6D0. Single bytes go as WM_CHAR.
        if (b >= 0x81 && i + 1 < gbk.size()) {
            auto t = static_cast<unsigned char>(gbk[++i]);
            PostInput(target, WM_IME_CHAR, static_cast<WPARAM>(b << 8 | t), 1, pt);
        } else {
            PostInput(target, WM_CHAR, b, 1, pt);
        }
    }
}

namespace {

// Whether `owner` owns the shown window `h`, directly or through owned windows that do not show
// (a dialog of a hidden pop-up of the frame).
bool ShownWindowOwnedBy(HWND h, HWND owner) {
    Window* w = FindWindowRecord(h);
    if (!w || !(w->style & WS_VISIBLE))
        return false;
    HWND up = w->owner;
    // The limit of 16 steps keeps a circle of owners from looping forever.
    for (int depth = 0; up && up != owner && depth < 16; ++depth) {
        Window* u = FindWindowRecord(up);
        // The walk goes on through hidden owners alone. A shown one in between ends it with null,
        // so `h` counts as owned by that nearer window.
        up = u && !(u->style & WS_VISIBLE) ? u->owner : nullptr;
    }
    return up && up == owner;
}

// The window that takes the activation offered to `top`: a disabled window hands it to the
// enabled window it owns (its modal dialog); null when there is none.
HWND ActivationTarget(HWND top) {
    // Each round goes one dialog further: a frame disabled by a dialog, itself disabled by a
    // message box, leads to the message box. The result is tested once more, as the limit may end
    // the loop on a disabled window.
    for (int depth = 0; top && !IsWindowEnabled(top) && depth < 16; ++depth) {
        HWND next = nullptr;
        for (HWND h : CurrentQueue().top_levels) {
            if (ShownWindowOwnedBy(h, top)) {
                next = h;
                break;
            }
        }
        top = next;
    }
    return top && IsWindowEnabled(top) ? top : nullptr;
}

}  // namespace

void RequeueInput(const MSG& msg) {
    // The window stored in the message does not matter for long: AddressRequeuedInput chooses it
    // anew when it puts the input back.
    CurrentQueue().requeued.push_back(msg);
}

void InjectActivate(HWND top, bool active) {
    ThreadQueue& q = CurrentQueue();
    if (active) {
        // Focus the display gave to a window that a modal dialog disables goes to the dialog, so
        // that the two never take the activation from each other.
        top = ActivationTarget(top);
        // Nothing happens if no enabled window was found or the target is active already, so
        // repeated focus reports do not send the activation messages again.
        if (top && q.active != top)
            ActivateTop(top, WA_ACTIVE);
    } else if (q.active == top) {
        // Reached only if the window losing the activation is still the active one; a late report
        // about a window already replaced is ignored.
        ActivateTop(nullptr, WA_INACTIVE);
    }
}

}  // namespace qvp

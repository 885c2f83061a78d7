// The tooltip control: a hidden top-level pop-up that watches the pointer moves relayed to it.
// Resting on a tool for the initial delay shows the tip below the pointer; the automatic-pop
// delay, leaving the tool or a button press hides it; moving to another tool while a tip shows
// uses the shorter reshow delay. Timers run on the platform tick, so tests drive them.
#include "platform/controls/tooltip.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/resources.h"
#include "platform/controls/text_cut.h"
#include "platform/sys/tick.h"

namespace qvp {

namespace {

// Keeps a list of tools for a tip window and decides when, where and with which text the tip
// appears. Pointer messages arrive through TTM_RELAYEVENT, sent by the owner or by TipToolProc on
// a subclassed window; RelayToTip and TipPointerAt turn them into timers, and the show timer leads
// to ShowTipOfTool. That step gets the text, measures it, places the window and leaves shown_text
// for PaintTip to draw. These steps share TipState. A notification runs the tool window's code,
// which can change or destroy the tip, so the state is looked up again after some sends.
constexpr UINT_PTR kTipShowTimer = 1, kTipPopTimer = 2;
constexpr int kTipBelowPointer = 20;  // the tip sits under the pointer's arrow
constexpr int kBalloonStem = 12, kBalloonRound = 10;
constexpr int kTipCloseBox = 14;  // TTS_CLOSE's box at the balloon's top right
constexpr const char* kTipSubclassProcProp = "QvTipToolProc";
constexpr const char* kTipSubclassOwnerProp = "QvTipOfTool";

// One registered area, known by the pair hwnd and id. Its text has three possible sources:
// callback is set when the window is asked at show time, resource is non-zero for a string
// resource, and otherwise text holds an own copy. SetTipToolText keeps these exclusive.
struct TipTool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{0, 0, 0, 0};
    HINSTANCE hinst = nullptr;
    bool callback = false;
    UINT resource = 0;  // a string resource of hinst when non-zero
    std::string text;
    LPARAM lparam = 0;
};

// The state of one tip window. Both current and tracked are positions in tools, with -1 for none,
// so erasing or reordering tools has to take them into account.
struct TipState {
    std::vector<TipTool> tools;
    bool active = true;
    // A value of 0 or more is a set delay in milliseconds; TipDelayOf works out a negative one at
    // the time of use, so a changed double-click time takes effect at once.
    int initial = -1, autopop = -1, reshow = -1;  // -1: follows the double-click time
    int max_width = -1;
    RECT margin{0, 0, 0, 0};
    COLORREF back = CLR_DEFAULT, fore = CLR_DEFAULT;
    std::string title;
    WPARAM title_icon = TTI_NONE;
    // Held but not deleted here: whoever sent WM_SETFONT keeps ownership. Null means the dialog
    // font.
    HFONT font = nullptr;
    int current = -1;         // the tool under the pointer
    bool shown = false;
    bool suppressed = false;  // a press hid the tip: no new tip until the pointer leaves the tool
    // Tick count of the last hide, where 0 means that no tip has been hidden yet.
    uint32_t hidden_at = 0;
    // The text as drawn, with link marks already taken out by ShowTipOfTool. The byte ranges in
    // links count within this string, so the two have to be replaced together.
    std::string shown_text;
    int tracked = -1;         // the tool shown by TTM_TRACKACTIVATE
    POINT track_at{0, 0};
    // TTF_PARSELINKS: the shown text's links as byte ranges of shown_text.
    struct Link {
        size_t begin = 0, end = 0;
    };
    std::vector<Link> links;
};

DWORD TipStyle(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// Unset delays come from the double-click time: at 500 ms the initial delay is 500, the automatic
// pop 5000 and the reshow 100. An unknown selector gives 0.
int TipDelayOf(const TipState& s, WPARAM which) {
    int base = static_cast<int>(GetDoubleClickTime());
    switch (which) {
        case TTDT_INITIAL: return s.initial >= 0 ? s.initial : base;
        case TTDT_AUTOPOP: return s.autopop >= 0 ? s.autopop : base * 10;
        case TTDT_RESHOW: return s.reshow >= 0 ? s.reshow : base / 5;
        default: return 0;
    }
}

bool SameTipTool(const TipTool& t, HWND hwnd, UINT_PTR id) {
    return t.hwnd == hwnd && t.id == id;
}

// A null pointer gives -1, the same as an unknown tool. Handlers rely on this: they read through
// their TOOLINFO pointer only after the index has proved to be 0 or more.
int FindTipTool(const TipState& s, const TOOLINFO* ti) {
    if (!ti)
        return -1;
    for (size_t i = 0; i < s.tools.size(); ++i) {
        if (SameTipTool(s.tools[i], ti->hwnd, ti->uId))
            return static_cast<int>(i);
    }
    return -1;
}

// The window a tool covers: its own with TTF_IDISHWND, else the window of its rectangle.
HWND TipToolWindow(const TipTool& t) {
    return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd;
}

// The first match in the order of adding wins, so with overlapping rectangles the earlier tool
// hides the later one. A TTF_IDISHWND tool matches its whole window and its rectangle is ignored;
// for the others the right and bottom edges lie outside.
int TipToolAt(const TipState& s, HWND hwnd, POINT client) {
    for (size_t i = 0; i < s.tools.size(); ++i) {
        const TipTool& t = s.tools[i];
        // Tracked tools are shown by TTM_TRACKACTIVATE, so the pointer must not find them.
        if (t.flags & TTF_TRACK)
            continue;
        if ((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) == hwnd
                                     : (t.hwnd == hwnd && CRect(t.rect).PtInRect(client)))
            return static_cast<int>(i);
    }
    return -1;
}

// Sorts out the three meanings of a text pointer. The order matters: the callback mark and null
// are dealt with before anything is read, then values below 0x10000 are taken as resource numbers,
// and what remains is a real string to copy. Clearing the fields first stops an earlier source
// from lingering.
void SetTipToolText(TipTool& t, const char* text, HINSTANCE hinst) {
    t.callback = text == LPSTR_TEXTCALLBACK;
    t.resource = 0;
    t.text.clear();
    if (t.callback || !text)
        return;
    if (reinterpret_cast<uintptr_t>(text) < 0x10000) {
        t.resource = static_cast<UINT>(reinterpret_cast<uintptr_t>(text));
        t.hinst = hinst;
        return;
    }
    t.text = text;
}

TipTool TipToolFrom(const TOOLINFO& ti) {
    TipTool t;
    t.flags = ti.uFlags;
    t.hwnd = ti.hwnd;
    t.id = ti.uId;
    t.rect = ti.rect;
    t.hinst = ti.hinst;
    t.lparam = ti.lParam;
    SetTipToolText(t, ti.lpszText, ti.hinst);
    return t;
}

// LoadString returns the length without the terminator, so text of up to 1023 bytes fits. A
// missing resource gives an empty string, which ShowTipOfTool treats as nothing to show.
std::string TipResourceText(HINSTANCE hinst, UINT id) {
    char buffer[1024];
    int n = LoadString(hinst, id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The text to show: fixed, from the string resource, or asked of the tool's window.
std::string TipToolText(HWND tip, TipState& s, int index) {
    TipTool& t = s.tools[static_cast<size_t>(index)];
    if (t.resource)
        return TipResourceText(t.hinst, t.resource);
    if (!t.callback)
        return t.text;
    NMTTDISPINFO di;
    di.hdr.hwndFrom = tip;
    di.hdr.idFrom = t.id;
    di.hdr.code = TTN_GETDISPINFO;
    di.uFlags = t.flags;
    di.lParam = t.lparam;
    HWND to = t.hwnd;
    SendMessage(to, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
    // The window's handler may have destroyed the tip or removed tools, so neither the state
    // passed in nor the reference t is used past the send. The index is checked against the list
    // as it is now.
    TipState* now = ControlStateOf<TipState>(tip);
    if (!now || index >= static_cast<int>(now->tools.size()))
        return {};
    std::string text;
    if (di.lpszText && reinterpret_cast<uintptr_t>(di.lpszText) < 0x10000)
        text = TipResourceText(di.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(di.lpszText)));
    else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACK)
        text = di.lpszText == di.szText ? std::string(di.szText, strnlen(di.szText, sizeof di.szText)) : di.lpszText;
    // The window asks for its answer to be kept: the tool turns into one with fixed text, and
    // later showings no longer send the question.
    if (di.uFlags & TTF_DI_SETITEM) {
        TipTool& kept = now->tools[static_cast<size_t>(index)];
        kept.callback = false;
        kept.text = text;
    }
    return text;
}

// Takes the <a ...>text</a> marks out of `text` (TTF_PARSELINKS), noting where each link's text
// lies; an opening mark without its closing one stays as it was typed.
std::string TipStripLinks(const std::string& text, std::vector<TipState::Link>& links) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool opens = text.compare(i, 2, "<a") == 0 || text.compare(i, 2, "<A") == 0;
        size_t tag_end = opens ? text.find('>', i) : std::string::npos;
        // The character after the letter must be a space or the end of the mark, so "<abbr>" is
        // not taken for a link. Reading it stays in range because the found '>' lies at that
        // position or later.
        bool mark = opens && tag_end != std::string::npos && (text[i + 2] == '>' || text[i + 2] == ' ');
        size_t close = std::string::npos;
        if (mark) {
            close = text.find("</a>", tag_end);
            if (close == std::string::npos)
                close = text.find("</A>", tag_end);
        }
        if (!mark || close == std::string::npos) {
            out.push_back(text[i++]);
            continue;
        }
        TipState::Link link;
        // Offsets are taken from out, not from text, since the marks removed earlier have already
        // shortened the string.
        link.begin = out.size();
        out.append(text, tag_end + 1, close - tag_end - 1);
        link.end = out.size();
        links.push_back(link);
        i = close + 4;
    }
    return out;
}

// Sends a plain notification with the tool's id as both wParam and idFrom; a tool without a window
// is passed over.
void NotifyToolWindow(HWND tip, const TipTool& t, UINT code) {
    NMHDR nm;
    nm.hwndFrom = tip;
    nm.idFrom = t.id;
    nm.code = code;
    if (t.hwnd)
        SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
}

// TipSize and PaintTip both take their flags from here, so the text breaks into the same lines
// when measured and when drawn. A change made in just one of them would clip the text or leave
// empty space.
UINT TipTextFormat(HWND tip, const TipState& s) {
    UINT format = DT_LEFT | DT_EXPANDTABS | ((TipStyle(tip) & TTS_NOPREFIX) ? DT_NOPREFIX : 0);
    // Lines break at the maximum width and at line ends only when a maximum width is set.
    return format | (s.max_width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
}

// The text's extent, the title's line above it, margins and the balloon's stem.
SIZE TipSize(HWND tip, const TipState& s, const std::string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    // Without a maximum width the box is made wide enough that the single line is measured at its
    // full length.
    RECT r{0, 0, s.max_width > 0 ? s.max_width : 10000, 0};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, TipTextFormat(tip, s) | DT_CALCRECT);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (!s.title.empty()) {
        RECT t{0, 0, 10000, 0};
        DrawText(dc, s.title.c_str(), static_cast<int>(s.title.size()), &t, DT_SINGLELINE | DT_CALCRECT);
        w = std::max(w, static_cast<int>(t.right - t.left) + (s.title_icon != TTI_NONE ? 20 : 0));
        h += t.bottom - t.top + 4;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    bool balloon = (TipStyle(tip) & TTS_BALLOON) != 0;
    int pad = balloon ? 8 : 3;
    if (balloon && (TipStyle(tip) & TTS_CLOSE)) {
        // Room for the close box and a gap of 4 beside the text; one line lower than the box is
        // raised to its height.
        w += kTipCloseBox + 4;
        h = std::max(h, kTipCloseBox);
    }
    w += 2 * pad + s.margin.left + s.margin.right;
    h += 2 * pad + s.margin.top + s.margin.bottom + (balloon ? kBalloonStem : 0);
    return SIZE{w, h};
}

// Both timers stop even when no tip is up, which cancels a showing still waiting for its delay.
// TTN_POP goes to the tool in current, so callers must change current after this call and not
// before.
void HideTip(HWND tip, TipState& s) {
    KillTimer(tip, kTipShowTimer);
    KillTimer(tip, kTipPopTimer);
    if (!s.shown)
        return;
    // The flag is cleared before the notification goes out, so a nested hide from the tool's
    // window returns early instead of sending TTN_POP again.
    s.shown = false;
    s.hidden_at = GetTickCount();
    ShowWindow(tip, SW_HIDE);
    if (s.current >= 0 && s.current < static_cast<int>(s.tools.size()))
        NotifyToolWindow(tip, s.tools[static_cast<size_t>(s.current)], TTN_POP);
}

// Shows tool `index`'s tip at `at` (screen), or below the pointer.
void ShowTipOfTool(HWND tip, TipState& s, int index, const POINT* at) {
    if (index < 0 || index >= static_cast<int>(s.tools.size()))
        return;
    std::string text = TipToolText(tip, s, index);
    // Asking for the text may have run the tool window's code, so the state is fetched anew and
    // the index checked again; from here on now is used in place of s.
    TipState* now = ControlStateOf<TipState>(tip);
    if (!now || text.empty() || index >= static_cast<int>(now->tools.size()))
        return;
    const TipTool& t = now->tools[static_cast<size_t>(index)];
    now->links.clear();
    if (t.flags & TTF_PARSELINKS)
        text = TipStripLinks(text, now->links);
    now->shown_text = text;
    SIZE size = TipSize(tip, *now, text);
    POINT p;
    if (at) {
        p = *at;
    } else if (t.flags & TTF_CENTERTIP) {
        RECT r = t.rect;
        // A tool that is a whole window has no useful rectangle of its own, so its client area is
        // used.
        if (t.flags & TTF_IDISHWND)
            GetClientRect(TipToolWindow(t), &r);
        POINT mid{(r.left + r.right) / 2, r.bottom};
        ClientToScreen(TipToolWindow(t), &mid);
        // Half the tip's width to the left of the middle: a tool from 10 to 50 has its middle at
        // 30, and a tip 40 wide starts at 10, before the change to screen coordinates.
        p = POINT{mid.x - size.cx / 2, mid.y + 2};
    } else {
        GetCursorPos(&p);
        p.y += kTipBelowPointer;
    }
    // Keep the tip on the screen.
    p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(0, GetSystemMetrics(SM_CXSCREEN) - size.cx));
    // The inner max keeps the upper limit from going below 0 when the tip is larger than the
    // screen; std::clamp requires the limits in order. Such a tip starts at the edge and runs off
    // the far side.
    p.y = std::clamp<LONG>(p.y, 0, std::max<LONG>(0, GetSystemMetrics(SM_CYSCREEN) - size.cy));
    NotifyToolWindow(tip, t, TTN_SHOW);
    // TTN_SHOW is another chance for the tip to be destroyed, so its state must be confirmed
    // before the window is touched.
    if (!(now = ControlStateOf<TipState>(tip)))
        return;
    // SWP_NOACTIVATE leaves the focus with the window the user is working in.
    SetWindowPos(tip, HWND_TOPMOST, p.x, p.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip, nullptr, TRUE);
    now->shown = true;
    now->current = index;
    // A tracked tip stays until it is deactivated, so it gets no automatic-pop timer.
    if (!(now->tools[static_cast<size_t>(index)].flags & TTF_TRACK))
        SetTimer(tip, kTipPopTimer, static_cast<UINT>(TipDelayOf(*now, TTDT_AUTOPOP)), nullptr);
}

// Without TTS_ALWAYSTIP a tip shows only while the tool's top-level window is the active one.
bool TipMayShow(HWND tip, const TipState& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.tools.size()))
        return false;
    if (TipStyle(tip) & TTS_ALWAYSTIP)
        return true;
    HWND w = TipToolWindow(s.tools[static_cast<size_t>(index)]);
    return w && GetAncestor(w, GA_ROOT) == GetActiveWindow();
}

// A pointer move over `hwnd` at `client`: which tool it rests on decides the timers.
void TipPointerAt(HWND tip, TipState& s, HWND hwnd, POINT client) {
    int hit = TipToolAt(s, hwnd, client);
    if (hit == s.current) {
        // Nothing to do over empty ground, while the tip is already up, or after a press or
        // timeout has silenced this tool.
        if (hit < 0 || s.shown || s.suppressed)
            return;
    }
    // Saved before HideTip clears the flag, since the choice of delay below depends on it.
    bool was_shown = s.shown;
    if (hit != s.current) {
        HideTip(tip, s);
        s.suppressed = false;
    }
    // Set after HideTip, which still needs the old value to notify the tool being left.
    s.current = hit;
    if (hit < 0 || !s.active || s.suppressed)
        return;
    // A tip that just went (or is going) makes the next come after the shorter reshow delay.
    bool recent = was_shown || (s.hidden_at && TickElapsed(s.hidden_at, GetTickCount()) < static_cast<uint32_t>(TipDelayOf(s, TTDT_RESHOW)));
    // Setting a timer with the same id replaces the one running, so no more than one showing is
    // ever pending.
    SetTimer(tip, kTipShowTimer, static_cast<UINT>(TipDelayOf(s, recent ? TTDT_RESHOW : TTDT_INITIAL)), nullptr);
}

// Leaving the window resets everything, so coming back starts afresh. A press or release hides the
// tip and silences the current tool until the pointer moves off it; off any tool there is nothing
// to silence.
void RelayToTip(HWND tip, TipState& s, const MSG& m) {
    switch (m.message) {
        case WM_MOUSEMOVE:
            TipPointerAt(tip, s, m.hwnd, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
            break;
        case WM_MOUSELEAVE:
            HideTip(tip, s);
            s.current = -1;
            s.suppressed = false;
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            HideTip(tip, s);
            if (s.current >= 0)
                s.suppressed = true;
            break;
        default:
            break;
    }
}

// TTF_SUBCLASS: the tool's window hands its mouse messages to the tip on the way in.
LRESULT TipToolProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto own = reinterpret_cast<WNDPROC>(GetProp(hwnd, kTipSubclassProcProp));
    auto tip = reinterpret_cast<HWND>(GetProp(hwnd, kTipSubclassOwnerProp));
    bool mouse = (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE;
    if (mouse && tip && IsWindow(tip)) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wparam;
        m.lParam = lparam;
        // The tip hears of the message before the window does, so a press has already hidden the
        // tip when the window acts on it.
        SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        if (message == WM_MOUSEMOVE) {
            // A leave request is used up once WM_MOUSELEAVE is sent, so it is made again on each
            // move. Without it a tip would stay up after the pointer left the window.
            TRACKMOUSEEVENT tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = hwnd;
            TrackMouseEvent(&tme);
        }
    }
    // The last message a window gets: the properties go and the earlier procedure is put back,
    // while the message itself still reaches that procedure below.
    if (message == WM_NCDESTROY) {
        RemoveProp(hwnd, kTipSubclassProcProp);
        RemoveProp(hwnd, kTipSubclassOwnerProp);
        if (own)
            SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    }
    return own ? CallWindowProc(own, hwnd, message, wparam, lparam) : DefWindowProc(hwnd, message, wparam, lparam);
}

// Does nothing without TTF_SUBCLASS or when the window is already hooked. Hooking twice would
// store TipToolProc as its own predecessor and make it call itself without end.
void SubclassTipTool(HWND tip, const TipTool& t) {
    HWND w = TipToolWindow(t);
    if (!(t.flags & TTF_SUBCLASS) || !IsWindow(w) || GetProp(w, kTipSubclassProcProp))
        return;
    LONG_PTR own = SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TipToolProc));
    SetProp(w, kTipSubclassProcProp, reinterpret_cast<HANDLE>(own));
    SetProp(w, kTipSubclassOwnerProp, reinterpret_cast<HANDLE>(tip));
}

// Lets go of a window only if it was hooked for this tip; one hooked for another tip is left as it
// is.
void UnsubclassTipTool(HWND tip, const TipTool& t) {
    HWND w = TipToolWindow(t);
    if (!IsWindow(w) || reinterpret_cast<HWND>(GetProp(w, kTipSubclassOwnerProp)) != tip)
        return;
    auto own = reinterpret_cast<WNDPROC>(RemoveProp(w, kTipSubclassProcProp));
    RemoveProp(w, kTipSubclassOwnerProp);
    // If some other code has replaced the procedure since, it is not overwritten here.
    if (GetWindowLongPtr(w, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(TipToolProc))
        SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
}

// Copies a tool's fields back to the caller; a null target is ignored, so handlers may pass their
// pointer on unchecked.
void CopyTipToolOut(const TipTool& t, TOOLINFO* out) {
    if (!out)
        return;
    out->uFlags = t.flags;
    out->hwnd = t.hwnd;
    out->uId = t.id;
    out->rect = t.rect;
    out->hinst = t.hinst;
    out->lParam = t.lparam;
    // The text is copied only where the caller gave room, as TTM_GETTEXT does.
    if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACK && reinterpret_cast<uintptr_t>(out->lpszText) >= 0x10000)
        out->lpszText[0] = 0;
}

// The balloon body below the stem (the whole tip when plain) and the text's box within it.
RECT TipBody(HWND tip) {
    RECT r;
    GetClientRect(tip, &r);
    if (TipStyle(tip) & TTS_BALLOON)
        r.top += kBalloonStem;
    return r;
}

// Lies 8 in from the right and 6 below the top of the body. On a balloon 134 wide and 42 high it
// runs from 112 to 126 across and 18 to 32 down. Painting and click testing both use this box.
RECT TipCloseBox(HWND tip) {
    RECT body = TipBody(tip);
    return RECT{body.right - 8 - kTipCloseBox, body.top + 6, body.right - 8, body.top + 6 + kTipCloseBox};
}

// Both bits are compared, since TTS_CLOSE without TTS_BALLOON gives no box.
bool TipHasCloseBox(HWND tip) {
    return (TipStyle(tip) & (TTS_BALLOON | TTS_CLOSE)) == (TTS_BALLOON | TTS_CLOSE);
}

// Where each link's text stands on a single-line tip (client coordinates); tips broken into
// lines at a maximum width show their links as plain text.
std::vector<RECT> TipLinkRects(const TipState& s, HDC dc, const RECT& text_box) {
    std::vector<RECT> rects;
    if (s.links.empty() || s.max_width > 0)
        return rects;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    for (const TipState::Link& link : s.links) {
        SIZE before{}, through{};
        GetTextExtentPoint32(dc, s.shown_text.c_str(), static_cast<int>(link.begin), &before);
        GetTextExtentPoint32(dc, s.shown_text.c_str(), static_cast<int>(link.end), &through);
        rects.push_back(RECT{text_box.left + before.cx, text_box.top, text_box.left + through.cx,
                             text_box.top + static_cast<int>(tm.tmHeight)});
    }
    return rects;
}

RECT TipTextBox(HWND tip, const TipState& s);

// The link under `client`, -1 for none.
int TipLinkAt(HWND tip, const TipState& s, POINT client) {
    if (s.links.empty())
        return -1;
    HDC dc = GetDC(tip);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    std::vector<RECT> rects = TipLinkRects(s, dc, TipTextBox(tip, s));
    SelectObject(dc, old);
    ReleaseDC(tip, dc);
    for (size_t i = 0; i < rects.size(); ++i)
        if (CRect(rects[i]).PtInRect(client))
            return static_cast<int>(i);
    return -1;
}

// The text's box: inside the padding and margins, under the title's line when there is one.
RECT TipTextBox(HWND tip, const TipState& s) {
    RECT body = TipBody(tip);
    int pad = (TipStyle(tip) & TTS_BALLOON) ? 8 : 3;
    RECT text{body.left + pad + s.margin.left, body.top + pad + s.margin.top, body.right - pad - s.margin.right,
              body.bottom - pad - s.margin.bottom};
    if (TipHasCloseBox(tip))
        text.right -= kTipCloseBox + 4;
    if (!s.title.empty()) {
        HDC dc = GetDC(tip);
        HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
        RECT title = text;
        DrawText(dc, s.title.c_str(), static_cast<int>(s.title.size()), &title, DT_SINGLELINE | DT_CALCRECT);
        SelectObject(dc, old);
        ReleaseDC(tip, dc);
        text.top = title.bottom + 4;
    }
    return text;
}

// Draws from back to front: background and frame, close box, title, text, then the links over it.
// The text box shrinks along the way, first on the right for the close box and then at the top for
// the title.
void PaintTip(HWND tip, const TipState& s, HDC dc) {
    RECT r;
    GetClientRect(tip, &r);
    COLORREF back = s.back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.back;
    COLORREF fore = s.fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.fore;
    HBRUSH fill = CreateSolidBrush(back);
    HBRUSH frame = GetSysColorBrush(COLOR_INFOTEXT);
    bool balloon = (TipStyle(tip) & TTS_BALLOON) != 0;
    RECT body = r;
    if (balloon) {
        // The body with round corners under a stem that points up at the pointer.
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        body.top += kBalloonStem;
        HPEN pen = CreatePen(0, 1, GetSysColor(COLOR_INFOTEXT));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, fill);
        RoundRect(dc, body.left, body.top, body.right, body.bottom, kBalloonRound, kBalloonRound);
        // The stem stands 14 from the left edge: with the body at 12 its corners are (14, 13),
        // (14, 0) and (26, 13). Its foot reaches one pixel into the body so that the two shapes
        // join.
        POINT stem[3] = {{body.left + 14, body.top + 1}, {body.left + 14, r.top}, {body.left + 14 + kBalloonStem, body.top + 1}};
        Polygon(dc, stem, 3);
        // The old objects go back into the device context before the pen and brush are deleted, as
        // a selected object must not be deleted. The brushes from GetSysColorBrush belong to the
        // system and are not deleted.
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    } else {
        FillRect(dc, &r, fill);
        FrameRect(dc, &r, frame);
    }
    DeleteObject(fill);
    int pad = balloon ? 8 : 3;
    RECT text{body.left + pad + s.margin.left, body.top + pad + s.margin.top, body.right - pad - s.margin.right,
              body.bottom - pad - s.margin.bottom};
    if (TipHasCloseBox(tip)) {
        text.right -= kTipCloseBox + 4;
        RECT box = TipCloseBox(tip);
        HPEN pen = CreatePen(0, 1, fore);
        HGDIOBJ old_pen = SelectObject(dc, pen);
        FrameRect(dc, &box, frame);
        MoveToEx(dc, box.left + 3, box.top + 3, nullptr);
        LineTo(dc, box.right - 3, box.bottom - 3);
        // LineTo leaves out its end point, so this stroke covers columns 10 down to 3 of the 14
        // wide box and mirrors the first, which covers 3 to 10.
        MoveToEx(dc, box.right - 4, box.top + 3, nullptr);
        LineTo(dc, box.left + 2, box.bottom - 3);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
    }
    SetBkMode(dc, 1);
    SetTextColor(dc, fore);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    if (!s.title.empty()) {
        RECT title = text;
        int icon = s.title_icon != TTI_NONE ? 20 : 0;
        if (icon) {
            int colour = s.title_icon == TTI_ERROR ? COLOR_HIGHLIGHT : s.title_icon == TTI_WARNING ? COLOR_INFOTEXT
                                                                                                   : COLOR_ACTIVECAPTION;
            RECT mark{title.left, title.top + 1, title.left + 14, title.top + 15};
            FillRect(dc, &mark, GetSysColorBrush(colour));
            // The title moves 20 to the right, leaving 6 after the 14 wide mark; TipSize adds the
            // same 20 to the title's width.
            title.left += icon;
        }
        // The first call just measures, leaving the title's true bottom edge in the rectangle; the
        // second draws, and the text then starts 4 below that edge.
        DrawText(dc, s.title.c_str(), static_cast<int>(s.title.size()), &title, DT_SINGLELINE | DT_CALCRECT);
        DrawText(dc, s.title.c_str(), static_cast<int>(s.title.size()), &title, DT_SINGLELINE);
        text.top = title.bottom + 4;
    }
    DrawText(dc, s.shown_text.c_str(), static_cast<int>(s.shown_text.size()), &text, TipTextFormat(tip, s));
    // Links over the plain text: the link colour, underlined.
    std::vector<RECT> links = TipLinkRects(s, dc, text);
    if (!links.empty()) {
        HBRUSH link_back = CreateSolidBrush(back);
        HPEN underline = CreatePen(0, 1, GetSysColor(COLOR_HOTLIGHT));
        HGDIOBJ old_pen = SelectObject(dc, underline);
        SetTextColor(dc, GetSysColor(COLOR_HOTLIGHT));
        for (size_t i = 0; i < links.size(); ++i) {
            const RECT& r = links[i];
            // Wipes out the plain text already drawn there, as drawing the same letters twice in
            // two colours would leave traces at their edges.
            FillRect(dc, &r, link_back);
            const TipState::Link& link = s.links[i];
            TextOut(dc, r.left, r.top, s.shown_text.c_str() + link.begin, static_cast<int>(link.end - link.begin));
            MoveToEx(dc, r.left, r.bottom - 1, nullptr);
            LineTo(dc, r.right, r.bottom - 1);
        }
        SelectObject(dc, old_pen);
        DeleteObject(underline);
        DeleteObject(link_back);
    }
    SelectObject(dc, old);
}

// Handles the messages of one tip window with that window's state; whatever it doesn't know goes
// to the default procedure.
LRESULT HandleTipMessage(HWND tip, TipState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // Subclassed tool windows can outlive the tip, so they get their own procedures back
        // before the state goes.
        case WM_DESTROY:
            for (const TipTool& t : s.tools)
                UnsubclassTipTool(tip, t);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(tip, &ps);
            PaintTip(tip, s, dc);
            EndPaint(tip, &ps);
            return 0;
        }
        // Painting fills the whole client area, so erasing first would just add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEACTIVATE:
            // A click on the tip must not take activation from the window being used.
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            int link = message == WM_LBUTTONDOWN ? TipLinkAt(tip, s, p) : -1;
            if (link >= 0 && s.current >= 0 && s.current < static_cast<int>(s.tools.size())) {
                // The tool's window hears of the link; the tip goes as for any press.
                TipTool t = s.tools[static_cast<size_t>(s.current)];
                NotifyToolWindow(tip, t, TTN_LINKCLICK);
                if (!ControlStateOf<TipState>(tip))
                    return 0;
            } else if (TipHasCloseBox(tip) && !CRect(TipCloseBox(tip)).PtInRect(p)) {
                return 0;  // a balloon with a close box stays through clicks on its body
            }
            HideTip(tip, s);
            // Keeps the tip from coming straight back while the pointer still rests on the same
            // tool.
            s.suppressed = true;
            return 0;
        }
        case WM_TIMER:
            if (wparam == kTipShowTimer) {
                // Windows timers repeat, so this one is stopped at its first tick to act once.
                KillTimer(tip, kTipShowTimer);
                if (s.active && !s.suppressed && TipMayShow(tip, s, s.current))
                    ShowTipOfTool(tip, s, s.current, nullptr);
            } else if (wparam == kTipPopTimer) {
                HideTip(tip, s);
                // After its time is up the tip stays away until the pointer goes to another tool
                // or leaves.
                s.suppressed = true;
            }
            return 0;
        case WM_SETFONT:
            s.font = reinterpret_cast<HFONT>(wparam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s.font);
        case TTM_ACTIVATE:
            s.active = wparam != 0;
            if (!s.active)
                HideTip(tip, s);
            return 0;
        case TTM_SETDELAYTIME: {
            // The low word is read as signed, so 0xFFFF becomes -1 and selects the default; the
            // longest delay that can be set is 32767 ms.
            int value = static_cast<short>(LOWORD(static_cast<uintptr_t>(lparam)));
            if (wparam == TTDT_AUTOMATIC) {
                // One figure sets all three in the usual proportions; -1 goes back to the defaults.
                s.initial = value < 0 ? -1 : value;
                s.autopop = value < 0 ? -1 : value * 10;
                s.reshow = value < 0 ? -1 : value / 5;
            } else if (wparam == TTDT_INITIAL) {
                s.initial = value;
            } else if (wparam == TTDT_AUTOPOP) {
                s.autopop = value;
            } else if (wparam == TTDT_RESHOW) {
                s.reshow = value;
            }
            return 0;
        }
        case TTM_GETDELAYTIME:
            return TipDelayOf(s, wparam);
        case TTM_ADDTOOL: {
            const auto* ti = reinterpret_cast<const TOOLINFO*>(lparam);
            // The pair hwnd and id must stay unique, since FindTipTool stops at the first match; a
            // second add with the same pair is refused.
            if (!ti || FindTipTool(s, ti) >= 0)
                return FALSE;
            s.tools.push_back(TipToolFrom(*ti));
            SubclassTipTool(tip, s.tools.back());
            return TRUE;
        }
        case TTM_DELTOOL: {
            int i = FindTipTool(s, reinterpret_cast<const TOOLINFO*>(lparam));
            if (i < 0)
                return 0;
            if (i == s.current)
                HideTip(tip, s), s.current = -1;
            else if (s.current > i)
                --s.current;
            if (s.tracked == i)
                s.tracked = -1;
            UnsubclassTipTool(tip, s.tools[static_cast<size_t>(i)]);
            s.tools.erase(s.tools.begin() + i);
            return 0;
        }
        case TTM_NEWTOOLRECT: {
            const auto* ti = reinterpret_cast<const TOOLINFO*>(lparam);
            int i = FindTipTool(s, ti);
            if (i >= 0)
                s.tools[static_cast<size_t>(i)].rect = ti->rect;
            return 0;
        }
        case TTM_RELAYEVENT:
            if (lparam)
                RelayToTip(tip, s, *reinterpret_cast<const MSG*>(lparam));
            return 0;
        case TTM_GETTOOLINFO:
        case TTM_GETCURRENTTOOL: {
            auto* ti = reinterpret_cast<TOOLINFO*>(lparam);
            // The current tool counts only while its tip is up; during the delay before showing
            // the answer is FALSE.
            int i = message == TTM_GETCURRENTTOOL ? (s.shown ? s.current : -1) : FindTipTool(s, ti);
            if (i < 0)
                return FALSE;
            CopyTipToolOut(s.tools[static_cast<size_t>(i)], ti);
            return TRUE;
        }
        case TTM_ENUMTOOLS: {
            // The position comes from the caller as an unsigned number, so this one comparison
            // rules out every value outside the list.
            if (wparam >= s.tools.size())
                return FALSE;
            CopyTipToolOut(s.tools[wparam], reinterpret_cast<TOOLINFO*>(lparam));
            return TRUE;
        }
        case TTM_SETTOOLINFO: {
            const auto* ti = reinterpret_cast<const TOOLINFO*>(lparam);
            int i = FindTipTool(s, ti);
            if (i >= 0)
                s.tools[static_cast<size_t>(i)] = TipToolFrom(*ti);
            return 0;
        }
        case TTM_UPDATETIPTEXT: {
            const auto* ti = reinterpret_cast<const TOOLINFO*>(lparam);
            int i = FindTipTool(s, ti);
            if (i < 0)
                return 0;
            SetTipToolText(s.tools[static_cast<size_t>(i)], ti->lpszText, ti->hinst);
            if (s.shown && i == s.current) {
                s.shown_text = TipToolText(tip, s, i);
                InvalidateRect(tip, nullptr, TRUE);
            }
            return 0;
        }
        case TTM_GETTEXT: {
            // wParam is the room in bytes; the text is cut at a character boundary to fit.
            auto* ti = reinterpret_cast<TOOLINFO*>(lparam);
            int i = FindTipTool(s, ti);
            if (i < 0 || !ti->lpszText)
                return 0;
            const TipTool& t = s.tools[static_cast<size_t>(i)];
            std::string text = t.resource ? TipResourceText(t.hinst, t.resource) : t.text;
            // Room for 80 bytes is assumed when the caller passes 0. One byte is kept for the
            // terminator, so at most 79 bytes of text are copied then. A callback tool has no
            // stored text and gives an empty string.
            size_t room = wparam ? static_cast<size_t>(wparam) : 80;
            size_t n = GbkFitLength(text, room - 1);
            std::copy_n(text.data(), n, ti->lpszText);
            ti->lpszText[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(s.tools.size());
        case TTM_HITTEST: {
            auto* hit = reinterpret_cast<TTHITTESTINFO*>(lparam);
            if (!hit)
                return FALSE;
            int i = TipToolAt(s, hit->hwnd, hit->pt);
            if (i < 0)
                return FALSE;
            CopyTipToolOut(s.tools[static_cast<size_t>(i)], &hit->ti);
            return TRUE;
        }
        case TTM_WINDOWFROMPOINT:
            return lparam ? reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<const POINT*>(lparam))) : 0;
        case TTM_TRACKACTIVATE: {
            int i = FindTipTool(s, reinterpret_cast<const TOOLINFO*>(lparam));
            // Turning tracking off hides the tip only if the tracked tool is the one shown, and
            // needs no valid tool from the caller.
            if (!wparam) {
                if (s.tracked >= 0 && s.current == s.tracked)
                    HideTip(tip, s);
                s.tracked = -1;
                return 0;
            }
            if (i < 0)
                return 0;
            s.tracked = i;
            ShowTipOfTool(tip, s, i, &s.track_at);
            return 0;
        }
        case TTM_TRACKPOSITION:
            // The coordinates are signed 16-bit values, so positions left of or above the main
            // screen keep their sign.
            s.track_at = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            if (s.tracked >= 0 && s.shown)
                ShowTipOfTool(tip, s, s.tracked, &s.track_at);
            return 0;
        case TTM_SETTIPBKCOLOR:
            s.back = static_cast<COLORREF>(wparam);
            InvalidateRect(tip, nullptr, TRUE);
            return 0;
        case TTM_SETTIPTEXTCOLOR:
            s.fore = static_cast<COLORREF>(wparam);
            InvalidateRect(tip, nullptr, TRUE);
            return 0;
        case TTM_GETTIPBKCOLOR:
            // Gives the colour in use, so while none has been set the caller gets the system
            // colour and not CLR_DEFAULT.
            return static_cast<LRESULT>(s.back == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : s.back);
        case TTM_GETTIPTEXTCOLOR:
            return static_cast<LRESULT>(s.fore == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : s.fore);
        case TTM_SETMAXTIPWIDTH: {
            int old = s.max_width;
            // Zero or a negative width means no limit and a single line. The value is used at the
            // next measuring; a tip already up is not resized.
            s.max_width = static_cast<int>(lparam);
            return old;
        }
        case TTM_GETMAXTIPWIDTH:
            return s.max_width;
        case TTM_SETMARGIN:
            if (lparam)
                s.margin = *reinterpret_cast<const RECT*>(lparam);
            return 0;
        case TTM_GETMARGIN:
            if (lparam)
                *reinterpret_cast<RECT*>(lparam) = s.margin;
            return 0;
        case TTM_POP:
            // Unlike a press this doesn't silence the tool: the next pointer move over it starts
            // the show timer again.
            HideTip(tip, s);
            return 0;
        case TTM_POPUP:
            if (s.current >= 0)
                ShowTipOfTool(tip, s, s.current, nullptr);
            return 0;
        case TTM_UPDATE:
            if (s.shown && s.current >= 0) {
                s.shown_text = TipToolText(tip, s, s.current);
                InvalidateRect(tip, nullptr, TRUE);
            }
            return 0;
        case TTM_GETBUBBLESIZE: {
            const auto* ti = reinterpret_cast<const TOOLINFO*>(lparam);
            int i = FindTipTool(s, ti);
            if (i < 0)
                return 0;
            SIZE size = TipSize(tip, s, TipToolText(tip, s, i));
            // Width in the low word and height in the high word; a callback tool is asked for its
            // text to work this out.
            return MAKELONG(static_cast<uintptr_t>(size.cx), static_cast<uintptr_t>(size.cy));
        }
        case TTM_SETTITLE:
            // The title is copied, so the caller's buffer may go afterwards; a null pointer
            // removes the title.
            s.title = lparam ? reinterpret_cast<const char*>(lparam) : "";
            s.title_icon = wparam;
            return TRUE;
        default:
            return DefWindowProc(tip, message, wparam, lparam);
    }
}

}  // namespace

// The window procedure of the tip: ControlProcWithState ties a TipState to the window and passes
// messages on to HandleTipMessage.
LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<TipState, HandleTipMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp

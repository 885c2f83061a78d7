// The tooltip control: tools by rectangle or by window, the pointer's moves relayed to it
// (TTM_RELAYEVENT, or TTF_SUBCLASS), shown after the initial delay and hidden after the
// automatic-pop delay, text fixed, from a string resource or asked of the tool's window
// (TTN_GETDISPINFO); multi-line with a maximum width, and the balloon look. Tips show only
// while the tool's window is active unless TTS_ALWAYSTIP; a balloon with TTS_CLOSE stays through
// clicks on its body until its close box is pressed; with TTF_PARSELINKS a tool's text may hold
// <a>...</a> links, shown underlined, whose click sends TTN_LINKCLICK to the tool's window.
#pragma once

#include "platform/controls/controls.h"
#include "platform/sys/platform_export.h"

inline constexpr const char* TOOLTIPS_CLASS = "tooltips_class32";

constexpr DWORD TTS_ALWAYSTIP = 0x1, TTS_NOPREFIX = 0x2, TTS_NOANIMATE = 0x10, TTS_NOFADE = 0x20,
                TTS_BALLOON = 0x40, TTS_CLOSE = 0x80;
constexpr UINT TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_RTLREADING = 0x4, TTF_SUBCLASS = 0x10,
               TTF_TRACK = 0x20, TTF_ABSOLUTE = 0x80, TTF_TRANSPARENT = 0x100, TTF_PARSELINKS = 0x1000,
               TTF_DI_SETITEM = 0x8000;
constexpr WPARAM TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;
constexpr WPARAM TTI_NONE = 0, TTI_INFO = 1, TTI_WARNING = 2, TTI_ERROR = 3;
constexpr UINT TTM_ACTIVATE = WM_USER + 1, TTM_SETDELAYTIME = WM_USER + 3, TTM_ADDTOOL = WM_USER + 4,
               TTM_DELTOOL = WM_USER + 5, TTM_NEWTOOLRECT = WM_USER + 6, TTM_RELAYEVENT = WM_USER + 7,
               TTM_GETTOOLINFO = WM_USER + 8, TTM_SETTOOLINFO = WM_USER + 9, TTM_HITTEST = WM_USER + 10,
               TTM_GETTEXT = WM_USER + 11, TTM_UPDATETIPTEXT = WM_USER + 12, TTM_GETTOOLCOUNT = WM_USER + 13,
               TTM_ENUMTOOLS = WM_USER + 14, TTM_GETCURRENTTOOL = WM_USER + 15,
               TTM_WINDOWFROMPOINT = WM_USER + 16, TTM_TRACKACTIVATE = WM_USER + 17,
               TTM_TRACKPOSITION = WM_USER + 18, TTM_SETTIPBKCOLOR = WM_USER + 19,
               TTM_SETTIPTEXTCOLOR = WM_USER + 20, TTM_GETDELAYTIME = WM_USER + 21,
               TTM_GETTIPBKCOLOR = WM_USER + 22, TTM_GETTIPTEXTCOLOR = WM_USER + 23,
               TTM_SETMAXTIPWIDTH = WM_USER + 24, TTM_GETMAXTIPWIDTH = WM_USER + 25,
               TTM_SETMARGIN = WM_USER + 26, TTM_GETMARGIN = WM_USER + 27, TTM_POP = WM_USER + 28,
               TTM_UPDATE = WM_USER + 29, TTM_GETBUBBLESIZE = WM_USER + 30, TTM_SETTITLE = WM_USER + 32,
               TTM_POPUP = WM_USER + 34;
constexpr UINT TTN_FIRST = 0U - 520U;
constexpr UINT TTN_GETDISPINFO = TTN_FIRST - 0, TTN_NEEDTEXT = TTN_GETDISPINFO, TTN_SHOW = TTN_FIRST - 1,
               TTN_POP = TTN_FIRST - 2, TTN_LINKCLICK = TTN_FIRST - 3;
// The narrow request is the one the platform's tips send; a window may also be asked in UTF-16.
constexpr UINT TTN_GETDISPINFOA = TTN_GETDISPINFO, TTN_NEEDTEXTA = TTN_GETDISPINFO,
               TTN_GETDISPINFOW = TTN_FIRST - 10, TTN_NEEDTEXTW = TTN_GETDISPINFOW;

struct QV_PLATFORM_API TOOLINFO {
    UINT cbSize = sizeof(TOOLINFO);
    UINT uFlags = 0;
    HWND hwnd = nullptr;  // the window the tool belongs to; notifications go to it
    UINT_PTR uId = 0;     // the tool's id, or its window with TTF_IDISHWND
    RECT rect{0, 0, 0, 0};
    HINSTANCE hinst = nullptr;
    char* lpszText = nullptr;  // text, MAKEINTRESOURCE(id) with hinst, or LPSTR_TEXTCALLBACK
    LPARAM lParam = 0;
    void* lpReserved = nullptr;
};
using TTTOOLINFO = TOOLINFO;

struct QV_PLATFORM_API TTHITTESTINFO {
    HWND hwnd = nullptr;
    POINT pt{0, 0};
    TOOLINFO ti;
};

// TTN_GETDISPINFO: the window answers through lpszText (which may point at szText, or be
// MAKEINTRESOURCE(id) with hinst); TTF_DI_SETITEM in uFlags keeps the answer for later shows.
// TTN_GETDISPINFOW asks the same with UTF-16 text.
template <typename Char>
struct NMTTDISPINFOT {
    NMHDR hdr;
    Char* lpszText = nullptr;
    Char szText[80] = {};
    HINSTANCE hinst = nullptr;
    UINT uFlags = 0;
    LPARAM lParam = 0;
};
using NMTTDISPINFO = NMTTDISPINFOT<char>;
using NMTTDISPINFOA = NMTTDISPINFO;
using NMTTDISPINFOW = NMTTDISPINFOT<char16_t>;

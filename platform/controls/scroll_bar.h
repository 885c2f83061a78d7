// Scroll bars: the scroll-bar control and the scroll state of a window's own bars, with the
// SCROLLINFO calls. The control sends WM_HSCROLL/WM_VSCROLL to its parent with every code.
#pragma once

#include "platform/controls/controls.h"
#include "platform/sys/platform_export.h"

constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1;
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
               SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6,
               SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
               SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr UINT ESB_ENABLE_BOTH = 0, ESB_DISABLE_LTUP = 1, ESB_DISABLE_RTDN = 2, ESB_DISABLE_BOTH = 3;
constexpr UINT SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_SETRANGEREDRAW = 0x00E6,
               SBM_GETRANGE = 0x00E3, SBM_ENABLE_ARROWS = 0x00E4, SBM_SETSCROLLINFO = 0x00E9,
               SBM_GETSCROLLINFO = 0x00EA;
inline constexpr const char* WC_SCROLLBAR = "ScrollBar";

struct QV_PLATFORM_API SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// `bar` is SB_CTL for a scroll-bar control, SB_HORZ or SB_VERT for the window's own bars. The
// position is kept within nMin .. nMax - max(nPage - 1, 0). Answers the new position.
QV_PLATFORM_API int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
QV_PLATFORM_API BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
QV_PLATFORM_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
QV_PLATFORM_API int GetScrollPos(HWND hwnd, int bar);
QV_PLATFORM_API BOOL SetScrollRange(HWND hwnd, int bar, int min_pos, int max_pos, BOOL redraw);
QV_PLATFORM_API BOOL GetScrollRange(HWND hwnd, int bar, int* min_pos, int* max_pos);
QV_PLATFORM_API BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
QV_PLATFORM_API BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// The spin (up-down) control: a position in a range stepped by its two arrows, with a buddy
// window that shows it, acceleration while an arrow is held, UDN_DELTAPOS to the parent before
// each step and WM_VSCROLL/WM_HSCROLL after it.
#pragma once

#include "platform/controls/controls.h"
#include "platform/sys/platform_export.h"

inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";

constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80,
                UDS_HOTTRACK = 0x100;
constexpr UINT UDM_SETRANGE = WM_USER + 101, UDM_GETRANGE = WM_USER + 102, UDM_SETPOS = WM_USER + 103,
               UDM_GETPOS = WM_USER + 104, UDM_SETBUDDY = WM_USER + 105, UDM_GETBUDDY = WM_USER + 106,
               UDM_SETACCEL = WM_USER + 107, UDM_GETACCEL = WM_USER + 108, UDM_SETBASE = WM_USER + 109,
               UDM_GETBASE = WM_USER + 110, UDM_SETRANGE32 = WM_USER + 111, UDM_GETRANGE32 = WM_USER + 112,
               UDM_SETPOS32 = WM_USER + 113, UDM_GETPOS32 = WM_USER + 114;
constexpr int UD_MAXVAL = 0x7FFF, UD_MINVAL = -UD_MAXVAL;
constexpr UINT UDN_FIRST = 0U - 721U;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct QV_PLATFORM_API UDACCEL {
    UINT nSec = 0;
    UINT nInc = 0;
};

// UDN_DELTAPOS: the position before the step and the step; a non-zero answer refuses it, and
// the parent may change iDelta.
struct QV_PLATFORM_API NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

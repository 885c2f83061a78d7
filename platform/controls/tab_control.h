// The tab control: numbers, styles and records with the original platform's values.
#pragma once

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// Names the window class, messages, styles, notices and records through which a parent and the tab
// control talk. The parent sends TCM_ messages, with a pointer to TCITEM or TCHITTESTINFO in
// lparam where the message needs one, and hears back through TCN_ codes in a notification header.
inline constexpr const char* WC_TABCONTROL = "SysTabControl32";

// TCS_TABS and TCS_SINGLELINE are zero and cannot be tested with &; tabs are recognised by the
// absence of TCS_BUTTONS.
constexpr DWORD TCS_BOTTOM = 0x2, TCS_FLATBUTTONS = 0x8, TCS_HOTTRACK = 0x40, TCS_TABS = 0x0,
                TCS_BUTTONS = 0x100, TCS_SINGLELINE = 0x0, TCS_MULTILINE = 0x200, TCS_FIXEDWIDTH = 0x400,
                TCS_FOCUSONBUTTONDOWN = 0x1000, TCS_OWNERDRAWFIXED = 0x2000, TCS_TOOLTIPS = 0x4000,
                TCS_FOCUSNEVER = 0x8000;
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2, TCM_SETIMAGELIST = TCM_FIRST + 3,
               TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_GETITEM = TCM_FIRST + 5, TCM_SETITEM = TCM_FIRST + 6,
               TCM_INSERTITEM = TCM_FIRST + 7, TCM_DELETEITEM = TCM_FIRST + 8,
               TCM_DELETEALLITEMS = TCM_FIRST + 9, TCM_GETITEMRECT = TCM_FIRST + 10,
               TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12, TCM_HITTEST = TCM_FIRST + 13,
               TCM_ADJUSTRECT = TCM_FIRST + 40, TCM_SETITEMSIZE = TCM_FIRST + 41,
               TCM_SETPADDING = TCM_FIRST + 43, TCM_GETROWCOUNT = TCM_FIRST + 44,
               TCM_GETCURFOCUS = TCM_FIRST + 47, TCM_SETCURFOCUS = TCM_FIRST + 48,
               TCM_SETMINTABWIDTH = TCM_FIRST + 49;
constexpr UINT TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_RTLREADING = 0x4, TCIF_PARAM = 0x8, TCIF_STATE = 0x10;
constexpr DWORD TCIS_BUTTONPRESSED = 0x1, TCIS_HIGHLIGHTED = 0x2;
constexpr UINT TCHT_NOWHERE = 0x1, TCHT_ONITEMICON = 0x2, TCHT_ONITEMLABEL = 0x4,
               TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
// Unsigned subtraction wraps by definition, giving 4294966746; the codes then count down from
// there.
constexpr UINT TCN_FIRST = 0U - 550U;
constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0, TCN_SELCHANGE = TCN_FIRST - 1, TCN_SELCHANGING = TCN_FIRST - 2;
constexpr UINT ODT_TAB = 101;

// Used in both directions: `mask` says which fields are read on setting or filled on getting, and
// cchTextMax is the room in pszText for getting.
struct QV_PLATFORM_API TCITEM {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};

// The caller fills `pt` in client coordinates; the control writes `flags`.
struct QV_PLATFORM_API TCHITTESTINFO {
    POINT pt;
    UINT flags = 0;
};

struct QV_PLATFORM_API NMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// The tree view: numbers, styles and records with the original platform's values. Item handles
// stay valid until their item is deleted; a handle of a deleted item is refused, never followed.
#pragma once

#include "platform/controls/controls.h"
#include "platform/controls/list_view.h"  // LPSTR_TEXTCALLBACK, INDEXTOSTATEIMAGEMASK
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// Gives the numbers and records through which a program and a tree view talk to each other; there
// is no behaviour here, only data. A program sends a TVM_ message, often with a pointer to one of
// the records, and the control reports back through TVN_ notifications whose records start with an
// NMHDR. TVITEM is the common payload: insertion, queries, selection changes and display requests
// carry it, and its mask says which fields count.
inline constexpr const char* WC_TREEVIEW = "SysTreeView32";

// Left incomplete on purpose of use: HTREEITEM is an opaque handle that code with only this header
// can compare and store but not dereference.
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

// Sentinels cast from small negative integers, not addresses of items, so test for them before
// treating a handle as an item. They are const rather than constexpr because a reinterpret_cast
// isn't a constant expression.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(-0x10000);
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(-0x0FFFF);
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(-0x0FFFE);
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(-0x0FFFD);

constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                TVS_DISABLEDRAGDROP = 0x10, TVS_SHOWSELALWAYS = 0x20, TVS_CHECKBOXES = 0x100,
                TVS_TRACKSELECT = 0x200, TVS_SINGLEEXPAND = 0x400, TVS_FULLROWSELECT = 0x1000;

// The offsets have gaps, such as 3 and 18, so a message's number can't be worked out from its
// place in the list.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEM = TV_FIRST + 0, TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2,
               TVM_GETITEMRECT = TV_FIRST + 4, TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6,
               TVM_SETINDENT = TV_FIRST + 7, TVM_GETIMAGELIST = TV_FIRST + 8, TVM_SETIMAGELIST = TV_FIRST + 9,
               TVM_GETNEXTITEM = TV_FIRST + 10, TVM_SELECTITEM = TV_FIRST + 11, TVM_GETITEM = TV_FIRST + 12,
               TVM_SETITEM = TV_FIRST + 13, TVM_EDITLABEL = TV_FIRST + 14, TVM_GETEDITCONTROL = TV_FIRST + 15,
               TVM_GETVISIBLECOUNT = TV_FIRST + 16, TVM_HITTEST = TV_FIRST + 17,
               TVM_SORTCHILDREN = TV_FIRST + 19, TVM_ENSUREVISIBLE = TV_FIRST + 20,
               TVM_SORTCHILDRENCB = TV_FIRST + 21, TVM_ENDEDITLABELNOW = TV_FIRST + 22,
               TVM_SETITEMHEIGHT = TV_FIRST + 27, TVM_GETITEMHEIGHT = TV_FIRST + 28,
               TVM_SETBKCOLOR = TV_FIRST + 29, TVM_SETTEXTCOLOR = TV_FIRST + 30,
               TVM_GETBKCOLOR = TV_FIRST + 31, TVM_GETTEXTCOLOR = TV_FIRST + 32,
               TVM_GETITEMSTATE = TV_FIRST + 39;

constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
               TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7,
               TVGN_DROPHILITE = 0x8, TVGN_CARET = 0x9, TVGN_LASTVISIBLE = 0xA;
// TVE_TOGGLE is 0x3, both other bits together: a test of the TVE_EXPAND bit alone also matches a
// toggle.
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
// The low bits are flags, but the two masks cover four-bit image indexes: state image 2 is stored
// as 2 << 12 = 0x2000.
constexpr UINT TVIS_SELECTED = 0x2, TVIS_CUT = 0x4, TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10,
               TVIS_EXPANDED = 0x20, TVIS_EXPANDEDONCE = 0x40, TVIS_OVERLAYMASK = 0xF00,
               TVIS_STATEIMAGEMASK = 0xF000;
constexpr int TVSIL_NORMAL = 0, TVSIL_STATE = 2;
constexpr int I_CHILDRENCALLBACK = -1;
// TVHT_ONITEM is 0x46, so a hit on the button, the indent or the space to the right doesn't count
// as on the item.
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMINDENT = 0x8,
               TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20, TVHT_ONITEMSTATEICON = 0x40,
               TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON, TVHT_ABOVE = 0x100,
               TVHT_BELOW = 0x200;
constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;

// Unsigned subtraction wraps by definition, so TVN_SELCHANGED holds the 32-bit pattern of -402.
constexpr UINT TVN_FIRST = 0U - 400U;
constexpr UINT TVN_SELCHANGING = TVN_FIRST - 1, TVN_SELCHANGED = TVN_FIRST - 2,
               TVN_GETDISPINFO = TVN_FIRST - 3, TVN_SETDISPINFO = TVN_FIRST - 4,
               TVN_ITEMEXPANDING = TVN_FIRST - 5, TVN_ITEMEXPANDED = TVN_FIRST - 6,
               TVN_BEGINDRAG = TVN_FIRST - 7, TVN_DELETEITEM = TVN_FIRST - 9,
               TVN_BEGINLABELEDIT = TVN_FIRST - 10, TVN_ENDLABELEDIT = TVN_FIRST - 11,
               TVN_KEYDOWN = TVN_FIRST - 12;

// The default mask of 0 selects no field; set the TVIF_ bit for each field that is filled in or
// asked for.
struct QV_PLATFORM_API TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    // Limits which bits of state are meant, so one flag can change while the others stay.
    UINT stateMask = 0;
    // May hold LPSTR_TEXTCALLBACK instead of a real pointer; check for it before reading the text.
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct QV_PLATFORM_API TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};

struct QV_PLATFORM_API TVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

// The header comes first so that a handler given an NMHDR pointer can cast it to this record.
struct QV_PLATFORM_API NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

struct QV_PLATFORM_API NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};

struct QV_PLATFORM_API NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

struct QV_PLATFORM_API NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iLevel = 0;
};

using PFNTVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
// The comparison receives the lParam of two items and then this record's lParam; a negative result
// puts the first item ahead.
struct QV_PLATFORM_API TVSORTCB {
    HTREEITEM hParent = nullptr;
    PFNTVCOMPARE lpfnCompare = nullptr;
    LPARAM lParam = 0;
};

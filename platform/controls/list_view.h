// The header control and the list view in report mode: numbers, styles and records with the
// original platform's values (the system's views compare notification codes and keep styles).
// Texts are GBK; notifications reach the parent as WM_NOTIFY.
#pragma once

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// Gives callers and the two controls a shared vocabulary: window class names, style bits, message
// numbers and the records passed by pointer with them. A caller fills a record, sets mask bits to
// say which fields count, and sends an HDM_ or LVM_ message. The control answers through the
// return value or the same record, and reports events with HDN_ or LVN_ codes in records that
// begin with a notification header. The records hold raw pointers and have no destructors, so
// copying one shares its text buffer and frees nothing.
inline constexpr const char* WC_HEADER = "SysHeader32";
inline constexpr const char* WC_LISTVIEW = "SysListView32";

// ---------------------------------------------------------------------------------------------
// Header control
// ---------------------------------------------------------------------------------------------

constexpr DWORD HDS_HORZ = 0x0, HDS_BUTTONS = 0x2, HDS_HOTTRACK = 0x4, HDS_HIDDEN = 0x8, HDS_DRAGDROP = 0x40,
                HDS_FULLDRAG = 0x80;
// HDI_WIDTH and HDI_HEIGHT are the same bit because both select the single field cxy.
constexpr UINT HDI_WIDTH = 0x1, HDI_HEIGHT = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8,
               HDI_BITMAP = 0x10, HDI_IMAGE = 0x20, HDI_ORDER = 0x80;
// The low two bits are one justification value, not separate flags, so mask before comparing:
// 0x4002 & HDF_JUSTIFYMASK gives 2, HDF_CENTER. HDF_LEFT is zero and cannot be found with a bit
// test.
constexpr int HDF_LEFT = 0x0, HDF_RIGHT = 0x1, HDF_CENTER = 0x2, HDF_JUSTIFYMASK = 0x3, HDF_SORTDOWN = 0x200,
              HDF_SORTUP = 0x400, HDF_IMAGE = 0x800, HDF_BITMAP_ON_RIGHT = 0x1000, HDF_BITMAP = 0x2000,
              HDF_STRING = 0x4000, HDF_OWNERDRAW = 0x8000;
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0, HDM_INSERTITEM = HDM_FIRST + 1,
               HDM_DELETEITEM = HDM_FIRST + 2, HDM_GETITEM = HDM_FIRST + 3, HDM_SETITEM = HDM_FIRST + 4,
               HDM_LAYOUT = HDM_FIRST + 5, HDM_HITTEST = HDM_FIRST + 6, HDM_GETITEMRECT = HDM_FIRST + 7,
               HDM_SETIMAGELIST = HDM_FIRST + 8, HDM_GETIMAGELIST = HDM_FIRST + 9;
// Unsigned subtraction wraps by definition, so this is 4294966996, the bit pattern of -300. Codes
// count downwards from here, and comparisons should stay in UINT.
constexpr UINT HDN_FIRST = 0U - 300U;
constexpr UINT HDN_ITEMCHANGING = HDN_FIRST - 0, HDN_ITEMCHANGED = HDN_FIRST - 1,
               HDN_ITEMCLICK = HDN_FIRST - 2, HDN_ITEMDBLCLICK = HDN_FIRST - 3,
               HDN_DIVIDERDBLCLICK = HDN_FIRST - 5, HDN_BEGINTRACK = HDN_FIRST - 6,
               HDN_ENDTRACK = HDN_FIRST - 7, HDN_TRACK = HDN_FIRST - 8;
constexpr UINT HHT_NOWHERE = 0x1, HHT_ONHEADER = 0x2, HHT_ONDIVIDER = 0x4, HHT_ONDIVOPEN = 0x8;
constexpr UINT ODT_HEADER = 100;

// Which fields carry meaning depends on mask; a default-built record has mask 0 and so selects
// nothing.
struct QV_PLATFORM_API HDITEM {
    UINT mask = 0;
    int cxy = 0;
    char* pszText = nullptr;
    HBITMAP hbm = nullptr;
    // Capacity of the pszText buffer when text is being fetched; the caller provides that buffer.
    int cchTextMax = 0;
    int fmt = 0;
    LPARAM lParam = 0;
    int iImage = 0;
    int iOrder = 0;
};

// Both pointers start null, so the sender of HDM_LAYOUT has to point them at its own rectangle and
// window position first.
struct QV_PLATFORM_API HDLAYOUT {
    RECT* prc = nullptr;
    WINDOWPOS* pwpos = nullptr;
};

struct QV_PLATFORM_API HDHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    // Starts at -1 because 0 is a valid index, that of the first item.
    int iItem = -1;
};

// iButton: 0 left, 1 right, 2 middle.
struct QV_PLATFORM_API NMHEADER {
    // Stays the first member: the receiver of WM_NOTIFY gets an NMHDR pointer, reads the code, and
    // then casts to the full record.
    NMHDR hdr;
    int iItem = -1;
    int iButton = 0;
    HDITEM* pitem = nullptr;
};

// ---------------------------------------------------------------------------------------------
// List view
// ---------------------------------------------------------------------------------------------

constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
                LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_SORTASCENDING = 0x10,
                LVS_SORTDESCENDING = 0x20, LVS_SHAREIMAGELISTS = 0x40, LVS_NOLABELWRAP = 0x80,
                LVS_AUTOARRANGE = 0x100, LVS_EDITLABELS = 0x200, LVS_OWNERDRAWFIXED = 0x400,
                LVS_OWNERDATA = 0x1000, LVS_NOSCROLL = 0x2000, LVS_NOCOLUMNHEADER = 0x4000,
                LVS_NOSORTHEADER = 0x8000;
// A separate set from the LVS_ window styles, with overlapping values: 0x4 is LVS_EX_CHECKBOXES
// here but LVS_SINGLESEL there. These go through LVM_SETEXTENDEDLISTVIEWSTYLE, not into the window
// style.
constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_SUBITEMIMAGES = 0x2, LVS_EX_CHECKBOXES = 0x4,
                LVS_EX_TRACKSELECT = 0x8, LVS_EX_HEADERDRAGDROP = 0x10, LVS_EX_FULLROWSELECT = 0x20,
                LVS_EX_ONECLICKACTIVATE = 0x40, LVS_EX_LABELTIP = 0x4000, LVS_EX_DOUBLEBUFFER = 0x10000;

// The highest list view message here is LVM_FIRST + 67, or 0x1043, well below HDM_FIRST at 0x1200,
// so the two ranges do not collide.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0, LVM_SETBKCOLOR = LVM_FIRST + 1,
               LVM_GETIMAGELIST = LVM_FIRST + 2, LVM_SETIMAGELIST = LVM_FIRST + 3,
               LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_GETITEM = LVM_FIRST + 5, LVM_SETITEM = LVM_FIRST + 6,
               LVM_INSERTITEM = LVM_FIRST + 7, LVM_DELETEITEM = LVM_FIRST + 8,
               LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_FINDITEM = LVM_FIRST + 13, LVM_GETITEMRECT = LVM_FIRST + 14, LVM_HITTEST = LVM_FIRST + 18,
               LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_SCROLL = LVM_FIRST + 20,
               LVM_REDRAWITEMS = LVM_FIRST + 21, LVM_EDITLABEL = LVM_FIRST + 23,
               LVM_GETEDITCONTROL = LVM_FIRST + 24, LVM_GETCOLUMN = LVM_FIRST + 25,
               LVM_SETCOLUMN = LVM_FIRST + 26, LVM_INSERTCOLUMN = LVM_FIRST + 27,
               LVM_DELETECOLUMN = LVM_FIRST + 28, LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
               LVM_SETCOLUMNWIDTH = LVM_FIRST + 30, LVM_GETHEADER = LVM_FIRST + 31,
               LVM_GETTEXTCOLOR = LVM_FIRST + 35, LVM_SETTEXTCOLOR = LVM_FIRST + 36,
               LVM_GETTEXTBKCOLOR = LVM_FIRST + 37, LVM_SETTEXTBKCOLOR = LVM_FIRST + 38,
               LVM_GETTOPINDEX = LVM_FIRST + 39, LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
               LVM_UPDATE = LVM_FIRST + 42, LVM_SETITEMSTATE = LVM_FIRST + 43,
               LVM_GETITEMSTATE = LVM_FIRST + 44, LVM_GETITEMTEXT = LVM_FIRST + 45,
               LVM_SETITEMTEXT = LVM_FIRST + 46, LVM_SETITEMCOUNT = LVM_FIRST + 47,
               LVM_SORTITEMS = LVM_FIRST + 48, LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
               LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54, LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55,
               LVM_GETSUBITEMRECT = LVM_FIRST + 56, LVM_SUBITEMHITTEST = LVM_FIRST + 57,
               LVM_GETSELECTIONMARK = LVM_FIRST + 66, LVM_SETSELECTIONMARK = LVM_FIRST + 67;

constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8, LVIF_INDENT = 0x10,
               LVIF_DI_SETITEM = 0x1000;
// An item state packs single flags in the low bits, an overlay index in bits 8 to 11 and a state
// image index in bits 12 to 15.
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_CUT = 0x4, LVIS_DROPHILITED = 0x8,
               LVIS_OVERLAYMASK = 0xF00, LVIS_STATEIMAGEMASK = 0xF000;
// Moves an index into the LVIS_STATEIMAGEMASK bits: 2 becomes 0x2000. The field holds 0 to 15; 16
// would give 0x10000, outside the mask.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) {
    return i << 12;
}
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;
// Not interchangeable with the HDI_ bits: text is 0x4 here and 0x2 for a header item.
constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8, LVCF_IMAGE = 0x10,
               LVCF_ORDER = 0x20;
constexpr int LVCFMT_LEFT = 0x0, LVCFMT_RIGHT = 0x1, LVCFMT_CENTER = 0x2, LVCFMT_JUSTIFYMASK = 0x3,
              LVCFMT_IMAGE = 0x800;
// Negative so that they cannot be mistaken for pixel widths; test for them before using a width as
// a number.
constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;
constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2, LVNI_ABOVE = 0x100,
               LVNI_BELOW = 0x200;
constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3;
// LVHT_ABOVE and LVHT_ONITEMSTATEICON share 0x8, so a point above the list also matches
// LVHT_ONITEM (0xE). Check iItem as well as the flags.
constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEMSTATEICON = 0x8,
               LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON, LVHT_ABOVE = 0x8,
               LVHT_BELOW = 0x10, LVHT_TORIGHT = 0x20, LVHT_TOLEFT = 0x40;
constexpr UINT LVSICF_NOINVALIDATEALL = 0x1, LVSICF_NOSCROLL = 0x2;
constexpr UINT LVFI_PARAM = 0x1, LVFI_STRING = 0x2, LVFI_PARTIAL = 0x8;

// Wraps like HDN_FIRST, to the bit pattern of -100. The list view codes here run down to -155 and
// so stay clear of the header's, which start at -300.
constexpr UINT LVN_FIRST = 0U - 100U;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0, LVN_ITEMCHANGED = LVN_FIRST - 1,
               LVN_INSERTITEM = LVN_FIRST - 2, LVN_DELETEITEM = LVN_FIRST - 3,
               LVN_DELETEALLITEMS = LVN_FIRST - 4, LVN_BEGINLABELEDIT = LVN_FIRST - 5,
               LVN_ENDLABELEDIT = LVN_FIRST - 6, LVN_COLUMNCLICK = LVN_FIRST - 8,
               LVN_BEGINDRAG = LVN_FIRST - 9, LVN_ODCACHEHINT = LVN_FIRST - 13,
               LVN_ITEMACTIVATE = LVN_FIRST - 14, LVN_ODSTATECHANGED = LVN_FIRST - 15,
               LVN_GETDISPINFO = LVN_FIRST - 50, LVN_SETDISPINFO = LVN_FIRST - 51,
               LVN_KEYDOWN = LVN_FIRST - 55;

// Stored in iImage, it makes the list ask the parent for the image through LVN_GETDISPINFO when it
// is needed.
constexpr int I_IMAGECALLBACK = -1;

struct QV_PLATFORM_API LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    // Names the state bits that a change touches. State 0x2 with stateMask 0x2 selects an item,
    // state 0 with stateMask 0x2 deselects it, and in both cases the focus bit 0x1 is left as it
    // was.
    UINT stateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};

struct QV_PLATFORM_API LVCOLUMN {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
    int iImage = 0;
    int iOrder = 0;
};

struct QV_PLATFORM_API LVHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// The flags choose the search key: LVFI_PARAM compares lParam, while LVFI_STRING and LVFI_PARTIAL
// use psz.
struct QV_PLATFORM_API LVFINDINFO {
    UINT flags = 0;
    const char* psz = nullptr;
    LPARAM lParam = 0;
};

struct QV_PLATFORM_API NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    // Holds LVIF_ bits. For LVIF_STATE, compare the two states to see what changed: old 0x1 and
    // new 0x3 differ in 0x2, so the item was just selected.
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

// Repeats the fields of NMLISTVIEW in the same order and appends uKeyFlags; keep the two in step.
struct QV_PLATFORM_API NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct QV_PLATFORM_API NMLVDISPINFO {
    NMHDR hdr;
    // On LVN_GETDISPINFO, item.mask says what the list wants, and the parent writes its answer
    // into this same item.
    LVITEM item;
};

struct QV_PLATFORM_API NMLVCACHEHINT {
    NMHDR hdr;
    int iFrom = 0;
    int iTo = 0;
};

struct QV_PLATFORM_API NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

// Items of an owner-data list changing state together (iFrom..iTo).
struct QV_PLATFORM_API NMLVODSTATECHANGE {
    NMHDR hdr;
    int iFrom = 0;
    int iTo = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
};

struct QV_PLATFORM_API NMLVCUSTOMDRAW {
    // First for the same reason as hdr elsewhere, since NMCUSTOMDRAW itself begins with the
    // notification header.
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};

// Answers <0, 0, >0 for the items' lParam values in the order wanted.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

// Columns put in another order by dragging their header items (HDS_DRAGDROP).
constexpr UINT HDM_ORDERTOINDEX = HDM_FIRST + 15, HDM_GETORDERARRAY = HDM_FIRST + 17,
               HDM_SETORDERARRAY = HDM_FIRST + 18;
constexpr UINT HDN_BEGINDRAG = HDN_FIRST - 10, HDN_ENDDRAG = HDN_FIRST - 11;
// The set message has the lower number, 58, against the get-then-set order of most pairs above.
constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59, LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;

// Icon and small-icon views: items back into the grid, and items placed by hand (client
// co-ordinates; LVM_SETITEMPOSITION packs x and y as MAKELPARAM).
constexpr UINT LVM_SETITEMPOSITION = LVM_FIRST + 15, LVM_GETITEMPOSITION = LVM_FIRST + 16,
               LVM_ARRANGE = LVM_FIRST + 22, LVM_SETITEMPOSITION32 = LVM_FIRST + 49;
// Compare these as whole values: LVA_SNAPTOGRID is 0x5 and contains the LVA_ALIGNLEFT bit.
constexpr UINT LVA_DEFAULT = 0x0, LVA_ALIGNLEFT = 0x1, LVA_ALIGNTOP = 0x2, LVA_SNAPTOGRID = 0x5;

// Numbers, styles and records of the dialogs and controls, with the original platform's values:
// the system's code compares notification codes and stores control styles.
#pragma once

#include "platform/ui/messages.h"
#include "platform/sys/platform_export.h"

// Packs two 16-bit halves into one value: `lo` in bits 0 to 15, `hi` in bits 16 to 31. The masks
// drop whatever lies above 16 bits, so MAKELONG(5, 2) is 0x20005 and a half of -1 goes in as
// 0xFFFF. The shift is done on an unsigned type, so a high half of 0x8000 or more cannot overflow
// a signed int.
constexpr LRESULT MAKELONG(uintptr_t lo, uintptr_t hi) {
    return static_cast<LRESULT>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
}

// Dialog results and the standard command ids.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDCLOSE = 8, IDHELP = 9;
// Several controls of one dialog may share this id, so it cannot be used to look one of them up.
// In a 16-bit field such as the low word of WM_COMMAND's wparam it appears as 0xFFFF.
constexpr int IDC_STATIC = -1;

// Dialog messages and codes.
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
// Goes in the high word of the answer to DM_GETDEFID, with the default button's id in the low
// word. For id 1 the answer is 0x534B0001; an answer of 0 means there is no default button.
constexpr LRESULT DC_HASDEFID = 0x534B;
// Moves the focus by way of the dialog, so the default button's look follows it; a bare SetFocus
// on a control leaves that look behind.
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C, WM_DELETEITEM = 0x002D,
               WM_COMPAREITEM = 0x0039;
// The numbers run without a gap from 0x0132 to 0x0138, one per kind of window that asks.
// ControlColors takes one of them as its `message`, and the parent's answer is the background
// brush.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
               WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
               WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_UNDO = 0x0304, WM_CLEAR = 0x0303;
// Bits to be OR-ed into the answer to WM_GETDLGCODE. DLGC_WANTALLKEYS and DLGC_WANTMESSAGE are the
// same bit, so a reader cannot tell them apart. The date picker, for instance, answers 0x81
// (arrows and characters) and 0x85 while its calendar is down.
constexpr LRESULT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4,
                  DLGC_WANTMESSAGE = 0x4, DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10,
                  DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80,
                  DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_CENTER = 0x800, DS_CONTROL = 0x400;

// Static control.
constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8,
                SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD,
                SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12,
                SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                SS_SUNKEN = 0x1000, SS_ENDELLIPSIS = 0x4000, SS_WORDELLIPSIS = 0xC000;
constexpr UINT STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173;
// STN_CLICKED and BN_CLICKED are both 0, so a WM_COMMAND handler tells a clicked static from a
// clicked button by the id or the window, not by the code.
constexpr UINT STN_CLICKED = 0, STN_DBLCLK = 1;

// Button.
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20,
                BS_PUSHLIKE = 0x1000, BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
               BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5;
// The check state is a number from 0 to 2 in the two low bits, while BST_PUSHED and BST_FOCUS are
// flags above it. A checked button with the focus reads 1 | 8 = 9 from BM_GETSTATE, so mask with 3
// before comparing with BST_CHECKED.
constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4,
                 BST_FOCUS = 8;
// As BN_CLICKED is 0, the wparam of a click's WM_COMMAND equals the bare control id.
constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// Edit.
constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
// EM_SETLIMITTEXT is another name for EM_LIMITTEXT, so a switch can have a case for only one of
// the two.
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8,
               EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB,
               EM_LINELENGTH = 0x00C1, EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5,
               EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9, EM_SETPASSWORDCHAR = 0x00CC,
               EM_EMPTYUNDOBUFFER = 0x00CD, EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF,
               EM_GETPASSWORDCHAR = 0x00D2, EM_SETLIMITTEXT = EM_LIMITTEXT, EM_GETLIMITTEXT = 0x00D5;
// These start at 0x0100, clear of the small button, list box and combo box codes. EN_UPDATE comes
// before the changed text is drawn and EN_CHANGE after it.
constexpr UINT EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
               EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501;

// Message boxes.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10,
               MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
               MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
               MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
               MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;

// Owner-draw records.
constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
// Separate bits, so test with & rather than ==: one request can report a selection change and a
// focus change together, 2 | 4 = 6.
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
               ODS_DEFAULT = 0x20, ODS_COMBOBOXEDIT = 0x1000;

// Reaches the owner by pointer in the lparam of WM_DRAWITEM. Menus share the record with the
// controls, so CtlType has to be looked at before the other fields are read.
struct QV_PLATFORM_API DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    // An index for list and combo boxes, a command id for menus. An empty list box that has the
    // focus sends -1, which reads as 0xFFFFFFFF in this unsigned field; check for it before using
    // it as an index.
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    // For ODT_MENU this holds the menu's handle rather than a window.
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    uintptr_t itemData = 0;
};

// Travels both ways: the control names the item, and the owner answers by writing itemWidth and
// itemHeight. It has no window handle, so the owner has to tell its controls apart by CtlID.
struct QV_PLATFORM_API MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    uintptr_t itemData = 0;
};

// Class names of the controls.
inline constexpr const char* WC_STATIC = "Static";
inline constexpr const char* WC_BUTTON = "Button";
inline constexpr const char* WC_EDIT = "Edit";
// The platform's own class name for dialog windows, and what code looking for a dialog by class
// compares with.
inline constexpr const char* WC_DIALOG = "#32770";

// Registers the control classes once per process; the dialog functions call it themselves.
QV_PLATFORM_API void InitCommonControls();

// The font controls and dialogs use when none is set.
QV_PLATFORM_API HFONT GetDialogFont();

// List box.
constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100, LBS_WANTKEYBOARDINPUT = 0x400,
                LBS_EXTENDEDSEL = 0x800, LBS_DISABLENOSCROLL = 0x1000, LBS_NOSEL = 0x4000,
                LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
               LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186, LB_GETSEL = 0x0187,
               LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B,
               LB_SELECTSTRING = 0x018C, LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F,
               LB_GETSELCOUNT = 0x0190, LB_GETSELITEMS = 0x0191, LB_SETTOPINDEX = 0x0197,
               LB_GETITEMRECT = 0x0198, LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A,
               LB_SELITEMRANGE = 0x019B, LB_SETANCHORINDEX = 0x019C, LB_GETANCHORINDEX = 0x019D,
               LB_SETCARETINDEX = 0x019E, LB_GETCARETINDEX = 0x019F, LB_SETITEMHEIGHT = 0x01A0,
               LB_GETITEMHEIGHT = 0x01A1, LB_FINDSTRINGEXACT = 0x01A2, LB_ITEMFROMPOINT = 0x01A9;
// Index 0 is a real item and the failures are negative, so compare with LB_ERR instead of testing
// for zero. Item data that is itself -1 cannot be told from a failure.
constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;
inline constexpr const char* WC_LISTBOX = "ListBox";

// Combo box.
constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200,
                CBS_NOINTEGRALHEIGHT = 0x400, CBS_UPPERCASE = 0x2000, CBS_LOWERCASE = 0x4000;
constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
               CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
               CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B,
               CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E,
               CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
               CB_GETDROPPEDCONTROLRECT = 0x0152, CB_SETITEMHEIGHT = 0x0153, CB_GETITEMHEIGHT = 0x0154,
               CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_OKAY = 0, CB_ERR = -1;
// Not interchangeable with the LBN_ codes although the first two agree: 4 is CBN_KILLFOCUS here
// but LBN_SETFOCUS for a list box.
constexpr UINT CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
               CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
inline constexpr const char* WC_COMBOBOX = "ComboBox";

// Progress bar.
constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;
// Numbers from WM_USER up have a meaning only within one window class: PBM_SETRANGE has the same
// value as DM_SETDEFID. Sent to the wrong kind of window, such a message is taken for something
// else.
constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2, PBM_DELTAPOS = WM_USER + 3,
               PBM_SETSTEP = WM_USER + 4, PBM_STEPIT = WM_USER + 5, PBM_SETRANGE32 = WM_USER + 6,
               PBM_GETRANGE = WM_USER + 7, PBM_GETPOS = WM_USER + 8, PBM_SETBARCOLOR = WM_USER + 9;
// The limits are full ints because PBM_SETRANGE32 can set values that do not fit the two 16-bit
// halves PBM_SETRANGE packs into its lparam.
struct QV_PLATFORM_API PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};
inline constexpr const char* PROGRESS_CLASS = "msctls_progress32";

// Notifications the common controls share (WM_NOTIFY codes count down from 0).
constexpr UINT NM_FIRST = 0U - 0U;
// Unsigned subtraction wraps, which is well defined: NM_CLICK is 0xFFFFFFFE and NM_CUSTOMDRAW is
// 0xFFFFFFF4. Compare them as UINT, since widening to a signed 64-bit type does not make them
// negative.
constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1, NM_CLICK = NM_FIRST - 2, NM_DBLCLK = NM_FIRST - 3,
               NM_RETURN = NM_FIRST - 4, NM_RCLICK = NM_FIRST - 5, NM_RDBLCLK = NM_FIRST - 6,
               NM_SETFOCUS = NM_FIRST - 7, NM_KILLFOCUS = NM_FIRST - 8, NM_CUSTOMDRAW = NM_FIRST - 12,
               NM_HOVER = NM_FIRST - 13;

// Custom draw: the stages a control asks its parent about and the answers.
constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_PREERASE = 0x3, CDDS_POSTERASE = 0x4,
                CDDS_ITEM = 0x10000, CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
                CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT, CDDS_SUBITEM = 0x20000;
// CDRF_NOTIFYITEMDRAW and CDRF_NOTIFYSUBITEMDRAW share 0x20, and the stage being answered decides
// which is meant: items at CDDS_PREPAINT, sub-items at CDDS_ITEMPREPAINT. CDRF_DODEFAULT is 0, so
// a parent that answers 0 gets the ordinary drawing.
constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4, CDRF_NOTIFYPOSTPAINT = 0x10,
                  CDRF_NOTIFYITEMDRAW = 0x20, CDRF_NOTIFYSUBITEMDRAW = 0x20, CDRF_NOTIFYPOSTERASE = 0x40;
// The values up to CDIS_DEFAULT equal the ODS_ flags of the same names; CDIS_HOT has no partner
// among the ODS_ flags above.
constexpr UINT CDIS_SELECTED = 0x1, CDIS_GRAYED = 0x2, CDIS_DISABLED = 0x4, CDIS_CHECKED = 0x8, CDIS_FOCUS = 0x10,
               CDIS_DEFAULT = 0x20, CDIS_HOT = 0x40;

// NMHDR has to stay the first member: WM_NOTIFY hands over a pointer to the header, and the
// handler casts it to this type once it has seen NM_CUSTOMDRAW.
struct QV_PLATFORM_API NMCUSTOMDRAW {
    NMHDR hdr;
    // Compare the whole value, not just the low bits: painting an item is 0x10001, and with
    // CDDS_SUBITEM added it is 0x30001.
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;
    RECT rc;
    uintptr_t dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};

// A text the control asks its parent for each time it needs it (LVN_GETDISPINFO, TTN_GETDISPINFO).
inline char* const LPSTR_TEXTCALLBACK = reinterpret_cast<char*>(static_cast<intptr_t>(-1));

// Vertical scrolling of the multi-line edit.
constexpr UINT EM_SCROLL = 0x00B5, EM_LINESCROLL = 0x00B6;

// The tool bar control: buttons with images and texts, check buttons and check groups,
// drop-down buttons, separators, wrapping rows, hot tracking, tool tips asked from the parent,
// custom draw; with the original platform's numbers, which the system's code stores and compares.
#pragma once

#include "platform/afx/wnd.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// Gives callers what they need to drive a tool bar window: style, state and message numbers, the
// structs that travel by pointer in those messages, and a wrapper class. A call on CToolBarCtrl
// packs its arguments into WPARAM and LPARAM, sends a TB_ message and casts the answer back, so
// the wrapper itself holds no buttons or sizes. News travels the other way under the TBN_ codes,
// in structs that begin with a notification header. Create has to come first, because the other
// calls need a window to send to.
inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";

// The states are single bits that combine in the one byte of TBBUTTON::fsState, so a visible,
// usable, checked button carries 0x04 | 0x01 = 0x05. A state of 0 means disabled, since enabled is
// a bit of its own.
constexpr BYTE TBSTATE_CHECKED = 0x01, TBSTATE_PRESSED = 0x02, TBSTATE_ENABLED = 0x04, TBSTATE_HIDDEN = 0x08,
               TBSTATE_INDETERMINATE = 0x10, TBSTATE_WRAP = 0x20, TBSTATE_MARKED = 0x80;
// BTNS_CHECKGROUP is not a bit of its own but BTNS_CHECK | BTNS_GROUP (0x2 | 0x4 = 0x6); a test
// for it has to compare both bits, as either one alone also gives a non-zero result.
constexpr BYTE BTNS_BUTTON = 0x0, BTNS_SEP = 0x1, BTNS_CHECK = 0x2, BTNS_GROUP = 0x4, BTNS_CHECKGROUP = 0x6,
               BTNS_DROPDOWN = 0x8, BTNS_AUTOSIZE = 0x10, BTNS_NOPREFIX = 0x20, BTNS_SHOWTEXT = 0x40,
               BTNS_WHOLEDROPDOWN = 0x80;
// The values up to 0x20 repeat the BTNS_ numbers and describe a button; those from 0x100 up belong
// to the bar's window style. The low byte of that window style is used by the CCS_ values below,
// where 0x1 means CCS_TOP and not a separator.
constexpr DWORD TBSTYLE_BUTTON = 0x0, TBSTYLE_SEP = 0x1, TBSTYLE_CHECK = 0x2, TBSTYLE_GROUP = 0x4,
                TBSTYLE_CHECKGROUP = 0x6, TBSTYLE_DROPDOWN = 0x8, TBSTYLE_AUTOSIZE = 0x10, TBSTYLE_NOPREFIX = 0x20,
                TBSTYLE_TOOLTIPS = 0x100, TBSTYLE_WRAPABLE = 0x200, TBSTYLE_ALTDRAG = 0x400, TBSTYLE_FLAT = 0x800,
                TBSTYLE_LIST = 0x1000, TBSTYLE_CUSTOMERASE = 0x2000, TBSTYLE_TRANSPARENT = 0x8000;
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x1, TBSTYLE_EX_MIXEDBUTTONS = 0x8, TBSTYLE_EX_HIDECLIPPEDBUTTONS = 0x10;
// CCS_BOTTOM is 0x3, the bits of CCS_TOP and CCS_NOMOVEY together. Mask with 0x3 and compare the
// result; testing the CCS_TOP bit alone is also true for a bar at the bottom.
constexpr DWORD CCS_TOP = 0x1, CCS_NOMOVEY = 0x2, CCS_BOTTOM = 0x3, CCS_NORESIZE = 0x4, CCS_NOPARENTALIGN = 0x8,
                CCS_ADJUSTABLE = 0x20, CCS_NODIVIDER = 0x40, CCS_VERT = 0x80;

// Numbers from WM_USER up are private to a window class, so these mean a tool bar request only
// when sent to a tool bar; another control may give the same number another meaning.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1, TB_CHECKBUTTON = WM_USER + 2, TB_PRESSBUTTON = WM_USER + 3,
               TB_HIDEBUTTON = WM_USER + 4, TB_INDETERMINATE = WM_USER + 5, TB_ISBUTTONENABLED = WM_USER + 9,
               TB_ISBUTTONCHECKED = WM_USER + 10, TB_ISBUTTONPRESSED = WM_USER + 11,
               TB_ISBUTTONHIDDEN = WM_USER + 12, TB_ISBUTTONINDETERMINATE = WM_USER + 13,
               TB_SETSTATE = WM_USER + 17, TB_GETSTATE = WM_USER + 18, TB_ADDBITMAP = WM_USER + 19,
               TB_ADDBUTTONS = WM_USER + 20, TB_INSERTBUTTON = WM_USER + 21, TB_DELETEBUTTON = WM_USER + 22,
               TB_GETBUTTON = WM_USER + 23, TB_BUTTONCOUNT = WM_USER + 24, TB_COMMANDTOINDEX = WM_USER + 25,
               TB_ADDSTRING = WM_USER + 28, TB_GETITEMRECT = WM_USER + 29, TB_BUTTONSTRUCTSIZE = WM_USER + 30,
               TB_SETBUTTONSIZE = WM_USER + 31, TB_SETBITMAPSIZE = WM_USER + 32, TB_AUTOSIZE = WM_USER + 33,
               TB_GETTOOLTIPS = WM_USER + 35, TB_SETTOOLTIPS = WM_USER + 36, TB_SETPARENT = WM_USER + 37, TB_SETROWS = WM_USER + 39, TB_GETROWS = WM_USER + 40,
               TB_SETCMDID = WM_USER + 42, TB_GETBUTTONTEXT = WM_USER + 45, TB_SETINDENT = WM_USER + 47,
               TB_SETIMAGELIST = WM_USER + 48, TB_GETIMAGELIST = WM_USER + 49, TB_GETRECT = WM_USER + 51,
               TB_SETHOTIMAGELIST = WM_USER + 52, TB_GETHOTIMAGELIST = WM_USER + 53,
               TB_SETDISABLEDIMAGELIST = WM_USER + 54, TB_GETDISABLEDIMAGELIST = WM_USER + 55,
               TB_SETSTYLE = WM_USER + 56, TB_GETSTYLE = WM_USER + 57, TB_GETBUTTONSIZE = WM_USER + 58,
               TB_SETBUTTONWIDTH = WM_USER + 59, TB_GETBUTTONINFO = WM_USER + 65, TB_SETBUTTONINFO = WM_USER + 66,
               TB_HITTEST = WM_USER + 69, TB_GETHOTITEM = WM_USER + 71, TB_SETHOTITEM = WM_USER + 72,
               TB_GETMAXSIZE = WM_USER + 83, TB_SETEXTENDEDSTYLE = WM_USER + 84, TB_GETEXTENDEDSTYLE = WM_USER + 85;

// Unsigned subtraction wraps by definition, so this is 0xFFFFFD44, the same bits as -700 in a
// signed int. The codes below count downwards from it: TBN_DROPDOWN is -710 read that way. Compare
// them as UINT, the type they are declared with.
constexpr UINT TBN_FIRST = 0U - 700U;
constexpr UINT TBN_GETBUTTONINFO = TBN_FIRST - 0, TBN_DROPDOWN = TBN_FIRST - 10, TBN_HOTITEMCHANGE = TBN_FIRST - 13,
               TBN_GETINFOTIP = TBN_FIRST - 18;
// These are the parent's answers to TBN_DROPDOWN. The default is 0, which is also what a parent
// that doesn't handle the notification normally returns.
constexpr LRESULT TBDDRET_DEFAULT = 0, TBDDRET_NODEFAULT = 1, TBDDRET_TREATPRESSED = 2;
// Bits for TBBUTTONINFO::dwMask, saying which fields of the struct take part in a get or set.
// TBIF_BYINDEX is different: it changes the meaning of the number sent along from command id to
// position.
constexpr DWORD TBIF_IMAGE = 0x1, TBIF_TEXT = 0x2, TBIF_STATE = 0x4, TBIF_STYLE = 0x8, TBIF_LPARAM = 0x10,
                TBIF_COMMAND = 0x20, TBIF_SIZE = 0x40, TBIF_BYINDEX = 0x80000000;
constexpr DWORD HICF_MOUSE = 0x1, HICF_ARROWKEYS = 0x2, HICF_LEAVING = 0x20;
// Tool bar custom draw answers beyond the shared ones.
constexpr LRESULT TBCDRF_NOEDGES = 0x10000, TBCDRF_HILITEHOTTRACK = 0x20000, TBCDRF_NOOFFSET = 0x40000;

// Describes one button and is passed as an array in TB_ADDBUTTONS, so its size and layout are part
// of the contract. The reserved bytes fill the gap after the two flag bytes: 4 + 4 + 1 + 1 + 6
// puts dwData at offset 16, aligned for a 64-bit pointer.
struct QV_PLATFORM_API TBBUTTON {
    int iBitmap = 0;  // image index; for a separator its width (0: the default)
    int idCommand = 0;
    // A button left at this default lacks TBSTATE_ENABLED, so callers have to set that bit for a
    // button that can be pressed.
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    BYTE bReserved[6] = {};
    uintptr_t dwData = 0;
    intptr_t iString = -1;  // a GBK text pointer, or -1 for none
};

// Carries selected properties of a single button; dwMask starts at 0, so a caller must name the
// fields it wants. The size is filled in by the default initialiser and should be left as it is.
struct QV_PLATFORM_API TBBUTTONINFO {
    UINT cbSize = sizeof(TBBUTTONINFO);
    DWORD dwMask = 0;
    int idCommand = 0;
    int iImage = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    WORD cx = 0;
    uintptr_t lParam = 0;
    // The caller's buffer when reading, with cchText as its room, and the new text when writing.
    char* pszText = nullptr;
    int cchText = 0;
};

// With hInst null, nID is an HBITMAP strip of images of the bitmap size.
struct QV_PLATFORM_API TBADDBITMAP {
    HINSTANCE hInst = nullptr;
    UINT_PTR nID = 0;
};

// The header stays the first member so that the LPARAM of WM_NOTIFY can be read as an NMHDR first
// and, once the code is known, cast to this type. The other notification structs here depend on
// the same order.
struct QV_PLATFORM_API NMTOOLBAR {
    NMHDR hdr;
    int iItem = 0;  // the button's command id
    TBBUTTON tbButton;
    int cchText = 0;
    char* pszText = nullptr;
    RECT rcButton;  // client coordinates of the tool bar
};

struct QV_PLATFORM_API NMTBHOTITEM {
    NMHDR hdr;
    int idOld = 0;
    int idNew = 0;
    DWORD dwFlags = 0;
};

struct QV_PLATFORM_API NMTBGETINFOTIP {
    NMHDR hdr;
    // The receiver writes its text into this buffer instead of replacing the pointer, and has to
    // leave room for the terminating zero within cchTextMax.
    char* pszText = nullptr;  // GBK, cchTextMax bytes
    int cchTextMax = 0;
    int iItem = 0;  // the button's command id
    LPARAM lParam = 0;
};

// Begins with the shared custom draw struct, which a handler reads first to learn the drawing
// stage; the colours and text box after it are the tool bar's additions.
struct QV_PLATFORM_API NMTBCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    HBRUSH hbrMonoDither = nullptr;
    HBRUSH hbrLines = nullptr;
    HPEN hpenLines = nullptr;
    COLORREF clrText = 0;
    COLORREF clrMark = 0;
    COLORREF clrTextHighlight = 0;
    COLORREF clrBtnFace = 0;
    COLORREF clrBtnHighlight = 0;
    COLORREF clrHighlightHotTrack = 0;
    RECT rcText;
    int nStringBkMode = 0;
    int nHLStringBkMode = 0;
    int iListGap = 0;
};

namespace qvp {

// Registers the tool bar class (and its tip window) once; the tool bar calls make it themselves.
QV_PLATFORM_API void RegisterToolBarClass();
// The tool tip the tool bar shows now (GBK), empty when none is shown.
QV_PLATFORM_API std::string ToolBarTipText(HWND tool_bar);

}  // namespace qvp

// The framework's thin wrapper of the control.
class QV_PLATFORM_API CToolBarCtrl : public CWnd {
public:
    // The class must be registered before a window of it can be created, so registration comes
    // first; it takes effect once, which makes repeated calls harmless. The caption is empty
    // because the buttons carry their own texts.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        qvp::RegisterToolBarClass();
        return CWnd::Create(TOOLBARCLASSNAME, "", style, rect, parent, id);
    }
    // The id here is the button's command id, not its position. The same holds for the check,
    // press, hide and state calls that follow.
    BOOL EnableButton(int id, BOOL enable = TRUE) { return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(id), enable)); }
    BOOL CheckButton(int id, BOOL check = TRUE) { return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(id), check)); }
    BOOL PressButton(int id, BOOL press = TRUE) { return static_cast<BOOL>(SendMessage(TB_PRESSBUTTON, static_cast<WPARAM>(id), press)); }
    BOOL HideButton(int id, BOOL hide = TRUE) { return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(id), hide)); }
    BOOL IsButtonChecked(int id) const { return static_cast<BOOL>(SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(id))); }
    BOOL IsButtonEnabled(int id) const { return static_cast<BOOL>(SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(id))); }
    int GetState(int id) const { return static_cast<int>(SendMessage(TB_GETSTATE, static_cast<WPARAM>(id))); }
    BOOL SetState(int id, UINT state) { return static_cast<BOOL>(SendMessage(TB_SETSTATE, static_cast<WPARAM>(id), state)); }
    // The buttons pointer must lead to at least count consecutive structs; just the address and
    // the number travel in the message.
    BOOL AddButtons(int count, const TBBUTTON* buttons) {
        return static_cast<BOOL>(SendMessage(TB_ADDBUTTONS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)));
    }
    BOOL InsertButton(int index, const TBBUTTON* button) {
        return static_cast<BOOL>(SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
    }
    // Takes a position, unlike the calls above that take a command id. Positions after the deleted
    // button move down by one, so when deleting several, go from the highest to the lowest.
    BOOL DeleteButton(int index) { return static_cast<BOOL>(SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index))); }
    BOOL GetButton(int index, TBBUTTON* button) const {
        return static_cast<BOOL>(SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
    }
    int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
    // Turns a command id into the position that GetButton, GetItemRect, InsertButton and
    // DeleteButton expect.
    int CommandToIndex(UINT id) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, id)); }
    BOOL GetItemRect(int index, RECT* rect) const {
        return static_cast<BOOL>(SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // Same answer as GetItemRect, but looked up by command id instead of position.
    BOOL GetRect(int id, RECT* rect) const {
        return static_cast<BOOL>(SendMessage(TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(rect)));
    }
    void SetButtonStructSize(int size) { SendMessage(TB_BUTTONSTRUCTSIZE, static_cast<WPARAM>(size)); }
    // Width and height share one LPARAM, 16 bits for each: 24 by 22 travels as 0x00160018. Larger
    // values than 16 bits hold lose their upper part.
    BOOL SetButtonSize(CSize size) { return static_cast<BOOL>(SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
    BOOL SetBitmapSize(CSize size) { return static_cast<BOOL>(SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
    // Undoes the packing used by SetButtonSize: low word is the width, high word the height. The
    // words are unsigned, so the results lie between 0 and 65535.
    CSize GetButtonSize() const {
        auto v = static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
        return CSize(LOWORD(v), HIWORD(v));
    }
    void AutoSize() { SendMessage(TB_AUTOSIZE); }
    HIMAGELIST SetImageList(HIMAGELIST list) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }
    HIMAGELIST SetHotImageList(HIMAGELIST list) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }
    HIMAGELIST SetDisabledImageList(HIMAGELIST list) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
    }
    // No mask of bits to change goes with the style (wParam is 0), so to add one bit combine it
    // with GetExtendedStyle.
    DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(style))); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(TB_GETEXTENDEDSTYLE)); }
    int HitTest(POINT* pt) const { return static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(pt))); }
    BOOL GetButtonInfo(int id, TBBUTTONINFO* info) const {
        return static_cast<BOOL>(SendMessage(TB_GETBUTTONINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info)));
    }
    // The const is lost in the cast to LPARAM, so the code that handles the message has to treat
    // the struct as read-only.
    BOOL SetButtonInfo(int id, const TBBUTTONINFO* info) {
        return static_cast<BOOL>(SendMessage(TB_SETBUTTONINFO, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(info)));
    }
    BOOL GetMaxSize(SIZE* size) const { return static_cast<BOOL>(SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(size))); }
    int GetHotItem() const { return static_cast<int>(SendMessage(TB_GETHOTITEM)); }
    // A null owner is passed on as a null window handle.
    void SetOwner(CWnd* owner) { SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(owner ? owner->m_hWnd : nullptr)); }
};

// The rich edit control ("RichEdit20A"): text in runs of character formats (colour, bold,
// italic, underline, size, face), paragraphs with their alignment, read-only, selection, change
// notices, plain-text paste, and streaming of plain text and of rich text (RTF: fonts, colours,
// bold, italic, underline, sizes, alignment, paragraphs), paragraph numbering, scrolling by laid-out
// lines (wrapped lines count; the owner keeps any scroll bar). Positions count characters, a GBK
// double-byte character being one.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/controls/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/sys/platform_export.h"

inline constexpr const char* RICHEDIT_CLASS = "RichEdit20A";

constexpr UINT EM_EXGETSEL = WM_USER + 52, EM_EXLIMITTEXT = WM_USER + 53, EM_EXSETSEL = WM_USER + 55,
               EM_GETCHARFORMAT = WM_USER + 58, EM_GETEVENTMASK = WM_USER + 59, EM_GETPARAFORMAT = WM_USER + 61,
               EM_GETSELTEXT = WM_USER + 62, EM_HIDESELECTION = WM_USER + 63, EM_SETBKGNDCOLOR = WM_USER + 67,
               EM_SETCHARFORMAT = WM_USER + 68, EM_SETEVENTMASK = WM_USER + 69, EM_SETPARAFORMAT = WM_USER + 71,
               EM_STREAMIN = WM_USER + 73, EM_STREAMOUT = WM_USER + 74;
constexpr DWORD CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_UNDERLINE = 0x4, CFM_STRIKEOUT = 0x8, CFM_PROTECTED = 0x10,
                CFM_OFFSET = 0x10000000, CFM_FACE = 0x20000000, CFM_COLOR = 0x40000000, CFM_SIZE = 0x80000000,
                CFM_CHARSET = 0x08000000;
constexpr DWORD CFE_BOLD = 0x1, CFE_ITALIC = 0x2, CFE_UNDERLINE = 0x4, CFE_STRIKEOUT = 0x8, CFE_AUTOCOLOR = 0x40000000;
constexpr WPARAM SCF_DEFAULT = 0x0, SCF_SELECTION = 0x1, SCF_WORD = 0x2, SCF_ALL = 0x4;
constexpr DWORD PFM_ALIGNMENT = 0x08000000, PFM_NUMBERING = 0x00000020, PFM_SPACEAFTER = 0x00000080,
                PFM_LINESPACING = 0x00000100;
// Paragraph numbering styles (PARAFORMAT::wNumbering); upper-case letters run A, B, ... Z, AA, AB.
constexpr WORD PFN_NONE = 0, PFN_BULLET = 1, PFN_ARABIC = 2, PFN_LCLETTER = 3, PFN_UCLETTER = 4;
constexpr WORD PFA_LEFT = 1, PFA_RIGHT = 2, PFA_CENTER = 3;
constexpr WPARAM SF_TEXT = 0x1, SF_RTF = 0x2, SFF_SELECTION = 0x8000;
constexpr DWORD ENM_NONE = 0x0, ENM_CHANGE = 0x1, ENM_UPDATE = 0x2, ENM_SELCHANGE = 0x80000;
constexpr UINT EN_SELCHANGE = 0x0702;
constexpr WORD SEL_EMPTY = 0x0, SEL_TEXT = 0x1;

struct QV_PLATFORM_API CHARRANGE {
    LONG cpMin = 0;
    LONG cpMax = 0;  // -1: to the end
};

struct QV_PLATFORM_API CHARFORMAT {
    UINT cbSize = sizeof(CHARFORMAT);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0;  // twips
    LONG yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    BYTE bPitchAndFamily = 0;
    char szFaceName[32] = {};
};

struct QV_PLATFORM_API PARAFORMAT {
    UINT cbSize = sizeof(PARAFORMAT);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    WORD wReserved = 0;
    LONG dxStartIndent = 0;
    LONG dxRightIndent = 0;
    LONG dxOffset = 0;
    WORD wAlignment = PFA_LEFT;
    short cTabCount = 0;
    LONG rgxTabs[32] = {};
};

// With cbSize of this struct: the space after a paragraph (twips) and its line spacing rule
// (0 single, 1 one and a half lines, 2 double).
struct QV_PLATFORM_API PARAFORMAT2 : PARAFORMAT {
    PARAFORMAT2() { cbSize = sizeof(PARAFORMAT2); }
    LONG dySpaceBefore = 0;
    LONG dySpaceAfter = 0;
    LONG dyLineSpacing = 0;
    short sStyle = 0;
    BYTE bLineSpacingRule = 0;
};

using EDITSTREAMCALLBACK = DWORD (*)(uintptr_t cookie, BYTE* buffer, LONG bytes, LONG* done);
struct QV_PLATFORM_API EDITSTREAM {
    uintptr_t dwCookie = 0;
    DWORD dwError = 0;
    EDITSTREAMCALLBACK pfnCallback = nullptr;
};

struct QV_PLATFORM_API SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp = SEL_EMPTY;
};

namespace qvp {
// Registers the class (the program does it at start, as it loaded the library before).
QV_PLATFORM_API void RegisterRichEditClass();
}  // namespace qvp

class QV_PLATFORM_API CRichEditCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        qvp::RegisterRichEditClass();
        return CWnd::Create(RICHEDIT_CLASS, "", style, rect, parent, id);
    }
    void SetSel(long start, long end) {
        CHARRANGE r{static_cast<LONG>(start), static_cast<LONG>(end)};
        SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    }
    void GetSel(CHARRANGE& r) const { SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r)); }
    void ReplaceSel(const char* text, BOOL can_undo = FALSE) {
        SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text));
    }
    BOOL SetSelectionCharFormat(CHARFORMAT& cf) {
        return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    }
    BOOL SetDefaultCharFormat(CHARFORMAT& cf) {
        return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
    }
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const {
        return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    }
    BOOL SetParaFormat(PARAFORMAT& pf) {
        return static_cast<BOOL>(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    }
    DWORD GetParaFormat(PARAFORMAT& pf) const {
        return static_cast<DWORD>(SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    }
    DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask))); }
    BOOL SetReadOnly(BOOL read_only = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, read_only)); }
    COLORREF SetBackgroundColor(BOOL use_system, COLORREF color) {
        return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, use_system, static_cast<LPARAM>(color)));
    }
    void LimitText(long max) { SendMessage(EM_EXLIMITTEXT, 0, max); }
    long StreamIn(int format, EDITSTREAM& es) {
        return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
    }
    long StreamOut(int format, EDITSTREAM& es) {
        return static_cast<long>(SendMessage(EM_STREAMOUT, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&es)));
    }
    // Moves the top line by lines (negative: up), kept between the first line and the one that
    // leaves the last line whole at the bottom.
    BOOL LineScroll(int lines) { return static_cast<BOOL>(SendMessage(EM_LINESCROLL, 0, lines)); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    // Laid-out lines at the window's width.
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    void Paste() { SendMessage(WM_PASTE); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
};

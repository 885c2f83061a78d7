// The framework's control classes: thin CWnd objects over the control windows, with the calls
// the system's dialogs make on them.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/controls/controls.h"
#include "platform/controls/scroll_bar.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// Wraps the system's control windows in CWnd objects whose calls are mostly one control message
// or, for the scroll bar, one system call. The classes keep no data members of their own: text,
// selection, check mark and position live in the window, and a getter asks for them afresh. An
// object therefore needs a window, made by Create or attached to it, before the other calls mean
// anything. Results are narrowed by casts, so an error answer such as -1 reaches the caller as a
// plain number.
class QV_PLATFORM_API CStatic : public CWnd {
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        // The control classes have to be registered before a window of one can be made, so this
        // comes ahead of CWnd::Create.
        InitCommonControls();
        return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
    }
    // The message answers with the icon held before, or null, and that handle goes back to the
    // caller, who decides whether it may be destroyed.
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
};

// Check types and push buttons share this class; the style given to Create picks the kind.
class QV_PLATFORM_API CButton : public CWnd {
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        InitCommonControls();
        return CWnd::Create(WC_BUTTON, text, style, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    // Returns a mix of bits, not just the check: the low two bits are the check, with BST_PUSHED
    // and BST_FOCUS above. A checked button with the focus gives 1 | 8 = 9, so compare GetCheck
    // instead when the mark alone matters.
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    // The style replaces the whole low word, so flags such as BS_NOTIFY must be passed again or
    // they are lost.
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
};

class QV_PLATFORM_API CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        InitCommonControls();
        return CWnd::Create(WC_EDIT, "", style, rect, parent, id);
    }
    // The limit holds for what the user types; text set by the program is not cut by it.
    void SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    // SetSel(0, -1) selects everything, and a start of -1 drops the selection.
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void GetSel(int& start, int& end) const {
        // The ends come back through pointers because the message's return value packs them into
        // 16 bits each, too few for long text.
        DWORD a = 0, b = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        start = static_cast<int>(a), end = static_cast<int>(b);
    }
    // With nothing selected the text goes in at the caret. By default the change cannot be undone
    // by the user.
    void ReplaceSel(const char* text, BOOL can_undo = FALSE) {
        SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text));
    }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    BOOL SetReadOnly(BOOL read_only = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, read_only)); }
    // The cast stops a char above 127 from being sign-extended: 0xA1 stays 0xA1. A zero shows the
    // text plainly again.
    void SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(ch)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
};

class QV_PLATFORM_API CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        InitCommonControls();
        return CWnd::Create(WC_LISTBOX, "", style, rect, parent, id);
    }
    int AddString(const char* text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // An index of -1 appends. Unlike AddString, this does not sort, even in a list with the sort
    // style.
    int InsertString(int index, const char* text) {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Later items move down by one, so delete several from the highest index to the lowest.
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    // For multiple-selection lists. Here the flag travels in WPARAM and the index in LPARAM, the
    // reverse of the neighbouring calls; index -1 means all items.
    int SetSel(int index, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, index)); }
    int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
    std::string GetText(int index) const {
        LRESULT n = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
        // A negative length means a bad index. The caller gets an empty string, the same as for an
        // item with no text.
        if (n < 0)
            return {};
        // One extra byte takes the terminator the control writes, and the resize drops it: "abc"
        // has n = 3, a buffer of 4 and a result of 3.
        std::string t(static_cast<size_t>(n) + 1, '\0');
        SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
        t.resize(static_cast<size_t>(n));
        return t;
    }
    // An error arrives as -1 cast to the largest uintptr_t, so do not store that value as item
    // data.
    uintptr_t GetItemData(int index) const { return static_cast<uintptr_t>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, uintptr_t data) {
        return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    // The search begins after the given index and wraps round; pass -1 to start at the first item.
    int FindStringExact(int after, const char* text) const {
        return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
};

class QV_PLATFORM_API CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        InitCommonControls();
        return CWnd::Create(WC_COMBOBOX, "", style, rect, parent, id);
    }
    int AddString(const char* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, const char* text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    uintptr_t GetItemData(int index) const { return static_cast<uintptr_t>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, uintptr_t data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    std::string GetLBText(int index) const {
        LRESULT n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
        if (n < 0)
            return {};
        // Sized as in CListBox::GetText, with a byte for the terminator that is cut off
        // afterwards.
        std::string t(static_cast<size_t>(n) + 1, '\0');
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
        t.resize(static_cast<size_t>(n));
        return t;
    }
    int FindStringExact(int after, const char* text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
    BOOL LimitText(int max) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max))); }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
};

class QV_PLATFORM_API CScrollBar : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        InitCommonControls();
        return CWnd::Create(WC_SCROLLBAR, "", style, rect, parent, id);
    }
    BOOL SetScrollInfo(const SCROLLINFO* info, BOOL redraw = TRUE) {
        // SB_CTL says that m_hWnd is itself the scroll bar, not a window with bars along its
        // edges.
        return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw) >= 0;
    }
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) {
        // Overwrites whatever mask the caller left in the structure.
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, info);
    }
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    void SetScrollRange(int min_pos, int max_pos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, SB_CTL, min_pos, max_pos, redraw);
    }
};

class QV_PLATFORM_API CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        InitCommonControls();
        return CWnd::Create(PROGRESS_CLASS, "", style, rect, parent, id);
    }
    // Both limits share one LPARAM, 16 bits each: 0 and 100 pack to 0x00640000. Use SetRange32 for
    // larger limits.
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void GetRange(int& lower, int& upper) const {
        PBRANGE r;
        // The limits are read from the structure, since the return value carries just one of them.
        SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
        lower = r.iLow, upper = r.iHigh;
    }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    // Answers with the position before the move, as SetPos does.
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

// Dialogs: windows built from a template, keyboard navigation between their controls, modal and
// modeless running, and the framework's CDialog with data exchange. Dialogs belong to the UI
// thread that creates them.
#pragma once

#include <string>

#include "platform/afx/wnd.h"
#include "platform/controls/controls.h"
#include "platform/controls/resources.h"
#include "platform/sys/platform_export.h"

using INT_PTR = intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Creates a modeless dialog: the frame, its controls in template order (which is the tab
// order), then WM_INITDIALOG with `param`; focus goes to the first tab stop unless the
// procedure answered FALSE to WM_INITDIALOG. nullptr when the template is missing.
QV_PLATFORM_API HWND CreateDialogIndirectParam(HINSTANCE library, const qvp::DialogTemplate* dialog, HWND parent,
                                               DLGPROC proc, LPARAM param);
QV_PLATFORM_API HWND CreateDialogParam(HINSTANCE library, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Runs the dialog modally: the owner is disabled meanwhile; the result given to EndDialog, or
// IDCANCEL when the dialog went away without one (its owner was destroyed), -1 when missing.
QV_PLATFORM_API INT_PTR DialogBoxIndirectParam(HINSTANCE library, const qvp::DialogTemplate* dialog, HWND parent,
                                               DLGPROC proc, LPARAM param);
QV_PLATFORM_API INT_PTR DialogBoxParam(HINSTANCE library, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Ends a modal dialog's loop (from inside or outside it); called from WM_INITDIALOG, the loop
// never starts and the dialog is never shown. The first result given holds. A modeless dialog
// is only hidden.
QV_PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
QV_PLATFORM_API LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Handles the dialog keys (tab, arrows in a group, enter, escape, mnemonics) when `msg` is for
// the dialog or one of its controls; true when it took the message.
QV_PLATFORM_API BOOL IsDialogMessage(HWND dialog, MSG* msg);
QV_PLATFORM_API HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
QV_PLATFORM_API HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units of the dialog's font to pixels.
QV_PLATFORM_API BOOL MapDialogRect(HWND dialog, RECT* rect);
QV_PLATFORM_API LONG GetDialogBaseUnits();

QV_PLATFORM_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
QV_PLATFORM_API BOOL SetDlgItemText(HWND dialog, int id, const char* text);
QV_PLATFORM_API UINT GetDlgItemText(HWND dialog, int id, char* buffer, int max_count);
QV_PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
QV_PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
QV_PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QV_PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id);
QV_PLATFORM_API BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);

namespace qvp {

// The innermost modal dialog or message box running on this thread, or nullptr.
QV_PLATFORM_API HWND ActiveModalDialog();
// What a person answering a dialog does: clicks the button with `id` when the dialog has an
// enabled one, otherwise ends the dialog with `id`. Headless scripts answer with it.
QV_PLATFORM_API bool AnswerDialog(HWND dialog, int id);

}  // namespace qvp

class CDialog;

// The direction and context of one data exchange.
class QV_PLATFORM_API CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL save_and_validate) : m_pDlgWnd(dialog), m_bSaveAndValidate(save_and_validate) {}
    // The control's window, remembered for Fail.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Shows nothing itself: puts the focus back on the control that failed and aborts the exchange.
    [[noreturn]] void Fail();

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    HWND m_hWndLastControl = nullptr;
    bool m_bEditLastControl = false;
};

// Aborts UpdateData; DDV_ helpers throw it through Fail after telling the user.
struct QV_PLATFORM_API CUserException {};

// Text into a buffer of `max_count` bytes: cut at a character boundary to fit, never past it.
QV_PLATFORM_API void DDX_Text(CDataExchange* dx, int id, char* buffer, int max_count);
QV_PLATFORM_API void DDX_Text(CDataExchange* dx, int id, std::string& value);
QV_PLATFORM_API void DDX_Text(CDataExchange* dx, int id, int& value);
QV_PLATFORM_API void DDX_Text(CDataExchange* dx, int id, UINT& value);
QV_PLATFORM_API void DDX_Text(CDataExchange* dx, int id, long& value);
QV_PLATFORM_API void DDX_Text(CDataExchange* dx, int id, double& value);
QV_PLATFORM_API void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the group that starts at `id`, -1 for none.
QV_PLATFORM_API void DDX_Radio(CDataExchange* dx, int id, int& value);
// The framework object of the control, subclassed on the first exchange.
QV_PLATFORM_API void DDX_Control(CDataExchange* dx, int id, CWnd& control);
QV_PLATFORM_API void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max_chars);
QV_PLATFORM_API void DDV_MinMaxInt(CDataExchange* dx, int value, int min_value, int max_value);
QV_PLATFORM_API void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min_value, UINT max_value);
QV_PLATFORM_API void DDV_MinMaxLong(CDataExchange* dx, long value, long min_value, long max_value);
QV_PLATFORM_API void DDV_MinMaxDouble(CDataExchange* dx, double value, double min_value, double max_value);

class QV_PLATFORM_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    // The template is looked up when the dialog is made, through AfxFindResourceHandle.
    explicit CDialog(UINT template_id, CWnd* parent = nullptr);
    CDialog(const qvp::DialogTemplate* dialog, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    BOOL Create(UINT template_id, CWnd* parent = nullptr);
    BOOL CreateIndirect(const qvp::DialogTemplate* dialog, CWnd* parent = nullptr);
    void EndDialog(int result);
    // Controls to members (save) or members to controls; false when a validation failed.
    BOOL UpdateData(BOOL save_and_validate = TRUE);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
    DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    UINT m_nIDHelp = 0;

protected:
    virtual void DoDataExchange(CDataExchange* dx) {
        (void)dx;
    }
    void PostNcDestroy() override;

    UINT m_nIDTemplate = 0;
    const qvp::DialogTemplate* m_lpDialogTemplate = nullptr;
    // A handle: callers hand in what FromHandle made (the desktop, a tab control), and such a
    // wrapper goes at idle time while the dialog lives on.
    HWND m_hWndParent = nullptr;

private:
    bool CreateFrom(const qvp::DialogTemplate* dialog, HINSTANCE library, CWnd* parent);
    const qvp::DialogTemplate* ResolveTemplate(HINSTANCE* library) const;
    bool modal_ = false;
};

// A message box owned by `owner`; the id of the button chosen.
QV_PLATFORM_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
QV_PLATFORM_API int AfxMessageBox(const char* text, UINT type = MB_OK, UINT help_id = 0);
QV_PLATFORM_API int AfxMessageBox(UINT string_id, UINT type = MB_OK, UINT help_id = 0);

// The wait cursor for the time of a scope.
class QV_PLATFORM_API CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();
};
// The number of wait cursors shown on this thread now.
QV_PLATFORM_API int AfxGetWaitCursorDepth();

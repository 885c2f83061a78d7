// The text input dialog.
#include "forms/internal/input_string_dlg.h"

#include "forms/internal/forms_module.h"

namespace {

constexpr int kInputPromptId = 1028;
constexpr int kInputEditId = 1029;

}  // namespace

bool AttachFormsCaption(CCustomTitle& title, CWnd* dialog) {
    if (title.SubClassWnd(dialog, 1, 1))
        return true;
    AfxMessageBox("Create custom caption failed.\n");
    return false;
}

CQVInputStringDlg::CQVInputStringDlg(CWnd* parent) : CDialog(IDD_INPUT_STRING, parent) {}

BOOL CQVInputStringDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!AttachFormsCaption(m_title, this))
        return TRUE;  // the dialog runs on without its texts
    SetWindowText(m_strTitle.c_str());
    ::SetDlgItemText(m_hWnd, kInputPromptId, m_strPrompt.c_str());
    ::SetDlgItemText(m_hWnd, kInputEditId, m_strText.c_str());
    ::SetFocus(::GetDlgItem(m_hWnd, kInputEditId));
    return FALSE;  // the focus is set
}

// Copies the edit box into m_strText before the base OnOK ends the dialog; no other method here
// writes m_strText, so without OK it keeps the caller's text.
void CQVInputStringDlg::OnOK() {
    const HWND edit = ::GetDlgItem(m_hWnd, kInputEditId);
    // One byte more than the length, for the zero GetWindowText writes: "abc" takes 4 bytes, an
    // empty box 1.
    std::string text(static_cast<size_t>(::GetWindowTextLength(edit)) + 1, '\0');
    // Cuts to the count copied, which leaves out that zero: 4 bytes become 3.
    text.resize(static_cast<size_t>(::GetWindowText(edit, text.data(), static_cast<int>(text.size()))));
    m_strText = std::move(text);
    CDialog::OnOK();
}

// The symbol text import dialog.
#include "forms/internal/import_text_dlg.h"

#include <string>

#include "forms/internal/block_text_file.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/import_text_parser.h"
#include "platform/controls/common_dialogs.h"
#include "platform/controls/rich_edit.h"

namespace {

constexpr int kImportTextId = 1038;
constexpr int kLoadTextFileId = 1037;

}  // namespace

CQVImportTextDlg::CQVImportTextDlg(CWnd* parent) : CDialog(IDD_IMPORT_TEXT, parent) {
    qvp::RegisterRichEditClass();
}

BOOL CQVImportTextDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The control's own limit would cut a loaded file that the import takes whole.
    ::SendMessage(::GetDlgItem(m_hWnd, kImportTextId), EM_EXLIMITTEXT, 0, static_cast<LPARAM>(2 * kImportTextMaxBytes));
    return TRUE;
}

// A file too large or unreadable leaves the box as it was (logged by the reader).
void CQVImportTextDlg::OnLoadTextFile() {
    CFileDialog files(TRUE, "txt", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, "文本文件 (*.txt)|*.txt||", this);
    if (files.DoModal() != IDOK)
        return;
    std::string bytes;
    if (!ReadBoundedFile(files.GetPathName(), kImportTextMaxBytes, bytes))
        return;
    ::SetDlgItemText(m_hWnd, kImportTextId, ImportTextAsGbk(bytes).c_str());
}

void CQVImportTextDlg::OnOK() {
    const HWND box = ::GetDlgItem(m_hWnd, kImportTextId);
    std::string text(static_cast<size_t>(::GetWindowTextLength(box)) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowText(box, text.data(), static_cast<int>(text.size()))));
    CQVImportTextTables tables;
    tables.AddMarketDataServices();
    m_result = tables.Parse(text);
    CDialog::OnOK();
}

BOOL CQVImportTextDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kLoadTextFileId && HIWORD(wparam) == BN_CLICKED) {
        OnLoadTextFile();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

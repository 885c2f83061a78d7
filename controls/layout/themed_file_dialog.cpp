// The themed file dialog.
#include "controls/layout/themed_file_dialog.h"

#include "controls/layout/themed_property_sheet.h"
#include "platform/controls/dialog.h"

// The framework's file dialog carries no class information of its own: the nearest is the window's.
IMPLEMENT_DYNAMIC(CSFileDialog, CWnd)

CSFileDialog::CSFileDialog(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                           CWnd* parent)
    : CFileDialog(open, default_ext, file_name, flags, filter, parent) {}

CSFileDialog::~CSFileDialog() {
    // While the caption object still lives, so that it sees its window's end.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSFileDialog::OnInitDialog() {
    CFileDialog::OnInitDialog();
    if (!m_title.SubClassWnd(this, 1, 1))
        ::MessageBox(m_hWnd, kCustomCaptionFailedText, nullptr, MB_OK);
    return TRUE;
}

// The themed property sheet: the caption object takes the sheet over when its window is made.
#include "controls/layout/themed_property_sheet.h"

#include "platform/controls/dialog.h"

IMPLEMENT_DYNAMIC(CSPropertySheet, CPropertySheet)

CSPropertySheet::CSPropertySheet(UINT caption_id, CWnd* parent, UINT select_page)
    : CPropertySheet(caption_id, parent, select_page) {}

CSPropertySheet::CSPropertySheet(const char* caption, CWnd* parent, UINT select_page)
    : CPropertySheet(caption, parent, select_page) {}

CSPropertySheet::~CSPropertySheet() {
    // While the caption object still lives, so that it sees its window's end.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSPropertySheet::OnInitDialog() {
    ThemeCaption();
    return CPropertySheet::OnInitDialog();
}

void CSPropertySheet::ThemeCaption() {
    if (m_title.IsSubClassed())
        return;
    if (!m_title.SubClassWnd(this, 1, 1))
        ::MessageBox(m_hWnd, kCustomCaptionFailedText, nullptr, MB_OK);
}

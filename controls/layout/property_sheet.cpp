// The themed property sheet: the caption object takes the sheet over when its window is made.
#include "controls/layout/property_sheet.h"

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

int CSPropertySheet::OnCreate(CREATESTRUCT* cs) {
    if (CPropertySheet::OnCreate(cs) == -1)
        return -1;
    if (!m_title.SubClassWnd(this, 1, 1))
        ::MessageBox(m_hWnd, kCustomCaptionFailedText, nullptr, MB_OK);
    return 0;
}

// CQVSymbolCoverageDlg: the screening range shown in the screening dialog (template 27004): its
// sections and blocks in a list, and "改变范围" that edits them in CQVSelCoverageDlg. A child
// panel; the range itself is process-wide (screening_range.h). UI thread only.
#pragma once

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "platform/gfx/gdi.h"
#include "screener/screener_export.h"

class QV_SCREENER_API CQVSymbolCoverageDlg : public CDialog {
public:
    explicit CQVSymbolCoverageDlg(CWnd* parent = nullptr);
    BOOL Create(CWnd* parent);

    // Rows again from the range.
    void FillList();
    CListCtrl& List() { return m_List; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void Layout(int width, int height);

    CListCtrl m_List;
    CImageList m_Images;
};

// Loads the range lists' four images (section, chosen section, block, chosen block).
bool LoadRangeImages(CImageList& images);

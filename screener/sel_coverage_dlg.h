// CQVSelCoverageDlg ("改变范围", template 27005): every section of every market and every block,
// the chosen ones marked; a click toggles the mark of the selected item and OK gives the marked
// ones in list order. UI thread only.
#pragma once

#include <vector>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/dialog.h"
#include "platform/gfx/gdi.h"
#include "screener/screener_export.h"
#include "util/param_set.h"

class QV_SCREENER_API CQVSelCoverageDlg : public CDialog {
public:
    explicit CQVSelCoverageDlg(CWnd* parent = nullptr);
    INT_PTR DoModal() override;

    CQVParamSet m_InitParams;    // the choice it opens with
    CQVParamSet m_ResultParams;  // the choice after OK

    CListCtrl& List() { return m_List; }
    // Toggles the mark of the first selected item (what a click on the list does).
    void ToggleSelected();

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnOK() override;

private:
    void AddItem(const char* text, int image, CQVParam* param);

    CListCtrl m_List;
    CImageList m_Images;
    CQVParamSet m_Offered;  // one per item; the item's data is its position here
};

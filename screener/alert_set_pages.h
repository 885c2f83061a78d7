// The three pages of the alert settings sheet: the watched symbols with their price/volume
// alerts (CQVAlertStockDlg), the formula alerts (CQVAlertFormulaDlg) and the sound and popup
// options (CQVAlertSetDlg). The list pages change the engine's lists at once, while the engine is
// stopped; the sheet's Cancel undoes nothing. UI thread only.
#pragma once

#include <vector>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/property_sheet.h"
#include "screener/alert.h"
#include "screener/screener_export.h"
#include "study/study_info.h"

class QV_SCREENER_API CQVAlertStockDlg : public CPropertyPage {
public:
    explicit CQVAlertStockDlg(CQVAlert& alert);

    CListCtrl& List() { return m_List; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void FillRow(int row);
    tagPVAlert* RowRecord(int row) const;
    void OnAdd();
    void EditRow(int row);
    void OnDeleteChecked();
    void OnClear();

    CQVAlert& m_Alert;
    CListCtrl m_List;  // item data: the row's tagPVAlert
};

class QV_SCREENER_API CQVAlertFormulaDlg : public CPropertyPage {
public:
    explicit CQVAlertFormulaDlg(CQVAlert& alert);

    CListCtrl& List() { return m_List; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    int AppendRow(tagFormulaAlert& alert);
    void FillRow(int row);
    tagFormulaAlert* RowAlert(int row) const;
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnClear();

    CQVAlert& m_Alert;
    CListCtrl m_List;  // item data: the row's tagFormulaAlert
    std::vector<TAStudyName> m_vecStudy;
};

// Settings key "Alert": SoundType, UserSoundFile and PopDialog, written on the sheet's OK or
// Apply only where they changed.
class QV_SCREENER_API CQVAlertSetDlg : public CPropertyPage {
public:
    CQVAlertSetDlg();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnOK() override;

private:
    void OnBrowse();
    void OnTest();
};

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

// What the two list pages share: the engine, the list and the four buttons under it (add, edit,
// delete, clear).
class QV_SCREENER_API CQVAlertListPage : public CPropertyPage {
public:
    CListCtrl& List() { return m_List; }

protected:
    CQVAlertListPage(UINT template_id, CQVAlert& alert) : CPropertyPage(template_id), m_Alert(alert) {}
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    virtual void OnAdd() = 0;
    virtual void OnEdit() = 0;
    virtual void OnDelete() = 0;
    virtual void OnClear() = 0;
    int FirstSelected() const { return m_List.GetNextItem(-1, LVNI_SELECTED); }

    CQVAlert& m_Alert;
    CListCtrl m_List;  // item data: the row's record in the engine
};

class QV_SCREENER_API CQVAlertStockDlg : public CQVAlertListPage {
public:
    explicit CQVAlertStockDlg(CQVAlert& alert);

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnAdd() override;
    void OnEdit() override { EditRow(FirstSelected()); }
    // The checked rows, from the last.
    void OnDelete() override;
    void OnClear() override;

private:
    void FillRow(int row);
    tagPVAlert* RowRecord(int row) const;
    void EditRow(int row);
};

class QV_SCREENER_API CQVAlertFormulaDlg : public CQVAlertListPage {
public:
    explicit CQVAlertFormulaDlg(CQVAlert& alert);

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnAdd() override;
    void OnEdit() override;
    void OnDelete() override;
    void OnClear() override;

private:
    int AppendRow(tagFormulaAlert& alert);
    void FillRow(int row);
    tagFormulaAlert* RowAlert(int row) const;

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

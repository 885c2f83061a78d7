// CQVPVSetDlg: the editor of one symbol's price/volume alert: break prices with their percent
// distance from the reference price and their trade hints, the cross switch and the two rate
// thresholds. While it lives without a reference price it takes item 129 of the symbol's quotes.
// UI thread; the alert engine is stopped while it runs.
#pragma once

#include "controls/layout/simple_controls.h"
#include "clientdata/session/qv_session.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "screener/alert.h"
#include "screener/screener_export.h"

// The editor's answer for its delete button.
inline constexpr int IDC_PV_DELETE = 27038;

class QV_SCREENER_API CQVPVSetDlg : public CDialog, public CQVSession {
public:
    // The record is borrowed and must outlive the dialog.
    CQVPVSetDlg(tagPVAlert& record, CWnd* parent);
    ~CQVPVSetDlg() override;

    // IDOK, IDCANCEL or IDC_PV_DELETE.
    INT_PTR DoModal() override;
    // The dialog without its own loop, for a caller that runs the loop itself.
    BOOL Create(CWnd* parent);

    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    void OnOK() override;

private:
    void TakeReference(const qvb::recordset& records);
    void ShowPercent(int price_id, int percent_id);
    void StepCent(int price_id, bool up);
    void StepPercent(int price_id, bool up);
    void SetPrice(int price_id, double price);
    double Number(int id) const;

    tagPVAlert& m_Record;
    bool m_bListening = false;  // registered for the reference price
    CStaticEx m_Title;
    CComboBox m_UpHint;
    CComboBox m_DownHint;
};

// The formula parameter grid of the screening dialog.
#include "screener/set_param_dlg.h"

#include "base/fstr.h"
#include "platform/afx/resource_scope.h"
#include "screener/condition_row.h"
#include "screener/internal/screener_module.h"

namespace {

// Shows a formula's parameters as grid rows and reads the typed values back. SetParams copies the
// descriptions into m_Params and fills in the defaults, SetValues may then overwrite them, and
// GetParams checks the cells against the same m_Params. Parameter i sits in row i + 1 throughout,
// below the header row. The panel has to be created before these calls, since they work on the
// grid window.
constexpr COLORREF kCellBack = 0xE0FFFF;  // light yellow

}  // namespace

CQVSetParamDlg::CQVSetParamDlg(CWnd* parent) : CDialog(kSetParamTemplate, parent) {}

BOOL CQVSetParamDlg::Create(CWnd* parent) {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::Create(kSetParamTemplate, parent);
}

BOOL CQVSetParamDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    qvp::ResourceScope resources(ScreenerModuleHandle());
    // The 10 by 10 rectangle is only a start size; FitGrid stretches the grid over the client area
    // at the end of this method.
    m_Grid.Create(CRect(0, 0, 10, 10), this, kGridId, WS_CHILD | WS_TABSTOP | WS_VISIBLE);
    m_Grid.SetTextBkColor(kCellBack);
    SetParams({});
    FitGrid();
    return TRUE;
}

void CQVSetParamDlg::FitGrid() {
    // WM_SIZE can arrive while the dialog is being created, before OnInitDialog has made the grid.
    if (!m_Grid.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    m_Grid.MoveWindow(client);
}

LRESULT CQVSetParamDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const LRESULT result = CDialog::WindowProc(message, wparam, lparam);
    // Also when the panel is placed at its template's own size, which sends no WM_SIZE later.
    if (message == WM_SIZE)
        FitGrid();
    return result;
}

void CQVSetParamDlg::SetParams(const std::vector<TAStudyParam>& params) {
    m_Params = params;
    // Widths the user dragged are saved before the grid is emptied and rebuilt. On the first call
    // the grid has no columns yet, so the initial 80 and 80 stay.
    if (m_Grid.GetRowCount() >= 1 && m_Grid.GetColumnCount() > 1) {
        m_nWidth[0] = m_Grid.GetColumnWidth(0);
        m_nWidth[1] = m_Grid.GetColumnWidth(1);
    }
    m_Grid.DeleteAllItems();
    m_Grid.SetColumnCount(2);
    // One row more than there are parameters, for the header: three parameters give four rows, and
    // an empty list leaves the header alone.
    m_Grid.SetRowCount(static_cast<int>(m_Params.size()) + 1);
    m_Grid.SetFixedRowCount(1);
    m_Grid.SetFixedColumnCount(1);
    m_Grid.SetColumnWidth(0, m_nWidth[0]);
    m_Grid.SetColumnWidth(1, m_nWidth[1]);
    m_Grid.SetItemText(0, 0, "参数名");
    m_Grid.SetItemText(0, 1, "参数值");
    for (size_t i = 0; i < m_Params.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        m_Grid.SetItemText(row, 0, m_Params[i].name.c_str());
        m_Grid.SetItemTextFmt(row, 1, "%d", m_Params[i].defaultValue);
    }
    m_Grid.Invalidate();
}

// Checks run in the order number format, count, limits, and stop at the first failure with one
// message. The limits are inclusive: with min 1 and max 100, 100 passes and 101 is refused. After
// false, values may be partly filled, so use it only on true.
bool CQVSetParamDlg::GetParams(std::vector<int32_t>& values) {
    values.clear();
    for (int row = 1; row < m_Grid.GetRowCount(); ++row) {
        int32_t value = 0;
        if (!qvscreen::ParseParamText(m_Grid.GetItemText(row, 1), value)) {
            AfxMessageBox("您输入的参数中含有非数字字符，请检查后重新输入！");
            return false;
        }
        values.push_back(value);
    }
    if (values.size() != m_Params.size()) {
        AfxMessageBox("选股公式参数不匹配！");
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const TAStudyParam& p = m_Params[i];
        if (values[i] > p.max) {
            AfxMessageBox(qvb::fstr_format("公式参照\"%s\"不能大于%d，请重新输入！", p.name.c_str(), p.max).c_str());
            return false;
        }
        if (values[i] < p.min) {
            AfxMessageBox(qvb::fstr_format("公式参照\"%s\"不能小于%d，请重新输入！", p.name.c_str(), p.min).c_str());
            return false;
        }
    }
    return true;
}

void CQVSetParamDlg::SetValues(const std::vector<int32_t>& values) {
    // A list of another length belongs to no row layout shown here, so the defaults stay. Limits
    // are not checked at this point but in GetParams.
    if (values.size() != m_Params.size())
        return;
    for (size_t i = 0; i < values.size(); ++i)
        m_Grid.SetItemTextFmt(static_cast<int>(i) + 1, 1, "%d", values[i]);
    m_Grid.Invalidate();
}

// The exports of QVScreener and the one alert window they reach.
#include "screener/screener_api.h"

#include "platform/afx/resource_scope.h"
#include "screener/alert_dlg.h"
#include "screener/condition_sel_dlg.h"
#include "screener/internal/screener_module.h"

namespace {

// The alert window made by InitAlert; it deletes itself with its window. UI thread.
CQVAlertDlg* g_pAlertDlg = nullptr;

// Forgets the window when it goes, whichever way it goes.
class CQVOwnedAlertDlg : public CQVAlertDlg {
protected:
    void PostNcDestroy() override {
        if (g_pAlertDlg == this)
            g_pAlertDlg = nullptr;
        CQVAlertDlg::PostNcDestroy();
    }
};

// Over the middle of the parent, or of the screen without one.
void Centre(CWnd& dlg, HWND parent) {
    CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    if (parent != nullptr && ::IsWindow(parent))
        ::GetWindowRect(parent, &area);
    CRect own;
    dlg.GetWindowRect(&own);
    const int x = area.left + (area.Width() - own.Width()) / 2;
    const int y = area.top + (area.Height() - own.Height()) / 2;
    dlg.MoveWindow(x, y, own.Width(), own.Height());
}

bool AlertWindowLive() {
    return g_pAlertDlg != nullptr && g_pAlertDlg->m_hWnd != nullptr;
}

}  // namespace

int InitAlert(HWND owner) {
    if (g_pAlertDlg != nullptr)
        return 1;
    qvp::ResourceScope resources(ScreenerModuleHandle());
    auto* dlg = new CQVOwnedAlertDlg();
    g_pAlertDlg = dlg;
    if (!dlg->Create(CWnd::FromHandle(owner), true)) {
        g_pAlertDlg = nullptr;
        delete dlg;
        return 0;
    }
    Centre(*dlg, owner);
    dlg->ShowWindow(SW_HIDE);
    return 1;
}

void ShowAlertDialog(int show) {
    if (AlertWindowLive())
        g_pAlertDlg->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void ShowSetSymbolPVAlertDialog(const CSymbolInfo& symbol) {
    if (!AlertWindowLive())
        return;
    qvp::ResourceScope resources(ScreenerModuleHandle());
    g_pAlertDlg->EditSymbolPVAlert(symbol);
}

bool GetAlertPriceBySymbolInfo(const CSymbolInfo& symbol, float& up, float& down) {
    if (!AlertWindowLive())
        return false;
    up = 0;
    down = 0;
    const tagPVAlert* record = g_pAlertDlg->Engine().FindPVAlert(symbol);
    if (record == nullptr)
        return false;
    up = record->upPrice;
    down = record->downPrice;
    return true;
}

void ShowConditionSelectDialog(HWND parent) {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    CQVConditionSelDlg dlg(CWnd::FromHandle(parent));
    dlg.DoModal();
}

CQVAlertDlg* AlertWindow() {
    return g_pAlertDlg;
}

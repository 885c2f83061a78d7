// CSWidgetBar: a captioned docking bar hosting one child window that fills it, with an icon for
// its tab when pinned away. UI thread.
#pragma once

#include "controls/controls_export.h"
#include "controls/layout/stud_bar.h"

class QV_CONTROLS_API CSWidgetBar : public CSStudBar {
    DECLARE_DYNAMIC(CSWidgetBar)
public:
    void SetHideIcon(HICON icon) { m_hHideIcon = icon; }
    HICON GetHideIcon() const { return m_hHideIcon; }

    // Takes `wnd` as the bar's child, sized to the client area from now on; FALSE when the bar
    // already hosts a window or `wnd` has none.
    virtual BOOL AppendWnd(CWnd* wnd);
    void GetAutoHideInfo(int& current, CSAutoHidePages& pages) override;

protected:
    HICON m_hHideIcon = nullptr;  // not owned
};

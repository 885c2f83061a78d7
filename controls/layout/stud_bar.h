// CSStudBar: a sizing control bar with a caption above its client area while docked: the title,
// a pin button that hands the bar to the frame's auto-hide strips and a close button, each with
// a tip. CSAutoHidePageItem is what a pinned-away bar shows on its strip. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "controls/layout/sizing_control_bar.h"
#include "platform/gfx/gdi.h"

class CSIconCloseDrawButton;
class CSIconVStudDrawButton;

// Posted to the frame by the pin button: wParam the bar's dock bar id, lParam the bar.
constexpr UINT SWM_AUTOHIDEON = WM_USER + 101;

// One page of a pinned-away bar: its window (may be null), tab text and icon.
class QV_CONTROLS_API CSAutoHidePageItem {
public:
    virtual ~CSAutoHidePageItem() = default;

    // A handle: the page lives on the strip across the message loop, and the window may have
    // no object of its own (a wrapper made for it goes at idle time).
    HWND m_hWnd = nullptr;
    std::string m_strText;
    HICON m_hIcon = nullptr;
    CRect m_rect;      // the page's tab on the strip
    int m_nShowText = 0;
};

using CSAutoHidePages = std::vector<std::unique_ptr<CSAutoHidePageItem>>;

class QV_CONTROLS_API CSStudBar : public CSSizingControlBar {
    DECLARE_DYNAMIC(CSStudBar)
public:
    CSStudBar();
    ~CSStudBar() override;

    // Stored only: the caption's painting does not read it.
    void SetBkColorEx(COLORREF color) { m_crBack = color; }
    COLORREF GetBkColorEx() const { return m_crBack; }
    int GetGripperHeight() const { return m_cyGripper; }
    void SetGripperHeight(int height) { m_cyGripper = height; }
    BOOL IsActive() const { return m_bActive != 0; }

    // The page shown first and the pages the strip shows for this bar (appended).
    virtual void GetAutoHideInfo(int& current, CSAutoHidePages& pages);
    // Lays the bar's child out again at the client size.
    virtual void RecalcLayout();

    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The title as the caption draws it in `width` pixels with the DC's font: cut one whole
    // character at a time (at most ten), then one more and "..." when cut at all.
    static std::string FitCaptionTitle(CDC* dc, const std::string& title, int width);

protected:
    void NcPaintGripper(CDC* dc, CRect client) override;
    void NcCalcClient(RECT* rect, UINT dock_bar_id) override;

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnMouseMove(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    COLORREF m_crBack = 0xFF000000;
    CFont m_font;
    int m_cyGripper = 18;
    BYTE m_bActive = 0;
    BYTE m_bTrackingLeave = 0;
    std::unique_ptr<CSIconCloseDrawButton> m_pCloseBtn;
    std::unique_ptr<CSIconVStudDrawButton> m_pStudBtn;
    HWND m_hToolTip = nullptr;  // owned
};

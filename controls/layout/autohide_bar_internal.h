// Inside the auto-hide strips: one pinned-away bar with its pages and floating window, the
// floating window itself, and the library's mouse hook that feeds the floating windows the
// pointer's moves. UI thread.
#pragma once

#include <memory>
#include <string>

#include "controls/layout/autohide_bar.h"
#include "controls/layout/stud_bar_internal.h"

class CSAutoHideFloatWnd;

// Posted by a floating window's pin button to its strip (wParam: the item): the bar docks again
// once no handler of the floating window is running any more.
constexpr UINT kAutoHideDockBackMessage = WM_USER + 0x1A7;

class CAutoHideBarItem {
public:
    virtual ~CAutoHideBarItem();

    // Remembers and hides `bar`, makes the floating window and takes the bar's pages.
    void Attach(CSStudBar* bar, CSAutoHideBar* strip);
    // Slides page `index` out beside the strip.
    void ShowPage(int index);
    // Gives the page back to the bar, ends the floating window and shows the bar docked again.
    void DockBack();

    CRect m_rect;  // the tab group, strip client co-ordinates
    CSStudBar* m_pBar = nullptr;
    std::unique_ptr<CSAutoHideFloatWnd> m_pFloatWnd;
    CSAutoHidePages m_pages;
    CRect m_rcBar;  // the bar in frame client co-ordinates, later the floating window's rectangle
    DWORD m_dwStyle = 0;
    int m_nShown = 0;
    CSAutoHideBar* m_pStrip = nullptr;

private:
    void GiveShownPageBack();
};

class CSAutoHideFloatWnd : public CWnd {
public:
    static constexpr UINT_PTR kLeaveTimer = 1;
    static constexpr int kCaptionHeight = 18;
    static constexpr LRESULT kHitPin = 22, kHitClose = 23, kHitNothing = 24;

    CSAutoHideFloatWnd();
    ~CSAutoHideFloatWnd() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Screen area in which the pointer keeps the window open.
    CRect KeepOpenArea() const;

    DWORD m_dwAlign = 0;
    CAutoHideBarItem* m_pItem = nullptr;
    std::string m_strCaption;
    std::unique_ptr<CSIconCloseDrawButton> m_pCloseBtn;
    std::unique_ptr<CSIconHStudDrawButton> m_pStudBtn;
    CFont m_font;
    BOOL m_bActive = FALSE;
    BOOL m_bTimerCheck = FALSE;
    HWND m_hToolTip = nullptr;  // owned
    CRect m_rcTab;              // the tab it belongs to, strip client co-ordinates

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnNcCalcSize(BOOL valid, NCCALCSIZE_PARAMS* params) override;
    void OnNcPaint() override;
    LRESULT OnNcHitTest(CPoint pt) override;
    void OnNcMouseMove(UINT hit, CPoint pt) override;
    void OnNcLButtonDown(UINT hit, CPoint pt) override;
    int OnMouseActivate(CWnd* top, UINT hit, UINT message) override;
    BOOL OnNcActivate(BOOL active) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    void SetActive(BOOL active);
    void OnRelayedMouseMove(CPoint screen);
};

// The floating windows the hook feeds; the first registration installs it for this thread, the
// last unregistration removes it.
void AutoHideHookRegister(HWND hwnd);
void AutoHideHookUnregister(HWND hwnd);

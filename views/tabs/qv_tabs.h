// CQVTabs: a container that shows one child view of any plug-in above a strip of tab buttons.
// Each tab is a page of the settings ("PageView", key = the view's class name): selecting it
// shows the page's view class, sets the caption and hands the child the page's parameters;
// "Block" and "Service" tabs open a menu of blocks or market sections. The container lends the
// child two skinned scroll bars, passes symbol and parameter changes on, and answers a parameter
// change addressed to itself by selecting the tab that fits it. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "controls/grid/skin_scroll_bar.h"
#include "controls/layout/tabbed_panel.h"
#include "include/qv_block_info.h"
#include "include/qv_section_info.h"
#include "pane/base_view.h"
#include "platform/afx/win_app.h"
#include "util/dyn_cmd_man.h"
#include "views/tabs/tabs_export.h"

class CQVAttrTreeNode;

// Control ids of the container's own windows.
constexpr UINT kTabsPanelId = 256;
constexpr UINT kTabsHScrollId = 59904;
constexpr UINT kTabsVScrollId = 59920;
// The built-in bitmaps of the library.
constexpr UINT IDB_TABS_POPFLAG = 19002, IDB_TABS_ARROWS = 19004, IDB_TABS_BUTTON = 19006,
               IDB_TABS_HSCROLL = 19007, IDB_TABS_VSCROLL = 19008;
// Menu item ids of a popup tab's menu start here.
constexpr int kTabsFirstMenuItem = 1001;

// The plug-in's application object: the framework's start and nothing more. The library makes
// no instance of it, since the framework keeps one application object per process.
class QV_TABS_API CQVTabsApp : public CWinApp {
public:
    BOOL InitInstance() override;
};

class QV_TABS_API CQVTabs : public CQVBaseView {
    DECLARE_DYNCREATE(CQVTabs)
public:
    // Kinds of the command tables' entries.
    enum : uint8_t { kPageCmd = 1, kSectionCmd = 2, kBlockCmd = 3 };

    class _CQVPageDynCmdMan : public CQVDynCmdMan {
    public:
        ~_CQVPageDynCmdMan() override;
    };

    CQVTabs();
    ~CQVTabs() override;

    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void ShowView(bool show) override;
    // A description without a caption keeps the caption of the page shown at creation.
    void InitialViewInfo(const tagViewInfo& info) override;
    void RecalcClient() override;

    // For the host and tests: the owned windows and the current child (null when none).
    CSTabbedPanel* TabPanel() const { return m_pTabPanel.get(); }
    CSScrollBar* HScrollBar() const { return m_pHScroll.get(); }
    CSScrollBar* VScrollBar() const { return m_pVScroll.get(); }
    CView* ChildView() const { return m_pChild; }
    const CRect& ChildRect() const { return m_rcChild; }
    const CRect& UpperCorner() const { return m_rcUpperCorner; }
    const CRect& LowerCorner() const { return m_rcLowerCorner; }
    const _CQVPageDynCmdMan& PageCommands() const { return m_pageCmds; }
    const _CQVPageDynCmdMan& PopupCommands() const { return m_popupCmds; }

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnDraw(CDC* dc) override;

private:
    CQVAttrTreeNode* ViewKey() const;
    void ApplyPanelLook(CQVAttrTreeNode* viewKey);
    void CreateScrollBar(std::unique_ptr<CSScrollBar>& bar, UINT id, DWORD style, CQVAttrTreeNode* viewKey,
                         const char* key, UINT builtIn);
    void LoadPages();
    void OnSelectTab(UINT cmdId);
    void OnPopupTab(int index, const RECT& button, UINT cmdId, const std::string& tabText);
    void ShowChildFor(const std::string& className);
    void SendToChild(const CQVParamSet& params, const std::string& caption);
    CQVParamSet PageParams(CQVAttrTreeNode* page) const;
    int FindTabFor(const CQVParam& param, std::string& name) const;
    CQVAttrTreeNode* PageOf(UINT cmdId) const;
    int IndexOfCmd(UINT cmdId) const;
    LRESULT OnScrollBarCtrl(WPARAM wparam, LPARAM lparam);
    static bool Visible(const CWnd* wnd);
    CQVBaseView* ChildBase() const;  // the child when it has a window and is a base view

    std::unique_ptr<CSTabbedPanel> m_pTabPanel;
    std::unique_ptr<CSScrollBar> m_pVScroll;
    std::unique_ptr<CSScrollBar> m_pHScroll;
    CView* m_pChild = nullptr;  // made and destroyed through the view manager
    CRect m_rcUpperCorner;
    CRect m_rcLowerCorner;
    CRect m_rcChild;
    _CQVPageDynCmdMan m_pageCmds;   // tab command id -> the page's settings key
    _CQVPageDynCmdMan m_popupCmds;  // menu item id -> section or block of the open menu
    int m_nTabHeight = 22;
    int m_nVScrollWidth = 14;
};

extern "C" QV_TABS_API CQVBaseView* GetBaseViewPointer(const std::string& className);

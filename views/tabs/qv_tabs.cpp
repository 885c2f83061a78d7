// CQVTabs: creation, the owned windows and their layout, the messages and the child's lifetime.
#include "views/tabs/qv_tabs.h"

#include <cstring>

#include "base/log.h"
#include "platform/controls/scroll_bar.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/resource_scope.h"
#include "util/auto_dll_resource.h"
#include "util/settings_functions.h"
#include "views/tabs/internal/tabs_images.h"
#include "views/tabs/internal/tabs_settings.h"
#include "views/tabs/tabs_model.h"

// Runs the container's window. OnCreate builds the tab panel and two scroll bars from the
// settings, lays them out and loads the pages; OnDestroy gives up the child. Panel notifications
// lead to OnSelectTab and OnPopupTab, which change the child through ShowChildFor and feed it
// through SendToChild. Scroll messages go on to the child, and requests about the bars are
// answered in OnScrollBarCtrl. RecalcClient stores m_rcChild, so that a child made later lands in
// the current layout.
IMPLEMENT_DYNCREATE(CQVTabs, CQVBaseView)

using qvtabs::Text;

namespace {

// Without WS_VISIBLE the bars start hidden, and CreateScrollBar shows each one only after its
// bitmap is set.
constexpr DWORD kScrollBarStyle = WS_CHILD | SSBS_BORDER | SSBS_GRIPPER;

// The file a skin setting names, or empty (with a log line) when it may not be used.
std::string SettingsSkin(const std::string& name) {
    const std::string path = qvtabs::SkinFilePath(name);
    if (path.empty() && !name.empty())
        QVTabsLog().Warn("skin file \"%s\" is not a plain path below Sys; the built-in bitmap is used", name.c_str());
    return path;
}

}  // namespace

CQVTabs::_CQVPageDynCmdMan::~_CQVPageDynCmdMan() = default;

CQVTabs::CQVTabs() {
    m_strClassName = "CQVTabs";
}

// The panel and the bars go with their unique_ptr members; m_pChild is a plain pointer that
// OnDestroy has to give up earlier.
CQVTabs::~CQVTabs() = default;

CQVAttrTreeNode* CQVTabs::ViewKey() const {
    return QVS_GetKey("PageView", GetClassName());
}

// ---- creation ----------------------------------------------------------------------------------

int CQVTabs::OnCreate(CREATESTRUCT* cs) {
    if (CQVBaseView::OnCreate(cs) == -1)
        return -1;
    m_btnZoom.ShowWindow(SW_SHOW);
    CQVAttrTreeNode* viewKey = ViewKey();
    m_nTabHeight = viewKey ? QVS_GetIntAttr(viewKey, "TabHeight", 22) : 22;
    m_nVScrollWidth = viewKey ? QVS_GetIntAttr(viewKey, "VScrollWidth", 14) : 14;
    {
        // Built-in bitmaps are loaded by number, so all the calls that may load one stay inside
        // this scope, where the numbers mean QVTabs' own images.
        CQVAutoDllResource resources(AfxGetResourceHandle(), TabsModuleHandle());
        m_pTabPanel = std::make_unique<CSTabbedPanel>();
        // The rectangle is empty because the layout sets the real one later. Without a panel the
        // whole view fails, whereas a scroll bar that cannot be created is just left out of the
        // layout.
        if (!m_pTabPanel->Create(CRect(0, 0, 0, 0), this, kTabsPanelId, WS_CHILD))
            return -1;
        m_pTabPanel->ShowWindow(SW_SHOW);
        if (CFont* font = QV_GetSysFont("Song12_N"))
            m_pTabPanel->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->GetSafeHandle()), TRUE);
        ApplyPanelLook(viewKey);
        CreateScrollBar(m_pHScroll, kTabsHScrollId, kScrollBarStyle, viewKey, "HScroll", IDB_TABS_HSCROLL);
        CreateScrollBar(m_pVScroll, kTabsVScrollId, kScrollBarStyle | SBS_VERT, viewKey, "VScroll", IDB_TABS_VSCROLL);
    }
    // The layout runs before the pages load, since a default tab can bring up a child and
    // ShowChildFor places it in m_rcChild.
    RecalcLayout();
    LoadPages();
    return 0;
}

// Reads the look from the TabbedPanel key below the view's key. A missing key or attribute falls
// back to the default given at its call. Must run inside OnCreate's resource scope, which the
// built-in bitmaps need.
void CQVTabs::ApplyPanelLook(CQVAttrTreeNode* viewKey) {
    CSTabbedPanel& panel = *m_pTabPanel;
    CQVAttrTreeNode* look = viewKey ? QVS_GetKey(viewKey, "TabbedPanel") : nullptr;
    auto integer = [&](CQVAttrTreeNode* key, const char* name, int def) {
        return key ? QVS_GetIntAttr(key, name, def) : def;
    };
    auto color = [&](CQVAttrTreeNode* key, const char* name, COLORREF def) {
        return key ? QVS_GetColorAttr(key, name, def) : def;
    };
    auto child = [&](const char* name) { return look ? QVS_GetKey(look, name) : nullptr; };
    panel.SetBorderWidth(integer(look, "BorderWidth", 0));
    panel.SetDividerWidth(integer(look, "DividerWidth", 0));
    if (integer(look, "Fixed", 0) == 1)
        panel.SetLeftMarginWidth(integer(look, "LeftMargin", 0));
    panel.EnableActiveTextShadow(integer(look, "EnableActiveTextShadow", 0));
    panel.EnableInactiveTextShadow(integer(look, "EnableInactiveTextShadow", 0));
    panel.SetHorzPadWidthOfButtonText(integer(look, "TextLeftPad", 4), integer(look, "TextRightPad", 4));
    // The setting replaces only the low word, the control's own style bits. The high word keeps
    // window styles such as WS_CHILD and WS_VISIBLE: a Style of 0x10002 contributes just 0x0002.
    const DWORD style = static_cast<DWORD>(::GetWindowLong(panel.m_hWnd, GWL_STYLE));
    ::SetWindowLong(panel.m_hWnd, GWL_STYLE,
                    static_cast<LONG>((style & 0xFFFF0000u) | (static_cast<DWORD>(integer(look, "Style", 0)) & 0xFFFFu)));

    // Each skin from its file when the settings name a usable one, else the built-in bitmap.
    auto file = [&](CQVAttrTreeNode* key) { return key ? SettingsSkin(Text(key, "File")) : std::string(); };
    // The built-in bitmap steps in both when there is no usable path and when the file fails to
    // load. A non-empty path implies a key, so fromFile may read more attributes from it.
    auto skin = [&](const char* name, auto fromFile, auto builtIn) {
        CQVAttrTreeNode* key = child(name);
        const std::string path = file(key);
        if (path.empty() || !fromFile(key, path.c_str()))
            builtIn();
    };
    skin(
        "ButtonBitmap",
        [&](CQVAttrTreeNode* key, const char* path) {
            return panel.SetButtonBitmapFile(path, integer(key, "LeftOverlap", 0), integer(key, "RightOverlap", 0),
                                             color(key, "MaskColor", 0xFFFFFF));
        },
        [&] { panel.SetButtonBitmap(MAKEINTRESOURCE(IDB_TABS_BUTTON), 3, 3, 0xFF00FF); });
    skin(
        "ArrowBitmap",
        [&](CQVAttrTreeNode* key, const char* path) {
            return panel.SetArrowBitmapFile(path, color(key, "MaskColor", 0xFFFFFF));
        },
        [&] { panel.SetArrowBitmap(MAKEINTRESOURCE(IDB_TABS_ARROWS), static_cast<COLORREF>(-1)); });
    skin(
        "PopFlagBitmap",
        [&](CQVAttrTreeNode* key, const char* path) {
            return panel.SetPopflagBitmapFile(path, color(key, "MaskColor", 0xFFFFFF));
        },
        [&] { panel.SetPopflagBitmap(MAKEINTRESOURCE(IDB_TABS_POPFLAG), 0xFFFFFF); });
    CQVAttrTreeNode* key = nullptr;
    std::string path;
    // Background and icons have no built-in version: without a usable file they are left unset.
    if ((key = child("BkBitmap")) && !(path = file(key)).empty())
        panel.SetTabBkBitmapFile(path.c_str(), integer(key, "RenderMode", 0));
    if ((key = child("IconImage")) && !(path = file(key)).empty())
        panel.SetButtonImagesFile(path.c_str(), integer(key, "Cx", 0), integer(key, "Cy", 0),
                                  color(key, "MaskColor", 0xFFFFFF));

    CQVAttrTreeNode* colors = child("Color");
    panel.SetBackgroundColor(color(colors, "BkGround", 0x606060));
    panel.SetBorderColor(color(colors, "Border", 0xC0C0C0));
    panel.SetActiveTextColor(color(colors, "ActiveText", 0x303030));
    panel.SetActiveTextHoverColor(color(colors, "HotActiveText", 0));
    panel.SetActiveTextShadowColor(color(colors, "ActiveTextShadow", 0xFFFFFF));
    panel.SetInactiveTextColor(color(colors, "InactiveText", 0xC8C8C8));
    panel.SetInactiveTextHoverColor(color(colors, "HotInactiveText", 0xE8E8E8));
    panel.SetInactiveTextShadowColor(color(colors, "InactiveTextShadow", 0x808080));
    panel.SetDownBackgroundColor(color(colors, "DownBkGround", 0xA0A0A0));
    panel.SetArrowTagColor(color(colors, "ArrowTag", 0xE0E0E0));
    panel.SetArrowTagHoverColor(color(colors, "HotArrowTag", 0xFFFFFF));
    panel.SetArrowTagDisabledColor(color(colors, "DisabledArrowTag", 0x707070));
    panel.SizeToContent();
    panel.Invalidate();
}

// Creates one bar and skins it from the file in BitmapFile or with the built-in bitmap. If the
// window cannot be made, bar still holds an object without a handle, so its users must test
// GetSafeHwnd.
void CQVTabs::CreateScrollBar(std::unique_ptr<CSScrollBar>& bar, UINT id, DWORD style, CQVAttrTreeNode* viewKey,
                              const char* key, UINT builtIn) {
    bar = std::make_unique<CSScrollBar>();
    if (!bar->Create(style, CRect(0, 0, 0, 0), this, id))
        return;
    CQVAttrTreeNode* skinKey = viewKey ? QVS_GetKey(viewKey, key) : nullptr;
    const std::string path =
        skinKey && QVS_HasAttr(skinKey, "BitmapFile") ? SettingsSkin(Text(skinKey, "BitmapFile")) : std::string();
    // The flag tells a file path from a resource id: MAKEINTRESOURCE yields a number cast to a
    // pointer, which must not be read as text.
    if (path.empty() || !bar->SetCtrlBitmap(path.c_str(), TRUE))
        bar->SetCtrlBitmap(MAKEINTRESOURCE(builtIn), FALSE);
    bar->ShowWindow(SW_SHOW);
}

// ---- messages ----------------------------------------------------------------------------------

LRESULT CQVTabs::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == SWRM_SCROLLBARCTRL)
        return OnScrollBarCtrl(wparam, lparam);
    // The bars belong to the container, so their scroll messages arrive here, but it is the child
    // that scrolls. Without a child the base view gets them.
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && m_pChild && m_pChild->GetSafeHwnd())
        return ::SendMessage(m_pChild->GetSafeHwnd(), message, wparam, lparam);  // the bar's handle goes along
    return CQVBaseView::WindowProc(message, wparam, lparam);
}

BOOL CQVTabs::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (!header || header->idFrom != kTabsPanelId)
        return CQVBaseView::OnNotify(wparam, lparam, result);
    *result = 0;
    if (header->code == TPN_SELCHANGE) {
        const auto* item = reinterpret_cast<const tagTPNMITEM*>(lparam);
        if (item->nFlag == 1)
            OnSelectTab(item->item.nCmdID);
    } else if (header->code == TPN_POPUP) {
        const auto* popup = reinterpret_cast<const tagTPNMPOPUP*>(lparam);
        // szText may fill its array without a terminator, so the copy is one byte longer and
        // zeroed, which always ends the string.
        char text[sizeof popup->item.szText + 1] = {};
        std::memcpy(text, popup->item.szText, sizeof popup->item.szText);
        OnPopupTab(popup->nIndex, popup->rcButton, popup->item.nCmdID, text);
    }
    return TRUE;
}

// Answers requests about the lent bars: wparam picks one by SB_VERT or SB_HORZ, and replies are
// written into the caller's structure. Any other wparam gives a null bar, so pScrollBar stays
// untouched and SSBC_SHOWBAR does nothing.
LRESULT CQVTabs::OnScrollBarCtrl(WPARAM wparam, LPARAM lparam) {
    auto* request = reinterpret_cast<tagSScrollBarCtrlStr*>(lparam);
    if (!request)
        return 0;
    const int which = static_cast<int>(wparam);
    CSScrollBar* bar = which == SB_VERT ? m_pVScroll.get() : which == SB_HORZ ? m_pHScroll.get() : nullptr;
    switch (request->nOp) {
        case SSBC_GETBAR:
            if (which == SB_VERT || which == SB_HORZ)
                request->pScrollBar = bar;
            break;
        case SSBC_SHOWBAR:
            if (bar && bar->GetSafeHwnd()) {
                // p serves as the show command, so 0 (SW_HIDE) hides the bar. The layout must
                // follow, because the bar's visible flag decides whether the child gets its space.
                bar->ShowWindow(request->p);
                RecalcClient();
            }
            break;
        case SSBC_INFOCHANGE:
            request->p = 0;
            break;
        default:
            break;
    }
    return 0;
}

// Claims the background is already erased, so that no default fill flashes before OnDraw paints
// the caption and corners.
BOOL CQVTabs::OnEraseBkgnd(CDC*) {
    return TRUE;
}

// m_pChild is cleared before DestroyView, so that a message arriving during the teardown finds no
// child instead of one half destroyed.
void CQVTabs::OnDestroy() {
    if (CView* child = m_pChild) {
        m_pChild = nullptr;
        DestroyView(child);
    }
    CQVBaseView::OnDestroy();
}

void CQVTabs::OnDraw(CDC* dc) {
    DrawCaption(dc);
    const COLORREF back = QV_GetSysColor("ViewBk", RGB(0, 0, 0));
    dc->FillSolidRect(&m_rcUpperCorner, back);
    dc->FillSolidRect(&m_rcLowerCorner, back);
}

void CQVTabs::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    CQVBaseView::OnActivateView(activate, activated, deactivated);
    if (activate && m_pChild && m_pChild->GetSafeHwnd()) {
        if (CFrameWnd* frame = GetParentFrame())
            frame->SetActiveView(m_pChild);
    }
}

// ---- the child ---------------------------------------------------------------------------------

CQVBaseView* CQVTabs::ChildBase() const {
    return m_pChild && m_pChild->GetSafeHwnd() ? dynamic_cast<CQVBaseView*>(m_pChild) : nullptr;
}

void CQVTabs::InitialViewInfo(const tagViewInfo& info) {
    // The manager describes a view after its window was made, when the default page has already
    // set the caption; a description that names none must not blank it.
    const std::string shown = GetCaption();
    CQVBaseView::InitialViewInfo(info);
    if (info.strCaption.empty() && !shown.empty()) {
        SetCaption(shown);
        RedrawCaption();
    }
}

void CQVTabs::ShowView(bool show) {
    if (auto* child = dynamic_cast<CQVBaseView*>(m_pChild))
        child->ShowView(show);
    if (show)
        RecalcClient();
}

void CQVTabs::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (CQVBaseView* child = ChildBase())
        child->ChangeSymbol(sender, symbol);
}

// Makes className the child's class. An empty name or the class already shown keeps the present
// child with its state; otherwise the old view is destroyed before the new one is made. If
// CreateView yields null, the container is left without a child, which the other methods allow
// for.
void CQVTabs::ShowChildFor(const std::string& className) {
    if (className.empty())
        return;
    if (auto* current = dynamic_cast<CQVBaseView*>(m_pChild); current && current->GetClassName() == className)
        return;
    if (CView* old = m_pChild) {
        m_pChild = nullptr;
        DestroyView(old);
    }
    m_pChild = CreateView(className, nullptr);
    if (m_pChild && m_pChild->GetSafeHwnd())
        m_pChild->MoveWindow(m_rcChild, TRUE);
}

// The caption goes first, so the child has it while handling the parameters. With no parameters it
// gets neither.
void CQVTabs::SendToChild(const CQVParamSet& params, const std::string& caption) {
    if (params.IsEmpty())
        return;
    if (auto* child = dynamic_cast<CQVBaseView*>(m_pChild)) {
        child->SetCaption(caption);
        child->ChangeParam(this, params);
    }
}

// ---- layout ------------------------------------------------------------------------------------

bool CQVTabs::Visible(const CWnd* wnd) {
    // The window's own flag: a container laid out while it is hidden still places its pieces.
    return wnd && wnd->GetSafeHwnd() && (wnd->GetStyle() & WS_VISIBLE);
}

// Notes which pieces are visible, lets LayOutStrip compute the rectangles and moves only the
// visible windows, so it must run again after a piece is shown or hidden. m_rcChild is stored even
// without a child.
void CQVTabs::RecalcClient() {
    qvtabs::StripInput in;
    in.client = m_rcClient;
    in.tabs = Visible(m_pTabPanel.get());
    in.hbar = Visible(m_pHScroll.get());
    in.vbar = Visible(m_pVScroll.get());
    in.tabHeight = m_nTabHeight;
    in.vscrollWidth = m_nVScrollWidth;
    const qvtabs::StripLayout out = qvtabs::LayOutStrip(in);
    if (in.tabs)
        m_pTabPanel->MoveWindow(out.tabs, TRUE);
    if (in.hbar)
        m_pHScroll->MoveWindow(out.hbar, TRUE);
    if (in.vbar)
        m_pVScroll->MoveWindow(out.vbar, TRUE);
    m_rcChild = out.child;
    if (Visible(m_pChild))
        m_pChild->MoveWindow(m_rcChild, TRUE);
    m_rcUpperCorner = out.upperCorner;
    m_rcLowerCorner = out.lowerCorner;
    if (GetSafeHwnd()) {
        InvalidateRect(&m_rcUpperCorner, FALSE);
        InvalidateRect(&m_rcLowerCorner, FALSE);
    }
}

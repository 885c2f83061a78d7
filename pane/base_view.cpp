// The base view: caption strip and buttons, layout, memory surface, forwarding of keys and wheel
// turns, activation notice, full-screen toggle and the senders of the view messages.
#include "pane/base_view.h"

#include <typeinfo>
#include <utility>

#include "controls/layout/splitter_wnd.h"
#include "pane/base_view_man.h"
#include "pane/draw_line_man.h"
#include "pane/internal/pane_images.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/menu.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/thread_check.h"
#include "util/auto_dll_resource.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"

namespace {

// Gives a view window its caption strip, its drawing surface and its link to the main frame.
// OnCreate makes the buttons, and OnSize runs RecalcLayout, which sets the caption and client
// rectangles and then calls RecalcCaption and RecalcClient. View messages are built as records and
// go through PostRecord, while keys, wheel turns and the full-screen toggle use the plain post and
// send helpers. Both ways ask FrameWindow first, so without a frame window nothing is sent.
// InitMemDC and PostRecord check that they run on the thread that constructed the view.
constexpr int kCaptionButtonSize = 18;

// One caption button: its command, tip and bitmaps (normal, pressed, hover).
struct CaptionButtonLook {
    UINT id;
    const char* tip;
    UINT normal, pressed, hover;
};

// These are the bitmaps for the normal state; LoadZoomBitmaps swaps in another set for full screen
// and comes back to these afterwards.
constexpr CaptionButtonLook kZoomButton{ID_QV_CAPTION_ZOOM, "放大/缩小", IDB_QVP_ZOOM, IDB_QVP_ZOOM_DOWN,
                                        IDB_QVP_ZOOM_HOVER};
constexpr CaptionButtonLook kRefreshButton{ID_QV_CAPTION_REFRESH, "数据刷新", IDB_QVP_REFRESH,
                                           IDB_QVP_REFRESH_DOWN, IDB_QVP_REFRESH_HOVER};
constexpr CaptionButtonLook kScreenOpsButton{ID_QV_CAPTION_SCREEN_OPS, "画面操作", IDB_QVP_SCREEN_OPS,
                                             IDB_QVP_SCREEN_OPS_DOWN, IDB_QVP_SCREEN_OPS_HOVER};

// A new view message record from this sender with the given parameters.
std::unique_ptr<tagQVMessageStr> NewRecord(CView* sender) {
    auto record = std::make_unique<tagQVMessageStr>();
    record->sender = sender;
    return record;
}

}  // namespace

CQVBaseView* CQVBaseView::m_pDrawLineView = nullptr;

// Creation by runtime class uses the constructor without arguments, so the frame, the manager and
// the description have to be set afterwards.
IMPLEMENT_DYNCREATE(CQVBaseView, CView)

BEGIN_MESSAGE_MAP(CQVBaseView, CView)
ON_COMMAND(ID_QV_CAPTION_ZOOM, OnFullScreen)
END_MESSAGE_MAP()

CQVBaseView::CQVBaseView() : m_ownerThread(GetCurrentThreadId()) {}

CQVBaseView::~CQVBaseView() {
    // The frame sends its line commands to the owner of line drawing: never to a freed view.
    if (m_pDrawLineView == this)
        m_pDrawLineView = nullptr;
    // The derived parts of the view are already destroyed here, and virtual calls reach only the
    // base versions. A watch can use the pointer to find its entry, but not as the derived view.
    if (m_pDeathWatch)
        m_pDeathWatch->OnViewDestroyed(this);
    // In a destructor this runs the base version even if a derived class overrides ClearMemDC.
    ClearMemDC();
}

// ---- description -------------------------------------------------------------------------------

void CQVBaseView::SetCaption(const std::string& caption) {
    // Only stores the text; call RedrawCaption to have a visible strip show it.
    m_viewInfo.strCaption = caption;
}

std::string CQVBaseView::GetCaption() const {
    return m_viewInfo.strCaption;
}

void CQVBaseView::SetClassName(const std::string& name) {
    m_strClassName = name;
}

std::string CQVBaseView::GetClassName() const {
    return m_strClassName;
}

void CQVBaseView::SetLayoutName(const std::string& name) {
    m_viewInfo.strLayoutName = name;
}

std::string CQVBaseView::GetLayoutName() const {
    return m_viewInfo.strLayoutName;
}

void CQVBaseView::InitialViewInfo(const tagViewInfo& info) {
    // Replaces the whole description, so an id, caption or layout name set earlier is lost. The
    // class name is kept outside it and stays.
    m_viewInfo = info;
}

CView* CQVBaseView::CreateView(const std::string& className, CWnd* parent) {
    if (!m_pViewMan)
        return nullptr;
    return m_pViewMan->CreateView(className, parent ? parent : this, nullptr);
}

// Without a manager nothing happens and the view lives on.
void CQVBaseView::DestroyView(CView* view) {
    if (m_pViewMan)
        m_pViewMan->DestroyView(view);
}

void CQVBaseView::ShowView(bool) {}

// The base shows no symbol and takes no parameters; a derived view that does must override this
// and ChangeParam.
void CQVBaseView::ChangeSymbol(const CView*, const CSymbolInfo&) {}

void CQVBaseView::ChangeParam(const CView*, const CQVParamSet&) {}

// ---- drawn lines: the process-wide tool ----------------------------------------------------------

DrawLineStatus CQVBaseView::GetDrawLineStatus() {
    // The manager is used without a null test here and in the calls below, so it must exist before
    // a view is asked about lines.
    return g_DrawLineManager->GetDrawStatus();
}

DrawLineType CQVBaseView::GetDrawLineType() {
    return g_DrawLineManager->GetDrawType();
}

void CQVBaseView::vChangeDrawLineStatus(const DrawLineStatus& status) {
    g_DrawLineManager->ChangeDrawStatus(status);
}

void CQVBaseView::ChangeDrawLineType(const DrawLineType& type) {
    g_DrawLineManager->ChangeDrawType(type);
}

void CQVBaseView::DeleteSelectLine() {}

void CQVBaseView::RemoveAllDrawLine() {}

BOOL CQVBaseView::IsSelectLine() {
    return g_DrawLineManager->IsSelectLine();
}

BOOL CQVBaseView::IsEnableLineParallel() {
    return g_DrawLineManager->IsEnableLineParallel();
}

ChartType CQVBaseView::GetViewType() {
    return CHART_NONE;
}

// ---- caption and layout ------------------------------------------------------------------------

int CQVBaseView::CreateCaption() {
    // Must outlive the loop: the bitmap ids belong to the pane module, not to whichever module is
    // current for resources.
    CQVAutoDllResource resources(AfxGetResourceHandle(), PaneModuleHandle());
    const std::pair<CSBitmapButton*, const CaptionButtonLook*> buttons[] = {
        {&m_btnZoom, &kZoomButton}, {&m_btnRefresh, &kRefreshButton}, {&m_btnScreenOps, &kScreenOpsButton}};
    for (const auto& [button, look] : buttons) {
        // The empty rectangle is only a start; RecalcCaption gives a button its place once it is
        // visible.
        button->Create(look->id, CRect(0, 0, 0, 0), this);
        button->LoadBitmaps(look->normal, look->pressed, look->hover, 0);
        button->SetTransparent(TRUE);
        button->SetTip(look->tip);
        // A view that wants a button shows it and then has the caption laid out again, since
        // RecalcCaption skips hidden ones.
        button->ShowWindow(SW_HIDE);
    }
    return 1;
}

void CQVBaseView::RecalcLayout() {
    CRect area;
    GetClientRect(&area);
    if (m_bShowCaption) {
        m_rcCaption = area;
        // For a client area of 400 by 300 and a height of 21, the caption covers rows 0 to 20 and
        // the client rectangle runs from 21 to 300.
        m_rcCaption.bottom = m_rcCaption.top + m_nCaptionHeight;
        m_rcClient = CRect(area.left, m_rcCaption.bottom, area.right, area.bottom);
    } else {
        m_rcClient = area;
    }
    RecalcCaption();
    // Comes last, so that an override finds m_rcClient and the buttons already up to date.
    RecalcClient();
}

void CQVBaseView::RecalcCaption() {
    // Centres the button in the strip: (21 - 18) / 2 gives a top margin of 1.
    const int top = m_rcCaption.top + (m_nCaptionHeight - kCaptionButtonSize) / 2;
    // Buttons are laid from the right edge inwards. In a strip 400 wide with all three visible,
    // zoom takes 381 to 399, refresh 362 to 380 and screen operations 343 to 361. A hidden button
    // leaves no gap, as the next one moves into its place.
    int right = m_rcCaption.right - 1;
    for (CSBitmapButton* button : {&m_btnZoom, &m_btnRefresh, &m_btnScreenOps}) {
        // The button's own flag: a view laid out while it is hidden still places its buttons.
        if (!button->GetSafeHwnd() || !(button->GetStyle() & WS_VISIBLE))
            continue;
        button->MoveWindow(CRect(right - kCaptionButtonSize, top, right, top + kCaptionButtonSize), TRUE);
        right -= kCaptionButtonSize + 1;
    }
    DrawCaption(nullptr);
}

void CQVBaseView::DrawCaption(CDC* dc) {
    if (!dc) {
        if (GetSafeHwnd())
            InvalidateRect(&m_rcCaption, FALSE);
        return;
    }
    // Undoes the font, text colour and background mode set below on every return, so none of them
    // is put back by hand.
    ScopedSaveDC saved(*dc);
    dc->FillSolidRect(&m_rcCaption, QV_GetSysColor("ViewCptBk", RGB(0, 0, 0)));
    CPen border(PS_SOLID, 1, QV_GetSysColor("Border", RGB(150, 0, 0)));
    {
        // The inner block takes the pen out of the DC before it is deleted. The outer save cannot
        // do that: locals go in reverse order, so border is destroyed before saved restores the
        // DC.
        ScopedSelectObject pen(*dc, border);
        // The last row that still belongs to the strip, as a rectangle's bottom is exclusive.
        dc->MoveTo(m_rcCaption.left, m_rcCaption.bottom - 1);
        dc->LineTo(m_rcCaption.right, m_rcCaption.bottom - 1);
    }
    if (m_viewInfo.strCaption.empty())
        return;
    dc->SetTextColor(QV_GetSysColor("ViewCptText", RGB(255, 255, 0)));
    dc->SetBkMode(TRANSPARENT);
    // Without a theme font the text is drawn in whatever font the DC already has.
    if (CFont* font = QV_GetSysFont(""))
        dc->SelectObject(font);
    CRect text = m_rcCaption;
    text.DeflateRect(0, 2);
    text.left += 4;
    dc->DrawText(m_viewInfo.strCaption, &text, DT_LEFT | DT_VCENTER);
}

void CQVBaseView::RedrawCaption() {
    if (GetSafeHwnd())
        InvalidateRect(&m_rcCaption, TRUE);
}

// Hook for derived views to place their content inside m_rcClient.
void CQVBaseView::RecalcClient() {}

// ---- memory surface ----------------------------------------------------------------------------

void CQVBaseView::InitMemDC(const CRect& rect) {
    QV_DCHECK_ON_THREAD(m_ownerThread);
    BITMAP info{};
    // The surface is reused, with its pixels, only if the bitmap has the asked size and is still
    // the one selected in the DC. If drawing code left another bitmap selected, it is rebuilt.
    if (m_pMemBitmap && m_pMemBitmap->GetBitmap(&info) && m_pMemDC &&
        ::GetCurrentObject(m_pMemDC->GetSafeHdc(), OBJ_BITMAP) == m_pMemBitmap->GetSafeHandle() &&
        info.bmWidth == rect.Width() && info.bmHeight == rect.Height())
        return;
    ReleaseMemBitmap();
    CClientDC window(this);
    if (!m_pMemDC) {
        m_pMemDC = std::make_unique<CDC>();
        m_pMemDC->CreateCompatibleDC(&window);
    }
    m_pMemBitmap = std::make_unique<CBitmap>();
    // Made from the window's DC, not the memory DC: a new memory DC holds a monochrome bitmap, and
    // one compatible with it would be monochrome too.
    m_pMemBitmap->CreateCompatibleBitmap(&window, rect.Width(), rect.Height());
    m_hOldBitmap = ::SelectObject(m_pMemDC->GetSafeHdc(), m_pMemBitmap->GetSafeHandle());
}

// The memory bitmap goes once the DC holds what it held before (a bitmap still selected cannot
// be deleted).
void CQVBaseView::ReleaseMemBitmap() {
    if (m_pMemDC && m_hOldBitmap)
        ::SelectObject(m_pMemDC->GetSafeHdc(), m_hOldBitmap);
    // Cleared so that a second release does not select a stale handle.
    m_hOldBitmap = nullptr;
    m_pMemBitmap.reset();
}

// May be called repeatedly, or with no surface at all, as the destructor does. The bitmap has to
// leave the DC before the DC is deleted.
void CQVBaseView::ClearMemDC() {
    ReleaseMemBitmap();
    if (m_pMemDC) {
        m_pMemDC->DeleteDC();
        m_pMemDC.reset();
    }
}

// ---- the main frame ----------------------------------------------------------------------------

HWND CQVBaseView::FrameWindow() const {
    // IsWindow catches a handle whose window is already gone. The frame object itself is still
    // dereferenced, so its owner must call SetFrameWnd(nullptr) before deleting it.
    if (!m_pFrameWnd || !m_pFrameWnd->GetSafeHwnd() || !::IsWindow(m_pFrameWnd->GetSafeHwnd()))
        return nullptr;
    return m_pFrameWnd->GetSafeHwnd();
}

namespace {

// A menu item's enabling and check mark as an update handler gives them.
class MenuItemState : public CCmdUI {
public:
    // Items are changed by position, so m_nIndex must be set before DoUpdate, and it counts within
    // this menu only.
    explicit MenuItemState(HMENU menu) : menu_(menu) {}
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        ::EnableMenuItem(menu_, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override {
        ::CheckMenuItem(menu_, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }

private:
    HMENU menu_;
};

}  // namespace

void CQVBaseView::ShowFrameCommandStates(HMENU menu) {
    if (!menu || !FrameWindow())
        return;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // An item that opens a submenu has no command of its own; its entries are handled in a
        // call of their own, with positions counted from 0 again.
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            ShowFrameCommandStates(sub);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        // With a handler info passed in, OnCmdMsg only reports whether the view has a handler and
        // does not run the command.
        AFX_CMDHANDLERINFO mine;
        // Separators have id 0 and submenus answer -1. Commands the view handles itself are left
        // alone, so their state stays the view's business.
        if (id == 0 || id == static_cast<UINT>(-1) || OnCmdMsg(id, CN_COMMAND, nullptr, &mine))
            continue;
        MenuItemState state(menu);
        state.m_nID = id;
        state.m_nIndex = static_cast<UINT>(i);
        // Items the frame has no handler for keep the state the view gave them.
        state.DoUpdate(m_pFrameWnd, FALSE);
    }
}

// Waits until the frame has handled the message. A result of 0 can mean that there is no frame
// window or that the frame answered 0.
LRESULT CQVBaseView::SendMessageToMainFrame(UINT message, WPARAM wparam, LPARAM lparam) {
    HWND frame = FrameWindow();
    return frame ? ::SendMessage(frame, message, wparam, lparam) : 0;
}

BOOL CQVBaseView::PostMessageToMainFrame(UINT message, WPARAM wparam, LPARAM lparam) {
    HWND frame = FrameWindow();
    return frame ? ::PostMessage(frame, message, wparam, lparam) : FALSE;
}

BOOL CQVBaseView::PostRecord(UINT message, WPARAM wparam, std::unique_ptr<tagQVMessageStr> record) {
    QV_DCHECK_ON_THREAD(m_ownerThread);
    HWND frame = FrameWindow();
    if (!frame)
        return FALSE;  // the record goes with this scope
    // The record is moved away here and must not be touched afterwards; the frame may already be
    // using it.
    return PostOwned(frame, message, wparam, std::move(record)) ? TRUE : FALSE;
}

int CQVBaseView::SendChangeLayout(const std::string& layout) {
    auto record = NewRecord(this);
    record->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(layout));
    return PostRecord(QVRWM_CHANGE_LAYOUT, 0, std::move(record));
}

BOOL CQVBaseView::SendChangeSymbol(const CSymbolInfo& symbol) {
    auto record = NewRecord(this);
    record->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(symbol));
    return PostRecord(QVRWM_CHANGE_SYMBOL, 0, std::move(record));
}

BOOL CQVBaseView::SendChangeParam(const CQVParamSet& params) {
    auto record = NewRecord(this);
    record->params = params;
    return PostRecord(QVRWM_CHANGE_PARAM, 0, std::move(record));
}

BOOL CQVBaseView::SendChangeView(const std::string& oldClass, const std::string& newClass) {
    // This message names no sender. Both class names carry the same parameter tag, so only their
    // order, old before new, tells them apart.
    auto record = NewRecord(nullptr);
    record->params.Add(new TQVParam<std::string, QVPT_VIEWCLASS>(oldClass));
    record->params.Add(new TQVParam<std::string, QVPT_VIEWCLASS>(newClass));
    return PostRecord(QVRWM_CHANGE_VIEW, 0, std::move(record));
}

BOOL CQVBaseView::SendInsertView(const std::string& className, int value) {
    auto record = NewRecord(this);
    record->params.Add(new TQVParam<std::string, QVPT_VIEWCLASS>(className));
    record->params.Add(new TQVParam<int, QVPT_INT>(value));
    return PostRecord(QVRWM_INSERT_DELETE_VIEW, 0, std::move(record));
}

BOOL CQVBaseView::SendRemoveSelf() {
    // Shares its message with SendInsertView: wparam 1 means remove and 0 means insert. The view
    // to remove is the record's sender.
    return PostRecord(QVRWM_INSERT_DELETE_VIEW, 1, NewRecord(this));
}

// ---- messages ----------------------------------------------------------------------------------

int CQVBaseView::OnCreate(CREATESTRUCT* cs) {
    // Passing -1 on makes the window's creation fail. The buttons are made after this call because
    // they need the view's window as their parent.
    if (CView::OnCreate(cs) == -1)
        return -1;
    CreateCaption();
    return 0;
}

void CQVBaseView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    RecalcLayout();
}

BOOL CQVBaseView::OnEraseBkgnd(CDC*) {
    return TRUE;  // views paint their whole area
}

void CQVBaseView::OnMouseMove(UINT flags, CPoint point) {
    CView::OnMouseMove(flags, point);
}

void CQVBaseView::OnLButtonDown(UINT flags, CPoint point) {
    CView::OnLButtonDown(flags, point);
}

void CQVBaseView::OnLButtonUp(UINT flags, CPoint point) {
    CView::OnLButtonUp(flags, point);
}

void CQVBaseView::OnRButtonDown(UINT flags, CPoint point) {
    CView::OnRButtonDown(flags, point);
}

void CQVBaseView::OnRButtonUp(UINT flags, CPoint point) {
    CView::OnRButtonUp(flags, point);
    // A plain view (a new cell, a type no library makes) has no menu of its own: in a layout
    // being edited its right click offers the layout's cell menu, for the cell it stands in.
    if (typeid(*this) != typeid(CQVBaseView))
        return;
    // Also null when there is no parent, so the test below covers both cases.
    auto* layout = dynamic_cast<CQVPaneSptWnd*>(GetParent());
    if (!layout || !layout->IsEditModel())
        return;
    // The cell becomes the active pane before the menu opens, so that the menu's commands find it.
    layout->SetActivePane(this);
    // Changes point in place to the screen coordinates a popup menu needs; the base handler above
    // had to get the client ones.
    ClientToScreen(&point);
    layout->PopupMenu(point);
}

// The frame's keyboard handling works whichever view has the focus.
void CQVBaseView::ForwardKey(UINT message, UINT ch, UINT repeat, UINT flags) {
    // Packs the repeat count into the low word and the flags into the high word, as a key
    // message's lparam carries them. It is posted, so the frame sees the key only after the view's
    // own handler is done.
    PostMessageToMainFrame(message, ch, MAKELPARAM(repeat, flags));
}

void CQVBaseView::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    ForwardKey(WM_KEYDOWN, ch, repeat, flags);
    CView::OnKeyDown(ch, repeat, flags);
}

void CQVBaseView::OnSysKeyDown(UINT ch, UINT repeat, UINT flags) {
    ForwardKey(WM_SYSKEYDOWN, ch, repeat, flags);
    CView::OnSysKeyDown(ch, repeat, flags);
}

BOOL CQVBaseView::OnMouseWheel(UINT, short delta, CPoint) {
    // Each wheel message becomes one Page Up or Page Down, whatever its size: a delta of 120 and
    // one of 360 both give a single Page Up.
    PostMessageToMainFrame(WM_KEYDOWN, delta > 0 ? VK_PRIOR : VK_NEXT, 0);
    return TRUE;
}

void CQVBaseView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    // Both are the same view when the frame gains or loses activation without a change of view;
    // the parent is then not told.
    if (activated != deactivated) {
        if (HWND parent = ::GetParent(GetSafeHwnd()))
            ::SendMessage(parent, SWM_VIEWACTIVE, activate, reinterpret_cast<LPARAM>(this));
    }
    CView::OnActivateView(activate, activated, deactivated);
}

void CQVBaseView::LoadZoomBitmaps() {
    CQVAutoDllResource resources(AfxGetResourceHandle(), PaneModuleHandle());
    // Reads m_bFullScreen, so callers set the flag before they call this.
    if (m_bFullScreen) {
        m_btnZoom.LoadBitmaps(IDB_QVP_ZOOM_FULL, IDB_QVP_ZOOM_FULL_DOWN, IDB_QVP_ZOOM_FULL_HOVER, 0);
    } else {
        m_btnZoom.LoadBitmaps(kZoomButton.normal, kZoomButton.pressed, kZoomButton.hover, 0);
    }
}

void CQVBaseView::SetFullScreenState(BOOL on) {
    m_bFullScreen = on ? TRUE : FALSE;
    LoadZoomBitmaps();
    // Without a window there is nothing to repaint.
    if (m_btnZoom.GetSafeHwnd())
        m_btnZoom.Invalidate();
}

void CQVBaseView::OnFullScreen() {
    // With the focus on the view, the next keys reach OnKeyDown and are forwarded to the frame.
    SetFocus();
    m_bFullScreen = !m_bFullScreen;
    LoadZoomBitmaps();
    if (m_btnZoom.GetSafeHwnd())
        m_btnZoom.Invalidate();
    // Carries the new state, as the flag was flipped above. It is sent, not posted, so the frame
    // has reacted by the time this returns; without a frame the button still changes.
    SendMessageToMainFrame(QVRWM_FULLSCREEN, m_bFullScreen, reinterpret_cast<LPARAM>(this));
}

// ---- painting ----------------------------------------------------------------------------------

void CQVBaseView::OnDraw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    // A derived view that overrides OnDraw has to call this itself if it wants the strip painted.
    DrawCaption(dc);
    dc->FillSolidRect(&m_rcClient, QV_GetSysColor("ViewBk", RGB(255, 255, 255)));
    // The fill leaves its colour as the text's background: in the theme's text colour, or the
    // default black text vanished on a dark theme's black.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(QV_GetSysColor("Text", RGB(0, 0, 0)));
    CRect text = m_rcClient;
    dc->DrawText(std::string("BaseView:"), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

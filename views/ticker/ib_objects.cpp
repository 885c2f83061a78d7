// The logo, clock, connection flag, alert button and layout name of the information bar.
#include "views/ticker/ib_objects.h"

#include "controls/layout/connect_flag.h"
#include "controls/layout/gif_picture.h"
#include "controls/layout/time_wnd.h"
#include "feed/nm_api.h"
#include "platform/afx/resource_scope.h"
#include "platform/gfx/gdi.h"
#include "screener/screener_api.h"
#include "util/auto_dll_resource.h"
#include "util/settings_functions.h"
#include "views/ticker/info_status_bar.h"
#include "views/ticker/internal/ticker_module.h"

// Fills cells of the information bar with small ready-made displays. The window-based objects
// create their child in the constructor and hand it to m_pWindow even when creation fails, so
// later casts of that pointer have an object to work on. The layout name has no window and is
// drawn into the bar's surface. Session events and a timer of the bar drive the connection flag,
// and a scheme event drives the layout name.
IMPLEMENT_DYNAMIC(CQVLogoIBObj, CQVBaseWndIBObj)
IMPLEMENT_DYNAMIC(CQVTimeIBObj, CQVBaseWndIBObj)
IMPLEMENT_DYNAMIC(CSConnectFlagIBObj, CQVBaseWndIBObj)
IMPLEMENT_DYNAMIC(CQVAlertFlagIBObj, CQVBaseWndIBObj)
IMPLEMENT_DYNAMIC(CQVLayoutIBObj, CQVBaseIBObj)

namespace {

// The clock and the connection flag share kChildId, so a control id does not tell these two apart.
constexpr UINT kLogoId = 0xFFFF, kChildId = 1, kAlertId = 1000000;

bool BarReady(CQVInfoStatusBar* bar) {
    return bar && bar->GetSafeHwnd();
}

}  // namespace

CQVLogoIBObj::CQVLogoIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseWndIBObj(bar, node, cell) {
    auto picture = std::make_unique<CSGifPicture>();
    // The cell may not have its final rectangle while the bar loads; the bar's OnSize moves the
    // window after the grid is laid out.
    if (BarReady(bar) && picture->Create("", WS_CHILD | WS_VISIBLE, InnerRect(), bar, kLogoId)) {
        // A relative path is taken from the program folder.
        const std::string path = QVS_GetStringAttr(node, "BitmapFile", "");
        m_bLoaded = !path.empty() && picture->Load(path.c_str());
        if (m_bLoaded)
            picture->Draw();
    }
    m_pWindow = std::move(picture);
}

// Runs before the base destructor, so the picture is stopped while its window still exists. The
// cast holds because the constructor puts nothing but a CSGifPicture into m_pWindow.
CQVLogoIBObj::~CQVLogoIBObj() {
    static_cast<CSGifPicture*>(m_pWindow.get())->Stop();
}

CQVTimeIBObj::CQVTimeIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseWndIBObj(bar, node, cell) {
    auto clock = std::make_unique<CSTimeWnd>();
    // Colours and font are set before Create, so they are in place when the window first paints.
    // The text takes the bar's border colour.
    clock->SetBkColor(bar ? bar->BkColor() : 0);
    clock->SetTextColor(bar ? bar->BorderColor() : 0);
    if (CFont* font = QV_GetSysFont(""))
        clock->SetFont(font);
    if (BarReady(bar))
        clock->Create(WS_CHILD | WS_VISIBLE, InnerRect(), bar, kChildId);
    m_pWindow = std::move(clock);
}

CSConnectFlagIBObj::CSConnectFlagIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseWndIBObj(bar, node, cell) {
    auto flag = std::make_unique<CSConnectFlagWnd>();
    if (BarReady(bar))
        flag->Create(nullptr, "", WS_CHILD | WS_VISIBLE, InnerRect(), bar, kChildId);
    flag->SetConnectStatus(CSConnectFlagWnd::CONNECT_OFF);
    m_pWindow = std::move(flag);
    // The object is not in the bar's list yet, so the current count is the index it will get
    // there, and the bar's OnTimer uses that index to find it. A flag made after the logon starts
    // as off and is corrected by the first tick, about 1000 ms later.
    if (BarReady(bar))
        m_nTimer = bar->SetTimer(bar->TimerIdOf(bar->ObjectCount()), kCheckMs, nullptr);
}

CSConnectFlagIBObj::~CSConnectFlagIBObj() {
    // m_nTimer stays 0 when the bar had no window, and then there is nothing to kill.
    if (m_nTimer && m_pBar && m_pBar->GetSafeHwnd())
        m_pBar->KillTimer(m_nTimer);
    DelClientData(this);
}

int CSConnectFlagIBObj::Status() const {
    return static_cast<CSConnectFlagWnd*>(m_pWindow.get())->GetConnectStatus();
}

// Passes the status on only when it differs, so repeated events of the same kind leave the window
// alone.
void CSConnectFlagIBObj::Show(bool online) {
    auto* flag = static_cast<CSConnectFlagWnd*>(m_pWindow.get());
    const auto status = online ? CSConnectFlagWnd::CONNECT_ON : CSConnectFlagWnd::CONNECT_OFF;
    if (flag->GetConnectStatus() != status)
        flag->SetConnectStatus(status);
}

void CSConnectFlagIBObj::vDisconectToServer(int, const std::string&) {
    Show(false);
}

// Only a value of 0 counts as logged on; any other turns the flag off.
void CSConnectFlagIBObj::vRecvLogonRecovery(int value) {
    Show(value == 0);
}

void CSConnectFlagIBObj::vReConnectServer() {
    Show(NM_bIsOnline());
}

// Between events the flag shows whether the session is logged on now: off while a dropped session
// is being re-established, on again once it is.
void CSConnectFlagIBObj::OnTimer(UINT_PTR) {
    // Read once, so one tick makes at most one change; a status other than on or off is left as it
    // is.
    const int status = Status();
    if (status == CSConnectFlagWnd::CONNECT_ON && !NM_bIsOnline())
        Show(false);
    else if (status == CSConnectFlagWnd::CONNECT_OFF && NM_bIsOnline())
        Show(true);
}

void CQVAlertFlagButton::OnLButtonDown(UINT flags, CPoint point) {
    ShowAlertDialog(1);
    CSBitmapButton::OnLButtonDown(flags, point);
}

CQVAlertFlagIBObj::CQVAlertFlagIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseWndIBObj(bar, node, cell) {
    auto button = std::make_unique<CQVAlertFlagButton>();
    if (BarReady(bar) && button->Create(kAlertId, InnerRect(), bar)) {
        // Scoped to this block, so the library's module serves as the resource source only while
        // the bitmap is loaded.
        CQVAutoDllResource resources(AfxGetResourceHandle(), TickerModuleHandle());
        m_bBitmap = button->LoadBitmaps(IDB_TICKER_ALERT, 0, 0, 0) != FALSE;
    }
    button->SetTransparent(TRUE);
    m_pWindow = std::move(button);
}

CQVLayoutIBObj::CQVLayoutIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseIBObj(bar, node, cell) {}

CQVLayoutIBObj::~CQVLayoutIBObj() {
    DelClientData(this);
}

// Nothing is drawn here: OnSize invalidates the cell, and DrawContent shows the stored name at the
// next paint.
void CQVLayoutIBObj::vChangeScheme(const std::string& schemeName) {
    m_strText = schemeName;
    OnSize();
}

void CQVLayoutIBObj::DrawContent(CDC* dc, const CRect& rect) {
    // Filled before the test for an empty name, so a name shown earlier is wiped.
    dc->FillSolidRect(&rect, m_pBar ? m_pBar->BkColor() : 0);
    if (m_strText.empty())
        return;
    // The bar's objects share one memory surface; font, colour and background mode must not leak
    // into the next one drawn.
    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);
    if (m_pFont)
        dc->SelectObject(m_pFont);
    dc->SetTextColor(QV_GetSysColor("Value", RGB(255, 255, 0)));
    CRect at;
    GetRect(&at);
    dc->DrawText(m_strText, &at, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

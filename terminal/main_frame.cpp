// CMainFrame: creation with the caption theme and the layout window, the 100 ms tick, closing
// and its order, and the logon-again and disconnect commands.
#include "terminal/main_frame.h"

#include <algorithm>
#include <string>

#include "base/market_status.h"
#include "clientdata/session/qv_session.h"
#include "download/fetch/fdc_api.h"
#include "download/sync/dt_functions.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/data_events.h"
#include "forms/forms_functions.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "platform/gfx/gdi.h"
#include "controls/layout/main_tool_bar.h"
#include "skin/custom_title.h"
#include "study/study_info.h"
#include "terminal/history_offer.h"
#include "terminal/internal/menu_plan.h"
#include "terminal/logon_dialog.h"
#include "terminal/news_popup.h"
#include "terminal/pane_man.h"
#include "terminal/reregister.h"
#include "terminal/server_message.h"
#include "terminal/single_instance.h"
#include "util/install_paths.h"
#include "util/logon_info.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"

// Carries the frame from its window class to its destruction and keeps two members in step with
// the real windows: m_nTimerRunning says whether the pump timer is set, and m_pSptWnd is null
// while there is no layout window. Each pump tick first polls the instance lock and then runs
// m_pump, which also holds the server's message. Closing depends on its order: the question, the
// history offer while the feed still answers, the feed, the timer, and last the base class. After
// a logon or a disconnect the rest of the program learns of it through an event, queued for a
// reconnect and processed at once for a disconnect.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

namespace {

// Bar order, not id order: select and delete stand before the separator, the drawing tools and
// remove-all after it. The values must match ID_DRAWLINE_* in the header.
constexpr UINT kDrawLineBarButtons[] = {55588, 55602, ID_SEPARATOR, 55590, 55591, 55592,
                                        55593, 55594, 55595, 55596, 55603, 55604, 55605};

// The layout window's colours and gap from "Sys"/"Layout"/"Face"; defaults where it is missing.
void ReadLayoutFace(CQVPaneSptWnd& layout) {
    // Each default is written twice because either the whole key or just one of its attributes can
    // be absent.
    CQVAttrTreeNode* face = QVS_GetKey("Sys", "Layout", "Face");
    layout.SetBkColor(face ? QVS_GetColorAttr(face, "BkColor", 0x000000) : 0x000000);
    layout.SetBorderColor(face ? QVS_GetColorAttr(face, "BorderColor", 0x646464) : 0x646464);
    layout.SetSelectedBorderColor(face ? QVS_GetColorAttr(face, "SelBorderColor", 0x000096) : 0x000096);
    layout.SetSpace(face ? QVS_GetIntAttr(face, "Space", 0) : 0);
}

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_COMMAND(ID_LOGON_AGAIN, OnLogonAgain)
    ON_UPDATE_COMMAND_UI(ID_LOGON_AGAIN, OnUpdateLogonAgain)
    ON_COMMAND(ID_DISCONNECT, OnDisconnect)
    ON_UPDATE_COMMAND_UI(ID_DISCONNECT, OnUpdateDisconnect)
    ON_COMMAND(ID_SHOW_SERVER_MESSAGE, OnShowServerMessage)
END_MESSAGE_MAP()

CMainFrame::CMainFrame()
    : m_pCustomTitle(std::make_unique<CCustomTitle>()),
      m_pNavigator(std::make_unique<CSchemeNavigator>(this)),
      m_pMenuPlan(std::make_unique<qvterm::MenuPlan>()) {}

CMainFrame::~CMainFrame() {
    qvterm::DestroyNewsPopup();
    // OnDestroy has normally deleted the layout window and nulled the pointer; this covers a frame
    // that goes without it. It must come before m_pViewMan.reset(), because the layout window was
    // constructed with a raw pointer to that manager.
    if (m_pSptWnd) {
        delete m_pSptWnd;
        m_pSptWnd = nullptr;
    }
    m_pViewMan.reset();
    m_pCustomTitle.reset();
    // What the user changed in the studies is kept once the window is gone.
    TAF_WriteTAStudyInfoFile();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    WNDCLASS existing;
    // The lookup comes first because registering a class name that already exists fails.
    if (!GetClassInfo(nullptr, kMainFrameClass, &existing)) {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // Without a class brush the system does not erase the client area, so the windows inside
        // must paint all of it.
        wc.hbrBackground = nullptr;
        // The class and its icon live as long as the process.
        static const HICON icon = static_cast<HICON>(
            LoadImage(nullptr, QV_SysFile("main.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
        wc.hIcon = icon;
        wc.lpszClassName = kMainFrameClass;
        RegisterClass(&wc);
    }
    cs.lpszClass = kMainFrameClass;
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The base class adds the sunken client edge itself, so the bit is cleared after its call;
    // cleared earlier, it would come back.
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
    return TRUE;
}

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
    // Answering -1 makes window creation fail. The base call and the caption theme are required in
    // this way, while a failure of either bar below does not stop the frame.
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_pCustomTitle->SubClassWnd(this, 0, 0))
        return -1;
    // The settings-built menu replaces any menu the window was given.
    if (HMENU menu = ::GetMenu(m_hWnd)) {
        ::SetMenu(m_hWnd, nullptr);
        ::DestroyMenu(menu);
    }
    if (!m_wndInfoBar.GetSafeHwnd())
        m_wndInfoBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, kInfoBarId);
    // Created without WS_VISIBLE, so the bar stays hidden until its command floats it.
    if (!m_wndDrawLineBar.m_hWnd &&
        m_wndDrawLineBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, CRect(0, 0, 0, 0),
                                  kDrawLineBarId)) {
        m_wndDrawLineBar.SetButtons(kDrawLineBarButtons, int(std::size(kDrawLineBarButtons)));
        m_wndDrawLineBar.SetWindowText("画线工具");
    }
    // Only sets the budget; ticks begin when StartPumpTimer is called, which creation does not do.
    m_pump.SetBudgetMs(qvterm::ReadPumpBudgetMs());
    m_pNavigator->Load();
    return 0;
}

BOOL CMainFrame::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
    // The manager is made before the layout window, whose constructor takes it. Both null tests
    // let a repeated call keep what exists.
    if (!m_pViewMan)
        m_pViewMan = std::make_unique<CQVPaneMan>(this);
    if (!m_pSptWnd) {
        m_pSptWnd = new CQVPaneSptWnd(m_pViewMan.get());
        ReadLayoutFace(*m_pSptWnd);
        CRect client;
        GetClientRect(&client);
        if (!m_pSptWnd->Create(this, client, context, WS_CHILD | WS_VISIBLE)) {
            // Nulling the pointer after a failed Create matters, since other methods take a
            // non-null m_pSptWnd for a usable layout window.
            delete m_pSptWnd;
            m_pSptWnd = nullptr;
            return FALSE;
        }
    }
    return TRUE;
}

void CMainFrame::StartPumpTimer() {
    if (m_nTimerRunning)
        return;
    SetTimer(kPumpTimerId, qvterm::CEventPump::kTickMs);
    m_nTimerRunning = 1;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id != kPumpTimerId) {
        CFrameWnd::OnTimer(id);
        return;
    }
    if (m_pInstanceLock) {
        // The callback only lifts the window in the z-order: with SWP_NOMOVE and SWP_NOSIZE the
        // four zeros are ignored.
        m_pInstanceLock->Poll([this] { ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
    }
    m_pump.OnTick();
}

void CMainFrame::OnClose() {
    if (::MessageBox(m_hWnd, "确认要退出系统?", "退出提示", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The offer asks the feed for the market status and the trade days, so it has to run before
    // ShutDownFeed.
    if (DM_bIsConnect())
        OfferHistoryDownload();
    ShutDownFeed();
    if (m_nTimerRunning) {
        KillTimer(kPumpTimerId);
        m_nTimerRunning = 0;
    }
    // Both dialogs get the opposite flags from the commands that open them, and this happens
    // before the base class closes the frame.
    ShowMoniterDialog(false);
    ShowReleateBlockInfoDlg(CSymbolInfo(), false, true);
    CFrameWnd::OnClose();
}

void CMainFrame::OfferHistoryDownload() {
    const unsigned long last = QV_GetLastSaveAllKLineDate();
    CMarketStatus status;
    DM_bGetMarketStatus(27, "000001", status);
    std::vector<qvb::xdate> days;
    // The day query uses market_date, which the status call above fills, so the two calls cannot
    // be swapped.
    DM_bGetTradeDays(27, days, status.market_date, 2, true);
    const qvterm::HistoryOffer offer = qvterm::DecideHistoryOffer(last, days, status.state);
    if (!offer.offer)
        return;
    if (::MessageBox(m_hWnd, "退出前，您是否要下载补全日线数据\n(选股、报表分析、脱机浏览等功能需要完整的日线数据，"
                   "如果不使用这些功能，不必下载)",
                   "提示", MB_YESNO) != IDYES)
        return;
    const qvb::xdate from{static_cast<uint32_t>(last)};
    // The saved date moves forward only when the dialog returns 1. After any other result the next
    // offer still starts from the old date, so no gap is skipped.
    if (DT_ShowDownloadAllKLineDialog(m_hWnd, from, status.market_date, offer.fromMemory) == 1)
        QV_SetLastSaveAllKLineDate(status.market_date.get_date());
}

void CMainFrame::ShutDownFeed() {
    // The network goes before the data manager that it feeds. OnDisconnect calls DM_Disconnect
    // instead of uninitializing, because there the program runs on and may log on again.
    NM_CloseNetPlatform();
    DM_bUninitialize();
}

void CMainFrame::OnDestroy() {
    CFrameWnd::OnDestroy();
    if (m_pSptWnd) {
        // Its own destruction saves the scheme when it is being edited.
        m_pSptWnd->DestroyWindow();
        // Nulled so that the destructor does not delete it a second time.
        delete m_pSptWnd;
        m_pSptWnd = nullptr;
    }
}

void CMainFrame::OnLogonAgain() {
    int downloaded = 0;
    switch (RunLogonDialog(m_hWnd, &downloaded)) {
        case QV_LOGON_OFFLINE: {
            _tag_LogonInfo info;
            QV_GetLogonInfo(info);
            if (!DM_bInitialize())
                ::MessageBox(m_hWnd, "DM_bInitialize failed.", "", MB_OK);
            break;
        }
        case QV_LOGON_ONLINE:
            BuildMainMenu();
            // The first online logon sends no reconnect event and does not initialize again here;
            // it only clears the flag, so every later online logon counts as a reconnect.
            if (!m_bFirstOnlineLogonPending) {
                // Freshly downloaded data is loaded, and the blocks rebuilt from it, before the
                // reconnect event is queued, so observers of the event find the new data.
                if (downloaded == 1) {
                    if (!DM_bInitialize())
                        ::MessageBox(m_hWnd, "DM_bInitialize failed.", "", MB_OK);
                    DMS_InitBlock();
                }
                DM_bAddQueueEvent(qvb::ref_ptr<CEventBase>(new CReconnectEvent));
            }
            m_bFirstOnlineLogonPending = 0;
            break;
        case QV_LOGON_UPDATING:
            // Ends the message loop directly, without the question and the steps of OnClose.
            PostQuitMessage(0);
            break;
        default:
            break;
    }
}

void CMainFrame::OnUpdateLogonAgain(CCmdUI* ui) {
    ui->Enable(!DM_bIsConnect());
}

void CMainFrame::OnDisconnect() {
    // Downloads are stopped and logged out while the network platform is still open.
    FDC_StopDownLoadCurrentFile();
    FDC_LogoutFromServer();
    NM_CloseNetPlatform();
    DM_Disconnect();
    // If the feed still reports a connection, neither the event nor the message goes out.
    if (DM_bIsConnect())
        return;
    qvb::ref_ptr<CEventBase> event(new CDisconnectEvent);
    CQVSession::ProcessDataEvent(event);
    // Drops this reference before the modal box, so the event is not held while the box waits for
    // the user.
    event = qvb::ref_ptr<CEventBase>();
    ::MessageBox(m_hWnd, "行情断开", QV_GetProductName().c_str(), MB_OK);
}

void CMainFrame::OnUpdateDisconnect(CCmdUI* ui) {
    ui->Enable(DM_bIsConnect());
}

void CMainFrame::OnShowServerMessage() {
    ShowServerMessage(true);
}

void CMainFrame::ShowServerMessage(bool force) {
    qvterm::ShowServerMessageOnce(this, m_pump.ServerMessage(), force);
}

// CMainFrame: the program's one top-level window. Its client is the layout window in which all
// views live; its 100 ms timer sends the heartbeat and pumps data events to every observer; it
// closes the program in order. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/frame_wnd.h"
#include "platform/controls/control_bar.h"
#include "terminal/event_pump.h"

class CCustomTitle;
class CQVBaseViewMan;
class CQVPaneSptWnd;

namespace qvterm {
class CInstanceLock;
}

// The frame's window class: a second start finds the running frame by it.
inline constexpr const char* kMainFrameClass = "VELTRANOMIK_PRMK";

// Commands of the frame.
enum : UINT {
    ID_LOGON_AGAIN = 1001,
    ID_DISCONNECT = 1002,
    ID_SHOW_SERVER_MESSAGE = 1009,
    ID_FIRST_SECTION_COMMAND = 1251,
    kPumpTimerId = 1,
    kInfoBarId = 0xE800,
};

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // Layout loading by name; also used for the first layout of the start-up.
    void LoadLayout(const std::string& name);
    // Shows the last logon reply's text at most once a day, or again when forced.
    void ShowServerMessage(bool force);
    // Starts timer 1 unless it runs.
    void StartPumpTimer();
    bool PumpTimerRunning() const { return m_nTimerRunning != 0; }

    // The single-instance lock this process holds: its "raise" requests are answered on the
    // timer. Borrowed; may be null.
    void SetInstanceLock(qvterm::CInstanceLock* lock) { m_pInstanceLock = lock; }

    bool IsFirstOnlineLogonPending() const { return m_bFirstOnlineLogonPending != 0; }
    void ClearFirstOnlineLogonPending() { m_bFirstOnlineLogonPending = 0; }
    CQVPaneSptWnd* GetLayoutWindow() const { return m_pSptWnd; }
    CQVBaseViewMan* GetViewManager() const { return m_pViewMan.get(); }
    CCustomTitle* GetCustomTitle() const { return m_pCustomTitle.get(); }
    qvterm::CEventPump& Pump() { return m_pump; }
    const std::string& GetServerMessage() const { return m_pump.ServerMessage(); }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

protected:
    BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;

    void OnLogonAgain();
    void OnUpdateLogonAgain(CCmdUI* ui);
    void OnDisconnect();
    void OnUpdateDisconnect(CCmdUI* ui);
    void OnShowServerMessage();

private:
    // The steps of closing before the framework destroys the window.
    void OfferHistoryDownload();
    void ShutDownFeed();

    uint8_t m_bFirstOnlineLogonPending = 1;
    std::unique_ptr<CCustomTitle> m_pCustomTitle;
    CToolBar m_wndDrawLineBar;
    // The layout window and the manager that makes its views; the window goes first.
    std::unique_ptr<CQVBaseViewMan> m_pViewMan;
    CQVPaneSptWnd* m_pSptWnd = nullptr;  // owned
    int m_nTimerRunning = 0;
    qvterm::CEventPump m_pump;
    qvterm::CInstanceLock* m_pInstanceLock = nullptr;

    DECLARE_MESSAGE_MAP()
};

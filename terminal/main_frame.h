// CMainFrame: the program's one top-level window. Its client is the layout window in which all
// views live; its 100 ms timer sends the heartbeat and pumps data events to every observer; it
// closes the program in order. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "platform/controls/control_bar.h"
#include "terminal/event_pump.h"
#include "terminal/scheme_navigator.h"
#include "include/qv_block_info.h"
#include "util/dyn_cmd_man.h"
#include "util/dyn_cmd_table.h"
#include "views/ticker/info_status_bar.h"

class CBitmap;
class CMenu;
class CQVAttrTreeNode;
class CSMainToolBar;
class CCustomTitle;
class CQVBaseView;
class CQVBaseViewMan;
class CQVPaneSptWnd;
class CSymbolInfo;

namespace qvterm {
class CInstanceLock;
struct MenuPlan;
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
    kDrawLineBarId = 0xE830,  // apart from the information bar's id
};

// The command ranges of the settings-built menu and tool bar (terminal/main_frame_menus.cpp).
enum : UINT {
    ID_MENU_AUTO_FIRST = 7000,
    ID_MENU_AUTO_LAST = 8000,
    ID_SECTION_ITEM_FIRST = 1151,
    ID_SECTION_ITEM_LAST = 1350,
    ID_BLOCK_ITEM_FIRST = 1351,
    ID_BLOCK_ITEM_LAST = 1750,
    ID_CELL_VIEW_FIRST = 8051,
    ID_CELL_VIEW_LAST = 8200,
    ID_TOOL_AUTO_FIRST = 20000,
    ID_TOOL_AUTO_LAST = 21000,
    ID_MAIN_TOOLBAR = 59393,
};

// Commands of the drawing tool bar (terminal/main_frame_keys.cpp).
enum : UINT {
    ID_DRAWLINE_SELECT = 55588,
    ID_DRAWLINE_STRAIGHT = 55590,
    ID_DRAWLINE_SEGMENT = 55591,
    ID_DRAWLINE_GANN = 55592,
    ID_DRAWLINE_PERCENT = 55593,
    ID_DRAWLINE_GOLDEN = 55594,
    ID_DRAWLINE_EQUAL = 55595,
    ID_DRAWLINE_FIBONACCI = 55596,
    ID_DRAWLINE_DELETE = 55602,
    ID_DRAWLINE_PARALLEL = 55603,
    ID_DRAWLINE_REGRESSION = 55604,
    ID_DRAWLINE_REMOVE_ALL = 55605,
    ID_SHOW_DRAWLINE_BAR = 2401,
    IDR_DRAWLINE_BAR = 141,
};

class CMainFrame : public CFrameWnd, public CSchemeNavigatorHost {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // Layout loading by name; also used for the first layout of the start-up, Escape and the
    // function keys (terminal/main_frame_views.cpp).
    void LoadLayout(const std::string& name);
    void GetCurrentLayoutName(std::string& name) override;
    void GetLayoutParamSet(CQVParamSet& params) override;
    CSchemeNavigator& GetNavigator() { return *m_pNavigator; }
    HWND GetFullScreenView() const { return m_hFullScreenView; }

    // The registered view messages; each frees its record (also when it does nothing with it)
    // and answers 0. Dialogs and the frame's own keys call them directly.
    LRESULT OnViewFullScreen(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewChangeSymbol(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewChangeParam(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewChangeLayout(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewChangeView(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewKeyWizzard(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewInsertDeleteView(WPARAM wparam, LPARAM lparam);

    // Keys that reach the frame unhandled (terminal/main_frame_keys.cpp); true when consumed.
    bool OnFrameKey(UINT key);
    // The drawing tool bar, floated by command 2401.
    CToolBar& GetDrawLineBar() { return m_wndDrawLineBar; }
    CQVInfoStatusBar& GetInfoBar() { return m_wndInfoBar; }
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

    // A command of the settings-built menu: kind 1 a settings item, 2 an item of a market's
    // sections, 3 an item of a block type's blocks. The key belongs to the settings store. The
    // section or block lies in the build's reading (list, then type and entry for a block, entry
    // for a section), which lives until the next build clears the records.
    struct _tagMICmd {
        CQVAttrTreeNode* key = nullptr;
        int kind = 0;
        uint32_t list = 0;
        uint32_t type = 0;
        uint32_t entry = 0;
    };
    // The menu bar and the main tool bar from the settings, again after each new logon
    // (terminal/main_frame_menus.cpp, terminal/main_frame_toolbar.cpp).
    void BuildMainMenu();
    void BuildToolBars();
    // Posts the layout and parameter changes that a settings key describes; a key with "_MI"
    // children first asks which of them under the tool bar.
    void ExecuteNode(CQVAttrTreeNode* key);
    const CQVDynCmdTable<_tagMICmd, 1>& MenuCommands() const { return m_menuCmds; }
    const CQVDynCmdMan& ToolCommands() const { return m_toolCmds; }
    CSMainToolBar* GetMainToolBar() const { return m_pMainToolBar.get(); }
    // The menu bar shown: the caption theme's when it has taken over the frame.
    CMenu* GetFrameMenu();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info = nullptr) override;

protected:
    // The keyboard wizard with the key as its first character.
    virtual void OpenKeyWizard(UINT key);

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
    // The settings-built commands: true when the id or message was one of theirs.
    bool OnMenuCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info);
    bool OnMenuWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
    void BuildMenuItems(HMENU menu, size_t& at);
    bool BuildServicePopup(HMENU popup, size_t item);
    bool AppendBlockPopups(HMENU menu, size_t item);
    // The names of block type `type` of block list `list` into its popup, with ids from `id` on;
    // the id after them. A refill replaces the records the list's popups made before.
    int FillBlockPopup(HMENU popup, uint32_t list, size_t type, int id, bool refill);
    // When `opened` is a popup of block types, all popups of its list show the blocks as they are
    // now.
    void RefreshBlockPopups(HMENU opened);
    void RegisterKeyWizard();
    void WithdrawKeyWizard();
    // Keeps the first record of an id.
    void AddMenuCmd(UINT id, int kind, CQVAttrTreeNode* key, uint32_t list, uint32_t type, uint32_t entry);
    void BuildMainToolBar(CQVAttrTreeNode* bar);
    // A tool-bar button whose key asks under it which of its "_MI" children to run.
    static bool IsDropDownButton(CQVAttrTreeNode* key);
    void LoadToolBarImages(CQVAttrTreeNode* bar);
    void OnMenuCommand(UINT id);
    void OnToolCommand(UINT id);
    void OnSectionOrBlockItem(UINT id);
    void OnCellViewType(UINT id);
    void RunSettingsItem(CQVAttrTreeNode* key, bool fromToolBar);
    bool OnToolTip(NMHDR* header, LRESULT& result);
    // The fixed commands (terminal/main_frame_commands.cpp): true when the id was one of them.
    bool OnFixedCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info);
    void OnFixedCommand(UINT id);
    void OnUpdateFixedCommand(UINT id, CCmdUI* ui);
    void OnChangePassword();
    void OnPreDataDownload();
    void ToggleEditMode();
    LRESULT OnQuickBarNotify(WPARAM wparam);
    void UpdateMenuPopup(HMENU popup);

    // The symbol step of a symbol or parameter change: current symbol first, then the layout.
    void ApplySymbol(CView* sender, const CSymbolInfo& symbol);
    // After a layout command that may have named the layout anew (a new, renamed, saved-as or
    // removed layout): when the layout window's name is no longer `before`, the views made from
    // now on and the information bar take the new one.
    void FollowLayoutName(const std::string& before);
    void OnDrawLineCommand(UINT id);
    void OnUpdateDrawLine(CCmdUI* ui);
    void OnShowDrawLineBar();
    void OnUpdateShowDrawLineBar(CCmdUI* ui);
    void BackStep();
    void PageSymbol(bool next);
    void FunctionKey(UINT key);
    bool ToggleChartViews();

    // The steps of closing before the framework destroys the window.
    void OfferHistoryDownload();
    void ShutDownFeed();

    uint8_t m_bFirstOnlineLogonPending = 1;
    std::unique_ptr<CCustomTitle> m_pCustomTitle;
    CToolBar m_wndDrawLineBar;
    CQVInfoStatusBar m_wndInfoBar;  // the bottom bar
    // The layout window and the manager that makes its views; the window goes first.
    std::unique_ptr<CQVBaseViewMan> m_pViewMan;
    CQVPaneSptWnd* m_pSptWnd = nullptr;  // owned
    int m_nTimerRunning = 0;
    qvterm::CEventPump m_pump;
    qvterm::CInstanceLock* m_pInstanceLock = nullptr;
    std::unique_ptr<CSchemeNavigator> m_pNavigator;
    std::unique_ptr<CBitmap> m_pDrawLineImages;  // the bar's image strip, given once
    HWND m_hFullScreenView = nullptr;  // the view shown full screen, by window: it may go first
    // The settings-built commands, cleared at each build.
    CQVDynCmdTable<_tagMICmd, 1> m_menuCmds;
    CQVDynCmdMan m_toolCmds;
    std::unique_ptr<qvterm::MenuPlan> m_pMenuPlan;  // the menu build's reading, kept for its room
    UINT m_nNextMenuId = ID_MENU_AUTO_FIRST;
    std::vector<std::pair<std::string, std::string>> m_keyWizardCodes;  // code and caption of each entry the menu registered
    int m_nToolCounter = 0;
    // The tool bar's bitmaps outlive the bar, which borrows the background.
    std::vector<std::unique_ptr<CBitmap>> m_toolBarBitmaps;
    std::unique_ptr<CSMainToolBar> m_pMainToolBar;
    int m_nLastToolButton = 0;  // index of the tool-bar button last pressed

    DECLARE_MESSAGE_MAP()
};

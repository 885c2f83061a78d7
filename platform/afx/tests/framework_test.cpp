// Framework bases: run-time creation by name, frame and view with command routing and
// update-UI, message maps with plain and registered messages, the application loop with idle
// processing, modal loops of a window, and resource scopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/document.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/win_app.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Each FrameworkTest case runs an application with one frame and one view on a headless driver,
// sends it messages and checks which handlers answered. The handlers append to g_trail, which
// SetUp empties so that a case sees just its own entries. InitInstance makes the frame and view,
// SetUp fetches both, and TearDown destroys what is left and drains the queue. The ResourceScope
// test at the end needs no window.
std::vector<std::string> g_trail;
// The number of a registered message is handed out at run time, so it cannot be a constant like
// the command ids.
UINT g_registered = RegisterWindowMessage("QVRWM_CHANGE_LAYOUT");

// No message map below takes kNobodyCmd; it stands for a command without a handler.
constexpr UINT kViewCmd = 1001, kFrameCmd = 1002, kAppCmd = 1003, kNobodyCmd = 1004;

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    int draws = 0;
    HWND keys = nullptr;  // a child the view gives the keys to when it is activated

    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override {
        // The base runs first, so that the child's SetFocus comes last and decides where the keys
        // end up.
        CView::OnActivateView(activate, activated, deactivated);
        if (activate && keys)
            ::SetFocus(keys);
    }

protected:
    void OnDraw(CDC*) override { ++draws; }
    void OnLButtonDown(UINT, CPoint pt) override { g_trail.push_back("view:click " + std::to_string(pt.x)); }
    void OnViewCmd() { g_trail.push_back("view:cmd"); }
    void OnUpdateViewCmd(CCmdUI* ui) { ui->SetCheck(1), ui->Enable(TRUE); }
    LRESULT OnChangeLayout(WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); }
    LRESULT OnUser(WPARAM, LPARAM l) { return l * 2; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(kViewCmd, OnViewCmd)
ON_UPDATE_COMMAND_UI(kViewCmd, OnUpdateViewCmd)
ON_REGISTERED_MESSAGE(g_registered, OnChangeLayout)
ON_MESSAGE(WM_USER + 5, OnUser)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
protected:
    void OnFrameCmd() { g_trail.push_back("frame:cmd"); }
    void OnRange(UINT id) { g_trail.push_back("frame:range " + std::to_string(id)); }
    void OnDestroy() override {
        g_trail.push_back("frame:destroy");
        CFrameWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};
// The frame maps kViewCmd as well, so the routing test can tell the order: if the frame were asked
// before the view, the trail would hold "frame:cmd".
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(kFrameCmd, OnFrameCmd)
ON_COMMAND(kViewCmd, OnFrameCmd)
ON_COMMAND_RANGE(2000, 2009, OnRange)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    int idles = 0;
    CDocument doc;
    BOOL InitInstance() override {
        CCreateContext ctx;
        // Found by its string alone, which works because IMPLEMENT_DYNCREATE registered the view
        // class at load.
        ctx.m_pNewViewClass = CRuntimeClass::FromName("CTestView");
        ctx.m_pCurrentDoc = &doc;
        // Made on the heap and not deleted by the application: the frame deletes itself in
        // PostNcDestroy.
        auto* frame = static_cast<CFrameWnd*>(RUNTIME_CLASS(CTestFrame)->CreateObject());
        if (!frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, nullptr, 0,
                           &ctx)) {
            return FALSE;
        }
        m_pMainWnd = frame;
        // This makes the pane the active view; SetUp depends on it when it calls GetActiveView.
        frame->InitialUpdateFrame(&doc, TRUE);
        return TRUE;
    }
    BOOL OnIdle(LONG count) override {
        // The count starts again at 0 for each idle period, so this counts periods and not calls.
        if (count == 0)
            ++idles;
        return CWinApp::OnIdle(count);
    }
    void OnAppCmd() { g_trail.push_back("app:cmd"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(kAppCmd, OnAppCmd)
END_MESSAGE_MAP()

class RecordingCmdUI : public CCmdUI {
public:
    // -1 means that the method was not called, which keeps "left alone" apart from "set to 0".
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        enabled = on;
    }
    void SetCheck(int c) override { checked = c; }
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trail.clear();
        ASSERT_TRUE(app.InitInstance());
        frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        view = static_cast<CTestView*>(frame->GetActiveView());
        ASSERT_NE(view, nullptr);
        // Handles what creation left in the queue, including the first paint that the drawing test
        // counts.
        driver.RunUntilIdle();
    }
    void TearDown() override {
        // Null when the case has already closed the window itself, as the application loop test
        // does.
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        driver.RunUntilIdle();
        driver.ClearScript();
        // The main window's end posted the quit meant for the program; the next test starts clean.
        MSG m;
        while (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    CTestApp app;
    CFrameWnd* frame = nullptr;
    CTestView* view = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(FrameworkTest, ClassesAreCreatedByNameAndKnowTheirKind) {
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchView"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CView")->CreateObject(), nullptr);  // not creatable
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CView)));
    EXPECT_TRUE(view->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(view->IsKindOf(RUNTIME_CLASS(CFrameWnd)));
    EXPECT_EQ(view->GetDocument(), &app.doc);
}

TEST_F(FrameworkTest, ViewFillsTheClientAndDrawsThroughOnDraw) {
    CRect client, pane;
    frame->GetClientRect(&client);
    view->GetClientRect(&pane);
    EXPECT_EQ(client.Size(), pane.Size());
    EXPECT_GE(view->draws, 1);
    // The view has no `keys` child here, so the focus that InitialUpdateFrame gave it stays on the
    // view.
    EXPECT_EQ(GetFocus(), view->m_hWnd);
}

TEST_F(FrameworkTest, CommandsGoToTheViewThenTheFrameThenTheApplication) {
    struct Case {
        UINT id;
        const char* who;
    } cases[] = {
        {kViewCmd, "view:cmd"}, {kFrameCmd, "frame:cmd"}, {kAppCmd, "app:cmd"}, {2003, "frame:range 2003"}};
    for (const Case& c : cases) {
        // The trail would otherwise still hold the previous command's entry and the one-element
        // comparison would fail.
        g_trail.clear();
        frame->SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(g_trail, std::vector<std::string>{c.who}) << c.id;
    }
    g_trail.clear();
    frame->SendMessage(WM_COMMAND, kNobodyCmd, 0);
    EXPECT_TRUE(g_trail.empty());
}

// kFrameCmd has a command handler but no update handler, so it is enabled and its check stays -1.
// kNobodyCmd has neither and is disabled, giving 0 and -1.
TEST_F(FrameworkTest, UpdateUiAsksTheHandlerOrDisablesWithoutOne) {
    struct Case {
        UINT id;
        int enabled, checked;
    } cases[] = {{kViewCmd, 1, 1}, {kFrameCmd, 1, -1}, {kNobodyCmd, 0, -1}};
    for (const Case& c : cases) {
        RecordingCmdUI ui;
        ui.m_nID = c.id;
        ui.DoUpdate(frame, TRUE);
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
        EXPECT_EQ(ui.checked, c.checked) << c.id;
    }
    EXPECT_TRUE(g_trail.empty());  // asking never runs a command
}

TEST_F(FrameworkTest, MessageMapsTakePlainAndRegisteredMessagesAndHandlersTakeInput) {
    // The two handlers compute differently, 41 + 1 and 21 * 2, so each 42 shows that the right
    // parameter reached the right handler.
    EXPECT_EQ(view->SendMessage(g_registered, 41, 0), 42);
    EXPECT_EQ(view->SendMessage(WM_USER + 5, 0, 21), 42);
    driver.Click(view->m_hWnd, {33, 12});
    driver.RunUntilIdle();
    EXPECT_EQ(g_trail, std::vector<std::string>{"view:click 33"});
}

TEST_F(FrameworkTest, ApplicationLoopRunsIdleAndEndsWithTheMainWindow) {
    // Scripted before Run, because Run does not return until the loop has ended.
    driver.Script([&] { frame->PostMessage(WM_CLOSE); });
    int code = app.Run();
    EXPECT_EQ(code, 0);
    EXPECT_GE(app.idles, 1);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(g_trail, std::vector<std::string>{"frame:destroy"});
}

TEST_F(FrameworkTest, WindowModalLoopKeepsTimersRunningUntilEnded) {
    qvp::TestClock clock(0);
    int ticks = 0;
    view->SetTimer(9, 100, nullptr);
    // A lambda with captures does not convert to a timer callback, so the counter is reached
    // through a static pointer.
    static int* s_ticks;
    s_ticks = &ticks;
    UINT_PTR thread_timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++*s_ticks; });
    // Each advance of 100 makes the 100 ms timer due once, so two of them give ticks == 2. The
    // view's own timer is not counted.
    driver.Script([&] { clock.advance(100); });
    driver.Script([&] { clock.advance(100); });
    // Ends the loop after both advances; the 7 comes back as the result of RunModalLoop.
    driver.Script([&] { view->EndModalLoop(7); });
    EXPECT_EQ(view->RunModalLoop(), 7);
    // The callback writes to the local `ticks` through s_ticks, so the timer must not outlive this
    // function.
    KillTimer(nullptr, thread_timer);
    EXPECT_EQ(ticks, 2);
}

// The frame coming back to the front after another window had the activation (a question it
// asked) activates its active view again, which gives the keys back to the control it keeps them in.
TEST_F(FrameworkTest, TheActiveViewTakesTheKeysBackWhenItsFrameComesBack) {
    WNDCLASS wc{};
    wc.lpszClassName = "FrameworkTestKeys";
    wc.lpfnWndProc = DefWindowProc;
    RegisterClass(&wc);
    // The list is a child of the view, so focus on the view itself would not pass the final check.
    HWND list = CreateWindowEx(0, "FrameworkTestKeys", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, view->m_hWnd,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    view->keys = list;
    ::SetFocus(list);
    // A visible popup owned by the frame takes the activation from it, as the next check on
    // GetActiveWindow confirms.
    HWND question = CreateWindowEx(0, "FrameworkTestKeys", "退出提示", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50,
                                   50, 200, 100, frame->m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(GetActiveWindow(), question);
    // With the popup gone its owner is activated again: the frame's OnActivate calls the view's
    // OnActivateView, which sets the focus to `keys`.
    DestroyWindow(question);
    driver.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), frame->m_hWnd);
    EXPECT_EQ(GetFocus(), list) << "the keys went to "
                                << (GetFocus() == view->m_hWnd ? "the view" : "another window");
    // Cleared before the list is destroyed, so a later activation in TearDown does not use a dead
    // handle.
    view->keys = nullptr;
    DestroyWindow(list);
}

TEST(ResourceScope, SwitchesTheCurrentLibraryAndRestoresIt) {
    // Made-up handles are enough, since they are only stored and compared and nothing is loaded
    // from them.
    auto lib = [](uintptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
    AfxSetInstanceHandle(lib(1));
    EXPECT_EQ(AfxGetResourceHandle(), lib(1));
    {
        qvp::ResourceScope outer(lib(2));
        EXPECT_EQ(AfxGetResourceHandle(), lib(2));
        {
            qvp::ResourceScope inner(lib(3));
            EXPECT_EQ(AfxGetResourceHandle(), lib(3));
        }
        // The inner scope gives back 2, the handle it replaced, and not the program's own 1.
        EXPECT_EQ(AfxGetResourceHandle(), lib(2));
    }
    EXPECT_EQ(AfxGetResourceHandle(), lib(1));
    // The instance handle is shared by the whole process, so it is put back to null for the tests
    // that follow.
    AfxSetInstanceHandle(nullptr);
}

}  // namespace

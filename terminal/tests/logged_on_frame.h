// The main program against the quote-server peer on loopback: an install root whose only server
// is the peer, the logon dialog answered by the driver, closing with the exit question, and the
// logged-on frame over the simulated market with the view plug-ins in its program folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/des.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "pane/base_view.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/win_app.h"
#include "platform/controls/menu.h"
#include "platform/sys/tick.h"
#include "terminal/logon_dialog.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"
#include "tests/peers/quote_sim.h"
#include "util/logon_info.h"
#include "util/message_records.h"
#include "util/profile_helpers.h"
#include "util/view_messages.h"

namespace termtest {

// The id of the item at the end of a path of captions in a menu and its cascades, or 0.
inline UINT MenuItemId(HMENU menu, const std::vector<std::string>& path, size_t at = 0) {
    for (int i = 0; menu && at < path.size() && i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (text != path[at])
            continue;
        if (at + 1 == path.size())
            return GetMenuItemID(menu, i);
        if (UINT id = MenuItemId(GetSubMenu(menu, i), path, at + 1))
            return id;
    }
    return 0;
}

inline qvtest::QuoteSimKeys Keys() {
    return qvtest::CountingKeys(3);
}

// An install root whose only server is the quote peer on loopback, with the peer's keys.
class PeerRootTest : public ::testing::Test {
protected:
    void StartPeer(const std::vector<std::string>& extra) {
        ASSERT_TRUE(sim.Start(Keys(), extra)) << sim.LastError();
        const qvtest::InstallTree& t = root.tree;
        t.write(
            t.sys("QVSock.ini"),
            "[CONNECT]\nSERVER_COUNT=1\nCURRENT_SERVER=1\nSERVER_NAME_1=本机模拟行情\nSERVER_IP_1=127.0.0.1\n"
            "SERVER_PORT_1=" +
                std::to_string(sim.LoginPort()) + "\n" + qvtest::LogonIniSection(Keys()));
    }
    static void Press(HWND d, int id) {
        SendMessage(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
    }
    void LogOnStep(Answers& answers) {
        answers.Dialog([](HWND d) {
            SetDlgItemText(d, CBaseLogon::IDC_USER, "trader1");
            SetDlgItemText(d, CBaseLogon::IDC_PASSWORD, "s3cret");
            Press(d, CBaseLogon::IDC_LOGON);
        });
    }
    // What the user met while closing: the message boxes' captions and the download dialog's.
    struct Closing {
        std::vector<std::string> boxCaptions;
        std::string downloadCaption;
        unsigned long lastSaveBefore = 0;
        unsigned long lastSaveAfter = 0;
    };
    // Closes the frame with the exit question answered OK; while online the history question
    // follows, answered Yes, and the download it opens is cancelled as soon as it shows.
    Closing CloseFrame(CQVTerminalApp& app) {
        Closing seen;
        seen.lastSaveBefore = QV_GetLastSaveAllKLineDate();
        if (CMainFrame* frame = app.Frame()) {
            Answers answers(driver);
            answers.Box(IDOK);
            answers.Box(IDYES);
            answers.Dialog([&seen](HWND d) {
                char text[128] = {};
                GetWindowText(d, text, sizeof text);
                seen.downloadCaption = text;
                qvp::AnswerDialog(d, IDCANCEL);
            });
            SendMessage(frame->m_hWnd, WM_CLOSE, 0, 0);
            driver.RunUntilIdle();
            seen.boxCaptions = answers.captions;
        }
        seen.lastSaveAfter = QV_GetLastSaveAllKLineDate();
        app.ExitInstance();
        return seen;
    }
    void TearDown() override {
        driver.ClearScript();
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim.Stop();
        termtest::DropQuit();
    }

    TerminalRoot root;
    qvtest::QuoteSim sim;
    qvp::HeadlessDriver driver;
};

// The logged-on frame as a user first sees it: the simulated market, the program folder with the
// view plug-ins, the first layout's board showing quotes.
class LoggedOnFrameTest : public PeerRootTest {
protected:
    void SetUp() override {
        StartPeer(peerArgs);
        root.LinkLibraries();
        root.CopyDb();
    }
    // Logs on through the dialog, answering the simulator's welcome; the frame, or null.
    CMainFrame* StartLoggedOn(CQVTerminalApp& app) {
        Answers answers(driver);
        LogOnStep(answers);
        answers.Box(IDOK);  // the simulator's welcome
        return app.InitInstance() ? app.Frame() : nullptr;
    }
    // Runs what is queued as the program's loop does: each message is offered to the windows'
    // PreTranslateMessage from its own up to the frame (the frame's F10, a view's keys and
    // buttons) before it is dispatched.
    static void RunAsTheProgram() {
        MSG m;
        for (int n = 0; n < 100000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            if (!AfxPreTranslateMessage(&m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }
    // Pumps the frame until done() holds or `ms` have passed; what done() says at the end.
    static bool WaitFor(const std::function<bool()>& done, uint32_t ms = 20000) {
        const uint32_t until = GetTickCount() + ms;
        while (!done() && GetTickCount() < until) {
            RunAsTheProgram();
            Sleep(5);
        }
        return done();
    }
    // The name of the layout the frame shows.
    static std::string LayoutOf(CMainFrame* frame) {
        std::string name;
        frame->GetCurrentLayoutName(name);
        return name;
    }
    // Chooses the item at the end of the path of captions below the menu bar's 版面 menu.
    static void LayoutCommand(CMainFrame* frame, std::vector<std::string> path) {
        const HMENU menu = frame->GetFrameMenu() ? frame->GetFrameMenu()->m_hMenu : nullptr;
        path.insert(path.begin(), "版面(&L)");
        const UINT id = MenuItemId(menu, path);
        EXPECT_NE(id, 0u) << path.back();
        PostMessage(frame->m_hWnd, WM_COMMAND, id, 0);
    }
    // Makes a layout of the user's own as the user does (编辑版面, then 新建版面 with the name
    // typed into its prompt); whether the frame shows it.
    bool NewLayout(CMainFrame* frame, const std::string& name) {
        Answers answers(driver);
        answers.Dialog([&](HWND prompt) {
            SetDlgItemText(prompt, 7001, name.c_str());
            qvp::AnswerDialog(prompt, IDOK);
        });
        LayoutCommand(frame, {"编辑版面"});
        LayoutCommand(frame, {"新建版面"});
        return WaitFor([&] { return answers.Done() && LayoutOf(frame) == name; });
    }
    // Asks the frame for a layout showing a symbol, as the views ask for one.
    static void ShowLayout(CMainFrame* frame, const std::string& name, const CSymbolInfo& symbol) {
        auto layout = std::make_unique<tagQVMessageStr>();
        layout->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(name));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_LAYOUT, 0, std::move(layout));
        auto change = std::make_unique<tagQVMessageStr>();
        change->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(symbol));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_SYMBOL, 0, std::move(change));
    }
    // Asks the frame for the intraday layout of a symbol, as a double click on a board's row does.
    static void ShowIntraday(CMainFrame* frame, const CSymbolInfo& symbol) { ShowLayout(frame, "系统分时图", symbol); }
    // The first view of the current layout of class T, or null.
    template <class T>
    static T* ViewOf(CMainFrame* frame) {
        std::vector<CView*> views;
        if (CQVPaneSptWnd* layout = frame->GetLayoutWindow())
            layout->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* view = dynamic_cast<T*>(v))
                return view;
        return nullptr;
    }
    // The first view of the current layout of this class name, or null.
    static CQVBaseView* ViewNamed(CMainFrame* frame, const std::string& className) {
        std::vector<CView*> views;
        if (CQVPaneSptWnd* layout = frame->GetLayoutWindow())
            layout->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* view = dynamic_cast<CQVBaseView*>(v); view && view->GetClassName() == className)
                return view;
        return nullptr;
    }

    std::vector<std::string> peerArgs{"--market"};
};

}  // namespace termtest

// A frame for the docking-bar tests: an application object whose profile is a temporary INI
// file, a pop-up frame of a known client size with a pane, and the idle layout run on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/afx/frame_wnd.h"
#include "platform/afx/win_app.h"
#include "platform/controls/control_bar.h"
#include "platform/ui/headless_driver.h"

namespace qvdock {

class DockingTest : public ::testing::Test {
protected:
    // Makes `frame` a visible pop-up at `rect` with a pane and the main window of the test's
    // application; the caller adds bars afterwards.
    void StartFrame(CFrameWnd* made, const CRect& rect) {
        profile = ::testing::TempDir() + "/docking_bars_test.ini";
        std::remove(profile.c_str());
        app = std::make_unique<CWinApp>("DockingTest");
        app->m_pszProfileName = profile.c_str();
        frame = made;
        ASSERT_TRUE(frame->Create(nullptr, "docking", WS_POPUP | WS_VISIBLE, rect));
        hwnd = frame->m_hWnd;
        pane.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST);
        app->m_pMainWnd = frame;
    }
    void TearDown() override {
        driver.ClearScript();
        if (app)
            app->m_pMainWnd = nullptr;
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        driver.RunUntilIdle();
        app.reset();
        std::remove(profile.c_str());
    }
    // Lays the frame out until no bar asks for another layout.
    void Settle() {
        frame->RecalcLayout();
        for (int i = 0; i < 6; ++i) {
            driver.RunUntilIdle();
            if (!frame->m_bLayoutDelayed)
                break;
            app->OnIdle(0);
        }
        driver.RunUntilIdle();
    }
    CRect InFrame(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    CRect ScreenRect(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    }
    CDockBar* DockBar(UINT id) {
        CWnd* w = CWnd::FromHandlePermanent(::GetDlgItem(hwnd, static_cast<int>(id)));
        return w && w->IsKindOf(RUNTIME_CLASS(CDockBar)) ? static_cast<CDockBar*>(w) : nullptr;
    }
    // Presses at `from`, moves through `to` and releases there (screen points), one message
    // round at a time: the edge tracking runs on capture, without a loop of its own.
    void DragScreen(POINT from, POINT to) {
        driver.MoveToScreen(from);
        driver.PressScreen(from);
        driver.RunUntilIdle();
        driver.MoveToScreen(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        driver.RunUntilIdle();
        driver.MoveToScreen(to);
        driver.RunUntilIdle();
        driver.ReleaseScreen(to);
        driver.RunUntilIdle();
    }

    std::string profile;
    std::unique_ptr<CWinApp> app;
    CFrameWnd* frame = nullptr;  // deletes itself with its window
    HWND hwnd = nullptr;
    CWnd pane;
    qvp::HeadlessDriver driver;
};

}  // namespace qvdock

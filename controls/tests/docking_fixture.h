// A frame for the docking-bar tests: an application object whose profile is a temporary INI
// file, a pop-up frame of a known client size with a pane, and the idle layout run on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/afx/win_app.h"
#include "platform/controls/control_bar.h"
#include "platform/ui/headless_driver.h"

namespace qvdock {

// The caption's parts in the bar's window co-ordinates, worked out from its client rectangle as
// the caption painter lays them out.
struct CaptionGeometry {
    CRect band, close, pin;
};

inline CaptionGeometry CaptionOf(CWnd& bar, int caption_height = 18) {
    CRect window, client;
    bar.GetWindowRect(&window);
    bar.GetClientRect(&client);
    bar.ClientToScreen(&client);
    client.OffsetRect(-window.left, -window.top);
    CaptionGeometry g;
    g.band = CRect(client.left, client.top - caption_height - 2, client.right, client.top + 2);
    CRect buttons = g.band;
    buttons.DeflateRect(2, 4);
    buttons.left += 4;
    const int side = buttons.Height();
    g.close = CRect(buttons.right - 2 - side, buttons.top, buttons.right - 2, buttons.bottom);
    g.pin = CRect(g.close.left - 2 - side, buttons.top, g.close.left - 2, buttons.bottom);
    return g;
}

inline COLORREF WindowPixel(CWnd& wnd, int x, int y) {
    CWindowDC dc(&wnd);
    return dc.GetPixel(x, y);
}

inline POINT WindowPointToScreen(CWnd& wnd, CPoint p) {
    CRect window;
    wnd.GetWindowRect(&window);
    return POINT{window.left + p.x, window.top + p.y};
}

class DockingTest : public ::testing::Test {
protected:
    // Makes `frame` a visible pop-up at `rect` with a pane and the main window of the test's
    // application; the caller adds bars afterwards.
    void StartFrame(CFrameWnd* made, const CRect& rect) {
        // One file a process: ctest runs the docking suites side by side, and one suite's set-up
        // must not remove the profile another is reading.
        profile = ::testing::TempDir() + "/docking_bars_test_" + std::to_string(::getpid()) + ".ini";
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

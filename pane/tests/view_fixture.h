// Test host for the views: a frame that logs every view message, forwarded key and activation
// notice it receives and frees the records (TakeOwned), as the main frame will; a manager that
// also makes probe views; probe views that count themselves and log what reaches default
// processing; and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/layout/splitter_wnd.h"
#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "pane/spt_base_view.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"
#include "util/view_messages.h"

namespace viewtest {

// One message as the frame received it; the record, when the message carries one, is the frame's.
struct LoggedMessage {
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::unique_ptr<tagQVMessageStr> record;
};

inline bool CarriesRecord(UINT message) {
    return message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_SYMBOL || message == QVRWM_CHANGE_PARAM ||
           message == QVRWM_CHANGE_VIEW || message == QVRWM_INSERT_DELETE_VIEW;
}

class CLogFrame : public CFrameWnd {
public:
    std::vector<LoggedMessage> log;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        const bool logged = CarriesRecord(message) || message == QVRWM_FULLSCREEN || message == WM_KEYDOWN ||
                            message == WM_SYSKEYDOWN || message == SWM_VIEWACTIVE;
        if (!logged)
            return CFrameWnd::WindowProc(message, wparam, lparam);
        LoggedMessage entry{message, wparam, lparam, nullptr};
        if (CarriesRecord(message))
            entry.record = TakeOwned<tagQVMessageStr>(lparam);
        log.push_back(std::move(entry));
        return 0;
    }
    // Messages of one kind, in arrival order.
    std::vector<const LoggedMessage*> Of(UINT message) const {
        std::vector<const LoggedMessage*> out;
        for (const LoggedMessage& m : log)
            if (m.message == message)
                out.push_back(&m);
        return out;
    }
};

// A base view that exposes its fields, counts the live probes and logs the messages that reach
// default processing.
class CProbeView : public CQVBaseView {
    DECLARE_DYNCREATE(CProbeView)
public:
    CProbeView() { ++alive; }
    ~CProbeView() override { --alive; }
    static inline int alive = 0;
    std::vector<UINT> defaults;

    using CQVBaseView::m_btnRefresh;
    using CQVBaseView::m_btnScreenOps;
    using CQVBaseView::m_btnZoom;
    using CQVBaseView::m_pMemBitmap;
    using CQVBaseView::m_pMemDC;
    using CQVBaseView::m_rcCaption;

    LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        defaults.push_back(message);
        return CQVBaseView::DefWindowProc(message, wparam, lparam);
    }
};

// A frame object that outlives its window, for views that keep pointing at it.
class CKeptFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

// A split view that exposes its fields, logs what reaches default processing and which panes
// its table asked to invalidate (DrawSplitterGrid without a DC).
class CProbeSptView : public CQVSptBaseView {
    DECLARE_DYNCREATE(CProbeSptView)
public:
    std::vector<UINT> defaults;
    std::vector<std::pair<std::string, CRect>> invalidated;

    using CQVSptBaseView::m_pTrackTable;

    LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        defaults.push_back(message);
        return CQVSptBaseView::DefWindowProc(message, wparam, lparam);
    }
    void DrawSplitterGrid(CDC* dc, CQVPaneSplitterGrid* cell, const CRect& rect) override {
        if (!dc && cell && !cell->IsChildTable())
            invalidated.emplace_back(cell->GetName(), rect);
        CQVSptBaseView::DrawSplitterGrid(dc, cell, rect);
    }
    bool Defaulted(UINT message) const {
        return std::find(defaults.begin(), defaults.end(), message) != defaults.end();
    }
};

// A manager that sets frame and manager (as the main program's does) and makes a probe view
// for the name "CProbeView".
class CTestViewMan : public CQVBaseViewMan {
public:
    explicit CTestViewMan(CFrameWnd* frame = nullptr) : frame_(frame) {}
    using CQVBaseViewMan::m_nNextChildId;

    CView* CreateView(const std::string& name, CWnd* parent, CCreateContext* context) override {
        CQVBaseView* view = nullptr;
        if (name == "CProbeView") {
            view = new CProbeView;
        } else if (name == "CProbeSptView") {
            view = new CProbeSptView;
        } else {
            return CQVBaseViewMan::CreateView(name, parent, context);
        }
        view->SetClassName(name);
        InitView(view);
        if (!CreateViewWindow(view, parent, context))
            return nullptr;  // gone with its window
        return view;
    }
    int InitView(CView* view) override {
        if (auto* base = dynamic_cast<CQVBaseView*>(view)) {
            base->SetFrameWnd(frame_);
            base->SetViewMan(this);
        }
        return 1;
    }

private:
    CFrameWnd* frame_;
};

// A frame of w x h client pixels with a view filling it.
class ViewHostTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (frame_ && IsWindow(frame_hwnd_))
            frame_->DestroyWindow();
        driver.RunUntilIdle();
    }
    CLogFrame& MakeFrame(int w, int h) {
        frame_ = new CLogFrame;  // frees itself with its window
        EXPECT_TRUE(frame_->Create(nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h)));
        frame_hwnd_ = frame_->m_hWnd;
        man_ = std::make_unique<CTestViewMan>(frame_);
        return *frame_;
    }
    // A probe view placed at rect in the frame.
    CProbeView* MakeView(const CRect& rect, const std::string& caption = "") {
        auto* view = static_cast<CProbeView*>(man_->CreateView("CProbeView", frame_, nullptr));
        view->SetCaption(caption);
        view->MoveWindow(rect);
        driver.RunUntilIdle();
        return view;
    }

    static COLORREF PixelOf(CWnd& wnd, int x, int y) {
        CClientDC dc(&wnd);
        return dc.GetPixel(x, y);
    }
    static std::vector<COLORREF> Pixels(CWnd& wnd, const CRect& area) {
        CClientDC dc(&wnd);
        std::vector<COLORREF> out;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                out.push_back(dc.GetPixel(x, y));
        return out;
    }
    static int CountPixels(CWnd& wnd, const CRect& area, COLORREF colour) {
        int n = 0;
        for (COLORREF c : Pixels(wnd, area))
            n += c == colour;
        return n;
    }

    // Pixels nearer to ink than to the background: text drawn in ink, antialiased or not.
    static int CountInk(CWnd& wnd, const CRect& area, COLORREF ink, COLORREF back) {
        auto distance = [](COLORREF a, COLORREF b) {
            const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
            return dr * dr + dg * dg + db * db;
        };
        int n = 0;
        for (COLORREF c : Pixels(wnd, area))
            n += c != back && distance(c, ink) < distance(c, back);
        return n;
    }

    CLogFrame* frame_ = nullptr;
    HWND frame_hwnd_ = nullptr;
    std::unique_ptr<CTestViewMan> man_;
    qvp::HeadlessDriver driver;
};

}  // namespace viewtest

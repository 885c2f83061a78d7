// The full intraday view against the real feed logged on to the quote peer: made through QVMinute's
// GetBaseViewPointer, loaded by bare name as the view manager loads it, as a child of a top-level
// test window that stands where the main frame is and records (and frees) what the view posts.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "include/qv_param.h"
#include "qv_message.h"
#include "minute/qv_minute.h"
#include "minute/tests/minute_draw_fixture.h"
#include "pane/draw_line_man.h"
#include "platform/afx/frame_wnd.h"
#include "platform/controls/dialog.h"
#include "util/message_records.h"
#include "util/view_messages.h"
#include "platform/sys/dynlib.h"
#include "platform/ui/headless_driver.h"

namespace minutetest {

// Where the main frame stands: keeps the keys and view messages the view posts to it.
class RecordingFrame : public CFrameWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> keys;  // WM_KEYDOWN / WM_SYSKEYDOWN and the key
    std::vector<UINT> commands;
    std::vector<CSymbolInfo> symbols;          // QVRWM_CHANGE_SYMBOL records
    std::vector<std::string> inserted;         // QVRWM_INSERT_DELETE_VIEW class names
    std::vector<std::string> layouts;          // QVRWM_CHANGE_LAYOUT names
    int removals = 0;                          // QVRWM_INSERT_DELETE_VIEW asking to remove the sender

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
            keys.emplace_back(message, wparam);
            return 0;
        }
        if (message == WM_COMMAND) {
            commands.push_back(LOWORD(wparam));
            return 0;
        }
        if (message == QVRWM_CHANGE_SYMBOL || message == QVRWM_INSERT_DELETE_VIEW || message == QVRWM_CHANGE_LAYOUT) {
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
            if (message == QVRWM_INSERT_DELETE_VIEW && wparam == 1)
                ++removals;
            for (int i = 0; record && i < record->params.GetCount(); ++i) {
                const CQVParam* p = record->params.GetParam(i);
                if (p && p->GetType() == QVPT_SYMBOL)
                    symbols.push_back(static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p)->m_value);
                if (p && p->GetType() == QVPT_VIEWCLASS)
                    inserted.push_back(static_cast<const TQVParam<std::string, QVPT_VIEWCLASS>*>(p)->m_value);
                if (p && p->GetType() == QVPT_LAYOUT)
                    layouts.push_back(static_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p)->m_value);
            }
            return 0;
        }
        return CFrameWnd::WindowProc(message, wparam, lparam);
    }
};

class MinuteView : public MinuteDraw {
protected:
    void SetUp() override {
        MinuteDraw::SetUp();
        if (HasFatalFailure())
            return;
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        std::filesystem::create_symlink(std::string(build) + "/Bin/libQVMinute.so", tree_.path("Bin/libQVMinute.so"));
        module_ = LoadLibrary("QVMinute");
        ASSERT_NE(module_, nullptr);
        make_ = reinterpret_cast<CQVBaseView* (*)(const std::string&)>(GetProcAddress(module_, "GetBaseViewPointer"));
        ASSERT_NE(make_, nullptr);
        g_DrawLineManager->RemoveAllLine("");
        frame_ = new RecordingFrame;
        ASSERT_TRUE(frame_->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700)));
    }
    void TearDown() override {
        // The records the views posted reach the frame, which frees them.
        driver_.RunUntilIdle();
        if (frame_ != nullptr && ::IsWindow(frame_->GetSafeHwnd()))
            frame_->DestroyWindow();
        driver_.RunUntilIdle();
        MinuteDraw::TearDown();
    }

    // A view of w x h made by name, initialised and shown as the view manager does.
    CQVMinute& Open(int w = 1000, int h = 640) { return OpenNamed<CQVMinute>("CQVMinute", w, h); }
    // A view of the class name, w x h, with or without its caption strip.
    template <class View>
    View& OpenNamed(const char* className, int w, int h, bool caption = false) {
        CQVBaseView* made = make_(className);
        auto* view = dynamic_cast<View*>(made);
        EXPECT_NE(view, nullptr) << className;
        view->ShowCaption(caption ? TRUE : FALSE);
        EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), frame_, 0xE900 + views_++));
        view->SetFrameWnd(frame_);
        view->OnInitialUpdate();
        view->ShowView(true);
        driver_.RunUntilIdle();
        return *view;
    }
    // Shows the symbol as a user's change does, with the peer answering its daily history and
    // its quote.
    void Show(CQVMinute& view, const CSymbolInfo& symbol, const Row& quote) {
        view.ChangeSymbol(nullptr, symbol);
        const bool hasBars = symbol.service_id == kMarket &&
                             (symbol.symbol_id == kStock.symbol_id || symbol.symbol_id == kIndex.symbol_id);
        if (hasBars && view.MainModel().tradeDays.size() <= 1)
            AnswerHistory(symbol, StockBars());
        AnswerQuote(symbol, quote);
        ASSERT_TRUE(PumpUntil([&] { return view.MainModel().quoteLoaded; })) << "no quote";
        driver_.RunUntilIdle();
    }
    // Paints the view as the window system does and gives its memory surface's picture.
    void Paint(CView& view) {
        view.Invalidate(FALSE);
        view.UpdateWindow();
        driver_.RunUntilIdle();
    }

    // The text and caption of every message box that comes up while `run` runs, each answered OK.
    std::vector<std::pair<std::string, std::string>> Boxes(const std::function<void()>& run) {
        std::vector<std::pair<std::string, std::string>> boxes;
        std::function<void()> answer = [&] {
            if (HWND box = qvp::ActiveModalDialog()) {
                char text[512] = {}, caption[256] = {};
                ::GetDlgItemText(box, 0xFFFF, text, sizeof text);
                ::GetWindowText(box, caption, sizeof caption);
                boxes.emplace_back(text, caption);
                qvp::AnswerDialog(box, IDOK);
            }
            driver_.Script(answer);
        };
        driver_.Script(answer);
        run();
        driver_.ClearScript();
        return boxes;
    }

    qvp::HeadlessDriver driver_;
    HMODULE module_ = nullptr;
    CQVBaseView* (*make_)(const std::string&) = nullptr;
    RecordingFrame* frame_ = nullptr;  // frees itself with its window
    int views_ = 0;
};

}  // namespace minutetest

// The period chart in a layout frame against the real feed: the pane tests' install tree (daily
// history of 平安银行 and 万科, five-minute history of 平安银行), the market-data module logged on
// to the quote-server peer on loopback, and a frame whose manager makes "CQVChart" through
// QVChart's GetBaseViewPointer, loaded by bare name as the main program loads it. The test pumps
// the data events to the views as the main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/qv_chart.h"
#include "chart/tests/chart_fixture.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/tests/exports/export_fixture.h"
#include "pane/base_view.h"
#include "qv_event_codes.h"
#include "pane/draw_line_man.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/sync.h"
#include "platform/ui/headless_driver.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "tests/support/modal_watch.h"

namespace charttest {

inline constexpr int kFives = 2;  // days of five-minute bars (48 a day)

using ChartViewMan = layouttest::CFinishingViewMan;

class ChartView : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        std::filesystem::copy(std::string(build) + "/Sys", tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        walk_ = WalkBars();
        WriteChartData(tree_, walk_);
        feedtest::WriteHistoryFile(kPingAn.service_id, kPingAn.symbol_id, '5', feedtest::MinuteBars(kFives, 5));
        std::filesystem::create_directories(tree_.path("Dat"));
        std::filesystem::create_symlink(std::string(build) + "/Bin/libQVChart.so", tree_.path("Bin/libQVChart.so"));
        store_.ChartFonts();
        store_.Window("0", "0", "3");
        store_.Studies({"MA", "VOL", "MACD"});

        ASSERT_TRUE(sim_.Start(exporttest::Keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), exporttest::SockIni(sim_));
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(TAF_InitTAStudyInfo(tree_.sys("TA") + "/", true));
        LoadTASettings();
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        // The logon's own event follows the module's switch to online: a read before that would
        // not ask the peer.
        ASSERT_TRUE(PumpUntil([this] { return logons_ > 0; })) << "logon";

        module_ = LoadLibrary("QVChart");
        ASSERT_NE(module_, nullptr);
        make_ = reinterpret_cast<CQVBaseView* (*)(const std::string&)>(GetProcAddress(module_, "GetBaseViewPointer"));
        ASSERT_NE(make_, nullptr);
        // The library's own settings live as long as the process, which runs a whole suite.
        auto* shared = reinterpret_cast<TASettings*>(GetProcAddress(module_, "g_TASettings"));
        ASSERT_NE(shared, nullptr);
        *shared = TASettings();
        // The line tool lives as long as the process: each test starts without lines.
        g_DrawLineManager->RemoveAllLine("");
        // As the main program's manager does, the view learns its layout before its window.
        man_.Add("CQVChart", [this] {
            CQVBaseView* view = make_("CQVChart");
            if (view)
                view->SetLayoutName(man_.GetLayoutName());
            return view;
        });
    }

    void TearDown() override {
        if (frame_ && IsWindow(frame_->m_hWnd))
            frame_->DestroyWindow();
        driver_.RunUntilIdle();
        frame_.reset();
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim_.Stop();
    }

    // Counts its rounds rather than reading the tick, which a test clock may hold still.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 15000) {
        for (uint32_t waited = 0;; waited += 5) {
            Pump();
            if (done())
                return true;
            if (waited > ms)
                return false;
            Sleep(5);
        }
    }
    void Pump() {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e)) {
            history_events_ += e->type_code == QVEV_HISTORY;
            logons_ += e->type_code == QVEV_LOGON_RECOVERY;
            CQVSession::ProcessDataEvent(e);
        }
        driver_.RunUntilIdle();
    }

    // The frame with a one-cell layout named `layout` holding a period chart.
    CQVChart& OpenChart(int w = 900, int h = 640, const std::string& layout = "chart") {
        const std::string bounds = "L=\"0\" T=\"0\" R=\"" + std::to_string(w) + "\" B=\"" + std::to_string(h) + "\"";
        tree_.write(tree_.sys("VSptScheme.xml"),
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"" + layout +
                        "\"><Splitter Rows=\"1\" Cols=\"1\" " + bounds +
                        "><Grid Row=\"0\" Col=\"0\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" "
                        "FixedHeight=\"0\"><View Name=\"CQVChart\"/></Grid></Splitter></Scheme>"
                        "</ViewSplitterScheme_V1>");
        frame_ = std::make_unique<layouttest::CLayoutTestFrame>();
        man_.SetLayoutName(layout);
        EXPECT_TRUE(frame_->CreateWithLayout(man_, w, h));
        driver_.RunUntilIdle();
        EXPECT_TRUE(frame_->Layout()->LoadScheme(layout));
        driver_.RunUntilIdle();
        std::vector<CView*> views;
        frame_->Layout()->GetCurrentSchemeViews(views);
        chart_ = nullptr;
        for (CView* v : views)
            if (v && std::string(v->GetRuntimeClass()->m_lpszClassName) == "CQVChart")
                chart_ = static_cast<CQVChart*>(v);
        EXPECT_NE(chart_, nullptr);
        return *chart_;
    }
    // The chart on 平安银行's daily bars, drawn once the peer answered the history request.
    CQVChart& OpenPingAn(int w = 900, int h = 640) {
        CQVChart& chart = OpenChart(w, h);
        chart.ChangeSymbol(nullptr, kPingAn);
        EXPECT_TRUE(AnswerHistory(kPingAn, 'D', walk_));
        EXPECT_TRUE(PumpUntil([&] { return chart.State().recordCount > 0; }));
        return chart;
    }
    // Waits for the history request of symbol and type and answers it: the server holds `older`
    // bars (sent in B1) before the stored ones. True when the answer's event 14 came back.
    bool AnswerHistory(const CSymbolInfo& symbol, char type, const std::vector<feedtest::HistoryBar>& stored,
                       const std::vector<feedtest::HistoryBar>& older = {}) {
        const size_t asked = AskedCount(symbol, type);
        if (asked == 0 && !PumpUntil([&] { return AskedCount(symbol, type) > 0; }))
            return false;
        CHistoryResponse response;
        response.history_type = static_cast<uint8_t>(type);
        response.server_first = qvb::xdate(older.empty() ? stored.front().date : older.front().date);
        response.server_last = qvb::xdate(stored.back().date);
        response.server_count = static_cast<uint32_t>(older.size() + stored.size());
        if (!older.empty())
            response.b1 = feedtest::HistorySet(feedtest::ItemsOfType(type), older);
        qvb::bbdata_t payload;
        response.vCombine(payload);
        const std::string body(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
        if (!sim_.Send(CHistoryResponse::FUNCID, symbol.service_id, symbol.symbol_id, body))
            return false;
        history_events_ = 0;
        return PumpUntil([&] { return history_events_ > 0; });
    }
    size_t AskedCount(const CSymbolInfo& symbol, char type) {
        size_t n = 0;
        for (const CHistoryRequest& r : HistoryAsked())
            n += r.GetSymbolInfo().symbol_id == symbol.symbol_id && r.history_type == static_cast<uint8_t>(type);
        return n;
    }
    HWND Hwnd() const { return chart_->GetSafeHwnd(); }
    void Key(int vk, const std::vector<int>& held = {}) {
        for (int m : held)
            driver_.KeyDown(m);
        driver_.Key(vk);
        // The view passes a lone modifier on to the frame by posting it; its release follows that.
        driver_.RunUntilIdle();
        for (int m : held)
            driver_.KeyUp(m);
        driver_.RunUntilIdle();
    }
    // The client point of bar `index` in the main pane, at the height of `value`.
    POINT BarPoint(int index, double value) const {
        const CTAState& s = chart_->State();
        CTAWindow* main = chart_->Pane(0);
        const int x = static_cast<int>((index - s.from) * s.barWidth) + main->GetStudyRect().left + s.firstBarOffset;
        return POINT{x, main->LpToDp(value)};
    }
    // Draws a line of the tool's type from bar a to bar b in the main pane with the line tool.
    void DrawLine(CQVChart& chart, int a, int b, DrawLineType type = DRAWLINE_SEGMENT) {
        chart.vChangeDrawLineStatus(DRAWSTATUS_READY);
        chart.ChangeDrawLineType(type);
        const CRect area = chart.Pane(0)->GetStudyRect();
        POINT p = BarPoint(a, 0);
        POINT q = BarPoint(b, 0);
        p.y = area.top + area.Height() / 3;
        q.y = area.top + area.Height() * 2 / 3;
        driver_.MoveTo(chart.GetSafeHwnd(), p);
        driver_.Press(chart.GetSafeHwnd(), p);
        driver_.MoveTo(chart.GetSafeHwnd(), q);
        driver_.Release(chart.GetSafeHwnd(), q);
        driver_.RunUntilIdle();
        chart.vChangeDrawLineStatus(DRAWSTATUS_IDLE);
    }
public:
    // The windows as they lie on the screen, later ones over earlier ones, into one PNG of the
    // first window's size (the base-data box and dialogs float over the chart).
    void SaveComposite(const std::string& name, const std::vector<HWND>& windows) {
        CRect base;
        ::GetWindowRect(windows.front(), &base);
        Canvas canvas(base.Width(), base.Height());
        for (HWND w : windows) {
            if (!w || !::IsWindowVisible(w))
                continue;
            CRect r;
            ::GetWindowRect(w, &r);
            HDC source = ::GetWindowDC(w);
            ::BitBlt(canvas.dc()->GetSafeHdc(), r.left - base.left, r.top - base.top, r.Width(), r.Height(), source, 0,
                     0, SRCCOPY);
            ::ReleaseDC(w, source);
        }
        canvas.Save(name);
    }
protected:
    // The history answers the peer received, by type letter.
    std::vector<CHistoryRequest> HistoryAsked() {
        std::vector<CHistoryRequest> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            if (r.function_no != CHistoryRequest::FUNCID)
                continue;
            CHistoryRequest request;
            if (request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size()))) {
                request.SetSymbolInfo(CSymbolInfo(r.service_id, r.symbol));
                out.push_back(request);
            }
        }
        return out;
    }

    qvtest::InstallTree tree_;
    SettingsStore store_;
    std::vector<feedtest::HistoryBar> walk_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    // A modal dialog or menu whose script failed, or ran out with it still open, is ended.
    qvtest::ModalWatch watch_{driver_};
    HMODULE module_ = nullptr;
    CQVBaseView* (*make_)(const std::string&) = nullptr;
    ChartViewMan man_;
    std::unique_ptr<layouttest::CLayoutTestFrame> frame_;
    CQVChart* chart_ = nullptr;
    int history_events_ = 0;
    int logons_ = 0;
};

}  // namespace charttest

// The compact chart and the chart grids in a layout frame against the real feed: the period
// chart's install tree plus daily history of 16 symbols (the walk at 16 price levels), the
// views made by class name through QVChart's GetBaseViewPointer, and the peer answering each
// history request with the stored bars.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chart/mini_ta_view.h"
#include "chart/mul_formula_ta_view.h"
#include "chart/tests/chart_view_fixture.h"

namespace charttest {

// The k-th symbol of market 1A's symbol table (18-byte records, the id first): the market-data
// module asks the peer only for symbols it knows.
inline CSymbolInfo GridSymbol(int k) {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        std::ifstream file(std::string(build ? build : ".") + "/Sys/001A/SYM_1A", std::ios::binary);
        char record[18];
        while (file.read(record, sizeof record))
            out.emplace_back(record, ::strnlen(record, 7));
        return out;
    }();
    return CSymbolInfo(0x1A, static_cast<size_t>(k) < ids.size() ? ids[static_cast<size_t>(k)] : std::string());
}

class ChartGrid : public ChartView {
protected:
    // The market-data module learns the stored symbols when it starts: their files come first.
    ChartGrid() {
        const std::vector<feedtest::HistoryBar> walk = WalkBars();
        for (int k = 2; k < 16; ++k) {
            std::vector<feedtest::HistoryBar> bars = walk;
            for (feedtest::HistoryBar& b : bars) {
                b.open += 50 * k;
                b.close += 50 * k;
                b.high += 50 * k;
                b.low += 50 * k;
            }
            const CSymbolInfo s = GridSymbol(k);
            feedtest::WriteHistoryFile(s.service_id, s.symbol_id, 'D', bars);
            daily_[s.symbol_id] = bars;
        }
    }
    void SetUp() override {
        ChartView::SetUp();
        if (HasFatalFailure())
            return;
        daily_[kPingAn.symbol_id] = walk_;
        std::vector<feedtest::HistoryBar> doubled = walk_;  // as WriteChartData stores 万科
        for (feedtest::HistoryBar& b : doubled) {
            b.open *= 2;
            b.close *= 2;
            b.high *= 2;
            b.low *= 2;
        }
        daily_[kVanke.symbol_id] = doubled;
        for (const char* name : {"CQVMiniTAView", "CQVMiniTAView.Mul", "CQVMulTAView", "CQVMulCycleTAView",
                                 "CQVMulFormulaTAView"}) {
            man_.Add(name, [this, name] {
                CQVBaseView* view = make_(name);
                if (view) {
                    view->SetLayoutName(man_.GetLayoutName());
                    view->SetClassName(name);
                }
                return view;
            });
        }
    }

    // The chart library's own settings, which its views read.
    TASettings& Shared() { return *reinterpret_cast<TASettings*>(GetProcAddress(module_, "g_TASettings")); }
    // A scheme of one view per cell, rows x columns of equal cells over w x h.
    static std::string Scheme(const std::string& name, int w, int h, int rows, int columns,
                              const std::vector<std::string>& views) {
        std::string xml = "<Scheme Name=\"" + name + "\"><Splitter Rows=\"" + std::to_string(rows) + "\" Cols=\"" +
                          std::to_string(columns) + "\" L=\"0\" T=\"0\" R=\"" + std::to_string(w) + "\" B=\"" +
                          std::to_string(h) + "\">";
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                xml += "<Grid Row=\"" + std::to_string(i) + "\" Col=\"" + std::to_string(j) +
                       "\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"><View Name=\"" +
                       views[static_cast<size_t>(i * columns + j)] + "\"/></Grid>";
        xml += "<Heights>";
        for (int i = 0; i < rows; ++i)
            xml += "<Height Row=\"" + std::to_string(i) + "\" Height=\"" + std::to_string(h / rows) + "\"/>";
        xml += "</Heights><Widths>";
        for (int j = 0; j < columns; ++j)
            xml += "<Width Col=\"" + std::to_string(j) + "\" Width=\"" + std::to_string(w / columns) + "\"/>";
        return xml + "</Widths></Splitter></Scheme>";
    }
    void WriteSchemes(const std::string& schemes) {
        tree_.write(tree_.sys("VSptScheme.xml"),
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1>" + schemes +
                        Scheme("系统技术分析", 900, 640, 1, 1, {"CQVChart"}) + "</ViewSplitterScheme_V1>");
    }
    // The frame showing `layout` from the schemes written before.
    void OpenLayout(const std::string& layout, int w, int h) {
        frame_ = std::make_unique<layouttest::CLayoutTestFrame>();
        man_.SetLayoutName(layout);
        ASSERT_TRUE(frame_->CreateWithLayout(man_, w, h));
        driver_.RunUntilIdle();
        ASSERT_TRUE(frame_->Layout()->LoadScheme(layout));
        driver_.RunUntilIdle();
    }
    // The first view of the layout made under that class.
    template <class View>
    View* Find(const char* className) {
        std::vector<CView*> views;
        frame_->Layout()->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (v && std::string(v->GetRuntimeClass()->m_lpszClassName) == className)
                return static_cast<View*>(v);
        return nullptr;
    }
    // A view alone in a layout of w x h.
    template <class View>
    View& OpenAlone(const char* className, int w, int h) {
        WriteSchemes(Scheme("grid", w, h, 1, 1, {className}));
        OpenLayout("grid", w, h);
        View* view = Find<View>(className);
        EXPECT_NE(view, nullptr) << className;
        return *view;
    }
    // Answers the daily history requests of these symbols; true once each chart has bars.
    bool AnswerDaily(const std::vector<CQVMiniTAView*>& charts) {
        for (CQVMiniTAView* chart : charts) {
            const CSymbolInfo& s = chart->State().symbol;
            if (chart->State().recordCount > 0)
                continue;
            auto it = daily_.find(s.symbol_id);
            if (it == daily_.end() || !AnswerHistory(s, 'D', it->second)) {
                std::string asked;
                for (const CHistoryRequest& r : HistoryAsked())
                    asked += r.GetSymbolInfo().symbol_id + std::string(1, static_cast<char>(r.history_type)) + " ";
                ADD_FAILURE() << "no daily history answered for " << s.symbol_id << "; asked: " << asked;
                return false;
            }
        }
        return PumpUntil([&] {
            for (CQVMiniTAView* chart : charts)
                if (chart->State().recordCount == 0)
                    return false;
            return true;
        });
    }
    // The compact charts of a grid's cells that show a symbol.
    static std::vector<CQVMiniTAView*> ShownCharts(CQVMulBaseView& grid) {
        std::vector<CQVMiniTAView*> out;
        for (const auto& cell : grid.Cells())
            if (cell.IsActive())
                if (auto* chart = dynamic_cast<CQVMiniTAView*>(cell.GetView()))
                    out.push_back(chart);
        return out;
    }
    // The grid with its cells' windows over it, as they lie on the screen.
    void SaveGrid(CQVMulBaseView& grid, const std::string& name) {
        Pump();
        std::vector<HWND> windows{grid.GetSafeHwnd()};
        for (const auto& cell : grid.Cells())
            if (cell.GetView())
                windows.push_back(cell.GetView()->GetSafeHwnd());
        SaveComposite(name, windows);
    }

    std::map<std::string, std::vector<feedtest::HistoryBar>> daily_;
};

}  // namespace charttest

// The period chart view in a 1920 x 1080 frame over 10,000 daily bars with MA, VOL and MACD, run
// to idle through the window system: (1) a full repaint and a cursor move (one mouse move) with 300
// and 10,000 bars shown, against bench_chart_panes' plain drawing plus one full-window BitBlt:
// ratio at most 1.5, under 4 ms at 300 bars and 25 ms at 10,000; (2) a zoom step (Up, then Down)
// and a scroll step (Shift+Left), against the plain range loops and drawing of the new range plus
// the BitBlt: ratio at most 1.5; (3) a symbol switch between two symbols with 10,000 daily bars in
// local history files, told to the view as the layout tells it and run to the painted frame,
// against DM_GetHistoryByDate of the same bars, the three studies by TAF_CalcStudyFormula and the
// plain frame: ratio at most 1.5, under 50 ms. Prints the times and "ratio".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_chart_plain.h"
#include "bench/bench_chart_views.h"
#include "bench/bench_clock.h"
#include "base/folders.h"
#include "base/item_rw.h"
#include "base/record_copy.h"
#include "base/record_info.h"
#include "base/rsfile.h"
#include "chart/qv_chart.h"
#include "feed/dm_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBars = 10000;

// The chart in its frame with the bars as the store would have read them, and the baseline's
// memory surface.
class Bench {
public:
    Bench() {
        ok = qvbench::ChartInstall(std::filesystem::temp_directory_path().string() + "/qvbench-chart");
        LoadTASettings();

        frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight));
        chart = static_cast<CQVChart*>(man.CreateView("CQVChart", &frame, nullptr));
        ok = ok && chart != nullptr;
        if (!ok)
            return;
        chart->MoveWindow(CRect(0, 0, kWidth, kHeight));
        driver.RunUntilIdle();
        chart->SetPaneCount(3);
        ok = chart->PaneCount() == 3 && chart->SetPaneStudy(0, "MA") && chart->SetPaneStudy(1, "VOL") &&
             chart->SetPaneStudy(2, "MACD");
        chart->State().symbol = CSymbolInfo(0x1A, "600000");
        chart->Data().SetBaseDataVec(qvbench::ChartWalk(kBars, 52));
        chart->State().recordCount = chart->Data().GetRecCount();
        chart->RecalcStudies();
        for (int i = 0; i < 3; ++i)
            ok = ok && chart->Pane(i)->GetTAStudyPtr()->calcOk;
        chart->SetFocus();
        mem.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        ::SelectObject(mem, bitmap.GetSafeHandle());
        // The first paint loads the faces: not part of any case.
        Show(300);
    }

    void Show(int bars) {
        CTAState& s = chart->State();
        s.visibleCount = bars;
        chart->CalcBarWidth();
        s.from = s.recordCount - bars;
        chart->MoveRange(0);
        chart->CalcAllMaxMin();
        chart->Redraw();
        driver.RunUntilIdle();
    }
    // The baseline's frame: the plain chart of the shown range, then one full-window BitBlt.
    void PlainFrame() {
        qvbench::PlainChart plain(chart->State(), chart->Data(), *chart->Pane(0), *chart->Pane(1), *chart->Pane(2));
        plain.Draw(mem.GetSafeHdc());
        CClientDC dc(chart);
        dc.BitBlt(0, 0, kWidth, kHeight, &mem, 0, 0, SRCCOPY);
    }

    bool ok = false;
    qvp::HeadlessDriver driver;
    qvbench::BenchFrame frame;
    qvbench::ChartBenchMan man{&frame};
    CQVChart* chart = nullptr;
    CDC mem;
    CBitmap bitmap;
};

Bench& TheBench() {
    static Bench* bench = new Bench;  // lives to the end of the program
    return *bench;
}

void Report(benchmark::State& state, const char* what, double chart_s, double plain_s, double runs) {
    const double chart_ms = chart_s * 1000 / runs, plain_ms = plain_s * 1000 / runs;
    state.counters["chart_ms"] = chart_ms;
    state.counters["plain_ms"] = plain_ms;
    state.counters["ratio"] = chart_s / plain_s;
    std::printf("%s: chart %.3f ms, plain and blit %.3f ms, ratio %.2f\n", what, chart_ms, plain_ms, chart_s / plain_s);
}

// Argument: bars shown; 0 a full repaint, 1 a cursor move.
void BM_ChartRepaint(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("the chart or its studies did not load");
        return;
    }
    const int bars = static_cast<int>(state.range(0));
    const bool cursor = state.range(1) != 0;
    b.Show(bars);
    const CRect area = b.chart->Pane(0)->GetStudyRect();
    int move = 0;
    double chart_s = 0, plain_s = 0;
    for (auto _ : state) {
        double start = qvbench::ThreadSeconds();
        if (cursor) {
            // Two points a few bars apart, so each move lands on another bar.
            b.driver.MoveTo(b.chart->m_hWnd, POINT{area.left + area.Width() / 2 + (move++ % 2) * 40, area.CenterPoint().y});
        } else {
            b.chart->Redraw();
        }
        b.driver.RunUntilIdle();
        chart_s += qvbench::ThreadSeconds() - start;

        start = qvbench::ThreadSeconds();
        b.PlainFrame();
        plain_s += qvbench::ThreadSeconds() - start;
    }
    char what[64];
    std::snprintf(what, sizeof what, "%s, %d bars", cursor ? "cursor move" : "full repaint", bars);
    Report(state, what, chart_s, plain_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ChartRepaint)
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Argument: 0 a zoom step (Up, then Down back), 1 a scroll step (Shift+Left); 300 bars shown.
void BM_ChartStep(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("the chart or its studies did not load");
        return;
    }
    const bool scroll = state.range(0) != 0;
    b.Show(300);
    b.chart->SetFocus();
    int steps = 0;
    double chart_s = 0, plain_s = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            double start = qvbench::ThreadSeconds();
            if (scroll) {
                b.driver.KeyDown(VK_SHIFT);
                b.driver.Key(VK_LEFT);
                b.driver.KeyUp(VK_SHIFT);
            } else {
                b.driver.Key(k == 0 ? VK_UP : VK_DOWN);
            }
            b.driver.RunUntilIdle();
            chart_s += qvbench::ThreadSeconds() - start;
            ++steps;

            start = qvbench::ThreadSeconds();
            b.PlainFrame();
            plain_s += qvbench::ThreadSeconds() - start;
        }
    }
    if (scroll && b.chart->State().from != b.chart->State().recordCount - 300 - steps) {
        state.SkipWithError("the range did not scroll a bar a step");
        return;
    }
    Report(state, scroll ? "scroll step, 300 bars" : "zoom step, 300 bars", chart_s, plain_s, steps);
}
BENCHMARK(BM_ChartStep)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// The two symbols of the switch (both listed in the shipped market 1A) and the daily layout of
// that market's history files.
const CSymbolInfo kSwitchSymbols[2] = {CSymbolInfo(0x1A, "000001"), CSymbolInfo(0x1A, "000002")};
const std::vector<uint16_t> kDailyItems = {144, 126, 130, 131, 127, 401, 420};

// A history file of the walk's bars, prices in hundredths as the store keeps them.
void WriteDailyHistory(const CSymbolInfo& symbol, const std::vector<TABaseData>& walk) {
    const std::string path = qvCombinePath(qvGetHistoryPath(symbol.service_id, 'D'), symbol.symbol_id + ".D");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    const CRecordInfo layout(kDailyItems);
    qvb::recordset set = layout.CreateRecordSet(static_cast<unsigned>(walk.size()));
    set.set_reccount(static_cast<unsigned>(walk.size()));
    std::vector<uint8_t> rec(set.get_recsize());
    auto cents = [](float v) { return qvb::tagSPRICE{static_cast<int32_t>(v * 100 + 0.5f)}; };
    for (size_t i = 0; i < walk.size(); ++i) {
        std::fill(rec.begin(), rec.end(), 0);
        const TABaseData& b = walk[i];
        for (int k = 0; k < set.get_fieldcount(); ++k) {
            const qvb::fieldinfo& f = *set.get_fieldinfo(k);
            CItemWriter w(rec.data() + f.offset, f.type, f.length, 2);
            switch (f.itemno) {
                case 144: w.Write(b.date); break;
                case 126: w.Write(cents(b.open)); break;
                case 127: w.Write(cents(b.close)); break;
                case 130: w.Write(cents(b.high)); break;
                case 131: w.Write(cents(b.low)); break;
                case 401: w.Write(b.volume); break;
                case 420: w.Write(b.volume * b.close); break;
                default: break;
            }
        }
        set.set_record(static_cast<int>(i), rec.data());
    }
    qvb::rsfile file;
    file.create(path.c_str(), set.get_fieldcount(), set.get_fieldinfo(0), 0);
    xtl_CopyRecordSet(file, 0, set, 0, static_cast<int>(set.get_reccount()), 2);
}

// The history of both symbols under the chart's install root, then the data module over it.
bool InstallHistory() {
    for (int k = 0; k < 2; ++k)
        WriteDailyHistory(kSwitchSymbols[k], qvbench::ChartWalk(kBars, static_cast<unsigned>(60 + k)));
    const std::string db = qvGetMainPath() + "/DB";
    std::filesystem::create_directories(db + "/001A");
    for (const char* file : {"/001A/stock.xdr", "/gstock.gd", "/allvo.dat"})
        std::ofstream(db + file, std::ios::trunc);
    return DM_bInitialize();
}

// The baseline's bars: the stored records decoded with plain item reads.
void PlainBars(const qvb::recordset& set, std::vector<TABaseData>& bars) {
    bars.assign(set.get_reccount(), TABaseData{});
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        const uint8_t* rec = set.get_record(static_cast<int>(i));
        TABaseData& b = bars[i];
        for (int k = 0; k < set.get_fieldcount(); ++k) {
            const qvb::fieldinfo& f = *set.get_fieldinfo(k);
            CItemReader r(rec + f.offset, f.type, f.length, 2);
            int32_t cents = 0;
            switch (f.itemno) {
                case 144: r.Read(b.date); break;
                case 126: r.Read(cents); b.open = static_cast<float>(cents) / 100; break;
                case 127: r.Read(cents); b.close = static_cast<float>(cents) / 100; break;
                case 130: r.Read(cents); b.high = static_cast<float>(cents) / 100; break;
                case 131: r.Read(cents); b.low = static_cast<float>(cents) / 100; break;
                case 401: r.Read(b.volume); break;
                case 420: r.Read(b.amount); break;
                default: break;
            }
        }
    }
}

// A symbol switch to the painted frame, alternating between the two symbols, 300 bars shown.
void BM_ChartSymbolSwitch(benchmark::State& state) {
    Bench& b = TheBench();
    static const bool installed = b.ok && InstallHistory();
    if (!installed) {
        state.SkipWithError("the chart or the history did not load");
        return;
    }
    b.Show(300);
    CTAData plainData(false);
    std::vector<TABaseData> plainBars;
    int next = 0;
    size_t bars = 0;
    double chart_s = 0, plain_s = 0;
    for (auto _ : state) {
        const CSymbolInfo& symbol = kSwitchSymbols[next++ % 2];
        double start = qvbench::ThreadSeconds();
        b.chart->ChangeSymbol(nullptr, symbol);
        b.driver.RunUntilIdle();
        chart_s += qvbench::ThreadSeconds() - start;

        const std::vector<TABaseData>& read = b.chart->Data().GetBaseDataVec();
        if (read.empty() || !(b.chart->State().symbol == symbol)) {
            state.SkipWithError("the switch read no bars");
            return;
        }
        bars = read.size();
        const qvb::xdate first = read.front().date, last = read.back().date;
        start = qvbench::ThreadSeconds();
        qvb::recordset records;
        std::vector<XdrData> xdr;
        const DMRESULT result = DM_GetHistoryByDate(records, xdr, symbol, 'D', first, last, b.chart->State().dividend, true);
        PlainBars(records, plainBars);
        plainData.SetBaseDataVec(plainBars);
        for (int i = 0; i < 3; ++i) {
            const CTAStudy& study = *b.chart->Pane(i)->GetTAStudyPtr();
            const std::vector<double> params(study.paramValues.begin(), study.paramValues.end());
            TAStudyData values;
            TAF_CalcStudyFormula(plainData, params, study.compiled, values);
            benchmark::DoNotOptimize(values.values.data());
        }
        b.PlainFrame();
        plain_s += qvbench::ThreadSeconds() - start;
        if (result != DM_OK || records.get_reccount() != read.size()) {
            state.SkipWithError("the baseline read other bars than the chart");
            return;
        }
    }
    char what[64];
    std::snprintf(what, sizeof what, "symbol switch, 300 bars shown, %zu read", bars);
    Report(state, what, chart_s, plain_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ChartSymbolSwitch)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The intraday painter at 1920 x 1080: 5 days x 240 minutes from fixture models (volume pane, fund
// share in the lower pane), drawn once with the cursor off and once with the cursor and value
// strip on. In the same run a baseline fills the same rectangle and draws the same price,
// average, volume and indicator series with one Polyline per series and day into the same memory
// DC. Targets: ratio at most 2 (cursor off) and 2.5 (cursor on). Prints milliseconds per frame of
// all three and "ratio".
//
// Also reported, without a target: a new minute on the full intraday view (CQVMinute, made by
// name through GetBaseViewPointer) with five days shown and the study pane on MACD, the
// market-data module logged on to the quote peer: the event reloads the day, rebuilds the study
// bars, computes MACD and the scales, and the view repaints into its memory surface.
// Milliseconds of processor time per event.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "chart/ta_window.h"
#include "feed/session/messages/data_events.h"
#include "minute/qv_minute.h"
#include "minute/tests/minute_fixture.h"
#include "tests/support/logged_on_feed.h"
#include "platform/afx/frame_wnd.h"
#include "platform/ui/headless_driver.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_data.h"
#include "minute/tv_indicator.h"
#include "platform/gfx/gdi.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDays = 5;
constexpr int kMinutes = 240;

// Five days of a stock wandering around 10.00, with their derived series.
void FillModel(CTVData& model) {
    model.symbol = CSymbolInfo(0x1A, "000001");
    model.quote.name = "Bench";
    model.quote.referencePrice = 10.0f;
    model.quote.open = 10.0f;
    model.quote.high = 10.6f;
    model.quote.low = 9.5f;
    model.quote.upperLimit = 11.0f;
    model.quote.lowerLimit = 9.0f;
    model.quoteLoaded = true;
    model.days.resize(kDays);
    for (int d = 0; d < kDays; ++d) {
        TVDayData& day = model.days[static_cast<size_t>(d)];
        day.date = qvb::xdate(20240110 - d);
        double volume = 0, amount = 0;
        for (int i = 0; i < kMinutes; ++i) {
            TVMinuteData m;
            m.position = static_cast<uint32_t>(i);
            m.price = static_cast<float>(10.0 + 0.4 * std::sin((i + 37 * d) / 23.0) + 0.1 * std::sin(i / 3.0));
            m.minuteVolume = static_cast<float>(1000 + 800 * std::fabs(std::sin(i / 7.0 + d)));
            volume += m.minuteVolume;
            amount += m.minuteVolume * m.price;
            m.volume = static_cast<float>(volume);
            m.amount = static_cast<float>(amount);
            m.minuteAmount = m.minuteVolume * m.price;
            m.average = static_cast<float>(amount / volume);
            m.fundShare = static_cast<float>(0.5 + 0.3 * std::sin(i / 11.0 + d));
            m.openInterest = 5000.0f + i;
            day.minutes.push_back(m);
        }
    }
}

// The painter laid out as a view does, with the day's trade times of a 09:30 to 15:00 market.
void Prepare(CTVChart& chart, CTVData& model) {
    chart.model = &model;
    chart.days = kDays;
    chart.lowerIndex = 4;  // the fund share entry of the stock table
    chart.SetIndicator(6);
    chart.Layout(CRect(0, 0, kWidth, kHeight));
    chart.totalMinutes = kMinutes;
    chart.minuteWidth = chart.dayWidth / kMinutes;
    chart.tradeTimes.resize(kMinutes);
    for (int c = 0; c < kMinutes; ++c) {
        const int clock = (c < 120 ? 9 * 60 + 30 : 13 * 60 - 120) + c;
        chart.tradeTimes[static_cast<size_t>(c)] =
            qvb::xtime(static_cast<uint8_t>(clock / 60), static_cast<uint8_t>(clock % 60), 0);
    }
    chart.CalcScales(kDays);
}

struct Canvas {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Canvas() { dc.SelectObject(old); }
};

// The baseline: the same rectangle filled and the same series as one Polyline per series and day.
void DrawBaseline(CDC& dc, const CTVChart& chart, const CTVData& model) {
    dc.FillSolidRect(&chart.whole, TV_GetColor(0));
    std::vector<POINT> points(kMinutes);
    auto series = [&](int d, const TVScale& scale, COLORREF colour, auto value) {
        CPen pen(PS_SOLID, 1, colour);
        ScopedSelectObject selected(dc, pen);
        const double left = chart.price.left + d * chart.dayWidth;
        for (int i = 0; i < kMinutes; ++i)
            points[static_cast<size_t>(i)] =
                POINT{static_cast<int>(left + (i + 1) * chart.minuteWidth),
                      TVValueToRow(scale, value(model.days[static_cast<size_t>(kDays - 1 - d)].minutes[i], i))};
        dc.Polyline(points.data(), kMinutes);
    };
    const CTVIndicator& indicator = *chart.indicator;
    for (int d = 0; d < kDays; ++d) {
        series(d, chart.price, TV_GetColor(20), [](const TVMinuteData& m, int) { return m.price; });
        series(d, chart.price, TV_GetColor(21), [](const TVMinuteData& m, int) { return m.average; });
        series(d, chart.volume, TV_GetColor(11), [](const TVMinuteData& m, int) { return m.minuteVolume; });
        series(d, chart.lower, TV_GetColor(20), [&](const TVMinuteData&, int i) {
            const int k = d * kMinutes + i;
            return k < indicator.GetValuesPerSeries() ? indicator.Value(0, k) : 0.0;
        });
    }
}

void BM_IntradayPaint(benchmark::State& state) {
    CTVData model;
    FillModel(model);
    CTVChart chart;
    Prepare(chart, model);
    Canvas canvas;
    // Fonts and glyph caches are made on the first paint of each, as in a view.
    chart.Draw(canvas.dc);
    DrawBaseline(canvas.dc, chart, model);
    double painterOff = 0, painterOn = 0, baseline = 0;
    for (auto _ : state) {
        double t = qvbench::ThreadSeconds();
        chart.cursorActive = 0;
        chart.Draw(canvas.dc);
        painterOff += qvbench::ThreadSeconds() - t;

        t = qvbench::ThreadSeconds();
        chart.cursorActive = 1;
        chart.mouseMode = 0;
        chart.cursorDay = 0;
        chart.cursorMinute = 100;
        chart.Draw(canvas.dc);
        painterOn += qvbench::ThreadSeconds() - t;

        t = qvbench::ThreadSeconds();
        DrawBaseline(canvas.dc, chart, model);
        baseline += qvbench::ThreadSeconds() - t;
    }
    const double runs = static_cast<double>(state.iterations());
    const double off = painterOff / runs * 1e3, on = painterOn / runs * 1e3, base = baseline / runs * 1e3;
    state.counters["ratio"] = off / base;
    state.counters["ratio_cursor"] = on / base;
    std::printf("5 days x 240 minutes: painter %.3f ms, with cursor %.3f ms, baseline %.3f ms\n", off, on, base);
    std::printf("ratio %.2f (cursor off, target 2)\nratio %.2f (cursor and value strip on, target 2.5)\n", off / base,
                on / base);
}
BENCHMARK(BM_IntradayPaint)->Iterations(40)->Unit(benchmark::kMillisecond);

// ---- a new minute on the full view -----------------------------------------------------------

using minutetest::kStock;

// Today half traded, the four trade days before it whole.
constexpr uint32_t kShownDates[kDays] = {20240110, 20240109, 20240108, 20240105, 20240104};

void WriteFeedFiles(qvtest::InstallTree& tree) {
    namespace fs = std::filesystem;
    fs::copy(qvtest::BuildDir() + "/Sys", tree.path("Sys"), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    tree.write_market(minutetest::Market(minutetest::kMarket));
    tree.write(tree.path("Dat/MarketStatus.ini"), "[001A]\nEmpty=2,20240110\n");
    tree.write(tree.sys("001A/NEWS_1A"), "[CONFIG]\nCatId=1\nSHORTNAME=Bench\n");
    feedtest::WriteHistoryFile(minutetest::kMarket, kStock.symbol_id, 'D', feedtest::DailyBars(11, 20231227));
    for (int d = 0; d < kDays; ++d)
        minutetest::WriteMinutes(kStock, kShownDates[d], minutetest::StockMinuteItems(),
                                 minutetest::StockMinutes(d == 0 ? kMinutes / 2 : kMinutes, 9.5 + 0.1 * d));
    fs::create_symlink(qvtest::BinDir() + "/libQVPrefs.so", tree.path("Bin/libQVPrefs.so"));
    fs::create_symlink(qvtest::BinDir() + "/libQVMinute.so", tree.path("Bin/libQVMinute.so"));
}

// Dispatches data events until done() or about 30 s.
bool PumpUntil(qvp::HeadlessDriver& driver, const std::function<bool()>& done) {
    return qvtest::PumpFeedUntil(driver, done);
}

void BM_IntradayNewMinute(benchmark::State& state) {
    qvtest::InstallTree tree;
    WriteFeedFiles(tree);
    qvp::HeadlessDriver driver;
    qvtest::QuoteSim sim;
    qvtest::LogOnToPeer(tree, sim, driver, "1A");
    if (::testing::Test::HasFatalFailure() || !DM_bIsConnect()) {
        state.SkipWithError("no logon to the quote peer");
        return;
    }
    auto make = reinterpret_cast<CQVBaseView* (*)(const std::string&)>(
        GetProcAddress(LoadLibrary("QVMinute"), "GetBaseViewPointer"));
    auto* frame = new CFrameWnd;  // frees itself with its window
    CQVMinute* view = make != nullptr ? dynamic_cast<CQVMinute*>(make("CQVMinute")) : nullptr;
    if (view == nullptr || !frame->Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight))) {
        state.SkipWithError("no intraday view");
        return;
    }
    view->ShowCaption(FALSE);
    view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), frame, 0xE900);
    view->SetFrameWnd(frame);
    view->OnInitialUpdate();
    view->ShowView(true);
    driver.RunUntilIdle();

    // The symbol as a user's change shows it: the peer answers its daily history and its quote.
    view->ChangeSymbol(nullptr, kStock);
    sim.Send(CHistoryResponse::FUNCID, kStock.service_id, kStock.symbol_id,
             minutetest::DailyHistoryAnswer(kStock, feedtest::DailyBars(11, 20231227)));
    const bool known = PumpUntil(driver, [&] { return view->MainModel().tradeDays.size() >= kDays; });
    CMemoryResponse quote;
    quote.entries.push_back({kStock.service_id, kStock.symbol_id,
                             minutetest::Rows({129, 126, 130, 131, 132, 133, 125, 401, 420},
                                              {{{129, 10.0}, {126, 9.95}, {130, 10.3}, {131, 9.6}, {132, 11.0},
                                                {133, 9.0}, {125, 10.1}, {401, 1e6}, {420, 1e7}}})});
    sim.Send(CMemoryResponse::FUNCID, 0, "^MULTI", minutetest::Body(quote));
    if (!known || !PumpUntil(driver, [&] { return view->MainModel().quoteLoaded; })) {
        state.SkipWithError("the peer's history or quote did not arrive");
        return;
    }
    view->SetShownDays(kDays);
    view->Painter().SelectLowerPane(1, false);
    view->LoadDays(view->MainModel());
    if (view->Painter().studyWindow)
        view->Painter().studyWindow->SetStudy("MACD");
    auto paint = [&] {
        view->UpdateWindow();
        driver.RunUntilIdle();
    };
    view->vRecvNewMin(kStock);
    paint();
    size_t shownMinutes = 0;
    for (int d = 0; d < kDays; ++d)
        if (const TVDayData* day = view->MainModel().GetDay(static_cast<unsigned>(d)))
            shownMinutes += day->minutes.size();
    if (shownMinutes != kMinutes / 2 + (kDays - 1) * kMinutes || view->StudyData().GetRecCount() == 0 ||
        view->IsDirty()) {
        state.SkipWithError("the view does not show five days with the study pane");
        return;
    }

    double spent = 0;
    for (auto _ : state) {
        const double t = qvbench::ThreadSeconds();
        auto* e = new CNewMinEvent;
        e->service_id = kStock.service_id;
        e->symbol_id = kStock.symbol_id;
        qvb::ref_ptr<CEventBase> event(e);
        CQVSession::ProcessDataEvent(event);
        const bool marked = view->IsDirty();
        paint();
        spent += qvbench::ThreadSeconds() - t;
        if (!marked || view->IsDirty()) {
            state.SkipWithError("the new minute did not repaint the view");
            break;
        }
    }
    const double ms = spent / static_cast<double>(state.iterations()) * 1e3;
    state.counters["ms_per_event"] = ms;
    std::printf("new minute, five days shown and MACD in the study pane: %.3f ms per event (%zu minutes, study %s)\n",
                ms, shownMinutes, view->Painter().studyWindow->GetStudyName());
    delete view;
    frame->DestroyWindow();
    driver.RunUntilIdle();
    qvtest::LogOffFromPeer(sim);
}
BENCHMARK(BM_IntradayNewMinute)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

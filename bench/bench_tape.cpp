// The tick views' costs at 1920 x 1080 (processor time of this thread). A 50,000-tick day paged
// from the last page to the first and back, each page loaded and painted by the tick list, against
// reading the same pages with DM_GetTickByPos and drawing the same texts with DrawText into the
// same memory surface ("ratio N": list over plain; the aim is at most 1.5 and under 10 ms a page).
// Then the day's ticks in bursts of 1 to 50 reaching a tick list and a price-volume table in
// follow mode, against reading each burst back with DM_GetTickByPos alone ("ratio N": views over
// plain reads; the aim is at most 2), with both views' rows at the end.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/market_status.h"
#include "base/record_info.h"
#include "bench/bench_clock.h"
#include "bench/bench_install_root.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "platform/afx/frame_wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "util/settings_functions.h"
#include "views/tape/price_volume_view.h"
#include "views/tape/tick_view.h"

namespace {

constexpr uint8_t kMarket = 0x1A;
constexpr unsigned kTicks = 50000;
constexpr int kWidth = 1920, kHeight = 1080;
const CSymbolInfo kSymbol(kMarket, "600001");

void tape_write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Tick i of the day: 09:30:00 plus i / 4 seconds, so several ticks share a second.
qvb::xtime tape_time(unsigned i) {
    const unsigned s = 9 * 3600 + 30 * 60 + i / 4;
    return qvb::xtime(static_cast<uint8_t>(s / 3600), static_cast<uint8_t>(s / 60 % 60), static_cast<uint8_t>(s % 60));
}

// A throw-away install root with one market whose ticks carry time, price, volume, direction and
// item 480; the data module on it (offline) and a settings store with the table font.
class TapeInstall {
public:
    TapeInstall() {
        char pattern[] = "/tmp/bench_tape-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const std::string sys = root_ + "/Sys/001A/";
        tape_write(sys + "CONFIG_1A.INI",
                   "[CONFIG]\nSHORT_NAME=T\nEX_NAME=Tape\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
                   "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
                   "[ITEMNO]\nACTIVEMEMORY=125,126,129,130,131,143,144,401,420,410,101,102\nSTATICMEMORY=127,1018,2020\n"
                   "ACTIVEMEMORY_MI=505,143\nSTATICMEMORY_MI=1018,2020\nTICK=143,125,410,179,480\n");
        tape_write(sys + "HOLIDAY_1A.TXT", "[weekend]\nweekend=6,7\n");
        std::string sec(23, '\0');
        sec[0] = 1;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        tape_write(sys + "SEC_1A", sec);
        std::string rec(18, '\0');
        rec.replace(0, 6, kSymbol.symbol_id);
        rec.replace(7, 4, "Name");
        rec[16] = 1;
        tape_write(sys + "SYM_1A", rec);
        tape_write(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=1A\n[LOG]\nLOGLEVEL=0\n");
        std::filesystem::copy_file(qvtest::DistSysDir() + "/fonts.conf", root_ + "/Sys/fonts.conf");
        std::filesystem::create_directories(root_ + "/Bin");
        qvbench::PointInstallRoot(root_);
        ok_ = DM_bInitialize();
        QVS_Init(&store_);
        LOGFONTA lf{};
        lf.lfHeight = -14;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
        auto* font = new CFont;
        font->CreateFontIndirect(&lf);
        if (!QVS_SetFontAttr(QVS_CreateKey(QVS_CreateRootKey("Sys"), "Font"), "Song14_N", font))
            delete font;
    }
    ~TapeInstall() {
        DM_bUninitialize();
        QVS_Init(nullptr);
        qvbench::PointInstallRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }

private:
    std::string root_;
    CQVSettings store_;
    bool ok_ = false;
};

// The day's real-time records; the store makes a tick of each.
std::vector<qvb::recordset> tape_records() {
    const CRecordInfo layout(std::vector<uint16_t>{125, 143, 401, 101, 102});
    std::vector<qvb::recordset> records;
    double total = 0;  // the day's volume, growing by 1 to 7 lots a tick
    for (unsigned i = 0; i < kTicks; ++i) {
        total += 100.0 * (i % 7 + 1);
        qvb::recordset one = layout.CreateRecordSet(1);
        one.set_reccount(1);
        one.set_record_blank(0);
        uint8_t* r = const_cast<uint8_t*>(one.get_record(0));
        const double price = 10 + (i % 97) * 0.01;
        F_WriteRecordItem(*one.get_fieldinfobyitem(125), 2, r, price);
        F_WriteRecordItem(*one.get_fieldinfobyitem(143), 2, r, tape_time(i));
        F_WriteRecordItem(*one.get_fieldinfobyitem(401), 2, r, static_cast<float>(total));
        F_WriteRecordItem(*one.get_fieldinfobyitem(101), 2, r, price - (i % 2 ? 0.01 : 0));
        F_WriteRecordItem(*one.get_fieldinfobyitem(102), 2, r, price + (i % 2 ? 0 : 0.01));
        records.push_back(one);
    }
    return records;
}

// Feeds records [from, to) through the symbol's memory and tick store; the tick count after.
uint32_t tape_feed(const std::vector<qvb::recordset>& records, unsigned from, unsigned to) {
    qvb::ref_ptr<CDMSymbol> symbol;
    CDataModule::GetInstance()->dmGetSymbol(kSymbol, symbol);
    qvb::ref_ptr<CDMMemory> memory;
    qvb::ref_ptr<CDMTickFile> store;
    if (!symbol || symbol->dmGetMemory(memory, false) != DM_OK || symbol->dmGetTickFile(store, false) != DM_OK)
        return 0;
    uint32_t count = 0;
    for (unsigned i = from; i < to; ++i) {
        std::vector<unsigned short> changed;
        bool noTrade = false;
        memory->dmRecvNewMemory(records[i], changed, noTrade);
        store->dmRecvNewMemory(records[i], count);
    }
    return count;
}

class CBenchFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

// The plain drawing of one page: the texts of the records in the list's cells.
void tape_plain_page(CDC& dc, const qvb::recordset& records, const CRect& table, int rowsPerColumn, int columns) {
    const int w = table.Width() / columns;
    const qvb::fieldinfo* time = records.get_fieldinfobyitem(143);
    const qvb::fieldinfo* price = records.get_fieldinfobyitem(125);
    const qvb::fieldinfo* volume = records.get_fieldinfobyitem(410);
    const qvb::fieldinfo* mark = records.get_fieldinfobyitem(179);
    dc.FillSolidRect(&table, 0);
    dc.SetBkMode(TRANSPARENT);
    for (unsigned i = 0; i < records.get_reccount(); ++i) {
        const uint8_t* r = records.get_record(static_cast<int>(i));
        qvb::xtime t;
        float p = 0, v = 0;
        uint8_t m = 0;
        CItemReader(r + time->offset, time->type, time->length, 0).Read(t);
        CItemReader(r + price->offset, price->type, price->length, 2).Read(p);
        CItemReader(r + volume->offset, volume->type, volume->length, 0).Read(v);
        CItemReader(r + mark->offset, mark->type, mark->length, 0).Read(m);
        char texts[3][32];
        std::snprintf(texts[0], sizeof texts[0], "%02d:%02d:%02d", t.get_hour(), t.get_minute(), t.get_second());
        std::snprintf(texts[1], sizeof texts[1], "%.2f", p);
        std::snprintf(texts[2], sizeof texts[2], "%.0f", v / 100);
        const int col = static_cast<int>(i) / rowsPerColumn, row = static_cast<int>(i) % rowsPerColumn;
        const int left = table.left + col * w + 4, top = table.top + 26 + row * 18, t3 = (w - 4) / 3;
        for (int k = 0; k < 3; ++k) {
            RECT cell{left + k * t3, top, table.left + (col + 1) * w, top + 18};
            dc.SetTextColor(k ? 0x00FFFF : 0xFFFFFF);
            dc.DrawText(texts[k], -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        RECT cell{left, top, table.left + (col + 1) * w - 20, top + 18};
        dc.DrawText(m == 1 ? "B" : m == 2 ? "S" : " ", 1, &cell, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

// The install, the market's date and a 1920 x 1080 frame for the views; Store() puts the whole day
// into the tick store and skips the benchmark when that fails.
struct TapeDay {
    TapeInstall install;
    CMarketStatus status;
    qvp::HeadlessDriver driver;
    CBenchFrame frame;

    TapeDay() {
        DM_bGetMarketStatus(kMarket, "", status);
        frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight));
    }
    bool Store(benchmark::State& state) {
        if (install.ok() && tape_feed(tape_records(), 0, kTicks) == kTicks)
            return true;
        state.SkipWithError("the ticks were not stored");
        return false;
    }
    ~TapeDay() {
        if (frame.GetSafeHwnd())
            frame.DestroyWindow();
    }
    // A view of the frame; freed with its window.
    template <class View>
    View* Make(UINT id) {
        auto* view = new View;
        view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &frame, id);
        driver.RunUntilIdle();
        view->ChangeSymbol(nullptr, kSymbol);
        return view;
    }
};

void BM_PageThroughADay(benchmark::State& state) {
    TapeDay day;
    if (!day.Store(state))
        return;
    CQVTickView* view = day.Make<CQVTickView>(0xE900);
    const CMarketStatus& status = day.status;
    const int page = view->PageSize();
    if (view->ItemCount() != static_cast<size_t>(page)) {
        state.SkipWithError("the last page was not loaded");
        return;
    }
    CDC& dc = *view->GetMemDC();
    const CRect table = view->GetClientRectangle();

    double view_s = 0, plain_s = 0;
    long pages = 0;
    for (auto _ : state) {
        std::vector<int> starts;
        double t = qvbench::ThreadSeconds();
        for (bool up : {true, false}) {
            for (;;) {
                const int before = view->Paging().firstIndex;
                const bool following = view->IsFollowing();
                up ? view->PageUp() : view->PageDown();
                if (view->Paging().firstIndex == before && view->IsFollowing() == following)
                    break;
                view->Draw(&dc);
                starts.push_back(view->Paging().firstIndex);
                if (!up && view->IsFollowing())
                    break;
            }
        }
        view_s += qvbench::ThreadSeconds() - t;
        t = qvbench::ThreadSeconds();
        for (int start : starts) {
            qvb::recordset out;
            DM_GetTickByPos(out, kSymbol, status.market_date, static_cast<unsigned>(start), static_cast<unsigned>(page),
                            true);
            tape_plain_page(dc, out, table, view->Layout().rowsPerColumn, view->Layout().columns);
        }
        plain_s += qvbench::ThreadSeconds() - t;
        pages += static_cast<long>(starts.size());
    }
    state.counters["list_ms"] = view_s * 1e3 / pages;
    state.counters["plain_ms"] = plain_s * 1e3 / pages;
    state.counters["ratio"] = view_s / plain_s;
    std::printf("a page of %d rows loaded and painted: %.3f ms by the tick list, %.3f ms plain, ratio %.2f\n", page,
                view_s * 1e3 / pages, plain_s * 1e3 / pages, view_s / plain_s);
}
BENCHMARK(BM_PageThroughADay)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FollowBursts(benchmark::State& state) {
    // The views open on an empty day, the day is stored, then they hear of it in bursts of 1 to 50
    // ticks. Timing whole passes keeps the clock's own cost out of the figures.
    TapeDay day;
    CQVTickView* ticks = day.Make<CQVTickView>(0xE900);
    CQVPriceVolumeView* prices = day.Make<CQVPriceVolumeView>(0xE901);
    const CMarketStatus& status = day.status;
    if (!day.Store(state))
        return;
    std::vector<std::pair<unsigned, unsigned>> bursts;
    for (unsigned at = 0, n = 1; at < kTicks; at += n, n = n % 50 + 1)
        bursts.emplace_back(at, std::min(kTicks, at + n));
    double view_s = 0, plain_s = 0;
    for (auto _ : state) {
        // Each burst reaches both views in turn, as one dispatch of the event does.
        double t = qvbench::ThreadSeconds();
        for (const auto& [from, to] : bursts) {
            ticks->vRecvNewTick(kSymbol, to);
            prices->vRecvNewTick(kSymbol, to);
        }
        view_s += qvbench::ThreadSeconds() - t;
        t = qvbench::ThreadSeconds();
        for (const auto& [from, to] : bursts) {
            qvb::recordset out;
            DM_GetTickByPos(out, kSymbol, status.market_date, from, to - from, true);
            benchmark::DoNotOptimize(out.get_reccount());
        }
        plain_s += qvbench::ThreadSeconds() - t;
    }
    const double events = static_cast<double>(bursts.size());
    state.counters["views_us"] = view_s * 1e6 / events;
    state.counters["plain_us"] = plain_s * 1e6 / events;
    state.counters["ratio"] = view_s / plain_s;
    state.counters["list_rows"] = static_cast<double>(ticks->ItemCount());
    state.counters["price_rows"] = prices->Rows().Count();
    std::printf("a burst of ticks: %.3f us for both views, %.3f us reading it back, ratio %.2f; at the end the "
                "tick list holds %zu rows (%zu bytes) of %d folded ticks' %d price rows (%zu bytes)\n",
                view_s * 1e6 / events, plain_s * 1e6 / events, view_s / plain_s,
                ticks->ItemCount(),
                ticks->ItemCount() * sizeof(CQVTickView::_tagTickItemStr), prices->Rows().processed,
                prices->Rows().Count(), prices->Rows().Rows().size() * sizeof(CQVPriceVolumeRows::tagRow));
}
BENCHMARK(BM_FollowBursts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

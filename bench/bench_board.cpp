// The quote board's costs. Storing the 20 values of one record in a row and colouring them, with
// the display attributes kept per market and item against reading them from the settings tree for
// every field ("ratio N": cached over uncached; below 1 is the cache's gain). And a frame of the
// board at 1920 x 1080: every one of 60 visible rows of 20 columns given a new record and the board
// painted to idle, against filling and drawing the same 1,200 cell texts in the same colours and
// font with DrawText into a memory DC ("ratio N": board over plain drawing; the aim is at most 1.5
// and under 16 ms a frame). And the board in a frame under the pump benchmark's load: 1,000 memory
// broadcasts a second over 3,000 symbols handed to the data module's received-message dispatch,
// the quote events it queues handed on by the terminal's pump from a 100 ms timer in a real
// message loop. Prints the UI thread's idle share (the aim is at least 50%), the lag from a
// broadcast's hand-over to the paint that shows it in its cell (p99 under 200 ms) and "ratio N":
// the UI thread's processor time with the board over the same load with no view.
// QV_BENCH_PUMP_SECONDS sets the length of each run (default 20).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "bench/bench_clock.h"
#include "bench/bench_install_root.h"
#include "bench/bench_pump_load.h"
#include "bench/bench_pump_wnd.h"
#include "bench/bench_view_man.h"
#include "board/quote_colouring.h"
#include "board/quote_row_data.h"
#include "board/qv_board.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_monitor_api.h"
#include "feed/session/messages/quote_messages.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "util/settings_functions.h"

namespace {

constexpr uint8_t kMarket = 0x1A;
constexpr uint16_t kItems[20] = {101, 102, 125, 126, 129, 130, 131, 182, 184, 185,
                                 401, 410, 420, 480, 190, 169, 200, 201, 202, 203};

struct Board {
    CQVSettings store;
    tagQuoteTheme theme;
    tagQuoteRowData row;

    Board() {
        QVS_Init(&store);
        CQVAttrTreeNode* market = QVS_CreateKey(QVS_CreateRootKey("SEV"), "1A");
        for (size_t i = 0; i < std::size(kItems); ++i) {
            // Percent, against 129, Value colour, 2 decimals; every fourth item against zero.
            const uint32_t bits = (i % 4 == 0 ? 0x41u : 0x11u) | 2u << 13;
            QVS_SetIntAttr(QVS_CreateKey(market, std::to_string(kItems[i])), "A", static_cast<int>(bits));
            quote_item_slots::Register(kItems[i]);
        }
    }
    ~Board() { QVS_Init(nullptr); }

    template <class Attrs>
    void StoreAndColour(double price, Attrs&& attrs) {
        for (uint16_t item : kItems) row.StoreDouble(item, price + item, static_cast<unsigned char>(attrs(item).Digits()));
        const CQVBaseDisplayFormat* base = row.Find(129);
        const double base_value = base ? static_cast<const CQVDoubleFormat*>(base)->value : 0;
        for (uint16_t item : kItems)
            if (CQVBaseDisplayFormat* holder = row.Find(item))
                benchmark::DoNotOptimize(ColourQuoteValue(*holder, attrs(item), base_value, theme));
    }
};

void BM_StoreAndColourRecord(benchmark::State& state) {
    constexpr int kRecords = 10000;
    Board board;
    CQVItemAttrCache cache;
    auto cached = [&](uint16_t item) { return cache.Get(kMarket, item); };
    auto uncached = [&](uint16_t item) {
        tagItemNoAttr packed;
        packed.bits = tagQuoteItemAttr::kUnlisted;
        QV_GetServiceItemNoAttribute(kMarket, item, packed);
        tagQuoteItemAttr attr;
        attr.bits = packed.bits;
        return attr;
    };
    double cached_s = 0, uncached_s = 0;
    for (auto _ : state) {
        double t = qvbench::ThreadSeconds();
        for (int i = 0; i < kRecords; ++i) board.StoreAndColour(i * 0.01, cached);
        cached_s += qvbench::ThreadSeconds() - t;
        t = qvbench::ThreadSeconds();
        for (int i = 0; i < kRecords; ++i) board.StoreAndColour(i * 0.01, uncached);
        uncached_s += qvbench::ThreadSeconds() - t;
    }
    const double records = double(state.iterations()) * kRecords;
    state.counters["cached_us"] = cached_s * 1e6 / records;
    state.counters["uncached_us"] = uncached_s * 1e6 / records;
    state.counters["ratio"] = cached_s / uncached_s;
    std::printf("store and colour one record: %.3f us with the attribute cache, %.3f us without, ratio %.2f\n",
                cached_s * 1e6 / records, uncached_s * 1e6 / records, cached_s / uncached_s);
}
BENCHMARK(BM_StoreAndColourRecord)->Unit(benchmark::kMillisecond);

// ---- a frame of the board ----

constexpr int kFrameWidth = 1920, kFrameHeight = 1080;
constexpr int kRows = 60, kSymbols = 80, kFrames = 1000;
// 17 value columns after row number, code and name.
constexpr uint16_t kValueItems[17] = {125, 184, 185, 401, 420, 410, 182, 129, 126, 130, 131, 101, 102, 127, 169, 190, 480};

void board_write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string board_symbol(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "6%05d", i);
    return id;
}

// An install root with one market of `symbols` symbols in section 1, the data module on it, and a
// settings store holding the board's column set, the items' attributes and the row font.
class BoardInstall {
public:
    explicit BoardInstall(int symbols = kSymbols) {
        char pattern[] = "/tmp/bench_board-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const std::string sys = root_ + "/Sys/001A/";
        std::string items = "125,126,127,129,130,131,401,420,410,182,101,102,169,190,480,143,144";
        board_write(sys + "CONFIG_1A.INI",
                    "[CONFIG]\nSHORT_NAME=B\nEX_NAME=Board\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
                    "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
                    "[ITEMNO]\nACTIVEMEMORY=" + items + "\nSTATICMEMORY=1018,2020\nACTIVEMEMORY_MI=505,143\n"
                    "STATICMEMORY_MI=1018,2020\nTICK=143,125\nMIN=143,125\nHIS_1M=144,143,125\n");
        std::string sec(23, '\0');
        sec[0] = 1;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        board_write(sys + "SEC_1A", sec);
        std::string sym;
        for (int i = 1; i <= symbols; ++i) {
            std::string rec(18, '\0');
            rec.replace(0, 6, board_symbol(i));
            rec.replace(7, 4, "Name");
            rec[16] = 1;
            sym += rec;
        }
        board_write(sys + "SYM_1A", sym);
        board_write(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=1A\n[LOG]\nLOGLEVEL=0\n");
        // The shipped face map, so that the Song faces are those the terminal draws with.
        std::filesystem::copy_file(qvtest::DistSysDir() + "/fonts.conf", root_ + "/Sys/fonts.conf");
        std::filesystem::create_directories(root_ + "/Bin");
        qvbench::PointInstallRoot(root_);
        DM_bInitialize();

        QVS_Init(&store_);
        std::string set = "0:40,1018:70,2020:80";
        CQVAttrTreeNode* market = QVS_CreateKey(QVS_CreateRootKey("SEV"), "1A");
        for (size_t i = 0; i < std::size(kValueItems); ++i) {
            set += "," + std::to_string(kValueItems[i]) + ":85";
            // Against item 129 in the Value colour with 2 decimals; every fourth a percent against zero.
            const uint32_t bits = (i % 4 == 2 ? 0x41u : 0x10u) | 2u << 13;
            QVS_SetIntAttr(QVS_CreateKey(market, std::to_string(kValueItems[i])), "A", static_cast<int>(bits));
        }
        QVS_SetStringAttr(QVS_CreateKey(QVS_CreateRootKey("QuoteView"), "Items"), "Bench", set);
        QVS_CreateKey(QVS_GetRootKey("QuoteView"), "Set");
        LOGFONTA lf{};
        lf.lfHeight = -14;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "宋体");
        auto* font = new CFont;
        font->CreateFontIndirect(&lf);
        if (!QVS_SetFontAttr(QVS_CreateKey(QVS_CreateRootKey("Sys"), "Font"), "Song14_N", font))
            delete font;
    }
    ~BoardInstall() {
        DM_bUninitialize();
        QVS_Init(nullptr);
        qvbench::PointInstallRoot("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
    CQVSettings store_;
};

// A one-record set of the items, each written as value(item) with two decimals.
template <class Value>
qvb::recordset item_record(const std::vector<uint16_t>& items, Value value) {
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    for (uint16_t item : items) {
        CItemInfo info{};
        layout.GetItemInfoByItemno(item, info);
        CItemWriter writer(const_cast<uint8_t*>(set.get_record(0)) + info.offset, info.type, info.length, 2);
        writer.Write(value(item));
    }
    return set;
}

// The record of one row in frame f: the value items, prices moving with f.
qvb::recordset board_record(int row, int frame) {
    return item_record(std::vector<uint16_t>(std::begin(kValueItems), std::end(kValueItems)), [&](uint16_t item) {
        const double wiggle = ((row * 7 + frame * 3 + item) % 41 - 20) * 0.01;
        return item == 129 ? 10.0 : item == 401 || item == 420 ? 1000.0 * (row + frame % 50 + 1) : 10 + wiggle;
    });
}

class CBenchFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

void BM_BoardFrame(benchmark::State& state) {
    BoardInstall install;
    qvp::HeadlessDriver driver;
    CBenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kFrameWidth, kFrameHeight));
    auto* board = new CQVBoard;  // freed with its window
    board->Create(nullptr, "board", WS_CHILD | WS_VISIBLE, CRect(0, 0, kFrameWidth, kFrameHeight), &frame, 0xE900);
    // Rows of 17 px, so that 60 whole rows fit the 1080 pixels.
    board->Sheet().SetItemDefaultHeight(17);
    CQVParamSet params;
    params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(0x1A, 1, "Bench")));
    board->ChangeParam(nullptr, params);
    driver.RunUntilIdle();
    const std::vector<int> rows = board->Sheet().GetVisibleRows();
    const int shown = std::min<int>(kRows, static_cast<int>(rows.size()));
    std::vector<CSymbolInfo> symbols;
    for (int i = 0; i < shown; ++i)
        symbols.emplace_back(0x1A, board_symbol(rows[i] + 1));
    std::vector<std::vector<qvb::recordset>> records(2);
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < shown; ++i)
            records[f].push_back(board_record(i, f));

    // The plain drawing: the same texts, colours, font and cell rectangles into a memory DC.
    CQVQuoteSheetWnd& sheet = board->Sheet();
    struct Cell {
        CRect rect;
        std::string text;
        COLORREF colour;
        UINT format;
    };
    std::vector<Cell> cells;
    CClientDC screen(&sheet);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, kFrameWidth, kFrameHeight);
    CFont* font = QV_GetSysFont("Song14_N");

    double board_s = 0, plain_s = 0;
    long frames = 0;
    for (auto _ : state) {
        double t = qvbench::ThreadSeconds();
        for (int f = 0; f < kFrames; ++f) {
            for (int i = 0; i < shown; ++i)
                board->vRecvNewMemory(symbols[i], records[f % 2][i]);
            driver.RunUntilIdle();
        }
        board_s += qvbench::ThreadSeconds() - t;

        cells.clear();
        for (int i = 0; i < shown; ++i) {
            int x = 0;
            for (int c = 0; c < sheet.GetColumnCount() && x < kFrameWidth; ++c) {
                const int w = sheet.GetColumnWidth(c);
                const COLORREF colour = sheet.GetItemTextColor(rows[i], c);
                cells.push_back({CRect(x + 4, 20 + i * 17, x + w - 4, 20 + (i + 1) * 17), sheet.GetItemText(rows[i], c),
                                 colour == SHEET_NO_COLOR ? sheet.GetTextColor() : colour,
                                 static_cast<UINT>(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (c < 2 ? DT_LEFT : DT_RIGHT))});
                x += w;
            }
        }
        t = qvbench::ThreadSeconds();
        for (int f = 0; f < kFrames; ++f) {
            ScopedSelectObject keep_bitmap(memory, bitmap);
            ScopedSaveDC saved(memory);
            const CRect all(0, 0, kFrameWidth, kFrameHeight);
            memory.FillSolidRect(&all, 0);
            memory.SetBkMode(TRANSPARENT);
            if (font)
                memory.SelectObject(font);
            for (Cell& cell : cells) {
                memory.SetTextColor(cell.colour);
                memory.DrawText(cell.text, &cell.rect, cell.format);
            }
            screen.BitBlt(0, 0, kFrameWidth, kFrameHeight, &memory, 0, 0, SRCCOPY);
        }
        plain_s += qvbench::ThreadSeconds() - t;
        frames += kFrames;
    }
    const double board_ms = board_s * 1e3 / frames, plain_ms = plain_s * 1e3 / frames;
    state.counters["board_ms"] = board_ms;
    state.counters["plain_ms"] = plain_ms;
    state.counters["ratio"] = board_ms / plain_ms;
    std::printf("frame of %d rows x %zu cells: board %.3f ms, plain DrawText %.3f ms, ratio %.2f\n", shown,
                cells.size() / std::max(shown, 1), board_ms, plain_ms, board_ms / plain_ms);
    board->DestroyWindow();
    frame.DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond)->Iterations(1);


// ---- the board under the pump's quote load ----

constexpr int kLoadSymbols = 3000, kLoadPerSecond = 1000;
// Broadcast n goes to symbol n x kLoadStride mod 3,000: every symbol once in 3,000, the visible
// rows' updates spread over the run as a market's are, not all in one tick every 3 s as symbols
// taken in order would be.
constexpr uint32_t kLoadStride = 1543;
// Each broadcast's volume is its number, so that a painted volume cell names the broadcast it shows.
constexpr uint16_t kNumberItem = 401;

template <class Message>
STPacketData load_packet(Message& message) {
    STPacketData packet;
    message.GetPacketInfo(packet.info);
    message.vCombine(packet.payload);
    return packet;
}

// One record of the items for symbol i, prices moving with the number.
qvb::recordset load_record(const std::vector<uint16_t>& items, int i, uint32_t number) {
    return item_record(items, [&](uint16_t item) {
        const double wiggle = (static_cast<int>((uint32_t(i) * 7 + number * 3 + item) % 41) - 20) * 0.01;
        return item == kNumberItem ? double(number) : item == 129 ? 10.0 : item == 420 ? 1000.0 * i : 10 + wiggle;
    });
}

// The other views of the terminal that keep every symbol of the load registered: the data
// module keeps the memory of registered symbols only, and the server sends those alone.
class CLoadWatcher : public CQVSession {
public:
    explicit CLoadWatcher(int symbols) {
        std::vector<CSymbolInfo> all;
        for (int i = 1; i <= symbols; ++i)
            all.emplace_back(kMarket, board_symbol(i));
        AddClientData(this);
        RegisterSymbol(all, {});
    }
    ~CLoadWatcher() override { DelClientData(this); }
};

// Every symbol's memory filled as a memory response fills it, so that the broadcasts apply to it.
bool load_memory(int symbols) {
    const std::vector<uint16_t> items = {125, 126, 129, 130, 131, 101, 102, 420, kNumberItem};
    for (int first = 1; first <= symbols; first += 500) {
        CMemoryResponse response(0, CSymbolInfo(0, "^MULTI"));
        for (int i = first; i <= std::min(symbols, first + 499); ++i)
            response.entries.push_back({kMarket, board_symbol(i), load_record(items, i, 0)});
        if (!DM_bPushSimulationMessage(load_packet(response)))
            return false;
    }
    int recovered = 0;
    for (const double until = qvbench::WallSeconds() + 60; recovered < symbols && qvbench::WallSeconds() < until;) {
        qvb::ref_ptr<CEventBase> event;
        if (!DM_bGetQueueEvent(event))
            qvbench::SleepUntil(qvbench::WallSeconds() + 0.001);
        else if (event->type_code == QVEV_MEMORY_RECOVERY)
            ++recovered;
    }
    return recovered == symbols;
}

uint32_t cell_number(const CQVBaseDisplayFormat* cell) {
    if (cell && cell->GetType() == 4)
        return static_cast<const TQVDisplayFormat<uint32_t, 4>*>(cell)->value;
    if (cell && cell->GetType() == 5)
        return static_cast<uint32_t>(static_cast<const TQVDisplayFormat<double, 5>*>(cell)->value + 0.5);
    return 0;
}

// Reads, each time the sheet has nothing left to paint, which broadcast each visible row's volume
// cell shows, and takes a lag sample for every one newly shown: from its hand-over to the data
// module to now.
class CellWatch {
public:
    CellWatch(CQVBoard* board, uint32_t base) : board_(board), base_(base) { Look(false); }
    void Look(bool sample = true) {
        if (!board_)
            return;
        CQVQuoteSheetWnd& sheet = board_->Sheet();
        if (sample && ::GetUpdateRect(sheet.m_hWnd, nullptr, FALSE))
            return;  // a paint still to come
        const double now = qvbench::WallSeconds();
        const std::vector<int>& rows = board_->VisibleRows();
        shown_.resize(rows.size(), 0);
        for (size_t i = 0; i < rows.size(); ++i) {
            const CQVSQuoteItem* row = sheet.QuoteRow(rows[i]);
            const uint32_t number = cell_number(row ? row->Values().Find(kNumberItem) : nullptr);
            if (sample && number != shown_[i] && number > base_ && number - base_ - 1 < qvbench::g_sent.size())
                qvbench::g_lag_ms.push_back(1000 * (now - qvbench::g_sent[number - base_ - 1]));
            shown_[i] = number;
        }
    }

private:
    CQVBoard* board_;
    uint32_t base_;  // the numbers of earlier runs end here
    std::vector<uint32_t> shown_;
};

struct LoadFigures {
    size_t events = 0;
    qvbench::LagFigures lag;
    double loop_s = 0, wall_s = 0, pump_s = 0;  // the UI thread's processor seconds, the run's wall seconds
    double Idle() const { return 1 - loop_s / wall_s; }
};

// The load for `seconds`: memory broadcasts over kLoadSymbols symbols handed to the data module's
// received-message dispatch on another thread, the quote events it queues handed on by the pump
// in a real message loop. `base` numbers the broadcasts apart from earlier runs' and grows by
// the number sent.
LoadFigures RunBoardLoad(int seconds, CQVBoard* board, uint32_t& base) {
    qvbench::ResetSamples(size_t(kLoadPerSecond) * seconds);
    CellWatch watch(board, base);
    std::atomic<bool> done{false};
    std::atomic<unsigned> produced{0};
    qvbench::CPumpWnd window;
    window.Start(&done);
    const std::vector<uint16_t> items = {125, 130, 131, 101, 102, 420, kNumberItem};
    const uint32_t first = base;
    const double start = qvbench::WallSeconds();
    const double cpu0 = qvbench::ThreadSeconds();
    std::thread producer([&] {
        produced = qvbench::ProduceEvents(start, seconds, kLoadPerSecond, 0, [&](unsigned seq) {
            const int i = static_cast<int>(uint64_t(seq) * kLoadStride % kLoadSymbols) + 1;
            CMemoryBroadcast broadcast(seq, CSymbolInfo(kMarket, board_symbol(i)));
            broadcast.record = load_record(items, i, first + seq + 1);
            DM_bPushSimulationMessage(load_packet(broadcast));
        });
        done = true;
    });
    qvbench::RunPumpLoop([&](const MSG&) { watch.Look(); });
    producer.join();
    LoadFigures f;
    f.loop_s = qvbench::ThreadSeconds() - cpu0;
    f.wall_s = qvbench::WallSeconds() - start;
    f.pump_s = window.pump_s;
    f.events = produced;
    base += produced;
    window.Stop();
    f.lag = qvbench::LagOf(qvbench::g_lag_ms);
    return f;
}

void BM_BoardPumpLoad(benchmark::State& state) {
    const char* env = std::getenv("QV_BENCH_PUMP_SECONDS");
    const int seconds = std::max(10, env ? std::atoi(env) : 20);
    BoardInstall install(kLoadSymbols);
    QvInitEventQueue();
    qvp::HeadlessDriver driver;
    CLoadWatcher watcher(kLoadSymbols);
    if (!DM_bSetMonitorEnabled(true) || !load_memory(kLoadSymbols)) {
        state.SkipWithError("the data module did not take the quote memory");
        return;
    }
    CBenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kFrameWidth, kFrameHeight));
    qvbench::DirectViewMan views(&GetBaseViewPointer, &frame);
    auto* board = dynamic_cast<CQVBoard*>(views.CreateView("CQVBoard", &frame, nullptr));  // freed with its window
    if (!board) {
        state.SkipWithError("no board");
        return;
    }
    board->MoveWindow(0, 0, kFrameWidth, kFrameHeight);
    board->Sheet().SetItemDefaultHeight(17);
    CQVParamSet params;
    params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(kMarket, 1, "Bench")));
    board->ChangeParam(nullptr, params);
    driver.RunUntilIdle();

    uint32_t base = 0;
    for (auto _ : state) {
        // Whichever run comes first pays for the process's first touches.
        RunBoardLoad(2, board, base);
        const LoadFigures shown = RunBoardLoad(seconds, board, base);
        board->DestroyWindow();
        board = nullptr;
        driver.RunUntilIdle();
        const LoadFigures bare = RunBoardLoad(seconds, nullptr, base);
        for (const auto& [name, f] : {std::pair{"board", shown}, std::pair{"no board", bare}})
            std::printf("%-8s: %zu events, UI thread %.3f s of processor over %.1f s (pump %.3f s), idle %.1f%%\n",
                        name, f.events, f.loop_s, f.wall_s, f.pump_s, 100 * f.Idle());
        std::printf("broadcast to painted cell over %zu cells shown: lag p50 %.1f ms p99 %.1f ms max %.1f ms\n",
                    shown.lag.samples, shown.lag.p50, shown.lag.p99, shown.lag.max);
        const double ratio = shown.loop_s / bare.loop_s;
        std::printf("quote board under the pump's load: idle %.1f%% (at least 50%%), p99 lag %.1f ms (under 200 ms); "
                    "UI processor time with the board over without, ratio %.2f\n",
                    100 * shown.Idle(), shown.lag.p99, ratio);
        state.counters["idle_pct"] = 100 * shown.Idle();
        state.counters["p99_ms"] = shown.lag.p99;
        state.counters["ratio"] = ratio;
    }
    frame.DestroyWindow();
    driver.RunUntilIdle();
    DM_bSetMonitorEnabled(false);
}
BENCHMARK(BM_BoardPumpLoad)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

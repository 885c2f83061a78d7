// The scatter view at 1920 x 1080 over a block of 5,000 symbols, in processor time:
// - a change of block to the painted picture, against one memory read of the same items for the
//   5,000 symbols, 5,000 discs drawn with RoundRect on a memory DC and the copy to the window;
// - a mouse move over a fixed selection (crosshair, hover test, selection counts), against the
//   same copy, lines and value boxes drawn with plain platform calls.
// Prints the time of both and "ratio N" for each (targets: at most 1.5; a move under 2 ms).
// The market's memory is never answered here (no quote server), so the discs share one point on
// both sides; the drawing calls are the same in number.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "bench/bench_clock.h"
#include "board/star_air_view.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "util/install_paths.h"

namespace {

// Times a scatter view against the same amount of drawing done by hand, both in one headless
// process. A data object first writes a small install tree, and the market-data module then loads
// from it. The benchmark body builds one frame, one view and two off-screen bitmaps and runs four
// timed passes in order: view block changes, plain block changes, view mouse moves, plain mouse
// moves. The order matters: the moves need the plot rectangle and selection left by the loaded
// view, and the plain moves copy the picture left by the plain block pass.
constexpr int kSymbols = 5000, kRounds = 6, kMoves = 200;
// Also spelled as text in the generated folder, file names, SERVICE key and block rows, so a new
// value has to be changed there too.
constexpr uint8_t kService = 0x1B;

// Index 0 gives "000001" and 4999 gives "005000". The symbol file, the block rows and the plain
// read all take ids from here, so they name the same symbols.
std::string ScatterSymbolId(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "%06d", i + 1);
    return id;
}

void WriteScatterFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CScatterBenchFrame : public CFrameWnd {
protected:
    // MFC's CFrameWnd deletes itself here. This frame is a local variable, so the override must
    // stay empty.
    void PostNcDestroy() override {}
};

// The install root under <build>/bench_data/scatter: one market of 5,000 symbols and two blocks
// holding all of them.
class ScatterData {
public:
    // readlink adds no terminator and returns -1 on failure, hence the length check, which then
    // gives an empty path. The two parent steps drop the executable's name and its folder. The
    // object must be built before the module is initialised, because the files it loads are
    // written here.
    ScatterData() {
        char exe[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::filesystem::path build =
            std::filesystem::path(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0)).parent_path().parent_path();
        root_ = (build / "bench_data" / "scatter").string();
        qvSetInstallRoot(root_);
        qvp::SetProgramDirForTests(root_ + "/Bin");
        QV_ResetPathsForTests();
        std::filesystem::create_directories(root_ + "/Bin");
        Write();
    }
    ~ScatterData() {
        qvSetInstallRoot("");
        qvp::SetProgramDirForTests("");
        QV_ResetPathsForTests();
    }

private:
    void Write() {
        const std::string sys = root_ + "/Sys/001B/";
        WriteScatterFile(sys + "CONFIG_1B.INI",
                         "[CONFIG]\nSHORT_NAME=S\nEX_NAME=Scatter\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
                         "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
                         "[ITEMNO]\nACTIVEMEMORY=1469,125,129\nSTATICMEMORY=1018,2020\nACTIVEMEMORY_MI=505\n"
                         "STATICMEMORY_MI=1018,2020\nHIS_DAILY=144,126\n");
        // One fixed 23-byte record. The 7 in byte 0 is the value that each symbol record repeats
        // at byte 16.
        std::string sec(23, '\0');
        sec[0] = 7;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        WriteScatterFile(sys + "SEC_1B", sec);
        std::string sym;
        qvtest::DbfTableRows system = qvtest::SystemBlockTable();
        int id = 0;
        for (int i = 0; i < kSymbols; ++i) {
            // Records are 18 bytes with no separator, so 5,000 of them make 90,000 bytes. The
            // six-character id replaces exactly six bytes; a longer one would lengthen the record
            // and shift all that follow.
            std::string rec(18, '\0');
            rec.replace(0, 6, ScatterSymbolId(i));
            rec.replace(7, 4, "Name");
            rec[16] = 7;
            sym += rec;
            // Row ids run on across both blocks: the first symbol gets 1 in A and 2 in B, the last
            // 9999 and 10000. Equal contents make each switch between blocks the same work.
            for (const char* block : {"A", "B"})
                system.rows.push_back({' ', {std::to_string(++id), "行业", block, "1B", ScatterSymbolId(i)}});
        }
        WriteScatterFile(sys + "SYM_1B", sym);
        // The copy needs the Sys folder, which the writes above have already created. Without the
        // overwrite option a second run would throw on the existing file.
        std::filesystem::copy_file(qvtest::DistSysDir() + "/fonts.conf", root_ + "/Sys/fonts.conf",
                                   std::filesystem::copy_options::overwrite_existing);
        WriteScatterFile(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=1B\n[LOG]\nLOGLEVEL=0\n");
        WriteScatterFile(root_ + "/DB/gstock.gd", "");
        WriteScatterFile(root_ + "/DB/001B/stock.xdr", "");
        const qvtest::DbfTableRows user = qvtest::UserBlockTable({});
        WriteScatterFile(root_ + "/DB/Block.dbf", qvtest::DbfBytes(system));
        WriteScatterFile(root_ + "/DB/SelfSymbol.dbf", qvtest::DbfBytes(user));
        WriteScatterFile(root_ + "/DB/SelfBlock.dbf", qvtest::DbfBytes(user));
    }

    std::string root_;
};

// Seconds of processor time for one block change or one move, already divided by the number of
// repeats.
struct ScatterFigures {
    double view_block = 0, plain_block = 0, view_move = 0, plain_move = 0;
};

// The plain change of block: one read, the discs on a memory DC, the copy to the window.
void PlainBlock(CWnd& wnd, CDC& mem, const std::vector<CSymbolInfo>& symbols, const CRect& client) {
    qvb::recordset records;
    DM_GetMemoryByItemNo(records, symbols, {125, 129, 1469}, true);
    mem.FillSolidRect(&client, 0);
    CPen pen(PS_SOLID, 1, COLORREF{0});
    // Declared after the pen so that it is destroyed first, taking the pen out of the DC before
    // the pen is deleted. The brush in the loop follows the same order.
    ScopedSelectObject keep_pen(mem, pen);
    const qvb::fieldinfo* fx = records.get_fieldinfobyitem(1469);
    const qvb::fieldinfo* fy = records.get_fieldinfobyitem(125);
    for (size_t i = 0; i < symbols.size(); ++i) {
        float vx = 0, vy = 0;
        // A missing field or record leaves both values at 0 and the disc is still drawn, so the
        // number of drawing calls stays at one per symbol.
        if (fx && fy && i < records.get_reccount()) {
            const uint8_t* rec = records.get_record(static_cast<int>(i));
            CItemReader(rec + fx->offset, fx->type, fx->length, 2).Read(vx);
            CItemReader(rec + fy->offset, fy->type, fy->length, 2).Read(vy);
        }
        // The remainders keep non-negative values inside the picture. Values of 0 on a 1080-high
        // client give x = 62 and y = 1020, a disc from 57, 1015 to 67, 1025.
        const int x = 62 + static_cast<int>(vx) % 1500;
        const int y = client.bottom - 60 - static_cast<int>(vy) % 900;
        CBrush brush(i % 3 ? 0x3232FF : 0x00E600);
        ScopedSelectObject keep_brush(mem, brush);
        mem.RoundRect(x - 5, y - 5, x + 5, y + 5, 10, 10);
    }
    CClientDC dc(&wnd);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
}

// The plain mouse move: the copy, two lines, two value boxes, the copy to the window.
void PlainMove(CWnd& wnd, CDC& picture, CDC& overlay, const CRect& plot, CPoint p, const CRect& client) {
    // Starting from a fresh copy removes the lines and boxes of the previous move; the picture
    // itself is never drawn on here.
    overlay.BitBlt(0, 0, client.Width(), client.Height(), &picture, 0, 0, SRCCOPY);
    CPen pen(PS_SOLID, 1, 0xAAAAAA);
    ScopedSelectObject keep(overlay, pen);
    overlay.MoveTo(p.x, plot.top);
    overlay.LineTo(p.x, plot.bottom);
    overlay.MoveTo(plot.left, p.y);
    overlay.LineTo(plot.right, p.y);
    char text[32];
    // The number only gives the boxes text to measure and draw: x = 100 prints "150.00".
    std::snprintf(text, sizeof text, "%0.2f", p.x * 1.5);
    const CSize size = overlay.GetTextExtent(text);
    // One box hangs below the plot at the pointer's x, the other ends at the plot's left edge at
    // the pointer's y. Both are sized from the same text.
    for (const CRect& box : {CRect(p.x, plot.bottom + 1, p.x + size.cx + 10, plot.bottom + size.cy + 6),
                             CRect(plot.left - size.cx - 10, p.y, plot.left, p.y + size.cy + 5)}) {
        overlay.FillSolidRect(&box, 0xA6640A);
        CRect r = box;
        overlay.DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    CClientDC dc(&wnd);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &overlay, 0, 0, SRCCOPY);
}

void BM_Scatter(benchmark::State& state) {
    ScatterData data;
    if (!DM_bInitialize() || DMS_InitBlock() != DM_OK) {
        state.SkipWithError("market-data module not initialised");
        return;
    }
    qvp::HeadlessDriver driver;
    CScatterBenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1920, 1080));
    auto* view = new CQVStarAirView;  // freed with its window
    view->Create(nullptr, "scatter", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1920, 1080), &frame, 0xE900);
    // Called by hand because the view is created directly, without a frame that would send the
    // initial update.
    view->OnInitialUpdate();
    // Finishes the work queued by window creation so that it is not charged to the first timed
    // round.
    driver.RunUntilIdle();
    std::vector<CSymbolInfo> symbols;
    for (int i = 0; i < kSymbols; ++i)
        symbols.emplace_back(kService, ScatterSymbolId(i));
    const CRect client(0, 0, 1920, 1080);
    CClientDC screen(view);
    CDC picture, overlay;
    CBitmap picture_bitmap, overlay_bitmap;
    picture.CreateCompatibleDC(&screen);
    overlay.CreateCompatibleDC(&screen);
    // Made compatible with the window's DC, since a new memory DC holds a monochrome bitmap and
    // would yield another.
    picture_bitmap.CreateCompatibleBitmap(&screen, 1920, 1080);
    overlay_bitmap.CreateCompatibleBitmap(&screen, 1920, 1080);
    picture.SelectObject(&picture_bitmap);
    overlay.SelectObject(&overlay_bitmap);

    ScatterFigures f;
    for (auto _ : state) {
        double t = qvbench::ThreadSeconds();
        for (int r = 0; r < kRounds; ++r) {
            // Round 0 picks B, round 1 picks A and so on, so consecutive calls never name the same
            // block.
            view->SetBlock(CBlockInfo("行业", r % 2 ? "A" : "B"));
            // Paints at once, inside the timed span, and the idle run after it takes in the work
            // still queued.
            view->UpdateWindow();
            driver.RunUntilIdle();
        }
        f.view_block = (qvbench::ThreadSeconds() - t) / kRounds;
        t = qvbench::ThreadSeconds();
        for (int r = 0; r < kRounds; ++r) {
            PlainBlock(*view, picture, symbols, client);
            driver.RunUntilIdle();
        }
        f.plain_block = (qvbench::ThreadSeconds() - t) / kRounds;

        const CRect plot = view->Field().Layout().plot;
        // The drag runs from a quarter of the way into the plot to three quarters across at its
        // bottom edge. On a 1400 x 900 plot that is an offset of 350, 225 to 1050, 900. It is sent
        // before the timer restarts.
        const CPoint a(plot.left + plot.Width() / 4, plot.top + plot.Height() / 4);
        const CPoint b(plot.left + plot.Width() * 3 / 4, plot.bottom);
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
        driver.RunUntilIdle();
        t = qvbench::ThreadSeconds();
        for (int m = 0; m < kMoves; ++m) {
            // Steps 7 right and 5 down, wrapping at the plot's edges: on a 1400 x 900 plot, move
            // 199 is at offset 1393, 95. The plain loop repeats the same formula, so both sides
            // visit the same points.
            const CPoint p(plot.left + (m * 7) % plot.Width(), plot.top + (m * 5) % plot.Height());
            view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        }
        // Inside the timed span, so painting that the moves left queued is counted too.
        driver.RunUntilIdle();
        f.view_move = (qvbench::ThreadSeconds() - t) / kMoves;
        t = qvbench::ThreadSeconds();
        for (int m = 0; m < kMoves; ++m)
            PlainMove(*view, picture, overlay, plot, CPoint(plot.left + (m * 7) % plot.Width(), plot.top + (m * 5) % plot.Height()),
                      client);
        driver.RunUntilIdle();
        f.plain_move = (qvbench::ThreadSeconds() - t) / kMoves;
    }
    state.counters["block_ms"] = f.view_block * 1e3;
    state.counters["move_ms"] = f.view_move * 1e3;
    std::printf("change of block, %d symbols: view %.2f ms, plain %.2f ms, ratio %.2f\n", kSymbols,
                f.view_block * 1e3, f.plain_block * 1e3, f.view_block / f.plain_block);
    std::printf("mouse move: view %.3f ms, plain %.3f ms, ratio %.2f\n", f.view_move * 1e3, f.plain_move * 1e3,
                f.view_move / f.plain_move);
    // The child goes before its frame, and the driver then runs what is left while the market-data
    // module is still initialised.
    view->DestroyWindow();
    frame.DestroyWindow();
    driver.RunUntilIdle();
    DM_bUninitialize();
}
// One iteration is enough because the body repeats and averages by itself. The library's own time
// covers all four passes together, so read the counters and printed lines instead.
BENCHMARK(BM_Scatter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

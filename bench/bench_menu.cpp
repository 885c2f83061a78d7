// The main frame's menu bar built from the settings: a MainMenu.xml of 300 items (popups, one
// nested popup each, separators, fixed and automatic ids, short codes for the keyboard wizard,
// parameters), two "Service" popups of 60 market sections each, five block types of 50 blocks
// and the cell-type popup, through CMainFrame::BuildMainMenu (settings keys, market and block
// look-ups, command records, keyboard-wizard entries, the caption theme taking the bar). The
// baseline appends the very same items with the platform's menu calls and attaches the bar to a
// plain window. Processor time of this thread per build, the best of five rounds of 20 builds
// each; prints both and "ratio" (target at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/afx/frame_wnd.h"
#include "platform/controls/menu.h"
#include "platform/sys/codepage.h"
#include "platform/ui/headless_driver.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"

namespace {

constexpr int kMenuItems = 300;
constexpr int kTopPopups = 10;
constexpr int kSections = 60;
constexpr int kBlockTypes = 5;
constexpr int kBlocksPerType = 50;
constexpr int kBuilds = 20;
constexpr int kRounds = 5;
constexpr uint8_t kShenzhen = 0x1A, kShanghai = 0x1B;

const char* const kBlockTypeNames[kBlockTypes] = {"行业", "概念", "地区", "指数", "风格"};

// A market of 60 sections.
qvtest::MarketFiles Market(uint8_t service) {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.sections.clear();
    for (int i = 1; i <= kSections; ++i)
        m.sections.push_back({uint8_t(i), (service == kShenzhen ? "深市分类" : "沪市分类") + std::to_string(i), 2});
    return m;
}

qvtest::DbfTableRows Blocks() {
    qvtest::DbfTableRows table = qvtest::SystemBlockTable();
    int id = 1;
    for (const char* type : kBlockTypeNames)
        for (int b = 0; b < kBlocksPerType; ++b, ++id)
            table.rows.push_back({' ', {std::to_string(id), type, type + std::to_string(b), "1A", "600001"}});
    return table;
}

// The parameters a plain item carries, varied as in the shipped menu.
std::string Params(int k) {
    switch (k % 3) {
        case 0:
            return "<Param Type=\"7\" PostMessage=\"1\" Layout=\"系统行情报价-表\"/><Param Type=\"3\" Service=\"0x1A\" "
                   "Section=\"" + std::to_string(k % kSections + 1) + "\"/>";
        case 1:
            return "<Param Type=\"7\" PostMessage=\"1\" Layout=\"系统分类报价\"/><Param Type=\"4\" BlockType=\"行业\" "
                   "BlockName=\"行业" + std::to_string(k % kBlocksPerType) + "\"/>";
        default:
            return "<Param Type=\"2\" Service=\"0x1B\" Symbol=\"600001\"/>";
    }
}

// A plain item or a separator, the k-th of the file.
std::string Item(int k) {
    if (k % 9 == 8)
        return "<MenuItem Seperator=\"1\"/>";
    std::string xml = "<MenuItem Caption=\"菜单项" + std::to_string(k) + "\"";
    if (k % 6 == 0)
        xml += " CmdId=\"" + std::to_string(30000 + k) + "\"";
    if (k % 4 == 0)
        xml += " ShortCode=\"" + std::to_string(100 + k) + "\"";
    return xml + ">" + Params(k) + "</MenuItem>";
}

// 300 MenuItem elements in all, counting popups and separators: the market popup (6), the layout
// popup with the cell-type popup (2), eight popups with a nested popup each (16) and 276 items
// shared among them, ten in each nested popup and the rest in turn.
std::string MenuXml() {
    constexpr int kPopups = kTopPopups - 2;
    constexpr int kNested = 10;
    constexpr int kPlain = kMenuItems - 6 - 2 - 2 * kPopups;
    std::vector<std::string> nested(kPopups), bodies(kPopups);
    for (int k = 0; k < kPlain; ++k) {
        if (k < kPopups * kNested)
            nested[k / kNested] += Item(k);
        else
            bodies[k % kPopups] += Item(k);
    }
    std::string xml =
        "<MainMenu_v1><MenuItem Caption=\"行情(&amp;Q)\" Popup=\"1\">"
        "<MenuItem Caption=\"深圳市场\" Type=\"Service\" BeginCmdId=\"1151\">"
        "<Param Type=\"7\" PostMessage=\"1\" Layout=\"系统行情报价-表\"/><Param Type=\"1\" Service=\"0x1A\"/></MenuItem>"
        "<MenuItem Caption=\"上海市场\" Type=\"Service\" BeginCmdId=\"1251\">"
        "<Param Type=\"7\" PostMessage=\"1\" Layout=\"系统行情报价-表\"/><Param Type=\"1\" Service=\"0x1B\"/></MenuItem>"
        "<MenuItem Seperator=\"1\"/><MenuItem Caption=\"板块\" Type=\"Block\" BeginCmdId=\"1351\">"
        "<Param Type=\"7\" PostMessage=\"1\" Layout=\"系统分类报价\"/></MenuItem><MenuItem Seperator=\"1\"/></MenuItem>";
    for (int p = 0; p < kPopups; ++p)
        xml += "<MenuItem Caption=\"菜单" + std::to_string(p) + "\" Popup=\"1\"><MenuItem Caption=\"子菜单" +
               std::to_string(p) + "\" Popup=\"1\">" + nested[p] + "</MenuItem>" + bodies[p] + "</MenuItem>";
    return xml + "<MenuItem Caption=\"版面(&amp;L)\" Popup=\"1\"><MenuItem Caption=\"设置单元格类型\" Popup=\"1\"/>"
                 "</MenuItem></MainMenu_v1>";
}

// A menu as plain data, read back from a built one.
struct Entry {
    std::string caption;
    UINT id = 0;
    bool separator = false;
    bool popup = false;
    std::vector<Entry> items;
};

std::vector<Entry> ReadMenu(HMENU menu) {
    std::vector<Entry> out;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        Entry e;
        char text[128] = {};
        GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        e.caption = text;
        if (HMENU sub = GetSubMenu(menu, i)) {
            e.popup = true;
            e.items = ReadMenu(sub);
        } else if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) {
            e.separator = true;
        } else {
            e.id = GetMenuItemID(menu, i);
        }
        out.push_back(std::move(e));
    }
    return out;
}

void Count(const std::vector<Entry>& items, int& plain, int& popups) {
    for (const Entry& e : items) {
        if (e.popup) {
            ++popups;
            Count(e.items, plain, popups);
        } else {
            ++plain;
        }
    }
}

bool Same(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].caption != b[i].caption || a[i].id != b[i].id || a[i].separator != b[i].separator ||
            a[i].popup != b[i].popup || !Same(a[i].items, b[i].items))
            return false;
    return true;
}

void Append(CMenu& menu, const std::vector<Entry>& items) {
    for (const Entry& e : items) {
        if (e.separator) {
            menu.AppendMenu(MF_SEPARATOR);
        } else if (e.popup) {
            CMenu popup;
            popup.CreatePopupMenu();
            Append(popup, e.items);
            menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), e.caption.c_str());
        } else {
            menu.AppendMenu(MF_STRING, e.id, e.caption.c_str());
        }
    }
}

// The baseline: the same bar made with the platform's calls and given to a plain window, whose
// menu before it goes.
void BuildPlain(HWND window, const std::vector<Entry>& items) {
    CMenu bar;
    bar.CreateMenu();
    Append(bar, items);
    HMENU old = ::GetMenu(window);
    ::SetMenu(window, bar.Detach());
    if (old)
        ::DestroyMenu(old);
}

void BM_MainMenuBuild(benchmark::State& state) {
    termtest::TerminalRoot root;
    root.tree.write_qvdm_ini({kShenzhen, kShanghai});
    root.tree.write_market(Market(kShenzhen));
    root.tree.write_market(Market(kShanghai));
    root.tree.write(root.tree.path("DB/Block.dbf"), qvtest::DbfBytes(Blocks()));
    root.tree.write(root.tree.path("DB/SelfSymbol.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable({})));
    root.tree.write(root.tree.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable({})));
    // Shipped settings files are UTF-8 with a byte-order mark; the texts here are the program's GBK.
    root.tree.write(root.tree.sys("MainMenu.xml"),
                    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + qvp::GbkToUtf8(MenuXml()));

    QvDestroyEventQueue();
    QvInitEventQueue();
    qvp::HeadlessDriver driver;
    CQVTerminalApp app;
    if (!app.LoadSettingsLibrary() || !DM_bInitialize() || DMS_InitBlock() != DM_OK) {
        state.SkipWithError("the settings, markets or blocks did not load");
        return;
    }
    auto* frame = new CMainFrame;  // deletes itself with its window
    CCreateContext context;
    if (!frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1280, 800), nullptr,
                       nullptr, 0, &context)) {
        state.SkipWithError("no frame");
        return;
    }
    const HWND hwnd = frame->m_hWnd;
    app.m_pMainWnd = frame;
    driver.RunUntilIdle();
    // The keyboard wizard fills its word tree on first use: start-up's work, not the menu's.
    frame->BuildMainMenu();
    driver.RunUntilIdle();
    CMenu* built = frame->GetFrameMenu();
    if (!built) {
        state.SkipWithError("no menu was built");
        return;
    }
    const std::vector<Entry> items = ReadMenu(built->m_hMenu);
    int plain = 0, popups = 0;
    Count(items, plain, popups);

    auto* window = new CFrameWnd;  // deletes itself with its window
    window->Create(nullptr, "plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1280, 800));
    const HWND plainWindow = window->m_hWnd;
    BuildPlain(plainWindow, items);
    driver.RunUntilIdle();
    if (!Same(ReadMenu(::GetMenu(plainWindow)), items)) {
        state.SkipWithError("the baseline's menu differs from the frame's");
        return;
    }

    double best_frame = 1e9, best_plain = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double frame_s = 0, plain_s = 0;
            for (int i = 0; i < kBuilds; ++i) {
                double t0 = qvbench::ThreadSeconds();
                frame->BuildMainMenu();
                frame_s += qvbench::ThreadSeconds() - t0;
                driver.RunUntilIdle();
                t0 = qvbench::ThreadSeconds();
                BuildPlain(plainWindow, items);
                plain_s += qvbench::ThreadSeconds() - t0;
                driver.RunUntilIdle();
            }
            best_frame = std::min(best_frame, frame_s / kBuilds);
            best_plain = std::min(best_plain, plain_s / kBuilds);
        }
    }
    const double ratio = best_frame / best_plain;
    std::vector<int> records;
    frame->MenuCommands().GetCmdIdVec(records);
    std::printf("menu of %d items and %d popups (%d command records): built from the settings %.3f ms, "
                "appended plainly %.3f ms; ratio %.2f\n",
                plain, popups, int(records.size()), 1000 * best_frame, 1000 * best_plain, ratio);
    state.counters["frame_ms"] = 1000 * best_frame;
    state.counters["plain_ms"] = 1000 * best_plain;
    state.counters["ratio"] = ratio;

    ::DestroyWindow(plainWindow);
    ::DestroyWindow(hwnd);
    driver.RunUntilIdle();
    app.ExitInstance();
    DM_bUninitialize();
    QvDestroyEventQueue();
    termtest::DropQuit();
}
BENCHMARK(BM_MainMenuBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The keyboard wizard's search over 20,000 symbols (seeded six-digit ids, names of 3 or 4 GBK
// characters) with blocks and indicators: typing "600123", "000123" and "zgyh" key by key with
// the wizard's kept search levels, down to its list of entries, against a plain prefix scan of
// the same ids and initials after each key (target: ratio at most 6). Also printed: the fill
// (ms, nodes, bytes) and the key "6" in the wizard popup, its rows listed and painted (target:
// under 30 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_clock.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/key_wizzard.h"
#include "forms/internal/key_wizzard_dlg.h"
#include "forms/internal/key_wizzard_entries.h"
#include "forms/internal/word_tree.h"
#include "platform/afx/resource_scope.h"
#include "util/auto_dll_resource.h"

namespace {

constexpr int kSymbols = 20000, kBlocks = 400, kIndicators = 200;

struct Named {
    std::string id;
    std::string name;
    std::string initials;
};

// A character of the first GB2312 level (its initial comes from the boundary table).
std::string FirstLevelCharacter(std::mt19937& random) {
    const int row = 0xB0 + static_cast<int>(random() % (0xD7 - 0xB0));
    const int column = 0xA1 + static_cast<int>(random() % 94);
    return {static_cast<char>(row), static_cast<char>(column)};
}

std::string InitialsOf(const CQVWordTree& tree, const std::string& text) {
    uint16_t codes[CQVWordTree::kMaxCodes], initials[CQVWordTree::kMaxCodes];
    const int n = CQVWordTree::TextToCodes(text, codes);
    tree.GetInitials(codes, n, initials);
    return std::string(initials, initials + n);
}

// The markets' symbols, the blocks and the indicators, the same in every run.
struct Market {
    std::vector<Named> symbols, blocks, indicators;

    explicit Market(const CQVWordTree& tree) {
        std::mt19937 random(20261215);
        for (int i = 0; i < kSymbols; ++i) {
            const unsigned pick = random() % 10;
            const char* head = pick < 5 ? "60" : pick < 8 ? "00" : "30";
            char id[8];
            std::snprintf(id, sizeof id, "%s%04u", head, static_cast<unsigned>(random() % 10000));
            std::string name;
            for (int c = 0, length = 3 + static_cast<int>(random() % 2); c < length; ++c)
                name += FirstLevelCharacter(random);
            if (i % 500 == 0)
                name = "中国银行";  // some names begin so
            symbols.push_back({id, name, InitialsOf(tree, name)});
        }
        for (int i = 0; i < kBlocks; ++i) {
            std::string name = FirstLevelCharacter(random) + FirstLevelCharacter(random) + "板块";
            blocks.push_back({"", name, InitialsOf(tree, name)});
        }
        for (int i = 0; i < kIndicators; ++i) {
            std::string description = FirstLevelCharacter(random) + FirstLevelCharacter(random) + "指标";
            indicators.push_back({"IND" + std::to_string(i), description, InitialsOf(tree, description)});
        }
    }

    // The wizard's fill order: indicators, symbols, blocks.
    void Fill(CQVWordTree& tree) const {
        tree.Reset();
        for (const Named& s : indicators) {
            CQVBaseWordTreeNodeData* e = tree.Own(MakeIndicatorEntry(s.id, s.name));
            tree.IndexEntry(e, s.id, false);
            tree.IndexEntry(e, s.name, true);
        }
        for (const Named& s : symbols) {
            CQVBaseWordTreeNodeData* e = tree.Own(std::make_unique<CQVSymbolKeyWizzardNodeData>(0x1B, s.id, s.name));
            tree.IndexEntry(e, s.id, false);
            tree.IndexEntry(e, s.name, true);
        }
        for (const Named& b : blocks) {
            CQVBaseWordTreeNodeData* e = tree.Own(std::make_unique<CQVBlockKeyWizzardNodeData>(CBlockInfo("行业板块", b.name)));
            tree.IndexEntry(e, b.name, true);
        }
        tree.Compact();
    }

    // The plain way: every id and every set of initials compared with the typed prefix.
    size_t Scan(std::string_view typed, std::vector<const Named*>& found) const {
        found.clear();
        for (const std::vector<Named>* list : {&indicators, &blocks, &symbols})
            for (const Named& s : *list)
                if (std::string_view(s.id).starts_with(typed) || std::string_view(s.initials).starts_with(typed))
                    found.push_back(&s);
        return found.size();
    }
};

const char* const kTyped[] = {"600123", "000123", "zgyh"};

struct Setup {
    CQVWordTree tree;
    Market market{tree};
    Setup() { market.Fill(tree); }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_WizardTyping(benchmark::State& state) {
    Setup& s = Shared();
    std::vector<CQVBaseKeyWizzardNodeData*> list;
    std::vector<const Named*> scanned;
    double wizard_s = 0, scan_s = 0;
    size_t listed = 0, matched = 0;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        for (const char* typed : kTyped) {
            CQVKeyWizzardQuery query;
            for (size_t n = 1; n <= std::string_view(typed).size(); ++n) {
                query.Search(s.tree, std::string_view(typed, n), list);
                listed += list.size();
            }
        }
        const double b = qvbench::ThreadSeconds();
        for (const char* typed : kTyped)
            for (size_t n = 1; n <= std::string_view(typed).size(); ++n)
                matched += s.market.Scan(std::string_view(typed, n), scanned);
        const double c = qvbench::ThreadSeconds();
        wizard_s += b - a;
        scan_s += c - b;
    }
    benchmark::DoNotOptimize(listed + matched);
    const double runs = static_cast<double>(state.iterations());
    state.counters["wizard_ms"] = wizard_s * 1000 / runs;
    state.counters["scan_ms"] = scan_s * 1000 / runs;
    state.counters["ratio"] = wizard_s / scan_s;
}
BENCHMARK(BM_WizardTyping)->Unit(benchmark::kMillisecond);

// The first key alone, where the walk is longest.
void BM_WizardFirstKey(benchmark::State& state) {
    Setup& s = Shared();
    std::vector<CQVBaseKeyWizzardNodeData*> list;
    std::vector<const Named*> scanned;
    double wizard_s = 0, scan_s = 0;
    const uint64_t visited = s.tree.Visited();
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        CQVKeyWizzardQuery().Search(s.tree, "6", list);
        const double b = qvbench::ThreadSeconds();
        s.market.Scan("6", scanned);
        const double c = qvbench::ThreadSeconds();
        wizard_s += b - a;
        scan_s += c - b;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["wizard_ms"] = wizard_s * 1000 / runs;
    state.counters["scan_ms"] = scan_s * 1000 / runs;
    state.counters["walked"] = static_cast<double>(s.tree.Visited() - visited) / runs;
    state.counters["rows"] = static_cast<double>(list.size());
}
BENCHMARK(BM_WizardFirstKey)->Unit(benchmark::kMillisecond);

void BM_WizardFill(benchmark::State& state) {
    Setup& s = Shared();
    CQVWordTree tree;
    double fill_s = 0;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        s.market.Fill(tree);
        fill_s += qvbench::ThreadSeconds() - a;
    }
    state.counters["fill_ms"] = fill_s * 1000 / static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(tree.NodeCount());
    state.counters["bytes"] = static_cast<double>(tree.Bytes());
}
BENCHMARK(BM_WizardFill)->Unit(benchmark::kMillisecond);

// The popup itself: "6" typed into its edit box, the rows listed and the popup painted.
void BM_WizardPopupKeySix(benchmark::State& state) {
    setenv("QV_BACKEND", "headless", 0);  // before the first window
    Shared().market.Fill(KeyWizzardTreeObject());
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CWnd host;
    host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 800), nullptr, 0);
    CQVKeyWizzardDlg popup(&host, 0);
    popup.Create(IDD_KEY_WIZZARD, &host);
    popup.ShowWindow(SW_SHOW);
    const HWND edit = ::GetDlgItem(popup.m_hWnd, 1011);
    double popup_s = 0;
    for (auto _ : state) {
        ::SetWindowText(edit, "9");
        ::UpdateWindow(popup.m_hWnd);
        const double a = qvbench::ThreadSeconds();
        ::SetWindowText(edit, "6");
        ::RedrawWindow(popup.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        popup_s += qvbench::ThreadSeconds() - a;
    }
    state.counters["popup_ms"] = popup_s * 1000 / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(popup.Listed().size());
    popup.DestroyWindow();
    host.DestroyWindow();
    KeyWizzardTreeObject().Reset();
}
BENCHMARK(BM_WizardPopupKeySix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

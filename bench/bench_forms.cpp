// The shared dialogs' two bulk paths.
// Text import: a 1 MB GBK text of codes, names and noise against the two markets' tables of
// 20,000 symbols, the tables built for every parse as the dialog does, against a plain scan that
// finds six-digit runs and looks them up in a hash set of the same ids (built once, outside the
// clock); target: ratio at most 3.
// Traffic monitor: a tick of 128 records of every class formatted into the message list while it
// holds its cap of lines, against formatting the same lines with snprintf into strings; target:
// ratio at most 4 and under 5 ms a tick.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/bench_clock.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/import_text_parser.h"
#include "forms/internal/moniter_dialog.h"
#include "forms/internal/moniter_lines.h"
#include "forms/tests/moniter_packets.h"
#include "platform/afx/resource_scope.h"
#include "platform/ui/headless_driver.h"
#include "util/auto_dll_resource.h"

namespace {

constexpr int kSymbols = 20000;
constexpr size_t kTextBytes = 1u << 20;

// Characters that names and noise are made of (GBK at run time).
constexpr std::string_view kNameCharacters =
    "中国平安招商银行浦发工商建设农业交通民生兴业光大华夏北京上海深圳天津重庆广州东方南方西部长江黄河"
    "科技电子信息网络软件通信能源电力石油化工钢铁煤炭有色金属汽车机械设备医药生物食品饮料纺织服装地产"
    "建筑材料航空机场港口运输物流传媒文化旅游酒店商业零售证券保险信托期货";
constexpr std::string_view kNoiseCharacters =
    "今日市场行情板块资金流入流出涨跌幅度成交量额换手率主力机构散户消息公告业绩预告增长下降利润收入";

std::string Pick(std::mt19937& random, std::string_view characters, int count) {
    std::string out;
    const size_t n = characters.size() / 2;
    for (int i = 0; i < count; ++i)
        out.append(characters.substr(random() % n * 2, 2));
    return out;
}

// Two markets as the data module lists them: ids, names and which rows are indexes.
struct Market {
    uint8_t service;
    std::vector<std::string> ids, names;
    std::vector<bool> indexes;
};

std::vector<Market> Markets() {
    std::mt19937 random(20261215);
    std::vector<Market> markets{{26, {}, {}, {}}, {27, {}, {}, {}}};
    for (int i = 0; i < kSymbols; ++i) {
        Market& m = markets[static_cast<size_t>(i % 2)];
        char id[8];
        if (m.service == 27)
            std::snprintf(id, sizeof id, "%06d", 600000 + i / 2);
        else
            std::snprintf(id, sizeof id, "%06d", (i / 2 % 2 ? 300000 : 0) + i / 4 + 1);
        std::string name = Pick(random, kNameCharacters, random() % 8 == 0 ? 3 : 4);
        if (random() % 20 == 0)
            name = "*ST" + name.substr(0, 4);
        else if (random() % 10 == 0)
            name += "A";
        m.ids.push_back(id);
        m.names.push_back(name);
        m.indexes.push_back(i < 40);  // a few indexes, never recognised
    }
    return markets;
}

// Lines as a copied quote list or news page: known and unknown codes, names, prices, volumes,
// dates, Chinese and ASCII noise, line ends of both kinds.
std::string ImportText(const std::vector<Market>& markets) {
    std::mt19937 random(7);
    std::string text;
    text.reserve(kTextBytes + 256);
    char number[32];
    while (text.size() < kTextBytes) {
        const Market& m = markets[random() % 2];
        const size_t row = random() % m.ids.size();
        switch (random() % 6) {
            case 0:
            case 1:
                text += m.ids[row];
                text += ' ';
                text += m.names[row];
                break;
            case 2: text += m.names[row]; break;
            case 3:
                std::snprintf(number, sizeof number, "%06u", static_cast<unsigned>(random() % 1000000));
                text += number;  // most are no symbol
                break;
            default: text += Pick(random, kNoiseCharacters, 2 + static_cast<int>(random() % 10)); break;
        }
        std::snprintf(number, sizeof number, " %u.%02u %+d.%02u%% %u ", static_cast<unsigned>(random() % 100),
                      static_cast<unsigned>(random() % 100), static_cast<int>(random() % 10) - 5,
                      static_cast<unsigned>(random() % 100), static_cast<unsigned>(random() % 50000000));
        text += number;
        text += random() % 3 == 0 ? "2026-12-15 news: market wrap\r\n" : "\n";
    }
    text.resize(kTextBytes);
    return text;
}

// Minor page faults of this thread so far: fresh pages are much of an import's cost.
long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The baseline: every run of six or more digits, its first six looked up.
size_t PlainScan(std::string_view text, const std::unordered_set<std::string>& ids) {
    size_t found = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end - i >= 6 && ids.count(std::string(text.substr(i, 6))))
            ++found;
        i = end;
    }
    return found;
}

void BM_ImportText(benchmark::State& state) {
    const std::vector<Market> markets = Markets();
    const std::string text = ImportText(markets);
    std::unordered_set<std::string> ids;
    for (const Market& m : markets)
        for (size_t i = 0; i < m.ids.size(); ++i)
            if (!m.indexes[i])
                ids.insert(m.ids[i]);
    double import_s = 0, plain_s = 0, build_s = 0;
    size_t symbols = 0, codes = 0;
    long faults = 0;
    double first_s = -1;  // the process's first import: on fresh pages, as a user's first import is
    for (auto _ : state) {
        const long faults_before = ThreadPageFaults();
        const double a = qvbench::ThreadSeconds();
        CQVImportTextTables tables;
        for (const Market& m : markets)
            tables.AddService(m.service, m.ids, m.names, m.indexes);
        const double a2 = qvbench::ThreadSeconds();
        symbols = tables.Parse(text).size();
        const double b = qvbench::ThreadSeconds();
        faults += ThreadPageFaults() - faults_before;
        build_s += a2 - a;
        const double b2 = qvbench::ThreadSeconds();
        codes = PlainScan(text, ids);
        const double c = qvbench::ThreadSeconds();
        import_s += b - a;
        if (first_s < 0)
            first_s = b - a;
        plain_s += c - b2;
        benchmark::DoNotOptimize(symbols);
        benchmark::DoNotOptimize(codes);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = import_s * 1e3 / n;
    state.counters["tables_ms"] = build_s * 1e3 / n;
    state.counters["plain_ms"] = plain_s * 1e3 / n;
    state.counters["first_import_ms"] = first_s * 1e3;
    state.counters["import_page_faults"] = static_cast<double>(faults) / n;
    state.counters["symbols_found"] = static_cast<double>(symbols);
    state.counters["codes_found"] = static_cast<double>(codes);
    state.counters["ratio"] = import_s / plain_s;
}
BENCHMARK(BM_ImportText)->Iterations(20)->Unit(benchmark::kMillisecond);

// A tick's worth of traffic: snapshots naming their symbol, ticks, requests and broadcasts.
std::vector<STPacketData> TickRecords() {
    std::mt19937 random(3);
    std::vector<STPacketData> records;
    for (int i = 0; i < CMoniterDialog::kRecordsPerTick; ++i) {
        const std::string id = std::to_string(600000 + random() % 2000);
        std::string body(8 + random() % 120, '\0');
        for (char& c : body)
            c = static_cast<char>(random());
        switch (i % 4) {
            case 0: records.push_back(formstest::MoniterPacket(0x2041, 0x1B, "^MULTI", "\x1B\x06" + id + body)); break;
            case 1: records.push_back(formstest::MoniterPacket(0x2045, 0x1B, id, body)); break;
            case 2: records.push_back(formstest::MoniterPacket(0x2044, 0x1B, id, body.substr(0, 4))); break;
            default: records.push_back(formstest::MoniterPacket(0x2008, 0x1A, "^MKTSTAT", body)); break;
        }
    }
    return records;
}

// The same line with snprintf at every step.
std::string SnprintfLine(const STPacketData& packet, int hour, int minute, int second) {
    const uint8_t* p = packet.payload.get_ptr();
    const size_t n = packet.payload.get_len();
    unsigned service = packet.info.service_id;
    std::string symbol = packet.info.symbol_id;
    if (packet.info.function_no == 0x2041 && n >= 2) {
        service = p[0];
        if (p[1] > 0 && n - 2 >= p[1])
            symbol.assign(reinterpret_cast<const char*>(p + 2), p[1]);
    }
    char line[160];
    int at = std::snprintf(line, sizeof line, "%02d:%02d:%02d %4s %02X %8s ", hour, minute, second,
                           MoniterKind(packet.info.function_no).c_str(), service, symbol.c_str());
    const size_t shown = n < 16 ? n : 16;
    for (size_t i = 0; i < shown; ++i)
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), "%02X", p[i]);
    at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), "  ");
    for (size_t i = 0; i < shown; ++i)
        at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), "%c",
                            p[i] >= 0x30 && p[i] <= 0x59 ? p[i] : '.');
    return std::string(line, static_cast<size_t>(at));
}

void BM_MoniterTick(benchmark::State& state) {
    qvp::HeadlessDriver driver;
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CMoniterDialog window;
    if (!window.Create(IDD_MONITER, nullptr)) {
        state.SkipWithError("the monitor window was not made");
        return;
    }
    window.ShowWindow(SW_SHOW);
    for (int id : {1018, 1019, 1020})
        ::SendMessage(::GetDlgItem(window.m_hWnd, id), BM_CLICK, 0, 0);
    const std::vector<STPacketData> records = TickRecords();
    // The baseline writes what the window shows.
    for (const STPacketData& r : records) {
        if (SnprintfLine(r, 9, 30, 0) != FormatMoniterLine(r, 9, 30, 0)) {
            state.SkipWithError(("the lines differ: " + SnprintfLine(r, 9, 30, 0)).c_str());
            return;
        }
    }
    const HWND list = ::GetDlgItem(window.m_hWnd, 1022);
    while (::SendMessage(list, LB_GETCOUNT, 0, 0) < CMoniterDialog::kMaxLines)
        window.ShowRecords(records);
    driver.RunUntilIdle();
    double tick_s = 0, plain_s = 0, longest_s = 0;
    std::vector<std::string> lines;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        window.ShowRecords(records);
        const double b = qvbench::ThreadSeconds();
        lines.clear();
        for (const STPacketData& r : records)
            lines.push_back(SnprintfLine(r, 9, 30, 0));
        const double c = qvbench::ThreadSeconds();
        benchmark::DoNotOptimize(lines.data());
        tick_s += b - a;
        plain_s += c - b;
        longest_s = std::max(longest_s, b - a);
        driver.RunUntilIdle();  // the paint between ticks, off the clock
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tick_ms"] = tick_s * 1e3 / n;
    state.counters["longest_tick_ms"] = longest_s * 1e3;
    state.counters["snprintf_ms"] = plain_s * 1e3 / n;
    state.counters["lines"] = static_cast<double>(::SendMessage(list, LB_GETCOUNT, 0, 0));
    state.counters["ratio"] = tick_s / plain_s;
    window.DestroyWindow();
}
BENCHMARK(BM_MoniterTick)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

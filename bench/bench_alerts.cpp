// The alert engine on the quote path: 500 watched symbols and a burst of 5,000 quote events through
// CQVSession::ProcessDataEvent with 20 idle observers besides the engine, against the same burst
// with an idle observer in the engine's place; nanoseconds per event of both and their "ratio".
// A second run reports the longest Stop() wait while the formula worker is in its pass.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "bench/bench_clock.h"
#include "clientdata/session/qv_session.h"
#include "feed/session/messages/data_events.h"
#include "screener/alert.h"
#include "study/study_info.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"

namespace {

constexpr int kWatched = 500;
constexpr int kBurst = 5000;
constexpr int kIdleObservers = 20;
constexpr uint8_t kMarket = 0x1A;

class IdleObserver : public CQVSession {
public:
    IdleObserver() : CQVSession(0) { AddClientData(this); }
    ~IdleObserver() override { DelClientData(this); }
    int UnregisterSymbol() override { return 1; }
    int UnregisterService() override { return 1; }
};

class CountingSink : public CQVBaseAlertResult {
public:
    void OnAlert(const tagAlertResult&) override { ++fired; }
    static inline int fired = 0;
};

std::string Code(int i) {
    char code[8];
    std::snprintf(code, sizeof code, "%06d", i);
    return code;
}

// One real-time record of the engine's five items per event: prices move by a cent between the
// break prices, as most quotes do, and each symbol's turnover reaches its threshold once.
std::vector<qvb::ref_ptr<CEventBase>> Burst() {
    const std::vector<uint16_t> items = {125, 129, 410, 190, 169};
    const CRecordInfo layout(items);
    std::vector<qvb::ref_ptr<CEventBase>> out;
    for (int i = 0; i < kBurst; ++i) {
        qvb::recordset set = layout.CreateRecordSet(1);
        set.set_reccount(1);
        set.set_record_blank(0);
        const double values[] = {10.5 + 0.01 * (i / kWatched % 3), 10, 1000.0 + i, 1.0 + i % 5, 0.5 + i % 3};
        for (size_t k = 0; k < items.size(); ++k) {
            CItemInfo info{};
            layout.GetItemInfoByItemno(items[k], info);
            CItemWriter(const_cast<uint8_t*>(set.get_record(0)) + info.offset, info.type, info.length, 2).Write(values[k]);
        }
        auto* e = new CMultiMemoryRecoveryEvent;
        e->service_id = 0;
        e->symbol_id = "^MULTI";
        e->symbols = {CSymbolInfo(kMarket, Code(i % kWatched))};
        e->records = set;
        out.emplace_back(e);
    }
    return out;
}

// The items' display attributes as an install has them, so the look-ups cost what they cost there.
void BindSettings(CQVSettings& store) {
    QVS_Init(&store);
    CQVAttrTreeNode* market = QVS_CreateKey(QVS_CreateRootKey("SEV"), "1A");
    for (int item : {125, 129, 410, 190, 169, 401, 420})
        QVS_SetIntAttr(QVS_CreateKey(market, std::to_string(item)), "A", item == 410 ? 0x1E000 : 0xE000);
}

void Watch(CQVAlert& alert) {
    for (int i = 0; i < kWatched; ++i) {
        tagPVAlert* r = alert.AddPVAlert(CSymbolInfo(kMarket, Code(i)));
        r->upPrice = 11;
        r->downPrice = 10.2f;
        r->turnover = 3;
        r->premium = 5;
    }
}

double RunBurst(std::vector<qvb::ref_ptr<CEventBase>>& events) {
    const double a = qvbench::ThreadSeconds();
    for (qvb::ref_ptr<CEventBase>& e : events)
        CQVSession::ProcessDataEvent(e);
    return qvbench::ThreadSeconds() - a;
}

void BM_AlertEngineAgainstIdleObserver(benchmark::State& state) {
    CQVSettings store;
    BindSettings(store);
    std::vector<qvb::ref_ptr<CEventBase>> events = Burst();
    std::vector<std::unique_ptr<IdleObserver>> idle;
    for (int i = 0; i < kIdleObservers; ++i)
        idle.push_back(std::make_unique<IdleObserver>());
    double engine_s = 0, idle_s = 0;
    for (auto _ : state) {
        {
            CQVAlert alert;
            alert.SetResultSink(std::make_unique<CountingSink>());
            Watch(alert);
            alert.Start();
            engine_s += RunBurst(events);
            alert.Stop();
        }
        {
            IdleObserver stand_in;
            idle_s += RunBurst(events);
        }
    }
    const double n = static_cast<double>(state.iterations()) * kBurst;
    state.counters["engine_ns_per_event"] = engine_s * 1e9 / n;
    state.counters["idle_ns_per_event"] = idle_s * 1e9 / n;
    state.counters["ratio"] = engine_s / idle_s;
    state.counters["fired"] = CountingSink::fired;
    idle.clear();
    QVS_Init(nullptr);
}
BENCHMARK(BM_AlertEngineAgainstIdleObserver)->Iterations(5)->Unit(benchmark::kMillisecond);

// A study folder with one screening formula, kept for the process.
bool LoadScreeningFormula() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    TAStudyInfo r;
    r.name = "BENCHXG";
    r.description = "收盘价不低于";
    r.formula = "XG:C>=N;";
    r.params = {{"N", 1, 1000, 10}};
    r.flags = STUDY_USER | STUDY_SCREENING;
    std::string error;
    const bool ok = TAF_WriteTAStudyInfoFile(pattern + "/TAStudyUse.dat", {r}, error) &&
                    TAF_WriteTAStudyInfoFile(pattern + "/TAStudySys.dat", {}, error) &&
                    TAF_InitTAStudyInfo(pattern + "/", true);
    std::filesystem::remove_all(pattern);
    return ok && TAF_GetTAStudyInfoPtr("BENCHXG") != nullptr;
}

void BM_StopDuringAFormulaPass(benchmark::State& state) {
    if (!LoadScreeningFormula()) {
        state.SkipWithError("the screening formula did not load");
        return;
    }
    double longest_s = 0;
    for (auto _ : state) {
        CQVAlert alert;
        alert.SetResultSink(std::make_unique<CountingSink>());
        Watch(alert);
        alert.AddFormulaAlert("BENCHXG")->params = {10};
        alert.SetSymbolWait(1);
        alert.Start();
        // Into the pass, then stopped in the middle of it.
        Sleep(20);
        const double a = qvbench::WallSeconds();
        alert.Stop();
        longest_s = std::max(longest_s, qvbench::WallSeconds() - a);
    }
    state.counters["longest_stop_us"] = longest_s * 1e6;
}
BENCHMARK(BM_StopDuringAFormulaPass)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

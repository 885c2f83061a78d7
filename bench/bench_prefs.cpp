// Loading the shipped Sys configuration into a settings store, against parsing the same XML
// files with pugixml alone and reading the same INI keys with the profile functions alone.
// Prints both in milliseconds and "ratio" = baseline / settings manager (target: at least 0.5).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/sys/profile.h"
#include "prefs/settings_manager.h"
#include "tests/support/checkout_paths.h"
#include "bench/bench_clock.h"
#include "bench/bench_install_root.h"

namespace {

// An install root holding a copy of dist/Sys, removed at the end.
class PrefsBenchRoot : public qvbench::ScratchInstallRoot {
public:
    PrefsBenchRoot() : ScratchInstallRoot("qvbench-prefs") {
        std::filesystem::copy(qvtest::DistSysDir(), Sys(), std::filesystem::copy_options::recursive);
    }
};

// What the baseline reads: every XML file, and the INI keys the loaders read.
void ReadWithLibrariesAlone(const std::vector<std::string>& xmlFiles, const std::string& sys) {
    for (const std::string& file : xmlFiles) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments));
    }
    char buf[1024];
    const std::string qvdm = sys + "/QVDM.INI";
    GetPrivateProfileString("CONFIG", "SERVICE", "", buf, 100, qvdm.c_str());
    for (const char* file : {"/QuoteView.ini", "/Guest.ini"}) {
        const std::string path = sys + file;
        GetPrivateProfileString("QuoteView", nullptr, "", buf, sizeof buf, path.c_str());
        std::vector<std::string> keys;
        for (const char* p = buf; *p; p += std::strlen(p) + 1) {
            keys.emplace_back(p);
        }
        for (const std::string& key : keys) {
            GetPrivateProfileString("QuoteView", key.c_str(), "", buf, sizeof buf, path.c_str());
        }
    }
    const std::string quoteView = sys + "/QuoteView.ini";
    GetPrivateProfileString("ItemNo", nullptr, "", buf, sizeof buf, quoteView.c_str());
    std::vector<std::string> items;
    for (const char* p = buf; *p; p += std::strlen(p) + 1) {
        items.emplace_back(p);
    }
    for (const std::string& key : items) {
        GetPrivateProfileString("ItemNo", key.c_str(), "", buf, sizeof buf, quoteView.c_str());
    }
    const std::string alert = sys + "/AlertSet.ini";
    benchmark::DoNotOptimize(GetPrivateProfileInt("Set", "SoundType", 0, alert.c_str()));
    GetPrivateProfileString("Set", "UserSoundFile", "", buf, 260, alert.c_str());
    benchmark::DoNotOptimize(GetPrivateProfileInt("Set", "PopDialog", 0, alert.c_str()));
}

void BM_LoadShippedSys(benchmark::State& state) {
    PrefsBenchRoot root;
    std::vector<std::string> xmlFiles;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Sys())) {
        if (entry.path().extension() == ".xml") {
            xmlFiles.push_back(entry.path().string());
        }
    }
    double prefs_s = 0, baseline_s = 0;
    for (auto _ : state) {
        // The store outlives loading (it is freed when the library is unloaded), so freeing it is
        // left out; the baseline parses each file and lets it go.
        auto manager = std::make_unique<CQVSettingsManager>(nullptr);
        double a = qvbench::ThreadSeconds();
        const int loaded = manager->LoadSettings();
        double b = qvbench::ThreadSeconds();
        manager.reset();
        if (!loaded) {
            state.SkipWithError("the shipped configuration did not load");
            return;
        }
        double b2 = qvbench::ThreadSeconds();
        ReadWithLibrariesAlone(xmlFiles, root.Sys());
        double c = qvbench::ThreadSeconds();
        prefs_s += b - a;
        baseline_s += c - b2;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["prefs_ms"] = prefs_s * 1000 / runs;
    state.counters["baseline_ms"] = baseline_s * 1000 / runs;
    state.counters["ratio"] = baseline_s / prefs_s;
}
BENCHMARK(BM_LoadShippedSys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

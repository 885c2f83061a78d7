// The skin package's INI merges: 20 unpacked INI files of 500 keys (five sections of 100) are
// merged into 20 existing configuration files of 500 keys, half of them the same keys; the
// baseline writes the 20 merged files once each, as bytes ready in memory. Both replace each
// file atomically. Prints the wall time of both and "ratio" (merge over baseline; target at
// most 3), and the processor times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "platform/sys/path.h"
#include "terminal/logon_packages.h"

namespace {

constexpr int kFiles = 20;
constexpr int kSections = 5;
constexpr int kKeysPerSection = 100;

// Keys first..first+count of each section, with values marked by tag.
std::string IniText(int first, const char* tag) {
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = first; k < first + kKeysPerSection; ++k) {
            text += "Key" + std::to_string(k) + "=" + tag + std::to_string(k * 7919 % 100000) + ",RGB(12,34,56)\r\n";
        }
    }
    return text;
}

void BM_SkinIniMerge(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qv-bench-skin-" + std::to_string(::getpid()));
    fs::create_directories(dir / "unpacked");
    fs::create_directories(dir / "sys");
    fs::create_directories(dir / "plain");
    std::vector<std::string> sources, targets, plain;
    const std::string original = IniText(50, "old");
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "Skin" + std::to_string(i) + ".ini";
        sources.push_back((dir / "unpacked" / name).string());
        targets.push_back((dir / "sys" / name).string());
        plain.push_back((dir / "plain" / name).string());
        qvp::ReplaceFileAtomic(sources.back(), IniText(0, "new"));
    }
    double merge_wall = 0, plain_wall = 0, merge_cpu = 0, plain_cpu = 0;
    std::string merged;
    for (auto _ : state) {
        for (const std::string& t : targets) {
            qvp::ReplaceFileAtomic(t, original);
        }
        double w = qvbench::WallSeconds(), c = qvbench::ThreadSeconds();
        for (int i = 0; i < kFiles; ++i) {
            if (!qvterm::MergeIniFile(sources[i], targets[i])) {
                state.SkipWithError("merge failed");
                return;
            }
        }
        merge_wall += qvbench::WallSeconds() - w;
        merge_cpu += qvbench::ThreadSeconds() - c;
        if (merged.empty()) {
            merged = std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(targets[0])), {});
        }
        w = qvbench::WallSeconds(), c = qvbench::ThreadSeconds();
        for (int i = 0; i < kFiles; ++i) {
            qvp::ReplaceFileAtomic(plain[i], merged);
        }
        plain_wall += qvbench::WallSeconds() - w;
        plain_cpu += qvbench::ThreadSeconds() - c;
    }
    const double n = static_cast<double>(state.iterations());
    const double ratio = merge_wall / plain_wall;
    std::printf("merge %.2f ms (cpu %.2f ms), write once %.2f ms (cpu %.2f ms) for %d files; ratio %.2f\n",
                1e3 * merge_wall / n, 1e3 * merge_cpu / n, 1e3 * plain_wall / n, 1e3 * plain_cpu / n, kFiles, ratio);
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = merge_cpu / plain_cpu;
    fs::remove_all(dir);
}

BENCHMARK(BM_SkinIniMerge)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

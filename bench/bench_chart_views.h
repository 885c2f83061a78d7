// What the chart benchmarks share: a random walk of daily bars, a frame that outlives its window,
// a view manager that makes the chart library's views by name and finishes them as the main
// program's manager does, and a scratch install root holding the build's Sys folder.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/folders.h"
#include "chart/qv_chart.h"
#include "clientdata/series/ta_data.h"
#include "bench/bench_view_man.h"
#include "platform/afx/frame_wnd.h"
#include "platform/sys/path.h"
#include "study/study_info.h"
#include "tests/support/checkout_paths.h"

void QV_ResetPathsForTests();

namespace qvbench {

// Bars on consecutive days from Julian day 10000, prices walking between 5 and 40.
inline std::vector<TABaseData> ChartWalk(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> step(-0.3f, 0.3f);
    std::uniform_real_distribution<float> wick(0, 0.15f);
    std::uniform_real_distribution<float> volume(2e5f, 9e5f);
    std::vector<TABaseData> bars(count);
    float close = 12;
    int day = 0;
    for (TABaseData& b : bars) {
        qvb::xdate date;
        qvb::xdate::Jul_toDate(10000 + day++, date);
        b.date = date;
        b.open = close + step(random) / 3;
        close = std::clamp(b.open + step(random), 5.0f, 40.0f);
        b.close = close;
        b.high = std::max(b.open, b.close) + wick(random);
        b.low = std::min(b.open, b.close) - wick(random);
        b.volume = volume(random);
    }
    return bars;
}

class BenchFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

// The chart library's own views, made by class name.
class ChartBenchMan : public DirectViewMan {
public:
    explicit ChartBenchMan(CFrameWnd* frame) : DirectViewMan(&GetBaseViewPointer, frame) {}
};

// The root under the temporary folder with the build's Sys folder, made current, the study table
// loaded from it. False when the studies did not load.
inline bool ChartInstall(const std::string& root) {
    std::filesystem::create_directories(root + "/Bin");
    std::filesystem::copy(qvtest::BuildDir() + "/Sys", root + "/Sys",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    qvSetInstallRoot(root);
    qvp::SetProgramDirForTests(root + "/Bin");
    QV_ResetPathsForTests();
    return TAF_InitTAStudyInfo(root + "/Sys/TA/", true);
}

}  // namespace qvbench

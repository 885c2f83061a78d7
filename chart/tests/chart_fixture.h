// The pane tests' install tree: the shipped Sys folder (markets 1A and 1B, the system studies),
// daily history of 平安银行 (1A 000001) written in the history store's file format (300 bars of a
// seeded walk with a few hand-set bars) and its ex-rights records, read offline through CTAData;
// the study table loaded from that tree, user studies added by the tests, and a settings store
// with the chart fonts. Also a memory canvas to draw into, with pixel access and review PNGs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "chart/tests/chart_settings_fixture.h"
#include "clientdata/series/ta_data.h"
#include "feed/dm_api.h"
#include "feed/tests/history_fixture.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"
#include "tests/support/install_tree.h"

namespace charttest {

inline const CSymbolInfo kPingAn(0x1A, "000001");
// An overlapping symbol: the same days, prices twice as high.
inline const CSymbolInfo kVanke(0x1A, "000002");
inline constexpr size_t kBars = 300;
// Hand-set bars of the walk: the highest high, the lowest low and a level bar.
inline constexpr size_t kHighBar = 280;
inline constexpr size_t kLowBar = 120;
inline constexpr size_t kLevelBar = 250;
// Ex-rights days: bars 200 and 290.
inline constexpr size_t kXdrBars[] = {200, 290};

// 300 daily bars from 2023-01-02: a seeded walk in hundredths around 12.00.
inline std::vector<feedtest::HistoryBar> WalkBars() {
    std::mt19937 random(52);
    std::uniform_int_distribution<int> step(-30, 30);
    std::uniform_int_distribution<int> wick(0, 15);
    std::uniform_real_distribution<float> volume(2e5f, 9e5f);
    const std::vector<uint32_t> days = feedtest::TradingDays(20230102, kBars);
    std::vector<feedtest::HistoryBar> bars;
    int close = 1200;
    for (size_t i = 0; i < kBars; ++i) {
        feedtest::HistoryBar b;
        b.date = days[i];
        b.open = close + step(random) / 3;
        close = std::clamp(b.open + step(random), 800, 1700);
        b.close = close;
        b.high = std::max(b.open, b.close) + wick(random);
        b.low = std::min(b.open, b.close) - wick(random);
        b.volume = volume(random);
        b.amount = b.volume * static_cast<float>(b.close) / 100;
        b.first = b.date;
        bars.push_back(b);
    }
    bars[kHighBar].high = 2000;
    bars[kLowBar].low = 600;
    bars[kLevelBar].open = bars[kLevelBar].close;
    return bars;
}

inline std::string Le32(uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
    return b;
}

// One stock.xdr record: code, date, cash, shares A, shares B, price (x 1000).
inline std::string XdrRecord(uint32_t code, uint32_t date, int32_t cash) {
    return Le32(code) + Le32(date) + Le32(static_cast<uint32_t>(cash)) + std::string(4, '\0') + Le32(0);
}

// A user study of the tests: formula, placement and the rest.
inline TAStudyInfo UserStudy(const std::string& name, const std::string& formula, int place,
                             std::vector<TAStudyParam> params = {}) {
    TAStudyInfo info;
    info.name = name;
    info.formula = formula;
    info.flags = place | STUDY_USER | STUDY_INDICATOR;
    info.params = std::move(params);
    return info;
}

// The install tree's market data: the walk as 平安银行's daily history, the same days at twice
// the prices as 万科's, the ex-rights records and the empty reference files.
inline void WriteChartData(qvtest::InstallTree& tree, const std::vector<feedtest::HistoryBar>& walk) {
    feedtest::WriteHistoryFile(kPingAn.service_id, kPingAn.symbol_id, 'D', walk);
    std::vector<feedtest::HistoryBar> doubled = walk;
    for (feedtest::HistoryBar& b : doubled) {
        b.open *= 2;
        b.close *= 2;
        b.high *= 2;
        b.low *= 2;
    }
    feedtest::WriteHistoryFile(kVanke.service_id, kVanke.symbol_id, 'D', doubled);
    tree.write(tree.db(0x1A, "stock.xdr"), XdrRecord(1, walk[kXdrBars[0]].date, 300) +
                                                 XdrRecord(1, walk[kXdrBars[1]].date, 200));
    tree.write(tree.path("DB/gstock.gd"), "");
    tree.write(tree.path("DB/allvo.dat"), "");
}

class ChartInstall : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        std::filesystem::copy(std::string(build) + "/Sys", tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        walk_ = WalkBars();
        WriteChartData(tree_, walk_);
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(TAF_InitTAStudyInfo(tree_.sys("TA") + "/", true));
        store_.ChartFonts();
        LoadTASettings();
    }
    void TearDown() override { DM_bUninitialize(); }

    // The bundle of 平安银行's daily bars, read offline.
    void ReadSeries(CTAData& data, unsigned count = kBars) {
        data.SetSymbolInfo(kPingAn);
        data.SetDataCycle(0);
        ASSERT_TRUE(data.ReadHistoryData(static_cast<int>(count)));
        ASSERT_EQ(data.GetRecCount(), static_cast<int>(count));
    }
    static void AddStudy(const TAStudyInfo& info) { ASSERT_TRUE(TAF_SaveTAStudyInfo(info, true)) << info.name; }

    qvtest::InstallTree tree_;
    SettingsStore store_;
    std::vector<feedtest::HistoryBar> walk_;
};

// A memory DC over a 32-bit bitmap, filled white; pixels read back as COLORREF.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_.CreateCompatibleDC(nullptr);
        bitmap_.CreateBitmap(width, height, 1, 32, nullptr);
        old_ = ::SelectObject(dc_, bitmap_.GetSafeHandle());
        dc_.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
        if (CFont* font = QV_GetSysFont("Song12_N")) {
            ::SelectObject(dc_, font->GetSafeHandle());
        }
    }
    ~Canvas() { ::SelectObject(dc_, old_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CDC* dc() { return &dc_; }
    COLORREF At(int x, int y) const { return dc_.GetPixel(x, y) & 0xFFFFFF; }
    // Pixels of colour c inside r.
    int Count(const CRect& r, COLORREF c) const {
        int n = 0;
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height_); ++y) {
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width_); ++x) {
                n += At(x, y) == c ? 1 : 0;
            }
        }
        return n;
    }
    int Count(COLORREF c) const { return Count(CRect(0, 0, width_, height_), c); }
    // Pixels of r that differ from c.
    int CountNot(const CRect& r, COLORREF c) const {
        return (std::min<int>(r.bottom, height_) - std::max<int>(r.top, 0)) *
                   (std::min<int>(r.right, width_) - std::max<int>(r.left, 0)) -
               Count(r, c);
    }
    void Save(const std::string& name) const {
        const char* dir = std::getenv("QV_TEST_BUILD_DIR");
        if (dir == nullptr) {
            return;
        }
        std::filesystem::create_directories(std::string(dir) + "/artifacts");
        EXPECT_TRUE(qvp::SaveBitmapPng(bitmap_, std::string(dir) + "/artifacts/" + name)) << name;
    }

private:
    int width_;
    int height_;
    CDC dc_;
    CBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
};

}  // namespace charttest

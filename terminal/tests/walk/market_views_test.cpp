// Views that show what the simulated market serves besides the day's quotes, in the logged-on
// frame with the view libraries loaded as the program loads them: the intraday chart over five
// days with its study under each day, and the indexes of its 大盘走势 menu. What the views draw is
// read from their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "feed/dm_memory_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"
#include "terminal/tests/walk/walk_fixture.h"

namespace {

bool Red(COLORREF c) {
    return GetRValue(c) >= 0x60 && GetGValue(c) < 0x30 && GetBValue(c) < 0x30;
}
bool Dark(COLORREF c) {
    return GetRValue(c) < 0x30 && GetGValue(c) < 0x30 && GetBValue(c) < 0x30;
}
bool White(COLORREF c) {
    return GetRValue(c) >= 0xE0 && GetGValue(c) >= 0xE0 && GetBValue(c) >= 0xE0;
}

// What an intraday chart shows per day column, oldest first, read from its pixels: the panes lie
// between the long solid red lines of their frames; the price pane above, the study pane between
// the last two of them. A column shows its day when the white price line and the study's
// drawing cross it.
struct DayColumns {
    std::string why;  // empty when the panes were found
    std::vector<int> pricePixels, studyPixels;
};

DayColumns ReadDayColumns(HWND view, int days) {
    DayColumns out;
    CClientDC dc(CWnd::FromHandle(view));
    RECT r{};
    GetClientRect(view, &r);
    // The longest red run of every row.
    std::vector<std::pair<int, int>> runs(static_cast<size_t>(std::max(0L, static_cast<long>(r.bottom))));
    int widest = 0;
    for (int y = 0; y < r.bottom; ++y) {
        int start = -1;
        for (int x = 0; x <= r.right; ++x) {
            const bool red = x < r.right && Red(dc.GetPixel(x, y));
            if (red && start < 0)
                start = x;
            if (!red && start >= 0) {
                auto& best = runs[static_cast<size_t>(y)];
                if (x - start > best.second - best.first)
                    best = {start, x};
                start = -1;
            }
        }
        widest = std::max(widest, runs[static_cast<size_t>(y)].second - runs[static_cast<size_t>(y)].first);
    }
    std::vector<int> full;
    int left = 0, right = 0;
    for (int y = 0; y < r.bottom; ++y) {
        const auto [a, b] = runs[static_cast<size_t>(y)];
        if (widest > 100 && b - a >= widest * 19 / 20) {
            full.push_back(y);
            left = a;
            right = b;
        }
    }
    if (full.size() < 3) {
        out.why = "no panes framed in red";
        return out;
    }
    const int top = full.front(), bottom = full.back();
    int lowerTop = -1;
    for (int y : full)
        if (y <= bottom - 40)
            lowerTop = y;
    if (lowerTop <= top + 80) {
        out.why = "no study pane below the price pane";
        return out;
    }
    const int priceFrom = top + 8, priceTo = top + (lowerTop - top) * 3 / 5;
    const int studyFrom = lowerTop + (bottom - lowerTop) * 3 / 20, studyTo = bottom - 1;
    const double width = static_cast<double>(right - left) / days;
    for (int d = 0; d < days; ++d) {
        const int x0 = left + static_cast<int>(d * width) + 3, x1 = left + static_cast<int>((d + 1) * width) - 3;
        int price = 0, study = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = priceFrom; y < priceTo; ++y)
                price += White(dc.GetPixel(x, y)) ? 1 : 0;
            for (int y = studyFrom; y < studyTo; ++y) {
                const COLORREF c = dc.GetPixel(x, y);
                study += !Dark(c) && !Red(c) ? 1 : 0;
            }
        }
        out.pricePixels.push_back(price);
        out.studyPixels.push_back(study);
    }
    return out;
}

// Every column shows its day: a price line and a study as long as a fifth of the column's width.
bool EveryDayShown(const DayColumns& seen, int columnWidth) {
    if (!seen.why.empty() || seen.pricePixels.empty())
        return false;
    for (size_t d = 0; d < seen.pricePixels.size(); ++d)
        if (seen.pricePixels[d] < columnWidth / 5 || seen.studyPixels[d] < columnWidth / 5)
            return false;
    return true;
}

std::string Describe(const DayColumns& seen) {
    if (!seen.why.empty())
        return seen.why;
    std::string text;
    for (size_t d = 0; d < seen.pricePixels.size(); ++d)
        text += "day " + std::to_string(seen.pricePixels.size() - 1 - d) + ": price " +
                std::to_string(seen.pricePixels[d]) + ", study " + std::to_string(seen.studyPixels[d]) + "; ";
    return text;
}

class MarketViewsTest : public walktest::WalkTest {
protected:
    // Pumps until `done` holds, asking it at most twice a second (reading a picture costs).
    bool WaitSeldom(const std::function<bool()>& done, uint32_t ms = 60000) {
        uint32_t next = 0;
        bool held = false;
        WaitFor(
            [&] {
                if (static_cast<int32_t>(GetTickCount() - next) < 0)
                    return false;
                next = GetTickCount() + 500;
                held = done();
                return held;
            },
            ms);
        return held;
    }
};

// Alt+5 shows five days: each earlier day's minutes come from the market, so each day's column
// draws its prices, and the study pane draws under every one of them. Each index of the 大盘走势
// menu then shows its five days under its name.
TEST_F(MarketViewsTest, TheIntradayChartDrawsFiveDaysWithTheStudyUnderEachAndEveryIndexOfItsMenu) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    CQVBaseView* minute = Show(frame, "系统分时图", "CQVMinute");
    ASSERT_NE(minute, nullptr) << "no intraday chart shows";
    Type('5', walktest::kAlt);
    RECT client{};
    GetClientRect(minute->m_hWnd, &client);
    const int columnWidth = (client.right - client.left) / 6;
    DayColumns seen;
    const bool shown = WaitSeldom([&] {
        seen = ReadDayColumns(minute->m_hWnd, 5);
        return EveryDayShown(seen, columnWidth);
    });
    qvp::HeadlessDriver::SavePng(minute->m_hWnd, "walk_intraday_five_days.png");
    ASSERT_TRUE(shown) << Describe(seen);

    const struct {
        UINT command;
        CSymbolInfo symbol;
    } indexes[] = {{32786, {0x1B, "000010"}}, {32795, {0x1B, "000015"}}, {32797, {0x1A, "399004"}},
                   {32814, {0x1A, "399300"}}};
    for (const auto& index : indexes) {
        SCOPED_TRACE(index.symbol.symbol_id);
        std::string item;
        ChooseFromViewMenu(minute, index.command, item);
        CSymbolInfo current;
        EXPECT_TRUE(WaitFor([&] {
            CQVSession::GetCurrentSymbol(current);
            return current == index.symbol;
        })) << "the chart shows " << current.symbol_id << " after " << item;
        std::string name;
        ASSERT_EQ(DM_GetSymbolName(index.symbol, name), 0) << "a symbol the market lacks";
        ASSERT_FALSE(name.empty());
        EXPECT_NE(item.find(name.substr(0, 4)), std::string::npos) << item << " shows " << name;
        const bool drawn = WaitSeldom([&] {
            seen = ReadDayColumns(minute->m_hWnd, 5);
            return EveryDayShown(seen, columnWidth);
        });
        EXPECT_TRUE(drawn) << item << ": " << Describe(seen);
    }
    qvp::HeadlessDriver::SavePng(minute->m_hWnd, "walk_intraday_index.png");
}

}  // namespace

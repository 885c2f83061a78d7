// Views that show what the simulated market serves besides the day's quotes, in the logged-on
// frame with the view libraries loaded as the program loads them: the intraday chart over five
// days with its study under each day, the indexes of its 大盘走势 menu, and the rankings that
// 综合排名 shows from the main menu. What the views draw is read from their pixels and their
// sheets, and compared with what the market served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_signal_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"
#include "terminal/tests/walk/walk_fixture.h"
#include "tests/support/quote_sheet_probe.h"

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

// What an intraday chart shows per day column, oldest first, read from its pixels (sparingly:
// under the checkers each read is slow). A column shows its day when the white price line and
// the study's drawing cross a fifth of its width.
struct DayColumns {
    std::string why;  // empty when the panes were found
    int enough = 0;   // the width of a fifth of a column
    std::vector<int> priceWidths, studyWidths;  // how far each crosses its column, up to enough
};

// The longest run of red pixels of a row: its first and its end.
std::pair<int, int> LongestRedRun(const CDC& dc, int y, int width) {
    std::pair<int, int> best{0, 0};
    int start = -1;
    for (int x = 0; x <= width; ++x) {
        const bool red = x < width && Red(dc.GetPixel(x, y));
        if (red && start < 0)
            start = x;
        if (!red && start >= 0) {
            if (x - start > best.second - best.first)
                best = {start, x};
            start = -1;
        }
    }
    return best;
}

// How many of the columns x0 to x1 hold a pixel that `drawn` takes within rows y0 to y1, counted
// up to `enough`.
int CrossedWidth(const CDC& dc, int x0, int x1, int y0, int y1, int enough, bool (*drawn)(COLORREF)) {
    int crossed = 0;
    for (int x = x0; x < x1 && crossed < enough; ++x)
        for (int y = y0; y < y1; ++y)
            if (drawn(dc.GetPixel(x, y))) {
                ++crossed;
                break;
            }
    return crossed;
}

DayColumns ReadDayColumns(HWND view, int days) {
    DayColumns out;
    CClientDC dc(CWnd::FromHandle(view));
    RECT r{};
    GetClientRect(view, &r);
    // A solid horizontal line is red a third and two thirds of the way across; its run is read
    // only then. Lines across the whole view part its rows: the chart's title above the price and
    // volume panes, the study pane below them. The panes' own frames and grid lines end at the
    // price scales (where the prices do not cut them).
    std::vector<std::pair<int, std::pair<int, int>>> lines;
    for (int y = 0; y < r.bottom; ++y)
        if (Red(dc.GetPixel(r.right / 3, y)) && Red(dc.GetPixel(r.right * 2 / 3, y)))
            lines.push_back({y, LongestRedRun(dc, y, r.right)});
    const auto across = [&](std::pair<int, int> run) { return run.first <= 2 && run.second >= r.right - 2; };
    const auto same = [](std::pair<int, int> a, std::pair<int, int> b) {
        return std::abs(a.first - b.first) <= 2 && std::abs(a.second - b.second) <= 2;
    };
    std::pair<int, int> panes{0, 0};
    size_t sharing = 0;
    for (const auto& line : lines) {
        const auto n = static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                         [&](const auto& other) { return same(line.second, other.second); }));
        if (!across(line.second) && line.second.second - line.second.first > r.right / 2 && n > sharing) {
            sharing = n;
            panes = line.second;
        }
    }
    const auto [left, right] = panes;
    std::vector<int> rows;
    for (const auto& [y, run] : lines)
        if (across(run))
            rows.push_back(y);
    if (sharing < 3 || rows.size() < 3) {
        out.why = "no panes framed in red";
        return out;
    }
    // The study pane: the widest of the rows after the price and volume panes'.
    const int top = rows[0] + 20;  // below the title
    int lowerTop = -1, bottom = -1;
    for (size_t i = 2; i < rows.size(); ++i)
        if (rows[i] - rows[i - 1] > bottom - lowerTop)
            std::tie(lowerTop, bottom) = std::pair(rows[i - 1], rows[i]);
    if (lowerTop <= top + 80 || bottom <= lowerTop + 40) {
        out.why = "no study pane below the price pane";
        return out;
    }
    const int priceFrom = top, priceTo = top + (lowerTop - top) * 3 / 5;
    const int studyFrom = lowerTop + (bottom - lowerTop) * 3 / 20, studyTo = bottom - 1;
    const double width = static_cast<double>(right - left) / days;
    out.enough = static_cast<int>(width / 5);
    const auto study = [](COLORREF c) { return !Dark(c) && !Red(c); };
    for (int d = 0; d < days; ++d) {
        const int x0 = left + static_cast<int>(d * width) + 3, x1 = left + static_cast<int>((d + 1) * width) - 3;
        out.priceWidths.push_back(CrossedWidth(dc, x0, x1, priceFrom, priceTo, out.enough, White));
        out.studyWidths.push_back(CrossedWidth(dc, x0, x1, studyFrom, studyTo, out.enough, study));
    }
    return out;
}

bool EveryDayShown(const DayColumns& seen) {
    if (!seen.why.empty() || seen.priceWidths.empty() || seen.enough <= 0)
        return false;
    for (size_t d = 0; d < seen.priceWidths.size(); ++d)
        if (seen.priceWidths[d] < seen.enough || seen.studyWidths[d] < seen.enough)
            return false;
    return true;
}

std::string Describe(const DayColumns& seen) {
    if (!seen.why.empty())
        return seen.why;
    std::string text = "of " + std::to_string(seen.enough) + " columns of pixels, ";
    for (size_t d = 0; d < seen.priceWidths.size(); ++d)
        text += "day " + std::to_string(seen.priceWidths.size() - 1 - d) + ": price " +
                std::to_string(seen.priceWidths[d]) + ", study " + std::to_string(seen.studyWidths[d]) + "; ";
    return text;
}

// The id of the item of a menu or its cascades with that text, or 0.
UINT MenuItemWithText(HMENU menu, const std::string& text) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (UINT id = MenuItemWithText(sub, text))
                return id;
        } else if (walktest::MenuItemText(menu, GetMenuItemID(menu, i)) == text) {
            return GetMenuItemID(menu, i);
        }
    }
    return 0;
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
    DayColumns seen;
    const bool shown = WaitSeldom([&] {
        seen = ReadDayColumns(minute->m_hWnd, 5);
        return EveryDayShown(seen);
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
            return EveryDayShown(seen);
        });
        EXPECT_TRUE(drawn) << item << ": " << Describe(seen);
    }
    qvp::HeadlessDriver::SavePng(minute->m_hWnd, "walk_intraday_index.png");
}

// Each ranking of the main menu's 综合排名 shows the ranking's caption and the stocks the market
// ranked, in its order. The caption comes at once; the rows once the market has ranked, which the
// first ranking of a market makes it wait for.
TEST_F(MarketViewsTest, EachRankingOfTheMenuShowsItsCaptionAndTheRankedStocks) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    const struct {
        const char* item;
        uint8_t market;
        const char* id;
        const char* caption;
    } rankings[] = {{"沪市大单强势", 0x1B, "Rank_SuperTurn", "大单强势"},
                    {"深市热门强势", 0x1A, "Rank_BigTurn", "热门强势"},
                    {"沪市资金强势", 0x1B, "Rank_BigBuyTurn", "资金强势"}};
    for (const auto& ranking : rankings) {
        SCOPED_TRACE(ranking.item);
        const UINT id = MenuItemWithText(frame->GetFrameMenu()->m_hMenu, ranking.item);
        ASSERT_NE(id, 0u) << "no such menu item";
        PostMessage(frame->m_hWnd, WM_COMMAND, id, 0);
        CQVBaseView* view = nullptr;
        const auto named = [&] {
            view = LayoutOf(frame) == "系统综合排名" ? ViewNamed(frame, "CQVRankQuoteView") : nullptr;
            return view && view->GetCaption() == ranking.caption;
        };
        const bool captioned = WaitFor(named);
        ASSERT_NE(view, nullptr) << "no rank view shows";
        EXPECT_TRUE(captioned) << "the view says " << view->GetCaption();
        std::vector<_tag_RankData> served;
        const bool came = WaitFor(
            [&] {
                DM_GetRankData(served, ranking.market, ranking.id, false);
                return !served.empty();
            },
            kMarketMs);
        ASSERT_TRUE(came) << "the market sent no ranking";
        std::vector<std::string> shown;
        const bool listed = WaitFor([&] {
            CSSheetWnd* sheet = named() ? qvtest::VisibleSheet(view->m_hWnd) : nullptr;
            DM_GetRankData(served, ranking.market, ranking.id, false);
            shown.clear();
            for (int row = 0; sheet && row < sheet->GetItemCount(); ++row)
                shown.push_back(sheet->GetItemText(row, 1));
            return sheet && shown.size() == served.size();
        });
        ASSERT_NE(view, nullptr) << "the rank view went";
        EXPECT_TRUE(listed) << served.size() << " ranked, " << shown.size() << " rows";
        EXPECT_EQ(view->GetCaption(), ranking.caption);
        std::vector<std::string> ranked;
        for (const _tag_RankData& r : served) {
            EXPECT_EQ(r.service_id, ranking.market);
            ranked.emplace_back(r.symbol_id, strnlen(r.symbol_id, sizeof r.symbol_id));
        }
        EXPECT_EQ(shown, ranked);
        EXPECT_TRUE(WaitFor([&] { return qvtest::RowShowsLastPrice(view->m_hWnd); })) << "the first row has no quote";
    }
    if (CQVBaseView* view = ViewNamed(frame, "CQVRankQuoteView")) {
        // The picture once the first rows' quotes are in.
        WaitFor([&] { return qvtest::RowShowsLastPrice(view->m_hWnd, 9); }, 5000);
        qvp::HeadlessDriver::SavePng(view->m_hWnd, "walk_rank_view.png");
    }
}

}  // namespace

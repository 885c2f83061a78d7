// Views that show what the simulated market serves besides the day's quotes, in the logged-on
// frame with the view libraries loaded as the program loads them: the intraday chart over five
// days with its study under each day, the indexes of its 大盘走势 menu, and the rankings that
// 综合排名 shows from the main menu. What the views draw is read from their pixels and their
// sheets, and compared with what the market served.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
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

// Each ranking of the main menu's 综合排名 shows the ranking's caption and the stocks the market
// ranked, in its order.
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
        std::vector<_tag_RankData> served;
        std::vector<std::string> shown;
        const bool listed = WaitFor([&] {
            std::string layout;
            frame->GetCurrentLayoutName(layout);
            view = layout == "系统综合排名" ? ViewNamed(frame, "CQVRankQuoteView") : nullptr;
            CSSheetWnd* sheet = view ? qvtest::VisibleSheet(view->m_hWnd) : nullptr;
            served.clear();
            DM_GetRankData(served, ranking.market, ranking.id, false);
            shown.clear();
            for (int row = 0; sheet && row < sheet->GetItemCount(); ++row)
                shown.push_back(sheet->GetItemText(row, 1));
            return !served.empty() && shown.size() == served.size() && view->GetCaption() == ranking.caption;
        });
        ASSERT_NE(view, nullptr) << "no rank view shows";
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

// Every view a user reaches by name shows what it exists for, in the logged-on frame over the
// simulated market with the view libraries loaded by name: the shipped layouts, each cell type a
// layout of the user's own offers, the quote panel's pages, the tabbed page's tabs, the chart
// grids with symbols added and the day-detail box of a daily chart. Each view must be of the
// class its name asks for (never the plain base view a name no library makes gives) and show the
// rows, bars or line of what the market served, judged from its pixels, within a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/layout/gui_tab_wnd.h"
#include "controls/layout/tabbed_panel.h"
#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "pane/mul_base_view.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/property_sheet.h"
#include "terminal/tests/walk/walk_fixture.h"
#include "tests/support/quote_sheet_probe.h"
#include "util/qvml_dom.h"
#include "util/settings_functions.h"

namespace {

using termtest::Answers;
using walktest::kShown;
using walktest::WindowText;

// A second stock of the Shanghai board, for the grids' second cell.
const CSymbolInfo kSecond(27, "600034");

// The ranking the 行情/综合排名 menu's first item gives the ranking view.
const CSymbolInfo kRanking(27, "Rank_SuperTurn");

// ---- what a view shows, read from its pixels ---------------------------------------------------

// A window's client area as the user sees it, its child windows (a chart's panes, a panel's
// lists) included, read at every second pixel across and down: enough for rows of text, lines
// and bars, at a quarter of the cost (each pixel is one call).
class Picture {
public:
    static constexpr int kStep = 2;

    explicit Picture(HWND window) {
        RECT r{};
        GetClientRect(window, &r);
        width_ = std::max<int>(r.right, 0) / kStep;
        height_ = std::max<int>(r.bottom, 0) / kStep;
        pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), CLR_INVALID);
        if (width_ == 0 || height_ == 0)
            return;
        // Copied out at once and read from the copy: read from the window, each pixel would
        // cost a test of the window's clip.
        CClientDC dc(CWnd::FromHandle(window));
        CDC copy;
        CBitmap bits;
        if (!copy.CreateCompatibleDC(&dc) || !bits.CreateCompatibleBitmap(&dc, r.right, r.bottom))
            return;
        ScopedSelectObject held(copy, bits);
        copy.BitBlt(0, 0, r.right, r.bottom, &dc, 0, 0, SRCCOPY);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const COLORREF c = copy.GetPixel(x * kStep, y * kStep);
                pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + x] =
                    c == CLR_INVALID ? c : c & 0xFFFFFF;
            }
        }
    }
    // An area of the window's client area, in the picture's pixels.
    static CRect Of(const CRect& area) {
        return CRect(area.left / kStep, area.top / kStep, area.right / kStep, area.bottom / kStep);
    }
    // The part of an area (in the picture's pixels) that the picture holds.
    CRect Held(const CRect& area) const {
        CRect held;
        held.IntersectRect(area, CRect(0, 0, width_, height_));
        return held;
    }
    COLORREF At(int x, int y) const {
        return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + x];
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<COLORREF> pixels_;
};

// The colour most of the area is.
COLORREF Ground(const Picture& p, const CRect& area) {
    std::map<COLORREF, int> counts;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            ++counts[p.At(x, y)];
    COLORREF ground = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most)
            most = n, ground = colour;
    return ground;
}

// Lines of text or table rows: bands of pixel rows holding ink that neither fills the row (a
// rule) nor stands in a column inked from top to bottom (a column rule).
int TextLines(const Picture& p, const CRect& area) {
    if (area.Width() <= 0 || area.Height() <= 0)
        return 0;
    const COLORREF ground = Ground(p, area);
    std::vector<int> columnInk(static_cast<size_t>(area.Width()), 0);
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            columnInk[static_cast<size_t>(x - area.left)] += p.At(x, y) != ground ? 1 : 0;
    int bands = 0;
    bool inBand = false;
    for (int y = area.top; y < area.bottom; ++y) {
        int ink = 0, columns = 0;
        for (int x = area.left; x < area.right; ++x) {
            if (columnInk[static_cast<size_t>(x - area.left)] * 10 > area.Height() * 8)
                continue;
            ++columns;
            ink += p.At(x, y) != ground ? 1 : 0;
        }
        const bool text = ink >= 2 && ink * 10 < columns * 8;
        if (text && !inBand)
            ++bands;
        inBand = text;
    }
    return bands;
}

// A line or bars across the area: a colour found in most of its middle columns at many heights,
// as a price line, volume bars or candles are. Grid lines keep to a few heights, and the scales'
// labels to the sides.
struct Trace {
    int heights = 0;  // distinct heights of the colour's top in the middle columns
    int spread = 0;   // from the highest to the lowest of them
};

Trace BestTrace(const Picture& p, const CRect& area) {
    Trace best;
    const int margin = area.Width() / 6;
    const int left = area.left + margin, right = area.right - margin;
    if (right - left < 10 || area.Height() < 10)
        return best;
    const COLORREF ground = Ground(p, area);
    // Per colour: the height of its top in each middle column, or -1.
    std::map<COLORREF, std::vector<int>> tops;
    for (int x = left; x < right; ++x) {
        std::set<COLORREF> seen;
        for (int y = area.top; y < area.bottom; ++y) {
            const COLORREF c = p.At(x, y);
            if (c == ground || c == CLR_INVALID || !seen.insert(c).second)
                continue;
            std::vector<int>& column = tops[c];
            column.resize(static_cast<size_t>(right - left), -1);
            column[static_cast<size_t>(x - left)] = y;
        }
    }
    for (const auto& [colour, column] : tops) {
        std::set<int> heights;
        for (int y : column)
            if (y >= 0)
                heights.insert(y);
        const int covered =
            static_cast<int>(std::count_if(column.begin(), column.end(), [](int y) { return y >= 0; }));
        if (covered * 2 < right - left || heights.empty())
            continue;
        const Trace trace{static_cast<int>(heights.size()), *heights.rbegin() - *heights.begin()};
        if (trace.heights > best.heights)
            best = trace;
    }
    return best;
}

// ---- the views and what each must show ----------------------------------------------------------

enum class Shows {
    kQuotes,  // a quote sheet whose first row holds a last price
    kRows,    // rows of a list or table
    kTrace,   // a price line, bars or candles
    kCells,   // a grid whose cells, one at least, each show their own
    kHosted,  // views it hosts, each showing its own
    kStars,   // stars of a block's symbols spread across its plane, as its side panel counts them
    kItself,  // nothing of the market: it is judged by its class
};

struct ViewKind {
    const char* runtimeClass;
    Shows shows;
    bool block = false;    // shows a block, which the user chooses first
    bool ranking = false;  // shows a ranking, which a menu item gives it
};

// Every view class the libraries make, by the class the framework knows it as.
const ViewKind kViewKinds[] = {
    {"CQVBoard", Shows::kQuotes},
    {"CQVRankQuoteView", Shows::kQuotes, false, true},
    {"CQVF10View", Shows::kItself},  // company texts come from a file-download server
    {"CQVStarAirView", Shows::kStars, true},
    {"CQVBlockTraceView", Shows::kItself},  // shows no sector rows over the simulated market yet
    {"CVornakTradeView", Shows::kItself},   // the simulated market sends no trade signals
    {"CQVMinute", Shows::kTrace},
    {"CQVMiniTimeView", Shows::kTrace},
    {"CQVMulTimeView", Shows::kCells},
    {"CQVHistoryTimeView", Shows::kTrace},
    {"CXXDLView", Shows::kItself},  // the symbol's headlines come every few minutes, if at all
    {"CQVChart", Shows::kTrace},
    {"CQVMiniTAView", Shows::kTrace},
    {"CQVMulTAView", Shows::kCells},
    {"CQVMulCycleTAView", Shows::kCells},
    {"CQVMulFormulaTAView", Shows::kCells},
    {"CQVTradeMentView", Shows::kHosted},
    {"CQVTickView", Shows::kRows},
    {"CQVHistoryTickView", Shows::kRows},
    {"CQVPriceVolumeView", Shows::kRows},
    {"CQVTabs", Shows::kHosted},
    {"CQVBrowser", Shows::kItself},     // a web page, not the market's
    {"CNavigateView", Shows::kItself},  // buttons to the system layouts
};

const ViewKind* KindOf(const std::string& runtimeClass) {
    for (const ViewKind& kind : kViewKinds)
        if (runtimeClass == kind.runtimeClass)
            return &kind;
    return nullptr;
}

// The class a view name asks for: the name up to its suffix.
std::string ClassAskedFor(const std::string& name) {
    return name.substr(0, name.find('.'));
}

std::string RuntimeClass(const CQVBaseView* view) {
    return view->GetRuntimeClass()->m_lpszClassName;
}

// The stars the side panel of a star field counts on its plane, or -1 without a panel.
int StarsCounted(HWND view) {
    for (HWND w = GetWindow(view, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        auto* grid = dynamic_cast<CGridCtrl*>(CWnd::FromHandlePermanent(w));
        for (int row = 0; grid && row < grid->GetRowCount(); ++row)
            if (grid->GetColumnCount() > 1 && grid->GetItemText(row, 0) == "画面星星")
                return std::atoi(grid->GetItemText(row, 1).c_str());
    }
    return -1;
}

// The fifths of a star field's plane, across, that hold a star: the view's picture left of its
// side panel, below its top and above its tab strips, searched for the stars' three colours.
int StarFifths(HWND view) {
    constexpr int kSidePanel = 160;
    constexpr COLORREF kStarColours[] = {0x3232FF, 0x00E600, 0xD0D0D0};  // rising, falling, level
    const Picture picture(view);
    RECT client{};
    GetClientRect(view, &client);
    const CRect plane = picture.Held(Picture::Of(CRect(0, 21, client.right - kSidePanel, client.bottom * 4 / 5)));
    if (plane.Width() < 5)
        return 0;
    std::set<int> fifths;
    for (int y = plane.top; y < plane.bottom; ++y)
        for (int x = plane.left; x < plane.right; ++x)
            if (std::find(std::begin(kStarColours), std::end(kStarColours), picture.At(x, y)) !=
                std::end(kStarColours))
                fifths.insert((x - plane.left) * 5 / plane.Width());
    return static_cast<int>(fifths.size());
}

// Whether the view waits for what the market computes before it can show anything: a ranking
// view whose ranking was asked for (its caption names it) and has not come (the server ranks a
// whole market's trades of the day, which takes it seconds, and many more on a busy machine).
// Its quotes come soon after the ranking.
bool AwaitsTheMarket(CQVBaseView* view) {
    if (RuntimeClass(view) != "CQVRankQuoteView" || !view->IsWindowVisible() || view->GetCaption().empty())
        return false;
    const CSSheetWnd* sheet = qvtest::VisibleSheet(view->m_hWnd);
    return !sheet || sheet->GetItemCount() == 0;
}

// The base views among the window's children.
std::vector<CQVBaseView*> HostedViews(HWND host) {
    std::vector<CQVBaseView*> views;
    for (HWND w = GetWindow(host, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (auto* view = dynamic_cast<CQVBaseView*>(CWnd::FromHandlePermanent(w)); view && IsWindowVisible(w))
            views.push_back(view);
    return views;
}

// A picture of a window that holds the view (a grid's cells), read once for all of them.
struct Around {
    HWND window;
    const Picture& picture;
};

// What is wrong with what the view shows, empty when nothing: it is of the class `asked` names,
// and shows its data unless `classOnly`, read from a picture of its own or from `around`.
std::string Judge(CQVBaseView* view, const std::string& asked, bool classOnly = false,
                  const Around* around = nullptr) {
    const std::string runtime = RuntimeClass(view);
    const std::string where = "\"" + asked + "\" (" + runtime + "): ";
    if (runtime == "CQVBaseView")
        return where + "a plain base view, as for a name no library makes";
    if (runtime != ClassAskedFor(asked))
        return where + "a view of another class";
    const ViewKind* kind = KindOf(runtime);
    if (!kind)
        return where + "no kind of view the test knows";
    if (!view->IsWindowVisible())
        return where + "not shown";
    if (classOnly)
        return {};
    CRect client, area;
    view->GetClientRect(&client);
    area.IntersectRect(view->GetClientRectangle(), client);
    std::optional<Picture> own;
    const Picture* picture = nullptr;
    CRect at = area;  // the area in the window the picture is of
    const auto read = [&] {
        if (around) {
            MapWindowPoints(view->m_hWnd, around->window, reinterpret_cast<POINT*>(&at), 2);
            picture = &around->picture;
        } else {
            picture = &own.emplace(view->m_hWnd);
        }
        at = picture->Held(Picture::Of(at));
    };
    switch (kind->shows) {
        case Shows::kQuotes:
            return qvtest::RowShowsLastPrice(view->m_hWnd, 0) ? std::string()
                                                              : where + "no quote in its first row";
        case Shows::kRows: {
            read();
            const int lines = TextLines(*picture, at);
            const int wanted = std::max(3, area.Height() / 18 / 2);
            return lines >= wanted
                       ? std::string()
                       : where + std::to_string(lines) + " rows, " + std::to_string(wanted) + " wanted";
        }
        case Shows::kTrace: {
            // In the picture's pixels: a colour at a dozen heights, over a tenth of the area's height.
            read();
            const Trace trace = BestTrace(*picture, at);
            return trace.heights >= 12 && trace.spread >= std::max(10, at.Height() / 10)
                       ? std::string()
                       : where + "no line or bars: a colour across it at " + std::to_string(trace.heights) +
                             " heights over " + std::to_string(trace.spread) + " of " +
                             std::to_string(at.Height()) + " points";
        }
        case Shows::kCells: {
            // Every cell is of its class; a cell of a long period (a quarter, a year) holds a
            // few bars at its left only, so half the cells showing theirs will do.
            auto* grid = dynamic_cast<CQVMulBaseView*>(view);
            if (!grid)
                return where + "no grid";
            int active = 0;
            std::vector<std::string> blank;
            std::optional<Picture> whole;
            const Around cells = around ? *around : Around{view->m_hWnd, whole.emplace(view->m_hWnd)};
            for (const CQVMulBaseView::_CViewGrid& cell : grid->Cells()) {
                if (!cell.IsActive())
                    continue;
                ++active;
                CQVBaseView* shown = cell.GetView();
                if (!shown)
                    return where + "a cell without a view";
                const std::string cellName = "cell " + std::to_string(&cell - grid->Cells().data()) + ": ";
                if (std::string wrong = Judge(shown, shown->GetClassName(), true); !wrong.empty())
                    return where + cellName + wrong;
                if (std::string wrong = Judge(shown, shown->GetClassName(), false, &cells); !wrong.empty())
                    blank.push_back(cellName + wrong);
            }
            if (active == 0)
                return where + "no cell shows a symbol";
            if (static_cast<int>(blank.size()) * 2 > active)
                return where + std::to_string(blank.size()) + " of " + std::to_string(active) +
                       " cells show nothing, " + blank.front();
            return {};
        }
        case Shows::kHosted: {
            const std::vector<CQVBaseView*> hosted = HostedViews(view->m_hWnd);
            if (hosted.empty() && runtime == "CQVTabs")
                return where + "no page shown";
            for (CQVBaseView* child : hosted)
                if (std::string wrong = Judge(child, child->GetClassName(), false, around); !wrong.empty())
                    return where + "hosts " + wrong;
            return {};
        }
        case Shows::kStars: {
            // Counted, and spread across the plane as the symbols' figures differ: stars all at
            // its left edge are figures the market did not serve.
            const int stars = StarsCounted(view->m_hWnd);
            if (stars <= 0)
                return where + std::to_string(stars) + " stars";
            const int fifths = StarFifths(view->m_hWnd);
            return fifths >= 3 ? std::string()
                               : where + "stars in " + std::to_string(fifths) + " of the plane's five fifths across";
        }
        case Shows::kItself:
            return {};
    }
    return {};
}

// The first item of a menu and its cascades that runs a command, or 0.
UINT FirstItem(HMENU menu) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            if (const UINT inner = FirstItem(sub))
                return inner;
        } else if (const UINT id = GetMenuItemID(menu, i); id != 0 && id != static_cast<UINT>(-1)) {
            return id;
        }
    }
    return 0;
}

// ---- the walk ----------------------------------------------------------------------------------

class ViewContentsTest : public walktest::WalkTest {
protected:
    // Waits until `judge` finds nothing wrong; what it found last. A judgement reads pixels: the
    // program runs at least twice as long between two, and 200 ms. The `ms` count from the moment
    // `awaiting` (when given) no longer holds: while a view still waits for the market's answer,
    // up to kMarketMs, what it shows is not judged by the clock.
    static std::string Settle(const std::function<std::string()>& judge, uint32_t ms = 20000,
                              const std::function<bool()>& awaiting = {}) {
        std::string wrong = "not judged";
        uint32_t next = 0;
        const uint32_t start = GetTickCount();
        uint32_t since = start;
        WaitFor(
            [&] {
                const uint32_t now = GetTickCount();
                if (awaiting && now - start < kMarketMs && awaiting()) {
                    since = now;
                    wrong = "still waiting for the market's answer";
                    return false;
                }
                if (now - since >= ms)
                    return true;
                if (static_cast<int32_t>(now - next) < 0)
                    return false;
                wrong = judge();
                next = GetTickCount() + std::max<uint32_t>(200, 2 * (GetTickCount() - now));
                return wrong.empty();
            },
            kMarketMs + ms);
        return wrong;
    }

    // The names of the views a shipped layout asks for, in no order.
    std::multiset<std::string> AskedBy(const std::string& layout) const {
        std::multiset<std::string> names;
        CQVMLDom dom;
        if (!dom.bOpen(root.tree.sys("VSptScheme.xml")))
            return names;
        CQVMLNodeList views = dom.ptrSelectNodes("//Scheme[@Name='" + layout + "']//View");
        for (long i = 0; i < dom.lGetNodeListCount(views); ++i)
            names.insert(dom.cszGetNodeAttribute(dom.ptrGetNodeListItem(views, i), "Name"));
        return names;
    }

    // The views of the current layout, judged against the names the layout asks for.
    static std::string JudgeLayout(CMainFrame* frame, const std::multiset<std::string>& asked) {
        std::vector<CView*> views;
        frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
        std::multiset<std::string> made, wanted;
        for (const std::string& name : asked)
            wanted.insert(ClassAskedFor(name));
        for (CView* v : views)
            if (auto* view = dynamic_cast<CQVBaseView*>(v))
                made.insert(RuntimeClass(view));
        if (made != wanted) {
            std::string text = "views of the classes";
            for (const std::string& name : made)
                text += " " + name;
            return text;
        }
        // One picture of the layout for all its views.
        CQVPaneSptWnd* layout = frame->GetLayoutWindow();
        const Picture picture(layout->m_hWnd);
        const Around all{layout->m_hWnd, picture};
        for (CView* v : views) {
            auto* view = dynamic_cast<CQVBaseView*>(v);
            for (const std::string& name : asked)
                if (view && ClassAskedFor(name) == RuntimeClass(view))
                    if (std::string wrong = Judge(view, name, false, &all); !wrong.empty())
                        return wrong;
        }
        return {};
    }

    // Shows the layout with the shown symbol (a board's section for a board), as a keyboard
    // wizard entry does.
    void ShowWithSymbol(CMainFrame* frame, const std::string& layout) {
        auto change = std::make_unique<tagQVMessageStr>();
        change->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(layout));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_LAYOUT, 0, std::move(change));
        RunAsTheProgram();
        WaitFor([&] { return LayoutOf(frame) == layout; });
        std::vector<CView*> views;
        frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
        // A symbol from nowhere a board takes for the user's pick of a row, and a page of boards
        // for a page to show.
        const auto holds = [&](const char* name) {
            return std::any_of(views.begin(), views.end(), [name](CView* v) {
                auto* view = dynamic_cast<CQVBaseView*>(v);
                return view && view->GetClassName() == name;
            });
        };
        auto params = std::make_unique<tagQVMessageStr>();
        if (holds("CQVBoard") || holds("CQVTabs"))
            params->params.Add(
                new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(kShown.service_id, 7, "")));
        else
            params->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(kShown));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(params));
        RunAsTheProgram();
    }

    // Opens the layout as a user does from 版面管理 (offered once 编辑版面 is on): a double click
    // on its row in the manager's list of layouts; whether it is shown.
    bool OpenFromManager(CMainFrame* frame, const std::string& layout) {
        constexpr int kLayoutList = 7009;
        if (!frame->GetLayoutWindow()->IsEditModel()) {
            LayoutCommand(frame, {"编辑版面"});
            if (!WaitFor([&] { return frame->GetLayoutWindow()->IsEditModel(); }))
                return false;
        }
        Answers answers(driver);
        bool listed = false;
        answers.Dialog([&](HWND sheet) {
            HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(GetDlgItem(page, kLayoutList)));
            for (int i = 0; list && i < list->GetItemCount(); ++i) {
                if (list->GetItemText(i, 0) != layout)
                    continue;
                list->EnsureVisible(i, FALSE);
                RECT item{};
                list->GetItemRect(i, &item, LVIR_BOUNDS);
                const POINT at{item.left + 20, (item.top + item.bottom) / 2};
                driver.Click(list->m_hWnd, at);
                driver.Click(list->m_hWnd, at);
                listed = true;
                return;
            }
            qvp::AnswerDialog(sheet, IDCANCEL);
        });
        LayoutCommand(frame, {"版面管理"});
        return WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog() && LayoutOf(frame) == layout; }) &&
               listed;
    }

    // The ranking, as the 行情/综合排名 menu's items give it.
    void GiveRanking(CMainFrame* frame) {
        auto params = std::make_unique<tagQVMessageStr>();
        params->params.Add(new TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>(kRanking));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(params));
        RunAsTheProgram();
    }

    // Adds the symbols to the grid's first empty cells as a user does: a click on the cell, the
    // code typed into the keyboard wizard that comes up, Enter.
    void AddSymbols(CQVMulBaseView* grid, const std::vector<CSymbolInfo>& symbols) {
        for (const CSymbolInfo& symbol : symbols) {
            const auto& cells = grid->Cells();
            auto empty =
                std::find_if(cells.begin(), cells.end(), [](const auto& c) { return !c.IsActive(); });
            if (empty == cells.end())
                return;
            const size_t index = static_cast<size_t>(empty - cells.begin());
            const CPoint at = empty->GetRect().CenterPoint();
            Answers answers(driver);
            answers.Dialog([&](HWND) {
                for (char c : symbol.symbol_id)
                    driver.Key(static_cast<UINT>(c));
                driver.Key(VK_RETURN);
            });
            driver.Click(grid->m_hWnd, at);
            WaitFor([&] {
                return answers.Done() && !qvp::ActiveModalDialog() && grid->Cells()[index].IsActive();
            });
            EXPECT_EQ(grid->Cells()[index].GetSymbolInfo(), symbol)
                << "the wizard put no symbol in cell " << index;
        }
    }

    // The grid among the current layout's views, or null.
    static CQVMulBaseView* GridOf(CMainFrame* frame) {
        std::vector<CView*> views;
        frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
        for (CView* v : views)
            if (auto* grid = dynamic_cast<CQVMulBaseView*>(v))
                return grid;
        return nullptr;
    }

    // Saves the window under the name, to look at.
    static void Keep(HWND window, const std::string& name) {
        qvp::HeadlessDriver::SavePng(window, "view_contents_" + name + ".png");
    }

    // Judges the view until it shows what it must or the deadline passes; saves it under `name`
    // when it does not.
    static void ExpectShows(CQVBaseView* view, const std::string& asked, const std::string& name) {
        const std::string wrong = Settle([&] { return Judge(view, asked); }, 20000,
                                         [&] { return AwaitsTheMarket(view); });
        EXPECT_EQ(wrong, "");
        if (!wrong.empty())
            Keep(view->m_hWnd, name);
    }

    // Each of the star field's four fixed axis pairs, chosen on its axis strip: the stars spread
    // across the plane in every one.
    void WalkStarModes(CQVBaseView* view);
    void WalkShippedLayouts(CMainFrame* frame);
    void WalkCellTypes(CMainFrame* frame);
    void WalkQuotePanelPages(CMainFrame* frame);
    void WalkTabbedPages(CMainFrame* frame);
    // Its pictures are kept under names that begin with `pictures`.
    void WalkDayDetail(CMainFrame* frame, const std::string& pictures = "day_detail");
    // A day the box shows: the key typed into it first, as it stands (no click; 0 for none), the
    // day its caption must then name, and the name its picture is kept under.
    struct DayPage {
        int key;
        std::function<bool(const std::string& caption)> day;
        std::string name;
    };
    // Opens the day-detail box of the daily chart's cursor bar once `moveCursor` has moved it
    // (Enter, as the user opens it), and for each page in turn types its key and judges the box
    // until it shows what it must; then closes it. Each page's caption, and what was wrong.
    std::vector<std::pair<std::string, std::string>> JudgeDayDetail(const std::function<void()>& moveCursor,
                                                                    const std::vector<DayPage>& pages);
};

// Every shipped layout, with the symbol; the chart grid of 系统行情报价-图 with two symbols added.
void ViewContentsTest::WalkShippedLayouts(CMainFrame* frame) {
    std::vector<std::string> layouts;
    frame->GetLayoutWindow()->GetSchemeNameList(layouts);
    ASSERT_FALSE(layouts.empty());
    int n = 0;
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        const std::multiset<std::string> asked = AskedBy(layout);
        if (asked.empty())
            continue;  // a layout of the user's own
        if (asked.count("CQVRankQuoteView")) {
            // Reached from the layout manager, with no ranking from a menu item.
            ASSERT_TRUE(OpenFromManager(frame, layout)) << "版面管理 did not open it";
        } else {
            ShowWithSymbol(frame, layout);
        }
        CQVMulBaseView* grid = GridOf(frame);
        if (grid)
            AddSymbols(grid, {kShown, kSecond});
        const std::string wrong = Settle([&] { return JudgeLayout(frame, asked); }, 20000, [&] {
            std::vector<CView*> views;
            frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
            return std::any_of(views.begin(), views.end(), [](CView* v) {
                auto* view = dynamic_cast<CQVBaseView*>(v);
                return view && AwaitsTheMarket(view);
            });
        });
        EXPECT_EQ(wrong, "");
        if (!wrong.empty() || grid || asked.count("CQVRankQuoteView"))
            Keep(frame->m_hWnd, grid                               ? "chart_grid_two_symbols"
                                : asked.count("CQVRankQuoteView") ? "ranking_from_the_layout_manager"
                                                                   : "layout_" + std::to_string(n));
        ++n;
    }
}

// A layout of the user's own whose cell is set to each type 设置单元格类型 offers, in turn: the
// cell shows a view of that type showing the symbol, the chart grids the symbols added to them.
void ViewContentsTest::WalkCellTypes(CMainFrame* frame) {
    ASSERT_TRUE(NewLayout(frame, "mine")) << "no new layout";
    // The types as the menu lists them: the views with a caption.
    std::vector<std::pair<std::string, std::string>> types;
    for (CQVAttrTreeNode* key = QVS_GetKeyFirstChild(QVS_GetKey("Sys", "ViewInfo")); key;
         key = QVS_GetKeySibling(key))
        if (std::string caption = QVS_GetStringAttr(key, "Caption", ""); !caption.empty())
            types.emplace_back(caption, QVS_GetKeyName(key));
    ASSERT_FALSE(types.empty());
    for (const auto& [caption, name] : types) {
        SCOPED_TRACE(name);
        LayoutCommand(frame, {"设置单元格类型", caption});
        CQVBaseView* view = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            std::vector<CView*> views;
            frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
            view = views.size() == 1 ? dynamic_cast<CQVBaseView*>(views[0]) : nullptr;
            return view && view->GetClassName() == name && view->IsWindowVisible();
        })) << "the cell did not take the type";
        if (!view)
            continue;
        if (auto* grid = dynamic_cast<CQVMulBaseView*>(view);
            grid && std::none_of(grid->Cells().begin(), grid->Cells().end(),
                                 [](const auto& c) { return c.IsActive(); }))
            AddSymbols(grid, {kShown});
        if (const ViewKind* kind = KindOf(RuntimeClass(view)); kind && kind->block) {
            // The watch list, as the 行情 menu's block items give it.
            auto params = std::make_unique<tagQVMessageStr>();
            params->params.Add(
                new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo(kBlockTypeSelfSymbol, kBlockTypeSelfSymbol)));
            PostOwned(frame->m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(params));
        }
        if (const ViewKind* kind = KindOf(RuntimeClass(view)); kind && kind->ranking)
            GiveRanking(frame);
        ExpectShows(view, name, "cell_" + name);
        if (const ViewKind* kind = KindOf(RuntimeClass(view)); kind && kind->shows == Shows::kStars)
            WalkStarModes(view);
    }
}

void ViewContentsTest::WalkStarModes(CQVBaseView* view) {
    constexpr UINT kAxisStrip = 12346;
    constexpr int kFixedPairs = 4;  // the fifth tab, 自定义, opens a menu of items
    auto* axes = dynamic_cast<CGuiTabWnd*>(CWnd::FromHandlePermanent(GetDlgItem(view->m_hWnd, kAxisStrip)));
    ASSERT_NE(axes, nullptr) << "no axis strip";
    ASSERT_GE(axes->GetCount(), kFixedPairs);
    for (int i = 0; i < kFixedPairs; ++i) {
        SCOPED_TRACE(axes->GetTabsTitle(i));
        CRect tab;
        ASSERT_TRUE(axes->GetTabRect(tab, i));
        driver.Click(axes->m_hWnd, tab.CenterPoint());
        RunAsTheProgram();
        EXPECT_EQ(axes->GetCurtab(), i) << "the tab was not chosen";
        ExpectShows(view, view->GetClassName(), "stars_" + std::to_string(i));
        Keep(view->m_hWnd, "stars_" + std::to_string(i));
    }
}

// Each page of the quote panel, for a stock and for an index: the view the page names shows.
void ViewContentsTest::WalkQuotePanelPages(CMainFrame* frame) {
    const struct {
        CSymbolInfo symbol;
        const char* settings;
    } panels[] = {{kShown, "TradeViewStock"}, {CSymbolInfo(27, "000001"), "TradeViewIndex"}};
    ShowWithSymbol(frame, "系统成交明细");
    CQVBaseView* view = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        view = LayoutOf(frame) == "系统成交明细" ? ViewNamed(frame, "CQVTradeMentView") : nullptr;
        return view && view->IsWindowVisible();
    }));
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.settings);
        // The user picks the symbol: the panel takes the settings of its kind.
        auto change = std::make_unique<tagQVMessageStr>();
        change->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(panel.symbol));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_SYMBOL, 0, std::move(change));
        RunAsTheProgram();
        CQVAttrTreeNode* config = QVS_GetKey(panel.settings, "CQVTradeMentView");
        CQVAttrTreeNode* pages = config ? QVS_GetKey(config, "Pages") : nullptr;
        ASSERT_NE(pages, nullptr);
        std::vector<int> commands;
        for (CQVAttrTreeNode* page = QVS_GetKeyFirstChild(pages); page; page = QVS_GetKeySibling(page))
            commands.push_back(QVS_GetIntAttr(page, "CmdID", 0));
        ASSERT_FALSE(commands.empty());
        const int barHeight = QVS_GetIntAttr(pages, "Height", 0);
        for (size_t i = 0; i < commands.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(commands[i]));
            // The page tabs share the bar at the panel's foot evenly.
            RECT client{};
            GetClientRect(view->m_hWnd, &client);
            const LONG width = client.right / static_cast<LONG>(commands.size());
            driver.Click(view->m_hWnd,
                         POINT{static_cast<LONG>(i) * width + width / 2, client.bottom - barHeight / 2});
            RunAsTheProgram();
            // The views the page names.
            std::vector<std::string> named;
            for (CQVAttrTreeNode* key = QVS_GetKeyFirstChild(config); key; key = QVS_GetKeySibling(key)) {
                const std::string name = QVS_GetStringAttr(key, "ClassName", "");
                const std::string on = QVS_GetStringAttr(key, "Page", "");
                if (!name.empty() &&
                    ("," + on + ",").find("," + std::to_string(commands[i]) + ",") != std::string::npos)
                    named.push_back(name);
            }
            const std::string wrong = Settle([&] {
                const std::vector<CQVBaseView*> hosted = HostedViews(view->m_hWnd);
                for (const std::string& name : named) {
                    auto it = std::find_if(hosted.begin(), hosted.end(),
                                           [&](CQVBaseView* h) { return h->GetClassName() == name; });
                    if (it == hosted.end() && hosted.size() == 1 && RuntimeClass(hosted[0]) == "CQVBaseView")
                        it = hosted.begin();  // the plain view made in its place
                    if (it == hosted.end())
                        return "\"" + name + "\" is not shown";
                    if (std::string wrong = Judge(*it, name); !wrong.empty())
                        return wrong;
                }
                return std::string();
            });
            EXPECT_EQ(wrong, "");
            if (!wrong.empty() || (panel.symbol == kShown && i == 0))
                Keep(frame->m_hWnd, std::string(panel.settings) + "_page_" + std::to_string(commands[i]));
        }
    }
}

// Each tab of the tabbed page of 系统盘中选股; a tab whose button opens a menu shows the first
// item's page.
void ViewContentsTest::WalkTabbedPages(CMainFrame* frame) {
    ShowWithSymbol(frame, "系统盘中选股");
    CQVBaseView* tabs = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        tabs = LayoutOf(frame) == "系统盘中选股" ? ViewNamed(frame, "CQVTabs") : nullptr;
        return tabs && tabs->IsWindowVisible();
    }));
    auto* panel = dynamic_cast<CSTabbedPanel*>(CWnd::FromHandlePermanent(GetDlgItem(tabs->m_hWnd, 256)));
    ASSERT_NE(panel, nullptr) << "no tab strip";
    ASSERT_GT(panel->GetButtonCount(), 0);
    for (int i = 0; i < panel->GetButtonCount(); ++i) {
        UINT id = 0;
        std::string text;
        panel->GetButtonInfo(i, id, text);
        SCOPED_TRACE(text);
        panel->EnsureVisible(i, TRUE);
        RunAsTheProgram();
        // A tab whose menu lists nothing (a block type without blocks) has no page to show.
        bool offered = true;
        if (panel->IsPopupButton(i)) {
            driver.Script([&] {
                const std::vector<HMENU> open = qvp::TrackedPopupMenus();
                const UINT item = open.empty() ? 0 : FirstItem(open.front());
                offered = item != 0;
                if (!offered) {
                    EndMenu();
                    return;
                }
                for (int key : walktest::KeysToItem(open.front(), item))
                    driver.Key(key);
            });
        }
        driver.Click(panel->m_hWnd, panel->GetButtonRect(i).CenterPoint());
        RunAsTheProgram();
        driver.ClearScript();
        if (!offered)
            continue;
        EXPECT_TRUE(WaitFor([&] { return panel->GetSelectedIndex() == i; })) << "the tab was not chosen";
        const std::string wrong = Settle([&] { return Judge(tabs, "CQVTabs"); });
        EXPECT_EQ(wrong, "");
        if (!wrong.empty())
            Keep(frame->m_hWnd, "tab_" + std::to_string(i));
    }
}

std::vector<std::pair<std::string, std::string>> ViewContentsTest::JudgeDayDetail(
    const std::function<void()>& moveCursor, const std::vector<DayPage>& pages) {
    std::vector<std::pair<std::string, std::string>> seen(pages.size(), {"", "not reached"});
    seen.front().second = "no box came up";
    Answers answers(driver);
    answers.Dialog([&](HWND box) {
        auto judge = std::make_shared<std::function<void(size_t, uint32_t)>>();
        *judge = [&, box, again = std::weak_ptr(judge)](size_t page, uint32_t until) {
            auto& [caption, wrong] = seen[page];
            caption = WindowText(box);
            std::vector<CQVBaseView*> hosted = HostedViews(box);
            std::sort(hosted.begin(), hosted.end(),
                      [](CQVBaseView* a, CQVBaseView* b) { return a->GetClassName() < b->GetClassName(); });
            const char* const kAsked[] = {"CQVHistoryTickView", "CQVHistoryTimeView"};
            wrong = pages[page].day(caption) ? std::string() : "the caption names another day";
            if (wrong.empty() && hosted.size() != 2)
                wrong = std::to_string(hosted.size()) + " views in the box";
            for (size_t i = 0; wrong.empty() && i < hosted.size(); ++i)
                wrong = hosted[i]->GetClassName() == kAsked[i] || RuntimeClass(hosted[i]) == "CQVBaseView"
                            ? Judge(hosted[i], kAsked[i])
                            : "\"" + hosted[i]->GetClassName() + "\" in the box";
            auto next = again.lock();
            if (!wrong.empty() && static_cast<int32_t>(GetTickCount() - until) < 0) {
                driver.Script([next, page, until] { (*next)(page, until); });
                return;
            }
            Keep(box, pages[page].name);
            if (!wrong.empty() || page + 1 == pages.size()) {
                PostMessage(box, WM_CLOSE, 0, 0);
                return;
            }
            // Typed to whatever has the keys in the box, as the user types them.
            driver.Key(pages[page + 1].key);
            driver.Script([next, page] { (*next)(page + 1, GetTickCount() + qvtest::Patience(20000)); });
        };
        if (pages.front().key)
            driver.Key(pages.front().key);
        driver.Script([judge] { (*judge)(0, GetTickCount() + qvtest::Patience(20000)); });
    });
    moveCursor();
    Type(VK_RETURN, 0);
    WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); },
            static_cast<uint32_t>(pages.size() + 1) * qvtest::Patience(20000));
    return seen;
}

// The day-detail box of a daily chart (Enter on a bar), on today's bar and on the one before:
// the past-day intraday chart and tick list its caption names the day of. On today's bar the box
// takes PageUp as it comes up, to the day before, and PageDown back to today with today's ticks;
// PageDown past today keeps the box, and the chart behind it, on the stock.
void ViewContentsTest::WalkDayDetail(CMainFrame* frame, const std::string& pictures) {
    CQVBaseView* chart = Show(frame, "系统技术分析", "CQVChart", 0);
    ASSERT_NE(chart, nullptr) << "no daily chart shows";
    // The user opens the box on a bar the chart shows.
    ASSERT_EQ(Settle([&] { return Judge(chart, "CQVChart"); }), "");
    CMarketStatus status;
    ASSERT_TRUE(DM_bGetMarketStatus(kShown.service_id, "000001", status));
    const auto dayOf = [](const std::string& caption) {
        const size_t at = caption.find(") ");
        return at == std::string::npos ? std::string()
                                       : caption.substr(at + 2, std::strlen("0000年00月00日"));
    };
    const auto day = [](const qvb::xdate& date) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d年%02d月%02d日", date.get_year(), date.get_month(),
                      date.get_day());
        return std::string(text);
    };
    const std::string head = "(" + kShown.symbol_id + ") ";
    const std::string today = day(status.market_date);
    const auto isToday = [&](const std::string& caption) { return dayOf(caption) == today; };
    const auto isEarlier = [&](const std::string& caption) {
        return !dayOf(caption).empty() && dayOf(caption) < today;
    };
    {
        SCOPED_TRACE("today");
        // Left shows the cursor, Ctrl+End takes it to the last bar.
        const auto seen = JudgeDayDetail(
            [&] {
                Type(VK_LEFT, 0);
                Type(VK_END, walktest::kCtrl);
            },
            {{0, isToday, pictures + "_today"},
             {VK_PRIOR, isEarlier, pictures + "_paged_back"},
             {VK_NEXT, isToday, pictures + "_paged_to_today"},
             {VK_NEXT, isToday, pictures + "_past_today"}});
        const char* const kPages[] = {"today", "PageUp", "PageDown", "PageDown past today"};
        for (size_t i = 0; i < seen.size(); ++i) {
            const auto& [caption, wrong] = seen[i];
            EXPECT_NE(caption.find(head), std::string::npos) << kPages[i] << ": " << caption;
            EXPECT_EQ(wrong, "") << kPages[i] << ": " << caption;
        }
        // The chart behind the box stayed on the stock the box named.
        RunAsTheProgram();
        CSymbolInfo current;
        CQVSession::GetCurrentSymbol(current);
        EXPECT_EQ(current, kShown) << "the chart went on to " << current.symbol_id;
    }
    {
        SCOPED_TRACE("a past day");
        const auto seen = JudgeDayDetail([&] { Type(VK_LEFT, 0); }, {{0, isEarlier, pictures + "_past"}});
        const auto& [caption, wrong] = seen.front();
        EXPECT_NE(caption.find(head), std::string::npos) << caption;
        EXPECT_EQ(wrong, "") << caption;
    }
}

// While the market trades, today holds fewer ticks than the days before it.
class ViewContentsWhileTradingTest : public ViewContentsTest {
protected:
    ViewContentsWhileTradingTest() { peerArgs = {"--market", "--start", "14:00"}; }
};

TEST_F(ViewContentsTest, EveryViewAUserReachesByNameShowsWhatTheMarketServed) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetLayoutWindow(), nullptr);
    WalkShippedLayouts(frame);
    WalkQuotePanelPages(frame);
    WalkTabbedPages(frame);
    WalkDayDetail(frame);
    WalkCellTypes(frame);
}

TEST_F(ViewContentsWhileTradingTest, TheDayDetailBoxPagesBackToTodayWithTodaysTicks) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    WalkDayDetail(frame, "day_detail_trading");
}

}  // namespace

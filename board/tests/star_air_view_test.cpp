// The scatter view in a frame against the block store of an install tree and the quote peer:
// stars and their colours, axis tabs with the custom menu and Guest.ini, live updates on the
// test clock, mouse and key sequences, the side panel. scatter_view.png and scatter_zoomed.png
// show it.
#include "board/tests/board_fixture.h"

#include "board/star_air_view.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"

namespace {

using boardtest::Quote;
using boardtest::Stock;

// The market's symbol count, the size of the 大盘 block and the modulus in ScatterQuote. The
// multipliers 37 and 91 share no factor with 300, so the products run through distinct remainders
// and no two symbols share a volume. Another count has to keep that property.
constexpr int kMany = 300;

// Gives a press that surely lies inside the selection spanned by a and b, which is what zooms.
CPoint Mid(CPoint a, CPoint b) {
    return CPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}

// Symbol n: volume and amount 1000 n (symbol 2 shares symbol 1's point), price rising, falling
// or flat by n mod 3 against a reference of 10.
Quote StarQuote(int n) {
    // Symbol 4 gets 10.04 and rises, symbol 5 gets 9.95 and falls, symbol 3 stays at 10. The
    // expected colours, list rows and hover details are worked out from these prices.
    const double price = n % 3 == 0 ? 10 : n % 3 == 1 ? 10 + 0.01 * n : 10 - 0.01 * n;
    const double at = n == 2 ? 1000 : 1000.0 * n;
    // The order of the pairs matters: ScatterQuote and the update test overwrite volume and amount
    // by position, as elements 2 and 3.
    return {{125, price}, {129, 10}, {401, at}, {420, at}, {1469, 5000}};
}

// A scattered field of many symbols for the pictures.
Quote ScatterQuote(int n) {
    Quote q = StarQuote(n);
    // Symbol 1 gets volume 38 * 1000 = 38000 and amount 92 * 1000 + 50 = 92050. The small term
    // with n % 7 takes the amounts off the even thousands.
    q[2].second = 1000.0 * ((n * 37) % kMany + 1);
    q[3].second = 1000.0 * ((n * 91) % kMany + 1) + 50.0 * (n % 7);
    return q;
}

// Fixture whose helpers build on each other. SetUp writes the block tables; a test then creates
// its clock, writes settings if it needs them, calls OpenView and Show, and from there drives the
// view with Mouse, Key and Notify. Results are read from the field, the grids or the painted
// pixels.
class StarAir : public boardtest::BoardView {
protected:
    // The first market has many symbols, and float shares in its quote memory.
    qvtest::MarketFiles Market(uint8_t id) override {
        // Market 1A needs kMany symbols because the 大盘 block refers to symbols 1 to 300 there; the
        // other markets keep the usual number.
        qvtest::MarketFiles m = boardtest::BoardMarket(id, id == 0x1A ? kMany : kStocks);
        const std::string from = "ACTIVEMEMORY=125,", to = "ACTIVEMEMORY=1469,125,";
        // The text to replace has to be present in the config: if find returned npos, replace
        // would throw std::out_of_range and the test would stop here.
        m.config.replace(m.config.find(from), from.size(), to);
        return m;
    }

    void SetUp() override {
        BoardView::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // checked here before its tree is used.
        if (HasFatalFailure())
            return;
        qvtest::DbfTableRows system = qvtest::SystemBlockTable();
        int id = 0;
        // Appends one row per symbol from..to, both ends included. The id runs on across the
        // blocks: 银行 takes 1 to 6, 大盘 7 to 306, 芯片 307 and 308.
        auto add = [&](const char* type, const char* name, int from, int to) {
            for (int n = from; n <= to; ++n)
                system.rows.push_back({' ', {std::to_string(++id), type, name, "1A", Stock(n).symbol_id}});
        };
        add("行业板块", "银行", 1, 6);
        add("行业板块", "大盘", 1, kMany);
        add("概念", "芯片", 7, 8);
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(system));
        // The user's own list holds symbol 1 alone. Symbols 1 and 2 share a point, so this entry
        // decides which of the two discs lies on top.
        tree_.write(tree_.path("DB/SelfSymbol.dbf"),
                    qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "自选股", "600001", "1A"}}})));
        tree_.write(tree_.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable({})));
        // Comes after the three tables are written, so that the block store is initialised with
        // them in place.
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        // Makes the view available under the class name that OpenView passes to OpenBoard.
        man_.Add("CQVStarAirView", [this] { return make_("CQVStarAirView"); });
    }
    void TearDown() override {
        // Tests that end without CloseView still have the frame set as main window, so it is
        // detached here before the base class takes the frame down.
        app_.m_pMainWnd = nullptr;
        BoardView::TearDown();
        for (const char* table : {"DB/Block.dbf", "DB/SelfSymbol.dbf", "DB/SelfBlock.dbf"})
            std::filesystem::remove(tree_.path(table));
        // Initialises the store once more after the tables are gone, so the blocks of this fixture
        // do not carry over into a later test.
        DMS_InitBlock();
    }

    // The text goes under the view's section header, one KEY=value per line. A closing view writes
    // its axis pair to this same file, so a test that opens several views writes the settings
    // again before each.
    void Settings(const std::string& text) { tree_.write(tree_.sys("Guest.ini"), "[QVStarAirView]\n" + text); }
    // Volume against amount: the custom pair chosen.
    void VolumeAgainstAmount() { Settings("X_TYPE=401\nY_TYPE=420\nCURTAB_IDX=4\n"); }

    CQVStarAirView& OpenView(int w = 760, int h = 420) {
        OpenBoard(w, h, "CQVStarAirView");
        app_.m_pMainWnd = frame_.get();  // the custom axis menu's owner
        view = dynamic_cast<CQVStarAirView*>(board_);
        // A function that returns a value cannot use ASSERT_NE, hence the EXPECT.
        EXPECT_NE(view, nullptr);
        Pump();
        return *view;
    }
    // Not the main window any more first: closing that ends the thread's message loop.
    void CloseView() {
        app_.m_pMainWnd = nullptr;
        // After this the tests leave view alone until another OpenView has set it.
        frame_->DestroyWindow();
        Pump();
    }
    // The block shown, its quotes answered by the peer, and the range read again after 200 ms.
    void Show(const char* name, const std::function<Quote(int)>& quote, qvp::TestClock& clock) {
        CQVParamSet params;
        params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo("行业板块", name)));
        view->ChangeParam(nullptr, params);
        const std::vector<CSymbolInfo> members = view->Field().Symbols();
        // Asked is true for an empty list, so without this check a block that failed to load would
        // pass the wait below.
        ASSERT_FALSE(members.empty());
        // The answers may go out only once the peer has seen the requests for every member of the
        // block.
        ASSERT_TRUE(PumpUntil([&] { return Asked(members); })) << "memory request";
        std::vector<std::pair<CSymbolInfo, Quote>> answers;
        // The symbol number comes from the id without its first digit: 600004 gives "00004", so
        // quote(4).
        for (const CSymbolInfo& s : members)
            answers.push_back({s, quote(std::stoi(s.symbol_id.substr(1)))});
        // The answers reach the view as events: it keeps its block registered.
        ASSERT_TRUE(AnswerMemory(answers));
        // Each poll moves the test clock on by one range delay, so the range timer comes due
        // however many rounds the answers take to arrive. The clock therefore stands at no fixed
        // time after Show, and the tests advance it relative to that.
        ASSERT_TRUE(PumpUntil([&] {
            clock.advance(CQVStarAirView::kRangeMs);
            return view->Field().XMax() > 0 && view->Field().Stars().size() == members.size();
        })) << view->Field().XMax();
        Redraw();
    }
    // Whether the peer has been asked for each of the symbols; requests for others do not matter.
    bool Asked(const std::vector<CSymbolInfo>& symbols) {
        const std::vector<CSymbolInfo> asked = MemoryAsked();
        for (const CSymbolInfo& s : symbols)
            if (std::find(asked.begin(), asked.end(), s) == asked.end())
                return false;
        return true;
    }
    void Redraw() {
        // Invalidate marks the whole client area without erasing it, and UpdateWindow paints at
        // once, so pixels read afterwards show the present state.
        view->Invalidate(FALSE);
        view->UpdateWindow();
        Pump();
    }
    COLORREF Pixel(CPoint p) {
        CClientDC dc(view);
        return dc.GetPixel(p.x, p.y);
    }
    // A symbol without a star gives (-1, -1), a point outside the client area, so a comparison
    // with a real position fails instead of crashing.
    CPoint Centre(int n) {
        const StarRecord* star = view->Field().Star(Stock(n));
        return star ? star->rect.CenterPoint() : CPoint(-1, -1);
    }
    const CRect& Plot() { return view->Field().Layout().plot; }
    void Mouse(UINT message, CPoint p) {
        // A move carries no button flag, even in the middle of a drag, so the rubber band has to
        // follow from the press the view received before.
        view->SendMessage(message, message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y));
        Pump();
    }
    BOOL Key(int vk, bool ctrl = false) {
        // Ctrl goes through the driver, so that the key state says it is down, and the queue is
        // run empty before the key itself is handed over.
        if (ctrl) {
            driver_.KeyDown(VK_CONTROL);
            driver_.RunUntilIdle();
        }
        MSG msg{};
        msg.hwnd = view->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(vk);
        // Calling PreTranslateMessage directly gives the test its answer, whether the view took
        // the key; a posted message would lose it.
        const BOOL handled = view->PreTranslateMessage(&msg);
        // Released again, or the next Key without Ctrl would still count as a Ctrl combination.
        if (ctrl)
            driver_.KeyUp(VK_CONTROL);
        Pump();
        return handled;
    }
    // Joins name and price with one space. The price cell has a sign place of its own: a flat
    // 10.00 gives "股票3  10.00" with two spaces, a riser "股票4 +10.04".
    std::vector<std::string> ListRows() {
        std::vector<std::string> out;
        CGridCtrlSys& list = view->ListGrid();
        for (int row = 0; row < list.GetRowCount(); ++row)
            out.push_back(list.GetItemText(row, 0) + " " + list.GetItemText(row, 1));
        return out;
    }
    // Stands in for the list grid telling its parent of a selection or double click. The view must
    // answer 1, which marks the notification as handled.
    void Notify(int code, int row) {
        NM_GRIDVIEW nm{};
        nm.hdr.hwndFrom = view->ListGrid().GetSafeHwnd();
        nm.hdr.idFrom = CQVStarAirView::kListGridId;
        nm.hdr.code = static_cast<UINT>(code);
        nm.iRow = row;
        nm.iColumn = 0;
        EXPECT_EQ(view->SendMessage(WM_NOTIFY, CQVStarAirView::kListGridId, reinterpret_cast<LPARAM>(&nm)), 1);
        Pump();
    }
    // Whether any pixel of the rectangle has the colour.
    bool Shows(const CRect& r, COLORREF colour) {
        // The right column and bottom row are left out, as usual for a CRect.
        CClientDC dc(view);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (dc.GetPixel(x, y) == colour)
                    return true;
        return false;
    }

    CWinApp app_;
    // Null until OpenView; the helpers that read or drive the view need it set.
    CQVStarAirView* view = nullptr;
};

// In 银行 the volumes are 1000, 1000, 3000, 4000, 5000 and 6000, and the amounts are equal to them.
// Hence the range 1000 to 6000 on both axes, with the stars on the rising diagonal.
TEST_F(StarAir, StarsOfTheBlockAreDrawnByTheirSignWithTheUsersOwnOnTop) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView();
    std::vector<std::string> tabs;
    for (int tab = 0; tab < view->BlockStrip().GetCount(); ++tab)
        tabs.push_back(view->BlockStrip().GetTabsTitle(tab) + "=" + view->BlockStrip().GetTabType(tab));
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "行业▲=行业板块"), tabs.end()) << "cut before 板块";
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), "概念▲=概念"), tabs.end());
    ASSERT_EQ(view->AxisStrip().GetCount(), 5);
    EXPECT_EQ(view->AxisStrip().GetCurtab(), 4);
    Show("银行", StarQuote, clock);

    const CStarField& field = view->Field();
    EXPECT_EQ(field.XMin(), 1000);
    EXPECT_EQ(field.XMax(), 6000);
    EXPECT_EQ(field.YMax(), 6000);
    EXPECT_EQ(field.Stars().size(), 6u);
    CPoint at;
    ASSERT_TRUE(field.ValueToPixel(4000, 4000, at));
    EXPECT_EQ(Centre(4), at);
    // Symbol 1 rises at 10.01 and symbol 2 falls at 9.98, so the colour at their common point
    // tells which disc was painted last.
    EXPECT_EQ(Pixel(Centre(1)), CStarPainter::kRise) << "the user's own symbol over symbol 2 at the same point";
    EXPECT_EQ(Pixel(Centre(4)), CStarPainter::kRise);
    EXPECT_EQ(Pixel(Centre(5)), CStarPainter::kFall);
    EXPECT_EQ(Pixel(Centre(3)), CStarPainter::kFlat);
    // Two pixels past the star size has to be background again, which bounds the disc from
    // outside.
    EXPECT_EQ(Pixel(Centre(3) + CPoint(field.StarSize() + 2, 0)), QV_GetSysColor("ViewBk", 0)) << "disc radius";

    // Axes solid, the grid dotted, the item names in their own colour.
    const CRect& plot = Plot();
    EXPECT_EQ(Pixel(CPoint(plot.left + 30, plot.bottom)), CStarPainter::kAxis);
    EXPECT_EQ(Pixel(CPoint(plot.left, plot.top - 5)), CStarPainter::kAxis) << "the Y axis passes the top by 10";
    EXPECT_EQ(Pixel(CPoint(plot.right + 9, 2)), CStarPainter::kAxis);
    // Counts grid-coloured pixels against others over 39 columns of the top line. A solid line
    // would leave gaps at 0, a missing one grid at 0.
    int grid = 0, gaps = 0;
    for (int x = plot.left + 1; x < plot.left + 40; ++x)
        (Pixel(CPoint(x, plot.top)) == CStarPainter::kAxis ? grid : gaps)++;
    EXPECT_GT(grid, 5);
    EXPECT_GT(gaps, 5) << "dotted";
    const CRect& xl = field.Layout().xLabels;
    EXPECT_TRUE(Shows(CRect(xl.right - 60, xl.top, xl.right, xl.bottom), CStarPainter::kItemName));
    EXPECT_TRUE(Shows(CRect(0, 0, field.Layout().yLabels.right, plot.top + 15), CStarPainter::kItemName));
    EXPECT_TRUE(Shows(CRect(xl.left, xl.top, xl.left + 40, xl.bottom), QV_GetSysColor("Text", 0xFFFFFF)));

    CGridCtrlSys& info = view->InfoGrid();
    EXPECT_EQ(info.GetItemText(0, 0), "星空类型");
    EXPECT_EQ(info.GetItemText(0, 1), "自定义");
    EXPECT_EQ(info.GetItemText(1, 1), "银行");
    EXPECT_EQ(info.GetItemText(2, 1), "6");
    EXPECT_EQ(info.GetItemText(3, 1), "6");
    // Nothing is selected yet, so the text has no number after it; the crosshair test sees it as
    // "共筛选: 2 个商品".
    EXPECT_EQ(view->RangeGrid().GetItemText(2, 0), "共筛选: ");
}

// No settings are written here, so the view opens on its first pair, 1469 against 125.
TEST_F(StarAir, FloatSharesScaleAndOneSharedValueStandsOnTheLeftEdge) {
    qvp::TestClock clock(100000);
    OpenView();
    EXPECT_EQ(view->CurrentAxis().x, 1469);
    EXPECT_EQ(view->CurrentAxis().y, 125);
    Show("银行", StarQuote, clock);
    const StarRecord* star = view->Field().Star(Stock(4));
    ASSERT_NE(star, nullptr);
    // The quote holds 5000 and the star 5e7: float shares are scaled by 10000 on the way into the
    // field.
    EXPECT_DOUBLE_EQ(star->x, 5e7);
    // With the same value for six symbols the x range has no width. Placing a star by its share of
    // the range would divide by zero, so the view puts them at the left edge.
    EXPECT_EQ(view->Field().XMin(), view->Field().XMax());
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Centre(n).x, view->Field().Layout().xLabels.left) << n;
    EXPECT_EQ(view->Field().XDivisor(), 1e4);
}

// The view keeps its block's symbols registered while it shows them (the market answers a read
// of a symbol it has not sent yet, and the answer comes as an event only for a registered symbol),
// and gives them back when the block changes and when the view goes; its reads of a range, of
// a placement and of a hovered disc add no registration of their own.
TEST_F(StarAir, TheBlocksSymbolsAreRegisteredWhileShownAndGivenBack) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView();
    // Opening the board may register symbols as well, so the later checks index from this count.
    const size_t first = Registrations().size();
    Show("银行", StarQuote, clock);
    // The order of symbols within a registration is not under test, so both sides are sorted
    // before they are compared.
    const auto sorted = [](std::vector<CSymbolInfo> symbols) {
        std::sort(symbols.begin(), symbols.end());
        return symbols;
    };
    const std::vector<CSymbolInfo> bank = sorted(view->Field().Symbols());
    ASSERT_EQ(bank.size(), 6u);
    std::vector<CRegisterSymbolRequest> all = Registrations();
    ASSERT_EQ(all.size(), first + 1) << "one registration for the block";
    EXPECT_EQ(sorted(all[first].added), bank);
    EXPECT_TRUE(all[first].removed.empty());

    // Changing to the first axis pair makes the view read range and placement anew, and the move
    // adds the read for a hovered disc. The count must stay at first + 1 through all three.
    view->OnTabClick(0, 0, 0);
    Mouse(WM_MOUSEMOVE, Centre(2));
    Pump();
    EXPECT_EQ(view->InfoGrid().GetItemText(0, 1), "价盘");
    EXPECT_EQ(view->Hovered(), Stock(2));
    EXPECT_EQ(Registrations().size(), first + 1) << "a read registered on its own";

    CQVParamSet chips;
    chips.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo("概念", "芯片")));
    view->ChangeParam(nullptr, chips);
    // The change of block arrives as one registration that adds 芯片 and removes 银行 together.
    ASSERT_TRUE(PumpUntil([&] { return Registrations().size() >= first + 2; }));
    all = Registrations();
    EXPECT_EQ(sorted(all[first + 1].added), sorted(view->Field().Symbols()));
    EXPECT_EQ(sorted(all[first + 1].removed), bank);

    CloseView();
    ASSERT_TRUE(PumpUntil([&] { return Registrations().size() >= first + 3; })) << "the block was kept";
    all = Registrations();
    EXPECT_TRUE(all[first + 2].added.empty());
    EXPECT_EQ(sorted(all[first + 2].removed), (std::vector<CSymbolInfo>{Stock(7), Stock(8)}));
}

TEST_F(StarAir, TheCustomTabAlwaysOpensItsMenuAndGuestIniKeepsThePair) {
    qvp::TestClock clock(100000);
    OpenView();
    Show("银行", StarQuote, clock);
    // Menu ids count only the items that have a short name, so the list is filtered the same way
    // before positions are taken from it.
    std::vector<uint16_t> offered;
    for (uint16_t item : CQVStarAirView::kCustomChoices)
        if (!QV_GetItemNoShortName(item).empty())
            offered.push_back(item);
    // Ids start at 1. An item that is not offered gives offered.size() + 1, which the assertions
    // below reject.
    const auto index = [&](uint16_t item) {
        return static_cast<UINT>(std::find(offered.begin(), offered.end(), item) - offered.begin()) + 1;
    };
    ASSERT_LT(index(401), offered.size() + 1) << "volume offered";
    ASSERT_LT(index(420), offered.size() + 1) << "amount offered";

    std::string seen;
    // The answer is arranged before the click, because the menu opens and is answered inside
    // OnTabClick.
    boardtest::AnswerMenu(driver_, index(401), &seen);
    view->OnTabClick(0, 0, CQVStarAirView::kCustomTab);
    Pump();
    EXPECT_EQ(seen.rfind("设定X轴[", 0), 0u) << seen;
    const std::string x_menu = seen.substr(0, seen.find("设定Y轴"));
    // Y entries carry the id of the same item plus 1000, so one menu can tell the two axes apart;
    // a star after an id marks it as checked.
    const std::string y_menu = seen.substr(seen.find("设定Y轴"));
    // The shipped settings name some of the items only, the float shares among them: the custom
    // pair they start as is checked in both menus.
    ASSERT_LT(index(1469), offered.size() + 1) << "float shares offered";
    EXPECT_NE(x_menu.find("#" + std::to_string(index(1469)) + "*"), std::string::npos) << x_menu;
    EXPECT_NE(y_menu.find("#" + std::to_string(1000 + index(125)) + "*"), std::string::npos) << y_menu;
    // Exactly two marks mean one checked item per axis.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '*'), 2) << seen;
    EXPECT_EQ(view->CustomAxis().x, 401);
    EXPECT_EQ(view->CurrentAxis().x, 401);
    EXPECT_EQ(view->Field().XMax(), 6000) << "the range follows the choice";

    // Chosen again while selected: the menu opens again; the Y entry sets the custom y.
    seen.clear();
    boardtest::AnswerMenu(driver_, 1000 + index(420), &seen);
    view->OnTabClick(0, 0, CQVStarAirView::kCustomTab);
    Pump();
    EXPECT_FALSE(seen.empty());
    EXPECT_NE(seen.find("#" + std::to_string(index(401)) + "*"), std::string::npos) << seen;
    EXPECT_EQ(view->CurrentAxis().y, 420);
    EXPECT_EQ(view->Field().YMax(), 6000);

    // The clicks above went straight to OnTabClick, so the strip itself is put on the custom tab
    // before the closing view saves CURTAB_IDX.
    view->AxisStrip().SetCurtab(CQVStarAirView::kCustomTab, true);
    CloseView();
    const std::string ini = tree_.sys("Guest.ini");
    // The default of 0 differs from each expected value, so a key that was not written fails too.
    EXPECT_EQ(GetPrivateProfileInt("QVStarAirView", "X_TYPE", 0, ini.c_str()), 401u);
    EXPECT_EQ(GetPrivateProfileInt("QVStarAirView", "Y_TYPE", 0, ini.c_str()), 420u);
    EXPECT_EQ(GetPrivateProfileInt("QVStarAirView", "CURTAB_IDX", 0, ini.c_str()), 4u);

    OpenView();
    EXPECT_EQ(view->CurrentAxis().x, 401) << "read back";
    EXPECT_EQ(view->CurrentAxis().y, 420);
    EXPECT_EQ(view->InfoGrid().GetItemText(0, 1), "自定义");
    CloseView();

    struct Case {
        const char* settings;
        uint16_t x, y;
        const char* name;
    };
    // The stored values fall back one by one. A bad tab gives the first pair although the custom
    // pair is valid; a bad x or y is replaced by 1469 or 125 while the other half stays. Tab 3 has
    // its own fixed pair and does not look at the stored one.
    const Case cases[] = {
        {"X_TYPE=401\nY_TYPE=420\nCURTAB_IDX=9\n", 1469, 125, "价盘"},  // a tab beyond the last
        {"X_TYPE=999\nY_TYPE=420\nCURTAB_IDX=4\n", 1469, 420, "自定义"},  // an item not offered
        {"X_TYPE=401\nY_TYPE=65535\nCURTAB_IDX=4\n", 401, 125, "自定义"},
        {"X_TYPE=401\nY_TYPE=420\nCURTAB_IDX=3\n", 190, 185, "涨换"},
    };
    for (const Case& c : cases) {
        Settings(c.settings);
        OpenView();
        EXPECT_EQ(view->CurrentAxis().x, c.x) << c.settings;
        EXPECT_EQ(view->CurrentAxis().y, c.y) << c.settings;
        EXPECT_EQ(view->CurrentAxis().name, c.name) << c.settings;
        CloseView();
    }
}

TEST_F(StarAir, UpdatesMoveStarsOnceASecondAndRecomputeALeftRangeAfter200ms) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView();
    Show("银行", StarQuote, clock);
    const CPoint before = Centre(3);

    Quote moved = StarQuote(3);
    // 3500 lies within 1000 to 6000, so the star has to move without a new range being read.
    moved[2].second = moved[3].second = 3500;
    ASSERT_TRUE(AnswerMemory({{Stock(3), moved}}));
    ASSERT_TRUE(PumpUntil([&] { return !view->Field().Dirty().empty(); }));
    // Stopping one millisecond short and then adding it pins the delay exactly: the star stands
    // still at kPlaceMs - 1 and moves at kPlaceMs.
    clock.advance(CQVStarAirView::kPlaceMs - 1);
    Pump();
    EXPECT_EQ(Centre(3), before) << "not before a second";
    clock.advance(1);
    ASSERT_TRUE(PumpUntil([&] { return Centre(3) != before; }));
    CPoint want;
    ASSERT_TRUE(view->Field().ValueToPixel(3500, 3500, want));
    EXPECT_EQ(Centre(3), want);

    Quote out = StarQuote(4);
    // A volume of 9000 is beyond the maximum of 6000, so this update asks for a new range, not
    // just a new place.
    out[2].second = 9000;
    ASSERT_TRUE(AnswerMemory({{Stock(4), out}}));
    ASSERT_TRUE(PumpUntil([&] { return view->RangePending(); }));
    clock.advance(CQVStarAirView::kRangeMs - 1);
    Pump();
    EXPECT_EQ(view->Field().XMax(), 6000);
    clock.advance(1);
    ASSERT_TRUE(PumpUntil([&] { return view->Field().XMax() == 9000; }));

    // Zoomed round symbol 3: its value leaving the range keeps the zoomed range.
    const CPoint c3 = Centre(3);
    // Drags a square of 16 pixels from lower left to upper right round the star; the third press,
    // inside it, zooms.
    Mouse(WM_LBUTTONDOWN, c3 - CPoint(8, -8));
    Mouse(WM_LBUTTONUP, c3 + CPoint(8, -8));
    Mouse(WM_LBUTTONDOWN, c3);
    ASSERT_TRUE(view->Field().zoomed);
    ASSERT_NE(view->Field().Star(Stock(3)), nullptr);
    const double zoomedMax = view->Field().XMax();
    moved[2].second = 12000;
    ASSERT_TRUE(AnswerMemory({{Stock(3), moved}}));
    ASSERT_TRUE(PumpUntil([&] { return view->RangePending(); }));
    // Both delays pass, range and placement, so that a range read which wrongly replaced the zoom
    // would show by now.
    clock.advance(CQVStarAirView::kRangeMs);
    Pump();
    clock.advance(CQVStarAirView::kPlaceMs);
    Pump();
    EXPECT_EQ(view->Field().XMax(), zoomedMax);
}

TEST_F(StarAir, MouseSequencesSelectListAndZoom) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView();
    Show("银行", StarQuote, clock);
    const CRect plot = Plot();
    // Round symbols 3 and 5 (3000 and 5000): symbols 3 and 4 inside.
    const CPoint a = Centre(3) - CPoint(6, -6), b = Centre(4) + CPoint(6, -6);
    const CPoint outside(plot.right + 5, plot.bottom + 5);

    struct Step {
        UINT message;
        CPoint p;
    };
    // One mouse sequence and the state expected after it: a fixed selection, a start point inside
    // the plot, zoomed or not. An empty list is not compared, since rows from an earlier case may
    // still stand in the grid.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool fixed, started, zoomed;
        std::vector<std::string> list;
    };
    // The drag runs from 6 pixels left of and below symbol 3 to 6 pixels right of and above symbol
    // 4, so these two are listed.
    const std::vector<std::string> three_four = {"股票3  10.00", "股票4 +10.04"};
    // A release outside the plot keeps the start point, and the next press inside completes the
    // selection. Zooming and clearing both drop the selection but leave the list as it was.
    const Case cases[] = {
        {"press and release at one point", {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, a}}, false, false, false, {}},
        {"a drag fixes the selection", {{WM_LBUTTONDOWN, a}, {WM_MOUSEMOVE, b}, {WM_LBUTTONUP, b}}, true, true, false,
         three_four},
        {"released outside, pressed inside", {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, outside}, {WM_LBUTTONDOWN, b}},
         true, true, false, three_four},
        {"released outside only", {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, outside}}, false, true, false, {}},
        {"a press inside the selection zooms",
         {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, b}, {WM_LBUTTONDOWN, Mid(a, b)}}, false, false, true, three_four},
        {"a press outside it clears",
         {{WM_LBUTTONDOWN, a}, {WM_LBUTTONUP, b}, {WM_LBUTTONDOWN, CPoint(plot.left + 1, plot.top + 1)}}, false,
         false, false, three_four},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases leave a zoom, a selection or an open start point behind, so each begins by
        // clearing them; the assertion below proves that no start point is left.
        view->ResetZoom();
        Key(VK_ESCAPE);
        Mouse(WM_LBUTTONDOWN, CPoint(plot.left + 1, plot.bottom - 1));  // a click without movement clears
        Mouse(WM_LBUTTONUP, CPoint(plot.left + 1, plot.bottom - 1));
        ASSERT_FALSE(view->Field().InPlot(view->Field().start));
        for (const Step& s : c.steps)
            Mouse(s.message, s.p);
        EXPECT_EQ(view->Field().HasFixedSelection(), c.fixed);
        EXPECT_EQ(view->Field().InPlot(view->Field().start), c.started);
        EXPECT_EQ(view->Field().zoomed, c.zoomed);
        if (!c.list.empty()) {
            EXPECT_EQ(ListRows(), c.list);
        }
    }

    // The zoom shows the selection's values; Esc and Space give the full range back.
    view->ResetZoom();
    Mouse(WM_LBUTTONDOWN, a);
    Mouse(WM_LBUTTONUP, b);
    double x1 = 0, y2 = 0;
    // Pixel y grows downwards and values grow upwards, so the upper left corner gives the smallest
    // x and the largest y. It is converted before the zoom, which changes what a pixel stands for.
    ASSERT_TRUE(view->Field().PixelToValue(CPoint(std::min(a.x, b.x), std::min(a.y, b.y)), x1, y2));
    Mouse(WM_LBUTTONDOWN, Mid(a, b));
    EXPECT_DOUBLE_EQ(view->Field().XMin(), x1);
    EXPECT_DOUBLE_EQ(view->Field().YMax(), y2);
    // The first pass starts in the zoomed view and zooms a second time, so Esc has to undo both
    // steps at once to reach 6000 again.
    for (int key : {VK_ESCAPE, VK_SPACE}) {
        Mouse(WM_LBUTTONDOWN, a);
        Mouse(WM_LBUTTONUP, b);
        Mouse(WM_LBUTTONDOWN, Mid(a, b));
        ASSERT_TRUE(view->Field().zoomed);
        EXPECT_TRUE(Key(key));
        EXPECT_FALSE(view->Field().zoomed) << key;
        EXPECT_EQ(view->Field().XMax(), 6000) << key;
    }
}

TEST_F(StarAir, CrosshairValueBoxesAndTheSidePanel) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView();
    Show("银行", StarQuote, clock);
    const CRect plot = Plot();
    const CRect& xl = view->Field().Layout().xLabels;
    const int mid_y = plot.CenterPoint().y;

    // The probe lies on the expected line but far from the mouse, so it sees the crosshair and not
    // something drawn at the pointer.
    struct Case {
        const char* what;
        CPoint mouse;
        CPoint probe;
        COLORREF colour;
    };
    const Case cases[] = {
        {"left edge", CPoint(plot.left, mid_y), CPoint(plot.left, plot.top + 3), CStarPainter::kCrossEdge},
        {"right edge", CPoint(plot.right, mid_y), CPoint(plot.right, plot.top + 3), CStarPainter::kCrossEdge},
        {"inside", CPoint(plot.left + 40, plot.top + 7), CPoint(plot.left + 40, plot.bottom - 3), CStarPainter::kCross},
        {"top edge", CPoint(plot.left + 40, plot.top), CPoint(plot.right - 3, plot.top), CStarPainter::kCrossEdge},
        {"clamped from beyond the bottom", CPoint(plot.left + 40, plot.bottom + 8), CPoint(plot.right - 3, plot.bottom),
         CStarPainter::kCrossEdge},
    };
    for (const Case& c : cases) {
        Mouse(WM_MOUSEMOVE, c.mouse);
        EXPECT_EQ(Pixel(c.probe), c.colour) << c.what;
    }
    // At the right edge the x value box ends at the X-label area's right edge.
    Mouse(WM_MOUSEMOVE, CPoint(plot.right, mid_y));
    EXPECT_EQ(Pixel(CPoint(xl.right - 1, xl.top + 2)), CStarPainter::kValueBox);
    EXPECT_NE(Pixel(CPoint(xl.right + 1, xl.top + 2)), CStarPainter::kValueBox);
    EXPECT_EQ(Pixel(CPoint(view->Field().Layout().yLabels.right - 2, mid_y + 2)), CStarPainter::kValueBox);

    // Hover details; nothing under the mouse empties them.
    Mouse(WM_MOUSEMOVE, Centre(5));
    EXPECT_EQ(view->Hovered(), Stock(5));
    CGridCtrlSys& info = view->InfoGrid();
    // The minus in -9.95 marks a falling price, not a negative one; (9.95 - 10) / 10 gives -0.50%.
    const std::vector<std::string> details = {"股票5", "600005", "-9.95", "-0.50%", "5000.00", "5000.00"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(info.GetItemText(4 + i, 1), details[static_cast<size_t>(i)]) << info.GetItemText(4 + i, 0);
    // The stars lie on the rising diagonal, so the upper left corner is free of discs.
    Mouse(WM_MOUSEMOVE, CPoint(plot.left + 3, plot.top + 3));
    EXPECT_TRUE(view->Hovered().symbol_id.empty());
    EXPECT_EQ(info.GetItemText(4, 1), "");

    // The range grid follows the rubber band.
    Mouse(WM_LBUTTONDOWN, Centre(3) - CPoint(6, -6));
    Mouse(WM_MOUSEMOVE, Centre(4) + CPoint(6, -6));
    EXPECT_EQ(view->RangeGrid().GetItemText(2, 0), "共筛选: 2 个商品");
    // The band starts 6 pixels left of 3000, so its lower x bound begins with the digit 2.
    EXPECT_EQ(view->RangeGrid().GetItemText(0, 0).rfind("X轴: 2", 0), 0u) << view->RangeGrid().GetItemText(0, 0);
    Mouse(WM_LBUTTONUP, Centre(4) + CPoint(6, -6));
    ASSERT_EQ(view->ListGrid().GetRowCount(), 2);

    // List: a selection makes the current symbol, drawn at twice the size; a double click sends it.
    Notify(GVN_SELCHANGED, 1);
    EXPECT_EQ(view->Current(), Stock(4));
    // Takes the crosshair away from symbol 4 before its pixels are read.
    Mouse(WM_MOUSEMOVE, CPoint(plot.left + 3, plot.bottom - 3));
    const CPoint c4 = Centre(4);
    const int size = view->Field().StarSize();
    // With a star size of 5 this is 8 pixels from the centre: outside a normal disc, inside one of
    // 10.
    EXPECT_EQ(Pixel(c4 + CPoint(size + 3, 0)), CStarPainter::kRise) << "double size";
    frame_->posted.clear();
    // Row 0 is symbol 3 while symbol 4 is current, so the message shows that the clicked row is
    // sent.
    Notify(NM_GRID_DBLCLK, 0);
    EXPECT_EQ(frame_->posted, std::vector<std::string>{"symbol 600003"});

    // Double clicks in the plot: between discs nothing, on a disc its symbol.
    frame_->posted.clear();
    Mouse(WM_LBUTTONDBLCLK, CPoint(plot.left + 3, plot.top + 3));
    // One comparison covers both double clicks: had the empty spot posted anything, there would be
    // a second entry.
    Mouse(WM_LBUTTONDBLCLK, Centre(6));
    EXPECT_EQ(frame_->posted, std::vector<std::string>{"symbol 600006"});
}

// The size starts at its upper limit of 5 and stops at 2. Ctrl with plus or minus counts as
// handled at the limits too, even though nothing changes.
TEST_F(StarAir, DiscSizeKeys) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView();
    Show("银行", StarQuote, clock);
    ASSERT_EQ(view->Field().StarSize(), 5);
    const int paints = view->Paints();
    EXPECT_TRUE(Key(VK_ADD, true));
    EXPECT_EQ(view->Field().StarSize(), 5);
    EXPECT_EQ(view->Paints(), paints) << "nothing changed, nothing painted";
    EXPECT_FALSE(Key(VK_ADD)) << "without Ctrl";
    for (int size : {4, 3, 2, 2}) {
        EXPECT_TRUE(Key(VK_SUBTRACT, true));
        EXPECT_EQ(view->Field().StarSize(), size);
    }
    EXPECT_GT(view->Paints(), paints);
    // A size of 2 is the radius, so the rectangle is 4 wide and the pixel 3 from the centre is
    // background.
    EXPECT_EQ(view->Field().Star(Stock(4))->rect.Width(), 4);
    EXPECT_EQ(Pixel(Centre(4) + CPoint(3, 0)), QV_GetSysColor("ViewBk", 0));
}

TEST_F(StarAir, Pictures) {
    qvp::TestClock clock(100000);
    VolumeAgainstAmount();
    OpenView(900, 520);
    Show("大盘", ScatterQuote, clock);
    EXPECT_EQ(view->Field().Stars().size(), static_cast<size_t>(kMany));
    const CRect plot = Plot();
    const CPoint a(plot.left + plot.Width() / 4, plot.top + plot.Height() / 4);
    const CPoint b(plot.left + plot.Width() / 2, plot.top + plot.Height() / 2);
    Mouse(WM_LBUTTONDOWN, a);
    Mouse(WM_LBUTTONUP, b);
    ASSERT_TRUE(view->Field().HasFixedSelection());
    Notify(GVN_SELCHANGED, 0);
    Mouse(WM_MOUSEMOVE, CPoint(plot.left + plot.Width() * 2 / 3, plot.top + plot.Height() / 3));
    // The fixed selection stands framed from a to b while the mouse moves elsewhere.
    const CRect frame = view->Field().SelectionRect();
    EXPECT_EQ(frame.TopLeft(), a);
    {
        CClientDC dc(view);
        int edge = 0;
        for (int x = frame.left; x < frame.right; ++x)
            edge += (dc.GetPixel(x, frame.top) == CStarPainter::kFrame) +
                    (dc.GetPixel(x, frame.bottom - 1) == CStarPainter::kFrame);
        // The four sides have about 2 * (width + height) pixels and three quarters must show the
        // frame colour, which leaves room for pixels covered by something else.
        for (int y = frame.top; y < frame.bottom; ++y)
            edge += (dc.GetPixel(frame.left, y) == CStarPainter::kFrame) +
                    (dc.GetPixel(frame.right - 1, y) == CStarPainter::kFrame);
        EXPECT_GT(edge, (frame.Width() + frame.Height()) * 3 / 2) << "the selection's frame";
    }
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "scatter_view.png").empty());

    // A press inside the fixed selection zooms into it, for the second picture.
    Mouse(WM_LBUTTONDOWN, Mid(a, b));
    ASSERT_TRUE(view->Field().zoomed);
    Redraw();
    Mouse(WM_MOUSEMOVE, plot.CenterPoint());
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "scatter_zoomed.png").empty());
}

}  // namespace

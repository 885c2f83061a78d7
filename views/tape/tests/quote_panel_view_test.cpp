// The quote panel with the shipped configuration against the quote peer: the objects of a stock's
// and an index's panel, the table values answered by the peer, the embedded compact lists, page
// tabs, and a change of symbol that keeps the page and its objects.
#include "views/tape/tests/tape_fixture.h"

#include <map>

#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "views/tape/table_pane_td_obj.h"
#include "views/tape/table_td_obj.h"
#include "views/tape/td_objects.h"
#include "views/tape/trade_ment_view.h"

namespace tapetest {
namespace {

// Opens the quote panel by class name and looks at it through its objects. The pointers the
// helpers hand out belong to the panel or to its embedded objects, so they are good only until the
// panel drops those objects, as on a change to another configuration.
class QuotePanel : public TapePeer {
protected:
    void SetUp() override {
        TapePeer::SetUp();
        // Open makes views by name through the manager, so the panel's class must be known to it
        // before a test opens one.
        man_.Add("CQVTradeMentView", [] { return static_cast<CQVBaseView*>(new CQVTradeMentView); });
    }

    // The object kinds of the panel in order, by their keys' prefixes.
    static std::string Kinds(const CQVTradeMentView& panel) {
        std::string out;
        for (const auto& object : panel.Objects()) {
            // The name is cut at its first digit, so "Sep2" gives "Sep". A name without digits
            // stays whole, as substr then runs to the end.
            const std::string key = QVS_GetKeyName(object->GetNode());
            out += (out.empty() ? "" : " ") + key.substr(0, key.find_first_of("0123456789"));
        }
        return out;
    }
    // The first table pane, or null if the panel has none.
    static CQVTablePaneTdObj* Pane(const CQVTradeMentView& panel) {
        for (const auto& object : panel.Objects())
            if (auto* pane = dynamic_cast<CQVTablePaneTdObj*>(object.get()))
                return pane;
        return nullptr;
    }
    template <class View>
    static View* Embedded(const CQVTradeMentView& panel) {
        // Only the first embedding object counts. If its child is of another class the result is
        // null, even if a later object holds a View; that is how a test tells the tick list from
        // the price-volume table.
        for (const auto& object : panel.Objects())
            if (auto* cv = dynamic_cast<CQVPaneTdObj*>(object.get()))
                return dynamic_cast<View*>(cv->Child());
        return nullptr;
    }
    // The page is an index from 0, whereas CurrentPage reports the tab's command, so index 1 leads
    // to page 2 in these tests. The bar must exist and have at least one tab.
    void ClickTab(CQVTradeMentView& panel, int page) {
        const RECT bar = panel.PagesBar()->GetRect();
        // The same whole-number division as the bar's hit test. In a bar 300 wide with two tabs,
        // index 1 is clicked at 150 + 75 = 225 from its left edge.
        const int w = (bar.right - bar.left) / static_cast<int>(panel.PagesBar()->Pages().size());
        panel.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(bar.left + page * w + w / 2, (bar.top + bar.bottom) / 2));
        panel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(bar.left + page * w + w / 2, (bar.top + bar.bottom) / 2));
        driver_.RunUntilIdle();
    }
};

// Follows one panel through its life: built for a stock, filled by the peer, switched to the
// second page, then given another stock. The title, table and view pointers taken on the way are
// compared or read again later, which is valid because the panel keeps those objects.
TEST_F(QuotePanel, AStockPanelShowsItsTitleTableAndTickListAndPagesToThePriceVolumeTable) {
    CQVTradeMentView& panel = Open<CQVTradeMentView>("CQVTradeMentView", 300, 520);
    panel.ChangeSymbol(nullptr, kStock);
    EXPECT_EQ(panel.Root(), "TradeViewStock");
    EXPECT_EQ(Kinds(panel), "ST Sep TableP CV");
    ASSERT_NE(panel.PagesBar(), nullptr);
    EXPECT_EQ(panel.CurrentPage(), 1);
    EXPECT_EQ(panel.GetCaptionRect().Height(), 0) << "no caption strip";

    CQVTablePaneTdObj* pane = Pane(panel);
    ASSERT_NE(pane, nullptr);
    CQVTickView* ticks = Embedded<CQVTickView>(panel);
    ASSERT_NE(ticks, nullptr);
    EXPECT_TRUE(ticks->IsCompact());
    EXPECT_EQ(ticks->Symbol().symbol_id, kStock.symbol_id);
    AnswerQuote(kStock, {{125, 10.2}, {129, 10.0}, {126, 10.1}, {130, 10.5}, {131, 9.9}, {401, 12345600}, {420, 98765432},
                         {410, 50000}});
    AnswerTicks(kStock, DayTicks(40));
    CQVTableTdObj* table = pane->Tables().front();
    // The quote and the ticks are answered separately and may arrive in either order, so the wait
    // covers both.
    ASSERT_TRUE(PumpUntil([&] { return table->Cell(0, 1).text == "10.20" && ticks->ItemCount() > 0; }))
        << table->Cell(0, 1).text;
    // The volumes are divided by 100 first: 12345600 becomes 123456, shown as 12.3万, and 50000
    // becomes 500. The amount is not: 98765432 over 10000 is 9876.5万.
    const struct {
        int row, col;
        const char* text;
    } cells[] = {{0, 0, "最新"}, {0, 1, "10.20"}, {0, 3, "10.00"}, {1, 1, "10.10"}, {3, 1, "9876.5万"},
                 // Volumes arrive in shares and show in hands, 总手 and 现手 alike.
                 {2, 3, "12.3万"}, {3, 3, "500"}};
    for (const auto& c : cells)
        EXPECT_EQ(table->Cell(c.row, c.col).text, c.text) << c.row << "," << c.col;
    panel.UpdateWindow();
    driver_.RunUntilIdle();
    EXPECT_FALSE(SavePng("quote_panel_stock.png").empty());

    // Remembered by address, to tell an object that was kept from an equal one built anew.
    const CQVBaseTdObj* title = panel.Objects()[0].get();
    ClickTab(panel, 1);
    EXPECT_EQ(panel.CurrentPage(), 2);
    // The kinds read the same on both pages, since both have an embedding object. The class of its
    // child is what differs.
    EXPECT_EQ(Kinds(panel), "ST Sep TableP CV");
    EXPECT_EQ(panel.Objects()[0].get(), title) << "objects on both pages are kept";
    CQVPriceVolumeView* pv = Embedded<CQVPriceVolumeView>(panel);
    ASSERT_NE(pv, nullptr);
    EXPECT_TRUE(pv->IsCompact());

    // Another stock of the market keeps the page and the objects.
    panel.ChangeSymbol(nullptr, CSymbolInfo(kMarket, "600002"));
    EXPECT_EQ(panel.CurrentPage(), 2);
    EXPECT_EQ(panel.Objects()[0].get(), title);
    EXPECT_EQ(Embedded<CQVPriceVolumeView>(panel), pv);
    // The embedded view is the same one, so its rows have to be emptied when the symbol changes.
    EXPECT_EQ(pv->Rows().Count(), 0);
    EXPECT_EQ(table->Cell(0, 1).text, "--") << "the old symbol's values are gone, no price yet";
}

// Before any symbol the panel has no objects: it says so where its first object would be.
TEST_F(QuotePanel, APanelWithNothingToShowSaysSoAtItsTop) {
    // No symbol is set in this test, so the panel never picks a configuration to build from.
    CQVTradeMentView& panel = Open<CQVTradeMentView>("CQVTradeMentView", 300, 520);
    ASSERT_TRUE(panel.Objects().empty());
    // UpdateWindow paints only what has been invalidated, so the whole panel is marked first.
    panel.Invalidate();
    panel.UpdateWindow();
    driver_.RunUntilIdle();
    const CRect client = panel.GetClientRectangle();
    // Counts the pixels in the empty text's colour across the full width, from top down to bottom.
    auto texted = [&](int top, int bottom) {
        return InkedPixels(panel.GetMemDC(), RECT{client.left, top, client.right, bottom},
                           CQVTradeMentView::EmptyTextColour());
    };
    EXPECT_GT(texted(client.top, client.top + 32), 20) << "the line at the top";
    // The 8 rows from 32 to 40 are checked by neither count, which leaves the line some room at
    // its lower edge.
    EXPECT_EQ(texted(client.top + 40, client.bottom), 0);
    EXPECT_STREQ(CQVTradeMentView::kEmptyText, "暂无数据");
}

// A stock and an index take their objects from different roots, so going from one to the other
// builds new objects and starts at page 1 again.
TEST_F(QuotePanel, AnIndexPanelHasItsOwnConfiguration) {
    CQVTradeMentView& panel = Open<CQVTradeMentView>("CQVTradeMentView", 300, 520);
    panel.ChangeSymbol(nullptr, kStock);
    // Kept for its address alone. The change of symbol replaces the objects, so it must not be
    // read through afterwards.
    const CQVBaseTdObj* stockTitle = panel.Objects()[0].get();
    panel.ChangeSymbol(nullptr, kIndex);
    EXPECT_EQ(panel.Root(), "TradeViewIndex");
    EXPECT_EQ(panel.CurrentPage(), 1);
    EXPECT_NE(panel.Objects()[0].get(), stockTitle) << "rebuilt";
    CQVTablePaneTdObj* pane = Pane(panel);
    ASSERT_NE(pane, nullptr);
    // For an index the first value cell shows item 505, where the stock's panel shows 125.
    AnswerQuote(kIndex, {{505, 3012.5}, {129, 3000}, {126, 3001}, {130, 3020}, {131, 2990}, {401, 2.5e9}, {420, 3.1e11}});
    AnswerTicks(kIndex, DayTicks(30));
    CQVTickView* ticks = Embedded<CQVTickView>(panel);
    ASSERT_NE(ticks, nullptr);
    CQVTableTdObj* table = pane->Tables().front();
    ASSERT_TRUE(PumpUntil([&] { return table->Cell(0, 1).text != "" && ticks->ItemCount() > 0; }));
    EXPECT_EQ(table->Cell(0, 1).text, "3012.50");
    panel.UpdateWindow();
    driver_.RunUntilIdle();
    EXPECT_FALSE(SavePng("quote_panel_index.png").empty());
}

// A futures-like market beside the stock market: its symbols take the third configuration.
constexpr uint8_t kMetaMarket = 0x3C;
// The service and the id must match the market that ShippedPanels adds below, or the peer has no
// such symbol.
const CSymbolInfo kMeta(kMetaMarket, "IF0001");

// Runs the peer with two markets, so that one panel can be taken through all three shipped
// configurations in a single test.
class ShippedPanels : public QuotePanel {
protected:
    std::vector<qvtest::MarketFiles> Markets() const override {
        // Starts as a copy of the stock market's files. Whatever isn't replaced here stays the
        // same in both markets.
        qvtest::MarketFiles meta = TapeMarket();
        meta.service = kMetaMarket;
        meta.sections = {{1, "期货", 1}};
        meta.symbols = {{"IF0001", "期指一", 1, 0}};
        return {TapeMarket(), meta};
    }
};

// Every shipped configuration as a user meets it: each item the table pane fetches has a value
// cell, no row is lower than the table's text, the values the peer sends fill the cells, and
// nothing of the panel shown before (the index's, here) stays below a table's rows.
TEST_F(ShippedPanels, EveryFetchedItemHasAValueCellInRowsAsTallAsTheText) {
    // One panel serves all the cases on purpose: what an earlier configuration painted is still in
    // its bitmap, so a table that fails to clear the space below its rows is caught.
    CQVTradeMentView& panel = Open<CQVTradeMentView>("CQVTradeMentView", 300, 520);
    // A null picture saves none. Only the third configuration needs one here, as the tests above
    // save the other two.
    const struct {
        CSymbolInfo symbol;
        const char* root;
        std::vector<std::pair<uint16_t, double>> quote;
        const char* picture;
    } cases[] = {
        {kStock, "TradeViewStock",
         {{125, 10.2}, {129, 10.0}, {126, 10.1}, {130, 10.5}, {131, 9.9}, {401, 12345600}, {420, 98765432}, {410, 500}},
         nullptr},
        {kIndex, "TradeViewIndex",
         {{505, 3012.5}, {129, 3000}, {126, 3001}, {130, 3020}, {131, 2990}, {401, 2.5e9}, {420, 3.1e11}},
         nullptr},
        {kMeta, "TradeViewMeta", {{125, 3521.4}, {129, 3500}, {126, 3510.2}, {401, 123456}, {420, 4.3e9}},
         "quote_panel_meta.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        panel.ChangeSymbol(nullptr, c.symbol);
        ASSERT_EQ(panel.Root(), c.root);
        CQVTablePaneTdObj* pane = Pane(panel);
        ASSERT_NE(pane, nullptr);
        int textHeight = 0;
        {
            CDC* dc = panel.GetMemDC();
            // Puts the dc's former font back at the end of the block, so that measuring doesn't
            // change how the panel paints.
            ScopedSaveDC saved(*dc);
            ASSERT_NE(QV_GetSysFont("Song14_N"), nullptr);
            dc->SelectObject(QV_GetSysFont("Song14_N"));
            textHeight = dc->GetTextExtent(std::string("最新")).cy;
        }
        // Where each item's value is shown: the table, then row and column. The item is the key,
        // so if two tables show the same one, only the later table's cell is kept.
        std::map<uint16_t, std::pair<CQVTableTdObj*, std::pair<int, int>>> cells;
        for (CQVTableTdObj* table : pane->Tables()) {
            for (int i = 0; i < table->Rows(); ++i) {
                // The first column stands for the row, as the cells of a row share their top and
                // bottom.
                const RECT& r = table->Cell(i, 0).rect;
                EXPECT_GE(r.bottom - r.top, textHeight) << "row " << i;
            }
            for (uint16_t item : table->Items())
                cells[item] = {table, table->ItemCell(item)};
        }
        // With an empty list the loop below would pass without checking anything.
        ASSERT_FALSE(pane->ItemList().empty());
        // The pane fetches 129 and 126 even if no table asks for them, so a configuration must
        // give those two a cell as well.
        for (uint16_t item : pane->ItemList())
            EXPECT_EQ(cells.count(item), 1u) << "no value cell for fetched item " << item;

        AnswerQuote(c.symbol, c.quote);
        // A cell counts as filled once it is neither empty nor "--". Some items show "--" for a
        // zero value, 401 for one, so the quote has to carry a value other than 0 for these.
        const auto filled = [&] {
            for (const auto& [item, at] : cells) {
                const std::string& text = at.first->Cell(at.second.first, at.second.second).text;
                if (text.empty() || text == "--")
                    return false;
            }
            return true;
        };
        // Not an assertion that ends the test, so the space below the rows is still checked when a
        // value is late.
        EXPECT_TRUE(PumpUntil(filled)) << "every value cell shows its value";
        panel.UpdateWindow();
        driver_.RunUntilIdle();
        // What a table's rectangle holds below its rows is background: nothing of the panel
        // built before shows through.
        const COLORREF back = QV_GetSysColor("ViewBk", 0);
        // The memory dc is read after the panel has painted; before that it could still hold the
        // former configuration's picture.
        for (CQVTableTdObj* table : pane->Tables()) {
            const RECT& r = table->GetRect();
            // A table's rectangle may reach further down than its last row, and the strip between
            // the two is what is scanned.
            const int below = table->Cell(table->Rows() - 1, 0).rect.bottom;
            int stray = 0;
            for (int y = below; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    stray += panel.GetMemDC()->GetPixel(x, y) != back;
            EXPECT_EQ(stray, 0) << "below the rows, " << below << " to " << r.bottom;
        }
        if (c.picture) {
            EXPECT_FALSE(SavePng(c.picture).empty());
        }
    }
}

}  // namespace
}  // namespace tapetest

namespace tapetest {
namespace {

// Panels of configurations the test writes into the bound settings, under class names of its own.
class PanelConfig : public QuotePanel {
protected:
    // Registers the panel under a name of the test's own and creates the key of that name under
    // the given root, where the panel looks for its objects. Call it before Open, which needs the
    // name. Under the other roots the class has no key.
    CQVAttrTreeNode* Config(const std::string& className, const std::string& root = "TradeViewStock") {
        man_.Add(className, [] { return static_cast<CQVBaseView*>(new CQVTradeMentView); });
        return QVS_CreateKey(QVS_GetRootKey(root), className);
    }
    // A null page leaves the attribute out, which puts the object on each page. A page list such
    // as "1,3" is written as text, as a number couldn't hold it.
    static CQVAttrTreeNode* Object(CQVAttrTreeNode* config, const std::string& key, int height,
                                   const char* page = nullptr) {
        CQVAttrTreeNode* node = QVS_CreateKey(config, key);
        QVS_SetIntAttr(node, "Height", height);
        if (page)
            QVS_SetStringAttr(node, "Page", page);
        return node;
    }
    // The keys are named by position, P0, P1 and so on, while the first of each pair is the
    // command. The objects' Page lists refer to the command, not to the position.
    static void Pages(CQVAttrTreeNode* config, const std::vector<std::pair<int, std::string>>& pages) {
        CQVAttrTreeNode* bar = QVS_CreateKey(config, "Pages");
        QVS_SetIntAttr(bar, "Height", 20);
        int n = 0;
        for (const auto& [id, name] : pages) {
            CQVAttrTreeNode* page = QVS_CreateKey(bar, "P" + std::to_string(n++));
            QVS_SetIntAttr(page, "CmdID", id);
            QVS_SetStringAttr(page, "Name", name);
        }
    }
    // The vertical extents in object order, such as "0-20 0-0 20-200". Left and right are not
    // included.
    static std::string Rects(const CQVTradeMentView& panel) {
        std::string out;
        for (const auto& object : panel.Objects()) {
            const RECT& r = object->GetRect();
            out += (out.empty() ? "" : " ") + std::to_string(r.top) + "-" + std::to_string(r.bottom);
        }
        return out;
    }
};

// RootOf is static and needs no open panel. Service 0x3E shows that numbers close to 0x3C don't
// take the third root by default: it gets the stock's.
TEST_F(PanelConfig, TheRootFollowsTheKindOfSymbol) {
    const struct {
        CSymbolInfo symbol;
        const char* root;
    } cases[] = {{kStock, "TradeViewStock"},
                 {kIndex, "TradeViewIndex"},
                 {CSymbolInfo(0x3C, "IF0001"), "TradeViewMeta"},
                 {CSymbolInfo(0x31, "X"), "TradeViewMeta"},
                 {CSymbolInfo(0x3E, "X"), "TradeViewStock"}};
    for (const auto& c : cases)
        EXPECT_EQ(CQVTradeMentView::RootOf(c.symbol), c.root) << c.symbol.symbol_id;
}

// Each page has ST or Sep objects of its own by its number, and Sep4, which names no page, appears
// on both. The third tab has command 0, which stands for no page.
TEST_F(PanelConfig, PagesListTheirObjectsAndATabWithoutACommandBuildsNothing) {
    CQVAttrTreeNode* config = Config("CQVTradeMentView.Pages");
    Pages(config, {{1, "一"}, {2, "二"}, {0, "零"}});
    Object(config, "ST1", 20, "1,3");
    Object(config, "Sep2", 10, "");
    Object(config, "Sep3", 30, "2");
    Object(config, "Sep4", 30);
    auto& panel = Open<CQVTradeMentView>("CQVTradeMentView.Pages", 300, 300);
    panel.ChangeSymbol(nullptr, kStock);
    EXPECT_EQ(Kinds(panel), "ST Sep") << "page 1: its own and the keys without Page";
    // Index 1 is the second tab, whose command is 2.
    ClickTab(panel, 1);
    EXPECT_EQ(panel.CurrentPage(), 2);
    EXPECT_EQ(Kinds(panel), "Sep Sep");
    // The third tab: selected, no command, the objects stay.
    const RECT bar = panel.PagesBar()->GetRect();
    // Three tabs leave a remainder of at most 2 pixels at the right, so 5 pixels in is still on
    // the third tab. Pressing the button is enough to select it; no release is sent.
    panel.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(bar.right - 5, bar.top + 5));
    // The bar's selection and the panel's page part ways here: the tab is marked, but the page
    // stays at 2.
    EXPECT_EQ(panel.PagesBar()->Selected()->CmdID, 0);
    EXPECT_EQ(panel.CurrentPage(), 2);
    EXPECT_EQ(Kinds(panel), "Sep Sep");
}

// Each object starts where the one above it ends, and the last takes all the height left over its
// own 30. The one of height 0 uses no room, so the third starts at 20.
TEST_F(PanelConfig, ObjectsStackDownAndTheLastReachesTheBottom) {
    CQVAttrTreeNode* config = Config("CQVTradeMentView.Stack");
    Object(config, "Sep1", 20);
    Object(config, "Sep2", 0);
    Object(config, "Sep3", 30);
    auto& panel = Open<CQVTradeMentView>("CQVTradeMentView.Stack", 300, 200);
    panel.ChangeSymbol(nullptr, kStock);
    EXPECT_EQ(Kinds(panel), "Sep Sep Sep") << "without pages every key is built";
    const int bottom = panel.GetClientRectangle().bottom;
    EXPECT_EQ(Rects(panel), "0-20 0-0 20-" + std::to_string(bottom)) << "the 0-height one keeps its rectangle";
    // This symbol belongs to TradeViewMeta, but the key was created under TradeViewStock only.
    panel.ChangeSymbol(nullptr, CSymbolInfo(0x3C, "IF0001"));
    EXPECT_EQ(Kinds(panel), "Sep Sep Sep") << "a root without the class's key leaves the panel as it was";
}

// The panel stays on the stock while the embedded tick list gets what MainIndexOf makes of it: the
// same service, with the id replaced by the index's.
TEST_F(PanelConfig, AnIndexViewObjectShowsTheMarketsMainIndex) {
    CQVAttrTreeNode* config = Config("CQVTradeMentView.Main");
    Object(config, "ST1", 24);
    CQVAttrTreeNode* cv = Object(config, "CV2", 100);
    QVS_SetStringAttr(cv, "ClassName", "CQVTickView.TradeView");
    QVS_SetStringAttr(cv, "ChangeSymbol", "Index");
    auto& panel = Open<CQVTradeMentView>("CQVTradeMentView.Main", 300, 300);
    panel.ChangeSymbol(nullptr, kStock);
    CQVTickView* ticks = Embedded<CQVTickView>(panel);
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(ticks->Symbol().service_id, kMarket);
    EXPECT_EQ(ticks->Symbol().symbol_id, "399001") << "service 26's main index";
    EXPECT_TRUE(ticks->IsCompact());
    // An embedded tick list is compact, which here means a single column whatever the width.
    EXPECT_EQ(ticks->Layout().columns, 1);
}

TEST_F(PanelConfig, ATitleOfASelfSelectedSymbolDrawsItsNameInTheirColour) {
    CQVAttrTreeNode* config = Config("CQVTradeMentView.Title");
    Object(config, "ST1", 24);
    auto& panel = Open<CQVTradeMentView>("CQVTradeMentView.Title", 300, 100);
    panel.ChangeSymbol(nullptr, kStock);
    auto* title = dynamic_cast<CQVSymbolTitleTdObj*>(panel.Objects().front().get());
    ASSERT_NE(title, nullptr);
    // This fixture fills no block lists, so the stock is in none and its name takes the colour of
    // its id.
    EXPECT_FALSE(title->SelfSelected());
    EXPECT_EQ(title->NameColour(), title->IdColour());
    // The colours can be read as soon as the symbol is set, but the name may have to come from the
    // peer, so it is waited for.
    ASSERT_TRUE(PumpUntil([&] { return title->Name() == "股票一"; })) << title->Name();
}

// A panel whose block store holds one user list of the self-selected kind, with 600001 in it.
class SelfSelectedTitle : public PanelConfig {
protected:
    void SetUp() override {
        PanelConfig::SetUp();
        // A failed assertion in the base SetUp leaves only that function, so this one has to stop
        // by itself.
        if (HasFatalFailure())
            return;
        // The three tables have to be in place before DMS_InitBlock, which reads them.
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(qvtest::SystemBlockTable()));
        tree_.write(tree_.path("DB/SelfSymbol.dbf"),
                    qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "自选A", "600001", "1A"}}})));
        tree_.write(tree_.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable({})));
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        // Ends the test here if the stock isn't in the list, rather than letting a colour check
        // fail later for a reason that has nothing to do with the title.
        ASSERT_TRUE(DMS_bHaveBlockSymbolRelationship(CBlockInfo("自选股", ""), kStock)) << "the block store started";
    }
    // The files are removed before the second DMS_InitBlock, or it would load the same list again.
    // tree_ is still usable after the base TearDown, as it lives as long as the fixture.
    void TearDown() override {
        PanelConfig::TearDown();
        // The block store lives with the process: the next test starts without these blocks.
        for (const char* table : {"DB/Block.dbf", "DB/SelfSymbol.dbf", "DB/SelfBlock.dbf"})
            std::filesystem::remove(tree_.path(table));
        DMS_InitBlock();
    }
};

TEST_F(SelfSelectedTitle, ANameIsDrawnInTheSelfSelectedColourOnlyForAMemberOfTheList) {
    CQVAttrTreeNode* config = Config("CQVTradeMentView.Title");
    Object(config, "ST1", 24);
    auto& panel = Open<CQVTradeMentView>("CQVTradeMentView.Title", 300, 100);
    const COLORREF self = QV_GetSysColor("SelfSymValue", 0xF4E202);
    // Member, other stock, member again: the middle case shows that the flag is dropped with the
    // symbol, and the last that it comes back.
    const struct {
        CSymbolInfo symbol;
        const char* name;
        bool selfSelected;
    } cases[] = {{kStock, "股票一", true}, {CSymbolInfo(kMarket, "600002"), "股票二", false}, {kStock, "股票一", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol.symbol_id);
        panel.ChangeSymbol(nullptr, c.symbol);
        // Looked up again for each symbol, so the test doesn't depend on the panel keeping its
        // title object.
        auto* title = dynamic_cast<CQVSymbolTitleTdObj*>(panel.Objects().front().get());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->SelfSelected(), c.selfSelected);
        EXPECT_EQ(title->NameColour(), c.selfSelected ? self : title->IdColour());
        // The name must be there before the panel paints, or there would be no name pixels to
        // find.
        ASSERT_TRUE(PumpUntil([&] { return title->Name() == c.name; })) << title->Name();
        // The name's pixels carry its colour; the code's never do.
        panel.UpdateWindow();
        driver_.RunUntilIdle();
        const RECT r = title->GetRect();
        CDC* dc = panel.GetMemDC();
        // Set by the first pixel in the title's rectangle that has exactly the self-selected
        // colour; both loops then stop.
        bool nameInSelfColour = false;
        for (int y = r.top; y < r.bottom && !nameInSelfColour; ++y)
            for (int x = r.left; x < r.right && !nameInSelfColour; ++x)
                nameInSelfColour = dc->GetPixel(x, y) == self;
        // Checked both ways: the colour must appear for a member and be absent for 600002, whose
        // title is painted over the member's.
        EXPECT_EQ(nameInSelfColour, c.selfSelected);
    }
}

}  // namespace
}  // namespace tapetest

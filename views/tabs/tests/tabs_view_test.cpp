// The tabbed page view over real markets and block tables: its tabs from the settings, the popup
// menus, the parameters that select tabs, the bottom strip and the scroll bars it lends, and the
// child's lifetime.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <memory>

#include "views/tabs/tests/tabs_fixture.h"

namespace tabstest {
namespace {

using SectionParam = TQVParam<CSectionInfo, QVPT_SECTION>;
using BlockParam = TQVParam<CBlockInfo, QVPT_BLOCK>;
using GroupParam = TQVParam<std::string, QVPT_GROUP>;

// Gives one "id:text" entry per tab in strip order, with "^" after a tab that opens a menu. The
// ids start at 1 while indexes start at 0, so "2:甲" is the tab at index 1.
std::vector<std::string> TabTexts(CQVTabs* tabs) {
    std::vector<std::string> out;
    for (int i = 0; i < tabs->TabPanel()->GetButtonCount(); ++i) {
        UINT id = 0;
        std::string text;
        tabs->TabPanel()->GetButtonInfo(i, id, text);
        out.push_back(std::to_string(id) + ":" + text + (tabs->TabPanel()->IsPopupButton(i) ? "^" : ""));
    }
    return out;
}

// Converts the window's screen rectangle to the client coordinates of the parent, in which the
// container reports its own layout.
CRect WindowIn(CWnd* parent, CWnd* wnd) {
    CRect r;
    wnd->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
}

// This page has no caption because it does not make one tab of its own: it yields a tab for each
// block type, labelled with the type.
const PageKey kBlocks{"Block", "", "CParamView", 0, {}};
// Type 0 is not written to the store, so each of these two keys holds just the Service of one
// market.
const PageKey kMarkets{"Service", "市场", "CParamView", 0, {{0, kShanghai}, {0, kShenzhen}}};

TEST_F(TabsTest, PagesOfTheSettingsMakeTheTabsAndTheDefaultPage) {
    std::vector<std::string> types;
    // The expected tabs are built from this list, so the test does not depend on the order in
    // which the data layer returns the types.
    ASSERT_EQ(DMS_GetBlockType(types), DM_OK);
    ASSERT_EQ(types.size(), 3u) << "the fixture's three block types";
    struct Case {
        const char* name;
        std::vector<PageKey> pages;
        std::vector<std::string> tabs;  // "id:text", "^" for a popup tab
        int selected;
        std::string caption;
        std::string child;  // class of the child, empty for none
    };
    // Both pages are marked as default. In the second case they end up at index 0 and index 4, and
    // index 4 has to win, with its caption and its child class.
    const PageKey a{"SymbolGroup", "甲", "CParamView", 1, {{QVPT_SECTION, kShanghai, 7}}};
    const PageKey b{"SymbolGroup", "乙", "CQVBaseView", 1, {}};
    // In the third case the Section page is a default page as well, yet it gets no tab and uses up
    // no id, so the market tab is number 1. In the last case the tab stays selected and the
    // caption is set even though the child could not be made.
    const std::vector<Case> cases = {
        {"three block types, three popup tabs on one page", {kBlocks},
         {"1:" + types[0] + "^", "2:" + types[1] + "^", "3:" + types[2] + "^"}, -1, "", ""},
        {"the last default page wins", {a, kBlocks, b},
         {"1:甲", "2:" + types[0] + "^", "3:" + types[1] + "^", "4:" + types[2] + "^", "5:乙"}, 4, "乙", "CQVBaseView"},
        {"pages of other types make no tab", {{"Section", "丙", "CParamView", 1, {}}, kMarkets, a},
         {"1:市场^", "2:甲"}, 1, "甲", "CParamView"},
        {"a class the manager cannot make leaves no child", {{"SymbolGroup", "坏", "CBrokenView", 1, {}}},
         {"1:坏"}, 0, "坏", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings of the previous case go first; otherwise its pages would still be stored
        // under the same class.
        ResetSettings();
        WriteView("CQVTabs", c.pages);
        CQVTabs* tabs = Make();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(TabTexts(tabs), c.tabs);
        EXPECT_EQ(tabs->TabPanel()->GetSelectedIndex(), c.selected);
        EXPECT_EQ(tabs->GetCaption(), c.caption);
        auto* child = dynamic_cast<CQVBaseView*>(tabs->ChildView());
        EXPECT_EQ(child ? child->GetClassName() : "", c.child);
        // Every tab of one page holds that page's key.
        std::vector<int> ids;
        // Counts one command per tab, not per page: the single block page of the first case has to
        // give three.
        tabs->PageCommands().GetCmdIdVec(ids);
        EXPECT_EQ(ids.size(), c.tabs.size());
        tabs->DestroyWindow();
        // The idle run lets the destruction finish before the manager's list of living views is
        // read.
        driver_.RunUntilIdle();
        EXPECT_TRUE(man_.Live().empty()) << "the child goes with the container";
    }
}

TEST_F(TabsTest, TheDefaultPageHandsItsParametersToTheChild) {
    // The middle key has a Service but no Type and must be passed over, so two of the three keys
    // arrive, in the order of the settings and together in one set.
    WriteView("CQVTabs", {{"SymbolGroup", "上证A股", "CParamView", 1,
                           {{QVPT_SECTION, kShanghai, 7}, {0, kShanghai}, {QVPT_BLOCK, -1, -1, "行业", "B02"}}}});
    CQVTabs* tabs = Make();
    CParamView* child = Child(tabs);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->sets.size(), 1u);
    EXPECT_EQ(Describe(child->sets[0]), "S:1B/7/上证A股 B:行业/B02") << "kinds other than 3 and 4 skipped";
    // For its own page the container is the sender. When it passes on a set from outside, the
    // original sender is kept, as a later test checks.
    EXPECT_EQ(child->senders[0], tabs);
    EXPECT_EQ(child->captions[0], "上证A股") << "the child's caption is set before the parameters";
    EXPECT_EQ(tabs->GetCaption(), "上证A股");
    EXPECT_EQ(WindowIn(tabs, child), tabs->ChildRect());

    // The manager's description after creation keeps the page's caption unless it names one.
    tagViewInfo info;
    info.strLayoutName = "系统盘中选股";
    tabs->InitialViewInfo(info);
    EXPECT_EQ(tabs->GetCaption(), "上证A股");
    EXPECT_EQ(tabs->GetViewInfo().strLayoutName, "系统盘中选股");
    // Once the description names a caption, it replaces the one that came from the page.
    info.strCaption = "别的";
    tabs->InitialViewInfo(info);
    EXPECT_EQ(tabs->GetCaption(), "别的");
}

TEST_F(TabsTest, WithoutSettingsThereAreNoTabsAndTheBuiltInSkins) {
    // WriteView is not called here, so the store has no PageView key at all, not merely an empty
    // list of pages.
    CQVTabs* tabs = Make();
    EXPECT_EQ(tabs->TabPanel()->GetButtonCount(), 0);
    EXPECT_EQ(tabs->ChildView(), nullptr);
    EXPECT_EQ(tabs->HScrollBar()->GetCtrlBreadth(), 22) << "built-in skin of 20-pixel cells and the frame";
    EXPECT_EQ(tabs->VScrollBar()->GetCtrlBreadth(), 14);
}

TEST_F(TabsTest, SkinFilesComeFromSysAndOtherPathsAreRefused) {
    // A 10 x 10-cell skin under Sys/res, and the same file named from outside Sys.
    std::string bmp;
    {
        // A row of 24-bit pixels is padded to a multiple of four bytes: 50 * 3 = 150 becomes 152,
        // which makes 152 * 40 = 6080 bytes of pixels.
        const int w = 50, h = 40, row = (w * 3 + 3) & ~3;
        bmp = "BM";
        // The fields of a bitmap header are little-endian, so the lowest byte is appended first
        // whatever the byte order of the machine.
        auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i)); };
        auto put16 = [&](uint16_t v) { bmp += static_cast<char>(v); bmp += static_cast<char>(v >> 8); };
        // File size, reserved field and offset of the pixels; 54 is the 14-byte file header plus
        // the 40-byte info header that follows.
        put32(54 + row * h); put32(0); put32(54);
        put32(40); put32(w); put32(h); put16(1); put16(24); put32(0); put32(row * h); put32(2835); put32(2835);
        put32(0); put32(0);
        bmp += std::string(static_cast<size_t>(row * h), '\x40');
    }
    // The same bytes are stored inside and outside Sys, so when the outside name gives the
    // built-in breadth, the path is the reason and not the picture.
    tree_.write(tree_.sys("res/bar.bmp"), bmp);
    tree_.write(tree_.path("bar.bmp"), bmp);
    // The refusals the library's log holds.
    auto refusals = [&] {
        int n = 0;
        std::error_code ec;
        // With the error code, a missing Log directory gives an empty range instead of an
        // exception, so the count is then 0.
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree_.path("Log"), ec)) {
            if (e.path().filename().string().rfind("QVTABS", 0) != 0)
                continue;
            std::istringstream in(qvtest::ReadFile(e.path().string()));
            for (std::string line; std::getline(in, line);)
                n += line.find("is not a plain path below Sys") != std::string::npos;
        }
        return n;
    };
    struct Case {
        const char* file;
        int breadth;
        int logged;  // refusal lines added
    };
    // A cell of 10 pixels plus the same 2 pixels of frame as the built-in skin gives 12, and 22
    // means that the built-in skin was kept. The missing file has an acceptable path, so it falls
    // back to 22 without a refusal line.
    const Case cases[] = {{"res\\bar.bmp", 12, 0}, {"res/bar.bmp", 12, 0}, {"..\\bar.bmp", 22, 1},
                          {"/etc/hosts", 22, 1}, {"res\\missing.bmp", 22, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The log keeps growing over the cases, so the difference is compared and not the total.
        const int before = refusals();
        ResetSettings();
        CQVAttrTreeNode* view = WriteView("CQVTabs", {});
        // The bar's key is added to the view node that WriteView returned, before Make, because
        // the skin is chosen while the container is set up.
        QVS_SetStringAttr(QVS_CreateKey(view, "HScroll"), "BitmapFile", c.file);
        CQVTabs* tabs = Make();
        EXPECT_EQ(tabs->HScrollBar()->GetCtrlBreadth(), c.breadth);
        EXPECT_EQ(refusals() - before, c.logged);
        tabs->DestroyWindow();
        driver_.RunUntilIdle();
    }
}

TEST_F(TabsTest, ASuffixedClassNameReadsItsOwnKey) {
    // The captions differ between the two keys, so the tabs show which one was read; falling back
    // to the plain class name would give "1:一".
    WriteView("CQVTabs", {{"SymbolGroup", "一", "CParamView", 1, {}}});
    WriteView("CQVTabs.Mine", {{"SymbolGroup", "二", "CParamView", 0, {}}, {"SymbolGroup", "三", "", 0, {}}});
    CQVTabs* tabs = Make("CQVTabs.Mine");
    EXPECT_EQ(tabs->GetClassName(), "CQVTabs.Mine");
    EXPECT_EQ(TabTexts(tabs), (std::vector<std::string>{"1:二", "2:三"}));
    // This view never gets a window, so it is deleted through the pointer and not by destroying a
    // window.
    std::unique_ptr<CQVBaseView> plain(GetBaseViewPointer("CQVTab"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dynamic_cast<CQVTabs*>(plain.get()), nullptr) << "a shorter name is a plain view";
}

TEST_F(TabsTest, APageWithoutAClassKeepsTheChildAndChangesTheCaption) {
    WriteView("CQVTabs", {{"SymbolGroup", "一", "CParamView", 1, {}},
                          {"SymbolGroup", "二", "", 0, {{QVPT_BLOCK, -1, -1, "行业", "B01"}}}});
    CQVTabs* tabs = Make();
    CParamView* child = Child(tabs);
    ASSERT_NE(child, nullptr);
    ClickTab(tabs, 1);
    EXPECT_EQ(tabs->ChildView(), child);
    EXPECT_EQ(tabs->GetCaption(), "二");
    // The single set comes from the click. The default page has no parameter keys and sent nothing
    // when it opened.
    ASSERT_EQ(child->sets.size(), 1u) << "the parameters still reach the child";
    EXPECT_EQ(Describe(child->sets[0]), "B:行业/B01");
}

TEST_F(TabsTest, BlockMenusRunInColumnsOfTwentyAndTheSameItemTwiceSendsNothing) {
    WriteView("CQVTabs", {kBlocks});
    CQVTabs* tabs = Make();
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    // The block page is the only page, so the position of a type in the list is also the index of
    // its tab.
    const int industry = static_cast<int>(std::find(types.begin(), types.end(), "行业") - types.begin());
    std::vector<std::string> shown;
    OpenPopup(tabs, industry, 1, &shown);  // the second item, B02
    ASSERT_EQ(shown.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        char want[32];
        // Menu ids start at 1001. A new column begins at positions 20 and 40, that is at ids 1021
        // and 1041, which leaves five items in the third. The exact comparison also shows that
        // nothing is checked before a first choice.
        std::snprintf(want, sizeof want, "%d B%02d%s", 1001 + i, i + 1, i == 20 || i == 40 ? " column" : "");
        EXPECT_EQ(shown[static_cast<size_t>(i)], want);
    }
    CParamView* child = Child(tabs);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->sets.size(), 1u);
    EXPECT_EQ(Describe(child->sets[0]), "B:行业/B02");
    EXPECT_EQ(child->captions[0], "B02");
    EXPECT_EQ(tabs->GetCaption(), "B02");
    EXPECT_EQ(tabs->TabPanel()->GetSelectedIndex(), industry);
    EXPECT_EQ(tabs->PopupCommands().GetCmd(1002)->GetType(), CQVTabs::kBlockCmd);

    // OpenPopup appends to the list, so the lines of the first menu have to go before the second
    // is recorded.
    shown.clear();
    OpenPopup(tabs, industry, 1, &shown, "tabs_block_menu.png");
    ASSERT_EQ(shown.size(), 45u);
    EXPECT_EQ(shown[1], "1002 B02 checked") << "the shown block is checked";
    // The choice moves the check mark to one item and must not leave a second one behind.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& s) { return s.find("checked") != std::string::npos; }), 1);
    EXPECT_EQ(child->sets.size(), 1u) << "the same block again sends nothing";

    // Cancelling must leave the set count and the caption as the last real choice left them.
    OpenPopup(tabs, industry, -1);  // cancelled
    EXPECT_EQ(child->sets.size(), 1u);
    EXPECT_EQ(tabs->GetCaption(), "B02");
}

// A block type without blocks says so in its menu instead of opening an empty sliver.
TEST_F(TabsTest, ABlockTypeWithoutBlocksSaysSoInItsMenu) {
    WriteView("CQVTabs", {kBlocks});
    CQVTabs* tabs = Make();
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    const auto sector = std::find(types.begin(), types.end(), "自选板块");
    ASSERT_NE(sector, types.end());
    // The list starts with an entry, so the check below also shows that the call empties what it
    // is given.
    std::vector<std::string> names{"stale"};
    DMS_GetBlockName("自选板块", names);
    ASSERT_TRUE(names.empty()) << "the fixture's user sectors are empty";
    std::vector<std::string> shown;
    // The menu holds a single line with id 0, outside the range of block commands that starts at
    // 1001. The run cancels it, so no child may appear.
    OpenPopup(tabs, static_cast<int>(sector - types.begin()), -1, &shown, "tabs_empty_block_menu.png");
    EXPECT_EQ(shown, std::vector<std::string>{"0 没有自选板块"});
    EXPECT_EQ(tabs->ChildView(), nullptr);
}

TEST_F(TabsTest, MarketMenusListTheSectionsOfEachMarketInTurn) {
    WriteView("CQVTabs", {kMarkets});
    CQVTabs* tabs = Make();
    std::vector<std::string> shown;
    // The ids run on from one market to the next: two sections of Shanghai take 1001 and 1002, so
    // position 3 is id 1004, the second section of Shenzhen.
    OpenPopup(tabs, 0, 3, &shown);  // 创业板, the fourth item
    EXPECT_EQ(shown, (std::vector<std::string>{"1001 上证A股", "1002 上证指数", "1003 深圳A股", "1004 创业板"}));
    CParamView* child = Child(tabs);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->sets.size(), 1u);
    EXPECT_EQ(Describe(child->sets[0]), "S:1A/48/创业板");
    EXPECT_EQ(tabs->GetCaption(), "创业板");
}

TEST_F(TabsTest, APopupPageWithoutAClassChangesNothing) {
    // The page has a menu but no class name, and no earlier page has made a child, so a choice has
    // nowhere to go. It still moves the selection to the tab.
    WriteView("CQVTabs", {{"Service", "市场", "", 0, {{0, kShanghai}}}});
    CQVTabs* tabs = Make();
    OpenPopup(tabs, 0, 0);
    EXPECT_EQ(tabs->ChildView(), nullptr);
    EXPECT_EQ(tabs->GetCaption(), "");
    EXPECT_EQ(tabs->TabPanel()->GetSelectedIndex(), 0) << "the tab is still selected";
}

TEST_F(TabsTest, ParametersAddressedToTheContainerSelectTheFittingTab) {
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    // The market page comes first and takes index 0, so a block type's tab lies one place after
    // its position in this list.
    const int self = static_cast<int>(std::find(types.begin(), types.end(), "自选股") - types.begin());
    const int industry = static_cast<int>(std::find(types.begin(), types.end(), "行业") - types.begin());
    // Tabs: 1 市场, 2-4 the block types, 5 甲 (default), 6 乙.
    WriteView("CQVTabs", {kMarkets, kBlocks, {"SymbolGroup", "甲", "CParamView", 1, {}},
                          {"SymbolGroup", "乙", "CParamView", 0, {}}});
    struct Case {
        const char* name;
        std::string before;  // the container's caption first
        CQVParam* param;
        bool sent;           // the child gets the set
        int selected;        // tab index after, -1 unchanged
        std::string caption;
    };
    // The caption stands for what is shown now, and the cases turn on it. A block or section whose
    // name equals the caption is ignored, except a block of the user's own type, which is sent
    // again. The section of service 0x30 matches neither market of the market page, so no tab fits
    // it.
    const Case cases[] = {
        {"the user's block shown already is sent again", "我的股票", new BlockParam({"自选股", "我的股票"}), true,
         1 + self, "我的股票"},
        {"another block type with the shown name does nothing", "B03", new BlockParam({"行业", "B03"}), false, -1,
         "B03"},
        {"another block of a type selects its tab", "甲", new BlockParam({"行业", "B03"}), true, 1 + industry, "B03"},
        {"a section selects the market page", "甲", new SectionParam({kShenzhen, 48, "创业板"}), true, 0, "创业板"},
        {"the section shown already does nothing", "创业板", new SectionParam({kShenzhen, 48, "创业板"}), false, -1,
         "创业板"},
        {"a section of a market without a page does nothing", "甲", new SectionParam({0x30, 1, "其他"}), false, -1,
         "甲"},
        {"a symbol group selects its plain tab", "甲", new GroupParam("乙"), true, 5, "乙"},
        {"an unknown type does nothing", "甲", new TQVParam<std::string, QVPT_URL>("http://x"), false, -1, "甲"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh container, whose default page at index 4 is selected, so no case
        // builds on the selection left by another.
        CQVTabs* tabs = Make();
        CParamView* child = Child(tabs);
        ASSERT_NE(child, nullptr);
        // Sets up the shown item directly, without going through a menu first.
        tabs->SetCaption(c.before);
        const int before = tabs->TabPanel()->GetSelectedIndex();
        CQVParamSet set;
        set.Add(c.param);
        // The count is taken after the container has opened its default page, so anything that
        // opening may have sent is not mistaken for the set of this case.
        const size_t sets = child->sets.size();
        CQVBaseView sender;
        tabs->ChangeParam(&sender, set);
        driver_.RunUntilIdle();
        // Selecting another tab may put a new child in place, so the pointer from before the call
        // is not used again.
        child = Child(tabs);
        ASSERT_NE(child, nullptr);
        // A set counts as sent only when it arrived with the outside sender, which shows that the
        // container passes the sender on and does not put itself there.
        const bool sent = child->sets.size() > sets && child->senders.back() == &sender;
        EXPECT_EQ(sent, c.sent);
        if (sent) {
            EXPECT_EQ(Describe(child->sets.back()), Describe(set)) << "the set the container was given";
        }
        EXPECT_EQ(tabs->TabPanel()->GetSelectedIndex(), c.selected < 0 ? before : c.selected);
        EXPECT_EQ(tabs->GetCaption(), c.caption);
        if (c.param->GetType() == QVPT_SECTION && c.sent) {
            EXPECT_EQ(tabs->GetViewInfo().byReserved, 48) << "the section id kept in the view information";
        }
        tabs->DestroyWindow();
        driver_.RunUntilIdle();
    }
}

TEST_F(TabsTest, TheBottomStripAndTheBarsTheChildBorrows) {
    WriteView("CQVTabs", {{"SymbolGroup", "甲", "CParamView", 1, {}}}, 22, 14);
    CQVTabs* tabs = Make("CQVTabs", 600, 400);
    // The top edge is read from the container and not fixed as a number, since its caption area
    // decides it; the other edges follow from 600 x 400.
    const int top = tabs->GetClientRectangle().top;
    // The strip starts at 400 - 22 = 378 and the vertical bar at 600 - 14 = 586. The corner
    // between the two bars belongs to neither.
    EXPECT_EQ(WindowIn(tabs, tabs->TabPanel()), CRect(0, 378, 400, 400));
    EXPECT_EQ(WindowIn(tabs, tabs->HScrollBar()), CRect(400, 378, 586, 400));
    EXPECT_EQ(WindowIn(tabs, tabs->VScrollBar()), CRect(586, top, 600, 378));
    EXPECT_EQ(tabs->ChildRect(), CRect(0, top, 586, 378));
    EXPECT_EQ(tabs->LowerCorner(), CRect(586, 378, 600, 400));
    CParamView* child = Child(tabs);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(WindowIn(tabs, child), tabs->ChildRect());

    EXPECT_EQ(tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_VERT, 0), 0) << "a null request";
    tagSScrollBarCtrlStr request;
    // The message's wparam picks the bar and the answer comes back in the request, so the same
    // structure can serve for both bars in turn.
    request.nOp = SSBC_GETBAR;
    tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_VERT, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(request.pScrollBar, tabs->VScrollBar());
    tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_HORZ, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(request.pScrollBar, tabs->HScrollBar());
    request.nOp = SSBC_INFOCHANGE;
    // Starts from a nonzero value so that the 0 checked below must have been written by the
    // container.
    request.p = 7;
    EXPECT_EQ(tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_HORZ, reinterpret_cast<LPARAM>(&request)), 0);
    EXPECT_EQ(request.p, 0);

    request.nOp = SSBC_SHOWBAR;
    // For this operation the field p carries the show command, SW_HIDE here and SW_SHOW further
    // down.
    request.p = SW_HIDE;
    tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_HORZ, reinterpret_cast<LPARAM>(&request));
    EXPECT_FALSE(tabs->HScrollBar()->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(WindowIn(tabs, tabs->TabPanel()), CRect(0, 378, 600, 400)) << "the tabs widen";
    // With both bars hidden the child gains the 14 pixels on the right, while its bottom stays at
    // 378 because the tabs still take the strip.
    tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_VERT, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(tabs->ChildRect(), CRect(0, top, 600, 378));
    EXPECT_EQ(WindowIn(tabs, child), tabs->ChildRect()) << "the child follows";
    // Showing both bars again has to bring back the first layout, not just make the bars visible.
    request.p = SW_SHOW;
    tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_HORZ, reinterpret_cast<LPARAM>(&request));
    tabs->SendMessage(SWRM_SCROLLBARCTRL, SB_VERT, reinterpret_cast<LPARAM>(&request));
    EXPECT_EQ(WindowIn(tabs, tabs->HScrollBar()), CRect(400, 378, 586, 400));

    // A click on the vertical bar's first arrow reaches the child with the bar's handle.
    const CRect bar = WindowIn(tabs, tabs->VScrollBar());
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMax = 100;
    info.nPage = 10;
    // The position lies inside the range of 0 to 100, so a step up has somewhere to go, and y = 4
    // falls within the arrow at the top of the bar.
    info.nPos = 50;
    tabs->VScrollBar()->SetScrollInfo(&info);
    driver_.Click(tabs->VScrollBar()->GetSafeHwnd(), CPoint(bar.Width() / 2, 4));
    driver_.RunUntilIdle();
    // Stops the test here when nothing arrived, as the lines below read the first element.
    ASSERT_FALSE(child->scrolls.empty());
    EXPECT_EQ(child->scrolls[0].message, static_cast<UINT>(WM_VSCROLL));
    EXPECT_EQ(LOWORD(child->scrolls[0].wparam), static_cast<WORD>(SB_LINEUP));
    // The handle tells the child which bar was used, since the bar is a window of the container
    // and not of the child.
    EXPECT_EQ(child->scrolls[0].lparam, reinterpret_cast<LPARAM>(tabs->VScrollBar()->GetSafeHwnd()));
}

TEST_F(TabsTest, SymbolsShowingAndDestructionReachTheChild) {
    WriteView("CQVTabs", {{"SymbolGroup", "甲", "CParamView", 1, {}}});
    CQVTabs* tabs = Make();
    CParamView* child = Child(tabs);
    ASSERT_NE(child, nullptr);
    tabs->ChangeSymbol(nullptr, CSymbolInfo(kShanghai, "600001"));
    tabs->ShowView(false);
    tabs->ShowView(true);
    std::vector<std::string> calls;
    // Flattens each recorded call to its name and the one argument that matters, so a single
    // comparison checks which calls arrived, with what, and in which order.
    for (const auto& c : child->calls)
        calls.push_back(c.what + (c.what == "ChangeSymbol" ? ":" + c.symbol : c.what == "ShowView" ? (c.show ? ":1" : ":0") : ""));
    EXPECT_EQ(calls, (std::vector<std::string>{"ChangeSymbol:600001", "ShowView:0", "ShowView:1"}));
    frame_->SetActiveView(tabs);
    EXPECT_EQ(frame_->GetActiveView(), child) << "activating the container activates its page";
    // One living view before the container goes makes the empty list afterwards meaningful: the
    // child was known to the manager and left it.
    ASSERT_EQ(man_.Live().size(), 1u);
    tabs->DestroyWindow();
    driver_.RunUntilIdle();
    EXPECT_TRUE(man_.Live().empty()) << "the child is destroyed through the manager";
}

}  // namespace
}  // namespace tabstest

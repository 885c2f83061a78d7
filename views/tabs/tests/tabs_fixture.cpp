/*
 * Builds and takes down the world in which the tests of the tabbed page view run. SetUp writes
 * market files and block tables into a scratch tree, starts the data layer on them, attaches the
 * settings store and opens a frame, and TearDown releases these again. A test fills the store with
 * WriteView before it calls Make, since the tabs already exist when Make returns, and then drives
 * them with ClickTab or OpenPopup. Describe turns the parameters that reached a child into short
 * text for comparison.
 */
#include "views/tabs/tests/tabs_fixture.h"

#include <cstdio>

namespace tabstest {

namespace {

class CHostFrame : public CFrameWnd {};

// The values of a row stand in the order of the fields above them, numbers included as text. The
// names run from B01 to B45, so a menu position maps directly to a name: position 1 is B02.
qvtest::DbfTableRows SystemBlocks() {
    qvtest::DbfTableRows t;
    t.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
    int id = 1;
    for (int i = 1; i <= 45; ++i) {  // 45 blocks of one type: three menu columns
        char name[8];
        std::snprintf(name, sizeof name, "B%02d", i);
        t.rows.push_back({' ', {std::to_string(id++), "行业", name, "1B", "600001"}});
    }
    return t;
}

// An empty name gives a table with its fields but no rows. SetUp uses that for SelfBlock.dbf,
// which leaves one block type without blocks.
qvtest::DbfTableRows UserBlocks(const std::string& name) {
    qvtest::DbfTableRows t;
    t.fields = {{"ID", 'N', 6}, {"BLOCKNAME", 'C', 20}, {"SYMBOL", 'C', 10}, {"SERVICE", 'C', 2}};
    if (!name.empty())
        t.rows.push_back({' ', {"1", name, "600001", "1B"}});
    return t;
}

}  // namespace

std::string Describe(const CQVParam* p) {
    if (!p)
        return "null";
    char head[16];
    switch (p->GetType()) {
        case QVPT_SECTION: {
            const CSectionInfo& s = static_cast<const TQVParam<CSectionInfo, QVPT_SECTION>*>(p)->m_value;
            // Service 0x1A with section 48 gives "S:1A/48/", and the section's name is appended
            // outside the buffer, so a long name is not cut.
            std::snprintf(head, sizeof head, "S:%02X/%d/", s.service_id, s.section_id);
            return head + s.name;
        }
        case QVPT_BLOCK: {
            const CBlockInfo& b = static_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p)->m_value;
            return "B:" + b.GetBlockType() + "/" + b.GetBlockName();
        }
        case QVPT_GROUP:
            return "G:" + static_cast<const TQVParam<std::string, QVPT_GROUP>*>(p)->m_value;
        default:
            return "?";
    }
}

std::string Describe(const CQVParamSet& set) {
    std::string out;
    for (int i = 0; i < set.GetCount(); ++i)
        out += (i ? " " : "") + Describe(set.GetParam(i));
    return out;
}

void TabsTest::SetUp() {
    qvtest::MarketFiles sh = qvtest::TwoPeriodMarket(kShanghai);
    sh.sections = {{7, "上证A股", 2}, {9, "上证指数", 3}};
    // Moves each symbol into one of the two sections listed just above: kind 1 goes to section 9,
    // everything else to section 7. The second market does the same with 48 and 1.
    for (auto& s : sh.symbols)
        s.section = s.kind == 1 ? 9 : 7;
    qvtest::MarketFiles sz = qvtest::TwoPeriodMarket(kShenzhen);
    sz.sections = {{1, "深圳A股", 2}, {48, "创业板", 2}};
    for (auto& s : sz.symbols)
        s.section = s.kind == 1 ? 48 : 1;
    tree_.write_market(sh);
    tree_.write_market(sz);
    tree_.write_qvdm_ini({kShanghai, kShenzhen}, 3);
    QvInitEventQueue();
    QvClearEvents();
    ASSERT_TRUE(DM_bInitialize());
    // The three block tables are on disk before DMS_InitBlock runs. A test that needs other blocks
    // would have to write them before that call too.
    tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(SystemBlocks()));
    tree_.write(tree_.path("DB/SelfSymbol.dbf"), qvtest::DbfBytes(UserBlocks("我的股票")));
    tree_.write(tree_.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(UserBlocks("")));
    DMS_InitBlock();
    QVS_Init(&store_);
    // These names are what a page's ClassName setting refers to. CBrokenView fails in OnCreate,
    // which lets a test see a page whose child cannot be made.
    man_.Add("CParamView", [] { return new CParamView; });
    man_.Add("CBrokenView", [] { return new CBrokenView; });
    frame_ = new CHostFrame;
    ASSERT_TRUE(frame_->Create(nullptr, "tabs", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480)));
    man_.SetFrame(frame_);
}

void TabsTest::TearDown() {
    // Steps left over from a failed test are dropped first, so that the idle run below cannot play
    // them into windows that are closing.
    driver_.ClearScript();
    // The frame is still null when an assertion in SetUp ended it early, because TearDown runs
    // even then.
    if (frame_)
        frame_->DestroyWindow();
    driver_.RunUntilIdle();
    // The store is a member of the fixture, so it is detached before it dies, and after the idle
    // run has handled what the closing windows left behind.
    QVS_Init(nullptr);
    DM_bUninitialize();
}

CQVAttrTreeNode* TabsTest::WriteView(const std::string& cls, const std::vector<PageKey>& pages, int tabHeight,
                                     int vscrollWidth) {
    // The root is reused when it exists, so a test can write several classes side by side by
    // calling this more than once.
    CQVAttrTreeNode* root = QVS_HasRootKey("PageView") ? QVS_GetRootKey("PageView") : QVS_CreateRootKey("PageView");
    CQVAttrTreeNode* view = QVS_CreateKey(root, cls);
    QVS_SetIntAttr(view, "TabHeight", tabHeight);
    QVS_SetIntAttr(view, "VScrollWidth", vscrollWidth);
    CQVAttrTreeNode* list = QVS_CreateKey(view, "Pages");
    int n = 0;
    for (const PageKey& p : pages) {
        CQVAttrTreeNode* page = QVS_CreateKey(list, std::to_string(++n));
        QVS_SetStringAttr(page, "Type", p.type);
        // Unset values are left out of the store, not written as empty text or zero, so the
        // container meets a missing attribute.
        if (!p.caption.empty())
            QVS_SetStringAttr(page, "Caption", p.caption);
        if (!p.className.empty())
            QVS_SetStringAttr(page, "ClassName", p.className);
        if (p.isDefault)
            QVS_SetIntAttr(page, "Default", p.isDefault);
        int k = 0;
        for (const ParamKey& a : p.params) {
            CQVAttrTreeNode* key = QVS_CreateKey(page, "P" + std::to_string(++k));
            if (a.type)
                QVS_SetIntAttr(key, "Type", a.type);
            // Zero is written here, since a negative number is what marks the key as absent; for
            // Type above, zero itself means absent.
            if (a.service >= 0)
                QVS_SetIntAttr(key, "Service", a.service);
            if (a.section >= 0)
                QVS_SetIntAttr(key, "Section", a.section);
            if (!a.blockType.empty())
                QVS_SetStringAttr(key, "BlockType", a.blockType);
            if (!a.blockName.empty())
                QVS_SetStringAttr(key, "BlockName", a.blockName);
        }
    }
    return view;
}

CQVTabs* TabsTest::Make(const std::string& cls, int width, int height) {
    auto* tabs = dynamic_cast<CQVTabs*>(GetBaseViewPointer(cls));
    EXPECT_NE(tabs, nullptr) << cls;
    // An ASSERT cannot be used in a function that returns a value, hence the EXPECT followed by an
    // early return.
    if (!tabs)
        return nullptr;
    // The manager and the frame are set before the window is created, because the child of a
    // default page is expected to exist when this function returns.
    tabs->SetViewMan(&man_);
    tabs->SetFrameWnd(frame_);
    EXPECT_TRUE(tabs->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), frame_, 0xE900));
    driver_.RunUntilIdle();
    return tabs;
}

void TabsTest::ClickTab(CQVTabs* tabs, int index) {
    const CRect r = tabs->TabPanel()->GetButtonRect(index);
    driver_.Click(tabs->TabPanel()->GetSafeHwnd(), CPoint(r.CenterPoint().x, r.CenterPoint().y));
    driver_.RunUntilIdle();
}

void TabsTest::OpenPopup(CQVTabs* tabs, int index, int choose, std::vector<std::string>* shown,
                         const char* png) {
    // The step runs while the menu is open, inside the press further down. The pointers it
    // captures stay valid because this function does not return before the menu has closed.
    driver_.Script([this, choose, shown, png] {
        const std::vector<HMENU> menus = qvp::TrackedPopupMenus();
        ASSERT_EQ(menus.size(), 1u);
        HMENU menu = menus[0];
        if (png)
            qvp::HeadlessDriver::SavePng(qvp::TrackedPopupWindow(), png);
        if (shown) {
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                char text[64] = {};
                GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                std::string line = std::to_string(GetMenuItemID(menu, i)) + " " + text;
                if (state & MF_CHECKED)
                    line += " checked";
                // A proper column item carries both break flags. One flag alone is written as
                // "half-column", so a comparison with "column" fails on it.
                if (state & (MF_MENUBREAK | MF_MENUBARBREAK))
                    line += (state & MF_MENUBREAK) && (state & MF_MENUBARBREAK) ? " column" : " half-column";
                shown->push_back(line);
            }
        }
        if (choose < 0) {
            driver_.Key(VK_ESCAPE);
            return;
        }
        // The first Down highlights the first item, so position 1 takes two presses.
        for (int i = 0; i <= choose; ++i)
            driver_.Key(VK_DOWN);
        driver_.Key(VK_RETURN);
    });
    // The menu opens on the press; the release comes after it closed, so that it cannot choose
    // an item of a menu that had to be moved over the pointer.
    const CRect r = tabs->TabPanel()->GetButtonRect(index);
    driver_.Press(tabs->TabPanel()->GetSafeHwnd(), CPoint(r.CenterPoint().x, r.CenterPoint().y));
    driver_.RunUntilIdle();
    // A step still pending means that no menu took it, which would otherwise pass unnoticed when
    // the caller expects no change.
    EXPECT_EQ(driver_.PendingSteps(), 0u) << "the popup menu did not open";
    driver_.Release(tabs->TabPanel()->GetSafeHwnd(), CPoint(r.CenterPoint().x, r.CenterPoint().y));
    driver_.RunUntilIdle();
    driver_.ClearScript();
}

}  // namespace tabstest

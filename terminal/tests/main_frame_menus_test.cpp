// The settings-built menu bar and tool bar of the main frame over small settings files of the
// test's own, read by the real settings library: items, separators, hidden items, automatic ids
// and their end, market-section and block popups, the cell-type popup, keyboard-wizard entries,
// the messages an executed key posts, the dynamic command ranges, the block popups as they are
// when they open, what the desktop could not open and the tool-bar tips.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/layout/main_tool_bar.h"
#include "feed/dm_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "platform/controls/menu.h"
#include "platform/controls/tooltip.h"
#include "platform/sys/codepage.h"
#include "skin/custom_title.h"
#include "terminal/desktop_open.h"
#include "terminal/tests/frame_fixture.h"
#include "tests/support/modal_watch.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

using frametest::FrameTest;

// The expected texts below show these services in decimal: 0x1A is 26 and 0x1B is 27, so
// "3:26.9.深指" is a section of the Shenzhen market.
constexpr uint8_t kShenzhen = 0x1A;
constexpr uint8_t kShanghai = 0x1B;

// One market of two sections in the test's Sys folder.
qvtest::MarketFiles Market(uint8_t service, const std::string& first, const std::string& second) {
    // Only the sections are replaced; the rest of the market comes from the shared helper. The ids
    // 1 and 9 are not adjacent, so a section's id cannot pass for its position: the second section
    // must come out as 9, not 2.
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.sections = {{1, first, 2}, {9, second, 3}};
    return m;
}

// Each row ties one symbol to a block by TYPE and NAME, and SERVICE holds the market as
// hexadecimal text such as "1A". The field order must match the order of values in the rows the
// caller gives.
qvtest::DbfTableRows SystemBlocks(std::vector<qvtest::DbfRow> rows) {
    qvtest::DbfTableRows layout;
    layout.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
    layout.rows = std::move(rows);
    return layout;
}

// The menu as text: "caption=id" items, "-" separators, "caption{...}" popups, ", " between.
std::string Describe(HMENU menu) {
    // Walks the menu by position and calls itself for each popup, so one string shows nesting,
    // order and ids together. An empty popup reads "caption{}", and an empty or null menu gives no
    // items.
    std::string out;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ", ";
        char text[128] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // A popup has to be recognised before the separator flag is tested. For a popup
        // GetMenuState returns the item count in the high byte, so one of 8 items gives 0x800,
        // which is the value of MF_SEPARATOR.
        if (HMENU sub = GetSubMenu(menu, i))
            out += std::string(text) + "{" + Describe(sub) + "}";
        else if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
            out += "-";
        else
            out += std::string(text) + "=" + std::to_string(GetMenuItemID(menu, i));
    }
    return out;
}

// A parameter as text: "type:value".
std::string Describe(const CQVParam* p) {
    // The type number is printed even when no branch below knows the parameter, which then reads
    // like "1:?". The value is reached by casting to the exact template instance, so both the
    // value type and the type number must match.
    const std::string type = std::to_string(p->GetType()) + ":";
    if (auto* s = dynamic_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(p))
        return type + std::to_string(s->m_value.service_id) + "." + s->m_value.symbol_id;
    // A command symbol holds the same CSymbolInfo as a plain symbol but is a separate instance of
    // the template, so the cast above does not match it. The printed type, 13 instead of 2, tells
    // them apart.
    if (auto* s = dynamic_cast<const TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>*>(p))
        return type + std::to_string(s->m_value.service_id) + "." + s->m_value.symbol_id;
    // Reads service, section and name, as in "3:27.9.沪指". A section the market does not have keeps
    // its numbers and ends with an empty name, as in "3:26.200.".
    if (auto* s = dynamic_cast<const TQVParam<CSectionInfo, QVPT_SECTION>*>(p))
        return type + std::to_string(s->m_value.service_id) + "." + std::to_string(s->m_value.section_id) + "." +
               s->m_value.name;
    if (auto* b = dynamic_cast<const TQVParam<CBlockInfo, QVPT_BLOCK>*>(p))
        return type + b->m_value.GetBlockType() + "/" + b->m_value.GetBlockName();
    // The byte-sized values go through to_string, which prints 68 as "68"; added to the string as
    // they are they would become a character.
    if (auto* c = dynamic_cast<const TQVParam<unsigned char, QVPT_CYCLE>*>(p))
        return type + std::to_string(c->m_value);
    if (auto* c = dynamic_cast<const TQVParam<unsigned char, QVPT_MODE>*>(p))
        return type + std::to_string(c->m_value);
    if (auto* c = dynamic_cast<const TQVParam<unsigned char, QVPT_SERVICE>*>(p))
        return type + std::to_string(c->m_value);
    if (auto* c = dynamic_cast<const TQVParam<unsigned short, QVPT_ITEMNO>*>(p))
        return type + std::to_string(c->m_value);
    if (auto* t = dynamic_cast<const TQVParam<std::string, QVPT_LAYOUT>*>(p))
        return type + t->m_value;
    if (auto* t = dynamic_cast<const TQVParam<std::string, QVPT_URL>*>(p))
        return type + t->m_value;
    if (auto* t = dynamic_cast<const TQVParam<std::string, QVPT_GROUP>*>(p))
        return type + t->m_value;
    if (auto* t = dynamic_cast<const TQVParam<std::string, QVPT_TEXT>*>(p))
        return type + t->m_value;
    return type + "?";
}

std::string Describe(const CQVParamSet& params) {
    // Parameters are joined by single spaces in the order of the set. An empty set gives an empty
    // string, which is why a message without parameters later reads "param[]".
    std::string out;
    for (int i = 0; i < params.GetCount(); ++i)
        out += (i ? " " : "") + Describe(params.GetParam(i));
    return out;
}

// A frame that keeps what the keyboard-wizard entries it is sent hold, before its own handler
// takes them.
class CMenuFrame : public frametest::CTestFrame {
public:
    std::vector<std::string> wizard;
    // The entry is turned to text before the base handler is called, because that handler takes
    // the record and it must not be read afterwards.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // A wparam of 1 withdraws an entry. This branch has to come first, since the one after it
        // accepts whatever wparam is left. A withdrawal is noted without parameters, as "withdrawn
        // 61 乙 ShortCode".
        if (message == QVRWM_CHANGE_KEYWIZZARD && lparam && wparam == 1) {
            auto* entry = reinterpret_cast<tagQVKeyWizzardStr*>(lparam);
            wizard.push_back("withdrawn " + entry->code + " " + entry->name + " " + entry->kind);
        } else if (message == QVRWM_CHANGE_KEYWIZZARD && lparam) {
            auto* entry = reinterpret_cast<tagQVKeyWizzardStr*>(lparam);
            // An added entry lists its messages in the order they will be sent, as in "61 乙
            // ShortCode: layout[7:L1] param[...]". Tests rely on that order to see the layout
            // change before the parameters.
            std::string text = entry->code + " " + entry->name + " " + entry->kind + ":";
            for (const tagQVMessageMapStr& m : entry->messages)
                text += std::string(m.msg == QVRWM_CHANGE_LAYOUT ? " layout[" : m.msg == QVRWM_CHANGE_PARAM ? " param["
                                                                                                              : " ?[") +
                        Describe(m.message.params) + "]";
            wizard.push_back(text);
        }
        return frametest::CTestFrame::WindowProc(message, wparam, lparam);
    }
};

class FrameMenuTest : public FrameTest {
protected:
    // The files are written first, then the base fixture is set up and the market and block data
    // initialised, so that these find this test's menu, markets and blocks. A derived fixture must
    // therefore fill menuXml and toolXml before it calls this.
    void SetUp() override {
        root.tree.write_qvdm_ini({kShenzhen, kShanghai});
        qvtest::MarketFiles shenzhen = Market(kShenzhen, "深A", "深指");
        // The extra ids follow the market's own 1 and 9: 120 more sections run from 10 to 129. An
        // id is one byte, so more than 246 extra sections would wrap past 255 and repeat ids.
        for (size_t i = 0; i < moreSections; ++i) {
            const auto id = static_cast<uint8_t>(10 + i);
            shenzhen.sections.push_back({id, "S" + std::to_string(id), 2});
        }
        root.tree.write_market(shenzhen);
        root.tree.write_market(Market(kShanghai, "沪A", "沪指"));
        // Type 行业 starts with two blocks, one with a Shenzhen symbol and one with a Shanghai
        // symbol. Extra blocks go on from number 3, so the name B400 belongs to the 400th block.
        std::vector<qvtest::DbfRow> blocks = {{' ', {"1", "行业", "银行", "1A", "000001"}},
                                              {' ', {"2", "行业", "钢铁", "1B", "600001"}}};
        for (size_t i = 0; i < moreBlocks; ++i)
            blocks.push_back({' ', {std::to_string(3 + i), "行业", "B" + std::to_string(3 + i), "1A", "000001"}});
        root.tree.write(root.tree.path("DB/Block.dbf"), qvtest::DbfBytes(SystemBlocks(std::move(blocks))));
        root.tree.write(root.tree.path("DB/SelfSymbol.dbf"),
                        qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "自选股", "", ""}}})));
        root.tree.write(root.tree.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable({})));
        // An empty text writes nothing, so the settings already in the tree stay in force. The
        // tests of the shipped menu and tool bar rely on that.
        if (!menuXml.empty())
            root.tree.write(root.tree.sys("MainMenu.xml"), Utf8File(menuXml));
        if (!toolXml.empty())
            root.tree.write(root.tree.sys("ToolBar.xml"), Utf8File(toolXml));
        FrameTest::SetUp();
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        WriteLayouts(frametest::Row("系统分时图", {"CTestRecordView"}) + frametest::Row("L1", {"CTestRecordView"}) +
                         frametest::Row("编辑", {"CTestRecordView", "CTestLineView"}),
                     "");
    }
    // The frame goes down with the base fixture before the market data it shows is released.
    void TearDown() override {
        FrameTest::TearDown();
        DM_bUninitialize();
        // The launcher is global, and one of the fixtures installs a lambda that captures itself.
        // Left in place it would point at a destroyed fixture.
        qvterm::SetDesktopLauncher(nullptr);
    }

    // The settings files are UTF-8 with a byte-order mark, as shipped; the test's texts are the
    // program's GBK.
    static std::string Utf8File(const std::string& xml) {
        // The mark and the XML header are plain bytes and are added after the conversion; only the
        // test's own text is turned from GBK to UTF-8.
        return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + qvp::GbkToUtf8(xml);
    }

    // Makes the frame but builds no menu or tool bar, so a test can still change the settings
    // before it calls BuildMainMenu or BuildToolBars. The derived pointer is returned for its
    // wizard list, while the fixture keeps the same frame in its own member.
    CMenuFrame* MakeMenuFrame() {
        auto* made = new CMenuFrame;
        frame = made;
        if (!frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 900, 560), nullptr,
                           nullptr, 0, &context)) {
            // On failure the fixture's pointer is cleared as well, so nothing later uses a frame
            // without a window. Callers assert on the returned null.
            frame = nullptr;
            return nullptr;
        }
        hwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        driver.RunUntilIdle();
        return made;
    }

    // Null until a menu has been built. The handle is fetched anew each time, because a rebuild
    // may replace the menu.
    HMENU MenuBar() {
        CMenu* menu = frame->GetFrameMenu();
        return menu ? menu->m_hMenu : nullptr;
    }

    // The registered view messages posted to the frame so far, taken off its queue in order:
    // "layout[...]" and "param[...]" with "<frame>" when the frame is the sender. Everything else
    // queued is dispatched meanwhile (a click on the tool bar).
    std::vector<std::string> Posted() {
        // Empties the whole queue, so tests also call it and drop the result just before the
        // action they measure; otherwise messages of the build would be counted.
        std::vector<std::string> out;
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Other messages are dispatched and not skipped, since their handlers may post the
            // very records wanted here. The loop then finds those too, because it ends only when
            // the queue is empty.
            if (m.hwnd != hwnd || (m.message != QVRWM_CHANGE_LAYOUT && m.message != QVRWM_CHANGE_PARAM)) {
                DispatchMessage(&m);
                continue;
            }
            // The lParam carries a record that belongs to the receiver. These messages never reach
            // the frame, so the record is taken over here and freed at the end of each round.
            std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(m.lParam);
            std::string text = m.message == QVRWM_CHANGE_LAYOUT ? "layout[" : "param[";
            text += Describe(record->params) + "]";
            // The sender field is typed as a view although the frame may stand in it. The cast to
            // CWnd first gives the address of that base; the pointers are then just compared, and
            // the sender is not used as a view.
            if (record->sender == reinterpret_cast<CView*>(static_cast<CWnd*>(frame)))
                text += "<frame>";
            out.push_back(text);
        }
        return out;
    }

    // The command is sent, so its handler has finished on return, but what it posted still waits
    // in the queue for Posted.
    void Command(UINT id) { ::SendMessage(hwnd, WM_COMMAND, id, 0); }

    // The tip the frame gives for a tool-bar id.
    std::string Tip(UINT id) {
        NMTTDISPINFO request;
        request.hdr.hwndFrom = nullptr;
        request.hdr.idFrom = id;
        request.hdr.code = TTN_GETDISPINFO;
        ::SendMessage(hwnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&request));
        return request.lpszText ? request.lpszText : "";
    }
    // The same asked in UTF-16; null when the frame left the request unanswered.
    std::optional<std::u16string> WideTip(UINT id) {
        NMTTDISPINFOW request;
        request.hdr.hwndFrom = nullptr;
        request.hdr.idFrom = id;
        request.hdr.code = TTN_GETDISPINFOW;
        // The buffer is filled with question marks so that a missing terminator shows. Without the
        // fill, a stray zero could end the text by luck.
        std::fill(std::begin(request.szText), std::end(request.szText), u'?');
        ::SendMessage(hwnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&request));
        if (!request.lpszText)
            return std::nullopt;
        // The frame must answer inside the request's own buffer. A pointer elsewhere might not
        // stay valid, and the length taken below would not belong to the returned text.
        EXPECT_EQ(request.lpszText, request.szText);
        const char16_t* end = std::find(std::begin(request.szText), std::end(request.szText), u'\0');
        EXPECT_NE(end, std::end(request.szText)) << "no terminator in the request's buffer";
        return std::u16string(request.szText, static_cast<size_t>(end - request.szText));
    }

    // Both texts are read when SetUp runs. A test that sets them in its body has to call TearDown
    // and SetUp again, as gtest has already run SetUp with them empty.
    std::string menuXml;
    std::string toolXml;
    size_t moreSections = 0;  // Shenzhen's sections after its two, ids from 10, named "S<id>"
    size_t moreBlocks = 0;    // type 行业's blocks after its two, named "B3" onwards
};

// ---- the menu bar ------------------------------------------------------------------------------

class FrameSmallMenuTest : public FrameMenuTest {
protected:
    void SetUp() override {
        // Automatic ids run through the items in order, hidden ones included: 甲 takes 7000, 藏
        // 7001, 乙 7002 and 丙 7003. 编辑版面 brings its own id 8001 and uses none up. Service 0x55 has
        // no market in the test tree.
        menuXml = R"(<MainMenu_v1>
  <MenuItem Caption="系统" Popup="1">
    <MenuItem Seperator="1"/>
    <MenuItem Caption="甲"/>
    <MenuItem Seperator="1"/>
    <MenuItem Seperator="1"/>
    <MenuItem Caption="藏" Hide="1"><Param Type="7" PostMessage="1" Layout="系统分时图"/></MenuItem>
    <MenuItem Caption="编辑版面" CmdId="8001"/>
    <MenuItem Caption="乙" ShortCode="61">
      <Param Type="4" BlockType="自选股" BlockName="自选股"/>
      <Param Type="7" PostMessage="1" Layout="L1"/>
      <Param Type="3" Service="0x1B" Section="9"/>
    </MenuItem>
    <MenuItem Caption="藏组" Popup="1" Hide="1"><MenuItem Caption="丙"/></MenuItem>
  </MenuItem>
  <MenuItem Caption="行情" Popup="1">
    <MenuItem Caption="深圳" Type="Service" BeginCmdId="1151">
      <Param Type="7" PostMessage="1" Layout="L1"/>
      <Param Type="1" Service="0x1A"/>
    </MenuItem>
    <MenuItem Caption="无此市场" Type="Service" BeginCmdId="1201"><Param Type="1" Service="0x55"/></MenuItem>
    <MenuItem Caption="上海" Type="Service" BeginCmdId="1251"><Param Type="1" Service="0x1B"/></MenuItem>
    <MenuItem Caption="板块" Type="Block" BeginCmdId="1351"><Param Type="7" PostMessage="1" Layout="L1"/></MenuItem>
  </MenuItem>
  <MenuItem Caption="版面" Popup="1">
    <MenuItem Caption="设置单元格类型" Popup="1"/>
  </MenuItem>
</MainMenu_v1>)";
        // Must follow the menu text, which the base writes to disk, and precede the caption
        // changes, which need the settings loaded.
        FrameMenuTest::SetUp();
        // Only these two views have captions, so the cell-type popup is known.
        for (CQVAttrTreeNode* v = QVS_GetKeyFirstChild(QVS_GetKey("Sys", "ViewInfo")); v; v = QVS_GetKeySibling(v))
            QVS_SetStringAttr(v, "Caption", "");
        QVS_SetStringAttr(QVS_GetKey(QVS_GetKey("Sys", "ViewInfo"), "CTestRecordView"), "Caption", "记录");
        QVS_SetStringAttr(QVS_GetKey(QVS_GetKey("Sys", "ViewInfo"), "CTestLineView"), "Caption", "画线");
    }
};

// Both markets and the blocks appear as popups: a market under its own caption, the blocks under
// the names of their types, so the caption 板块 does not show.
TEST_F(FrameSmallMenuTest, BuildsItemsSeparatorsPopupsAndIdsFromTheSettings) {
    CMenuFrame* f = MakeMenuFrame();
    ASSERT_TRUE(f);
    f->BuildMainMenu();
    ASSERT_TRUE(MenuBar());
    // ViewInfo keys come in key order; find the two captioned ones' ids from their order.
    const std::string menu = Describe(MenuBar());
    // The comparison ends before 版面, because the ids in its cell-type popup depend on the order of
    // the views in the settings. Those entries are checked by caption and the start of their id.
    EXPECT_EQ(menu.substr(0, menu.find("版面{")),
              "系统{-, 甲=7000, -, 编辑版面=8001, 乙=7002}, "
              "行情{深圳{深A=1151, 深指=1152}, 上海{沪A=1251, 沪指=1252}, "
              "行业{银行=1351, 钢铁=1352}, 自选板块{}, 自选股{自选股=1353}}, ")
        << "two separators give one, a separator comes first, hidden items are not shown, a market whose sections "
           "cannot be read is left out, an empty block type keeps its popup";
    EXPECT_NE(menu.find("版面{设置单元格类型{"), std::string::npos) << menu;
    EXPECT_NE(menu.find("记录=80"), std::string::npos) << menu;
    EXPECT_NE(menu.find("画线=80"), std::string::npos) << menu;

    // Hidden items are registered all the same: 7001 (plain) and 7003 (in the hidden popup).
    for (int id : {7000, 7001, 7002, 7003, 8001, 1151, 1252, 1351, 1352})
        EXPECT_TRUE(f->MenuCommands().HasCmd(id)) << id;
    // The market that cannot be read must leave no command behind either, not merely be missing
    // from the picture.
    EXPECT_FALSE(f->MenuCommands().HasCmd(1201)) << "no item for the market without sections";

    // The caption theme holds the menu, and a new build numbers from 7000 again.
    EXPECT_EQ(f->GetCustomTitle()->GetMenu()->m_hMenu, MenuBar());
    f->BuildMainMenu();
    EXPECT_EQ(Describe(MenuBar()), menu);
    // Counting records after the second build catches leftovers: were the first build's records
    // kept, or the numbering carried on, there would be more than the four ids 7000 to 7003.
    std::vector<int> ids;
    f->MenuCommands().GetCmdIdVec(ids);
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int id) { return id >= 7000 && id <= 8000; }), 4);
}

// A rebuild reads the settings again: what changed since the last build shows, though the build
// fills the last one's records anew.
TEST_F(FrameSmallMenuTest, ARebuildShowsWhatChangedInTheSettingsSinceTheLastBuild) {
    CMenuFrame* f = MakeMenuFrame();
    ASSERT_TRUE(f);
    // Finds a direct child by its caption, which the loaded settings keep under "Cap" and not
    // under the XML's "Caption". Gives null when no child has it.
    const auto child = [](CQVAttrTreeNode* key, const std::string& caption) {
        for (CQVAttrTreeNode* k = QVS_GetKeyFirstChild(key); k; k = QVS_GetKeySibling(k))
            if (QVS_GetStringAttr(k, "Cap", "") == caption)
                return k;
        return static_cast<CQVAttrTreeNode*>(nullptr);
    };
    CQVAttrTreeNode* system = child(QVS_GetKey("Sys", "Menu", "MainMenu"), "系统");
    ASSERT_TRUE(system);
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* shown;
    };
    // The changes add up over the rounds. The new item's key sorts behind the hidden popup, whose
    // 丙 already took 7003, so it gets 7004. The view's id is checked by its start only, as it
    // depends on the order of the views.
    const Change changes[] = {
        {"an item's caption", [&] { QVS_SetStringAttr(child(system, "乙"), "Cap", "丁"); }, "丁=7002"},
        {"a new item", [&] { QVS_SetStringAttr(QVS_CreateKey(system, "_MI90"), "Cap", "戊"); }, "戊=7004"},
        {"a view's caption",
         [] {
             QVS_SetStringAttr(QVS_GetKey(QVS_GetKey("Sys", "ViewInfo"), "CTestLineView"), "Caption", "线段");
         },
         "线段=80"},
    };
    // Building before the change as well as after it gives the second build a last reading to
    // compare with and to overwrite, which is the state where an outdated caption could survive.
    for (const Change& c : changes) {
        f->BuildMainMenu();
        c.apply();
        f->BuildMainMenu();
        EXPECT_NE(Describe(MenuBar()).find(c.shown), std::string::npos)
            << c.what << ": " << Describe(MenuBar());
    }
}

// 7001 belongs to the item 藏, which does not show in the menu. Its layout parameter still loads
// 系统分时图, so hiding takes away the menu entry and not the command.
TEST_F(FrameSmallMenuTest, AHiddenItemStillDispatchesItsCommand) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    Command(7001);
    driver.RunUntilIdle();
    EXPECT_EQ(LayoutName(), "系统分时图");
}

// The settings list the block, the layout and the section in that order. The entry puts the layout
// in a message of its own in front, and the other two share one parameter message in their
// original order.
TEST_F(FrameSmallMenuTest, KeyboardWizardEntriesChangeTheLayoutBeforeTheParameters) {
    CMenuFrame* f = MakeMenuFrame();
    ASSERT_TRUE(f);
    f->BuildMainMenu();
    ASSERT_EQ(f->wizard.size(), 1u);
    EXPECT_EQ(f->wizard[0], "61 乙 ShortCode: layout[7:L1] param[4:自选股/自选股 3:27.9.沪指]");
}

TEST_F(FrameSmallMenuTest, ARebuiltMenuKeepsUnchangedKeyboardWizardEntriesAndReplacesChangedOnes) {
    CMenuFrame* f = MakeMenuFrame();
    ASSERT_TRUE(f);
    f->BuildMainMenu();
    const std::string added = "61 乙 ShortCode: layout[7:L1] param[4:自选股/自选股 3:27.9.沪指]";
    f->BuildMainMenu();
    // The list still holds just the entry of the first build: the second one neither withdrew it
    // nor added it again.
    EXPECT_EQ(f->wizard, (std::vector<std::string>{added})) << "an unchanged rebuild leaves the entry as it is";

    // The item with the short code and its layout parameter, as the settings hold them.
    CQVAttrTreeNode* item = nullptr;
    // The items lie one level below the top menus, so the search goes through each top menu's
    // children and stops at the menu that holds the short code.
    for (CQVAttrTreeNode* top = QVS_GetKeyFirstChild(QVS_GetKey("Sys", "Menu", "MainMenu")); top && !item;
         top = QVS_GetKeySibling(top))
        for (CQVAttrTreeNode* k = QVS_GetKeyFirstChild(top); k; k = QVS_GetKeySibling(k))
            if (QVS_GetStringAttr(k, "ShortCode", "") == "61")
                item = k;
    ASSERT_TRUE(item);
    CQVAttrTreeNode *layout = nullptr, *section = nullptr;
    for (CQVAttrTreeNode* k = QVS_GetKeyFirstChild(item); k; k = QVS_GetKeySibling(k)) {
        // In the settings "Ty" is the parameter type: 7 for the layout, 3 for the section. The
        // block parameter of the same item is left alone.
        if (QVS_GetIntAttr(k, "Ty", 0) == 7)
            layout = k;
        if (QVS_GetIntAttr(k, "Ty", 0) == 3)
            section = k;
    }
    ASSERT_TRUE(layout);
    ASSERT_TRUE(section);
    struct Case {
        const char* change;
        CQVAttrTreeNode* key;
        const char* name;
        const char* value;  // a number when null
        int number;
        std::string after;
    };
    // The changes add up, so each expected text also carries those before it. The section case
    // goes from 9 to 1 within service 0x1B, which turns "3:27.9.沪指" into "3:27.1.沪A".
    const Case cases[] = {
        {"caption", item, "Cap", "丁", 0, "61 丁 ShortCode: layout[7:L1] param[4:自选股/自选股 3:27.9.沪指]"},
        {"layout", layout, "Lyt", "系统分时图", 0,
         "61 丁 ShortCode: layout[7:系统分时图] param[4:自选股/自选股 3:27.9.沪指]"},
        {"section", section, "Sec", nullptr, 1,
         "61 丁 ShortCode: layout[7:系统分时图] param[4:自选股/自选股 3:27.1.沪A]"},
        {"short code", item, "ShortCode", "62", 0,
         "62 丁 ShortCode: layout[7:系统分时图] param[4:自选股/自选股 3:27.1.沪A]"},
    };
    std::string before = added;
    for (const Case& c : cases) {
        f->wizard.clear();
        // A null value means that the attribute is a number and is written with the integer
        // setter.
        ASSERT_TRUE(c.value ? QVS_SetStringAttr(c.key, c.name, c.value)
                            : QVS_SetIntAttr(c.key, c.name, c.number))
            << c.change;
        f->BuildMainMenu();
        // The withdrawal must name the entry as it was, not as it is now. From "61 乙 ShortCode:
        // ..." the part before " ShortCode" is kept, which gives "withdrawn 61 乙 ShortCode" even
        // after the caption became 丁.
        const std::string withdrawn = "withdrawn " + before.substr(0, before.find(" ShortCode")) + " ShortCode";
        EXPECT_EQ(f->wizard, (std::vector<std::string>{withdrawn, c.after}))
            << c.change << ": the old entry goes before the new one comes, so the wizard lists it once";
        before = c.after;
    }
}

// A rebuild compares the numbers of the short codes' parameters as well as their texts, also of
// parameters that moved behind or back before the parameters of earlier items, where the last
// readings but one left the same numbers.
TEST_F(FrameSmallMenuTest, ARebuiltMenuReplacesAnEntryWhoseParameterNumberChanged) {
    CMenuFrame* f = MakeMenuFrame();
    ASSERT_TRUE(f);
    // After the market popups, whose parameters come first: two items with short codes, the
    // second with an item number.
    CQVAttrTreeNode* quotes = QVS_GetKeySibling(QVS_GetKeyFirstChild(QVS_GetKey("Sys", "Menu", "MainMenu")));
    ASSERT_TRUE(quotes);
    CQVAttrTreeNode* market = QVS_GetKeyFirstChild(quotes);
    // Makes sure that the first item is the market popup. The last two cases work by switching its
    // type off and on, which would mean nothing on another item.
    ASSERT_EQ(QVS_GetStringAttr(market, "Ty", ""), "Service");
    CQVAttrTreeNode* first = QVS_CreateKey(quotes, "_MI80");
    QVS_SetStringAttr(first, "Cap", "前");
    QVS_SetStringAttr(first, "ShortCode", "60");
    CQVAttrTreeNode* second = QVS_CreateKey(quotes, "_MI81");
    QVS_SetStringAttr(second, "Cap", "后");
    QVS_SetStringAttr(second, "ShortCode", "63");
    CQVAttrTreeNode* number = QVS_CreateKey(second, "_Pm1");
    QVS_SetIntAttr(number, "Ty", QVPT_ITEMNO);
    QVS_SetIntAttr(number, "ItemNo", 5);
    f->BuildMainMenu();
    // The order is that of the menu: 乙 from the first top menu, then the two new items. The item
    // number has type 6, hence "6:5".
    ASSERT_EQ(f->wizard.size(), 3u);
    EXPECT_EQ(f->wizard[2], "63 后 ShortCode: param[6:5]");

    // A change in one entry replaces all three: they are withdrawn in menu order and then added
    // again in the same order. That keeps the wizard's order equal to the menu's.
    const auto replaced = [](const char* firstParams, const char* secondParams) {
        return std::vector<std::string>{"withdrawn 61 乙 ShortCode",
                                        "withdrawn 60 前 ShortCode",
                                        "withdrawn 63 后 ShortCode",
                                        "61 乙 ShortCode: layout[7:L1] param[4:自选股/自选股 3:27.9.沪指]",
                                        std::string("60 前 ShortCode: param[") + firstParams + "]",
                                        std::string("63 后 ShortCode: param[") + secondParams + "]"};
    };
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> wizard;
    };
    // The cases build on each other. Giving the item before a parameter moves the later item's
    // parameter one place on, while its value 7 stays. The case that changes nothing must send no
    // message, or the comparison would be finding differences that are not there.
    const Case cases[] = {
        {"the number", [&] { QVS_SetIntAttr(number, "ItemNo", 7); }, replaced("", "6:7")},
        {"a parameter of the item before",
         [&] {
             CQVAttrTreeNode* added = QVS_CreateKey(first, "_Pm1");
             QVS_SetIntAttr(added, "Ty", QVPT_ITEMNO);
             QVS_SetIntAttr(added, "ItemNo", 2);
         },
         replaced("6:2", "6:7")},
        {"nothing", [] {}, {}},
        {"the market popup reads no parameters, and the number",
         [&] {
             // With its type cleared the popup's parameters are no longer read, so those of the
             // later items move forward. The number changes in the same step, so both the move and
             // the new value must be noticed.
             QVS_SetStringAttr(market, "Ty", "");
             QVS_SetIntAttr(number, "ItemNo", 9);
         },
         replaced("6:2", "6:9")},
        {"the market popup reads its parameters again, and the number as it was",
         [&] {
             QVS_SetStringAttr(market, "Ty", "Service");
             QVS_SetIntAttr(number, "ItemNo", 7);
         },
         replaced("6:2", "6:7")},
    };
    for (const Case& c : cases) {
        f->wizard.clear();
        c.apply();
        f->BuildMainMenu();
        EXPECT_EQ(f->wizard, c.wizard) << c.change;
    }
}

// 1152 is the second Shenzhen section. Its item posts its layout, then an empty parameter message
// because the service parameter yields none, and last the section itself with the frame as sender.
// The Shanghai item has no layout parameter, so its list starts with the empty message.
TEST_F(FrameSmallMenuTest, SectionAndBlockItemsPostTheirKeyThenTheirOwnParameter) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    // Drops what building the menu posted, so that the first comparison holds only what the
    // command caused.
    Posted();
    Command(1152);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]", "param[3:26.9.深指]<frame>"}));
    Command(1252);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"param[]", "param[3:27.9.沪指]<frame>"}));
    Command(1352);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]", "param[4:行业/钢铁]<frame>"}));
    // Ids of the ranges without a record, and a record of another range, do nothing.
    for (UINT id : {1160u, 1400u, 7500u, 8100u, 20500u})
        Command(id);
    EXPECT_TRUE(Posted().empty());
    // The records point into the build's own reading of markets and blocks: a rebuild reads them
    // again into the same room, and the new records point at the new reading.
    frame->BuildMainMenu();
    Posted();
    // The commands run in the opposite order of their ids, and each must still find its own record
    // in the new reading.
    Command(1351);
    Command(1151);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]", "param[4:行业/银行]<frame>", "layout[7:L1]",
                                                  "param[]", "param[3:26.1.深A]<frame>"}));
}

// A block type's popup shows the blocks as they are when it opens, also those made or removed
// since the menu was built; the ids run from the item's first id again, so each block is posted as
// itself, the type after it moves on, and an id left past the blocks does nothing.
TEST_F(FrameSmallMenuTest, ABlockTypesPopupShowsTheBlocksAsTheyAreWhenItOpens) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    // The second top menu, 行情, is tracked by itself, which opens it as a popup without going
    // through the menu bar.
    const HMENU quotes = GetSubMenu(MenuBar(), 1);
    ASSERT_TRUE(quotes);
    // 行情 opened as the bar opens it, Down to its fourth item (自选板块), Right into it: what it
    // shows, then Enter on its first block, or Escape out of both when it has none.
    const auto openOwnBlocks = [&](const char* picture) {
        qvtest::ModalWatch watch(driver, 5000, "行情");
        std::string shown;
        // The first Down selects the first item and the unreadable market is left out, so four
        // presses pass 深圳, 上海 and 行业 and stop on 自选板块.
        for (int i = 0; i < 4; ++i)
            driver.Script([&] { driver.Key(VK_DOWN); });
        driver.Script([&] { driver.Key(VK_RIGHT); });
        driver.Script([&, picture] {
            const std::vector<HMENU> open = qvp::TrackedPopupMenus();
            // With the submenu open two popups are tracked, the inner one last. A different count
            // gives a text that matches none of the expected ones.
            shown = open.size() == 2 ? Describe(open.back()) : "(no submenu)";
            if (picture)
                qvp::HeadlessDriver::SavePng(qvp::TrackedPopupWindow(), picture);
            // An empty popup has nothing for Enter to choose. One Escape closes it and the second,
            // as a step of its own, closes the menu around it; otherwise TrackPopupMenu would not
            // return.
            if (shown.empty()) {
                driver.Key(VK_ESCAPE);
                driver.Script([&] { driver.Key(VK_ESCAPE); });
            } else {
                driver.Key(VK_RETURN);
            }
        });
        // With TPM_RETURNCMD the chosen id is returned and not sent as a command, so it is sent by
        // hand below. Zero means that nothing was chosen.
        const UINT chosen = static_cast<UINT>(TrackPopupMenu(quotes, TPM_RETURNCMD, 10, 30, 0, hwnd, nullptr));
        // Steps still waiting mean that the menu closed before the keys were used up. They are
        // cleared afterwards so that they cannot run in the next menu.
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
        if (chosen)
            Command(chosen);
        return shown;
    };
    EXPECT_EQ(openOwnBlocks(nullptr), "") << "no user block yet";

    ASSERT_EQ(DMS_AddBlock(CBlockInfo("自选板块", "新甲")), DM_OK);
    ASSERT_EQ(DMS_AddBlock(CBlockInfo("自选板块", "新乙")), DM_OK);
    Posted();
    EXPECT_EQ(openOwnBlocks("frame_own_blocks_menu.png"), "新甲=1353, 新乙=1354");
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]", "param[4:自选板块/新甲]<frame>"}));
    // The two new blocks took 1353 and 1354, so 自选股, built as 1353, has moved to 1355. Sending the
    // ids directly shows that the records moved along with the captions.
    Command(1354);
    Command(1355);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]", "param[4:自选板块/新乙]<frame>",
                                                  "layout[7:L1]", "param[]", "param[4:自选股/自选股]<frame>"}));
    EXPECT_NE(Describe(MenuBar()).find("自选股{自选股=1355}"), std::string::npos) << Describe(MenuBar());

    // With one block gone 新乙 takes 1353 and 自选股 moves back to 1354. The command 1355 must then
    // post nothing, though it named a block a moment ago.
    ASSERT_EQ(DMS_DeleteBlock(CBlockInfo("自选板块", "新甲")), DM_OK);
    Posted();
    EXPECT_EQ(openOwnBlocks(nullptr), "新乙=1353");
    Command(1355);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]", "param[4:自选板块/新乙]<frame>"}))
        << "1355 lies past the blocks now";
}

TEST_F(FrameSmallMenuTest, ACellViewTypePutsThatViewIntoTheActiveCellInEditMode) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    frame->LoadLayout("编辑");
    driver.RunUntilIdle();
    // Loading this layout is expected to switch editing on. Without it the cell-type command would
    // be disabled and the rest of the test would say nothing.
    ASSERT_TRUE(Layout().IsEditModel());
    // The id of "画线" in the cell-type popup.
    HMENU layoutMenu = GetSubMenu(MenuBar(), 2);
    HMENU cells = GetSubMenu(layoutMenu, 0);
    // The id is looked up by caption, because cell types are numbered in the order of the views in
    // the settings. It stays 0 if the caption is missing, and the check below then fails.
    UINT lineId = 0;
    for (int i = 0; i < GetMenuItemCount(cells); ++i) {
        char text[64] = {};
        GetMenuString(cells, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (std::string(text) == "画线")
            lineId = GetMenuItemID(cells, i);
    }
    ASSERT_GE(lineId, 8051u);
    EXPECT_TRUE(Ui(lineId).enabled);
    Command(lineId);
    driver.RunUntilIdle();
    EXPECT_NE(Views().find("CTestLineView"), std::string::npos) << Views();
    // 8001 switches the mode, so sending it while editing ends the editing. The layout now shows
    // the line view, yet the command must be disabled again.
    Command(8001);  // editing off
    EXPECT_FALSE(Ui(lineId).enabled) << "cell types only while editing";
}

TEST_F(FrameMenuTest, AutomaticIdsStopAtTheLastIdOfTheMenuRange) {
    std::string items;
    // The range 7000 to 8000 has room for 1001 ids, so 1003 items run two past its end.
    for (int i = 0; i < 1003; ++i)
        items += "<MenuItem Caption=\"i" + std::to_string(i) + "\"/>";
    menuXml = "<MainMenu_v1><MenuItem Caption=\"多\" Popup=\"1\">" + items + "</MenuItem></MainMenu_v1>";
    // gtest has already set the fixture up with an empty menu text. It is taken down and set up
    // again so that the new text reaches the disk and the settings are read from it.
    TearDown();
    SetUp();
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    HMENU popup = GetSubMenu(MenuBar(), 0);
    ASSERT_EQ(GetMenuItemCount(popup), 1001) << "the items after the 1001st are left out";
    EXPECT_EQ(GetMenuItemID(popup, 1000), 8000u);
    EXPECT_TRUE(frame->MenuCommands().HasCmd(8000));
    EXPECT_FALSE(frame->MenuCommands().HasCmd(8001)) << "8001 stays the edit-mode command";
}

TEST_F(FrameMenuTest, MarketAndBlockPopupsStopAtTheEndOfTheirRange) {
    // With the two of its own Shenzhen has 122 sections for the 100 ids from 1151 to 1250. The
    // blocks come to 1000 for the 400 ids from 1351 to 1750.
    moreSections = 120;
    moreBlocks = 998;
    menuXml = R"(<MainMenu_v1><MenuItem Caption="行情" Popup="1">
  <MenuItem Caption="深圳" Type="Service" BeginCmdId="1151"><Param Type="1" Service="0x1A"/></MenuItem>
  <MenuItem Caption="上海" Type="Service" BeginCmdId="1251"><Param Type="1" Service="0x1B"/></MenuItem>
  <MenuItem Caption="板块" Type="Block" BeginCmdId="1351"/>
</MenuItem></MainMenu_v1>)";
    TearDown();
    SetUp();
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    HMENU quotes = GetSubMenu(MenuBar(), 0);
    ASSERT_TRUE(quotes);
    struct Case {
        const char* popup;
        int count;
        UINT first;
        UINT last;
        const char* why;
    };
    const Case cases[] = {
        {"深圳", 100, 1151, 1250, "122 sections: up to the id before the next market's first"},
        {"上海", 2, 1251, 1252, "its own ids, not the sections Shenzhen had past them"},
        {"行业", 400, 1351, 1750, "1000 blocks: up to the end of the block range"},
        {"自选股", 0, 0, 0, "no block id is left for the later types"},
    };
    for (const Case& c : cases) {
        HMENU popup = nullptr;
        // The popup is found by its caption and not by position, so a popup left out would be
        // reported by name.
        for (int i = 0; i < GetMenuItemCount(quotes) && !popup; ++i) {
            char text[64] = {};
            GetMenuString(quotes, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            if (std::string(text) == c.popup)
                popup = GetSubMenu(quotes, i);
        }
        ASSERT_TRUE(popup) << c.popup;
        const int count = GetMenuItemCount(popup);
        EXPECT_EQ(count, c.count) << c.popup << ": " << c.why;
        // The first and last ids are read only when the count is right; after a wrong count they
        // would just add failures that say nothing new.
        if (count > 0 && count == c.count) {
            EXPECT_EQ(GetMenuItemID(popup, 0), c.first) << c.popup;
            EXPECT_EQ(GetMenuItemID(popup, count - 1), c.last) << c.popup;
        }
    }
    for (int id : {1751, 1752, 2301})
        EXPECT_FALSE(frame->MenuCommands().HasCmd(id)) << id << " lies past the block range";
    Posted();
    Command(1250);
    Command(1251);
    Command(1750);
    // 1250 is the 100th section: two of the market's own and 98 extra, the last with id 10 + 97 =
    // 107. 1750 is the 400th block, B400. The block item has no parameters in the settings, so no
    // empty message comes before it.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"param[]", "param[3:26.107.S107]<frame>", "param[]",
                                                  "param[3:27.1.沪A]<frame>", "param[4:行业/B400]<frame>"}));
}

TEST_F(FrameMenuTest, ASeparatorAfterAPopupIsKeptWhateverThePopupHolds) {
    // Eight items: the count of a popup must not read as a separator mark.
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += "<MenuItem Caption=\"i" + std::to_string(i) + "\"/>";
    // The popup stands directly before a separator, which must stay. The two adjacent separators
    // further on must still become one, so the rule against doubles has to work without being
    // fooled by the popup.
    menuXml = "<MainMenu_v1><MenuItem Caption=\"多\" Popup=\"1\"><MenuItem Caption=\"八\" Popup=\"1\">" + eight +
              "</MenuItem><MenuItem Seperator=\"1\"/><MenuItem Caption=\"尾\"/><MenuItem Seperator=\"1\"/>"
              "<MenuItem Seperator=\"1\"/><MenuItem Caption=\"末\"/></MenuItem></MainMenu_v1>";
    TearDown();
    SetUp();
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    EXPECT_EQ(Describe(MenuBar()),
              "多{八{i0=7000, i1=7001, i2=7002, i3=7003, i4=7004, i5=7005, i6=7006, i7=7007}, -, 尾=7008, -, 末=7009}");
}

// ---- executing a settings key ------------------------------------------------------------------

class FrameExecuteTest : public FrameMenuTest {
protected:
    // The keys lie under a root of their own, apart from the loaded settings. The root is created
    // on first use and then shared by the keys of the test.
    CQVAttrTreeNode* Node(const std::string& name) {
        CQVAttrTreeNode* root = QVS_GetRootKey("Test");
        if (!root)
            root = QVS_CreateRootKey("Test");
        return QVS_CreateKey(root, name);
    }
    // Parameters are children named "_Pm" and a number, with their type in "Ty". The caller adds
    // the value attributes on the returned key.
    CQVAttrTreeNode* Param(CQVAttrTreeNode* key, int n, int type) {
        CQVAttrTreeNode* p = QVS_CreateKey(key, "_Pm" + std::to_string(n));
        QVS_SetIntAttr(p, "Ty", type);
        return p;
    }
};

TEST_F(FrameExecuteTest, EachParameterTypeBecomesItsTypedParameter) {
    ASSERT_TRUE(MakeMenuFrame());
    // The messages of one key are joined by "|". A layout parameter posts a layout change only
    // with PMsg set; without it nothing but the empty parameter message is left. Type 1 gives no
    // parameter of its own, and an unknown market or section still keeps its numbers.
    struct Case {
        int type;
        std::vector<std::pair<const char*, std::string>> attrs;  // "#" first: an int
        const char* expected;
    } cases[] = {
        {2, {{"#Sev", "27"}, {"SylID", "600001"}}, "param[2:27.600001]"},
        {3, {{"#Sev", "26"}, {"#Sec", "9"}}, "param[3:26.9.深指]"},
        {3, {{"#Sev", "26"}, {"#Sec", "200"}}, "param[3:26.200.]"},
        {3, {{"#Sev", "99"}, {"#Sec", "1"}}, "param[3:99.1.]"},
        {4, {{"BlkTy", "行业"}, {"BlkName", "银行"}}, "param[4:行业/银行]"},
        {7, {{"#PMsg", "1"}, {"Lyt", "L1"}}, "layout[7:L1]|param[]"},
        {7, {{"Lyt", "L1"}}, "param[]"},
        {8, {{"URL", "https://example.com/a"}}, "param[8:https://example.com/a]"},
        {10, {{"SymGrp", "G"}}, "param[10:G]"},
        {11, {{"#TACle", "68"}}, "param[11:68]"},
        {13, {{"#Sev", "26"}, {"SylID", "000001"}}, "param[13:26.000001]"},
        {112, {{"#Byte", "3"}}, "param[112:3]"},
        {117, {{"String", "文字"}}, "param[117:文字]"},
        {1, {{"#Sev", "26"}}, "param[]"},
    };
    // The counter names both the key and its parameter, so that no case finds attributes left by
    // an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        CQVAttrTreeNode* key = Node("k" + std::to_string(n));
        CQVAttrTreeNode* p = Param(key, n++, c.type);
        for (const auto& [name, value] : c.attrs) {
            // A leading "#" marks an integer attribute and is cut off before the name is used, so
            // "#Sev" writes Sev as a number.
            if (name[0] == '#')
                QVS_SetIntAttr(p, name + 1, std::stoi(value));
            else
                QVS_SetStringAttr(p, name, value);
        }
        Posted();
        frame->ExecuteNode(key);
        std::string got;
        for (const std::string& s : Posted())
            got += (got.empty() ? "" : "|") + s;
        EXPECT_EQ(got, c.expected) << "type " << c.type;
    }
}

TEST_F(FrameExecuteTest, TheLayoutChangeIsPostedBeforeTheParametersWhateverTheirOrder) {
    ASSERT_TRUE(MakeMenuFrame());
    CQVAttrTreeNode* key = Node("order");
    // The group parameter has the lower key number and would come first if the settings' order
    // were followed.
    QVS_SetStringAttr(Param(key, 1, 10), "SymGrp", "G");
    CQVAttrTreeNode* layout = Param(key, 2, 7);
    QVS_SetIntAttr(layout, "PMsg", 1);
    QVS_SetStringAttr(layout, "Lyt", "L1");
    Posted();
    frame->ExecuteNode(key);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[10:G]"}));
}

TEST_F(FrameExecuteTest, SubItemsAskUnderTheToolBarAndTheChosenOneIsExecuted) {
    ASSERT_TRUE(MakeMenuFrame());
    // The popup opens under the tool bar, so the bar has to exist before the key is executed.
    frame->BuildToolBars();
    ASSERT_TRUE(frame->GetMainToolBar());
    CQVAttrTreeNode* key = Node("drop");
    // The first sub-item gets no caption, to show that it is listed as 未知. The popup numbers its
    // entries from 1, so these ids belong to no command range.
    for (int i = 0; i < 2; ++i) {
        CQVAttrTreeNode* item = QVS_CreateKey(key, "_MI" + std::to_string(i));
        if (i == 1)
            QVS_SetStringAttr(item, "Caption", "周线");
        QVS_SetIntAttr(Param(item, 10 + i, 11), "TACle", 68 + i);
    }
    std::vector<std::string> captions;
    // Keys reach the tracked popup through the active window.
    ::SetActiveWindow(hwnd);
    ::SetFocus(hwnd);
    // The steps are queued beforehand, because ExecuteNode does not return while the popup is
    // open. The captions are taken in the first step, when the menu is there to be read.
    driver.Script([&] {
        for (HMENU m : qvp::TrackedPopupMenus())
            captions.push_back(Describe(m));
        driver.Key(VK_DOWN);
    });
    driver.Script([&] { driver.Key(VK_DOWN); });
    driver.Script([&] { driver.Key(VK_RETURN); });
    Posted();
    frame->ExecuteNode(key);
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], "未知=1, 周线=2");
    // Two presses of Down select the second entry, whose cycle is 68 + 1 = 69. The key itself has
    // no parameters, so the sub-item's message is the only one.
    EXPECT_EQ(Posted(), (std::vector<std::string>{"param[11:69]"}));
    EXPECT_EQ(driver.PendingSteps(), 0u);

    // A cancelled popup executes nothing.
    driver.ClearScript();
    // Posted has emptied the queue above, so whatever is found after the Escape would come from
    // the cancelled popup.
    driver.Script([&] { driver.Key(VK_ESCAPE); });
    frame->ExecuteNode(key);
    EXPECT_TRUE(Posted().empty());
}

// ---- menu items that open things -------------------------------------------------------------

class FrameOpenItemTest : public FrameMenuTest {
protected:
    void SetUp() override {
        // The items take the ids 7000 to 7003 in this order. One holds a web address, two hold
        // local targets that must be refused, and the last names a library that does not exist.
        menuXml = R"(<MainMenu_v1><MenuItem Caption="帮助" Popup="1">
  <MenuItem Caption="网页" Type="IE"><Param Type="8" URL="https://example.com/help"/></MenuItem>
  <MenuItem Caption="文件" Type="IE"><Param Type="8" URL="file:///etc/passwd"/></MenuItem>
  <MenuItem Caption="程序" Type="IE"><Param Type="8" URL="/usr/bin/xterm"/></MenuItem>
  <MenuItem Caption="无库" Type="LoadDialog"><Dialog DllName="QVNothing" FunName="Show"/></MenuItem>
</MenuItem></MainMenu_v1>)";
        FrameMenuTest::SetUp();
        // Stands in for the desktop: it notes the address and reports success, so no program is
        // started. It is installed after the base set-up and removed in the base's TearDown.
        qvterm::SetDesktopLauncher([this](const std::string& target, const qvterm::Refusal&) {
            opened.push_back(target);
            return true;
        });
    }
    std::vector<std::string> opened;
};

TEST_F(FrameOpenItemTest, OnlyWebAddressesReachTheDesktop) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    termtest::Answers answers(driver);
    // One answer for each refused address, since a box without an answer would stay open. The
    // missing library must ask nothing, which the count of two boxes confirms.
    answers.Box(IDOK);
    answers.Box(IDOK);
    for (UINT id : {7000u, 7001u, 7002u, 7003u})
        Command(id);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/help"}));
    EXPECT_EQ(answers.boxes.size(), 2u) << "the refused addresses are told";
}

// What the desktop's opener could not open is told in a box, with why: the opener is not there,
// or it found no program for it (status 3), or it failed otherwise; the help file of the caption's
// quick bar the same. What it opened is not told, and it got the address as its one argument. The
// frame never waits for the opener (without a desktop environment it runs the browser in the
// foreground): a failure is told when it comes, and one still running when its time to decide
// is over has taken the address.
TEST_F(FrameOpenItemTest, WhatTheDesktopCouldNotOpenIsToldWithWhy) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    const std::string took = root.tree.path("opener/took");
    const std::string release = root.tree.path("opener/release");
    // Writes a small shell script and makes it executable, so that the real launcher runs a real
    // process with a known exit status.
    const auto opener = [&](const std::string& name, const std::string& body) {
        const std::string path = root.tree.path("opener/" + name);
        root.tree.write(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    // This path is never written, which makes it the opener that is not there.
    const std::string missing = root.tree.path("opener/none");
    const std::string noProgram = opener("no-program", "exit 3");
    const std::string failing = opener("failing", "exit 4");
    const std::string taking = opener("taking", "printf %s \"$1\" > '" + took + "'");
    // Runs until the test releases it (30 s at most), then fails.
    const std::string held = opener("held", "printf %s \"$1\" > '" + took + "'\ni=0\nwhile [ ! -e '" + release +
                                                "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexit 4");
    // The help file has to exist, so that the button gets as far as the opener and the box tells
    // of the opener, not of a missing file.
    qvtest::WriteFile(qvp::OsPath(QV_GetBinPath() + "/" + qvterm::kHelpFileName), "help");
    const UINT quickBar = RegisterWindowMessage("UMESS_WM_QUICKBARNOTIFY");
    const auto menuItem = [&] { Command(7000); };
    const auto helpButton = [&] { ::SendMessage(hwnd, quickBar, 101, 0); };
    const std::string web = "无法打开网页地址：\nhttps://example.com/help\n";
    const std::string help = "无法打开帮助文件帮助文档.CHM：\n";
    // A failure of the opener arrives later through the message loop, so the messages must be
    // pumped while waiting. The condition is asked once more at the end, so a result that comes
    // with the last round still counts.
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        const uint64_t until = qvtest::SteadyMs() + qvtest::Patience(20000);
        while (!done() && qvtest::SteadyMs() < until) {
            driver.RunUntilIdle();
            usleep(5000);
        }
        return done();
    };
    // The held opener is used twice and fails both times. With 60 seconds to decide the failure is
    // told; with 300 ms it counts as having taken the address before it fails, so no box comes.
    const struct {
        const char* what;
        std::function<void()> open;
        std::string opener;
        uint32_t decideMs;
        std::string box;  // empty: none
    } cases[] = {
        {"no opener", menuItem, missing, 5000, web + "找不到打开它的程序 " + missing},
        {"no program for it", menuItem, noProgram, 5000, web + "本机没有能打开它的程序（" + noProgram + " 返回 3）"},
        {"a failing opener", menuItem, failing, 5000, web + "打开它的程序出错（" + failing + " 返回 4）"},
        {"taken", menuItem, taking, 5000, ""},
        {"the help file, no opener", helpButton, missing, 5000, help + "找不到打开它的程序 " + missing},
        {"failing after the frame went on", menuItem, held, 60000, web + "打开它的程序出错（" + held + " 返回 4）"},
        {"failing once its time to decide is over", menuItem, held, 300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(took.c_str());
        ::unlink(release.c_str());
        // A launcher for each case, with its own program and time limit. The files of the previous
        // case are removed first: an old address would pass for a new one, and an old release file
        // would let the held opener go at once.
        qvterm::SetDesktopLauncher(qvterm::ProgramLauncher(c.opener, c.decideMs));
        termtest::Answers answers(driver);
        if (!c.box.empty())
            answers.Box(IDOK);
        c.open();
        if (c.opener == held) {
            // The script waits for the release file, which is not written yet. One running opener
            // right after the command proves that the command returned without waiting for it.
            EXPECT_EQ(qvterm::DesktopOpenersRunning(), 1u) << "the frame waited for the opener";
            EXPECT_TRUE(pumpUntil([&] { return qvtest::ReadFile(took) == "https://example.com/help"; }))
                << "the opener got no address";
            // The release must wait until the time to decide is over. Written earlier, it would
            // let the script fail inside its 300 ms, and the failure would be told after all.
            if (c.box.empty()) {
                EXPECT_TRUE(pumpUntil([] { return qvterm::DesktopOpenersRunning(true) == 0; }));
            }
            qvtest::WriteFile(release, "");
        }
        if (c.box.empty()) {
            EXPECT_TRUE(pumpUntil([] { return qvterm::DesktopOpenersRunning() == 0; })) << "the opener was not reaped";
            EXPECT_TRUE(answers.boxes.empty());
            EXPECT_EQ(qvtest::ReadFile(took), "https://example.com/help") << "the opener got no address";
        } else {
            EXPECT_TRUE(pumpUntil([&] { return !answers.boxes.empty(); })) << "nothing told";
            // Without exactly one box the indexing below would be out of range or would look at
            // the wrong one, so the case ends here.
            if (answers.boxes.size() != 1)
                continue;
            EXPECT_EQ(answers.boxes[0], c.box);
            EXPECT_EQ(answers.captions[0], "提示");
        }
        EXPECT_TRUE(pumpUntil([] { return qvterm::DesktopOpenersRunning() == 0; })) << "the opener was not reaped";
    }
}

TEST(DesktopOpen, WebAddressesAreHttpOrHttpsWithAHost) {
    // The scheme is matched in either case, a host must follow the two slashes, and a space or
    // line break inside the address rules it out. A plain path or another scheme is refused.
    const struct {
        const char* address;
        bool web;
    } cases[] = {
        {"http://example.com", true},   {"HTTPS://example.com/a?b=c", true}, {"https://", false},
        {"https:///etc", false},        {"file:///etc/passwd", false},       {"ftp://example.com", false},
        {"https://a b", false},         {"https://a\nb", false},             {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},      {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvterm::IsWebAddress(c.address), c.web) << c.address;
}

// ---- the tool bar ------------------------------------------------------------------------------

class FrameToolBarTest : public FrameMenuTest {
protected:
    void SetUp() override {
        // The replacement covers the bytes at index 78 and 79 with one GBK character. A plain cut
        // after 79 bytes would keep its first half, so the tip has to end after the 78 letters
        // before it.
        std::string longTip(100, 'x');
        longTip.replace(78, 2, "汉");  // a double-byte character across the 79th byte
        toolXml = R"(<ToolBar_v1><ToolBar Type="Main" Btnw="24" Img="res\toolbar.bmp" Hotimg="res\toolbar_hot.bmp">
  <ToolItem Tip="行情"><Param Type="7" PostMessage="1" Layout="L1"/></ToolItem>
  <ToolItem Tip=")" + longTip + R"("><Param Type="7" PostMessage="1" Layout="系统分时图"/></ToolItem>
  <ToolItem Seperator="1"/>
  <ToolItem Tip="选股" CmdId="1057"/>
  <ToolItem Tip="帮助" Type="IE" ExtFlag="1"><Param Type="8" URL="https://example.com/help/"/></ToolItem>
</ToolBar></ToolBar_v1>)";
        FrameMenuTest::SetUp();
    }
};

// The item with its own id uses up no automatic one, so the button after it gets 20002. Buttons
// that run a key form a check group, where one stays pressed.
TEST_F(FrameToolBarTest, ButtonsTheirCheckGroupExtraButtonAndTips) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildToolBars();
    CSMainToolBar* bar = frame->GetMainToolBar();
    ASSERT_TRUE(bar);
    // The bar fills this array without being told its size, so it must be larger than the four
    // buttons expected. The separator does not appear in the list.
    UINT ids[16] = {};
    const int count = bar->GetAllCommandID(ids);
    EXPECT_EQ(std::vector<UINT>(ids, ids + count), (std::vector<UINT>{20000, 20001, 1057, 20002}));
    EXPECT_TRUE(bar->IsExtraButton(20002));
    EXPECT_TRUE(frame->ToolCommands().HasCmd(1057)) << "its record supplies the tip";
    EXPECT_TRUE(bar->GetButtonStyle(0) & TBBS_CHECKGROUP);
    // The separator counts as a position, so index 3 is the button 1057. TBBS_CHECKGROUP is made
    // of two bits, and having just one of them would not make a check-group button, hence the
    // comparison with the whole value.
    EXPECT_FALSE((bar->GetButtonStyle(3) & TBBS_CHECKGROUP) == TBBS_CHECKGROUP) << "1057 is a push button";

    EXPECT_EQ(Tip(20000), "行情");
    EXPECT_EQ(Tip(1057), "选股");
    const std::string cut = Tip(20001);
    EXPECT_EQ(cut, std::string(78, 'x')) << "at most 79 bytes, never half a character";
    // Asked in UTF-16 the same tips come as characters: the double-byte one now fits.
    const struct {
        UINT id;
        // In UTF-16 the character takes one unit, so 78 letters and 汉 make 79, which with the
        // terminator fill the 80 units of the request's buffer exactly.
        std::u16string tip;
    } wide[] = {{20000, u"行情"}, {1057, u"选股"}, {20001, std::u16string(78, u'x') + u"汉"}};
    for (const auto& c : wide)
        EXPECT_EQ(WideTip(c.id), c.tip) << c.id;
    EXPECT_EQ(WideTip(4242), std::nullopt) << "an id without a tool-bar record";

    // A click that checks the button runs its key; the extra button opens the web dialog.
    Posted();
    // A real click changes the button's state before the command arrives. The command is sent by
    // hand here, so the state is set first.
    bar->SetButtonChecked(20000, TRUE);
    Command(20000);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"layout[7:L1]", "param[]"}));
    bar->SetButtonChecked(20000, FALSE);
    Command(20000);
    EXPECT_TRUE(Posted().empty()) << "a click that unchecks the button does nothing";
}

TEST_F(FrameToolBarTest, ImagesNeedAPositiveButtonWidth) {
    ASSERT_TRUE(MakeMenuFrame());
    // The settings are changed after loading and the bar is built again, so the same bar can be
    // measured first without a width and then with one.
    QVS_SetIntAttr(QVS_GetKey("Sys", "ToolBar", "Main"), "Btnw", 0);
    frame->BuildToolBars();
    ASSERT_TRUE(frame->GetMainToolBar());
    const LRESULT unsized = frame->GetMainToolBar()->SendMessage(TB_GETBUTTONSIZE);
    QVS_SetIntAttr(QVS_GetKey("Sys", "ToolBar", "Main"), "Btnw", 24);
    frame->BuildToolBars();
    const LRESULT sized = frame->GetMainToolBar()->SendMessage(TB_GETBUTTONSIZE);
    // The low word of the size is the button's width: the 24 of the settings and 7 around the
    // image, 31 in all.
    EXPECT_EQ(LOWORD(sized), 24 + 7) << "the strip's buttons";
    EXPECT_NE(sized, unsized);
}

// Two layout buttons and a drop-down of chart cycles between separators, as shipped.
class FrameToolBarDropDownTest : public FrameMenuTest {
protected:
    void SetUp() override {
        toolXml = R"(<ToolBar_v1><ToolBar Type="Main" Btnw="24" Img="res\toolbar.bmp">
  <ToolItem Tip="行情"><Param Type="7" PostMessage="1" Layout="L1"/></ToolItem>
  <ToolItem Tip="分时"><Param Type="7" PostMessage="1" Layout="系统分时图"/></ToolItem>
  <ToolItem Seperator="1"/>
  <ToolItem Tip="周期"><MenuItem Caption="日线"><Param Type="11" TACycle="0"/></MenuItem>
    <MenuItem Caption="周线"><Param Type="11" TACycle="1"/></MenuItem></ToolItem>
  <ToolItem Seperator="1"/>
</ToolBar></ToolBar_v1>)";
        FrameMenuTest::SetUp();
    }
    // A click on a button of the bar as the user makes it, `menu` run while a drop-down's menu is
    // open; what it posted to the frame.
    std::vector<std::string> ClickButton(UINT id, const std::function<void()>& menu = {}) {
        // The bar is fetched for each click, because building it again may replace it.
        CSMainToolBar& bar = *frame->GetMainToolBar();
        RECT r{};
        bar.GetItemRect(bar.CommandToIndex(id), &r);
        // The script is queued before the click, since the drop-down's menu runs its own loop and
        // nothing after the click is reached until it closes.
        if (menu)
            driver.Script(menu);
        driver.Click(bar.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        // Dispatches what the click left in the queue, so the button's command has run by the time
        // the list is complete. The script is cleared afterwards, in case no menu opened to use
        // it.
        std::vector<std::string> posted = Posted();
        driver.ClearScript();
        return posted;
    }
    // The checked buttons, in bar order.
    std::vector<UINT> Checked() {
        // Looks at the three buttons of this fixture's bar. Two entries would mean that the check
        // group let two buttons stay pressed.
        std::vector<UINT> out;
        for (UINT id : {20000u, 20001u, 20002u})
            if (frame->GetMainToolBar()->IsButtonChecked(id))
                out.push_back(id);
        return out;
    }
};

// A drop-down is not left pressed once its menu closed: the button of the layout chosen last stays
// the one checked, whether a choice was made or the menu was cancelled, and every click opens the
// menu again.
TEST_F(FrameToolBarDropDownTest, ADropDownIsNotLeftPressedAndLeavesTheCheckedButton) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildToolBars();
    // The buttons need their final places, as the clicks are aimed at the middle of their
    // rectangles.
    frame->RecalcLayout();
    driver.RunUntilIdle();
    ASSERT_TRUE(frame->GetMainToolBar());
    Posted();
    EXPECT_EQ(ClickButton(20000), (std::vector<std::string>{"layout[7:L1]", "param[]"}));
    EXPECT_EQ(Checked(), std::vector<UINT>{20000});
    // The keys are those of a user: two presses of Down reach 周线 with cycle 1, one reaches 日线 with
    // cycle 0. The cancelled menu stands between the two choices, so the last case also shows that
    // the menu opens again after an Escape.
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<std::string> posted;
    } cases[] = {
        {"周线 chosen", {VK_DOWN, VK_DOWN, VK_RETURN}, {"param[11:1]"}},
        {"the menu cancelled", {VK_ESCAPE}, {}},
        {"日线 chosen", {VK_DOWN, VK_RETURN}, {"param[11:0]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool opened = false;
        std::vector<UINT> checkedWhileOpen;
        // Runs while the menu is open. The checked buttons are noted before the keys are sent,
        // because the keys close the menu.
        const std::vector<std::string> posted = ClickButton(20002, [&] {
            opened = qvp::TrackedPopupWindow() != nullptr;
            checkedWhileOpen = Checked();
            for (int key : c.keys)
                driver.Key(key);
        });
        EXPECT_TRUE(opened) << "the drop-down opened no menu";
        EXPECT_EQ(checkedWhileOpen, std::vector<UINT>{20000}) << "two buttons pressed while the menu is open";
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(Checked(), std::vector<UINT>{20000}) << "the drop-down stayed pressed";
    }
    // Another layout button takes the check as before.
    EXPECT_EQ(ClickButton(20001), (std::vector<std::string>{"layout[7:系统分时图]", "param[]"}));
    EXPECT_EQ(Checked(), std::vector<UINT>{20001});
}

TEST_F(FrameMenuTest, AToolBarKeepsAtMost256Buttons) {
    std::string items;
    for (int i = 0; i < 300; ++i)
        items += "<ToolItem Tip=\"t" + std::to_string(i) + "\"/>";
    toolXml = "<ToolBar_v1><ToolBar Type=\"Main\" Btnw=\"24\">" + items + "</ToolBar></ToolBar_v1>";
    TearDown();
    SetUp();
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildToolBars();
    ASSERT_TRUE(frame->GetMainToolBar());
    // Room for more than the 300 items, so that a bar which failed to stop at 256 would fail the
    // comparison and not write past the end.
    std::vector<UINT> ids(400);
    EXPECT_EQ(frame->GetMainToolBar()->GetAllCommandID(ids.data()), 256);
}


// ---- the shipped settings ----------------------------------------------------------------------

// The popup over the frame's picture where it shows on the screen, and the frame saved.
void SaveFrameWithPopup(HWND frame, HWND popup, const std::string& name) {
    RECT fr{}, pr{};
    GetWindowRect(frame, &fr);
    GetWindowRect(popup, &pr);
    // Window contexts cover the whole window with its frame and caption, measured from its top
    // left corner. The popup's place in the picture is therefore the difference of the two screen
    // positions.
    HDC to = GetWindowDC(frame);
    HDC from = GetWindowDC(popup);
    BitBlt(to, pr.left - fr.left, pr.top - fr.top, pr.right - pr.left, pr.bottom - pr.top, from, 0, 0, SRCCOPY);
    ReleaseDC(popup, from);
    ReleaseDC(frame, to);
    qvp::HeadlessDriver::SavePng(frame, name);
}

TEST_F(FrameMenuTest, TheShippedMenuAndToolBar) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    frame->BuildToolBars();
    frame->RecalcLayout();
    driver.RunUntilIdle();
    const std::string menu = Describe(MenuBar());
    // Neither settings text is set, so this menu comes from the files already in the tree, filled
    // with the test's own two markets and two blocks.
    for (const char* part : {"深圳市场{深A=1151, 深指=1152}", "上海市场{沪A=1251, 沪指=1252}",
                             "行业{银行=1351, 钢铁=1352}", "编辑版面=8001", "单元格设置=8029", "设置单元格类型{",
                             "退出=57665"})
        EXPECT_NE(menu.find(part), std::string::npos) << part << " in " << menu;
    // Commands that would open nothing on the shipped servers are not offered.
    for (const char* absent : {"下载盘后数据", "修改登陆密码", "系统设置"})
        EXPECT_EQ(menu.find(absent), std::string::npos) << absent << " in " << menu;
    CSMainToolBar* bar = frame->GetMainToolBar();
    ASSERT_TRUE(bar);
    UINT ids[32] = {};
    const int count = bar->GetAllCommandID(ids);
    EXPECT_EQ(std::vector<UINT>(ids, ids + count),
              (std::vector<UINT>{20000, 20001, 20002, 20003, 20004, 20005, 2401, 1057, 20006}));
    EXPECT_EQ(LOWORD(bar->SendMessage(TB_GETBUTTONSIZE)), 24 + 7) << "the shipped image strip";
    EXPECT_EQ(Tip(20001), "分时走势");
    qvp::HeadlessDriver::SavePng(hwnd, "main_toolbar.png");

    // The quote menu open under its caption.
    bool shown = false;
    driver.Script([&] {
        // The picture can be taken only while the menu is open, so it is saved from inside the
        // script. The flag then shows that a popup really was there.
        if (HWND popup = qvp::TrackedPopupWindow()) {
            SaveFrameWithPopup(hwnd, popup, "main_menu.png");
            shown = true;
        }
        driver.Key(VK_ESCAPE);
    });
    driver.Script([&] { driver.Key(VK_ESCAPE); });  // the bar's keyboard mode ends too
    ::SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 'q');
    driver.RunUntilIdle();
    EXPECT_TRUE(shown);
    driver.ClearScript();
}

// F10 is a function key of the frame (the company texts): its release leaves the menu bar closed,
// so that the code typed next reaches the keyboard wizard; Alt with a mnemonic still opens it.
TEST_F(FrameMenuTest, F10sReleaseLeavesTheMenuBarClosedAndAltWithALetterOpensIt) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildMainMenu();
    driver.RunUntilIdle();
    std::vector<std::vector<HMENU>> opened;
    // Works as a trap. If the release of F10 opened a menu, this step would run and note it; as
    // none opens, both steps are still waiting when Alt with the letter is tried at the end.
    driver.Script([&] {
        opened.push_back(qvp::TrackedPopupMenus());
        driver.Key(VK_ESCAPE);
    });
    driver.Script([&] { driver.Key(VK_ESCAPE); });  // the bar's keyboard mode ends too
    // The release as the message loop offers it to the frame: at the frame or at a window inside it.
    for (HWND target : {hwnd, ::GetWindow(hwnd, GW_CHILD)}) {
        ASSERT_NE(target, nullptr);
        // The two top bits of the lParam mark a key that was down and is now released, and the low
        // 1 is the repeat count, as Windows sends them.
        MSG release{target, WM_SYSKEYUP, VK_F10, static_cast<LPARAM>(0xC0000001u), 0, {}};
        // Follows the rule of a message loop: a message is dispatched only when the frame did not
        // claim it first.
        if (!frame->PreTranslateMessage(&release))
            ::DispatchMessage(&release);
        driver.RunUntilIdle();
    }
    EXPECT_TRUE(opened.empty()) << "F10's release opened the menu bar";
    // Releasing Alt has to pass through untouched, or Alt would lose its usual way to the menu
    // bar.
    MSG other{hwnd, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0000001u), 0, {}};
    EXPECT_FALSE(frame->PreTranslateMessage(&other)) << "only F10's release is kept from the menu";
    ::SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 'q');
    driver.RunUntilIdle();
    ASSERT_EQ(opened.size(), 1u);
    // Exactly one popup was open, and it is the second top menu, so the letter found its caption.
    EXPECT_EQ(opened[0], (std::vector<HMENU>{::GetSubMenu(MenuBar(), 1)}));
    driver.ClearScript();
}

// The tool bar's 周期 drop-down gives the chart the cycle keys it reads (0 day, 1 week, 2 month);
// anything above 11 would show the daily chart whatever was chosen.
TEST_F(FrameMenuTest, TheShippedCycleChoicesGiveTheChartsCycleKeys) {
    ASSERT_TRUE(MakeMenuFrame());
    frame->BuildToolBars();
    CQVAttrTreeNode* cycles = nullptr;
    // The drop-down is searched by its tip through the bars in the settings, since its automatic
    // id would change with the buttons before it. The check of the root avoids asking for a key
    // below one that is not there.
    for (CQVAttrTreeNode* bar = QVS_GetKeyFirstChild(QVS_GetRootKey("Sys") ? QVS_GetKey("Sys", "ToolBar") : nullptr);
         bar && !cycles; bar = QVS_GetKeySibling(bar))
        for (CQVAttrTreeNode* item = QVS_GetKeyFirstChild(bar); item; item = QVS_GetKeySibling(item))
            if (QVS_GetStringAttr(item, "Tip", "") == "周期")
                cycles = item;
    ASSERT_NE(cycles, nullptr);
    // The number of presses is the position in the menu, and the cycle expected is one less: the
    // third entry must give 2.
    const struct Case {
        int downs;
        const char* posted;
    } cases[] = {{1, "param[11:0]"}, {2, "param[11:1]"}, {3, "param[11:2]"}};
    ::SetActiveWindow(hwnd);
    ::SetFocus(hwnd);
    for (const Case& c : cases) {
        // Drops steps that an earlier case may have left, which would otherwise move the selection
        // in this menu.
        driver.ClearScript();
        for (int i = 0; i < c.downs; ++i)
            driver.Script([&] { driver.Key(VK_DOWN); });
        driver.Script([&] { driver.Key(VK_RETURN); });
        // Empties the queue first, so that neither the building of the bar nor the case before
        // adds to what is compared.
        Posted();
        frame->ExecuteNode(cycles);
        EXPECT_EQ(Posted(), std::vector<std::string>{c.posted}) << c.downs << " down";
    }
    driver.ClearScript();
}

}  // namespace

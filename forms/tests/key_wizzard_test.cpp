// The keyboard wizard over the real market-data module: the tree's fill from the study table,
// the markets and the blocks; the search levels; the exports; and the popup itself, answering
// keys and sending the chosen entry's messages to a window that frees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/key_wizzard.h"
#include "forms/internal/key_wizzard_dlg.h"
#include "forms/internal/key_wizzard_entries.h"
#include "forms/tests/forms_fixture.h"
#include "include/qv_param.h"
#include "platform/controls/afx_controls.h"
#include "util/view_messages.h"

namespace formstest {
namespace {

// The exports take codes and names as unsigned bytes. Nothing is copied, so the text must outlive
// the returned pointer.
const unsigned char* U(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

// Keeps the order and the duplicates of the search result, so comparing with a vector checks the
// ranking too.
std::vector<std::string> Texts(const std::vector<CQVBaseKeyWizzardNodeData*>& list) {
    std::vector<std::string> texts;
    for (const CQVBaseKeyWizzardNodeData* entry : list)
        texts.push_back(entry->GetDisplayText());
    return texts;
}

// Two ways to search the same tree. Query goes through query_, whose levels last from one call to
// the next; Typed starts with none, so its answer cannot rest on levels walked before an entry was
// added or deleted. Both go through GetKeyWizzardTree(), which fills the tree at need, while
// KeyWizzardTreeObject() gives it as it stands.
class KeyWizzardFill : public FormsMarkets {
protected:
    std::vector<std::string> Query(const std::string& text) {
        std::vector<CQVBaseKeyWizzardNodeData*> list;
        // The levels of the previous call are still in query_, which is what the test of erasing a
        // key measures.
        query_.Search(GetKeyWizzardTree(), text, list);
        return Texts(list);
    }
    // A fresh set of levels for each typed text.
    std::vector<std::string> Typed(const std::string& text) {
        CQVKeyWizzardQuery fresh;
        std::vector<CQVBaseKeyWizzardNodeData*> list;
        fresh.Search(GetKeyWizzardTree(), text, list);
        return Texts(list);
    }

    CQVKeyWizzardQuery query_;
};

// Lower-case keys find upper-case codes, and a prefix is enough: "wdy" reaches 我的银行, whose
// initials are wdyh.
TEST_F(KeyWizzardFill, IndicatorsSymbolsOfEveryMarketAndThreeBlockTypesAreFound) {
    EXPECT_EQ(Typed("macd"), std::vector<std::string>{"MACD  平滑异同移动平均线"});
    EXPECT_EQ(Typed("phyt"), std::vector<std::string>{"MACD  平滑异同移动平均线"}) << "the description's initials";
    EXPECT_TRUE(Typed("xg1").empty()) << "a screening formula is no indicator";
    // One code in two markets gives two rows, a stock and an index; unlike the text import, the
    // wizard lists indexes.
    EXPECT_EQ(Typed("000001"), (std::vector<std::string>{"000001  平安银行", "000001  上证指数"}));
    EXPECT_EQ(Typed("600036"), std::vector<std::string>{"600036  招商银行"});
    EXPECT_EQ(Typed("浦发"), std::vector<std::string>{"600000  浦发银行"});
    // Chinese names are indexed by their initials and not by full spelling, so "baoxian" finds
    // nothing where "bx" finds 保险.
    EXPECT_EQ(Typed("baoxian").size(), 0u);
    EXPECT_EQ(Typed("bx"), std::vector<std::string>{"保险[行业板块]"});
    EXPECT_EQ(Typed("wdy"), std::vector<std::string>{"我的银行[自选板块]"});
    EXPECT_EQ(Typed("zggn"), std::vector<std::string>{"中国概念[概念板块]"});
    EXPECT_TRUE(Typed("山东").empty()) << "a type the wizard does not fill from";
    EXPECT_TRUE(Typed("zxg").empty()) << "the own symbol lists are no blocks of the wizard";
}

TEST_F(KeyWizzardFill, BlocksAndIndicatorsComeBeforeSymbols) {
    // Reached in this order: the indicator, 中国银行, 中国平安, then the block.
    EXPECT_EQ(Typed("zg"), (std::vector<std::string>{"ZGX  中轨线", "中国概念[概念板块]", "601988  中国银行",
                                                     "601318  中国平安"}));
}

TEST_F(KeyWizzardFill, AnEntryTwoMatchedNodesLeadToIsListedTwice) {
    // 万科A: the a of its name and the a of its initials "wka" are two nodes of the key a.
    const std::vector<std::string> found = Typed("a");
    EXPECT_EQ(std::count(found.begin(), found.end(), "000002  万科A"), 2) << ::testing::PrintToString(found);
}

TEST_F(KeyWizzardFill, AMarketWhoseListsDifferIsSkippedAndTheFillGoesOn) {
    // The fill takes its symbol reader as an argument, so the test can put a faulty list into one
    // market. The tree is filled here before the first search, and the searches below then use
    // this fill instead of making their own.
    FillKeyWizzardTree(KeyWizzardTreeObject(), [](std::vector<std::string>& ids, std::vector<std::string>& names,
                                                  uint8_t service) {
        // The real result is passed on, so the market is skipped for its lists of unequal length
        // and not for a failed read. pop_back needs at least one name, which the fixture's
        // Shenzhen market supplies.
        const bool read = DM_bGetSymbolIDTable(ids, names, service, "");
        if (service == kShenzhen)
            names.pop_back();
        return read;
    });
    EXPECT_TRUE(Typed("000002").empty()) << "the mismatched market";
    EXPECT_EQ(Typed("600036"), std::vector<std::string>{"600036  招商银行"}) << "the market after it";
    EXPECT_EQ(Typed("bx"), std::vector<std::string>{"保险[行业板块]"}) << "and the blocks";
}

TEST_F(KeyWizzardFill, ErasingAKeyReusesTheKeptLevels) {
    const std::vector<std::string> sixty = Query("60");
    EXPECT_EQ(sixty.size(), 5u);
    Query("600");
    // The count of visited nodes is taken after "600", so any walk done for the shorter text would
    // raise it.
    const uint64_t walked = KeyWizzardTreeObject().Visited();
    EXPECT_EQ(Query("60"), sixty);
    EXPECT_EQ(KeyWizzardTreeObject().Visited(), walked) << "no node is walked again";
    // Levels count from 0, one for each key: in "600" the last 0 is level 2. Going back to "60"
    // empties that level and keeps levels 0 and 1.
    EXPECT_EQ(query_.LevelCode(2), 0);
    EXPECT_TRUE(query_.LevelNodes(2).empty());

    // The first two keys are unchanged, so the new third key is what has to be walked.
    Query("601");
    EXPECT_GT(KeyWizzardTreeObject().Visited(), walked) << "a changed key walks its level";
    EXPECT_EQ(Query("601"), (std::vector<std::string>{"601988  中国银行", "601318  中国平安"}));
    // No text means no entries, not the whole tree.
    EXPECT_TRUE(Query("").empty());
}

// The recording target notes each message as a line of text, with the service in hex: 1B is 27,
// the market of 600036.
TEST_F(KeyWizzardFill, TheEntriesSendTheirMessagesToTheTarget) {
    CRecordingTarget target;
    ASSERT_TRUE(target.Make());
    struct Case {
        const char* typed;
        std::vector<std::string> sent;
    };
    // A symbol sends one message, a block and an indicator two. The layout comes first, and since
    // whole vectors are compared, a changed order fails.
    const Case cases[] = {
        {"600036", {"symbol 1B:600036"}},
        {"bx", {"layout 系统分类报价", "block 行业板块/保险"}},
        {"macd", {"layout", "study MACD"}},
    };
    for (const Case& c : cases) {
        std::vector<CQVBaseKeyWizzardNodeData*> list;
        // The query is a temporary and is gone after this statement, but the entries are used
        // below: they belong to the tree, not to the query.
        CQVKeyWizzardQuery().Search(GetKeyWizzardTree(), c.typed, list);
        ASSERT_EQ(list.size(), 1u) << c.typed;
        // The record grows over the cases, so it is emptied to compare this entry's messages
        // alone.
        target.received.clear();
        list[0]->Execute(&target);
        EXPECT_EQ(target.received, c.sent) << c.typed;
    }
    target.DestroyWindow();
    // A target without a window, or none: nothing is sent and nothing is left behind.
    std::vector<CQVBaseKeyWizzardNodeData*> list;
    // The block entry is chosen because it has two messages, so both have to be dealt with when
    // there is no window to take them.
    CQVKeyWizzardQuery().Search(GetKeyWizzardTree(), "bx", list);
    ASSERT_EQ(list.size(), 1u);
    list[0]->Execute(&target);
    list[0]->Execute(nullptr);
}

// ---- exports -----------------------------------------------------------------------------------

TEST_F(KeyWizzardFill, AddKeyWizzardFillsTheTreeFirstAndFindsTheEntryByCodeAndInitials) {
    // Asked through KeyWizzardTreeObject(), which does not fill the tree. A search before this
    // point would fill it, and the test could no longer show that AddKeyWizzard does so.
    ASSERT_FALSE(KeyWizzardTreeObject().IsLoaded());
    std::vector<tagQVMessageMapStr> messages(1);
    messages[0].msg = QVRWM_CHANGE_PARAM;
    // This parameter is what the target later reports as "study MYIND" when the entry is executed.
    messages[0].message.params.Add(new TQVParam<std::string, QVPT_STUDY>("MYIND"));
    EXPECT_EQ(AddKeyWizzard(U("MYIND"), U("我的指标"), "Indicator", messages), 1);
    EXPECT_EQ(Typed("600036").size(), 1u) << "the markets were filled before the entry was added";
    EXPECT_EQ(Typed("myind"), std::vector<std::string>{"MYIND  我的指标"});
    // The initials of 我的指标, so the name was indexed beside the code.
    EXPECT_EQ(Typed("wdzb"), std::vector<std::string>{"MYIND  我的指标"});

    CRecordingTarget target;
    ASSERT_TRUE(target.Make());
    std::vector<CQVBaseKeyWizzardNodeData*> list;
    CQVKeyWizzardQuery().Search(GetKeyWizzardTree(), "wdzb", list);
    ASSERT_EQ(list.size(), 1u);
    list[0]->Execute(&target);
    EXPECT_EQ(target.received, std::vector<std::string>{"study MYIND"});
    target.DestroyWindow();

    // Without a code the display text is the name alone, with no leading blanks, and the entry is
    // reached by the initials wdm. An empty message list is accepted too.
    EXPECT_EQ(AddKeyWizzard(nullptr, U("无代码"), "Own", {}), 1);
    EXPECT_EQ(Typed("wdm"), std::vector<std::string>{"无代码"}) << "a null code is not indexed";
}

TEST_F(KeyWizzardFill, DeleteKeyWizzardTakesEveryEntryOfItsKeyTextOffTheNodes) {
    // Both additions share the code of the study MACD, which the fill has already put in, so three
    // entries hang on the same code.
    AddKeyWizzard(U("MACD"), U("平滑线"), "Indicator", {});
    AddKeyWizzard(U("MACD"), U("我的"), "Own", {});
    ASSERT_EQ(Typed("macd").size(), 3u);
    // Matching goes by code and type, so the study's own Indicator entry leaves the code's nodes
    // along with the added one, while the entry of type "Own" stays. The nodes cleared are those
    // of the code and name passed in, so paths that belong to the study's longer description
    // remain.
    EXPECT_EQ(DeleteKeyWizzard(U("MACD"), U("平滑线"), "Indicator"), 1);
    EXPECT_EQ(Typed("macd"), std::vector<std::string>{"MACD  我的"}) << "the study's own entry went with the added one";
    EXPECT_EQ(Typed("平滑线"), std::vector<std::string>{"MACD  平滑异同移动平均线"})
        << "the added entry's name no longer leads to it; the study's own description still does";
    // The initials of the removed name are phx; phyt comes from the study's description and still
    // leads to it.
    EXPECT_EQ(Typed("phyt").size(), 1u);
}

TEST_F(KeyWizzardFill, DeletingOneBlockKeepsAnotherWithTheSameInitials) {
    // Both names shorten to yhg, so the two blocks share their nodes for the initials and deletion
    // has to tell the entries themselves apart.
    const CBlockInfo mine(kBlockTypeSelfBlock, "银行股");
    const CBlockInfo other(kBlockTypeSelfBlock, "优化股");
    AddBlockKeyWizzard(mine);
    AddBlockKeyWizzard(other);
    // A block without a name is added as well; the list below must still hold just the two named
    // ones.
    AddBlockKeyWizzard(CBlockInfo(kBlockTypeSelfBlock, ""));
    ASSERT_EQ(Typed("yhg"), (std::vector<std::string>{"银行股[自选板块]", "优化股[自选板块]"}));
    DeleteBlockKeyWizzard(mine);
    EXPECT_EQ(Typed("yhg"), std::vector<std::string>{"优化股[自选板块]"});
    EXPECT_TRUE(Typed("银行股").empty());
    // A block of the same type whose name also contains 银行 is not touched by the deletion.
    EXPECT_EQ(Typed("wdy"), std::vector<std::string>{"我的银行[自选板块]"});
}

// ---- the popup ---------------------------------------------------------------------------------

class KeyWizzardDialog : public FormsMarkets {
protected:
    // The market data has to be up before the target window is made. Running until idle lets the
    // window's first messages pass before a wizard opens over it; TearDown goes the opposite way
    // round.
    void SetUp() override {
        FormsMarkets::SetUp();
        ASSERT_TRUE(target_.Make(480, 360));
        driver_.RunUntilIdle();
    }
    void TearDown() override {
        target_.DestroyWindow();
        FormsMarkets::TearDown();
    }
    // Reads the rows from the list box itself, so it checks what is displayed. LB_GETTEXT takes no
    // buffer size: a row and its ending zero must fit into 64 bytes.
    static std::vector<std::string> Rows(CQVKeyWizzardDlg* dialog) {
        const HWND list = ::GetDlgItem(dialog->m_hWnd, 1010);
        std::vector<std::string> rows;
        for (int i = 0; i < static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            char row[64] = {};
            ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row));
            rows.push_back(row);
        }
        return rows;
    }
    // The target drawn as a quote list with the wizard over it, where it stands, as the user sees
    // them together.
    void SavePictureOverTarget(CQVKeyWizzardDlg* dialog, const std::string& name) {
        // The drawing goes straight to the window's surface, outside any paint message, so the
        // picture has to be saved before the window repaints itself.
        HDC target = ::GetWindowDC(target_.m_hWnd);
        RECT area{};
        target_.GetClientRect(&area);
        ::FillRect(target, &area, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::SetBkMode(target, TRANSPARENT);
        // Fixed text for the picture; no expectation reads it.
        const char* const rows[] = {"代码    名称        最新     涨跌", "600000  浦发银行    10.52    +0.12",
                                    "600036  招商银行    35.10    -0.21", "601988  中国银行     3.86    +0.02",
                                    "601318  中国平安    48.77    +1.05", "600600  青岛啤酒    72.30    -0.40"};
        // The heading is grey, odd rows are red and even rows green. Rows are 20 pixels apart, so
        // the last one starts at 12 + 20 * 5 = 112.
        for (int i = 0; i < 6; ++i) {
            ::SetTextColor(target, i == 0 ? RGB(192, 192, 192) : i % 2 ? RGB(255, 64, 64) : RGB(0, 224, 0));
            ::TextOut(target, 12, 12 + 20 * i, rows[i], static_cast<int>(std::strlen(rows[i])));
        }
        // Both rectangles are in screen coordinates. Their difference is the wizard's place inside
        // the target's window, where a window DC has its origin.
        RECT placed{}, origin{};
        dialog->GetWindowRect(&placed);
        target_.GetWindowRect(&origin);
        HDC popup = ::GetWindowDC(dialog->m_hWnd);
        ::BitBlt(target, placed.left - origin.left, placed.top - origin.top, placed.right - placed.left,
                 placed.bottom - placed.top, popup, 0, 0, SRCCOPY);
        ::ReleaseDC(dialog->m_hWnd, popup);
        ::ReleaseDC(target_.m_hWnd, target);
        qvp::HeadlessDriver::SavePng(target_.m_hWnd, name);
    }
    static std::string Typed(CQVKeyWizzardDlg* dialog) {
        char text[32] = {};
        ::GetDlgItemText(dialog->m_hWnd, 1011, text, sizeof text);
        return text;
    }

    // Stands for the view that owns the wizard; what the chosen entry sends ends up in its
    // `received`.
    CRecordingTarget target_;
};

TEST_F(KeyWizzardDialog, TheFirstKeyArrivesAsTypedAndEnterSendsTheSelection) {
    std::vector<std::string> rows;
    std::string typed;
    // Neither a row nor LB_ERR, which is -1, so a step that never ran does not look like a list
    // without a selection.
    int selected = -2;
    RECT placed{}, client{};
    // All steps are queued before the modal call below and run inside it. This one looks at the
    // wizard as the first key left it and then types the second.
    driver_.Script([&] {
        CQVKeyWizzardDlg* dialog = Running<CQVKeyWizzardDlg>();
        ASSERT_NE(dialog, nullptr);
        typed = Typed(dialog);
        rows = Rows(dialog);
        selected = static_cast<int>(::SendDlgItemMessage(dialog->m_hWnd, 1010, LB_GETCURSEL, 0, 0));
        dialog->GetWindowRect(&placed);
        target_.GetClientRect(&client);
        // GetWindowRect answers in screen coordinates, so the client area is moved to them before
        // the corners are compared.
        target_.ClientToScreen(&client);
        driver_.Key('0');
    });
    driver_.Script([&] { driver_.Key(VK_DOWN); });
    driver_.Script([&] { driver_.Key(VK_RETURN); });
    EXPECT_EQ(ShowKeyWizzardDialog(target_.m_hWnd, '6'), 1);
    EXPECT_EQ(typed, "6");
    EXPECT_EQ(rows.size(), 5u) << ::testing::PrintToString(rows);
    // The first row is selected from the start, which is why a single Down reaches the second.
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(placed.right, client.right) << "in the lower right corner of the target's window";
    EXPECT_EQ(placed.bottom, client.bottom);
    // "60" lists the five Shanghai stocks; Down moves to the second.
    EXPECT_EQ(target_.received, std::vector<std::string>{"symbol 1B:600036"});
}

TEST_F(KeyWizzardDialog, TypingLettersListsMatchesAndADoubleClickSends) {
    std::vector<std::string> rows;
    // With the opening 'Z' this makes "zg", whose four rows a search test above expects in the
    // same order.
    driver_.Script([&] { driver_.Key('G'); });
    driver_.Script([&] {
        CQVKeyWizzardDlg* dialog = Running<CQVKeyWizzardDlg>();
        ASSERT_NE(dialog, nullptr);
        rows = Rows(dialog);
        // Taken before the clicks, because the double click ends the wizard.
        SavePictureOverTarget(dialog, "key_wizard.png");
        const HWND list = ::GetDlgItem(dialog->m_hWnd, 1010);
        RECT item{};
        ::SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
        // Item 2 counts from 0, so this is the third row, 601988. The point lies a little inside
        // its left edge at half its height.
        const POINT at{item.left + 5, (item.top + item.bottom) / 2};
        driver_.Click(list, at);
        // The second press at the same point, right after the click, makes the double click.
        driver_.Press(list, at);
        driver_.Release(list, at);
    });
    EXPECT_EQ(ShowKeyWizzardDialog(target_.m_hWnd, 'Z'), 1);
    EXPECT_EQ(rows, (std::vector<std::string>{"ZGX  中轨线", "中国概念[概念板块]", "601988  中国银行",
                                              "601318  中国平安"}));
    EXPECT_EQ(target_.received, std::vector<std::string>{"symbol 1B:601988"});
}

// The wizard opens with one key, so a single Backspace leaves no text. The export still returns 1:
// its result does not tell a cancel from a choice, so the tests look at what the target received.
TEST_F(KeyWizzardDialog, ErasingTheLastKeyClosesTheWizardAsCancelled) {
    bool opened = false;
    driver_.Script([&] {
        opened = Running<CQVKeyWizzardDlg>() != nullptr;
        driver_.Key(VK_BACK);
    });
    EXPECT_EQ(ShowKeyWizzardDialog(target_.m_hWnd, 'A'), 1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(qvp::ActiveModalDialog(), nullptr);
    EXPECT_TRUE(target_.received.empty());
}

TEST_F(KeyWizzardDialog, EnterWithoutMatchesOrEscapeSendsNothing) {
    // The text is now "QQ", which matches nothing. Enter then closes the wizard with no entry to
    // execute.
    driver_.Script([&] { driver_.Key('Q'); });
    driver_.Script([&] {
        ASSERT_NE(Running<CQVKeyWizzardDlg>(), nullptr);
        EXPECT_TRUE(Running<CQVKeyWizzardDlg>()->Listed().empty());
        driver_.Key(VK_RETURN);
    });
    EXPECT_EQ(ShowKeyWizzardDialog(target_.m_hWnd, 'Q'), 1);
    driver_.Script([&] { driver_.Key(VK_ESCAPE); });
    // Opened without a first key and left by Escape. The check below covers both runs, since the
    // record is not cleared between them.
    EXPECT_EQ(ShowKeyWizzardDialog(target_.m_hWnd), 1);
    EXPECT_TRUE(target_.received.empty());
}

}  // namespace
}  // namespace formstest

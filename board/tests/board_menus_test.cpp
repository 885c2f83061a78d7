// The quote board's row and header menus, the user-block commands and the limit-up signal
// blocks, against the block store of an install tree and the quote peer.
#include "board/tests/board_fixture.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

#include "base/market_status.h"
#include "board/signal_blocks.h"
#include "feed/dm_memory_api.h"
#include "feed/dm_signal_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "tests/support/record_sets.h"

namespace {

using boardtest::AnswerMenu;
using boardtest::AnswerMessageBox;
using boardtest::BoardView;
using boardtest::Stock;

const char kWatch[] = "自选股";
const char kSector[] = "自选板块";

// Members as "code" of market 0x1A.
qvtest::DbfRow UserRow(int id, const std::string& block, const std::string& code) {
    return {' ', {std::to_string(id), block, code, code.empty() ? "" : "1A"}};
}

// Files of the process may not grow past a size while it lives (writes past it fail).
class FileSizeLimit {
public:
    explicit FileSizeLimit(uintmax_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit{static_cast<rlim_t>(bytes), old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

class BoardMenus : public BoardView {
protected:
    void SetUp() override {
        BoardView::SetUp();
        board_signals::ForgetEmptiedDay();
        theme_ = tagQuoteTheme::Load();
        InstallBlocks({UserRow(1, "自选A", "600001"), UserRow(2, "自选A", "600002"), UserRow(3, "自选A", "600003"),
                       UserRow(4, "自选B", "600004"), UserRow(5, "涨停预测", "")},
                      {UserRow(1, "我的板块", "600001"), UserRow(2, "第一起涨点", ""), UserRow(3, "重点关注", "")});
    }
    void TearDown() override {
        BoardView::TearDown();
        // The block store lives with the process: the next test starts without these blocks.
        for (const char* table : {"DB/Block.dbf", "DB/SelfSymbol.dbf", "DB/SelfBlock.dbf"})
            std::filesystem::remove(tree_.path(table));
        DMS_InitBlock();
    }

public:
    void InstallBlocks(std::vector<qvtest::DbfRow> watch, std::vector<qvtest::DbfRow> sectors) {
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        system.rows = {{' ', {"1", "行业", "银行", "1A", "600001"}},
                       {' ', {"2", "行业", "银行", "1A", "600002"}},
                       {' ', {"3", "概念", "芯片", "1A", "600001"}}};
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(system));
        tree_.write(tree_.path("DB/SelfSymbol.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable(std::move(watch))));
        tree_.write(tree_.path("DB/SelfBlock.dbf"), qvtest::DbfBytes(qvtest::UserBlockTable(std::move(sectors))));
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
    }

protected:

    static CQVParamSet BlockParam(const std::string& type, const std::string& name) {
        CQVParamSet params;
        params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo(type, name)));
        return params;
    }
    static std::vector<std::string> Members(const std::string& type, const std::string& name) {
        std::vector<CSymbolInfo> symbols;
        DMS_GetBlockSymbol(CBlockInfo(type, name), symbols);
        std::vector<std::string> out;
        for (const CSymbolInfo& s : symbols)
            out.push_back(s.symbol_id);
        return out;
    }
    int RowOf(const std::string& code) {
        for (int row = 0; row < Sheet().GetItemCount(); ++row)
            if (Text(row, 1018) == code)
                return row;
        return -1;
    }
    COLORREF NameColour(const std::string& code) {
        return Sheet().GetItemTextColor(RowOf(code), Column(2020));
    }
    // Right click on the row of the code; the menu answered with command id.
    std::string RowMenu(const std::string& code, UINT id) {
        std::string seen;
        AnswerMenu(driver_, id, &seen);
        Click(RowPoint(RowOf(code)), WM_RBUTTONDOWN, WM_RBUTTONUP);
        driver_.ClearScript();  // left when no menu came
        Pump();
        return seen;
    }
    std::string HeaderMenu(int column, UINT id) {
        std::string seen;
        AnswerMenu(driver_, id, &seen);
        Click(HeaderPoint(column), WM_RBUTTONDOWN, WM_RBUTTONUP);
        driver_.ClearScript();  // left when no menu came
        Pump();
        return seen;
    }
    std::vector<uint16_t> ColumnItems() {
        std::vector<uint16_t> out;
        for (int c = 0; c < Sheet().GetColumnCount(); ++c)
            out.push_back(Sheet().GetColumnItem(c));
        return out;
    }

    tagQuoteTheme theme_;
};

TEST_F(BoardMenus, TheRowMenuListsTheBlocksOfTheSymbolWithIdsAcrossItsPopups) {
    struct Case {
        const char* what;
        std::function<void(BoardMenus&)> blocks;  // a different block store, or none
        std::function<CQVParamSet()> list;
        const char* code;
        const char* menu;
    };
    const Case cases[] = {
        {"a watched symbol in a section list", nullptr, [] { return SectionParam(0x1A, 1, "A股"); }, "600001",
         "加入自选股[自选A#1~ 自选B#2 涨停预测#3] 从自选股删除[自选A#4] - 加入到板块股#5 从板块中删除#6 - "
         "板块联想[[行业]银行#7 [概念]芯片#8 [自选板块]我的板块#9]"},
        {"an unwatched symbol in a user block", nullptr, [] { return BlockParam(kWatch, "自选B"); }, "600004",
         "加入自选股[自选A#1 自选B#2~ 涨停预测#3] 从自选股删除[自选B#4] - 加入到板块股#5 从当前板块中删除#6 "
         "从板块中删除#7 - 板块联想~[]"},
        {"no watch list at all",
         [](BoardMenus& t) { t.InstallBlocks({}, {}); },
         [] { return SectionParam(0x1A, 1, "A股"); }, "600003",
         "加入自选股~[] 从自选股删除~[] - 加入到板块股#1 从板块中删除#2 - 板块联想~[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.blocks)
            c.blocks(*this);
        if (!board)
            Open(1000, 600, c.list());
        else
            board->ChangeParam(nullptr, c.list());
        Pump();
        EXPECT_EQ(RowMenu(c.code, 0), c.menu);
    }
}

TEST_F(BoardMenus, RowCommandsChangeTheBlocksAndTheNameColours) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    EXPECT_EQ(NameColour("600005"), theme_.value);
    RowMenu("600005", 1);  // into 自选A
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600001", "600002", "600003", "600005"}));
    EXPECT_EQ(NameColour("600005"), theme_.text);

    RowMenu("600004", 4);  // out of 自选B, its only watch list; the list is no block: the row stays
    EXPECT_TRUE(Members(kWatch, "自选B").empty());
    ASSERT_GE(RowOf("600004"), 0);
    EXPECT_EQ(NameColour("600004"), theme_.value);

    frame_->posted.clear();
    RowMenu("600001", 7);  // [行业]银行 shown in the layout
    EXPECT_EQ(std::count(frame_->posted.begin(), frame_->posted.end(), "block 行业/银行"), 1);
    EXPECT_EQ(board->GetCaption(), "银行");
    EXPECT_EQ(Sheet().GetItemCount(), 2);

    // The user-block dialogs open over the board; cancelled, they change nothing.
    std::vector<std::string> captions;
    for (UINT id : {5u, 6u}) {
        std::string seen;
        AnswerMenu(driver_, id, &seen);
        driver_.Script([&captions] {
            const HWND dialog = qvp::ActiveModalDialog();
            ASSERT_NE(dialog, nullptr);
            char caption[64] = {};
            ::GetWindowText(dialog, caption, sizeof caption);
            captions.push_back(caption);
            qvp::AnswerDialog(dialog, IDCANCEL);
        });
        Click(RowPoint(RowOf("600002")), WM_RBUTTONDOWN, WM_RBUTTONUP);
        driver_.ClearScript();
        Pump();
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"加入到自选/板块", "[股票2]在下列自定义板块中"}));
    EXPECT_EQ(Sheet().GetItemCount(), 2);
}

TEST_F(BoardMenus, RemovingFromTheShownBlockDeletesItsRows) {
    Open(1000, 600, BlockParam(kWatch, "自选A"));
    ASSERT_EQ(Codes(), (std::vector<std::string>{"600001", "600002", "600003"}));
    RowMenu("600002", 4);  // 从自选股删除 → 自选A, the caption
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600001", "600003"}));
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600001", "600003"}));

    // Two rows selected, then "从当前板块中删除": both leave and the list is built again.
    Click(RowPoint(0));
    const POINT second = RowPoint(1);
    Sheet().SendMessage(WM_LBUTTONDOWN, MK_CONTROL, MAKELPARAM(second.x, second.y));
    Sheet().SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(second.x, second.y));
    ASSERT_EQ(Sheet().GetSelectedItemCount(), 2);
    std::string seen;
    AnswerMenu(driver_, 6, &seen);
    board->TrackRowMenu(1, RowPoint(1));
    Pump();
    EXPECT_NE(seen.find("从当前板块中删除#6"), std::string::npos) << seen;
    EXPECT_TRUE(Members(kWatch, "自选A").empty());
    EXPECT_EQ(Sheet().GetItemCount(), 0);
}

TEST_F(BoardMenus, DraggingRowsRewritesTheBlockOrderAndAFailureKeepsTheOldOne) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    Sheet().MoveItem(0, 2);
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600001", "600002", "600003"}))
        << "a section list writes nothing";

    board->ChangeParam(nullptr, BlockParam(kWatch, "自选A"));
    Pump();
    ASSERT_TRUE(Sheet().IsSupportTrackItem());
    Sheet().MoveItem(0, 2);
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600002", "600003", "600001"}));

    // No table can be written (a full disk): removing the members fails, the order stays, the
    // user is told.
    std::string told;
    AnswerMessageBox(driver_, &told);
    {
        FileSizeLimit full(1);
        Sheet().MoveItem(2, 0);
    }
    EXPECT_EQ(told, "删除板块信息错误！");
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600002", "600003", "600001"}));

    // Only adding the rows back fails: another board took 600001 out meanwhile, and the table may
    // not grow past its size (a full disk), so three rows do not fit where two did. The two old
    // members go back before the message.
    ASSERT_EQ(DMS_DeleteBlockSymbolRelationship(CBlockInfo(kWatch, "自选A"), Stock(1)), DM_OK);
    const auto size = std::filesystem::file_size(tree_.path("DB/SelfSymbol.dbf"));
    told.clear();
    AnswerMessageBox(driver_, &told);
    {
        FileSizeLimit limit(size);
        Sheet().MoveItem(1, 0);
    }
    EXPECT_EQ(told, "插入板块信息错误！");
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600002", "600003"}));
}

TEST_F(BoardMenus, TheDeleteKeyRemovesTheSelectedMemberOnlyWhenTheStoreDid) {
    Open(1000, 600, BlockParam(kWatch, "自选A"));
    MSG del{Sheet().m_hWnd, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
    Sheet().SelectItem(1);
    board->PreTranslateMessage(&del);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600001", "600003"}));
    EXPECT_EQ(Members(kWatch, "自选A"), (std::vector<std::string>{"600001", "600003"}));

    std::string told;
    AnswerMessageBox(driver_, &told);
    Sheet().SelectItem(0);
    {
        FileSizeLimit full(1);  // no table can be written
        board->PreTranslateMessage(&del);
    }
    EXPECT_EQ(told, "删除板块信息错误！");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600001", "600003"})) << "the row stays with its member";
}

TEST_F(BoardMenus, TheHeaderMenuMovesInsertsDeletesAndRestoresColumns) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    const std::vector<uint16_t> shipped = ColumnItems();
    ASSERT_EQ(shipped, (std::vector<uint16_t>{0, 1018, 2020, 125, 184, 185, 401, 420, 410, 182, 129, 126, 130, 131, 480}));
    const std::string name401 = QV_GetItemNoShortName(401);

    EXPECT_EQ(HeaderMenu(1, 1), "") << "no menu on a fixed column";
    // On the column of 125: its own item grey; 129 is shown further right and moves here.
    // The texts a user reads: groups by their names and items by their short names, never numbers.
    EXPECT_EQ(HeaderMenu(Column(125), 2), "价格[最新#1~ 昨收#2] 成交[总手#3 现手#4] 删除栏位#5 恢复默认栏位#6");
    EXPECT_EQ(ColumnItems(), (std::vector<uint16_t>{0, 1018, 2020, 129, 125, 184, 185, 401, 420, 410, 182, 126, 130, 131,
                                                    480}));
    HeaderMenu(Column(401), 5);
    EXPECT_EQ(Column(401), -1);
    const int at = Column(420);
    EXPECT_NE(HeaderMenu(at, 3), "");  // 401 again, now a new column at the clicked place
    EXPECT_EQ(Column(401), at);
    EXPECT_EQ(Sheet().GetColumnWidth(at), 70);
    EXPECT_EQ(Sheet().GetColumnText(at), name401);
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 401) != "-"; })) << "the new column is read";

    HeaderMenu(Column(184), 6);
    EXPECT_EQ(ColumnItems(), shipped);
    EXPECT_EQ(Sheet().GetItemCount(), kStocks) << "the rows stay";

    board->ChangeParam(nullptr, SectionParam(0x1B, 9, "指数"));
    Pump();
    HeaderMenu(Column(125) >= 0 ? Column(125) : 4, 5);
    HeaderMenu(4, 6);
    EXPECT_EQ(ColumnItems(), (std::vector<uint16_t>{0, 1018, 2020, 125, 184, 185, 401, 420, 129, 126, 130, 131}));
}

TEST_F(BoardMenus, RestoringColumnsLeavesAnotherBoardsCellsAlone) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    const std::string price = Text(0, 125), volume = Text(0, 401);
    auto other = std::unique_ptr<CQVBoard>(new CQVBoard);
    ASSERT_TRUE(other->Create(nullptr, "other", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), frame_.get(), 0xEA00));
    other->ChangeParam(nullptr, SectionParam(0x1B, 9, "指数"));
    Pump();
    other->RestoreDefaultColumns();
    Pump();
    EXPECT_EQ(Text(0, 125), price);
    EXPECT_EQ(Text(0, 401), volume);
    other->DestroyWindow();
    other.release();  // the view frees itself with its window
}

// ---- signal blocks ----

constexpr uint32_t kToday = 20261215, kYesterday = 20261214, kTomorrow = 20261216;
const char kUpStop[] = "SIGNAL_UPSTOP";

// Signal records of {code, kind}: item 1018 in 8 bytes, item 1994 in one.
qvb::recordset SignalRecords(const std::vector<std::pair<std::string, int>>& rows) {
    std::vector<std::string> wire;
    for (const auto& [code, kind] : rows) {
        char kind_hex[4];
        std::snprintf(kind_hex, sizeof kind_hex, "%02x", kind);
        wire.push_back("'" + code + "' " + std::string(2 * (8 - code.size()), '0') + " " + kind_hex);
    }
    return testsets::make({{1018, 8}, {1994, 1}}, wire);
}

class BoardSignals : public BoardMenus {
protected:
    // The signal days the view asked the peer for, as "market/date".
    std::vector<std::string> SignalDaysAsked(const std::string& id = kUpStop) {
        std::vector<std::string> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            CSignalRequest request;
            if (r.function_no == CSignalRequest::FUNCID && r.symbol == id &&
                request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())))
                out.push_back(std::to_string(r.service_id) + "/" + std::to_string(request.signal_date.get_date()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool Respond(uint8_t market, uint32_t date, const qvb::recordset& records, const std::string& id = kUpStop) {
        CSignalResponse message(0, CSymbolInfo(market, id));
        message.signal_date = qvb::xdate(date);
        message.records = records;
        return sim_.Send(CSignalResponse::FUNCID, market, id, boardtest::Body(message));
    }
    bool Signal(uint8_t market, const std::string& code, int kind) {
        CSignalBroadcast message(0, CSymbolInfo(market, kUpStop));
        message.record = SignalRecords({{code, kind}});
        return sim_.Send(CSignalBroadcast::FUNCID, market, kUpStop, boardtest::Body(message));
    }
    void StartDay(uint32_t date) {
        ASSERT_TRUE(PumpUntil([&] { return SendStatus(0x1B, date, 2); })) << "the data connection";
        ASSERT_TRUE(SendStatus(0x1A, date, 2));
        // The new day of both markets reached the stores and every observer before a board opens.
        ASSERT_TRUE(PumpUntil([&] {
            return board_signals::MarketDate().get_date() == date && status_days_[0x1A] == date &&
                   status_days_[0x1B] == date;
        }));
    }
};

TEST_F(BoardSignals, TheDaysSignalsFillTheBlocksByKindOnceADay) {
    StartDay(kToday);
    ASSERT_EQ(DMS_AddBlockSymbolRelationship(CBlockInfo(kWatch, "涨停预测"), Stock(20)), DM_OK);  // from an earlier day
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    EXPECT_TRUE(Members(kWatch, "涨停预测").empty()) << "the day's first board empties the blocks";
    ASSERT_TRUE(PumpUntil([&] { return SignalDaysAsked().size() >= 4u; }));
    EXPECT_EQ(SignalDaysAsked(), (std::vector<std::string>{"26/20261214", "26/20261215", "27/20261214", "27/20261215"}));

    // Another signal's records and the day before are no members of these blocks.
    unsigned count = 0;
    DM_GetSignalCount(count, 0x1A, "SIGNAL_OTHER", kSignalAllKinds, qvb::xdate(kToday), true);
    ASSERT_TRUE(PumpUntil([&] { return !SignalDaysAsked("SIGNAL_OTHER").empty(); }));
    ASSERT_TRUE(Respond(0x1A, kToday, SignalRecords({{"600012", 0}}), "SIGNAL_OTHER"));
    ASSERT_TRUE(Respond(0x1A, kYesterday, SignalRecords({{"600010", 0}})));
    ASSERT_TRUE(Respond(0x1A, kToday, SignalRecords({{"600005", 0}, {"600006", 1}, {"600007", 2}, {"600008", 3}})));
    ASSERT_TRUE(PumpUntil([&] { return !Members(kSector, "重点关注").empty(); }));
    EXPECT_EQ(Members(kWatch, "涨停预测"), std::vector<std::string>{"600005"});
    EXPECT_EQ(Members(kSector, "第一起涨点"), std::vector<std::string>{"600006"});
    EXPECT_EQ(Members(kSector, "重点关注"), std::vector<std::string>{"600007"});

    // New signals: kind 0 also colours the name of its row, kind 1 leaves it.
    EXPECT_EQ(NameColour("600009"), theme_.value);
    ASSERT_TRUE(Signal(0x1A, "600009", 0));
    ASSERT_TRUE(Signal(0x1A, "600011", 1));
    ASSERT_TRUE(Signal(0x1A, "600009", 0));  // sent again: still one member
    ASSERT_TRUE(PumpUntil([&] { return Members(kWatch, "涨停预测").size() == 2u && Members(kSector, "第一起涨点").size() == 2u; }));
    Pump();
    EXPECT_EQ(Members(kWatch, "涨停预测"), (std::vector<std::string>{"600005", "600009"}));
    EXPECT_EQ(NameColour("600009"), theme_.text);
    EXPECT_EQ(NameColour("600011"), theme_.value);

    // A board opened later the same day empties nothing and takes the held records at once.
    ASSERT_EQ(DMS_DeleteBlockSymbolRelationship(CBlockInfo(kWatch, "涨停预测"), Stock(5)), DM_OK);
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    board = nullptr;
    Open(1000, 600, BlockParam(kWatch, "涨停预测"));
    EXPECT_EQ(Members(kWatch, "涨停预测"), (std::vector<std::string>{"600009", "600005"}));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600009", "600005"}));

    // A new day empties the blocks; its first signal rebuilds the list that shows the block.
    ASSERT_TRUE(SendStatus(0x1A, kTomorrow, 2));
    ASSERT_TRUE(PumpUntil([&] { return Members(kWatch, "涨停预测").empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<std::string> asked = SignalDaysAsked();
        return std::find(asked.begin(), asked.end(), "26/20261216") != asked.end();
    }));
    ASSERT_TRUE(Respond(0x1A, kTomorrow, SignalRecords({})));
    ASSERT_TRUE(Signal(0x1A, "600013", 0));
    ASSERT_TRUE(PumpUntil([&] { return Sheet().GetItemCount() == 1; }));
    EXPECT_EQ(Codes(), std::vector<std::string>{"600013"});
}

TEST_F(BoardMenus, Pictures) {
    Open(900, 500, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    std::string seen;
    AnswerMenu(driver_, 0, &seen, "board_row_menu.png");
    // Opens the popup of related blocks before the picture: the script's keys run after it.
    Click(RowPoint(0), WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_FALSE(seen.empty());
    AnswerMenu(driver_, 0, &seen, "board_header_menu.png");
    Click(HeaderPoint(Column(125)), WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_FALSE(seen.empty());
}

}  // namespace

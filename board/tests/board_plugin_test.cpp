// The board as the main program gets it: made by class name through libQVBoard.so's export, put
// into a layout cell, given a market section; its fully visible rows register at the quote
// peer, their memory is asked for once, and the answer shows in the cells.
#include "board/tests/board_fixture.h"

#include <algorithm>

#include "controls/grid/sheet_wnd.h"

namespace {

using boardtest::BoardPeer;
using boardtest::Stock;

CSSheetWnd* SheetOf(CQVBaseView& view) {
    CWnd* child = CWnd::FromHandlePermanent(::GetDlgItem(view.m_hWnd, 256));
    return dynamic_cast<CSSheetWnd*>(child);
}

int ColumnTitled(CSSheetWnd& sheet, const std::string& title) {
    for (int c = 0; c < sheet.GetColumnCount(); ++c)
        if (sheet.GetColumnText(c) == title)
            return c;
    return -1;
}

TEST_F(BoardPeer, TheFactoryMakesTheBoardByNameAndABaseViewForOtherNames) {
    const struct {
        const char* name;
        const char* kind;  // the run-time class the view reports
    } cases[] = {
        {"CQVBoard", "CQVBoard"},
        {"CQVRankQuoteView", "CQVRankQuoteView"},
        {"CVornakTradeView", "CVornakTradeView"},
        {"CQVBlockTraceView", "CQVBlockTraceView"},
        {"CQVF10View", "CQVF10View"},
        {"cqvboard", "CQVBaseView"},
        {"", "CQVBaseView"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CQVBaseView> view(make_(c.name));
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_STREQ(view->GetRuntimeClass()->m_lpszClassName, c.kind) << c.name;
    }
}

TEST_F(BoardPeer, VisibleRowsRegisterAtThePeerAndShowTheAnsweredValues) {
    // Its list is handed over in the turn that made it, as the frame does: a board left without
    // one lists a section of its own once its window runs, and would register its rows twice.
    CQVBaseView& board =
        OpenBoard(900, 400, "CQVBoard", [](CQVBaseView& view) { view.ChangeParam(nullptr, SectionParam(0x1A, 1, "A股")); });
    ASSERT_NE(board_, nullptr);
    Pump();
    CSSheetWnd* sheet = SheetOf(board);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetItemCount(), kStocks);

    // Rows of 24 px under the header: the whole rows that fit, the next one cut.
    CRect client;
    sheet->GetClientRect(&client);
    const int whole = (client.Height() - sheet->GetHeaderHeight()) / 24;
    ASSERT_GT(whole, 5);
    ASSERT_NE((client.Height() - sheet->GetHeaderHeight()) % 24, 0) << "the next row is cut";
    std::vector<CSymbolInfo> visible;
    for (int n = 1; n <= whole; ++n)
        visible.push_back(Stock(n));
    std::vector<CSymbolInfo> registered;
    ASSERT_TRUE(PumpUntil([&] {
        registered = RegisteredRows();
        return registered.size() >= visible.size();
    }));
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, visible) << "only the fully visible rows";
    std::vector<CSymbolInfo> asked;
    ASSERT_TRUE(PumpUntil([&] {
        asked = MemoryAsked();
        return asked.size() >= visible.size();
    }));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, visible);

    std::vector<std::pair<CSymbolInfo, boardtest::Quote>> answers;
    for (int n = 1; n <= whole; ++n)
        answers.push_back({Stock(n), {{125, 10 + n}, {129, 12}, {126, 10 + n}, {130, 13}, {131, 9}, {401, 1000 * n}}});
    ASSERT_TRUE(AnswerMemory(answers));
    const int last = ColumnTitled(*sheet, QV_GetItemNoShortName(125));
    ASSERT_GE(last, 0);
    const std::string lastPrice = std::to_string(10 + whole) + ".00";
    ASSERT_TRUE(PumpUntil([&] { return sheet->GetItemText(whole - 1, last) == lastPrice; }))
        << "the last whole row shows " << sheet->GetItemText(whole - 1, last);
    EXPECT_EQ(sheet->GetItemText(0, last), "11.00");
    EXPECT_EQ(sheet->GetItemText(whole, last), "-") << "the cut row was not read";
    EXPECT_EQ(sheet->GetItemText(0, ColumnTitled(*sheet, "代码")), "600001");
}

}  // namespace

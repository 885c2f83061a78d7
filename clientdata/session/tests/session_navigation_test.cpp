// The current symbol and the symbol list for paging, with the market's own order behind it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/session/tests/session_fixture.h"

namespace {

using sessiontest::SymText;

// Two tests drive the static navigation state of CQVSession: the current symbol, the paging list
// and the search for a neighbour. The first stores values and reads them back as text, the second
// runs a table of paging requests. The state is static, so it outlives a single call, and each
// table row clears the list before filling it again.
class SessionNavigation : public sessiontest::SessionModuleFixture {};

TEST_F(SessionNavigation, TheCurrentSymbolAndTheListAreKeptAsGiven) {
    CSymbolInfo current;
    CQVSession::GetCurrentSymbol(current);
    // With nothing set yet, the answer is service 0 with an empty id, printed as two hex digits, a
    // colon and the id.
    EXPECT_EQ(SymText(current), "00:");
    CQVSession::SetCurrentSymbol(CSymbolInfo(0x21, "600002"));
    CQVSession::GetCurrentSymbol(current);
    EXPECT_EQ(SymText(current), "21:600002");

    // The repeated 600001 shows that the list drops no duplicates and keeps the order of adding.
    for (const char* id : {"600001", "600002", "600001"}) {
        CQVSession::AddSymbolToList(CSymbolInfo(0x21, id));
    }
    std::vector<CSymbolInfo> list;
    EXPECT_EQ(CQVSession::GetCurrentSymbolList(list), 1);
    EXPECT_EQ(SymText(list), "{21:600001,21:600002,21:600001}");
    CQVSession::ClearSymbolList();
    // The vector still holds three entries from the call before, so this also proves that an empty
    // list clears the caller's vector and still answers 1.
    EXPECT_EQ(CQVSession::GetCurrentSymbolList(list), 1);
    EXPECT_TRUE(list.empty());
}

TEST_F(SessionNavigation, PreviousAndNextWrapInTheListOrFollowTheMarket) {
    struct Case {
        const char* name;
        std::vector<std::string> list;  // ids of market 21
        CSymbolInfo current;
        int next;
        int result;
        std::string got;  // the result symbol; "untouched" when left alone
    };
    const CSymbolInfo a(0x21, "A"), b(0x21, "B"), c(0x21, "C"), d(0x21, "D");
    // In the duplicate row the search stops at index 0, so the previous one wraps to index 2,
    // again A; a match at index 2 would have given B.
    const std::vector<Case> cases = {
        {"next of the last wraps to the first", {"A", "B", "C"}, c, 1, 1, "21:A"},
        {"previous of the first wraps to the last", {"A", "B", "C"}, a, 0, 1, "21:C"},
        {"next of the first", {"A", "B", "C"}, a, 1, 1, "21:B"},
        {"previous of the middle", {"A", "B", "C"}, b, 0, 1, "21:A"},
        {"any non-zero asks for the next", {"A", "B", "C"}, b, -3, 1, "21:C"},
        {"a one-symbol list holding it has nowhere to go", {"A"}, a, 1, 0, "untouched"},
        {"a duplicate is found at its first place", {"A", "B", "A"}, a, 0, 1, "21:A"},
        {"outside the list the market's order decides", {"A", "B", "C"}, CSymbolInfo(0x21, "600001"), 1, 1,
         "21:600002"},
        {"the market's order (by id) wraps too", {}, CSymbolInfo(0x21, "000001"), 0, 1, "21:600003"},
        {"a symbol the market does not know", {"A"}, d, 1, 0, "untouched"},
        {"an unknown market", {}, CSymbolInfo(0x55, "600001"), 1, 0, "untouched"},
    };
    for (const Case& k : cases) {
        CQVSession::ClearSymbolList();
        for (const std::string& id : k.list) {
            CQVSession::AddSymbolToList(CSymbolInfo(0x21, id));
        }
        // The marker id shows whether a refused request left the caller's symbol alone.
        CSymbolInfo result(0x99, "untouched");
        EXPECT_EQ(CQVSession::GetPrevNexSymbol(k.current, result, k.next), k.result) << k.name;
        EXPECT_EQ(result.symbol_id == "untouched" ? "untouched" : SymText(result), k.got) << k.name;
    }
}

}  // namespace

// Row values of the quote board: item slots, storing, cell texts and the sort order of rows.
#include "board/quote_row_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Each test calls this for itself, so that it also passes when run alone or in another order.
// Repeating it is harmless, as a known number keeps its slot; leaving it out would make the stores
// below drop their values.
void RegisterBoardItems() {
    for (uint16_t item : {0, 101, 102, 125, 126, 129, 184, 185, 1018, 2020, 10})
        quote_item_slots::Register(item);
}

TEST(QuoteItemSlotsTest, NumbersKeepTheirSlotsForTheProcess) {
    // The 40000 numbers are outside the board's own items, so they do not disturb the other tests.
    // The check for first + 1 relies on nothing being registered between 40001 and 40002.
    const int first = quote_item_slots::Register(40001);
    EXPECT_GE(first, 0);
    EXPECT_EQ(quote_item_slots::Register(40001), first);
    EXPECT_EQ(quote_item_slots::Find(40001), first);
    EXPECT_EQ(quote_item_slots::Register(40002), first + 1);
    // Looking a number up does not register it: an unknown one gives -1.
    EXPECT_EQ(quote_item_slots::Find(40999), -1);
}

TEST(QuoteItemSlotsTest, AnotherViewsColumnsLeaveARowsValues) {
    RegisterBoardItems();
    tagQuoteRowData row;
    row.StoreDouble(126, 10.5, 2);
    row.StoreText(2020, "浦发银行");
    // Another board builds a different column set: new numbers take new slots, old ones stay.
    for (uint16_t item : {40100, 40101, 40102}) quote_item_slots::Register(item);
    ASSERT_NE(row.Find(126), nullptr);
    EXPECT_EQ(row.Find(126)->GetText(), "10.50");
    EXPECT_EQ(row.Find(2020)->GetText(), "浦发银行");
    // A slot given out after the row's last store reads as having no holder, not as another item's
    // value.
    EXPECT_EQ(row.Find(40100), nullptr);
}

TEST(QuoteRowDataTest, StoringKeepsFlagsAndReplacesHoldersOfAnotherType) {
    RegisterBoardItems();
    tagQuoteRowData row;
    // Of 0x83 the holder keeps the low bits, 3, which are its decimals; bit 0x80 is dropped.
    row.StoreDouble(126, 1.0, 0x83);  // the percent bit is not the store's to set
    auto* price = dynamic_cast<CQVDoubleFormat*>(row.Find(126));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->flags, 3);
    price->flags |= CQVDoubleFormat::kPercent;  // as the colouring pass does
    // The holder already exists, so its flags win over the decimals passed here: it stays at 3
    // decimals with the percent sign, and 2.5 reads "2.500%" rather than "2.5". Each new quote can
    // thus be stored without undoing the colouring.
    row.StoreDouble(126, 2.5, 1);
    EXPECT_EQ(row.Find(126), price) << "the holder is kept";
    EXPECT_EQ(row.Find(126)->GetText(), "2.500%");

    // A value of another type puts a new holder in the slot, so the price pointer must not be used
    // from here on.
    row.StoreUnsigned(126, 7);
    ASSERT_EQ(row.Find(126)->GetType(), 4);
    EXPECT_EQ(row.Find(126)->GetText(), "7");
    row.StoreText(126, "x");
    EXPECT_EQ(row.Find(126)->GetText(), "x");

    row.StoreDouble(40998, 1.0, 2);  // never registered: nothing stored
    EXPECT_EQ(row.Find(40998), nullptr);
}

TEST(QuoteRowDataTest, CellTexts) {
    RegisterBoardItems();
    struct Case {
        const char* what;
        int index_flag;
        // 0 and -1 differ: 0 stores a holder with the value zero, a stock not yet traded, while -1
        // stores nothing.
        double price;     // item 126, < 0 for no holder
        double prev;      // item 101, < 0 for no holder
        uint16_t item;
        const char* text;
    };
    // While item 126 is zero, value columns show "-" although item 10 holds 1.234, but code, name
    // and row number stay. The previous close stays for a stock and is dashed for an index.
    const Case cases[] = {
        {"traded stock, value column", 0, 10.0, 9.0, 10, "1.23"},
        {"traded stock, previous close", 0, 10.0, 9.0, 101, "9.00"},
        {"no trade yet, value column", 0, 0, 9.0, 10, "-"},
        {"no trade yet, previous close", 0, 0, 9.0, 101, "9.00"},
        {"no trade yet, open 102", 0, 0, 9.0, 102, "-"},  // no holder for 102
        {"no trade yet, code", 0, 0, 9.0, 1018, "600000"},
        {"no trade yet, name", 0, 0, 9.0, 2020, "浦发银行"},
        {"no price at all, previous close", 0, -1, -1, 101, "-"},
        {"index without trade, previous close", 1, 0, 9.0, 101, "-"},
        {"index without trade, code", 1, 0, 9.0, 1018, "600000"},
        {"traded index, value column", 1, 3000, 2990, 10, "1.23"},
        {"empty text holder", 0, 10.0, 9.0, 185, "-"},
        {"column without holder", 0, 10.0, 9.0, 184, "-"},
        {"row number column", 0, 0, 0, 0, "3"},
    };
    for (const Case& c : cases) {
        tagQuoteRowData row;
        row.index_flag = c.index_flag;
        if (c.price >= 0) row.StoreDouble(126, c.price, 2);
        if (c.prev >= 0) row.StoreDouble(101, c.prev, 2);
        row.StoreDouble(10, 1.234, 2);
        row.StoreText(1018, "600000");
        row.StoreText(2020, "浦发银行");
        row.StoreText(185, "");
        row.StoreUnsigned(0, 3);
        EXPECT_EQ(QuoteCellText(&row, c.item), c.text) << c.what;
    }
    EXPECT_EQ(QuoteCellText(nullptr, 1018), "-") << "a row without values";
}

TEST(QuoteRowDataTest, SortPutsRowsWithoutValueLastAndKeepsEqualRowsInOrder) {
    RegisterBoardItems();
    // Values of item 126 by source position; -1 leaves the row without a holder.
    const double values[] = {5, -1, 7, 5, -1, 1, 7};
    // 5 and 7 each occur twice and two rows have no value, so ties are tested among numbers as
    // well as among empty rows.
    std::vector<tagQuoteRowData> rows(std::size(values));
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].StoreUnsigned(0, static_cast<uint32_t>(i));
        if (values[i] >= 0) rows[i].StoreDouble(126, values[i], 2);
    }
    struct Case {
        bool descending;
        std::vector<int> order;  // source positions
    };
    const Case cases[] = {
        {false, {5, 0, 3, 2, 6, 1, 4}},
        {true, {2, 6, 0, 3, 5, 1, 4}},
    };
    for (const Case& c : cases) {
        std::vector<const tagQuoteRowData*> sorted;
        // The sort moves pointers into rows, which must not grow or shrink until the positions
        // have been read back.
        for (const auto& row : rows) sorted.push_back(&row);
        // Descending order is not ascending order reversed: row 2 stays before row 6, and the
        // empty rows 1 and 4 come last both ways. That takes a stable sort and a comparison that
        // calls equal rows neither before nor after each other.
        std::stable_sort(sorted.begin(), sorted.end(), [&](auto* a, auto* b) {
            return QuoteRowBefore(a, b, 126, c.descending);
        });
        std::vector<int> order;
        // The distance from the start of rows gives the source position back.
        for (auto* row : sorted) order.push_back(static_cast<int>(row - rows.data()));
        EXPECT_EQ(order, c.order) << (c.descending ? "descending" : "ascending");
    }
}

TEST(QuoteRowDataTest, SortOrderIsStrictWeak) {
    RegisterBoardItems();
    tagQuoteRowData with, without, nan;
    with.StoreDouble(126, 1.0, 2);
    nan.StoreDouble(126, std::numeric_limits<double>::quiet_NaN(), 2);
    for (bool descending : {false, true}) {
        // A row must not come before itself. A comparison that allowed it, such as <= in place of
        // <, would make the standard sorts undefined.
        EXPECT_FALSE(QuoteRowBefore(&with, &with, 126, descending));
        EXPECT_FALSE(QuoteRowBefore(&without, &without, 126, descending));
        EXPECT_TRUE(QuoteRowBefore(&with, &without, 126, descending));
        EXPECT_FALSE(QuoteRowBefore(&without, &with, 126, descending));
        // A NaN sorts as no value, so that it is not equal to every number at once.
        EXPECT_FALSE(QuoteRowBefore(&nan, &with, 126, descending));
        EXPECT_TRUE(QuoteRowBefore(&with, &nan, 126, descending));
        // NaN and no value rank as equals, so neither comes before the other; the numbers stay
        // ahead of both.
        EXPECT_FALSE(QuoteRowBefore(&nan, &without, 126, descending));
        EXPECT_FALSE(QuoteRowBefore(&without, &nan, 126, descending));
    }
}

}  // namespace

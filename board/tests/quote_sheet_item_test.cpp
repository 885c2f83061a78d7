// Rows of the quote sheet: values instead of cell texts, cell colours still kept.
#include "board/quote_sheet_item.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(QuoteSheetItemTest, KeepsValuesNotTexts) {
    quote_item_slots::Register(1018);
    std::unique_ptr<CSItem> row = std::make_unique<CQVSQuoteItem>();
    auto& quote = static_cast<CQVSQuoteItem&>(*row);
    quote.Values().StoreText(1018, "600000");
    EXPECT_EQ(row->SetGridText(0, "abc"), 0);
    EXPECT_EQ(row->SetGrid(0, tagSSTextItemGrid{}), 0);
    EXPECT_EQ(row->SetGrid(1, "abc", 0, -1, 1, 2), 0);
    EXPECT_EQ(row->GetGridText(0), "-");
    EXPECT_EQ(quote.m_dwStamp, 0u);
    EXPECT_EQ(QuoteCellText(&quote.Values(), 1018), "600000");
    // Colours of a cell still work on the plain cell record.
    EXPECT_EQ(row->SetGridTextColor(3, 0x123456), 1);
    EXPECT_EQ(row->GetGridTextColor(3), 0x123456u);
    EXPECT_EQ(row->GetGridText(3), "-");
    row.reset();  // frees the values through the base (checked by the sanitizer build)
}

}  // namespace

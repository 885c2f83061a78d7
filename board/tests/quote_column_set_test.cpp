// Column set strings of the quote board, as the settings hold them and Guest.ini gets them back.
#include "board/quote_column_set.h"

#include <gtest/gtest.h>

namespace {

std::string Describe(const std::vector<tagQuoteColumnDef>& columns) {
    std::string text;
    for (const auto& c : columns)
        text += std::to_string(c.item) + "/" + std::to_string(c.width) + "/" + std::to_string(c.format) + " ";
    return text;
}

TEST(QuoteColumnSetTest, ParsesPiecesIntoColumns) {
    struct Case {
        std::string set;
        std::string columns;  // item/width/format of each
    };
    const Case cases[] = {
        // A piece that is not a number makes a second row-number column.
        {"0,1018:80,abc,126", "0/70/0 1018/80/0 0/70/0 126/70/1 "},
        {"", ""},
        {",,", ""},
        {"2020:90,,126:0,", "2020/90/1 126/0/1 "},
        {"65537:5", "1/5/1 "},  // item numbers are 16-bit
        {"126:99999999999999999999", "126/2147483647/1 "},
        {"12abc:40x", "12/40/1 "},
        {"1018:", "1018/0/0 "},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(ParseQuoteColumnSet(c.set)), c.columns) << c.set;
}

TEST(QuoteColumnSetTest, WritesWidthsThatReadBackTheSame) {
    const std::vector<tagQuoteColumnDef> columns = {{0, 40, 0}, {1018, 80, 0}, {126, 72, 1}};
    const std::string set = FormatQuoteColumnSet(columns);
    EXPECT_EQ(set, "0:40,1018:80,126:72");
    EXPECT_EQ(Describe(ParseQuoteColumnSet(set)), Describe(columns));
    EXPECT_EQ(FormatQuoteColumnSet({}), "");
}

TEST(QuoteColumnSetTest, DefaultSetByCaption) {
    struct Case {
        std::string caption;
        std::string set;
    };
    const Case cases[] = {
        {"上证指数", "default_index"},
        {"指数板块", "default_index"},
        {"沪市A股", "default_stock"},
        {"", "default_stock"},
        // The bytes of "指数" straddling two characters are no match.
        {std::string("\xB0") + "指数", "default_stock"},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultQuoteColumnSetName(c.caption), c.set) << c.caption;
}

}  // namespace

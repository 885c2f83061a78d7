// Cell colours and writing flags from the items' display attributes.
#include "board/quote_colouring.h"

#include "util/settings_functions.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// Packs the fields as the settings store them: show type from bit 0, Comp from bit 4, Color from
// bit 8 and digits from bit 13. Attr(1, 4, 2) is 1 + 64 + 512 + 2 * 8192 = 16961. Nothing is
// masked, so an argument too wide for its field would spill into the next one.
uint32_t Attr(int show_type, int comp, int color, int digits = 2) {
    return uint32_t(show_type) | uint32_t(comp) << 4 | uint32_t(color) << 8 | uint32_t(digits) << 13;
}

TEST(QuoteColouringTest, AttributeFieldsUnpack) {
    tagQuoteItemAttr attr;
    EXPECT_EQ(attr.Digits(), 7) << "an unlisted item takes the symbol's decimals";
    EXPECT_EQ(attr.ShowType(), 0);
    EXPECT_EQ(attr.Comp(), 0);
    EXPECT_EQ(attr.Color(), 0);
    // Each field gets a different non-zero value, and bit 16 is set just above the digits, so a
    // wrong shift or mask in one accessor would pick up a neighbour's bits.
    attr.bits = Attr(6, 4, 3, 5) | 1u << 16;
    EXPECT_EQ(attr.ShowType(), 6);
    EXPECT_EQ(attr.Comp(), 4);
    EXPECT_EQ(attr.Color(), 3);
    EXPECT_EQ(attr.Digits(), 5);
    EXPECT_TRUE(attr.IsDivied());
}

TEST(QuoteColouringTest, ColoursAndFlagsByAttribute) {
    // Distinct colours so that every pick is visible.
    tagQuoteTheme theme;
    theme.text = 0x000001, theme.value = 0x000002, theme.up = 0x000003, theme.down = 0x000004,
    theme.equal = 0x000005, theme.white = 0x000006, theme.red = 0x000007, theme.green = 0x000008;
    // A NaN is neither above nor below 0, so its case below expects the equal colour.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        // Each case owns its holder because colouring writes display flags into it; a shared one
        // would carry the percent sign or the stars on to the next case.
        std::shared_ptr<CQVBaseDisplayFormat> holder;
        uint32_t attr;
        // Counts for Comp 1. The Comp 4 cases keep 9 here on purpose: 1.5 coming out as up shows
        // that it was compared with 0, since against 9 it would be down.
        double base;  // item 129
        COLORREF colour;
        std::string text;
    };
    // A base of 0 or 0.000001 counts as no base and gives the equal colour, even though 9.00 is
    // larger. Unsigned holders ignore Comp, and marks 3 and 4 have fixed colours that are not in
    // the theme.
    const Case cases[] = {
        {"plain value", std::make_shared<CQVDoubleFormat>(10.0, 2), Attr(0, 0, 0), 9, 0x000002, "10.00"},
        {"Color 1", std::make_shared<CQVDoubleFormat>(10.0, 2), Attr(0, 0, 1), 9, 0x000001, "10.00"},
        {"Color 2", std::make_shared<CQVTextFormat>("a"), Attr(0, 0, 2), 9, 0x000006, "a"},
        {"Color 3", std::make_shared<CQVUnsignedFormat>(5, 0), Attr(0, 0, 3), 9, 0x000007, "5"},
        {"Color 4", std::make_shared<CQVUnsignedFormat>(5, 0), Attr(0, 0, 4), 9, 0x000008, "5"},
        {"Color 7", std::make_shared<CQVUnsignedFormat>(5, 0), Attr(0, 0, 7), 9, 0x000002, "5"},
        {"up against 129", std::make_shared<CQVDoubleFormat>(10.0, 2), Attr(0, 1, 0), 9, 0x000003, "10.00"},
        {"down against 129", std::make_shared<CQVDoubleFormat>(8.0, 2), Attr(0, 1, 0), 9, 0x000004, "8.00"},
        {"equal to 129", std::make_shared<CQVDoubleFormat>(9.0, 2), Attr(0, 1, 0), 9, 0x000005, "9.00"},
        {"129 missing", std::make_shared<CQVDoubleFormat>(9.0, 2), Attr(0, 1, 0), 0, 0x000005, "9.00"},
        {"129 tiny", std::make_shared<CQVDoubleFormat>(9.0, 2), Attr(0, 1, 0), 0.000001, 0x000005, "9.00"},
        {"percent up against 0", std::make_shared<CQVDoubleFormat>(1.5, 2), Attr(1, 4, 0), 9, 0x000003, "1.50%"},
        {"percent down against 0", std::make_shared<CQVDoubleFormat>(-1.5, 2), Attr(1, 4, 0), 9, 0x000004,
         "-1.50%"},
        {"zero against 0", std::make_shared<CQVDoubleFormat>(0.0, 2), Attr(0, 4, 0), 9, 0x000005, "0.00"},
        {"NaN against 0", std::make_shared<CQVDoubleFormat>(nan, 0), Attr(0, 4, 0), 9, 0x000005, "nan"},
        {"other Comp", std::make_shared<CQVDoubleFormat>(3.0, 0), Attr(0, 2, 1), 9, 0x000005, "3"},
        {"Comp on unsigned", std::make_shared<CQVUnsignedFormat>(3, 0), Attr(0, 4, 0), 9, 0x000002, "3"},
        {"stars", std::make_shared<CQVUnsignedFormat>(2, 0), Attr(5, 0, 0), 9, 0x000002, "-★★"},
        {"mark 1", std::make_shared<CQVUnsignedFormat>(1, 0), Attr(6, 0, 1), 9, 0x000007, "▲"},
        {"mark 2", std::make_shared<CQVUnsignedFormat>(2, 0), Attr(6, 0, 1), 9, 0x000008, "▼"},
        {"mark 3", std::make_shared<CQVUnsignedFormat>(3, 0), Attr(6, 0, 1), 9, 0x00FFFF, "●"},
        {"mark 4", std::make_shared<CQVUnsignedFormat>(4, 0), Attr(6, 0, 1), 9, 0xFF0000, "■"},
        {"no mark", std::make_shared<CQVUnsignedFormat>(9, 0), Attr(6, 0, 1), 9, 0x000001, "-"},
        {"percent on unsigned", std::make_shared<CQVUnsignedFormat>(9, 0), Attr(1, 0, 0), 9, 0x000002, "9"},
        {"stars on double", std::make_shared<CQVDoubleFormat>(2.0, 0), Attr(5, 0, 0), 9, 0x000002, "2"},
    };
    for (const Case& c : cases) {
        tagQuoteItemAttr attr;
        attr.bits = c.attr;
        // Colouring has to come before GetText: it sets the flags the text is made from. The
        // holder of 1.5 is built without a percent sign and reads "1.50%" after this call.
        EXPECT_EQ(ColourQuoteValue(*c.holder, attr, c.base, theme), c.colour) << c.what;
        EXPECT_EQ(c.holder->GetText(), c.text) << c.what;
    }
}

TEST(QuoteColouringTest, CacheReadsEachMarketAndItemOnce) {
    CQVSettings store;
    QVS_Init(&store);
    // The path is SEV, then the market in hex, then the item in decimal, which is what Get(0x1A,
    // 126) has to look up. The value "A" holds the whole packed word.
    CQVAttrTreeNode* item = QVS_CreateKey(QVS_CreateKey(QVS_CreateRootKey("SEV"), "1A"), "126");
    QVS_SetIntAttr(item, "A", static_cast<int>(Attr(1, 4, 2)));

    CQVItemAttrCache cache;
    EXPECT_EQ(cache.Get(0x1A, 126).bits, Attr(1, 4, 2));
    EXPECT_EQ(cache.Get(0x1A, 125).bits, tagQuoteItemAttr::kUnlisted) << "an item the market does not list";
    EXPECT_EQ(cache.Get(0x1B, 126).bits, tagQuoteItemAttr::kUnlisted) << "another market";
    // Kept: a later change of the settings is not read again until the cache is cleared.
    QVS_SetIntAttr(item, "A", static_cast<int>(Attr(0, 1, 0)));
    // Still the first word, 16961, although the settings now hold 16 + 2 * 8192 = 16400.
    EXPECT_EQ(cache.Get(0x1A, 126).bits, Attr(1, 4, 2));
    cache.Clear();
    EXPECT_EQ(cache.Get(0x1A, 126).bits, Attr(0, 1, 0));
    // The store is a local variable, so the settings must stop pointing at it before the test
    // returns. The checks above are EXPECTs, which lets a failed one still reach this line.
    QVS_Init(nullptr);
}

}  // namespace

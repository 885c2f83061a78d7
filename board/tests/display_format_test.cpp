// The cell holders' texts and ordering, as the quote board and the tick views write and sort them.
#include "include/qv_display_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

std::string Stars(int n) {
    std::string text = "-";
    for (int i = 0; i < n; ++i) text += "★";
    return text;
}

TEST(DisplayFormatTest, TextsFollowValueAndFlags) {
    struct Case {
        std::shared_ptr<CQVBaseDisplayFormat> holder;
        std::string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {std::make_shared<CQVDoubleFormat>(0.0, 0), "0"},
        {std::make_shared<CQVDoubleFormat>(0.0, 3), "0.000"},
        {std::make_shared<CQVDoubleFormat>(3.456, 2), "3.46"},
        {std::make_shared<CQVDoubleFormat>(3.456, 0x82), "3.46%"},
        {std::make_shared<CQVDoubleFormat>(-1.5, 0x80), "-2%"},
        {std::make_shared<CQVDoubleFormat>(nan, 2), "nan"},
        {std::make_shared<CQVUnsignedFormat>(5, 0), "5"},
        {std::make_shared<CQVUnsignedFormat>(5, 2), "-"},
        {std::make_shared<CQVUnsignedFormat>(0, 1), "-"},
        {std::make_shared<CQVUnsignedFormat>(3, 1), Stars(3)},
        {std::make_shared<CQVUnsignedFormat>(10, 1), Stars(10)},
        // A bad value writes no more stars than a cell holds.
        {std::make_shared<CQVUnsignedFormat>(1000000, 1), Stars(10)},
        {std::make_shared<CQVUnsignedFormat>(1, 2), "▲"},
        {std::make_shared<CQVUnsignedFormat>(2, 3), "▼"},  // the mark rule wins over the stars
        {std::make_shared<CQVUnsignedFormat>(3, 2), "●"},
        {std::make_shared<CQVUnsignedFormat>(4, 2), "■"},
        {std::make_shared<CQVUnsignedFormat>(0, 2), "-"},
        // Values of 2^31 and more stay positive.
        {std::make_shared<CQVUnsignedFormat>(2147483648u, 0), "2147483648"},
        {std::make_shared<CQVUnsignedFormat>(4294967295u, 0), "4294967295"},
        {std::make_shared<CQVTextFormat>("浦发银行"), "浦发银行"},
        {std::make_shared<CQVTextFormat>(""), ""},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].holder->GetText(), cases[i].text) << "case " << i;
}

TEST(DisplayFormatTest, TypeIdsAndFlagsOfEachInstance) {
    EXPECT_EQ(CQVDoubleFormat().GetType(), 5);
    EXPECT_EQ(CQVUnsignedFormat().GetType(), 4);
    EXPECT_EQ(CQVTextFormat().GetType(), 7);
    // Flags and value may change after creation; the text follows.
    CQVDoubleFormat price(12.5, 2);
    price.flags |= CQVDoubleFormat::kPercent;
    price.value = 1.25;
    EXPECT_EQ(price.GetText(), "1.25%");
    // The widest flags do not overrun the text.
    EXPECT_EQ(CQVDoubleFormat(1e308, 0x7f).GetText().size(), 309u + 1 + 127);
}

TEST(DisplayFormatTest, ComparisonsOfOneType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::shared_ptr<CQVBaseDisplayFormat> a, b;
        int compare;  // also gives IsLess (-1) and IsGreater (1)
    };
    const std::vector<Case> cases = {
        {std::make_shared<CQVDoubleFormat>(1.5, 2), std::make_shared<CQVDoubleFormat>(1.5, 0), 0},
        {std::make_shared<CQVDoubleFormat>(1.4, 2), std::make_shared<CQVDoubleFormat>(1.5, 2), -1},
        {std::make_shared<CQVDoubleFormat>(-1.0, 2), std::make_shared<CQVDoubleFormat>(-2.0, 2), 1},
        {std::make_shared<CQVDoubleFormat>(nan, 2), std::make_shared<CQVDoubleFormat>(1.0, 2), 0},
        {std::make_shared<CQVDoubleFormat>(1.0, 2), std::make_shared<CQVDoubleFormat>(nan, 2), 0},
        // Unsigned 32-bit order: 2^31 is greater than 1, not negative.
        {std::make_shared<CQVUnsignedFormat>(2147483648u, 0), std::make_shared<CQVUnsignedFormat>(1, 0), 1},
        {std::make_shared<CQVUnsignedFormat>(7, 1), std::make_shared<CQVUnsignedFormat>(7, 0), 0},
        {std::make_shared<CQVTextFormat>("ABC"), std::make_shared<CQVTextFormat>("abc"), -1},
        {std::make_shared<CQVTextFormat>("abc"), std::make_shared<CQVTextFormat>("abc"), 0},
        {std::make_shared<CQVTextFormat>(""), std::make_shared<CQVTextFormat>("a"), -1},
        // Chinese texts order by their GBK bytes, which are above every ASCII byte.
        {std::make_shared<CQVTextFormat>("浦发"), std::make_shared<CQVTextFormat>("zz"), 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.a->Compare(*c.b), c.compare) << "case " << i;
        EXPECT_EQ(c.a->IsLess(*c.b), c.compare < 0) << "case " << i;
        EXPECT_EQ(c.a->IsGreater(*c.b), c.compare > 0) << "case " << i;
        EXPECT_EQ(c.b->Compare(*c.a), c.a->Compare(*c.b) == 0 ? 0 : -c.compare) << "case " << i;
    }
    const CQVDoubleFormat one(1.5, 2);
    const double same = 1.5, more = 2.0;
    EXPECT_EQ(one.CompareValue(&same), 0);
    EXPECT_EQ(one.CompareValue(&more), -1);
    EXPECT_EQ(one.CompareValue(&nan), 0);
}

TEST(DisplayFormatTest, HoldersOfTwoTypesOrderByTypeId) {
    // Reading the other holder at this holder's type would be undefined; the type ids decide.
    const CQVDoubleFormat price(1e9, 2);
    const CQVUnsignedFormat volume(1, 0);
    const CQVTextFormat name("a");
    const std::vector<const CQVBaseDisplayFormat*> holders = {&volume, &price, &name};  // ids 4, 5, 7
    for (size_t i = 0; i < holders.size(); ++i)
        for (size_t j = 0; j < holders.size(); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(holders[i]->Compare(*holders[j]), expected) << i << " against " << j;
            EXPECT_EQ(holders[i]->IsLess(*holders[j]), expected < 0) << i << " against " << j;
            EXPECT_EQ(holders[i]->IsGreater(*holders[j]), expected > 0) << i << " against " << j;
        }
}

TEST(DisplayFormatTest, DeletedThroughTheBase) {
    std::unique_ptr<CQVBaseDisplayFormat> holder = std::make_unique<CQVTextFormat>(std::string(1000, 'x'));
    EXPECT_EQ(holder->GetText().size(), 1000u);
    holder.reset();  // the sanitizer build sees the text freed
}

}  // namespace

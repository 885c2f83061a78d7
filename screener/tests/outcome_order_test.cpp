// The UI thread's order of the workers' outcomes: what it commits is what one worker gives.
#include <gtest/gtest.h>

#include "screener/base_sel_stock.h"

namespace {

SelOutcome Outcome(int index, int result = kSelNoMatch) {
    SelOutcome o;
    o.index = index;
    o.result = result;
    o.log = std::to_string(index) + " ";
    return o;
}

std::vector<int> Indices(const std::vector<SelOutcome>& due) {
    std::vector<int> out;
    for (const SelOutcome& o : due)
        out.push_back(o.index);
    return out;
}

TEST(OutcomeOrderTest, HoldsLaterOutcomesUntilTheGapBeforeThemFills) {
    CSelOutcomeOrder order;
    EXPECT_TRUE(order.Add({Outcome(1), Outcome(3)}).empty());
    EXPECT_EQ(Indices(order.Add({Outcome(0)})), (std::vector<int>{0, 1}));
    EXPECT_EQ(Indices(order.Add({Outcome(2), Outcome(4)})), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(order.Committed(), 5);
    EXPECT_FALSE(order.Closed());
}

TEST(OutcomeOrderTest, AnAbortOrAStoppedSymbolIsTheLastOutcome) {
    for (int last : {static_cast<int>(kSelAbort), static_cast<int>(kSelStopped)}) {
        SCOPED_TRACE(last);
        CSelOutcomeOrder order;
        // The other worker already finished symbols after the one that ended the run.
        EXPECT_TRUE(order.Add({Outcome(2), Outcome(3, kSelMatch)}).empty());
        EXPECT_EQ(Indices(order.Add({Outcome(0), Outcome(1, last)})), (std::vector<int>{0, 1}));
        EXPECT_TRUE(order.Closed());
        EXPECT_TRUE(order.Add({Outcome(4)}).empty());
        order.Reset();
        EXPECT_FALSE(order.Closed());
        EXPECT_EQ(Indices(order.Add({Outcome(0)})), (std::vector<int>{0}));
    }
}

}  // namespace

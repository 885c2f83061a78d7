// Whether closing offers the missing daily history, and with which flag.
#include <gtest/gtest.h>

#include <vector>

#include "terminal/history_offer.h"

namespace {

// The days run newest first, so a last save of 20241203 lies before days[1] and expects the whole
// range, while 20241204 equals it and expects only the live records.
TEST(HistoryOfferTest, DecidedByTheLastSaveAgainstTheTradeDayBeforeTheLatest) {
    const std::vector<qvb::xdate> days = {qvb::xdate(20241205), qvb::xdate(20241204)};
    struct Case {
        const char* name;
        unsigned long last;
        // With fewer than two days there is no earlier trade day to compare against, so no offer
        // is expected.
        std::vector<qvb::xdate> days;
        // Any nonzero value here expects no offer, even with days missing.
        uint8_t status;
        bool offer;
        bool fromMemory;
    } cases[] = {
        {"never saved: the whole range", 0, days, 0, true, false},
        {"a day missing before the last one: the whole range", 20241203, days, 0, true, false},
        {"only the latest day missing: from the live records", 20241204, days, 0, true, true},
        {"up to date", 20241205, days, 0, false, false},
        {"saved later than the latest day", 20241206, days, 0, false, false},
        {"market open", 20241203, days, 1, false, false},
        {"market in its second open state", 20241204, days, 2, false, false},
        {"one trade day known", 20241203, {qvb::xdate(20241205)}, 0, false, false},
        {"no trade day known", 20241203, {}, 0, false, false},
    };
    for (const Case& c : cases) {
        const qvterm::HistoryOffer got = qvterm::DecideHistoryOffer(c.last, c.days, c.status);
        EXPECT_EQ(got.offer, c.offer) << c.name;
        // Checked without an offer too: the flag must then stay false.
        EXPECT_EQ(got.fromMemory, c.fromMemory) << c.name;
    }
}

}  // namespace

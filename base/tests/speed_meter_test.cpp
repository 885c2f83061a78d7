/*
 * Runs a speed meter on a settable tick, so slot borders fall exactly where a test puts them. A
 * measuring test makes the clock before the meter, triggers byte amounts, advances the tick to
 * finish the slot being filled, then reads rates or raw sums. Rates and samples depend on the
 * window, while the totals run on from the first trigger and include the unfinished slot.
 */
#include "base/speed_meter.h"

#include <gtest/gtest.h>

#include "base/qv_except.h"
#include "platform/sys/tick.h"

namespace {

using qvb::CSpeedMeter;

TEST(SpeedMeter, ZeroSlotWidthOrCountIsRefused) {
    for (auto [width, count] : {std::pair{0u, 20u}, std::pair{250u, 0u}}) {
        try {
            CSpeedMeter meter(width, count);
            ADD_FAILURE() << "no exception for " << width << " x " << count;
        } catch (const qvb::qv_except& e) {
            EXPECT_EQ(e.code(), qvb::QVE_BADARG);
        }
    }
}

TEST(SpeedMeter, NothingTriggeredReportsZero) {
    qvp::TestClock clock(10000);
    CSpeedMeter meter;
    EXPECT_EQ(meter.GetBytesSpeed(), 0.0);
    EXPECT_EQ(meter.GetCountSpeed(), 0.0);
}

TEST(SpeedMeter, CountsOnlyFinishedSlotsOfTheWindow) {
    qvp::TestClock clock(100000);
    CSpeedMeter meter(100, 10);  // a window of one second
    meter.Trigger(400);
    meter.Trigger(600);
    EXPECT_EQ(meter.GetBytesSpeed(), 0.0) << "the slot still filling is left out";
    EXPECT_EQ(meter.GetTotalBytes(), 1000);
    EXPECT_EQ(meter.GetTotalCount(), 2u);

    clock.advance(100);
    meter.Trigger(50);  // a new slot, still filling
    int64_t bytes = 0;
    uint32_t count = 0;
    meter.SampleStat(bytes, count);
    EXPECT_EQ(bytes, 1000);
    EXPECT_EQ(count, 2u);
    EXPECT_DOUBLE_EQ(meter.GetBytesSpeed(), 1000.0);
    EXPECT_DOUBLE_EQ(meter.GetCountSpeed(), 2.0);

    clock.advance(100);
    double bps = 0;
    double eps = 0;
    meter.GetSpeed(bps, eps);
    // Both slots are finished now: 1000 + 50 bytes and 2 + 1 triggers within the one-second
    // window.
    EXPECT_DOUBLE_EQ(bps, 1050.0);
    EXPECT_DOUBLE_EQ(eps, 3.0);
}

TEST(SpeedMeter, SlotsOlderThanTheWindowDropOut) {
    qvp::TestClock clock(100000);
    CSpeedMeter meter(100, 10);
    meter.Trigger(1000);
    clock.advance(1000);  // age exactly the window: still counted
    EXPECT_DOUBLE_EQ(meter.GetBytesSpeed(), 1000.0);
    clock.advance(100);
    EXPECT_EQ(meter.GetBytesSpeed(), 0.0);
}

TEST(SpeedMeter, RingWrapsOverItsSlots) {
    qvp::TestClock clock(100000);
    CSpeedMeter meter(100, 3);
    for (int i = 0; i < 10; ++i) {
        meter.Trigger(10 * (i + 1));
        clock.advance(100);
    }
    // The three finished slots within 300 ms: 80, 90 and 100 bytes.
    int64_t bytes = 0;
    uint32_t count = 0;
    meter.SampleStat(bytes, count);
    EXPECT_EQ(bytes, 270);
    EXPECT_EQ(count, 3u);
    // The total is 10 + 20 + ... + 100, so reusing a slot of the ring takes nothing from it.
    EXPECT_EQ(meter.GetTotalBytes(), 550);
}

TEST(SpeedMeter, ResetClearsEverything) {
    qvp::TestClock clock(100000);
    CSpeedMeter meter(100, 10);
    meter.Trigger(5);
    clock.advance(100);
    // The tick has moved on first, so the 5 bytes sit in a finished slot and would show in the
    // speed if the slots were kept.
    meter.Reset();
    EXPECT_EQ(meter.GetTotalBytes(), 0);
    EXPECT_EQ(meter.GetTotalCount(), 0u);
    EXPECT_EQ(meter.GetBytesSpeed(), 0.0);
}

}  // namespace

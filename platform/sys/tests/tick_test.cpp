/*
 * Checks that a test clock replaces the real tick count while in scope, and that elapsed time
 * survives the 32-bit wrap.
 */
#include "platform/sys/tick.h"

#include <gtest/gtest.h>

TEST(Tick, TestClockReplacesRealClockAndWraps) {
    {
        qvp::TestClock clock(0xFFFFFF00u);
        EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
        // 0xFFFFFF00 + 0x200 is 0x100000100, which keeps only 0x100 in 32 bits.
        clock.advance(0x200);
        EXPECT_EQ(GetTickCount(), 0x100u);
        EXPECT_EQ(qvp::TickElapsed(0xFFFFFF00u, GetTickCount()), 0x200u);
    }
    uint32_t a = GetTickCount();
    uint32_t b = GetTickCount();
    EXPECT_LT(qvp::TickElapsed(a, b), 1000u);
}

// The shared drawing enumerations keep the numbers the views and the line file use.
#include <gtest/gtest.h>

#include "pane/draw_line_types.h"

TEST(DrawLineTypes, NumbersAsFiled) {
    EXPECT_EQ(9, DRAWLINE_REGRESSION);
    EXPECT_EQ(6, DRAWSTATUS_DRAG_END);
    EXPECT_EQ(2, CHART_INTRADAY);
    EXPECT_EQ(24u, sizeof(tagDrawLinePoint));
}

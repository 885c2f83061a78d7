// The pointer's shape: SetCursor answers the shape it replaces, per UI thread.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

// Sets two different shapes in turn and checks that each call hands back the one before. The
// second thread's result starts as `arrow`, so the null must come from GetCursor itself.
TEST(Cursor, SetCursorAnswersThePreviousShapeOfThisThread) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR size_ns = LoadCursor(nullptr, IDC_SIZENS);
    ASSERT_NE(arrow, size_ns);
    HCURSOR before = SetCursor(arrow);
    EXPECT_EQ(SetCursor(size_ns), arrow);
    EXPECT_EQ(GetCursor(), size_ns);
    HCURSOR other_thread = arrow;
    std::thread([&] { other_thread = GetCursor(); }).join();
    EXPECT_EQ(other_thread, nullptr) << "another UI thread has its own shape";
    // Puts back the shape found at the start, so that later tests on this thread do not inherit
    // this one's.
    SetCursor(before);
}

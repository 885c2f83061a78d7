// Under a display: the focused edit's caret becomes the GTK input method's cursor location, in
// the coordinates of the top-level's widget.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/controls/controls.h"
#include "platform/controls/tests/gtk_smoke.h"

namespace {

TEST(GtkSmoke, InputMethodCursorFollowsTheEditCaret) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    InitCommonControls();
    HWND top = GtkSmokeTopLevel("GtkImePlaceHost", "ime", 80, 80, 220, 90);
    ASSERT_NE(top, nullptr);
    HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 20, 30, 150, 24, top, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    auto* widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(top));
    ASSERT_NE(widget, nullptr);
    auto* place = static_cast<const RECT*>(g_object_get_data(G_OBJECT(widget), "qv-input-method-place"));
    ASSERT_NE(place, nullptr);
    // Empty, the caret stands at the edit's left margin: 20 + 2 within the widget.
    EXPECT_TRUE(qvp::PumpingWait([&] { return place->left == 22 && place->bottom > place->top; }, 5000))
        << "told " << place->left << "," << place->top;
    EXPECT_GE(place->top, 30);
    EXPECT_LE(place->bottom, 54);
    SendMessage(edit, WM_CHAR, 'A', 0);
    EXPECT_TRUE(qvp::PumpingWait([&] { return place->left > 22; }, 5000)) << "the caret moved right";
    DestroyWindow(top);
}

}  // namespace

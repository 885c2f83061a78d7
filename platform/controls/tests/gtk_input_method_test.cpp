// Under a display (CI runs the GtkSmoke cases in a virtual X server): text the GTK input
// method commits, in UTF-8, reaches the focused edit as GBK characters.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/tests/gtk_smoke.h"

namespace {

TEST(GtkSmoke, InputMethodCommitReachesTheFocusedEdit) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    InitCommonControls();
    HWND top = GtkSmokeTopLevel("GtkImeHost", "ime", 60, 60, 200, 80);
    ASSERT_NE(top, nullptr);
    HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 150, 24, top, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    auto* widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(top));
    ASSERT_NE(widget, nullptr);
    auto* im = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(widget), "qv-input-method"));
    ASSERT_NE(im, nullptr);
    g_signal_emit_by_name(im, "commit", "\xE8\xA1\x8C\xE6\x83\x85 A");  // "行情 A" in UTF-8
    char text[32] = {};
    EXPECT_TRUE(qvp::PumpingWait(
        [&] {
            GetWindowText(edit, text, sizeof text);
            return std::string(text) == "\xD0\xD0\xC7\xE9 A";  // the same in GBK
        },
        5000))
        << "the edit holds \"" << text << "\"";
    DestroyWindow(top);
}

}  // namespace

// GTK smoke test of printing (run under Xvfb in CI): the print dialog is GTK's own and shows on
// the display while its loop runs; a document printed to a PDF file on the display is written.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls/print.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/window.h"

namespace {

std::string PrintSmokeArtifact(const std::string& name) {
    const char* build = std::getenv("QV_TEST_BUILD_DIR");
    std::string dir = std::string(build ? build : ".") + "/artifacts";
    std::string mk = "mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0)
        return name;
    return dir + "/" + name;
}

struct PrintSmokeProbe {
    int ticks = 0;
    int mapped_ticks = 0;
    bool seen = false;
};
PrintSmokeProbe g_print_probe;

LRESULT PrintSmokeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && w == 7) {
        ++g_print_probe.ticks;
        auto* widget = static_cast<GtkWidget*>(qvp::ActiveCommonDialogWidget());
        if (widget && gtk_widget_get_mapped(widget))
            ++g_print_probe.mapped_ticks;
        if (g_print_probe.mapped_ticks >= 10 || g_print_probe.ticks > 80) {
            g_print_probe.seen = widget && gtk_widget_get_mapped(widget);
            gdk_display_sync(gdk_display_get_default());
            GdkWindow* root = gdk_get_default_root_window();
            if (GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                           gdk_window_get_height(root))) {
                gdk_pixbuf_save(pb, PrintSmokeArtifact("gtk_smoke_print_dialog.png").c_str(), "png", nullptr,
                                nullptr);
                g_object_unref(pb);
            }
            qvp::CommonDialogAnswer cancel;
            cancel.ok = false;
            qvp::AnswerCommonDialog(cancel);
        }
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

TEST(GtkSmoke, PrintDialogShowsAndPdfIsWritten) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS wc;
    wc.lpszClassName = "GtkSmokePrint";
    wc.lpfnWndProc = PrintSmokeProc;
    ASSERT_TRUE(RegisterClass(&wc));
    HWND h = CreateWindowEx(0, "GtkSmokePrint", "print", WS_POPUP | WS_VISIBLE, 60, 60, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    g_print_probe = PrintSmokeProbe();
    SetTimer(h, 7, 100, nullptr);
    PRINTDLG pd;
    pd.hwndOwner = h;
    pd.Flags = PD_RETURNDC;
    pd.nMinPage = 1;
    pd.nMaxPage = 3;
    EXPECT_FALSE(PrintDlg(&pd));
    KillTimer(h, 7);
    EXPECT_TRUE(g_print_probe.seen) << "the print dialog never showed on the display";
    EXPECT_EQ(pd.hDC, nullptr);

    const std::string pdf = PrintSmokeArtifact("gtk_smoke_print.pdf");
    std::remove(pdf.c_str());
    qvp::PrinterSetup setup;
    setup.to_file = pdf;
    HDC dc = qvp::CreatePrinterDC(setup);
    DOCINFO doc;
    doc.lpszDocName = "smoke";
    ASSERT_GT(StartDoc(dc, &doc), 0);
    StartPage(dc);
    TextOut(dc, 100, 100, "Printed on the display", 22);
    EndPage(dc);
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    FILE* f = std::fopen(pdf.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char head[6] = {};
    EXPECT_EQ(std::fread(head, 1, 5, f), 5u);
    std::fclose(f);
    EXPECT_STREQ(head, "%PDF-");
    DestroyWindow(h);
}

}  // namespace

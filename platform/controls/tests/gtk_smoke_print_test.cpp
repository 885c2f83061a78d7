// GTK smoke test of printing (run under Xvfb in CI): the print dialog is GTK's own and shows on
// the display while its loop runs; a document printed to a PDF file on the display is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/controls/print.h"
#include "platform/controls/tests/gtk_smoke.h"

namespace {

// Runs the print dialog under a timer on its owner window, whose ticks arrive through the dialog's
// own loop, save the screen and cancel it. The window procedure and the test share one global
// probe, reset before the timer starts and read after the dialog returns. The test then prints one
// page to a PDF with no dialog and checks the file's first bytes.
struct PrintSmokeProbe {
    int ticks = 0;
    int mapped_ticks = 0;
    bool seen = false;
};
PrintSmokeProbe g_print_probe;

LRESULT PrintSmokeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && w == 7) {
        GtkSmokeWatchDialog(g_print_probe.ticks, g_print_probe.mapped_ticks, g_print_probe.seen,
                            "gtk_smoke_print_dialog.png");
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

TEST(GtkSmoke, PrintDialogShowsAndPdfIsWritten) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    WNDCLASS wc;
    wc.lpszClassName = "GtkSmokePrint";
    wc.lpfnWndProc = PrintSmokeProc;
    ASSERT_TRUE(RegisterClass(&wc));
    HWND h = CreateWindowEx(0, "GtkSmokePrint", "print", WS_POPUP | WS_VISIBLE, 60, 60, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    g_print_probe = PrintSmokeProbe();
    // Set before PrintDlg, which blocks until a tick cancels the dialog: the tenth that finds it
    // mapped, or else tick 81, about eight seconds in.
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

    const std::string pdf = GtkSmokeArtifact("gtk_smoke_print.pdf");
    // A PDF left by an earlier run would let the checks below pass with nothing written.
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
    // Five bytes go into six zeroed ones, so the last stays the terminator EXPECT_STREQ needs.
    char head[6] = {};
    EXPECT_EQ(std::fread(head, 1, 5, f), 5u);
    std::fclose(f);
    EXPECT_STREQ(head, "%PDF-");
    DestroyWindow(h);
}

}  // namespace

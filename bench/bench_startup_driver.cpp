// Started by bench_startup from an install root's Bin, once per timed start: the terminal's
// application on the headless backend, its logon answered by this driver against the quote
// simulator named by Sys/QVSock.ini (message boxes answered OK). It prints "FIRST_QUOTE" as soon
// as the first layout's quote sheet shows a last price in its first row, and leaves at once: the
// shutdown is not timed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/controls/dialog.h"
#include "platform/sys/path.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"
#include "terminal/logon_dialog.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "tests/support/quote_sheet_probe.h"

namespace {

constexpr uint32_t kWaitMs = 30000;

int fail(const char* why) {
    std::fprintf(stderr, "bench_startup_driver: %s\n", why);
    std::fflush(stderr);
    std::_Exit(1);
}

// Fills in the logon and presses its button; any message box (the server's welcome) gets OK.
// The step stays armed until the frame is up.
void Answer(qvp::HeadlessDriver& driver, const bool& done) {
    driver.Script([&driver, &done] {
        if (HWND dialog = qvp::ActiveModalDialog()) {
            if (HWND user = GetDlgItem(dialog, CBaseLogon::IDC_USER); user && IsWindowEnabled(user)) {
                SetDlgItemText(dialog, CBaseLogon::IDC_USER, "bench");
                SetDlgItemText(dialog, CBaseLogon::IDC_PASSWORD, "bench");
                CheckDlgButton(dialog, CBaseLogon::IDC_REMEMBER, BST_UNCHECKED);
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(CBaseLogon::IDC_LOGON, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dialog, CBaseLogon::IDC_LOGON)));
            } else if (GetDlgItem(dialog, 0xFFFF)) {
                qvp::AnswerDialog(dialog, IDOK);
            }
        } else {
            usleep(1000);
        }
        if (!done)
            Answer(driver, done);
    });
}

}  // namespace

int main() {
    setenv("QV_BACKEND", "headless", 1);
    // No secret store is asked: the logon is not remembered, and no session bus is reached.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-bench-bus", 1);
    const std::string bin = qvp::OsPath(qvp::ProgramDir());
    if (bin.empty() || ::chdir(bin.c_str()) != 0)
        return fail("cannot enter the program folder");
    CQVTerminalApp app;
    qvp::HeadlessDriver driver;
    bool frameUp = false;
    Answer(driver, frameUp);
    if (!app.InitInstance())
        return fail("the start-up ended without a frame");
    frameUp = true;
    driver.ClearScript();
    CMainFrame* frame = app.Frame();
    if (!frame)
        return fail("no frame");
    const uint32_t start = GetTickCount();
    while (!qvtest::RowShowsLastPrice(frame->m_hWnd)) {
        if (GetTickCount() - start > kWaitMs)
            return fail("the first layout shows no quote");
        driver.RunUntilIdle();
        Sleep(1);
    }
    std::printf("FIRST_QUOTE\n");
    std::fflush(stdout);
    std::_Exit(0);
}

// A second start of the program in the install root it is copied into, with the conflict
// question answered as the first argument says ("ok" or "cancel") and a logon dialog cancelled.
// Prints the question's text (hexadecimal GBK) and ends with 0 when the start-up went on, 3 when
// it ended.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/controls/dialog.h"
#include "platform/ui/headless_driver.h"
#include "terminal/terminal_app.h"

int main(int argc, char** argv) {
    const bool ok = argc > 1 && std::strcmp(argv[1], "ok") == 0;
    qvp::HeadlessDriver driver;
    std::string asked;
    driver.Script([&] {
        HWND box = qvp::ActiveModalDialog();
        char text[512] = {};
        GetDlgItemText(box, 0xFFFF, text, sizeof text);
        asked = text;
        qvp::AnswerDialog(box, ok ? IDOK : IDCANCEL);
    });
    driver.Script([] { qvp::AnswerDialog(qvp::ActiveModalDialog(), IDCANCEL); });
    CQVTerminalApp app;
    const BOOL started = app.InitInstance();
    for (unsigned char c : asked)
        std::printf("%02x", c);
    std::printf("\n");
    app.ExitInstance();
    return started ? 0 : 3;
}

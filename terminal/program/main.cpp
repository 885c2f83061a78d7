// The program QVTerminal: the application object, then the framework's entry sequence. Relative
// paths of the program are meant from its own folder, so that folder is made the current one.
#include <unistd.h>

#include "platform/afx/win_app.h"
#include "platform/sys/path.h"
#include "terminal/terminal_app.h"

CQVTerminalApp theApp;

int main() {
    const std::string bin = qvp::OsPath(qvp::ProgramDir());
    if (!bin.empty() && ::chdir(bin.c_str()) != 0)
        return 1;
    return AfxWinMain();
}

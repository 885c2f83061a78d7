// Runs the process-wide line manager in a process of its own, so a test can see the line file
// read on first use and written when QVPane is unloaded at exit.
// usage: pane_line_probe INSTALL_ROOT list KEY   prints the number of lines filed under KEY
//        pane_line_probe INSTALL_ROOT remove KEY removes KEY's lines (written at exit)
#include <cstdio>
#include <string>

#include "pane/draw_line_man.h"
#include "platform/sys/path.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INSTALL_ROOT list|remove KEY\n", argv[0]);
        return 2;
    }
    qvp::SetProgramDirForTests(std::string(argv[1]) + "/Bin");
    const std::string command = argv[2], key = argv[3];
    if (command == "list") {
        const CQVDrawLineMan::LineList* lines = g_DrawLineManager->GetLines(key);
        std::printf("%zu\n", lines ? lines->size() : 0);
    } else if (command == "remove") {
        g_DrawLineManager->RemoveAllLine(key);
    } else {
        return 2;
    }
    return 0;
}

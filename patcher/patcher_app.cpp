#include "patcher/patcher_app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "patcher/command_line.h"
#include "patcher/installer.h"
#include "patcher/patcher_dlg.h"
#include "platform/controls/controls.h"
#include "platform/sys/path.h"
#include "platform/sys/process.h"

namespace qvpatch {

bool IsHandleOfProcess(int fd, int pid) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("Pid:", 0) == 0) {
            // -1: the process has already ended, as the terminal does right after starting us.
            const int named = std::atoi(line.c_str() + 4);
            return named == pid || named == -1;
        }
    return false;
}

}  // namespace qvpatch

namespace {

std::string WorkingFolder() {
    char here[4096] = {};
    return ::getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

bool StartProgram(const std::string& bin, const std::string& program) {
    qvp::Process started;
    if (started.start(qvp::FromOsName(bin) + "/" + program, {}))
        return true;
    std::fprintf(stderr, "QVPatcher: %s could not be started\n", program.c_str());
    return false;
}

}  // namespace

CQVPatcherApp::CQVPatcherApp() : CWinApp("QVPatcher") {}

BOOL CQVPatcherApp::InitInstance() {
    const std::string bin = WorkingFolder();
    const qvpatch::Command command = qvpatch::ParseCommandLine(m_args, bin);
    if ((command.kind == qvpatch::Command::Restart || command.kind == qvpatch::Command::Install) &&
        !qvpatch::IsHandleOfProcess(command.pidfd, command.pid)) {
        std::fprintf(stderr, "QVPatcher: refused: %d is no handle of process %d\n", command.pidfd, command.pid);
        return FALSE;
    }
    switch (command.kind) {
    case qvpatch::Command::None:
        std::fprintf(stderr, "QVPatcher: refused: %s\n", command.refusal.c_str());
        break;
    case qvpatch::Command::Open: {
        // The desktop's handler takes the address as one argument; no shell sees it.
        qvp::Process opener;
        if (opener.start("/usr/bin/xdg-open", {command.address}))
            opener.wait(5000);
        else
            std::fprintf(stderr, "QVPatcher: the desktop's handler could not be started\n");
        break;
    }
    case qvpatch::Command::Restart:
        qvpatch::EndThroughHandle(command.pidfd, command.pid, 5000, 10000);
        qvp::CloseProcessHandle(command.pidfd);
        // The terminal asks for this when it finds an install that did not end: it starts again
        // only over a whole tree, so that it does not ask again and again.
        if (qvpatch::RecoverInterruptedInstall(bin))
            StartProgram(bin, command.program);
        else
            std::fprintf(stderr, "QVPatcher: the interrupted install could not be put back\n");
        break;
    case qvpatch::Command::Install: {
        m_program = command.program;
        InitCommonControls();
        qvpatch::InstallSetup setup;
        setup.bin = bin;
        setup.version = command.version;
        setup.program = command.program;
        setup.pidfd = command.pidfd;
        setup.pid = command.pid;
        CQVPatcherDlg dialog(std::move(setup));
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
        break;
    }
    }
    return FALSE;
}

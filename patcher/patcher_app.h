// CQVPatcherApp: reads the command line, does what it asks and ends; the install runs in the
// modal dialog. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/win_app.h"

class CQVPatcherApp : public CWinApp {
public:
    CQVPatcherApp();

    // The arguments after the program's name, given before the framework starts.
    void SetArguments(std::vector<std::string> args) { m_args = std::move(args); }
    // Always false: the program ends once its one task is done.
    BOOL InitInstance() override;

    // The program to start afterwards.
    std::string m_program;

private:
    std::vector<std::string> m_args;
};

namespace qvpatch {
// True when fd is a pidfd of process pid (or of a process that has ended).
bool IsHandleOfProcess(int fd, int pid);
}  // namespace qvpatch

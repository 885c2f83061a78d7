// Starting other programs (no shell) and waiting for them; ending one only through a pidfd
// that still names the process meant, so a recycled process id is never hit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/sys/thread.h"
#include "platform/sys/platform_export.h"

namespace qvp {

// One started child process; owns a pidfd for it. Used by one thread at a time.
class QV_PLATFORM_API Process {
public:
    Process() = default;
    // Closes the handle and reaps an ended child; a running child is neither waited for nor ended.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Runs program (a path; no search, no shell) with args after the program name. Only the
    // fds in inherit_fds (kept under the same numbers) and 0, 1, 2 are passed on.
    bool start(const std::string& program, const std::vector<std::string>& args,
               std::span<const int> inherit_fds = {});
    // Runs program as start does, from a child that first waits up to ms for the process behind
    // pidfd to end: the child becomes program once it has, and ends with kNotStarted, running
    // nothing, when it has not. While it waits it holds no fd but 0, 1, 2 and its copy of pidfd
    // (no lock of the caller's stays taken). Returns at once; a program that cannot be run then
    // is reported on stderr, and the child ends with 127.
    bool start_when_ended(int pidfd, uint32_t ms, const std::string& program,
                          const std::vector<std::string>& args);
    static constexpr uint32_t kNotStarted = 125;
    // True when the child has ended within ms (INFINITE: no time-out); it is then reaped.
    bool wait(uint32_t ms);
    // The exit status (128+signal when a signal ended it); kStillActive while running.
    uint32_t exit_code() const;
    int pid() const { return pid_; }
    int handle() const { return pidfd_; }
    // Sends SIGTERM (SIGKILL when force) through the pidfd; false when not started or reaped.
    bool terminate(bool force = false);

private:
    int pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    uint32_t exit_code_ = kStillActive;
};

// True when no process of id pid runs any more (one ended but not yet reaped still counts).
QV_PLATFORM_API bool ProcessGone(int pid);
// A pidfd for process pid (close-on-exec; pass it in inherit_fds to hand it on), or -1.
QV_PLATFORM_API int OpenProcessHandle(int pid);
// True when the process behind pidfd has ended within ms.
QV_PLATFORM_API bool WaitProcessHandle(int pidfd, uint32_t ms);
// Signals the process only when pidfd still names a live process with id pid.
QV_PLATFORM_API bool EndProcess(int pid, int pidfd, bool force = false);
QV_PLATFORM_API void CloseProcessHandle(int pidfd);

}  // namespace qvp

// Child processes by fork and exec, tracked through pidfds. The child runs only async-signal-
// safe calls between fork and exec, as the parent may have other threads.
#include "platform/sys/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/sys/path.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"

namespace qvp {

namespace {

int pidfd_open(int pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool pidfd_signal(int pidfd, int sig) {
    return syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
}

// Polls the pidfd until the process ends or ms pass; EINTR does not shorten the wait.
bool wait_pidfd(int pidfd, uint32_t ms) {
    const int64_t deadline = RealMonotonicMs() + ms;
    for (;;) {
        int timeout = -1;
        if (ms != INFINITE) {
            timeout = static_cast<int>(std::max<int64_t>(0, deadline - RealMonotonicMs()));
        }
        pollfd p{pidfd, POLLIN, 0};
        const int r = poll(&p, 1, timeout);
        if (r > 0) {
            return true;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Marks every fd from 3 up close-on-exec, falling back to a loop on kernels without close_range.
void cloexec_all_from_3() {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) {
        return;
    }
#endif
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Closes every fd from 3 up but keep, falling back to a loop on kernels without close_range.
void close_all_from_3_but(int keep) {
#ifdef SYS_close_range
    if ((keep <= 3 || syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) == 0) &&
        syscall(SYS_close_range, static_cast<unsigned>(std::max(keep + 1, 3)), ~0u, 0u) == 0) {
        return;
    }
#endif
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
        if (fd != keep) {
            close(fd);
        }
    }
}

// Signal state set up for the parent is not the child's business.
void reset_signals() {
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    signal(SIGPIPE, SIG_DFL);
}

// Runs program in this child; returns only when it could not (errno says why).
void exec_child(const char* program, char* const argv[], std::span<const int> inherit_fds) {
    reset_signals();
    cloexec_all_from_3();
    for (int fd : inherit_fds) {
        fcntl(fd, F_SETFD, 0);
    }
    execv(program, argv);
}

// program's on-disk path and args as execv takes them, pointing into strings.
void make_argv(const std::string& program, const std::vector<std::string>& args,
               std::vector<std::string>& strings, std::vector<char*>& argv) {
    strings.push_back(OsPath(program));
    strings.insert(strings.end(), args.begin(), args.end());
    for (std::string& s : strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
}

}  // namespace

Process::~Process() {
    if (pid_ > 0 && !ended_) {
        int status = 0;
        waitpid(pid_, &status, WNOHANG);
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
    }
}

bool Process::start(const std::string& program, const std::vector<std::string>& args,
                    std::span<const int> inherit_fds) {
    if (pid_ > 0) {
        return false;
    }
    std::vector<std::string> strings;
    std::vector<char*> argv;
    make_argv(program, args, strings, argv);
    const std::string& path = strings.front();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), strerror(errno));
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        exec_child(path.c_str(), argv.data(), inherit_fds);
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int child_errno = 0;
    ssize_t n;
    do {
        n = read(report[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {
        // exec failed: the child has exited with 127; reap it here.
        int status = 0;
        waitpid(pid, &status, 0);
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), strerror(child_errno));
        return false;
    }
    // The child is not reaped yet, so its id cannot have been reused.
    pid_ = pid;
    pidfd_ = pidfd_open(pid);
    ended_ = false;
    exit_code_ = kStillActive;
    return true;
}

bool Process::start_when_ended(int pidfd, uint32_t ms, const std::string& program,
                               const std::vector<std::string>& args) {
    if (pid_ > 0 || pidfd < 0) {
        return false;
    }
    std::vector<std::string> strings;
    std::vector<char*> argv;
    make_argv(program, args, strings, argv);
    const std::string& path = strings.front();
    const std::string failed = "cannot start " + path + "\n";
    const int64_t deadline = RealMonotonicMs() + ms;
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    if (pid == 0) {
        reset_signals();
        close_all_from_3_but(pidfd);
        if (!wait_pidfd(pidfd, static_cast<uint32_t>(std::max<int64_t>(0, deadline - RealMonotonicMs())))) {
            _exit(static_cast<int>(kNotStarted));
        }
        exec_child(path.c_str(), argv.data(), {});
        (void)!write(2, failed.data(), failed.size());
        _exit(127);
    }
    pid_ = pid;
    pidfd_ = pidfd_open(pid);
    ended_ = false;
    exit_code_ = kStillActive;
    return true;
}

bool Process::wait(uint32_t ms) {
    if (pid_ <= 0) {
        return false;
    }
    if (ended_) {
        return true;
    }
    int status = 0;
    pid_t r;
    if (pidfd_ >= 0) {
        if (!wait_pidfd(pidfd_, ms)) {
            return false;
        }
        do {
            r = waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
    } else {
        // No pidfd (old kernel): poll; the id stays ours while the child is unreaped.
        const int64_t deadline = RealMonotonicMs() + ms;
        while ((r = waitpid(pid_, &status, WNOHANG)) == 0) {
            if (ms != INFINITE && RealMonotonicMs() >= deadline) {
                return false;
            }
            Sleep(5);
        }
    }
    ended_ = true;
    if (r != pid_) {
        // Reaped behind our back (SIGCHLD ignored): the status is lost.
        exit_code_ = kThreadFailed;
    } else if (WIFEXITED(status)) {
        exit_code_ = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        exit_code_ = 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
    return true;
}

uint32_t Process::exit_code() const {
    return exit_code_;
}

bool Process::terminate(bool force) {
    if (pid_ <= 0 || ended_) {
        return false;
    }
    const int sig = force ? SIGKILL : SIGTERM;
    // An unreaped child keeps its id, so kill is safe where there is no pidfd.
    return pidfd_ >= 0 ? pidfd_signal(pidfd_, sig) : kill(pid_, sig) == 0;
}

bool ProcessGone(int pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int OpenProcessHandle(int pid) {
    return pid > 0 ? pidfd_open(pid) : -1;
}

bool WaitProcessHandle(int pidfd, uint32_t ms) {
    return pidfd >= 0 && wait_pidfd(pidfd, ms);
}

bool EndProcess(int pid, int pidfd, bool force) {
    if (pid <= 0 || pidfd < 0) {
        return false;
    }
    // The kernel shows which process a pidfd names (-1 once it has ended).
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(pidfd));
    std::string field;
    long named = 0;
    bool found = false;
    while (info >> field) {
        if (field == "Pid:") {
            found = static_cast<bool>(info >> named);
            break;
        }
    }
    if (!found || named != pid) {
        return false;
    }
    return pidfd_signal(pidfd, force ? SIGKILL : SIGTERM);
}

void CloseProcessHandle(int pidfd) {
    if (pidfd >= 0) {
        close(pidfd);
    }
}

}  // namespace qvp

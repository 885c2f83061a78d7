// A part of a test run in a process of its own with a mount namespace of its own, for file systems
// the test mounts over folders of its install tree (a small one that fills, one that takes no
// locks): their mounts reach no other process and go with that one, however it ends.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/sys/tick.h"
#include "tests/support/end_with_parent.h"

namespace qvtest {

struct OwnMounts {
    bool made = false;   // else `why` says why no namespace or mount could be made here
    bool passed = false;  // the part ran without a failure (its messages are in the test's output)
    std::string why;
};

// Forks a part of the test that unshares a mount namespace (as root, or as root of a user
// namespace made for it), makes every mount there private, runs mount, which answers why it could
// not mount what the part needs (empty when it could), then body. The caller skips the test when
// nothing could be made.
inline OwnMounts InOwnMounts(const std::function<std::string()>& mount, const std::function<void()>& body) {
    OwnMounts run;
    int report[2];
    if (::pipe(report) != 0) {
        run.why = std::string("no pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t test = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        run.why = std::string("no fork: ") + std::strerror(errno);
        return run;
    }
    if (child == 0) {
        EndWithParent(test);
        ::close(report[0]);
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        bool made = ::unshare(CLONE_NEWNS) == 0;
        if (!made && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1\n";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1\n";
            made = true;
        }
        std::string why;
        if (!made) {
            why = std::string("no mount namespace of its own here: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("its mounts cannot be made private: ") + std::strerror(errno);
        } else {
            why = mount();
        }
        if (!why.empty()) {
            (void)!::write(report[1], why.data(), why.size());
            ::_exit(77);
        }
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(report[1]);
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) {
        run.why.append(buf, static_cast<size_t>(n));
    }
    ::close(report[0]);
    int status = -1;
    if (::waitpid(child, &status, 0) != child) {
        run.why = "the part in the mount namespace was lost";
        run.made = true;
        return run;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        return run;
    }
    run.made = true;
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.passed) {
        run.why = WIFEXITED(status) ? "the part in the mount namespace failed (its failures above)"
                                    : "the part in the mount namespace ended by signal " +
                                          std::to_string(WTERMSIG(status));
    }
    return run;
}

// A tmpfs of size (as mount takes it: "12m") over folder; why it could not be mounted, or nothing.
inline std::string MountTmpfs(const std::string& folder, const std::string& size) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        return std::string("no small file system of its own here: ") + std::strerror(errno);
    }
    return {};
}

// Whether folder is a mount point of a file system other than its parent's, once it is within ms.
inline bool MountedWithin(const std::string& folder, uint32_t ms) {
    const int64_t deadline = qvp::RealMonotonicMs() + ms;
    for (;;) {
        struct stat here {}, parent {};
        if (::stat(folder.c_str(), &here) == 0 && ::stat((folder + "/..").c_str(), &parent) == 0 &&
            here.st_dev != parent.st_dev) {
            return true;
        }
        if (qvp::RealMonotonicMs() >= deadline) {
            return false;
        }
        ::usleep(10000);
    }
}

}  // namespace qvtest

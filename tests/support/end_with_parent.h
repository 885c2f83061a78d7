// Ties a child process to the test program that started it, so that a test program that aborts,
// crashes or is killed leaves no peer behind holding ctest's output pipes: the kernel sends the
// child SIGKILL when the parent's starting thread ends (the whole program ending included). Peers
// are started from the test's own thread, which lives as long as the program.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace qvtest {

// Called in the child, first thing after fork (async-signal-safe); parent is the pid of the
// process that forked it.
inline void EndWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that ended before the line above sends nothing: the child goes now.
    if (::getppid() != parent) {
        ::_exit(125);
    }
}

}  // namespace qvtest

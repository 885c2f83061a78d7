// qv_peer_leash PARENT_PID PROGRAM [ARGS...]: runs PROGRAM in this process (same pid, same fds)
// so that it ends with the test program PARENT_PID however that one ends. Test support starts
// every peer through it (qvtest::StartPeer).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/end_with_parent.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_peer_leash PARENT_PID PROGRAM [ARGS...]\n");
        return 2;
    }
    qvtest::EndWithParent(static_cast<pid_t>(std::atol(argv[1])));
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "qv_peer_leash: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}

"""Ties a child process to the Python test that starts it, as qvtest::EndWithParent does for the
C++ tests: the kernel sends the child a signal when the starting thread ends, however the test
ends (a failed check, a crash, a kill), so no peer is left holding ctest's output pipes.

    subprocess.Popen(args, preexec_fn=end_with_parent.leash())

Start children from the test's main thread, which lasts as long as the test."""
import ctypes
import os
import signal

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def leash(sig=signal.SIGKILL):
    """A preexec_fn for subprocess: the child gets sig when this process ends (SIGTERM lets a
    script that starts programs of its own stop them)."""
    parent = os.getpid()

    def tie():
        _libc.prctl(_PR_SET_PDEATHSIG, int(sig), 0, 0, 0)
        # A parent that ended before the line above sends nothing: the child goes now.
        if os.getppid() != parent:
            os._exit(125)

    return tie

// Starting programs with arguments and chosen fds, waiting, and ending them only by a pidfd
// that still names them.
#include "platform/sys/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sys/sync.h"
#include "platform/sys/tests/temp_dir.h"

namespace {

// Drains the fd until read answers end of file or an error. On a blocking pipe that comes only
// once every write end is closed, so a test closes its own write end before calling, or the read
// would hang.
std::string ReadAll(int fd) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(Process, ExitCodeIsReportedAfterWait) {
    qvp::Process p;
    ASSERT_TRUE(p.start("/bin/sh", {"-c", "exit 3"}));
    EXPECT_GT(p.pid(), 0);
    ASSERT_TRUE(p.wait(5000));
    EXPECT_EQ(p.exit_code(), 3u);
    EXPECT_TRUE(p.wait(0)) << "a second wait of an ended child must still answer true";
    EXPECT_FALSE(p.start("/bin/true", {})) << "one Process object starts one child";
}

TEST(Process, ArgumentsArePassedVerbatimAndOnlyListedFdsInherited) {
    int listed[2];
    int unlisted[2];
    ASSERT_EQ(pipe2(listed, O_CLOEXEC), 0);
    ASSERT_EQ(pipe(unlisted), 0);  // not close-on-exec: must still not reach the child
    // The shell takes "sh" as $0, so "$@" holds just the four arguments after it, and printf
    // reuses its format for each of them, giving "a b|$HOME|c;d|*|". The second write aims at the
    // number of the unlisted fd; its error text is dropped and the final exit 0 keeps its failure
    // out of the exit code.
    const std::string script = "printf '%s|' \"$@\" >&" + std::to_string(listed[1]) + " && { echo leak >&" +
                               std::to_string(unlisted[1]) + "; } 2>/dev/null; exit 0";
    qvp::Process p;
    const int inherit[] = {listed[1]};
    ASSERT_TRUE(p.start("/bin/sh", {"-c", script, "sh", "a b", "$HOME", "c;d", "*"}, inherit));
    close(listed[1]);
    close(unlisted[1]);
    ASSERT_TRUE(p.wait(5000));
    EXPECT_EQ(p.exit_code(), 0u);
    EXPECT_EQ(ReadAll(listed[0]), "a b|$HOME|c;d|*|");
    EXPECT_EQ(ReadAll(unlisted[0]), "") << "an fd that was not listed reached the child";
    close(listed[0]);
    close(unlisted[0]);
}

// A program started once another process has ended runs when that one ends within the time, and
// never after it; the child waiting for that keeps none of its parent's fds (a lock would stay
// taken as long), only the handle it watches.
TEST(Process, StartWhenEndedRunsTheProgramOnlyWhenTheWatchedOneEndsInTime) {
    struct Case {
        const char* what;
        uint32_t ms;
        bool ends_in_time;
    } cases[] = {
        {"it ends in time", 60000, true},
        {"it outlives the wait", 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvp::testing::TempDir dir;
        const std::string ran = dir / "ran";
        qvp::Process watched;
        // The sleep is far longer than the waits below, so the watched process ends when the test
        // terminates it and not by itself.
        ASSERT_TRUE(watched.start("/bin/sleep", {"1000"}));
        int held[2];
        ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
        qvp::Process started;
        const std::vector<std::string> script = {"-c", "echo ran > '" + ran + "'; exit 3"};
        ASSERT_TRUE(started.start_when_ended(watched.handle(), c.ms, "/bin/sh", script));
        close(held[1]);
        // Nothing is written to this pipe, so poll answers 1 because the last write end was
        // closed. A copy kept by the waiting child would run it into the 30 second limit.
        pollfd end{held[0], POLLIN, 0};
        EXPECT_EQ(poll(&end, 1, 30000), 1) << "the waiting child holds its parent's fds";
        EXPECT_EQ(ReadAll(held[0]), "");
        close(held[0]);
        // Here the wait must run out while the watched process still lives; terminating it first
        // could let the program start within its 200 ms.
        if (!c.ends_in_time) {
            ASSERT_TRUE(started.wait(30000));
        }
        EXPECT_TRUE(watched.terminate(true));
        ASSERT_TRUE(watched.wait(30000));
        ASSERT_TRUE(started.wait(30000));
        EXPECT_EQ(started.exit_code(), c.ends_in_time ? 3u : qvp::Process::kNotStarted);
        EXPECT_EQ(qvp::testing::ReadFile(ran), c.ends_in_time ? "ran\n" : "");
    }
}

TEST(Process, MissingProgramFailsToStart) {
    qvp::Process p;
    EXPECT_FALSE(p.start("/nonexistent/program", {}));
    EXPECT_EQ(p.pid(), -1);
    EXPECT_FALSE(p.wait(0));
}

TEST(Process, WaitTimesOutThenTerminateEndsTheChild) {
    qvp::Process p;
    ASSERT_TRUE(p.start("/bin/sleep", {"30"}));
    EXPECT_FALSE(p.wait(20));
    EXPECT_EQ(p.exit_code(), qvp::kStillActive);
    ASSERT_TRUE(p.terminate());
    ASSERT_TRUE(p.wait(5000));
    // An end by a signal is reported as 128 plus the signal number: SIGTERM is 15, so 143.
    EXPECT_EQ(p.exit_code(), 128u + SIGTERM);
    EXPECT_FALSE(p.terminate()) << "an ended child must not be signalled";
}

TEST(Process, EndProcessChecksThatTheHandleNamesTheId) {
    qvp::Process p;
    ASSERT_TRUE(p.start("/bin/sleep", {"30"}));
    const int handle = qvp::OpenProcessHandle(p.pid());
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(qvp::WaitProcessHandle(handle, 0));
    // A valid handle paired with the neighbouring id must be refused; the short wait that follows
    // shows the child still running.
    EXPECT_FALSE(qvp::EndProcess(p.pid() + 1, handle)) << "ended through a handle of another process";
    EXPECT_FALSE(p.wait(20)) << "the child was ended by a refused call";
    EXPECT_TRUE(qvp::EndProcess(p.pid(), handle, true));
    EXPECT_TRUE(qvp::WaitProcessHandle(handle, 5000));
    ASSERT_TRUE(p.wait(5000));
    EXPECT_EQ(p.exit_code(), 128u + SIGKILL);
    // The wait above has already collected the child, yet the handle is still open, so the id
    // alone must not be enough for a match.
    EXPECT_FALSE(qvp::EndProcess(p.pid(), handle)) << "the handle of a reaped process still matched";
    qvp::CloseProcessHandle(handle);
}

}  // namespace

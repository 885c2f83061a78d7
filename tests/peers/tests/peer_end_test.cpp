// Peers end with the test program that started them, however it ends. A probe (this program run
// again, as ctest runs a test: its output on a pipe) starts one peer of each kind, then aborts or
// is killed; every peer must be gone, and the output pipe closed, within a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "platform/sys/tick.h"
#include "tests/peers/file_srv.h"
#include "tests/peers/peer_control.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/end_with_parent.h"

namespace {

// "REPORT GO": the fds the probe writes its peers' pids to and reads its word from ('a': abort,
// 'k': wait to be killed). Unset, the probe does nothing.
constexpr char kProbe[] = "QV_PEER_END_PROBE";

// Bounds only: a loaded machine starts the Python peers slowly; a kill is over in milliseconds.
constexpr uint32_t kStartMs = 120000;
constexpr uint32_t kEndMs = 30000;

// Reads fd until EOF, a newline when line is set, or ms pass; true on EOF or that newline.
bool ReadFor(int fd, uint32_t ms, bool line, std::string& got) {
    const uint32_t start = GetTickCount();
    for (;;) {
        const uint32_t spent = qvp::TickElapsed(start, GetTickCount());
        if (spent >= ms) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(ms - spent)) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(fd, buf, line ? 1 : sizeof buf);
        if (n <= 0) {
            return n == 0;
        }
        got.append(buf, static_cast<size_t>(n));
        if (line && got.back() == '\n') {
            return true;
        }
    }
}

TEST(PeerEndProbe, StartsPeersThenEnds) {
    const char* fds = std::getenv(kProbe);
    if (fds == nullptr) {
        GTEST_SKIP() << "run only as the child of PeerEnd's tests";
    }
    int report = -1, go = -1;
    ASSERT_EQ(std::sscanf(fds, "%d %d", &report, &go), 2);

    qvtest::QuoteSim sim;
    ASSERT_TRUE(sim.Start(qvtest::CountingKeys(1))) << sim.LastError();
    qvtest::FileSrv srv;
    qvtest::FileSrvOptions options;
    options.root = qvtest::SourceDir() + "/tests/peers/filesrv";
    ASSERT_TRUE(srv.Start(options)) << srv.LastError();
    // A stand-in that never ends by itself, as the updater's tests use.
    qvp::Process loop;
    ASSERT_TRUE(qvtest::StartPeer(loop, "/bin/sh", {"-c", "while :; do sleep 0.05; done"}));
    // A forked child, as tests that run part of themselves in another process make.
    const pid_t self = ::getpid();
    const pid_t forked = ::fork();
    if (forked == 0) {
        qvtest::EndWithParent(self);
        for (;;) {
            ::pause();
        }
    }
    ASSERT_GT(forked, 0);

    const std::string pids = std::to_string(sim.Pid()) + " " + std::to_string(srv.Pid()) + " " +
                             std::to_string(loop.pid()) + " " + std::to_string(forked) + "\n";
    ASSERT_EQ(::write(report, pids.data(), pids.size()), static_cast<ssize_t>(pids.size()));
    char word = 0;
    if (::read(go, &word, 1) == 1 && word == 'a') {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        std::abort();
    }
    while (word == 'k') {
        ::pause();
    }
    // The test gave up: end normally.
    loop.terminate(true);
    ::kill(forked, SIGKILL);
}

TEST(PeerEnd, PeersEndWithATestProgramThatAbortsOrIsKilled) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const struct {
        const char* what;
        char word;
        uint32_t exit_code;
    } endings[] = {
        {"the test program aborts", 'a', 128 + SIGABRT},
        {"the test program is killed", 'k', 128 + SIGKILL},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        int out[2], report[2], go[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        const std::string fds = std::to_string(report[1]) + " " + std::to_string(go[0]);
        ASSERT_EQ(::setenv(kProbe, fds.c_str(), 1), 0);
        // Its output and its peers' go to the pipe from its start, as ctest gives a test's.
        const std::string n = std::to_string(out[1]);
        qvp::Process probe;
        const int inherit[] = {out[1], report[1], go[0]};
        const bool started = qvtest::StartPeer(
            probe, "/bin/sh", {"-c", "exec \"$0\" --gtest_filter=PeerEndProbe.* >&" + n + " 2>&" + n + " " + n + ">&-", self},
            inherit);
        ::unsetenv(kProbe);
        ::close(out[1]);
        ::close(report[1]);
        ::close(go[0]);
        ASSERT_TRUE(started);

        std::string line;
        const bool reported = ReadFor(report[0], kStartMs, true, line);
        ::close(report[0]);
        std::istringstream in(line);
        std::vector<int> pids, pidfds;
        for (int pid = 0; in >> pid;) {
            // Opened while the probe still waits for its word: each names the peer meant.
            pids.push_back(pid);
            pidfds.push_back(qvp::OpenProcessHandle(pid));
        }
        if (!reported || pidfds.size() != 4) {
            probe.terminate(true);
            probe.wait(kEndMs);
            std::string output;
            ReadFor(out[0], 1000, false, output);
            ADD_FAILURE() << "the probe reported '" << line << "'; its output:\n" << output;
        } else {
            if (ending.word == 'a') {
                EXPECT_EQ(::write(go[1], &ending.word, 1), 1);
            } else {
                EXPECT_TRUE(probe.terminate(true));
            }
            EXPECT_TRUE(probe.wait(kEndMs));
            EXPECT_EQ(probe.exit_code(), ending.exit_code);

            const char* names[] = {"the quote server", "the download server", "a program", "a forked child"};
            const uint32_t start = GetTickCount();
            for (size_t i = 0; i < pidfds.size(); ++i) {
                const uint32_t left = kEndMs - std::min(kEndMs, qvp::TickElapsed(start, GetTickCount()));
                ASSERT_GE(pidfds[i], 0) << names[i];
                EXPECT_TRUE(qvp::WaitProcessHandle(pidfds[i], left)) << names[i] << " outlived the test program";
            }
            std::string output;
            const uint32_t left = kEndMs - std::min(kEndMs, qvp::TickElapsed(start, GetTickCount()));
            EXPECT_TRUE(ReadFor(out[0], left, false, output)) << "the output pipe is still held open";
        }
        // Whatever outlived the probe goes now, not with this program.
        for (size_t i = 0; i < pidfds.size(); ++i) {
            if (pidfds[i] >= 0 && !qvp::WaitProcessHandle(pidfds[i], 0)) {
                qvp::EndProcess(pids[i], pidfds[i], true);
            }
            qvp::CloseProcessHandle(pidfds[i]);
        }
        ::close(out[0]);
        ::close(go[1]);
    }
}

}  // namespace

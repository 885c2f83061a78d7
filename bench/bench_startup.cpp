// Start-up of the terminal until its first quote, against the quote simulator's market mode on
// loopback: 10 starts of bench_startup_driver (the terminal's application on the headless backend,
// its logon answered, until the first layout's quote sheet shows a last price in its first row)
// beside 10 starts of bench_bare_start (the same libraries, returns at once), each timed by this
// parent from spawn until the child's "FIRST_QUOTE" line. Prints both medians and "ratio N".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "tests/support/checkout_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kStarts = 10;

// A child with its stdout on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawn(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
}

// Reads the child's output up to a line starting with word; false when the output ends first.
bool read_until(int fd, const std::string& word, std::string* seen = nullptr) {
    std::string text;
    char buf[512];
    for (;;) {
        const size_t at = text.find(word);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            if (seen)
                *seen = text.substr(at, text.find('\n', at) - at);
            return true;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        text.append(buf, static_cast<size_t>(n));
    }
}

int finish(Child& child) {
    int status = 0;
    ::close(child.out);
    ::waitpid(child.pid, &status, 0);
    return status;
}

// An install root with the build's libraries, the two programs, the shipped Sys and DB, and a
// QVSock.ini whose current server is the simulator.
class Setup {
public:
    Setup() {
        root_ = fs::temp_directory_path() / ("bench_startup_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "Bin");
        for (const auto& entry : fs::directory_iterator(qvtest::BuildDir() + "/Bin"))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), root_ / "Bin" / entry.path().filename());
        for (const char* program : {"bench_startup_driver", "bench_bare_start"})
            fs::copy_file(fs::path(qvtest::BuildDir() + "/bench") / program, root_ / "Bin" / program);
        fs::copy(qvtest::BuildDir() + "/Sys", root_ / "Sys", fs::copy_options::recursive);
        fs::copy(qvtest::BuildDir() + "/DB", root_ / "DB", fs::copy_options::recursive);

        sim_ = spawn({"/usr/bin/python3", qvtest::SourceDir() + "/tests/peers/quotesim/quotesim.py",
                      "--market", "--port", "0", "--holidays", qvtest::BuildDir() + "/Sys"});
        std::string ports;
        if (sim_.pid < 0 || !read_until(sim_.out, "PORTS", &ports)) {
            std::fprintf(stderr, "bench_startup: the quote simulator did not start\n");
            std::exit(1);
        }
        const std::string login = ports.substr(6, ports.find(' ', 6) - 6);
        std::ofstream(root_ / "Sys" / "QVSock.ini")
            << "[CONNECT]\nSERVER_COUNT=1\nCURRENT_SERVER=1\nSERVER_NAME_1=sim\nSERVER_IP_1=127.0.0.1\n"
            << "SERVER_PORT_1=" << login << "\n";
    }
    ~Setup() {
        ::kill(sim_.pid, SIGTERM);
        finish(sim_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Seconds from spawn to the program's first quote; negative when it failed.
    double start(const char* program) {
        const double begin = qvbench::WallSeconds();
        Child child = spawn({(root_ / "Bin" / program).string()});
        const bool reported = child.pid > 0 && read_until(child.out, "FIRST_QUOTE");
        const double seconds = qvbench::WallSeconds() - begin;
        const int status = finish(child);
        return reported && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
    }

private:
    fs::path root_;
    Child sim_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

void BM_StartUntilFirstQuote(benchmark::State& state) {
    Setup setup;
    std::vector<double> bare, full;
    for (auto _ : state) {
        for (int i = 0; i < kStarts; ++i) {
            bare.push_back(setup.start("bench_bare_start"));
            full.push_back(setup.start("bench_startup_driver"));
            if (bare.back() < 0 || full.back() < 0) {
                state.SkipWithError("a start failed");
                return;
            }
        }
        state.SetIterationTime(median(full));
    }
    const double b = median(bare), f = median(full);
    state.counters["bare_ms"] = b * 1e3;
    state.counters["first_quote_ms"] = f * 1e3;
    state.counters["ratio"] = f / b;
    std::printf("median of %d starts: first quote %.1f ms, bare start %.1f ms, ratio %.1f\n", kStarts, f * 1e3,
                b * 1e3, f / b);
}
BENCHMARK(BM_StartUntilFirstQuote)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

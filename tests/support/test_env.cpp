// Linked into every test program: tests run headless and find the build folder (for
// artifacts) unless the environment already says otherwise. Tests write only under their own
// temporary install roots: a program that changes a folder of the build's install tree (Sys, the
// defaults every test program shares, or any other, beside the build's programs or its own)
// exits with a failure, also when the change is made while the program exits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/scratch_install_root.h"

namespace {

// The build folder: every test program is written to its tests folder. Found at run time rather
// than compiled in, so that the compiler cache serves a clone of the sources at another path.
std::string BuildFolder() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : program.parent_path().parent_path().string();
}

// Also gives the base library a scratch install root for the whole program, so that what a test
// logs (a log looks up its level in the install tree's Sys) never lands beside the program;
// removed after everything else at exit.
struct TestEnvironment {
    TestEnvironment() {
        setenv("QV_BACKEND", "headless", 0);
        setenv("QV_TEST_BUILD_DIR", BuildFolder().c_str(), 0);
    }
    const qvtest::ScratchInstallRoot scratch;
};

const TestEnvironment g_test_environment;

// Every entry under a folder with what a write changes: size, modification time, inode (a
// file replaced by rename gets a new one).
using SysTreeState = std::map<std::string, std::tuple<long long, long long, unsigned long long>>;

void NoteEntry(SysTreeState& state, const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0)
        state[path] = {st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_ino};
}

// The folders themselves too, so that one made empty is seen.
SysTreeState SysTreeStateOf(const std::vector<std::string>& folders) {
    SysTreeState state;
    for (const std::string& folder : folders) {
        NoteEntry(state, folder);
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            NoteEntry(state, it->path().string());
    }
    return state;
}

// The install folders a program finds from its own folder (its parent when that is Bin), both
// for the build folder and for the test program's folder, where a test that loses its
// temporary root writes.
std::vector<std::string> InstallTreeFolders() {
    std::vector<std::string> mains = {BuildFolder()};
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (!ec && !program.empty()) {
        if (program.filename() == "Bin")
            program = program.parent_path();
        if (!std::filesystem::equivalent(program, mains[0], ec))
            mains.push_back(program.string());
    }
    std::vector<std::string> folders;
    for (const std::string& main : mains)
        for (const char* kind : {"Bin", "Sys", "DB", "Log", "Dat", "Temp", "User", "FileDownload"})
            folders.push_back(main + "/" + kind);
    return folders;
}

// The entries that differ between two states, for the message.
std::string SysTreeChanges(const SysTreeState& before, const SysTreeState& after) {
    std::string out;
    for (const auto& [path, state] : after) {
        auto it = before.find(path);
        if (it == before.end() || it->second != state)
            out += "\n  " + path + (it == before.end() ? " (new)" : " (changed)");
    }
    for (const auto& [path, state] : before)
        if (!after.count(path))
            out += "\n  " + path + " (removed)";
    return out;
}

// Watches the install tree's folders from the program's start to its end, and after each test
// to name it. Constructed before any test runs and destroyed after every static a test made, so
// a write from a destructor at exit is seen too.
class SysTreeGuard : public ::testing::EmptyTestEventListener {
public:
    SysTreeGuard() : folders_(InstallTreeFolders()) { start_ = last_ = SysTreeStateOf(folders_); }
    ~SysTreeGuard() override {
        const std::string changes = SysTreeChanges(start_, SysTreeStateOf(folders_));
        if (changes.empty())
            return;
        std::fprintf(stderr, "FAILED: the build's install tree was changed by this test program%s\n",
                     changes.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        SysTreeState now = SysTreeStateOf(folders_);
        const std::string changes = SysTreeChanges(last_, now);
        if (!changes.empty())
            std::fprintf(stderr, "FAILED: %s.%s changed the build's install tree%s\n", test.test_suite_name(),
                         test.name(), changes.c_str());
        last_ = std::move(now);
    }
    // ctest shows a suite as skipped on this line alone: GoogleTest's own summary reads the same
    // ("0 tests" passed) when every case failed.
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 &&
            unit.failed_test_count() == 0 && !unit.ad_hoc_test_result().Failed())
            std::printf("[ QV SKIP ] every case skipped\n");
    }

private:
    std::vector<std::string> folders_;
    SysTreeState start_, last_;
};

// Owned here rather than by GoogleTest's listener list, which is gone before statics made by
// tests are destroyed; released from the list when the program ends.
SysTreeGuard g_sys_tree_guard;

struct SysTreeGuardRegistration {
    SysTreeGuardRegistration() { ::testing::UnitTest::GetInstance()->listeners().Append(&g_sys_tree_guard); }
    ~SysTreeGuardRegistration() { ::testing::UnitTest::GetInstance()->listeners().Release(&g_sys_tree_guard); }
};

const SysTreeGuardRegistration g_sys_tree_guard_registration;

}  // namespace

namespace qvtest {

const std::string& DefaultInstallRoot() {
    return g_test_environment.scratch.root();
}

}  // namespace qvtest

// One terminal per install tree: the second start finds the first and asks it to raise its frame.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "terminal/single_instance.h"

namespace {

using qvterm::CInstanceLock;

// Plays several program starts inside one process by constructing CInstanceLock objects side by
// side on the same or different roots. The first holder answers First() with true; a later one
// gets false and calls AskToRaise, and the request takes effect when the holder next calls Poll,
// which runs the callback. The fixture points XDG_RUNTIME_DIR at a private folder, which has to
// happen before the first lock is made.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        runtime_ = std::filesystem::temp_directory_path() / ("qv-rt-" + std::to_string(::getpid()));
        std::filesystem::create_directories(runtime_);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtime_);
    }
    std::filesystem::path runtime_;
};

TEST_F(SingleInstanceTest, SecondStartOnTheSameRootRaisesTheFirst) {
    CInstanceLock first("/opt/qv/a");
    ASSERT_TRUE(first.First());
    int raised = 0;
    // Nobody has asked yet, so a poll must return without calling back.
    first.Poll([&] { ++raised; });
    EXPECT_EQ(raised, 0);
    {
        CInstanceLock second("/opt/qv/a");
        EXPECT_FALSE(second.First());
        EXPECT_TRUE(second.AskToRaise());
        // The request waits on the socket until the holder polls; one request gives one callback.
        first.Poll([&] { ++raised; });
        EXPECT_EQ(raised, 1);
        // Another tree is another program.
        CInstanceLock other("/opt/qv/b");
        EXPECT_TRUE(other.First());
    }
}

// The tree is its folder, whatever name reaches it: a link to the root is the same tree, and a
// second start through it is a second start.
TEST_F(SingleInstanceTest, TheTreeUnderAnotherNameIsTheSameTree) {
    const std::filesystem::path tree = runtime_ / "tree";
    const std::filesystem::path other = runtime_ / "other";
    std::filesystem::create_directories(tree);
    std::filesystem::create_directories(other);
    std::filesystem::create_directory_symlink(tree, runtime_ / "named-otherwise");
    // Both locks get their path as spelled, so recognising the link as the same folder is left to
    // CInstanceLock.
    CInstanceLock first(tree.string());
    ASSERT_TRUE(first.First());
    CInstanceLock second((runtime_ / "named-otherwise").string());
    EXPECT_FALSE(second.First());
    int raised = 0;
    EXPECT_TRUE(second.AskToRaise());
    first.Poll([&] { ++raised; });
    EXPECT_EQ(raised, 1);
    CInstanceLock another(other.string());
    EXPECT_TRUE(another.First());
}

TEST_F(SingleInstanceTest, TheLockGoesWithItsHolder) {
    {
        CInstanceLock first("/opt/qv/a");
        ASSERT_TRUE(first.First());
    }
    // Made after the inner scope has ended, when the first lock is already destroyed.
    CInstanceLock next("/opt/qv/a");
    EXPECT_TRUE(next.First());
    EXPECT_TRUE(next.AskToRaise());  // its own socket answers: a stale one was replaced
}

TEST_F(SingleInstanceTest, NobodyToRaiseWhenNoneRuns) {
    CInstanceLock first("/opt/qv/a");
    ASSERT_TRUE(first.First());
    ::unlink(CInstanceLock::SocketPath("/opt/qv/a").c_str());
    // The socket file is gone but the first lock still lives: being first does not depend on the
    // socket, while asking to raise does.
    CInstanceLock second("/opt/qv/a");
    EXPECT_FALSE(second.First());
    EXPECT_FALSE(second.AskToRaise());
}

TEST_F(SingleInstanceTest, GarbageOnTheSocketRaisesNothing) {
    CInstanceLock first("/opt/qv/a");
    ASSERT_TRUE(first.First());
    const std::string path = CInstanceLock::SocketPath("/opt/qv/a");
    // A different word, a fragment without a line end, and a line with a word too many.
    for (const char* junk : {"quit\n", "rai", "raise now\n"}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // The path must be shorter than sun_path; the zeroed rest of the structure then terminates
        // it.
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        // Succeeds before the holder polls, because the kernel queues connections on a listening
        // socket.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_GT(::send(fd, junk, std::strlen(junk), 0), 0);
        ::close(fd);
    }
    int raised = 0;
    // One poll meets the junk connections after their senders have closed them.
    first.Poll([&] { ++raised; });
    EXPECT_EQ(raised, 0);
}

}  // namespace

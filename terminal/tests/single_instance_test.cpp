// One terminal per install tree: the second start finds the first and asks it to raise its frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "terminal/single_instance.h"

namespace {

using qvterm::CInstanceLock;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    first.Poll([&] { ++raised; });
    EXPECT_EQ(raised, 0);
    {
        CInstanceLock second("/opt/qv/a");
        EXPECT_FALSE(second.First());
        EXPECT_TRUE(second.AskToRaise());
        first.Poll([&] { ++raised; });
        EXPECT_EQ(raised, 1);
        // Another tree is another program.
        CInstanceLock other("/opt/qv/b");
        EXPECT_TRUE(other.First());
    }
}

TEST_F(SingleInstanceTest, TheLockGoesWithItsHolder) {
    {
        CInstanceLock first("/opt/qv/a");
        ASSERT_TRUE(first.First());
    }
    CInstanceLock next("/opt/qv/a");
    EXPECT_TRUE(next.First());
    EXPECT_TRUE(next.AskToRaise());  // its own socket answers: a stale one was replaced
}

TEST_F(SingleInstanceTest, NobodyToRaiseWhenNoneRuns) {
    CInstanceLock first("/opt/qv/a");
    ASSERT_TRUE(first.First());
    ::unlink(CInstanceLock::SocketPath("/opt/qv/a").c_str());
    CInstanceLock second("/opt/qv/a");
    EXPECT_FALSE(second.First());
    EXPECT_FALSE(second.AskToRaise());
}

TEST_F(SingleInstanceTest, GarbageOnTheSocketRaisesNothing) {
    CInstanceLock first("/opt/qv/a");
    ASSERT_TRUE(first.First());
    const std::string cmd = "timeout 2 python3 -c \"import socket,sys;s=socket.socket(socket.AF_UNIX);"
                            "s.connect(sys.argv[1]);s.sendall(b'quit\\\\n');s.close()\" " +
                            CInstanceLock::SocketPath("/opt/qv/a");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int raised = 0;
    first.Poll([&] { ++raised; });
    EXPECT_EQ(raised, 0);
}

}  // namespace

// Threads: exit codes, ids, a throwing body, and a thread that ignores a stop in time being
// left running rather than killed.
#include "platform/sys/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "platform/sys/sync.h"
#include "platform/sys/thread_check.h"

namespace {

TEST(Thread, JoinGivesBodyResultAndId) {
    qvp::Thread t;
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(t.id(), 0u);
    std::atomic<uint32_t> inside_id{0};
    ASSERT_TRUE(t.start([&] {
        inside_id = GetCurrentThreadId();
        return 42u;
    }));
    EXPECT_FALSE(t.start([] { return 0u; })) << "a second start of a running thread must be refused";
    ASSERT_TRUE(t.join(INFINITE));
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(t.exit_code(), 42u);
    EXPECT_EQ(t.id(), inside_id.load());
    EXPECT_NE(t.id(), GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId()) << "a thread's id must be stable";
}

TEST(Thread, ThrowingBodyEndsWithFailureCodeNotTheProcess) {
    qvp::Thread t;
    ASSERT_TRUE(t.start([]() -> unsigned { throw std::runtime_error("worker failed"); }));
    ASSERT_TRUE(t.join(INFINITE));
    EXPECT_EQ(t.exit_code(), qvp::kThreadFailed);
}

TEST(Thread, CooperativeStopEndsThreadWithinJoin) {
    qvp::Event stop(true, false);
    qvp::Thread t;
    ASSERT_TRUE(t.start([&] {
        stop.wait(INFINITE);
        return 7u;
    }));
    EXPECT_FALSE(t.join(20));
    EXPECT_EQ(t.exit_code(), qvp::kStillActive);
    stop.set();
    EXPECT_TRUE(t.join(5000));
    EXPECT_EQ(t.exit_code(), 7u);
}

// The body keeps working past the join time-out: it must be left running with what it uses,
// detached, and finish on its own later.
TEST(Thread, ThreadThatDoesNotStopInTimeIsLeftRunningAndEndsLater) {
    auto release = std::make_shared<qvp::Event>(true, false);
    auto finished = std::make_shared<qvp::Event>(true, false);
    auto progress = std::make_shared<std::atomic<int>>(0);
    {
        qvp::Thread t;
        ASSERT_TRUE(t.start([release, finished, progress] {
            release->wait(INFINITE);
            progress->store(1);
            finished->set();
            return 0u;
        }));
        EXPECT_FALSE(t.join(10)) << "join reported an end of a thread still running";
        EXPECT_TRUE(t.joinable());
        t.detach();
        EXPECT_FALSE(t.joinable());
    }
    // The Thread object is gone; the body must still be alive and able to finish.
    EXPECT_EQ(progress->load(), 0);
    release->set();
    ASSERT_TRUE(finished->wait(5000)) << "the left thread never finished";
    EXPECT_EQ(progress->load(), 1);
}

TEST(Thread, DestroyingOwnerOfRunningThreadLeavesItRunning) {
    auto release = std::make_shared<qvp::Event>(true, false);
    auto finished = std::make_shared<qvp::Event>(true, false);
    {
        qvp::Thread t;
        ASSERT_TRUE(t.start([release, finished] {
            release->wait(INFINITE);
            finished->set();
            return 0u;
        }));
    }
    release->set();
    EXPECT_TRUE(finished->wait(5000));
}

TEST(Thread, JoinOfOwnThreadIsRefused) {
    qvp::Thread t;
    std::atomic<int> self_join{-1};
    qvp::Event go(true, false);
    ASSERT_TRUE(t.start([&] {
        go.wait(INFINITE);
        self_join = t.join(0) ? 1 : 0;
        return 0u;
    }));
    go.set();
    ASSERT_TRUE(t.join(5000));
    EXPECT_EQ(self_join, 0);
}

}  // namespace

// The owning-thread check: silent on the owner, fatal elsewhere (debug and sanitizer builds).
TEST(ThreadCheckDeathTest, AnotherThreadAbortsWhereChecksAreOn) {
#if defined(QV_DCHECK_THREADS)
    const uint32_t owner = GetCurrentThreadId();
    QV_DCHECK_ON_THREAD(owner);
    EXPECT_DEATH(
        {
            std::thread t([owner] { QV_DCHECK_ON_THREAD(owner); });
            t.join();
        },
        "owned by thread");
#else
    GTEST_SKIP() << "owning-thread checks are off in this build";
#endif
}

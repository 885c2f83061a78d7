// Critical sections, mutexes and events, including wait-for-any across threads.
#include "platform/sys/sync.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "platform/sys/tick.h"

namespace {

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers) {
    qvp::CriticalSection cs(4000);
    cs.lock();
    ASSERT_TRUE(cs.try_lock()) << "the owner must be able to enter again";
    // Starts true, so the check after the join passes only if the other thread ran try_lock() and
    // was refused.
    std::atomic<bool> other_got_it{true};
    std::thread([&] { other_got_it = cs.try_lock(); }).join();
    EXPECT_FALSE(other_got_it) << "another thread entered a held critical section";
    // The owner has entered twice, by lock() and try_lock(), so this leaves one entry outstanding
    // and the next thread must still be refused.
    cs.unlock();
    std::thread([&] { other_got_it = cs.try_lock(); }).join();
    EXPECT_FALSE(other_got_it) << "one unlock of two entries released the section";
    cs.unlock();
    std::thread([&] {
        other_got_it = cs.try_lock();
        // Only the thread that entered can leave, so the probe gives the section back before it
        // ends.
        if (other_got_it) {
            cs.unlock();
        }
    }).join();
    EXPECT_TRUE(other_got_it);
}

TEST(Mutex, RecursiveForOwnerAndUnlockByOtherThreadRefused) {
    qvp::Mutex m;
    m.lock();
    ASSERT_TRUE(m.try_lock());
    bool other_locked = true;
    bool other_unlocked = true;
    std::thread([&] {
        other_locked = m.try_lock();
        other_unlocked = m.unlock();
    }).join();
    EXPECT_FALSE(other_locked);
    EXPECT_FALSE(other_unlocked) << "a thread that does not own the mutex released it";
    // These two calls pair with lock() and try_lock() above; the third finds no owner and must
    // report false.
    EXPECT_TRUE(m.unlock());
    EXPECT_TRUE(m.unlock());
    EXPECT_FALSE(m.unlock()) << "unlock of a free mutex must be refused";

    // A waiter blocked in lock() gets the mutex once the owner lets go.
    m.lock();
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        m.lock();
        acquired = true;
        m.unlock();
    });
    // Gives the waiter time to block in lock(). If it is slower than that, the next check still
    // holds, because this thread has not let go yet.
    Sleep(20);
    EXPECT_FALSE(acquired);
    m.unlock();
    waiter.join();
    EXPECT_TRUE(acquired);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    qvp::Event e(true, false);
    EXPECT_FALSE(e.wait(0));
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0)) << "a wait consumed a manual-reset event";
    e.reset();
    EXPECT_FALSE(e.wait(0));
    qvp::Event initially(true, true);
    EXPECT_TRUE(initially.wait(0));
}

TEST(Event, AutoResetIsConsumedByOneWait) {
    qvp::Event e(false, true);
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0)) << "an auto-reset event stayed set after a wait";
    // An event is a flag and not a counter: two sets with no wait between them leave one signal,
    // which the first wait takes.
    e.set();
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0)) << "two sets must not count";
}

TEST(Event, AWaitOfZeroPollsWithoutSleeping) {
    auto voluntary_switches = [] {
        // RUSAGE_THREAD limits the count to this thread, and ru_nvcsw counts the times it gave up
        // the processor of its own accord, as a blocking wait does.
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    qvp::Event manual(true, false);
    qvp::Event automatic(false, false);
    const long before = voluntary_switches();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(manual.wait(0));
        ASSERT_FALSE(automatic.wait(0));
    }
    const long slept = voluntary_switches() - before;
    // If each poll slept, the count would be near 2000; the limit of 10 still leaves room for a
    // few unrelated switches.
    EXPECT_LT(slept, 10) << "2000 polls of unset events gave up the processor " << slept << " times";
}

TEST(Event, WaitTimesOutAndWakesOnSetFromAnotherThread) {
    qvp::Event e(false, false);
    const uint32_t start = GetTickCount();
    EXPECT_FALSE(e.wait(30));
    // Allows 5 ms less than the 30 asked for, so coarse tick rounding does not fail the test.
    EXPECT_GE(qvp::TickElapsed(start, GetTickCount()), 25u);

    std::thread setter([&] {
        Sleep(10);
        e.set();
    });
    EXPECT_TRUE(e.wait(INFINITE));
    setter.join();
}

TEST(Event, AutoResetSetReleasesExactlyOneOfTwoWaiters) {
    qvp::Event e(false, false);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        // The time-out lets the waiter that gets no signal return, so both joins finish and woken
        // stays at 1.
        if (e.wait(200)) {
            ++woken;
        }
    };
    std::thread a(waiter);
    std::thread b(waiter);
    Sleep(20);
    e.set();
    a.join();
    b.join();
    EXPECT_EQ(woken, 1);
}

TEST(WaitForAny, AnswersFirstSignalledAndConsumesOnlyIt) {
    qvp::Event a(false, false);
    qvp::Event b(false, true);
    qvp::Event c(true, true);
    qvp::Event* list[] = {&a, &b, &c};
    // The answer is an index into the list. a is unset, so b at 1 wins over c at 2; once b is
    // consumed, c answers until it is reset, and then the wait times out.
    EXPECT_EQ(qvp::WaitForAny(list, 0), 1u);
    EXPECT_EQ(qvp::WaitForAny(list, 0), 2u) << "auto-reset b must have been consumed";
    EXPECT_EQ(qvp::WaitForAny(list, 0), 2u) << "manual-reset c must stay set";
    c.reset();
    EXPECT_EQ(qvp::WaitForAny(list, 20), qvp::kWaitTimeout);
}

TEST(WaitForAny, WakesWhenAnyEventIsSetLater) {
    qvp::Event a(false, false);
    qvp::Event b(false, false);
    qvp::Event* list[] = {&a, &b};
    std::thread setter([&] {
        Sleep(15);
        b.set();
    });
    EXPECT_EQ(qvp::WaitForAny(list, INFINITE), 1u);
    setter.join();
    EXPECT_FALSE(b.wait(0)) << "the wake-up must have consumed b";
}

TEST(WaitForAny, RefusesEmptyAndNullLists) {
    qvp::Event a(true, true);
    // a is already set, yet the null entry must get the whole list refused instead of index 0
    // being answered.
    qvp::Event* with_null[] = {&a, nullptr};
    EXPECT_EQ(qvp::WaitForAny({}, INFINITE), qvp::kWaitFailed);
    EXPECT_EQ(qvp::WaitForAny(with_null, INFINITE), qvp::kWaitFailed);
}

TEST(WaitForAny, ManyRoundsAcrossThreadsLoseNoSignal) {
    qvp::Event request(false, false);
    qvp::Event stop(false, false);
    qvp::Event done(false, false);
    // stop is at index 0 and request at 1, so the worker loops while the answer is 1 and leaves
    // when stop is set.
    qvp::Event* list[] = {&stop, &request};
    std::thread worker([&] {
        while (qvp::WaitForAny(list, INFINITE) == 1) {
            done.set();
        }
    });
    for (int i = 0; i < 500; ++i) {
        // Each round waits for done before the next request is set; two requests set back to back
        // could merge into one signal.
        request.set();
        ASSERT_TRUE(done.wait(5000)) << "round " << i << " lost its signal";
    }
    stop.set();
    worker.join();
}

}  // namespace

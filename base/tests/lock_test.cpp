/*
 * Checks the base locks from the holder's own thread and from a second one, because a re-entrant
 * lock can show that it excludes only when somebody else tries it. on_other_thread makes that
 * second attempt and waits for its answer, so these checks run in a fixed order. The read-write
 * tests add real waiting: writers and readers that block without limit, short time-outs, and a
 * mixed load in which atomic counters would show a writer sharing the lock.
 */
#include "base/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/sys/tick.h"

namespace {

using namespace qvb;

// Runs f on another thread and gives its result.
template <class F>
auto on_other_thread(F f) {
    // The result is value-initialised first and assigned on the thread, so f has to return a
    // default-constructible value and cannot return void. The join orders that write before the
    // return reads it.
    decltype(f()) result{};
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

// The second attempt comes from another thread while the first hold is still in place, so success
// there shows that this lock keeps nobody out.
TEST(Locks, FakeLockAlwaysSucceeds) {
    FakeLockObject fake;
    fake.lock();
    EXPECT_TRUE(fake.trylock());
    EXPECT_TRUE(on_other_thread([&] { return fake.trylock(); }));
    fake.unlock();
}

// Follows the hold count through 1, 2, 1 and 0. The other thread is refused at 2 and again at 1,
// which shows that a single unlock does not undo both holds, and gets in at 0.
template <class L>
void expect_reentrant_and_exclusive(L& lock) {
    lock.lock();
    EXPECT_TRUE(lock.trylock()) << "re-entrant for its holder";
    EXPECT_FALSE(on_other_thread([&] { return lock.trylock(); }));
    lock.unlock();
    EXPECT_FALSE(on_other_thread([&] { return lock.trylock(); })) << "still held once";
    lock.unlock();
    EXPECT_TRUE(on_other_thread([&] {
        bool taken = lock.trylock();
        if (taken) {
            // The hold belongs to the thread that took it, so it is given back here and not by the
            // caller after the join.
            lock.unlock();
        }
        return taken;
    }));
}

TEST(Locks, CriticalSectionIsReentrantAndExclusive) {
    CriticalSection cs;
    expect_reentrant_and_exclusive(cs);
}

TEST(Locks, MutexIsReentrantAndExclusive) {
    Mutex mutex;
    expect_reentrant_and_exclusive(mutex);
}

TEST(Locks, ScopedLockReleasesAtScopeEnd) {
    CriticalSection cs;
    {
        // The inner block bounds the hold: the refusal inside it and the success after it differ
        // only by the destructor of hold.
        ScopedLock hold(cs);
        EXPECT_FALSE(on_other_thread([&] { return cs.trylock(); }));
    }
    EXPECT_TRUE(on_other_thread([&] {
        bool taken = cs.trylock();
        if (taken) {
            cs.unlock();
        }
        return taken;
    }));
}

// Read holds are counted and not tied to a thread: the second one was taken by a thread that has
// already ended, and the main thread releases both. The first unlockrw leaves one reader inside,
// the second lets the writer in.
TEST(ReadWriteLock, ReadersShareAndAWaitingWriterGetsInAfterThem) {
    ReadWriteLock rw;
    ASSERT_TRUE(rw.readlock(0));
    ASSERT_TRUE(on_other_thread([&] { return rw.readlock(0); })) << "a second reader enters at once";
    std::atomic<bool> written{false};
    std::thread writer([&] {
        // A failed ASSERT here leaves just the lambda, so the main thread still joins the writer.
        ASSERT_TRUE(rw.writelock(INFINITE));
        written = true;
        rw.unlockrw();
    });
    rw.unlockrw();
    // Gives the writer time to reach its wait. If it is slower than that, the next check proves
    // less but does not fail.
    Sleep(20);
    EXPECT_FALSE(written) << "one reader is still inside";
    rw.unlockrw();
    writer.join();
    EXPECT_TRUE(written);
}

TEST(ReadWriteLock, ZeroTimeOutsFailAtOnce) {
    ReadWriteLock rw;
    ASSERT_TRUE(rw.writelock(0));
    uint32_t start = GetTickCount();
    EXPECT_FALSE(on_other_thread([&] { return rw.readlock(0); })) << "a writer holds it";
    EXPECT_FALSE(on_other_thread([&] { return rw.writelock(0); }));
    rw.unlockrw();

    ASSERT_TRUE(rw.readlock(0));
    EXPECT_FALSE(on_other_thread([&] { return rw.writelock(0); })) << "a reader holds it";
    // A zero time-out taken for "wait" would never return: the bound only allows a loaded machine.
    EXPECT_LT(GetTickCount() - start, 10000u);
    rw.unlockrw();
    EXPECT_TRUE(rw.writelock(0)) << "free again";
    rw.unlockrw();
}

TEST(ReadWriteLock, TimedOutWaitsLeaveTheLockUsable) {
    ReadWriteLock rw;
    ASSERT_TRUE(rw.readlock(INFINITE));
    uint32_t start = GetTickCount();
    // The main thread's read hold makes this writer wait out its whole time. The lower bound below
    // is 25 and not 30, to leave room for a coarse tick.
    EXPECT_FALSE(on_other_thread([&] { return rw.writelock(30); }));
    EXPECT_GE(GetTickCount() - start, 25u);
    EXPECT_TRUE(on_other_thread([&] {
        bool ok = rw.readlock(0);
        rw.unlockrw();
        return ok;
    })) << "a writer that gave up no longer holds back readers";
    rw.unlockrw();
    // Succeeds only if no reader is still counted, so the attempts above left nothing behind.
    EXPECT_TRUE(rw.writelock(0));
    EXPECT_TRUE(rw.unlockrw());
    EXPECT_TRUE(rw.unlockrw()) << "releasing a free lock does nothing";
}

TEST(ReadWriteLock, AWaitingWriterHoldsBackNewReaders) {
    ReadWriteLock rw;
    ASSERT_TRUE(rw.readlock(INFINITE));
    std::atomic<bool> writer_in{false};
    std::thread writer([&] {
        ASSERT_TRUE(rw.writelock(INFINITE));
        writer_in = true;
        // Staying inside for a while widens the window in which a reader let in too early would
        // see the flag set.
        Sleep(20);
        // The flag has to drop before the release. After it, a reader that entered quite properly
        // could still read true.
        writer_in = false;
        rw.unlockrw();
    });
    // Until the writer waits holding the entry, a reader with no time-out to spare still gets in.
    while (rw.readlock(0)) {
        // Each successful probe is given back, or it would itself keep the writer out. The loop
        // ends at the first refusal, which is the sign that the writer is now waiting.
        rw.unlockrw();
        Sleep(1);
    }
    EXPECT_FALSE(on_other_thread([&] { return rw.readlock(30); })) << "only readers are inside, yet a new "
                                                                      "reader must queue behind the writer";
    // Starts as true, so a late reader that never got in fails the test too.
    std::atomic<bool> reader_saw_writer{true};
    std::thread late_reader([&] {
        ASSERT_TRUE(rw.readlock(INFINITE));
        reader_saw_writer = writer_in.load();
        rw.unlockrw();
    });
    // Gives up the last read hold, which lets the writer in. The late reader may arrive before or
    // after this point; in either case it has to find the writer gone.
    rw.unlockrw();
    writer.join();
    late_reader.join();
    EXPECT_FALSE(reader_saw_writer) << "the reader got in only after the writer left";
}

TEST(ReadWriteLock, AdaptersGuardEitherSide) {
    ReadWriteLock rw;
    {
        ScopedLock read(rw.Reader());
        // The scope holds one read and the copy adds a second. After copy.unlock() the first is
        // still there, so the writer is refused.
        RWLockReader copy = rw.Reader();
        EXPECT_TRUE(copy.trylock()) << "a copy refers to the same lock";
        copy.unlock();
        EXPECT_FALSE(on_other_thread([&] { return rw.Writer().trylock(); }));
    }
    {
        ScopedLock write(rw.Writer());
        EXPECT_FALSE(on_other_thread([&] { return rw.Reader().trylock(); }));
    }
    // Two separate Writer() calls take and release the same hold: it lives in the lock and not in
    // the adapter.
    EXPECT_TRUE(rw.Writer().trylock());
    rw.Writer().unlock();
}

TEST(ReadWriteLock, ManyThreadsNeverOverlapAWriter) {
    ReadWriteLock rw;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // A quarter of the rounds write: 75 of 300 for each thread, 450 writes against
                // 1350 reads in total. Adding t shifts the writing rounds, so the threads do not
                // all write at the same i.
                if ((i + t) % 4 == 0) {
                    ScopedLock hold(rw.Writer());
                    // fetch_add gives the value before the addition, so anything but 0 means that
                    // another writer is inside.
                    if (writers.fetch_add(1) != 0 || readers.load() != 0) {
                        overlap = true;
                    }
                    writers.fetch_sub(1);
                } else {
                    ScopedLock hold(rw.Reader());
                    // Readers and writers both raise their own counter before looking at the
                    // other's, so of two overlapping holders the later one can see the earlier
                    // one's count.
                    readers.fetch_add(1);
                    if (writers.load() != 0) {
                        overlap = true;
                    }
                    readers.fetch_sub(1);
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_FALSE(overlap);
}

}  // namespace

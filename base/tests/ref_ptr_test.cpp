/*
 * Checks that a counted handle deletes its object exactly once, when the last holder lets go. Each
 * test passes in an atomic counter that the object's destructor or constructor raises, then
 * copies, moves and resets handles and compares the counter. The same rules are tried for an
 * object made with new and for one made by make_ref together with its count, and with the last
 * release on other threads. The counter is declared before the handles, since the object keeps a
 * reference to it.
 */
#include "base/ref_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The virtual destructor is what lets a handle to the base type run the destructor of Counted.
struct Base {
    virtual ~Base() = default;
};

struct Counted : Base {
    explicit Counted(std::atomic<int>& deaths) : deaths(deaths) {}
    ~Counted() override { deaths.fetch_add(1); }
    std::atomic<int>& deaths;
    int value = 7;
};

TEST(RefPtr, LastReleaseDeletesThroughTheVirtualDestructor) {
    std::atomic<int> deaths{0};
    {
        qvb::ref_ptr<Base> a(new Counted(deaths));
        qvb::ref_ptr<Base> b = a;
        qvb::ref_ptr<Base> c;
        c = b;
        a.reset();
        b = qvb::ref_ptr<Base>();
        // a was reset and b was overwritten, so c alone keeps the object alive until the scope
        // ends.
        EXPECT_EQ(deaths.load(), 0);
        EXPECT_TRUE(c);
    }
    EXPECT_EQ(deaths.load(), 1);
}

TEST(RefPtr, NullMakesAnEmptyHandle) {
    qvb::ref_ptr<Base> p(nullptr);
    EXPECT_FALSE(p);
    EXPECT_EQ(p.get(), nullptr);
}

TEST(RefPtr, CountsStayExactAcrossThreads) {
    std::atomic<int> deaths{0};
    {
        qvb::ref_ptr<Counted> shared(new Counted(deaths));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Each thread captures its own handle by value. The 8 threads then make and drop
            // 160000 pairs of handles, so a count that was not atomic would very likely end too
            // high or too low.
            threads.emplace_back([shared] {
                for (int i = 0; i < 20000; ++i) {
                    qvb::ref_ptr<Counted> copy = shared;
                    qvb::ref_ptr<Counted> other;
                    other = copy;
                    EXPECT_EQ(other->value, 7);
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        // The threads and their captured handles are done, and shared still holds the object.
        EXPECT_EQ(deaths.load(), 0);
    }
    EXPECT_EQ(deaths.load(), 1);
}

// Records that the constructor was entered and then throws, so no finished object exists and no
// destructor of Throws runs.
struct Throws : Base {
    explicit Throws(std::atomic<int>& made) { made.fetch_add(1); throw 5; }
};

// Both ways of making a handle behave alike for every holder: copies, moves, the last release
// on another thread, and the derived destructor run exactly once.
TEST(RefPtr, JointBlockBehavesAsAnObjectMadeAlone) {
    for (const bool joint : {false, true}) {
        SCOPED_TRACE(joint ? "make_ref" : "new");
        std::atomic<int> deaths{0};
        qvb::ref_ptr<Base> p = joint ? qvb::make_ref<Base, Counted>(deaths) : qvb::ref_ptr<Base>(new Counted(deaths));
        ASSERT_TRUE(p);
        EXPECT_EQ(static_cast<Counted*>(p.get())->value, 7);
        EXPECT_EQ(p.control() != nullptr, true);
        if (joint) {
            // The object sits right behind the count, in the same block.
            const auto* count = static_cast<const unsigned char*>(p.control());
            const auto* object = reinterpret_cast<const unsigned char*>(p.get());
            EXPECT_GT(object, count);
            // The limit leaves room for the count and alignment but rules out an object far from
            // its control block.
            EXPECT_LT(object - count, 64);
        }
        qvb::ref_ptr<Base> copy = p;
        qvb::ref_ptr<Base> moved = std::move(p);
        EXPECT_FALSE(p);
        EXPECT_EQ(p.control(), nullptr);
        // The handle is moved into the closure, so this thread keeps no copy; mutable is needed
        // because reset changes the captured handle.
        std::thread t([q = std::move(copy)]() mutable { q.reset(); });
        t.join();
        EXPECT_EQ(deaths.load(), 0);
        moved.reset();
        EXPECT_EQ(deaths.load(), 1);
    }
}

TEST(RefPtr, JointBlockFreedWhenTheConstructorThrows) {
    std::atomic<int> made{0};
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_THROW((qvb::make_ref<Base, Throws>(made)), int);
    EXPECT_EQ(made.load(), 1);  // the leak checker of the sanitizer build sees the block freed
}

TEST(RefPtr, LastHolderMayBeAnotherThread) {
    std::atomic<int> deaths{0};
    qvb::ref_ptr<Counted> p(new Counted(deaths));
    std::thread t([q = p]() mutable {
        // Yielding makes either order likely; the object must die exactly once whichever side
        // releases last.
        std::this_thread::yield();
        q.reset();
    });
    p.reset();
    t.join();
    EXPECT_EQ(deaths.load(), 1);
}

}  // namespace

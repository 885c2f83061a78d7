#include "base/ref_ptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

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
        EXPECT_EQ(deaths.load(), 0);
    }
    EXPECT_EQ(deaths.load(), 1);
}

TEST(RefPtr, LastHolderMayBeAnotherThread) {
    std::atomic<int> deaths{0};
    qvb::ref_ptr<Counted> p(new Counted(deaths));
    std::thread t([q = p]() mutable {
        std::this_thread::yield();
        q.reset();
    });
    p.reset();
    t.join();
    EXPECT_EQ(deaths.load(), 1);
}

}  // namespace

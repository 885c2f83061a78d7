// The network platform's lifetime against the threads that send through it: the data module's
// stores and the traffic monitor's thread reach the platform on their own threads, while the UI
// thread closes it at shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/data_module.h"
#include "feed/session/dm_monitor.h"
#include "feed/session/net_platform.h"
#include "feed/stores/dm_store_host.h"
#include "tests/support/install_tree.h"

namespace {

class NetPlatformLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        QvInitEventQueue();
        module_ = CDataModule::GetInstance();
        // As at a shutdown with the traffic monitor open: its thread runs and every send is copied.
        ASSERT_TRUE(module_->Monitor().bSetEnabled(true));
    }
    void TearDown() override {
        NM_CloseNetPlatform();
        DM_bUninitialize();
    }

    qvtest::InstallTree tree_;
    CDataModule* module_ = nullptr;
};

// Senders keep going through the module's store host while the UI thread makes and closes
// platforms; a sender must find either a live platform or none, never a deleted one (the
// sanitizers report the use after free, or the race with the delete, otherwise).
TEST_F(NetPlatformLifetime, SendersNeverReachAClosedPlatform) {
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i) {
        senders.emplace_back([&] {
            STPacketInfo info;
            info.function_no = 0x0A01;
            const qvb::bbdata_t body(reinterpret_cast<const uint8_t*>("request"), 7);
            while (!stop.load()) {
                DMGetStoreHost().bSendRequest(info, body);
                sends.fetch_add(1);
            }
        });
    }
    for (int cycle = 0; cycle < 500; ++cycle) {
        ASSERT_NE(CSNetPlatform::GetInstance(), nullptr);
        // Let the senders in between, so that each platform is met by some of them.
        const int before = sends.load();
        while (sends.load() < before + 2) {
            std::this_thread::yield();
        }
        NM_CloseNetPlatform();
    }
    stop.store(true);
    for (std::thread& t : senders) {
        t.join();
    }
}

// A holder keeps its platform through a close that has begun: the close takes the instance away
// from new holders at once (a second look on the holder's own thread finds none and does not
// block), and deletes it only after the holder lets go.
TEST_F(NetPlatformLifetime, ACloseWaitsForTheThreadHoldingThePlatform) {
    ASSERT_NE(CSNetPlatform::GetInstance(), nullptr);
    std::atomic<int> step{0};  // 1 held, 2 taken away seen, 3 let go
    std::atomic<bool> second_look_empty{false};
    std::atomic<int32_t> state_while_closing{-1};
    std::thread holder([&] {
        const CNetPlatformRef platform = CSNetPlatform::CurrentInstance();
        step.store(1);
        while (step.load() != 2) {
            std::this_thread::yield();
        }
        second_look_empty.store(!CSNetPlatform::CurrentInstance());
        state_while_closing.store(platform->GetState());
        step.store(3);
    });
    while (step.load() != 1) {
        std::this_thread::yield();
    }
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        NM_CloseNetPlatform();
        closed.store(true);
    });
    // The close has begun once the instance is gone for new holders.
    while (CSNetPlatform::CurrentInstance()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(closed.load()) << "the platform went while a thread still held it";
    step.store(2);
    holder.join();
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_TRUE(second_look_empty.load());
    EXPECT_EQ(state_while_closing.load(), CSNetPlatform::kClosed);
}

}  // namespace

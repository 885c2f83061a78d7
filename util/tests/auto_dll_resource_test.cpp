// The resource switch of exported calls, and QVUtil's own instance handle registered at load.
#include "util/auto_dll_resource.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sys/thread.h"
#include "platform/afx/resource_scope.h"
#include "util/settings_functions.h"
#include "util/util_module.h"

namespace {

// Checks that a scope object switches the calling thread's resource library and puts it back, and
// that QVUtil's registered handle is its own load address. The fixture makes Lib(1) current before
// each of its tests, so results are judged against that. Lib's handles, such as 0x2000 for Lib(2),
// are only compared, never used to load anything.
HINSTANCE Lib(uintptr_t n) {
    return reinterpret_cast<HINSTANCE>(n * 0x1000);
}

// Each test starts from a known current library on this thread and leaves none behind.
class AutoDllResourceTest : public ::testing::Test {
protected:
    void SetUp() override { AfxSetResourceHandle(Lib(1)); }
    void TearDown() override { AfxSetResourceHandle(nullptr); }
};

TEST_F(AutoDllResourceTest, SwitchesForTheScopeAsEachHandleSays) {
    struct Case {
        const char* what;
        HINSTANCE restore;
        HINSTANCE use;
        HINSTANCE inside;
        HINSTANCE after;
    } cases[] = {
        {"caller's back after", Lib(1), Lib(2), Lib(2), Lib(1)},
        {"null restore leaves the library", nullptr, Lib(2), Lib(2), Lib(2)},
        {"null library changes nothing inside", Lib(1), nullptr, Lib(1), Lib(1)},
        {"restore names a third library", Lib(3), Lib(2), Lib(2), Lib(3)},
        {"both null", nullptr, nullptr, Lib(1), Lib(1)},
    };
    for (const Case& c : cases) {
        // Set again for each row, because the second row ends with Lib(2) current and the fourth
        // with Lib(3).
        AfxSetResourceHandle(Lib(1));
        {
            CQVAutoDllResource scope(c.restore, c.use);
            EXPECT_EQ(AfxGetResourceHandle(), c.inside) << c.what;
        }
        EXPECT_EQ(AfxGetResourceHandle(), c.after) << c.what;
    }
}

TEST_F(AutoDllResourceTest, NestedCallsRestoreInTurnAlsoWhenUnwinding) {
    try {
        CQVAutoDllResource outer(AfxGetResourceHandle(), Lib(2));
        {
            CQVAutoDllResource inner(AfxGetResourceHandle(), Lib(3));
            EXPECT_EQ(AfxGetResourceHandle(), Lib(3));
        }
        EXPECT_EQ(AfxGetResourceHandle(), Lib(2));
        // Built while Lib(2) is current, so the throw unwinds in two steps: this scope restores
        // Lib(2), then outer restores Lib(1).
        CQVAutoDllResource failing(AfxGetResourceHandle(), Lib(4));
        throw std::runtime_error("dialog failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(AfxGetResourceHandle(), Lib(1));
}

TEST_F(AutoDllResourceTest, OnlyTheCallingThreadSwitches) {
    CQVAutoDllResource scope(AfxGetResourceHandle(), Lib(2));
    HINSTANCE seen = Lib(9);
    qvp::Thread other;
    ASSERT_TRUE(other.start([&] {
        seen = AfxGetResourceHandle();
        return 0u;
    }));
    // The other thread writes seen by reference, so it must have ended before the value is read.
    ASSERT_TRUE(other.join(5000));
    EXPECT_NE(seen, Lib(2));
    EXPECT_EQ(AfxGetResourceHandle(), Lib(2));
}

TEST(UtilModule, RegisteredAtLoadAsQVUtilsOwnLibrary) {
    const HINSTANCE util = QV_GetUtilInstance();
    ASSERT_NE(util, nullptr);
    Dl_info inUtil{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&QVS_Init), &inUtil), 0);
    EXPECT_EQ(util, static_cast<HINSTANCE>(inUtil.dli_fbase));
    Dl_info inTest{};
    // A static lies inside the test's own module, where dladdr can find it; a local on the stack
    // belongs to no module.
    static int here = 0;
    ASSERT_NE(dladdr(&here, &inTest), 0);
    EXPECT_NE(util, static_cast<HINSTANCE>(inTest.dli_fbase));

    // This test does not use the fixture, so it sets and clears the thread's handle itself.
    AfxSetResourceHandle(Lib(1));
    {
        CQVAutoDllResource scope(AfxGetResourceHandle(), QV_GetUtilInstance());
        EXPECT_EQ(AfxGetResourceHandle(), util);
    }
    EXPECT_EQ(AfxGetResourceHandle(), Lib(1));
    AfxSetResourceHandle(nullptr);
}

}  // namespace

// Linked into every test program: tests run headless and find the build folder (for
// artifacts) unless the environment already says otherwise.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("QV_BACKEND", "headless", 0);
        setenv("QV_TEST_BUILD_DIR", QV_TEST_BUILD_DIR_DEFAULT, 0);
    }
};

const TestEnvironment g_test_environment;

}  // namespace

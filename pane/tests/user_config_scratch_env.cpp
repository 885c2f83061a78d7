// The per-user record is read from Guest.ini on first use and written back there when the program
// ends: read here first, from a scratch root, so that no test program writes <build>/Sys/Guest.ini
// and the write-back finds its folder (left for the next program to sweep).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/install_tree.h"
#include "tests/support/process_scratch.h"
#include "util/profile_helpers.h"

namespace {

class UserConfigScratch : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string root = qvtest::ProcessScratchFolder("qvpane-user");
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directories(root + "/Sys");
        std::filesystem::create_directories(root + "/Bin");
        qvSetInstallRoot(root);
        qvp::SetProgramDirForTests(root + "/Bin");
        QV_ResetPathsForTests();
        QV_GetUserConfig();
        qvSetInstallRoot(qvtest::DefaultInstallRoot());
        qvp::SetProgramDirForTests("");
        QV_ResetPathsForTests();
    }
};

::testing::Environment* const g_user_config_scratch = ::testing::AddGlobalTestEnvironment(new UserConfigScratch);

}  // namespace

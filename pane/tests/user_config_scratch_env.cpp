// The per-user record is read from Guest.ini on first use and written back there when the program
// ends: read here first, from a scratch root, so that no test program writes <build>/Sys/Guest.ini
// and the write-back finds its folder (the scratch root stays under $TMPDIR).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/install_tree.h"
#include "util/profile_helpers.h"

namespace {

class UserConfigScratch : public ::testing::Environment {
public:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string root = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qvpane-user-XXXXXX";
        ASSERT_NE(::mkdtemp(root.data()), nullptr);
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

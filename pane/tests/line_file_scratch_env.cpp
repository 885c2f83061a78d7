// The process-wide line manager takes its file from the program folder when first used and
// writes it back when the program ends: made here first, on a scratch folder, so that no test
// program writes <build>/Dat/QVDrawLine.ln. The folder outlives the program's own clean-up (the
// write comes after it) and stays under $TMPDIR.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pane/draw_line_man.h"
#include "platform/sys/path.h"

namespace {

class PaneLineFileScratch : public ::testing::Environment {
public:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string root = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qvpane-lines-XXXXXX";
        ASSERT_NE(::mkdtemp(root.data()), nullptr);
        std::filesystem::create_directories(root + "/Bin");
        qvp::SetProgramDirForTests(root + "/Bin");
        g_DrawLineManager.Get();
        qvp::SetProgramDirForTests("");
    }
};

::testing::Environment* const g_pane_line_file_scratch = ::testing::AddGlobalTestEnvironment(new PaneLineFileScratch);

}  // namespace

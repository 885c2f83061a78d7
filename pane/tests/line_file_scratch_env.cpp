// The process-wide line manager takes its file from the program folder when first used and
// writes it back when the program ends: made here first, on a scratch folder, so that no test
// program writes <build>/Dat/QVDrawLine.ln. The write comes after the program's own clean-up, so
// the folder is left for the next program to sweep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pane/draw_line_man.h"
#include "platform/sys/path.h"
#include "tests/support/process_scratch.h"

namespace {

class PaneLineFileScratch : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string root = qvtest::ProcessScratchFolder("qvpane-lines");
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directories(root + "/Bin");
        qvp::SetProgramDirForTests(root + "/Bin");
        g_DrawLineManager.Get();
        qvp::SetProgramDirForTests("");
    }
};

::testing::Environment* const g_pane_line_file_scratch = ::testing::AddGlobalTestEnvironment(new PaneLineFileScratch);

}  // namespace

// Loading libraries by bare name from the program folder, and refusing anything else.
#include "platform/sys/dynlib.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sys/path.h"
#include "platform/sys/tests/temp_dir.h"

namespace {

// The test library is built into <build>/Bin, the programs' folder.
class DynLib : public ::testing::Test {
protected:
    // The environment variable wins; without it the folder is reached from the test program's own
    // place, as the Bin beside its folder. The override must be in place before a test calls
    // LoadLibrary, which searches the program folder.
    void SetUp() override {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        const std::string bin =
            build != nullptr ? std::string(build) + "/Bin" : qvp::ProgramDir() + "/../Bin";
        qvp::SetProgramDirForTests(bin);
        bin_ = bin;
    }
    // The override holds for the whole process, so the empty string puts the real program folder
    // back for the tests that follow.
    void TearDown() override { qvp::SetProgramDirForTests(""); }
    std::string bin_;
};

TEST_F(DynLib, LoadsByBareNameWithOrWithoutDllSuffix) {
    // The suffix may be given or left out, and neither it nor the name depends on letter case.
    for (const char* name : {"QVTestPlugin.dll", "QVTestPlugin", "qvtestplugin.DLL"}) {
        HMODULE lib = LoadLibrary(name);
        ASSERT_NE(lib, nullptr) << name << " not found in " << bin_;
        auto answer = reinterpret_cast<int (*)()>(GetProcAddress(lib, "QvTestPluginAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(GetProcAddress(lib, "NoSuchExport"), nullptr);
        EXPECT_TRUE(FreeLibrary(lib));
    }
}

TEST_F(DynLib, RefusesPathsAndMissingNames) {
    // Points into the very folder that bare names are loaded from, so a refusal is owed to the
    // slashes, not to the place.
    const std::string absolute = bin_ + "/libQVTestPlugin.so";
    for (const char* name : {"../Bin/QVTestPlugin", "Bin/QVTestPlugin", "..\\Bin\\QVTestPlugin",
                             absolute.c_str(), "..", ".", "", ".dll", "..dll", "Missing.dll"}) {
        HMODULE lib = LoadLibrary(name);
        EXPECT_EQ(lib, nullptr) << "loaded \"" << name << "\"";
        // A wrongly loaded library is released, so that it does not stay loaded while the
        // remaining names are tried.
        if (lib != nullptr) {
            FreeLibrary(lib);
        }
    }
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "QvTestPluginAnswer"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(DynLib, LooksOnlyInTheProgramFolder) {
    qvp::testing::TempDir empty;
    // Replaces the folder chosen by SetUp; TearDown clears this one just the same.
    qvp::SetProgramDirForTests(empty.path());
    EXPECT_EQ(LoadLibrary("QVTestPlugin"), nullptr) << "a library outside the program folder was found";
}

}  // namespace

// What a package may do, read from zips built here: refused entries, what applies unsigned and
// what needs a signature.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/package_plan.h"
#include "terminal/tests/test_packages.h"

namespace {

using PlanEntry = qvtermtest::ZipEntry;
using qvtermtest::MakeZip;

TEST(PackagePlan, EntriesDecideTrust) {
    struct Case {
        const char* name;
        std::vector<PlanEntry> entries;
        bool refused;
        bool needs_signature;
    };
    const std::string elf("\x7f" "ELF\x02\x01", 6);
    const Case cases[] = {
        {"look and feel only", {{"Skin/a.bmp", "BM.."}, {"Sys/Face.xml", "<x/>"}, {"Sys/Colors.ini", "[A]\nb=1\n"}},
         false, false},
        {"parent step", {{"Skin/../../x", "x"}}, true, false},
        {"bare parent", {{"../x", "x"}}, true, false},
        {"absolute", {{"/etc/passwd", "x"}}, true, false},
        {"backslash path", {{"Skin\\..\\x", "x"}}, true, false},
        {"link", {{"Skin/l", "/etc/passwd", S_IFLNK | 0777}}, true, false},
        {"shared object", {{"Skin/libx.so", "x"}}, false, true},
        {"versioned shared object", {{"Skin/libx.so.1", "x"}}, false, true},
        {"ELF under a harmless name", {{"Skin/a.bmp", elf}}, false, true},
        {"script under a harmless name", {{"Sys/a.ini", "#!/bin/sh\n"}}, false, true},
        {"executable bit", {{"Sys/a.txt", "x", S_IFREG | 0755}}, false, true},
        {"program folder", {{"Bin/readme.txt", "x"}}, false, true},
        {"run-once", {{"RunOnce/RunOnce.bat", "x"}}, false, true},
        {"network settings", {{"Sys/QVSock.ini", "[CONNECT]\n"}}, false, true},
        {"version file in any case", {{"Sys/VERSION.INI", "[V]\n"}}, false, true},
    };
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-" + std::to_string(::getpid()) + ".zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvterm::PackagePlan plan = qvterm::PlanPackage(MakeZip(zip_path, c.entries));
        EXPECT_EQ(plan.refused, c.refused) << plan.reason;
        if (!c.refused) {
            EXPECT_EQ(plan.needs_signature, c.needs_signature) << plan.reason;
            EXPECT_EQ(plan.entries.size(), c.entries.size());
        }
    }
    std::filesystem::remove(zip_path);
}

TEST(PackagePlan, UnpackedSizeIsBoundedAndGarbageRefused) {
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-size-" + std::to_string(::getpid()) + ".zip");
    MakeZip(zip_path, {{"Skin/a.bmp", std::string(600, 'a')}, {"Skin/b.bmp", std::string(600, 'b')}});
    EXPECT_FALSE(qvterm::PlanPackage(zip_path, 1200).refused);
    EXPECT_TRUE(qvterm::PlanPackage(zip_path, 1199).refused);
    std::filesystem::remove(zip_path);
    EXPECT_TRUE(qvterm::PlanPackage(zip_path).refused);  // missing
}

}  // namespace

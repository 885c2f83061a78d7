// What a package may do, read from zips built here: refused entries, what applies unsigned and
// what needs a signature.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/package_plan.h"

namespace {

struct Entry {
    std::string name;
    std::string bytes;
    mode_t mode = S_IFREG | 0644;
};

std::string MakeZip(const std::string& path, const std::vector<Entry>& entries) {
    std::filesystem::remove(path);
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_source_t* src = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << e.name;
        zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.mode) << 16);
    }
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

TEST(PackagePlan, EntriesDecideTrust) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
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

// What a package may do, read from zips built here: refused entries, what applies unsigned and
// what needs a signature.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terminal/package_plan.h"
#include "terminal/tests/test_packages.h"

namespace {

using PlanEntry = qvtermtest::ZipEntry;
using qvtermtest::MakeZip;

// Refusal comes before trust: needs_signature is compared only for packages that are not refused,
// so its value in the refused rows has no effect.
TEST(PackagePlan, EntriesDecideTrust) {
    struct Case {
        const char* name;
        std::vector<PlanEntry> entries;
        bool refused;
        bool needs_signature;
    };
    // The literal is split after \x7f because the E that follows would otherwise be read as
    // another hex digit. The explicit length covers the six bytes 7F, E, L, F, 02 and 01.
    const std::string elf("\x7f" "ELF\x02\x01", 6);
    // Refused are paths that step out of the folder or are absolute, links, names GBK cannot hold,
    // and two entries that become one file once dots and letter case are set aside. A signature is
    // needed when the name, the first bytes, the mode or the folder marks a program or a protected
    // setting, whatever the extension says.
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
        {"program folder behind a dot step", {{"./Bin/a.bmp", "BM"}}, false, true},
        {"program folder behind an empty step", {{".//Bin/a.bmp", "BM"}}, false, true},
        {"program folder behind dot steps in any case", {{"././bin//./a.ini", "[A]\n"}}, false, true},
        {"one file named twice in other letters", {{"Skin/A.bmp", "BM"}, {"skin/a.BMP", "BM"}}, true, false},
        {"one file named twice through a dot step", {{"Skin/a.bmp", "BM"}, {"./Skin/a.bmp", "BM"}}, true, false},
        {"a name GBK cannot hold", {{"Skin/\xF0\x9F\x98\x80.bmp", "BM"}}, true, false},
    };
    // The process id keeps test runs side by side from writing the same file.
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-" + std::to_string(::getpid()) + ".zip");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qvterm::PackagePlan plan = qvterm::PlanPackage(MakeZip(zip_path, c.entries));
        EXPECT_EQ(plan.refused, c.refused) << plan.reason;
        if (!c.refused) {
            EXPECT_EQ(plan.needs_signature, c.needs_signature) << plan.reason;
            // No entry may drop out of the plan unnoticed, even when a signature is needed.
            EXPECT_EQ(plan.entries.size(), c.entries.size());
        }
    }
    std::filesystem::remove(zip_path);
}

TEST(PackagePlan, UnpackedSizeIsBoundedAndGarbageRefused) {
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-size-" + std::to_string(::getpid()) + ".zip");
    MakeZip(zip_path, {{"Skin/a.bmp", std::string(600, 'a')}, {"Skin/b.bmp", std::string(600, 'b')}});
    // The bound is on the sum and includes its limit: 600 + 600 = 1200 passes at 1200 and is
    // refused at 1199, though each file alone would fit.
    EXPECT_FALSE(qvterm::PlanPackage(zip_path, 1200).refused);
    EXPECT_TRUE(qvterm::PlanPackage(zip_path, 1199).refused);
    std::filesystem::remove(zip_path);
    // The zip has just been removed, so this shows that a file that cannot be opened gives a
    // refused plan.
    EXPECT_TRUE(qvterm::PlanPackage(zip_path).refused);  // missing
}

// Two entries of one name (which libzip does not write, so the second is renamed in the bytes):
// the package would write that file twice, with whichever content came last.
TEST(PackagePlan, OneFileNamedTwiceIsRefused) {
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-twice-" + std::to_string(::getpid()) + ".zip");
    MakeZip(zip_path, {{"Skin/a.bmp", "BM-first"}, {"Skin/b.bmp", "BM-second"}});
    std::string bytes;
    {
        std::ifstream in(zip_path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A zip holds each name twice, in the entry's local header and in the central directory, and
    // both must agree. Offset 5 is the letter after "Skin/"; replacing it keeps the length, so the
    // offsets stored in the zip stay right.
    for (size_t at = bytes.find("Skin/b.bmp"); at != std::string::npos; at = bytes.find("Skin/b.bmp", at)) {
        bytes[at + 5] = 'a';
    }
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // PlanPackage reads them.
    std::ofstream(zip_path, std::ios::binary | std::ios::trunc) << bytes;
    const qvterm::PackagePlan plan = qvterm::PlanPackage(zip_path);
    EXPECT_TRUE(plan.refused);
    // The reason is checked too, since a zip damaged by the edit would also be refused, but for
    // something else.
    EXPECT_NE(plan.reason.find("twice"), std::string::npos) << plan.reason;
    std::filesystem::remove(zip_path);
}

TEST(PackagePlan, EntryCountIsBounded) {
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-count-" + std::to_string(::getpid()) + ".zip");
    std::vector<PlanEntry> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back({"Skin/" + std::to_string(i) + ".bmp", "BM"});
    }
    MakeZip(zip_path, entries);
    // The size limit stays at its default, so only the count decides: 20 entries pass at 20 and
    // are refused at 19.
    EXPECT_FALSE(qvterm::PlanPackage(zip_path, qvterm::kPackageMaxUnpacked, 20).refused);
    EXPECT_TRUE(qvterm::PlanPackage(zip_path, qvterm::kPackageMaxUnpacked, 19).refused);
    std::filesystem::remove(zip_path);
}

// Entries are planned as the files they become: "." and empty steps gone, UTF-8 names in the
// program's GBK.
TEST(PackagePlan, EntriesAreTheProgramsPaths) {
    const std::string zip_path = std::filesystem::temp_directory_path() / ("qv-plan-names-" + std::to_string(::getpid()) + ".zip");
    MakeZip(zip_path, {{"./Skin//\xE9\xA2\x9C\xE8\x89\xB2.ini", "[A]\n"}, {"Skin/", ""}, {"Skin/b.bmp", "BM"}});
    const qvterm::PackagePlan plan = qvterm::PlanPackage(zip_path);
    ASSERT_FALSE(plan.refused) << plan.reason;
    EXPECT_EQ(plan.entries, (std::vector<std::string>{"Skin/\xD1\xD5\xC9\xAB.ini", "Skin/b.bmp"}));
    // indexes runs parallel to entries and holds each one's position in the zip. The folder entry
    // at position 1 becomes no file, so the second planned file points to position 2.
    EXPECT_EQ(plan.indexes, (std::vector<size_t>{0, 2}));
    std::filesystem::remove(zip_path);
}

// An entry that inflates past the size it declares stops there: no part of it is left, in memory
// or on disk, and nothing after it is written.
TEST(PackagePlan, ExtractionStopsAtTheDeclaredSize) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("qv-plan-bomb-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    // The output folder is separate from the zip's own, so the count of written bytes below does
    // not include the package.
    std::filesystem::create_directories(scratch / "out");
    const std::string zip_path = (scratch / "bomb.zip").string();
    // The content is 8 MiB of zeros, while the zip declares 100 bytes.
    qvtermtest::MakeLyingZip(zip_path, "Skin/a.bmp", std::string(8u << 20, '\0'), 100);
    const qvterm::PackagePlan plan = qvterm::PlanPackage(zip_path);
    // Planning goes by the declared size and accepts the package, so it is left to the extraction
    // to notice the excess.
    ASSERT_FALSE(plan.refused) << plan.reason;
    EXPECT_FALSE(qvterm::ExtractPackage(zip_path, plan, (scratch / "out").string()));
    uint64_t written = 0;
    // The walk adds up files under any name, so a partly written temporary file would count as
    // well as the final one.
    for (const auto& e : std::filesystem::recursive_directory_iterator(scratch / "out")) {
        if (e.is_regular_file()) {
            written += e.file_size();
        }
    }
    EXPECT_LE(written, 100u);
    EXPECT_FALSE(std::filesystem::exists(scratch / "out/Skin/a.bmp"));
    std::filesystem::remove_all(scratch);
}

}  // namespace

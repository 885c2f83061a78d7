// An install root whose folder is Chinese text: record-set files, logs and their cleanup find
// and make their files under the UTF-8 names on disk while the program holds GBK paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/folders.h"
#include "base/log.h"
#include "base/log_cleanup.h"
#include "base/rsfile.h"
#include "base/xdate.h"
#include "platform/sys/path.h"
#include "tests/support/install_tree.h"

namespace {

// Narrow literals are GBK at run time; u8 literals are the names as they stand on disk.
std::string GbkNamesUtf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

bool GbkNamesOnDisk(const std::string& utf8_path) {
    struct stat st {};
    return lstat(utf8_path.c_str(), &st) == 0;
}

// <tmp>/行情终端 as the install root, Bin as the program folder.
class GbkInstallRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(utf8("/Bin"));
        std::filesystem::create_directories(utf8("/Sys"));
        qvSetInstallRoot(gbk(""));
        qvp::SetProgramDirForTests(gbk("/Bin"));
    }
    void TearDown() override {
        qvSetInstallRoot(qvtest::DefaultInstallRoot());
        qvp::SetProgramDirForTests("");
    }
    std::string gbk(const std::string& tail) const { return folder_.path() + "/行情终端" + tail; }
    std::string utf8(const std::string& tail) const {
        return folder_.path() + GbkNamesUtf8(u8"/行情终端") + tail;
    }

    qvtest::TempFolder folder_{"qvgbkroot"};
};

TEST_F(GbkInstallRootTest, RecordSetFileMadeAndReopenedByGbkName) {
    const qvb::fieldinfo fields[] = {{144, 0, 4, IDT_XDATE}};
    const std::string name = gbk("/Sys/自选股.dat");
    {
        qvb::rsfile f;
        ASSERT_TRUE(f.create(name.c_str(), 1, fields, 0));
        f.begin_append();
        const uint32_t date = 20240105;
        std::memcpy(f.get_record(), &date, 4);
        ASSERT_TRUE(f.flush());
    }
    EXPECT_TRUE(GbkNamesOnDisk(utf8(GbkNamesUtf8(u8"/Sys/自选股.dat"))));
    EXPECT_FALSE(GbkNamesOnDisk(name)) << "made under GBK bytes";
    qvb::rsfile again;
    ASSERT_TRUE(again.open(name.c_str()));
    EXPECT_EQ(again.get_reccount(), 1u);
}

TEST_F(GbkInstallRootTest, LogsLandUnderTheUtf8RootAndAreCleanedThere) {
    qvtest::WriteFile(utf8("/Sys/QVDM.INI"), "[LOG]\nLOGLEVEL=5\n");
    const std::tm day = [] {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 0;
        t.tm_mday = 5;
        t.tm_hour = 9;
        return t;
    }();
    QVSetLogTimeForTests(&day);
    {
        CLog log("main", false);
        log.Error("行情中断");
    }
    QVSetLogTimeForTests(nullptr);
    const std::string file = utf8("/Log/MAIN-20240105.LOG");
    ASSERT_TRUE(GbkNamesOnDisk(file)) << "no log under the UTF-8 root";
    EXPECT_NE(qvtest::InstallTree::read_file(file).find("行情中断"), std::string::npos);

    QVDeleteBeforeDate(gbk("/Log"), qvb::xdate(20240106));
    EXPECT_FALSE(GbkNamesOnDisk(file)) << "the dated log was not deleted";
}

}  // namespace

// The application's profile calls: values kept in the program's INI file, its name beside the
// program or given as a path, long values read whole, names a line cannot hold refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/afx/win_app.h"
#include "platform/sys/path.h"
#include "platform/sys/tests/temp_dir.h"

namespace win_app_profile_test {

// Checks that profile values written through a CWinApp come back unchanged, that long ones are not
// cut and that unsuitable names are refused. Each test works in its own temporary folder, directs
// the application's profile there and writes before it reads. FileText returns a file's raw bytes,
// so some checks look at the disk itself and not only at what the reads answer. For a file that
// cannot be opened it gives an empty string, and those searches then fail.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WinAppProfile, ValuesRoundTripThroughTheIniFile) {
    qvp::testing::TempDir dir;
    CWinApp app("行情");
    const std::string path = dir / "QuoteView.ini";
    // The application keeps only this pointer, so path has to outlive the profile calls below.
    app.m_pszProfileName = path.c_str();
    struct Case {
        const char* section;
        const char* entry;
        int value;
    };
    const Case ints[] = {{"Settings", "Interval", 5}, {"Settings", "Offset", -12}, {"窗口", "宽度", 1280}};
    for (const Case& c : ints)
        EXPECT_TRUE(app.WriteProfileInt(c.section, c.entry, c.value)) << c.entry;
    // The default 99 differs from the stored values, so a lost entry cannot pass. The read returns
    // UINT: -12 arrives as 4294967284 and the cast turns it back.
    for (const Case& c : ints)
        EXPECT_EQ(static_cast<int>(app.GetProfileInt(c.section, c.entry, 99)), c.value) << c.entry;
    EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 77), 77u);
    EXPECT_TRUE(app.WriteProfileString("Server", "Host", "行情主站一"));
    EXPECT_EQ(app.GetProfileString("Server", "Host"), "行情主站一");
    EXPECT_EQ(app.GetProfileString("Server", "Port", "7709"), "7709");
    EXPECT_EQ(app.GetProfileString("Server", "Port"), "");
    // A null value removes the entry.
    EXPECT_TRUE(app.WriteProfileString("Server", "Host", nullptr));
    EXPECT_EQ(app.GetProfileString("Server", "Host", "none"), "none");
    EXPECT_NE(FileText(path).find("Interval=5"), std::string::npos);
}

TEST(WinAppProfile, LongValuesAreReadWhole) {
    qvp::testing::TempDir dir;
    CWinApp app("行情");
    const std::string path = dir / "long.ini";
    app.m_pszProfileName = path.c_str();
    // The lengths lie around the reader's buffer sizes: 255 characters already fill the first
    // buffer of 256, 1023 fill the second of 1024, and 5000 need the one of 16384.
    for (size_t n : {255u, 256u, 257u, 1023u, 5000u}) {
        std::string value(n, 'x');
        value.back() = 'y';
        ASSERT_TRUE(app.WriteProfileString("Blocks", "Codes", value.c_str()));
        EXPECT_EQ(app.GetProfileString("Blocks", "Codes"), value) << n;
    }
}

TEST(WinAppProfile, BareNameLiesBesideTheProgramAndBadNamesAreRefused) {
    qvp::testing::TempDir dir;
    // The program folder outlasts this test unless it is reset at the end. The checks are EXPECTs,
    // so a failed one still reaches that reset.
    qvp::SetProgramDirForTests(dir.path());
    {
        CWinApp app("QuoteView");
        EXPECT_EQ(app.ProfilePath(), dir.path() + "/QuoteView.INI");
        app.m_pszProfileName = "Terminal.ini";
        EXPECT_EQ(app.ProfilePath(), dir.path() + "/Terminal.ini");
        EXPECT_TRUE(app.WriteProfileInt("Layout", "Rows", 3));
        EXPECT_NE(FileText(dir / "Terminal.ini").find("Rows=3"), std::string::npos);
        EXPECT_FALSE(app.WriteProfileString("Layout", "a=b", "1"));
        EXPECT_FALSE(app.WriteProfileString("La]yout", "Rows", "1"));
        EXPECT_FALSE(app.WriteProfileString("Layout", "Rows", "1\nInjected=1"));
        // The refused writes must leave the earlier value 3 in place.
        EXPECT_EQ(app.GetProfileInt("Layout", "Rows", 0), 3u);
        EXPECT_EQ(app.GetProfileInt("Layout", "Injected", 0), 0u);
    }
    qvp::SetProgramDirForTests(std::string());  // the real folder again
}

}  // namespace win_app_profile_test

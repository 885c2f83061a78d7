// The grid's text files: bytes on disk, round trips with separators, quotes, line breaks and GBK
// texts, whole long lines, cut files, files that cannot be opened or read, and virtual grids.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/dialog.h"
#include "tests/support/install_tree.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

// gtest builds a new fixture object for each test, so the box texts gathered by one test never
// reach the next.
class GridFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        dir = folder_.path();
    }

    // Binary mode keeps "\r\n" as stored, so line ends can be compared byte for byte. A file that
    // cannot be opened reads as an empty string.
    std::string Read(const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before a later Load opens the file.
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    // Call this before the Load or Save that is to fail: the box is modal, so that call returns
    // only after the script has answered it.
    void AnswerNextBox(qvp::HeadlessDriver& driver) {
        driver.Script([this] {
            HWND box = qvp::ActiveModalDialog();
            char text[512] = {};
            GetDlgItemText(box, 0xFFFF, text, sizeof text);
            // The text is taken before the answer, because answering closes the box.
            boxes.push_back(text);
            qvp::AnswerDialog(box, IDOK);
        });
    }
    // Counts from row 0, so heading rows are part of the comparison.
    static std::vector<std::vector<std::string>> Texts(const CTestGrid& grid) {
        std::vector<std::vector<std::string>> out;
        for (int row = 0; row < grid.GetRowCount(); ++row)
            out.push_back(grid.Row(row));
        return out;
    }

    qvtest::TempFolder folder_{"qv_grid_file"};
    std::string dir;
    std::vector<std::string> boxes;
};

TEST_F(GridFileTest, SaveWritesOneLinePerRowAndQuotesOnlyWhatNeedsIt) {
    GridHostFixture f(3, 3, 1, 0);
    const char* texts[3][3] = {{"代码", "名称", "价格"},
                               {"600000", "a,b", "say \"hi\""},
                               {"", "two\nlines", "1,234.5"}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            f.grid.SetItemText(row, col, texts[row][col]);
    // In row 1 "a,b" is quoted for its separator and the quotes around hi are doubled. In row 2
    // the empty first text leaves a line starting with the separator, and the line break inside
    // the quotes stays a bare "\n" while rows end in "\r\n".
    ASSERT_TRUE(f.grid.Save((dir + "/g.csv").c_str(), ','));
    EXPECT_EQ(Read("g.csv"), "代码,名称,价格\r\n600000,\"a,b\",\"say \"\"hi\"\"\"\r\n,\"two\nlines\",\"1,234.5\"\r\n");
    // With a tab as separator, "a,b" and "1,234.5" lose their quotes; texts holding a quote or a
    // line break keep them.
    ASSERT_TRUE(f.grid.Save((dir + "/g.txt").c_str(), '\t'));
    EXPECT_EQ(Read("g.txt"), "代码\t名称\t价格\r\n600000\ta,b\t\"say \"\"hi\"\"\"\r\n\t\"two\nlines\"\t1,234.5\r\n");
}

TEST_F(GridFileTest, SaveThenLoadGivesBackEveryText) {
    // "亅" is 0x81 0x7C in GBK: its trail byte is the '|' separator.
    const std::vector<std::vector<std::string>> table = {
        {"代码", "名称", "备注"},
        {"1", "a,b", "\"q\""},
        {"", "", "line\r\nbreak"},
        {"亅亅", "x|y", "中文|文"},
        {std::string(5000, 'w'), " lead", "trail "},
    };
    for (char separator : {',', '\t', '|', ';'}) {
        GridHostFixture f(5, 3, 1, 0);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                f.grid.SetItemText(row, col, table[row][col].c_str());
        const std::string path = dir + "/round.txt";
        ASSERT_TRUE(f.grid.Save(path.c_str(), separator));
        // The target starts as 1 x 1 without headings, so matching the 5 x 3 table shows that Load
        // sizes the grid from the file.
        GridHostFixture g(1, 1, 0, 0);
        ASSERT_TRUE(g.grid.Load(path.c_str(), separator)) << separator;
        EXPECT_EQ(Texts(g.grid), table) << "separator " << static_cast<int>(separator);
        EXPECT_TRUE(g.grid.GetModified(2, 1));
    }
}

TEST_F(GridFileTest, LoadTakesEmptyLinesAsRowsDropsExtraFieldsAndKeepsACutLastLine) {
    GridHostFixture f(2, 2, 1, 0);
    // Both "\n" and "\r\n" end a line. Fields 3 and 4 go beyond the two columns and are dropped,
    // and the last line yields "open" without a closing quote or line end.
    Write("in.txt", "A,B\n1,2,3,4\n\n,x\r\nlast,\"open");
    ASSERT_TRUE(f.grid.Load((dir + "/in.txt").c_str(), ','));
    EXPECT_EQ(Texts(f.grid), (std::vector<std::vector<std::string>>{
                                 {"A", "B"}, {"1", "2"}, {"", ""}, {"", "x"}, {"last", "open"}}));
    EXPECT_EQ(f.grid.GetColumnCount(), 2);
    EXPECT_GT(f.grid.GetColumnWidth(0), 0) << "columns auto-sized";
}

TEST_F(GridFileTest, AFileThatCannotBeOpenedOrReadLeavesTheGridAsItWas) {
    GridHostFixture f(2, 2, 1, 0);
    f.grid.FillCoordinates();
    const auto before = Texts(f.grid);
    std::filesystem::create_directory(dir + "/folder");
    struct Case {
        std::string path;
        // Null leaves the wording unchecked; one box is still required.
        const char* box;
    } cases[] = {{dir + "/missing.txt", nullptr}, {dir + "/folder", "Unable to load grid data"}};
    for (const Case& c : cases) {
        boxes.clear();
        AnswerNextBox(f.driver);
        EXPECT_FALSE(f.grid.Load(c.path.c_str(), ',')) << c.path;
        // Has to be an ASSERT, since boxes[0] is read next.
        ASSERT_EQ(boxes.size(), 1u) << c.path;
        if (c.box) {
            EXPECT_EQ(boxes[0], c.box);
        }
        EXPECT_EQ(Texts(f.grid), before) << c.path;
    }
    boxes.clear();
    AnswerNextBox(f.driver);
    EXPECT_FALSE(f.grid.Save((dir + "/no/such/dir/g.txt").c_str(), ','));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Unable to save grid list");
}

TEST_F(GridFileTest, AVirtualGridLoadsNothing) {
    GridHostFixture f(2, 2, 1, 0);
    // The file loads in the other tests' format, so the refusal comes from virtual mode.
    Write("in.txt", "A,B\n1,2\n");
    f.grid.SetVirtualMode(TRUE);
    EXPECT_FALSE(f.grid.Load((dir + "/in.txt").c_str(), ','));
}

}  // namespace

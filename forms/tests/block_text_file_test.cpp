// The block text file reader and writer: what each kind of line gives, the round trip, and the
// file written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/internal/block_text_file.h"
#include "tests/support/install_tree.h"

namespace {

// Each entry is followed by a blank, the last one too, which is why the expected texts below end
// in one. No symbols give an empty text.
std::string Describe(const std::vector<CSymbolInfo>& symbols) {
    std::string text;
    for (const CSymbolInfo& s : symbols)
        text += std::to_string(s.service_id) + ":" + s.symbol_id + " ";
    return text;
}

TEST(BlockTextFile, EachKindOfLineReadsOrIsSkipped) {
    // The bytes are a std::string, not a char pointer, so that a case can hold a zero byte.
    struct Case {
        const char* what;
        std::string bytes;
        std::string symbols;
        int skipped;
    };
    // skipped counts lines, not entries: in "26-600000 comment 27-000002" the first entry is kept,
    // reading stops at the comment, and the line counts once. The literal with the zero byte is
    // split so that the digits after it can't join the octal escape, and its length of 16 is given
    // because a plain literal would end at the zero.
    const Case cases[] = {
        {"CRLF lines", "26-600000\r\n27-000002\r\n", "26:600000 27:000002 ", 0},
        {"LF lines, last without an end", "26-600000\n27-000002", "26:600000 27:000002 ", 0},
        {"blank lines and blanks around", "\r\n  26-600000  \r\n\r\n\t\n27-000002\n", "26:600000 27:000002 ", 0},
        {"a line without a number", "abc\n-600000\n26-600000\n", "26:600000 ", 2},
        {"an id of nine bytes and one of ten", "26-123456789\n26-1234567890\n", "26:123456789 ", 1},
        {"service 255, 300 and a huge one", "255-600000\n300-600000\n99999999999999999999-1\n", "255:600000 ", 2},
        {"no id after the hyphen", "26-\n26- 600000\n", "", 2},
        {"every entry on a line", "26-600000 27-000002\t26-000001\r\n7-A1\n", "26:600000 27:000002 26:000001 7:A1 ",
         0},
        {"entries before other text on a line are kept", "26-600000 comment 27-000002\n27-600000\n",
         "26:600000 27:600000 ", 1},
        {"repeats are kept for the caller", "26-600000\n26-600000\n", "26:600000 26:600000 ", 0},
        {"a negative service", "-26-600000\n", "", 1},
        {"a zero byte in a line", std::string("26-60\0" "0000\n27-1\n", 16), "27:1 ", 1},
        {"empty file", "", "", 0},
    };
    for (const Case& c : cases) {
        const BlockTextReadResult read = ParseBlockText(c.bytes);
        // EXPECT lets the remaining cases run after a failure, and the case's text tells which one
        // failed.
        EXPECT_EQ(Describe(read.symbols), c.symbols) << c.what;
        EXPECT_EQ(read.skipped, c.skipped) << c.what;
    }
}

TEST(BlockTextFile, WrittenLinesEndInCrLfAndReadBackInOrder) {
    // Service 27 stands before 26, so a writer that sorted would fail. The last entry has the
    // highest service and the longest id the reader accepts.
    const std::vector<CSymbolInfo> symbols = {{27, "600000"}, {26, "000002"}, {7, "A1"}, {255, "123456789"}};
    const std::string text = FormatBlockText(symbols);
    EXPECT_EQ(text, "27-600000\r\n26-000002\r\n7-A1\r\n255-123456789\r\n");
    EXPECT_EQ(ParseBlockText(text).symbols, symbols);
    EXPECT_EQ(FormatBlockText({}), "");
}

TEST(BlockTextFile, FilesAreReplacedWholeAndBoundedOnRead) {
    qvtest::InstallTree tree;
    const std::string path = tree.path("my.SBS");
    ASSERT_TRUE(WriteBlockTextFile(path, {{27, "600000"}}));
    // The second write names other symbols, so finding just those two shows that the first content
    // was replaced and not added to.
    ASSERT_TRUE(WriteBlockTextFile(path, {{26, "000002"}, {26, "000001"}}));
    BlockTextReadResult read;
    ASSERT_TRUE(ReadBlockTextFile(path, read));
    EXPECT_EQ(Describe(read.symbols), "26:000002 26:000001 ");

    ASSERT_TRUE(WriteBlockTextFile(path, {}));
    EXPECT_EQ(std::filesystem::file_size(path), 0u) << "an empty list writes an empty file";

    // A missing folder makes the write fail, and a missing file makes the read fail.
    EXPECT_FALSE(WriteBlockTextFile(tree.path("no/such/folder/x.SBS"), {{27, "600000"}}));
    EXPECT_FALSE(ReadBlockTextFile(tree.path("missing.SBS"), read));

    const std::string big = tree.path("big.SBS");
    {
        // The inner scope closes the stream, so the file is complete before it is read. Binary
        // mode keeps the line ends as written.
        std::ofstream out(big, std::ios::binary);
        const std::string line = "27-600000\r\n";
        // The <= writes one line more than fits. With a limit of 100 bytes and these 11-byte
        // lines, n runs from 0 to 9 and gives 110 bytes, just past the limit.
        for (size_t n = 0; n <= kBlockTextFileMaxBytes / line.size(); ++n)
            out << line;
    }
    // A marker no file here contains shows whether the refused read touched the result.
    read.symbols = {{1, "kept"}};
    EXPECT_FALSE(ReadBlockTextFile(big, read));
    EXPECT_EQ(Describe(read.symbols), "1:kept ") << "a refused file leaves the result alone";
}

}  // namespace

/*
 * Exercises the string helpers directly: formatting, fixed-width fields, trimming and case, digit
 * runs, number text, line reading and hex text. Where several inputs share a rule, a small table
 * pairs them with the expected result and a loop compares the two. Output arguments are often
 * filled with old content first, so a helper that forgets to replace or clear them is caught. The
 * line-reading tests go through a fixture that writes the content to a temporary file, rewinds it
 * and closes it after the test, so they run on a real stream.
 */
#include "base/fstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qvb;

// The 5000-character argument is there to overrun a fixed formatting buffer, in the returning form
// as well as the appending one.
TEST(Fstr, FormatHasNoLengthLimit) {
    std::string long_text(5000, 'x');
    EXPECT_EQ(fstr_format("<%s>%d", long_text.c_str(), 42), "<" + long_text + ">42");

    std::string out = "old";
    // This form replaces the string, so nothing of "old" may remain; fstr_appendformat below keeps
    // what is there.
    fstr_format(out, "%s-%u", "new", 7u);
    EXPECT_EQ(out, "new-7");
    fstr_appendformat(out, "+%s", long_text.c_str());
    EXPECT_EQ(out, "new-7+" + long_text);
    fstr_appendformat(out, "%s", "");
    // Appending an empty result changes nothing: six characters of "new-7+" plus the long text.
    EXPECT_EQ(out.size(), 6 + long_text.size());
}

TEST(Fstr, FixedWidthFieldsCopyAndRead) {
    struct Case {
        const char* text;
        // Raw bytes, not a string: a full field has no terminator, so it is compared with memcmp.
        const char field[5];
        const char* read_back;
    };
    const Case cases[] = {
        {"abc", {'a', 'b', 'c', 0, 0}, "abc"},
        {"abcde", {'a', 'b', 'c', 'd', 'e'}, "abcde"},     // fills the field, no terminator
        {"abcdefgh", {'a', 'b', 'c', 'd', 'e'}, "abcde"},  // cut to the field
        {"", {0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        // One byte wider than the field. The sixth byte keeps its '#' unless the copy writes past
        // the width of 5.
        char field[6];
        std::memset(field, '#', sizeof field);
        fstr_copy(field, 5, c.text);
        EXPECT_EQ(0, std::memcmp(field, c.field, 5)) << c.text;
        EXPECT_EQ(field[5], '#') << "wrote past the field for " << c.text;
        // Reading ends at the first zero or at the width, whichever comes first; "abcde" has no
        // zero and relies on the width.
        EXPECT_EQ(fstr_read(field, 5), c.read_back);
    }
    // A text with an embedded zero stops there, as the field's readers do.
    char field[4];
    // The explicit length 3 keeps the zero and the 'b' in the string; built from the bare literal
    // it would hold only "a".
    fstr_copy(field, 4, std::string("a\0b", 3));
    EXPECT_EQ(0, std::memcmp(field, "a\0\0\0", 4));
}

TEST(Fstr, TrimAndAsciiCase) {
    EXPECT_EQ(fstr_trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(fstr_trim(" \t "), "");
    EXPECT_EQ(fstr_trim(""), "");

    EXPECT_EQ(fstr_upper("abc-XYZ_09"), "ABC-XYZ_09");
    EXPECT_EQ(fstr_lower("abc-XYZ_09"), "abc-xyz_09");
    // GBK characters whose second byte is an ASCII letter ("\x81\x61", "\xB0\x41") stay as they are.
    EXPECT_EQ(fstr_upper("a\x81\x61z"), "A\x81\x61Z");
    EXPECT_EQ(fstr_lower("A\xB0\x41Z"), "a\xB0\x41z");
    EXPECT_EQ(fstr_upper("中文a"), "中文A");
}

TEST(Fstr, ResolveNumberFindsDigitRuns) {
    struct Case {
        const char* text;
        // Runs are kept as text, so "007" does not lose its zeros.
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"ab12c345", {"12", "345"}}, {"007x", {"007"}}, {"9", {"9"}}, {"abc", {}}, {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fstr_resolve_number(c.text), c.numbers) << c.text;
    }
    EXPECT_TRUE(fstr_resolve_number(nullptr).empty());
}

// Digits are cut, not rounded: 123456789012345.75 gives .7, not .8. Trailing zeros and the sign of
// a negative zero are dropped.
TEST(Fstr, FloatStrIsPlainAndTruncated) {
    struct Case {
        double value;
        const char* text;
    };
    const Case doubles[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {3.0, "3"},
        {-0.25, "-0.25"},
        {0.125, "0.125"},
        {-0.004, "-0.004"},
        {1.23456789012, "1.23456789"},              // eight decimals at most
        {1234567890123456.0, "1234567890123456"},   // 16 integer digits: no decimals
        {123456789012345.75, "123456789012345.7"},  // one significant digit left
        {1e20, "100000000000000000000"},            // beyond 64 bits, still without exponent
    };
    for (const Case& c : doubles) {
        EXPECT_EQ(fstr_floatstr(c.value), c.text) << c.value;
    }
    // The member must be a float, because a double gets more decimals: the first value is stored
    // as 2345.678955078125, which as a double would give 2345.67895507. The last one shows float
    // spacing, as 123456789 is stored as 123456792.
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {2345.6789f, "2345.67895"},  // its stored value truncated to 5 decimals
        {0.1f, "0.1"},
        {-1.5f, "-1.5"},
        {123456789.0f, "123456792"},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(fstr_floatstr(c.value), c.text) << c.value;
    }
}

// Owns one temporary file per test. Call with() once in a test, since a second call would
// overwrite the handle without closing the first file.
class FstrFile : public ::testing::Test {
protected:
    FILE* with(const std::string& content) {
        file_ = std::tmpfile();
        std::fwrite(content.data(), 1, content.size(), file_);
        // Moves back to the start; C also requires a repositioning call between writing to a
        // stream and reading from it.
        std::rewind(file_);
        return file_;
    }
    void TearDown() override {
        if (file_) {
            std::fclose(file_);
        }
    }
    FILE* file_ = nullptr;
};

TEST_F(FstrFile, FgetsReadsWholeLinesOfAnyLength) {
    // With its newline the line has 601 bytes, so it spans three chunks of 255, 255 and 91 and
    // must come back joined.
    std::string long_line(600, 'x');
    FILE* f = with("one\n" + long_line + "\nlast");
    std::string line = "junk";
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, "one\n");
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, long_line + "\n");
    // A last line without a newline still counts as a line; only the call after it returns false
    // and empties the string.
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(fstr_fgets(f, line));
    EXPECT_EQ(line, "");
}

TEST_F(FstrFile, FgetsKeepsALastLineThatFillsWholeChunks) {
    // 255 bytes is exactly one chunk: the end of file shows only on the next read.
    std::string last(255, 'y');
    FILE* f = with(last);
    std::string line;
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, last);
    EXPECT_FALSE(fstr_fgets(f, line));
}

TEST_F(FstrFile, FgetsKeepsBytesAfterANul) {
    // Each line is length-counted: the NUL and what follows it stay, and lines do not merge.
    const std::string first("a\0b\n", 4);
    const std::string second("\0\0c\n", 4);
    const std::string tail("x\0", 2);
    // The 300 letters put the NUL into the second chunk, so the count must hold for continued
    // chunks as well as the first.
    FILE* f = with(first + second + std::string(300, 'z') + std::string(1, '\0') + "\n" + tail);
    std::string line;
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, first);
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, second);
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, std::string(300, 'z') + std::string(1, '\0') + "\n");
    ASSERT_TRUE(fstr_fgets(f, line));
    EXPECT_EQ(line, tail);
    EXPECT_FALSE(fstr_fgets(f, line));
}

TEST_F(FstrFile, FgetsOnAnEmptyFile) {
    FILE* f = with("");
    std::string line = "junk";
    EXPECT_FALSE(fstr_fgets(f, line));
    EXPECT_EQ(line, "");
}

TEST(Fstr, HexTextBothWays) {
    const unsigned char bytes[] = {0x0A, 0x1B, 0xFF, 0x00};
    EXPECT_EQ(fstr_create_hexstr(bytes, 4), "0A1BFF00");
    EXPECT_EQ(fstr_create_hexstr(bytes, 0), "");
    // A negative count is treated like zero and yields empty text.
    EXPECT_EQ(fstr_create_hexstr(bytes, -3), "");

    bbdata_t out;
    ASSERT_TRUE(fstr_parse_hexstr(out, "0a1B"));
    ASSERT_EQ(out.get_len(), 2u);
    EXPECT_EQ(out.get_ptr()[0], 0x0A);
    EXPECT_EQ(out.get_ptr()[1], 0x1B);
}

TEST(Fstr, HexTextRefusals) {
    const uint8_t kept[] = {1, 2, 3};
    // An odd number of digits and an empty text are both refused before the buffer is replaced.
    for (const char* text : {"abc", ""}) {
        bbdata_t out(kept, 3);
        EXPECT_FALSE(fstr_parse_hexstr(out, text)) << text;
        EXPECT_EQ(out.get_len(), 3u) << "buffer must be untouched for '" << text << "'";
    }
    // A bad digit stops, leaving what was converted before it in the new block.
    bbdata_t out(kept, 3);
    // Four characters make a two-byte block, which replaces the three old bytes. "0A" is
    // converted, 'G' stops the work, and the second byte stays zero.
    EXPECT_FALSE(fstr_parse_hexstr(out, "0AG1"));
    ASSERT_EQ(out.get_len(), 2u);
    EXPECT_EQ(out.get_ptr()[0], 0x0A);
    EXPECT_EQ(out.get_ptr()[1], 0x00);
}

}  // namespace

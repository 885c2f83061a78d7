// QVBF_ stream helpers (with truncated and negative lengths) and the strict UTF conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "util/binary_file.h"
#include "util/utf_convert.h"

namespace {

// An anonymous temporary stream holding the given bytes, positioned at the start.
FILE* StreamOf(const std::string& bytes) {
    // The stream from tmpfile is open for both writing and reading and is removed once closed. C
    // asks for a repositioning between a write and a read on such a stream, so the rewind is
    // needed for more than the position.
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Copies the integer's bytes as they lie in memory, so on a little-endian machine 10 becomes 0A 00
// 00 00, the length prefix that the string readers below expect.
std::string Le32(int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

TEST(BinaryFile, ItemsRoundTrip) {
    FILE* f = std::tmpfile();
    ASSERT_EQ(QVBF_WriteUChar(f, 0xAB), 1);
    ASSERT_EQ(QVBF_WriteInt16(f, -2), 1);
    ASSERT_EQ(QVBF_WriteInt32(f, 0x12345678), 1);
    ASSERT_EQ(QVBF_WriteFloat(f, 1.5f), 1);
    ASSERT_EQ(QVBF_WriteInt64(f, -(int64_t{1} << 40)), 1);
    ASSERT_EQ(QVBF_WriteDouble(f, 0.25), 1);
    ASSERT_EQ(QVBF_WriteBinary(f, "xyz", 3), 1);
    ASSERT_EQ(QVBF_WriteString(f, "文本"), 1);
    ASSERT_EQ(QVBF_WriteString(f, std::string()), 1);
    // The sum is 42 bytes. The last three fours are the length of the two-character text, its four
    // bytes (two to a character, so the literal is compiled as GBK), and the length alone of the
    // empty string.
    EXPECT_EQ(std::ftell(f), 1 + 2 + 4 + 4 + 8 + 8 + 3 + 4 + 4 + 4);
    std::rewind(f);
    unsigned char u = 0;
    int16_t s = 0;
    int32_t i = 0;
    float fl = 0;
    int64_t l = 0;
    double d = 0;
    char bin[3];
    EXPECT_EQ(QVBF_ReadUChar(f, &u), 1);
    EXPECT_EQ(QVBF_ReadInt16(f, &s), 1);
    EXPECT_EQ(QVBF_ReadInt32(f, &i), 1);
    EXPECT_EQ(QVBF_ReadFloat(f, &fl), 1);
    EXPECT_EQ(QVBF_ReadInt64(f, &l), 1);
    EXPECT_EQ(QVBF_ReadDouble(f, &d), 1);
    EXPECT_EQ(QVBF_ReadBinary(f, 3, bin), 1);
    // The second string starts as "x" so that reading a zero length is seen to replace the old
    // text.
    std::string text, empty = "x";
    EXPECT_EQ(QVBF_ReadString(f, text), 1);
    EXPECT_EQ(QVBF_ReadString(f, empty), 1);
    EXPECT_EQ(u, 0xAB);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(i, 0x12345678);
    EXPECT_EQ(fl, 1.5f);
    EXPECT_EQ(l, -(int64_t{1} << 40));
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(std::string(bin, 3), "xyz");
    EXPECT_EQ(text, "文本");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(QVBF_ReadUChar(f, &u), 0);  // at the end
    std::fclose(f);
}

TEST(BinaryFile, EmptyStringIsFourZeroBytes) {
    FILE* f = std::tmpfile();
    ASSERT_EQ(QVBF_WriteString(f, ""), 1);
    std::rewind(f);
    // The buffer is larger than the expected four bytes, so a terminator or padding written after
    // the length would raise the count.
    char bytes[8];
    EXPECT_EQ(std::fread(bytes, 1, 8, f), 4u);
    EXPECT_EQ(std::memcmp(bytes, "\0\0\0\0", 4), 0);
    std::rewind(f);
    // This form of the reader allocates the text and the caller frees it with delete[]. A zero
    // length still gives an allocated empty string, not a null pointer.
    char* text = nullptr;
    ASSERT_EQ(QVBF_ReadString(f, &text), 1);
    EXPECT_STREQ(text, "");
    delete[] text;
    std::fclose(f);
}

TEST(BinaryFile, BadStringLengthsFailWithoutAllocatingOrTouchingTheText) {
    struct Case {
        const char* what;
        // A string built from a plain literal ends at its first zero byte, so "\x05\x00" leaves
        // one byte in the stream, still fewer than the four of a length.
        std::string bytes;
        bool pointerLeft;  // the length itself could not be read
    } cases[] = {
        {"end of stream", "", true},
        {"cut length", "\x05\x00", true},
        {"truncated text", Le32(10) + "abc", false},
        {"negative length", Le32(-1) + "abc", false},
        {"huge length", Le32(0x7FFFFFFF) + "abc", false},
    };
    for (const Case& c : cases) {
        FILE* f = StreamOf(c.bytes);
        std::string kept = "kept";
        EXPECT_EQ(QVBF_ReadString(f, kept), 0) << c.what;
        EXPECT_EQ(kept, "kept") << c.what;
        std::rewind(f);
        // The pointer starts at a real address, so a pointer left alone can be told from one set
        // to null. It must never be freed here.
        char marker = 0;
        char* text = &marker;
        EXPECT_EQ(QVBF_ReadString(f, &text), 0) << c.what;
        // When the length cannot be read the pointer stays as it was. Once a length has been read
        // and turns out unusable, or the text behind it is short, the pointer becomes null.
        EXPECT_EQ(text, c.pointerLeft ? &marker : nullptr) << c.what;
        std::fclose(f);
    }
    FILE* f = StreamOf("ab");
    char buf[4];
    // The result counts whole items, not bytes: two of the three bytes asked for are there, and
    // the answer is still 0.
    EXPECT_EQ(QVBF_ReadBinary(f, 3, buf), 0);
    EXPECT_EQ(QVBF_ReadBinary(f, -1, buf), 0);
    EXPECT_EQ(QVBF_WriteBinary(f, buf, -1), 0);
    std::fclose(f);
}

TEST(UtfConvert, StrictUtf8Rules) {
    struct Case {
        const char* what;
        std::string utf8;
        QVUtfResult result;
    } cases[] = {
        {"ascii", "abc", QVUtfResult::ok},
        {"two-byte", "\xC2\xA9", QVUtfResult::ok},
        {"four-byte", "\xF0\x9F\x98\x80", QVUtfResult::ok},
        {"overlong zero", "\xC0\x80", QVUtfResult::sourceIllegal},
        {"overlong three-byte", "\xE0\x80\xAF", QVUtfResult::sourceIllegal},
        {"encoded surrogate", "\xED\xA0\x80", QVUtfResult::sourceIllegal},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QVUtfResult::sourceIllegal},
        {"lone continuation", "\x80", QVUtfResult::sourceIllegal},
        {"cut sequence", "\xE4\xBD", QVUtfResult::sourceExhausted},
        {"bad continuation", "\xE4\x41\xA0", QVUtfResult::sourceIllegal},
        {"F5 lead", "\xF5\x80\x80\x80", QVUtfResult::sourceIllegal},
    };
    // Exhausted means that the bytes so far could still begin a character, as E4 BD could. E4 41
    // A0 is illegal because its second byte already rules that out. E0 80 AF would decode to
    // U+002F and F4 90 80 80 to U+110000, so decoding without range checks would let both through.
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_EQ(QV_Utf8ToUtf16Strict(c.utf8, out), c.result) << c.what;
    }
    std::u16string pair;
    ASSERT_EQ(QV_Utf8ToUtf16Strict("\xF0\x9F\x98\x80", pair), QVUtfResult::ok);
    // U+1F600 lies above the 16-bit range and must come out as two units: 0xF600 is left after
    // taking off 0x10000, which gives D83D and DE00.
    EXPECT_EQ(pair, std::u16string(u"\U0001F600"));
}

// The check without conversion answers as the conversion does: every one- and two-byte text and
// every lead with every second byte before thirds and fourths of each kind; and faults behind
// ASCII runs of every length up to two of the eight-byte words it skips, so none is stepped over.
TEST(UtfConvert, CheckWithoutConversionAgreesWithTheConversion) {
    // Only valid against not valid is compared, so a text may be illegal or exhausted and the
    // check answers false for both.
    auto agrees = [](const std::string& text) {
        std::u16string out;
        return QV_IsStrictUtf8(text) == (QV_Utf8ToUtf16Strict(text, out) == QVUtfResult::ok);
    };
    for (int a = 0; a < 256; ++a) {
        ASSERT_TRUE(agrees(std::string(1, char(a)))) << a;
        for (int b = 0; b < 256; ++b) {
            // The braces build a string of exactly two bytes, so zero bytes take part in the test
            // like others; a string made from a C literal would end at them.
            ASSERT_TRUE(agrees({char(a), char(b)})) << a << " " << b;
        }
    }
    // These are the edges of the ranges that matter in UTF-8: 80 to BF are continuation bytes,
    // with 8F/90 and 9F/A0 the borders inside them, while 41 and C0 fall just outside.
    const char tails[] = {'\x41', '\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF', '\xC0'};
    for (int lead = 0xC0; lead < 0x100; ++lead) {
        for (int second = 0; second < 256; ++second) {
            for (char third : tails) {
                ASSERT_TRUE(agrees({char(lead), char(second), third})) << lead << " " << second;
                for (char fourth : tails) {
                    ASSERT_TRUE(agrees({char(lead), char(second), third, fourth})) << lead << " " << second;
                }
            }
        }
    }
    for (const std::string& bad : {std::string("\x80"), std::string("\xE4\xBD"), std::string("\xED\xA0\x80"),
                                   std::string("\xF4\x90\x80\x80")}) {
        for (size_t ascii = 0; ascii <= 17; ++ascii) {
            const std::string before(ascii, 'a');
            EXPECT_FALSE(QV_IsStrictUtf8(before + bad)) << ascii;
            // Nine letters behind the fault put at least one full eight-byte word after it. They
            // also turn the cut sequence into one with a bad continuation, which must fail as
            // well.
            EXPECT_FALSE(QV_IsStrictUtf8(before + bad + std::string(9, 'z'))) << ascii;
            // A correct three-byte character at the same offsets has to pass, or a check that
            // refused all non-ASCII text would satisfy the two lines above.
            EXPECT_TRUE(QV_IsStrictUtf8(before + "\xE4\xBD\xA0" + before)) << ascii;
        }
    }
}

TEST(UtfConvert, StrictUtf16Rules) {
    struct Case {
        const char* what;
        std::u16string utf16;
        QVUtfResult result;
        std::string utf8;
    } cases[] = {
        {"pair", u"\U0001F600", QVUtfResult::ok, "\xF0\x9F\x98\x80"},
        {"bmp", u"\u4F60", QVUtfResult::ok, "\xE4\xBD\xA0"},
        {"lone low", std::u16string(1, char16_t(0xDC00)), QVUtfResult::sourceIllegal, ""},
        {"high then other", std::u16string{char16_t(0xD800), u'a'}, QVUtfResult::sourceIllegal, ""},
        {"high at end", std::u16string(1, char16_t(0xD800)), QVUtfResult::sourceExhausted, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(QV_Utf16ToUtf8Strict(c.utf16, out), c.result) << c.what;
        // The output is compared for successful conversions only; the test sets no rule for what a
        // failed one leaves in it.
        if (c.result == QVUtfResult::ok) {
            EXPECT_EQ(out, c.utf8) << c.what;
        }
    }
}

TEST(UtfConvert, ConvertUtf8StringGivesGbkOrNothing) {
    EXPECT_EQ(QV_ConvertUTF8String("\xE4\xBD\xA0"), "你");
    // An illegal and a cut sequence both give the empty string, so a caller cannot tell a failure
    // from an empty input by the result alone.
    EXPECT_EQ(QV_ConvertUTF8String("\xC0\x80"), "");
    EXPECT_EQ(QV_ConvertUTF8String("\xE4\xBD"), "");
    // The explicit length keeps the zero byte in the argument, and the result shows that the text
    // counts only up to that zero.
    EXPECT_EQ(QV_convert_str(std::string("ab\0cd", 5)), "ab");
}

}  // namespace

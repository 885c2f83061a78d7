// GBK to and from UTF-8/UTF-16, replacement of bad input, and ASCII-only case mapping.
#include "platform/sys/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

TEST(Codepage, GbkRoundTripsThroughUtf8AndUtf16) {
    // Narrow literals are GBK at run time; u8/u literals are the expected Unicode forms.
    struct Case {
        std::string gbk;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", U8(u8""), u""},
        {"abc 123", U8(u8"abc 123"), u"abc 123"},
        {"上证指数", U8(u8"上证指数"), u"上证指数"},
        {"行情A股，涨跌幅%", U8(u8"行情A股，涨跌幅%"), u"行情A股，涨跌幅%"},
        {"\x80", U8(u8"€"), u"€"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvp::GbkToUtf8(c.gbk), c.utf8);
        EXPECT_EQ(qvp::Utf8ToGbk(c.utf8), c.gbk);
        EXPECT_TRUE(qvp::GbkToUtf16(c.gbk) == c.utf16) << c.utf8;
        EXPECT_EQ(qvp::Utf16ToGbk(c.utf16), c.gbk);
    }
}

TEST(Codepage, BadInputBecomesOneQuestionMarkPerCharacter) {
    struct Case {
        std::string gbk;
        std::string utf8;
    } from_gbk[] = {
        {"a\xFF"
         "b",
         "a?b"},  // byte that is never valid
        {"a\xA2\xA0"
         "b",
         "a?b"},            // unmapped double-byte code: one character
        {"ab\xD6", "ab?"},  // lead byte cut off at the end
    };
    for (const Case& c : from_gbk) {
        EXPECT_EQ(qvp::GbkToUtf8(c.gbk), c.utf8);
        EXPECT_TRUE(qvp::GbkToUtf16(c.gbk) == std::u16string(c.utf8.begin(), c.utf8.end())) << c.utf8;
    }
    struct Utf8Case {
        std::string utf8;
        std::string gbk;
    } from_utf8[] = {
        {U8(u8"x😀y"), "x?y"},  // well-formed but no GBK form
        {"x\xC3", "x?"},       // cut sequence
        {"\xE4\xB8"
         "a",
         "??a"},  // broken sequence, byte by byte
    };
    for (const Utf8Case& c : from_utf8) {
        EXPECT_EQ(qvp::Utf8ToGbk(c.utf8), c.gbk) << c.gbk;
    }
    const std::u16string lone{u'a', static_cast<char16_t>(0xD800), u'b'};
    EXPECT_EQ(qvp::Utf16ToGbk(lone), "a?b");
    // Kept out of the assertion: its text is quoted as a GBK literal, which has no emoji.
    const std::u16string emoji = u"😀";
    EXPECT_EQ(qvp::Utf16ToGbk(emoji), "?");
}

TEST(Codepage, AsciiCaseLeavesGbkSecondBytesAlone) {
    // 0xB0 0x61 and 0xB0 0x41 are two different GBK characters whose second byte looks like a letter.
    const std::string mixed =
        "ab\xB0\x61"
        "cd\xB0\x41"
        "z";
    EXPECT_EQ(qvp::AsciiUpper(mixed),
              "AB\xB0\x61"
              "CD\xB0\x41"
              "Z");
    EXPECT_EQ(qvp::AsciiLower(mixed),
              "ab\xB0\x61"
              "cd\xB0\x41"
              "z");
    std::string in_place = mixed;
    qvp::AsciiUpper(in_place.data());
    EXPECT_EQ(in_place, qvp::AsciiUpper(mixed));
    qvp::AsciiLower(in_place.data());
    EXPECT_EQ(in_place, mixed);
    EXPECT_EQ(qvp::AsciiUpper(std::string("上证a")), "上证A");
}

TEST(Codepage, CompareIgnoresAsciiCaseOnly) {
    struct Case {
        std::string a;
        std::string b;
        int sign;
    } cases[] = {
        {"Config_01.INI", "CONFIG_01.ini", 0},
        {"", "", 0},
        {"a", "B", -1},
        {"ab", "A", 1},
        {"A", "ab", -1},
        {"\xB0\x41", "\xB0\x61", -1},  // different characters, not a case pair
        {"\xB0\x61x", "\xB0\x61X", 0},
        {"\xB0", "a", 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        const int r = qvp::AsciiCompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "'" << c.a << "' vs '" << c.b << "'";
    }
}

TEST(Codepage, ExactConversionRefusesWhatIsNotGbk) {
    struct Case {
        std::string gbk;
        bool valid;
        std::string utf8;
    } cases[] = {
        {"", true, ""},
        {"Sys/a.ini", true, "Sys/a.ini"},
        {"用户/自选股.blk", true, U8(u8"用户/自选股.blk")},
        {"a\xFF", false, ""},
        {"a\xA2\xA0", false, ""},  // unmapped double-byte code
        {"ab\xD6", false, ""},     // lead byte cut off
        {"\x81\x7F", false, ""},   // trail byte out of range
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(qvp::GbkToUtf8Exact(c.gbk, &out), c.valid) << c.utf8;
        EXPECT_EQ(out, c.valid ? c.utf8 : "untouched");
    }
}

// Destructors that run after the thread's converters have closed (static objects at exit, a
// later thread-local object) still convert, and correctly.
struct ConvertsWhenDestroyed {
    std::string* out = nullptr;
    ~ConvertsWhenDestroyed() {
        if (out != nullptr) {
            *out = qvp::GbkToUtf8("上证指数") + "|" + qvp::Utf8ToGbk(U8(u8"自选股"));
        }
    }
};
thread_local ConvertsWhenDestroyed t_late;

TEST(Codepage, ConvertsAfterTheThreadsConvertersClosed) {
    std::string out;
    std::thread([&out] {
        t_late.out = &out;                      // made first, so destroyed after the converters
        EXPECT_EQ(qvp::GbkToUtf8("股"), U8(u8"股"));  // opens them (plain ASCII needs none)
    }).join();
    EXPECT_EQ(out, U8(u8"上证指数") + "|" + "自选股");
}

}  // namespace

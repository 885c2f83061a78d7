// Profile (INI) files: the reading rules, listings and buffer cuts, the struct form, and
// writes that keep the rest of the file.
#include "platform/sys/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/tests/temp_dir.h"
#include "platform/sys/tick.h"
#include "tests/support/fifo_reader.h"

namespace {

using qvp::testing::ReadFile;
using qvp::testing::TempDir;
using qvp::testing::WriteFile;

// Comments, odd spacing, quotes, a section given twice and GBK names.
const char kFixture[] =
    "; terminal settings\r\n"
    "[General]\r\n"
    "Name = Quote Terminal  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "Number=  42abc\r\n"
    "Negative=-7\r\n"
    "QuotedNumber=\"12\"\r\n"
    "NoDigits=abc\r\n"
    "NoEquals\r\n"
    "\tPadded   =   v w   \r\n"
    "[ Spaced Section ] trailing\r\n"
    "k=1\r\n"
    ";k2=commented out\r\n"
    "[general]\r\n"
    "Extra=merged\r\n"
    "Name=second\r\n"
    "[行情]\r\n"
    "键=值\r\n";

// Gives each test its own folder with a fresh copy of the fixture, so tests that write to the file
// do not affect one another.
class ProfileRead : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(file_, kFixture); }
    TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string file_ = dir_ / "Terminal.ini";
};

// Names each followed by a NUL, as the listings give them.
std::string List(std::initializer_list<std::string> names) {
    // Adds no closing NUL after the last name, which matches the length the listing functions
    // answer; a check of the buffer itself has to add that NUL.
    std::string out;
    for (const std::string& name : names) {
        out += name;
        out += '\0';
    }
    return out;
}

// Reads one value or, with a null section or key, a listing. The string is built from the answered
// length and not up to the first NUL, so the NULs inside a listing survive. The buffer has one
// byte more than the size passed on, and result, when given, receives the answered length.
std::string Get(const char* section, const char* key, const char* def, uint32_t size, const std::string& file,
                uint32_t* result = nullptr) {
    std::vector<char> buf(size + 1, '#');
    const uint32_t n = GetPrivateProfileString(section, key, def, buf.data(), size, file.c_str());
    if (result != nullptr) {
        *result = n;
    }
    return std::string(buf.data(), n);
}

TEST_F(ProfileRead, ValuesFollowTheOriginalRules) {
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        // The size counts the closing NUL: 6 leaves room for the five letters of "Quote", and 1
        // leaves room for none.
        uint32_t size;
        std::string expected;
    } cases[] = {
        {"General", "Name", "", 256, "Quote Terminal"},
        {"GENERAL", "name", "", 256, "Quote Terminal"},  // case-insensitive, first section wins
        {"General", "Quoted", "", 256, "  spaced  "},    // quotes removed, inside kept
        {"General", "Single", "", 256, "x"},
        {"General", "Half", "", 256, "\"abc"},  // unmatched quote stays
        {"General", "Empty", "def", 256, ""},   // present but empty: not the default
        {"General", "Padded", "", 256, "v w"},
        {"General", "NoEquals", "def", 256, ""},
        {"General", "Extra", "", 256, "merged"},  // from the repeated section
        {"Spaced Section", "K", "", 256, "1"},
        {"Spaced Section", "k2", "none", 256, "none"},          // commented out
        {"General", "Missing", "fallback  ", 256, "fallback"},  // default loses trailing blanks
        {"Nowhere", "Name", nullptr, 256, ""},
        {"行情", "键", "", 256, "值"},
        {"General", "Name", "", 6, "Quote"},  // cut to size-1
        {"General", "Name", "", 1, ""},
        {"General", "Missing", "abcdef", 4, "abc"},
    };
    for (const Case& c : cases) {
        uint32_t n = 0;
        EXPECT_EQ(Get(c.section, c.key, c.def, c.size, file_, &n), c.expected)
            << "[" << c.section << "] " << c.key << " size " << c.size;
        // The answered length leaves out the closing NUL and counts what was copied, not what the
        // file holds: "Quote Terminal" read with size 6 answers 5.
        EXPECT_EQ(n, c.expected.size());
    }
}

TEST_F(ProfileRead, CutValueIsNulTerminatedInsideTheBuffer) {
    char buf[8];
    std::fill(std::begin(buf), std::end(buf), '#');
    // Of the 8 bytes only 6 are offered: five letters fill 0 to 4 and the NUL goes to 5, so the
    // filler at 6 must be untouched.
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "", buf, 6, file_.c_str()), 5u);
    EXPECT_STREQ(buf, "Quote");
    EXPECT_EQ(buf[6], '#') << "wrote past the given size";
    // A null buffer is accepted when its size is zero, and the answer is zero.
    EXPECT_EQ(GetPrivateProfileString("General", "Name", "", nullptr, 0, file_.c_str()), 0u);
}

TEST_F(ProfileRead, MissingFileGivesDefaults) {
    const std::string missing = dir_ / "none.ini";
    EXPECT_EQ(Get("General", "Name", "d", 16, missing), "d");
    EXPECT_EQ(GetPrivateProfileInt("General", "Number", 5, missing.c_str()), 5u);
    // An empty listing is still closed like a full one, with two NULs, so a caller that walks the
    // names stops at once.
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileSectionNames(buf, 4, missing.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
}

TEST_F(ProfileRead, Integers) {
    // Results are unsigned, so a negative number comes back as its 32-bit pattern: -7 reads as
    // 4294967289 and must be cast back by the caller. Digits are read up to the first other
    // character, so "42abc" gives 42. A value without digits gives 0, while an empty or missing
    // one gives the default, which may itself be negative.
    struct Case {
        const char* key;
        int def;
        uint32_t expected;
    } cases[] = {
        {"Number", 0, 42u},       {"Negative", 0, static_cast<uint32_t>(-7)},
        {"QuotedNumber", 0, 12u}, {"NoDigits", 9, 0u},
        {"Empty", 9, 9u},         {"Missing", -3, static_cast<uint32_t>(-3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileInt("general", c.key, c.def, file_.c_str()), c.expected) << c.key;
    }
}

TEST_F(ProfileRead, ListingsOfSectionsKeysAndLines) {
    const std::string names = List({"General", "Spaced Section", "行情"});
    uint32_t n = 0;
    EXPECT_EQ(Get(nullptr, nullptr, "", 256, file_, &n), names) << "repeated sections are listed once";
    std::vector<char> buf(256);
    // The answer counts every name with its own NUL but not the extra NUL that closes the list;
    // the next check compares one byte more to see that one as well.
    EXPECT_EQ(GetPrivateProfileSectionNames(buf.data(), 256, file_.c_str()), names.size());
    EXPECT_EQ(std::string(buf.data(), names.size() + 1), names + '\0');

    // Keys of both [General] sections come as one list in file order, with Name given once
    // although it stands in both. A line without an equals sign counts as a key, and the lookup of
    // "GENERAL" does not change the spelling of the names.
    const std::string keys = List({"Name", "Quoted", "Single", "Half", "Empty", "Number", "Negative",
                                   "QuotedNumber", "NoDigits", "NoEquals", "Padded", "Extra"});
    EXPECT_EQ(Get("GENERAL", nullptr, "", 512, file_), keys);

    // The section is listed as whole lines, here "k=1" and its NUL, which makes 4. The commented
    // line below it is left out.
    EXPECT_EQ(GetPrivateProfileSection("spaced section", buf.data(), 256, file_.c_str()), 4u);
    EXPECT_EQ(std::string(buf.data(), 5), std::string("k=1\0\0", 5));
}

TEST_F(ProfileRead, CutListingsEndInTwoNulsAndAnswerSizeMinusTwo) {
    // Two bytes are kept for the closing NULs and the rest is filled even if that splits a name.
    // Size 12 leaves 10 bytes: "General", its NUL and "Sp". Size 9 leaves 7, just "General", and
    // size 2 leaves none, so the answer is 0.
    struct Case {
        uint32_t size;
        std::string expected;  // the whole buffer
    } cases[] = {
        {12, std::string("General\0Sp\0\0", 12)},
        {9, std::string("General\0\0", 9)},
        {2, std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        // The one byte past the given size holds a filler that shows any write beyond it.
        std::vector<char> buf(c.size + 1, '#');
        EXPECT_EQ(GetPrivateProfileSectionNames(buf.data(), c.size, file_.c_str()), c.size - 2);
        EXPECT_EQ(std::string(buf.data(), c.size), c.expected) << "size " << c.size;
        EXPECT_EQ(buf[c.size], '#') << "wrote past the given size";
    }
}

TEST(ProfileStruct, RoundTripsAndRefusesBadSumLengthOrDigits) {
    TempDir dir;
    const std::string file = dir / "s.ini";
    // The bytes add up to 0x01 + 0xFF + 0x10 + 0x00 = 0x110, and modulo 256 that is 0x10, the last
    // pair of digits in the stored text. The sum passes 255 on purpose here, so the wrap is
    // covered too.
    const uint8_t data[] = {0x01, 0xFF, 0x10, 0x00};
    ASSERT_TRUE(WritePrivateProfileStruct("S", "Blob", data, sizeof data, file.c_str()));
    EXPECT_EQ(ReadFile(file), "[S]\r\nBlob=01FF100010\r\n") << "hex bytes then their sum modulo 256";
    uint8_t back[4] = {};
    ASSERT_TRUE(GetPrivateProfileStruct("s", "blob", back, sizeof back, file.c_str()));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(data, data + 4));

    // Each text is a small change of the good "01FF100010", so just one rule refuses it. The third
    // is the good text itself, asked for with 3 bytes where 4 are stored.
    struct Case {
        const char* stored;
        uint32_t size;
    } bad[] = {
        {"01FF100011", 4},  // wrong sum
        {"01FF1000", 4},    // sum missing
        {"01FF100010", 3},  // length differs
        {"01FG100010", 4},  // not hex
    };
    for (const Case& c : bad) {
        // The text goes in through the plain string writer, which does not check it as a struct,
        // so a broken one can be stored.
        ASSERT_TRUE(WritePrivateProfileString("S", "Blob", c.stored, file.c_str()));
        uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_FALSE(GetPrivateProfileStruct("S", "Blob", out, c.size, file.c_str())) << c.stored;
        EXPECT_EQ(out[0], 0xAA) << "a refused struct must leave the buffer alone";
    }
    ASSERT_TRUE(WritePrivateProfileString("S", "Blob", "01ff100010", file.c_str()));
    EXPECT_TRUE(GetPrivateProfileStruct("S", "Blob", back, 4, file.c_str())) << "lower-case hex";
    EXPECT_FALSE(GetPrivateProfileStruct("S", "Missing", back, 4, file.c_str()));
}

TEST(ProfileWrite, EditsKeepCommentsOrderAndLineEnds) {
    TempDir dir;
    const std::string file = dir / "edit.ini";
    WriteFile(file,
              "; settings\r\n"
              "[A]\r\n"
              "x=1\r\n"
              "; about B\r\n"
              "[B]\r\n"
              "y = 2 ; kept as text\r\n");
    // The steps build on one another: each expected text is the whole file after that step and all
    // before it. A null value removes the key, and a null key removes the section. A new key goes
    // right after the last entry of its section, ahead of the comment that follows, and a new
    // section is set off by a blank line.
    struct Step {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } steps[] = {
        {"A", "x", "10", "; settings\r\n[A]\r\nx=10\r\n; about B\r\n[B]\r\ny = 2 ; kept as text\r\n"},
        {"a", "Z", "3", "; settings\r\n[A]\r\nx=10\r\nZ=3\r\n; about B\r\n[B]\r\ny = 2 ; kept as text\r\n"},
        {"C", "w", "4",
         "; settings\r\n[A]\r\nx=10\r\nZ=3\r\n; about B\r\n[B]\r\ny = 2 ; kept as "
         "text\r\n\r\n[C]\r\nw=4\r\n"},
        {"b", "Y", nullptr, "; settings\r\n[A]\r\nx=10\r\nZ=3\r\n; about B\r\n[B]\r\n\r\n[C]\r\nw=4\r\n"},
        {"A", "X", "11", "; settings\r\n[A]\r\nx=11\r\nZ=3\r\n; about B\r\n[B]\r\n\r\n[C]\r\nw=4\r\n"},
        {"B", nullptr, nullptr, "; settings\r\n[A]\r\nx=11\r\nZ=3\r\n; about B\r\n[C]\r\nw=4\r\n"},
        {"Gone", "k", nullptr, "; settings\r\n[A]\r\nx=11\r\nZ=3\r\n; about B\r\n[C]\r\nw=4\r\n"},
    };
    for (const Step& s : steps) {
        // Removing what is not there also answers true, as the last step shows, and leaves the
        // bytes as they were. When [B] goes, the blank line below its header goes with it, but the
        // comment above the header stays, since it lies in the section before.
        ASSERT_TRUE(WritePrivateProfileString(s.section, s.key, s.value, file.c_str()));
        // Stops at the first mismatch, because the later steps would start from a wrong file and
        // fail for no reason of their own.
        ASSERT_EQ(ReadFile(file), s.expected) << "after [" << s.section << "] " << (s.key ? s.key : "(null)");
    }
}

TEST(ProfileWrite, LfFileWithoutFinalLineEndGetsLfLines) {
    TempDir dir;
    const std::string file = dir / "lf.ini";
    // The last line has no end, so the first write must close it before it adds a line, or the
    // file would read "x=1y=2". The added lines take the LF that the file already uses.
    WriteFile(file, "[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("N", "k", "v", file.c_str()));
    EXPECT_EQ(ReadFile(file), "[A]\nx=1\ny=2\n\n[N]\nk=v\n");
}

TEST(ProfileWrite, LineBreaksInWrittenTextAreRefusedAndFileUntouched) {
    TempDir dir;
    const std::string file = dir / "r.ini";
    WriteFile(file, "[A]\r\nx=1\r\n");
    // A line break in a name or value would split the entry into several lines, and the first case
    // would even add a section. The last case shows that the check also covers removing a section.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"A", "x", "1\r\n[Evil]\r\ny=2"}, {"A", "x\n", "v"}, {"A\r", "x", "v"}, {"A", "x", "v\n"},
        {"A\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
    }
    // Compared once after all the cases, which is enough because each of them must leave the same
    // bytes.
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\n");
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "v", (dir / "no/such.ini").c_str()))
        << "a write into a missing folder must fail";
}

TEST(ProfileWrite, FileWrittenByWriterReadsBackThroughAnySpelling) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "Sys").c_str(), 0755), 0);
    // The folder on disk is "Sys", but the path says "sys" after a backslash. The write must find
    // the existing folder without regard to case, and take the backslash as a separator, instead
    // of making a file with an odd name.
    const std::string written = dir.path() + "\\sys\\Guest.ini";
    ASSERT_TRUE(WritePrivateProfileString("QVMINUTE", "指标", "MACD", written.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("QVMINUTE", "Count", "  12  ", written.c_str()));
    // The quotes are written as part of the value and dropped when it is read, so the text that
    // comes back below is shorter than what was passed in.
    ASSERT_TRUE(WritePrivateProfileString("Other", "Path", "\"C:\\QV\\Data\"", written.c_str()));
    ASSERT_TRUE(qvp::testing::ReadFile(dir / "Sys/Guest.ini").size() > 0) << "not written where resolved";

    // A third spelling, with both folder and file in capitals, has to reach the same file.
    const std::string read = dir / "SYS/GUEST.INI";
    EXPECT_EQ(Get("qvminute", "指标", "", 64, read), "MACD");
    EXPECT_EQ(GetPrivateProfileInt("QVMINUTE", "count", 0, read.c_str()), 12u);
    EXPECT_EQ(Get("other", "path", "", 64, read), "C:\\QV\\Data");
    EXPECT_EQ(Get(nullptr, nullptr, "", 64, read), List({"QVMINUTE", "Other"}));
    EXPECT_EQ(Get("QVMINUTE", nullptr, "", 64, read), List({"指标", "Count"}));
}

// Four threads add 25 keys each to one file. A write keeps the rest of the file, so it depends on
// what it read before; if two of them overlapped, the later one would put back a text without the
// other's key. All 100 keys must be there in the end.
TEST(ProfileWrite, ConcurrentWritersLoseNoKey) {
    TempDir dir;
    const std::string file = dir / "busy.ini";
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&file, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                // The result is not checked in the thread; a failed write shows below as a missing
                // key.
                WritePrivateProfileString("S", key.c_str(), std::to_string(i).c_str(), file.c_str());
            }
        });
    }
    for (std::thread& w : writers) {
        w.join();
    }
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            // The default of -1 comes back as 4294967295, which no written number equals, so a
            // lost key cannot pass for one that holds 0.
            EXPECT_EQ(GetPrivateProfileInt("S", key.c_str(), -1, file.c_str()), static_cast<uint32_t>(i))
                << key;
        }
    }
}

}  // namespace

namespace {

// Reads one value with "(none)" as the default, which tells a missing key from an empty value. The
// result ends at the first NUL and holds at most 63 characters, so it suits short values and not
// listings.
std::string Value(const char* section, const char* key, const std::string& file) {
    char buf[64];
    GetPrivateProfileString(section, key, "(none)", buf, sizeof buf, file.c_str());
    return buf;
}

TEST(ProfileWrite, NamesWithOuterBlanksAreTheTrimmedNames) {
    TempDir dir;
    const std::string file = dir / "blanks.ini";
    WriteFile(file, "[A]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileString(" A\t", "  x ", "2", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString(" A ", " x", "3", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString(" New ", " k ", "4", file.c_str()));
    // Both writes to A hit the same entry, so the second replaces the first and x is 3.
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=3\r\n\r\n[New]\r\nk=4\r\n") << "one entry per name, no copies";
    EXPECT_EQ(Value(" A ", "\tx ", file), "3");
    EXPECT_EQ(Value("New", "k", file), "4");
    EXPECT_EQ(GetPrivateProfileInt(" new", "K ", 0, file.c_str()), 4u);
    ASSERT_TRUE(WritePrivateProfileString(" New", " k ", nullptr, file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("A ", nullptr, nullptr, file.c_str()));
    // Removing k leaves its empty section in place, while removing A takes its header, its entry
    // and the blank line after it. So the file now begins with the [New] header.
    EXPECT_EQ(ReadFile(file), "[New]\r\n");
}

TEST(ProfileWrite, NamesThatWouldReadBackAsSomethingElseAreRefused) {
    TempDir dir;
    const std::string file = dir / "names.ini";
    WriteFile(file, "[A]\r\nx=1\r\n");
    // Written out, "[B]" or " [x" would start a line like a header, ";x" would make it a comment,
    // "a=b" would end the key at its first equals sign, and "A]B" would end the section name at
    // the bracket.
    struct Case {
        const char* section;
        const char* key;
    } cases[] = {
        {"A", "[B]"}, {"A", " [x"}, {"A", ";x"}, {"A", "a=b"}, {"A", "="}, {"A]B", "x"}, {"A]", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, "v", file.c_str())) << c.section << " " << c.key;
        // With a key, the call is made again with a null value, since a removal must refuse the
        // same names. The case without a key is left out, as its first call already stands for a
        // whole section.
        if (c.key != nullptr) {
            EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, nullptr, file.c_str())) << c.key;
        }
    }
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\n");
    // Inside a name these are plain characters that read back as written.
    ASSERT_TRUE(WritePrivateProfileString("[A", "x;y[]", "v", file.c_str()));
    EXPECT_EQ(Value("[A", "x;y[]", file), "v");
}

TEST(ProfileLines, ALastLineEndingInABareCrLosesTheCr) {
    TempDir dir;
    const std::string file = dir / "cr.ini";
    // The final CR has no LF behind it. It counts as half of a line end and not as text, so the
    // value is "last", and the later write completes it to CR LF.
    WriteFile(file, "[A]\r\nx=1\r\ny=last\r");
    EXPECT_EQ(Value("A", "y", dir / "cr.ini"), "last");
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "2", file.c_str()));
    EXPECT_EQ(ReadFile(file), "[A]\r\nx=1\r\ny=last\r\nz=2\r\n");
    EXPECT_EQ(Value("A", "y", file), "last");
}

// A last line ending in two CRs keeps the one that is its own text when a write gives it a line
// end, whatever ends the file's other lines: no other value changes.
TEST(ProfileLines, ALastLineEndingInTwoCrsKeepsItsTextWhenTerminated) {
    // The reader drops one CR at the end of a line, so of two CRs the first belongs to the value.
    // Ending "k=1" and its kept CR with a bare LF would lose that CR on the next read, so the line
    // gets CR LF even in an LF file, while the new z line keeps the file's LF. In the third case
    // the kept CR is a key of its own, without a value.
    struct Case {
        const char* before;
        const char* after;  // once A/z=2 is written
        const char* key;    // the last line's key and its value as read before and after
        const char* value;
    } cases[] = {
        {"[A]\nk=1\r\r", "[A]\nk=1\r\r\nz=2\n", "k", "1\r"},
        {"[A]\r\nk=1\r\r", "[A]\r\nk=1\r\r\nz=2\r\n", "k", "1\r"},
        {"[A]\n\r\r", "[A]\n\r\r\nz=2\n", "\r", ""},
    };
    TempDir dir;
    const std::string file = dir / "crcr.ini";
    for (const Case& c : cases) {
        WriteFile(file, c.before);
        EXPECT_EQ(Value("A", c.key, file), c.value) << c.before;
        ASSERT_TRUE(WritePrivateProfileString("A", "z", "2", file.c_str())) << c.before;
        EXPECT_EQ(ReadFile(file), c.after) << c.before;
        // The same read as before the write. For the third case an empty answer, and not "(none)",
        // shows that the odd key is still found.
        EXPECT_EQ(Value("A", c.key, file), c.value) << c.before;
        EXPECT_EQ(Value("A", "z", file), "2") << c.before;
    }
}

// Lists n distinct sections, and n keys of one section each given twice in other letter cases;
// answers the milliseconds of this thread's processor time both listings took, so that a loaded
// machine does not pass for a quadratic listing.
uint32_t ThreadMs() {
    // Seconds and nanoseconds are joined into whole milliseconds, rounded down. The value has
    // meaning only as a difference between two calls on the same thread.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Writes the file first, then times one listing of the sections and one of the keys. With n = 2
// the file holds S0, S1 and Keys, and Keys holds K0, k0, K1 and k1.
uint32_t TimeListings(const TempDir& dir, int n) {
    const std::string file = dir / ("many" + std::to_string(n) + ".ini");
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "[S" + std::to_string(i) + "]\nk=1\n";
    }
    text += "[Keys]\n";
    for (int i = 0; i < n; ++i) {
        text += "K" + std::to_string(i) + "=1\nk" + std::to_string(i) + "=2\n";
    }
    WriteFile(file, text);
    // 4 MiB is far more than the longest list needs: 80,000 names of at most 6 characters and a
    // NUL stay below 600,000 bytes. A cut list would spoil the counts below.
    std::vector<char> buf(4u << 20);
    // Taken after the file is written, so that building and storing the text is not counted.
    const uint32_t start = ThreadMs();
    const uint32_t sections =
        GetPrivateProfileSectionNames(buf.data(), static_cast<uint32_t>(buf.size()), file.c_str());
    const std::string listed(buf.data(), sections);
    const uint32_t keys =
        GetPrivateProfileString("keys", nullptr, "", buf.data(), static_cast<uint32_t>(buf.size()), file.c_str());
    const std::string keyList(buf.data(), keys);
    const uint32_t took = ThreadMs() - start;
    // One NUL per name, and one name more than n because the section Keys is listed too.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\0'), n + 1);
    // Each key stands twice in the file but is counted once; the next check shows that the first
    // spelling, with the capital K, is the one kept.
    EXPECT_EQ(std::count(keyList.begin(), keyList.end(), '\0'), n);
    EXPECT_EQ(keyList.substr(0, 6), std::string("K0\0K1\0", 6));
    return took;
}

TEST(ProfileListing, ListingManySectionsAndKeysIsNotQuadratic) {
    // Ten times the names must take about ten times as long, not a hundred: 80,000 names took
    // half a minute when each was checked against all before it.
    TempDir dir;
    const uint32_t small = TimeListings(dir, 8000);
    const uint32_t large = TimeListings(dir, 80000);
    // The limit lies between the two growths. If the small file takes 10 ms, the large one may
    // take up to 600: linear growth needs about 100, quadratic about 1000. The fixed 200 ms keeps
    // the test steady when the small time is near zero.
    EXPECT_LT(large, 40 * small + 200) << "8,000 names: " << small << " ms, 80,000 names: " << large << " ms";
}

// A whole file's entries read in one go and many written with one rewrite of the file, with the
// rules of the one-key functions: what GetPrivateProfileString would read, what
// WritePrivateProfileString would keep or refuse.
TEST_F(ProfileRead, EntriesAreReadWholeAndWrittenAtOnce) {
    std::vector<qvp::ProfileEntry> read;
    ASSERT_TRUE(qvp::ReadProfileEntries(file_.c_str(), read));
    // Compares names exactly, unlike the functions under test. So finding Extra under "General"
    // shows that an entry of the repeated [general] section carries the name of the first one.
    auto value_of = [&](const std::string& section, const std::string& key) {
        for (const auto& e : read) {
            if (e.section == section && e.key == key) {
                return e.value;
            }
        }
        return std::string("<none>");
    };
    EXPECT_EQ(value_of("General", "Name"), "Quote Terminal") << "the first of two, trimmed";
    EXPECT_EQ(value_of("General", "Quoted"), "  spaced  ");
    EXPECT_EQ(value_of("General", "Extra"), "merged") << "a section given twice is one";
    EXPECT_EQ(value_of("行情", "键"), "值");
    // The second Name, from the repeated section, must not appear as an entry of its own, just as
    // a read by key would never reach it.
    EXPECT_EQ(std::count_if(read.begin(), read.end(), [](const auto& e) { return e.key == "Name"; }), 1);
    std::vector<qvp::ProfileEntry> none;
    // A missing file answers false here, whereas the one-key functions just give their default.
    EXPECT_FALSE(qvp::ReadProfileEntries((dir_ / "absent.ini").c_str(), none));

    const std::vector<qvp::ProfileEntry> writes = {
        {"General", "name", "Changed"},  // an existing key, in another case
        {"New", "a", "1"},
        {"New", "b", std::string(3000, 'x')},
        {"General", "Bad=Key", "x"},  // refused
        {"General", "Broken", "line\nbreak"},  // refused
    };
    // A refused entry makes the answer false but does not stop the others, so false does not mean
    // that nothing was written. The checks below find the good entries in the file.
    EXPECT_FALSE(qvp::WriteProfileEntries(file_.c_str(), writes)) << "two entries were refused";
    EXPECT_EQ(Get("General", "Name", "", 64, file_), "Changed");
    EXPECT_EQ(Get("New", "a", "", 64, file_), "1");
    // The value is far longer than the others and must not be cut on its way in or out; the buffer
    // of 4000 leaves room for all of it.
    EXPECT_EQ(Get("New", "b", "", 4000, file_).size(), 3000u);
    EXPECT_EQ(Get("General", "Broken", "<none>", 64, file_), "<none>");
    const std::string text = ReadFile(file_);
    // A search backwards from position 0 can match only there, so this asks whether the text
    // starts with the comment.
    EXPECT_EQ(text.rfind("; terminal settings\r\n", 0), 0u) << "comments and order kept";
    EXPECT_NE(text.find("[行情]\r\n键=值"), std::string::npos);
    // A file that does not exist is created, with CR LF line ends and no blank line ahead of its
    // first section.
    EXPECT_TRUE(qvp::WriteProfileEntries((dir_ / "fresh.ini").c_str(), {{"S", "k", "v"}}));
    EXPECT_EQ(ReadFile(dir_ / "fresh.ini"), "[S]\r\nk=v\r\n");
}

// One rewrite places every entry exactly where key-by-key writes would put it.
TEST_F(ProfileRead, WritingEntriesAtOnceGivesTheBytesOfKeyByKeyWrites) {
    // Some entries meet others of the same batch: "added" must replace the "Added" put in before
    // it, and "A" in "fresh" must replace "a" in "Fresh". A batch that looked only at the file as
    // it was at the start would add them twice.
    const std::vector<qvp::ProfileEntry> entries = {
        {"General", "Name", "one"},        {"general", "Extra", "two"},   {"GENERAL", "Added", "3"},
        {"Spaced Section", "k2", "4"},     {"行情", "新", "5"},            {"Fresh", "a", "6"},
        {"Fresh", "b", "7"},               {"fresh", "A", "8"},           {"General", "added", "9"},
        {"Another", "x", "10"},
    };
    const std::string one_by_one = dir_ / "one_by_one.ini";
    WriteFile(one_by_one, kFixture);
    for (const auto& e : entries) {
        ASSERT_TRUE(WritePrivateProfileString(e.section.c_str(), e.key.c_str(), e.value.c_str(), one_by_one.c_str()));
    }
    ASSERT_TRUE(qvp::WriteProfileEntries(file_.c_str(), entries));
    // Compares the two results with each other, so the test holds no expected text, only the rule
    // that both ways must agree byte for byte.
    EXPECT_EQ(ReadFile(file_), ReadFile(one_by_one));

    const std::string lf = dir_ / "lf.ini";
    const std::string lf_one = dir_ / "lf_one.ini";
    WriteFile(lf, "[A]\nk=1");  // no final line end
    WriteFile(lf_one, "[A]\nk=1");
    // The first entry has to end the open last line and the second adds a section, so both ways
    // must agree on line ends and on the blank line too.
    const std::vector<qvp::ProfileEntry> more = {{"A", "j", "2"}, {"B", "m", "3"}};
    for (const auto& e : more) {
        ASSERT_TRUE(WritePrivateProfileString(e.section.c_str(), e.key.c_str(), e.value.c_str(), lf_one.c_str()));
    }
    ASSERT_TRUE(qvp::WriteProfileEntries(lf.c_str(), more));
    EXPECT_EQ(ReadFile(lf), ReadFile(lf_one));
}

// What a file must hold to be read whole: the reader takes a line whose first byte is no blank,
// ';' or '[' for an entry, so a byte-order mark, a NUL or a control byte before a header hides the
// section; a line before the first section is in none. Ordinary files, in either line end, with
// comments, blanks, tabs and GBK text, read whole, and parsing their bytes gives what reading the
// file gives.
TEST(ProfileWhole, WhatHidesALineFromTheReaderIsNamed) {
    const struct {
        const char* what;
        std::string bytes;
        const char* unread;  // nullptr: read whole
    } cases[] = {
        {"the fixture", kFixture, nullptr},
        {"line feeds alone, no final line end", "[A]\nk=1\n\n[B]\nj=2", nullptr},
        {"a final bare CR", "[A]\r\nk=1\r", nullptr},
        {"comments and blanks before the first section", "; note\r\n\r\n  \t\r\n[A]\r\nk=1\r\n", nullptr},
        {"tabs and GBK text", "[\xD0\xD0\xC7\xE9]\n\tk\t=\t\xD6\xB5\n", nullptr},
        {"nothing", "", nullptr},
        {"a byte-order mark", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "a byte-order mark before the first section"},
        {"a NUL before a header", std::string("[A]\nk=1\n\0[B]\nj=2\n", 17), "a NUL byte in line 3"},
        {"a NUL in a value", std::string("[A]\nk=1\0\n", 9), "a NUL byte in line 2"},
        {"a CR inside a line", "[A]\nk=1\r[B]\nj=2\n", "a CR inside line 2"},
        {"a control byte", "[A]\n\x1A[B]\n", "a control byte 0x1A in line 2"},
        {"a delete byte", "[A]\n\x7Fk=1\n", "a control byte 0x7F in line 2"},
        {"an entry before the first section", "; note\nk=1\n[A]\nj=2\n", "line 2 before the first section"},
        {"a header that is no header", "x[A]\nk=1\n", "line 1 before the first section"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty answer means that the text is read whole; otherwise it names what hides a line
        // and, but for the byte-order mark, in which line.
        EXPECT_EQ(qvp::UnreadProfileText(c.bytes), c.unread ? c.unread : "");
        WriteFile(dir / "f.ini", c.bytes);
        std::vector<qvp::ProfileEntry> read, parsed;
        // Reading answers true even for the texts reported above: a hidden line gives no error,
        // just entries that are missing or stand in another section. That is why a caller needs
        // the separate check.
        ASSERT_TRUE(qvp::ReadProfileEntries((dir / "f.ini").c_str(), read));
        ASSERT_TRUE(qvp::ParseProfileEntries(c.bytes, parsed));
        ASSERT_EQ(read.size(), parsed.size());
        for (size_t i = 0; i < read.size(); ++i) {
            // The fields are joined with a line feed, which no entry can hold, so text that moved
            // from one field to the next would show as a difference.
            EXPECT_EQ(read[i].section + "\n" + read[i].key + "\n" + read[i].value,
                      parsed[i].section + "\n" + parsed[i].key + "\n" + parsed[i].value);
        }
    }
}

// Many keys go in one write: only those named, in the sections of that name, whatever their case;
// with none of them there, the file is not written at all.
TEST_F(ProfileRead, KeysAreRemovedAtOnce) {
    const std::string before = ReadFile(file_);
    // Absent is not in the file, and it neither makes the call fail nor keeps the other two keys
    // from going.
    ASSERT_TRUE(qvp::RemoveProfileKeys(file_.c_str(), "GENERAL", {"name", "Extra", "Absent"}));
    EXPECT_EQ(Get("General", "Name", "<none>", 64, file_), "<none>") << "both entries of the key went";
    EXPECT_EQ(Get("General", "Extra", "<none>", 64, file_), "<none>");
    EXPECT_EQ(Get("General", "Empty", "<none>", 64, file_), "");
    EXPECT_EQ(Get("Spaced Section", "k", "<none>", 64, file_), "1");
    // Quoted now follows the header directly, so the line of Name went whole, with no blank line
    // left in its place.
    EXPECT_EQ(ReadFile(file_).rfind("; terminal settings\r\n[General]\r\nQuoted=", 0), 0u);
    EXPECT_NE(ReadFile(file_), before);

    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // An inode that stays the same shows that the file was not replaced by a new one, which equal
    // bytes alone could not tell.
    const ino_t inode = st.st_ino;
    ASSERT_TRUE(qvp::RemoveProfileKeys(file_.c_str(), "General", {"Absent"}));
    // There is a key k in the fixture but no section of that name, so nothing matches here either.
    ASSERT_TRUE(qvp::RemoveProfileKeys(file_.c_str(), "k", {"k"}));
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "nothing to remove, nothing written";
    // With no file there is nothing to remove, and that counts as done, unlike reading the entries
    // of a missing file.
    EXPECT_TRUE(qvp::RemoveProfileKeys((dir_ / "absent.ini").c_str(), "General", {"Name"}));
}

// A FIFO at a profile's name is neither waited on nor read: every reader takes it for a missing
// file at once, and a write fails and leaves it as it is.
TEST(ProfileFiles, AFifoIsNeitherWaitedOnNorWrittenOver) {
    TempDir dir;
    const std::string fifo = dir / "QVDM.INI";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each call turns its own way of saying "missing" or "refused" into true: a default coming
    // back, an empty listing, or a false answer. One loop can then check them all.
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when it did as a missing file or a refused write does
    } cases[] = {
        {"GetPrivateProfileString",
         [&] { return Get("LOG", "LOGLEVEL", "none", 16, fifo) == "none"; }},
        {"GetPrivateProfileInt", [&] { return GetPrivateProfileInt("LOG", "LOGLEVEL", 7, fifo.c_str()) == 7u; }},
        {"GetPrivateProfileSectionNames",
         [&] {
             char buf[8] = {'#', '#'};
             return GetPrivateProfileSectionNames(buf, sizeof buf, fifo.c_str()) == 0u && buf[0] == '\0';
         }},
        {"ReadProfileEntries",
         [&] {
             std::vector<qvp::ProfileEntry> read;
             return !qvp::ReadProfileEntries(fifo.c_str(), read) && read.empty();
         }},
        {"WritePrivateProfileString", [&] { return !WritePrivateProfileString("LOG", "LOGLEVEL", "3", fifo.c_str()); }},
        {"WriteProfileEntries", [&] { return !qvp::WriteProfileEntries(fifo.c_str(), {{"LOG", "LOGLEVEL", "3"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool as_missing = false;
        // The flag is set inside the timed call and starts as false, so the next check passes only
        // if the call came back with the expected answer.
        EXPECT_TRUE(qvtest::ReturnsPromptlyBesideFifo([&] { as_missing = c.call(); }, fifo)) << "it waited on the FIFO";
        EXPECT_TRUE(as_missing);
        struct stat st {};
        // Looked at after every call, so that the trace names the one that replaced the FIFO.
        // lstat only asks for the file's type and does not open it, so the check cannot block.
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        ASSERT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was written over";
    }
}

}  // namespace

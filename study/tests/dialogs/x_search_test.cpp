// The formula colouring as a function of text and range: keywords, numbers and comments as runs
// of box positions, double-byte names, several lines, and the range recoloured after a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "study/dialogs/x_search.h"
#include "study/study_dialogs.h"

namespace {

// Compares the runs CXSearch returns for small formulas, written out as text such as
// "G[0,2)N[5,6)", with the runs a table expects. LoadKeywords comes before any colouring.
// ChangeRange picks the stretch around a caret and Colour takes a stretch, and the edit test joins
// the two: one object is kept through a chain of edits and compared with a new one after each
// edit. The last test needs no search object and checks how typed study lines and integers are
// parsed and shown.
constexpr uint32_t G = kXSearchKeywordColour, N = kXSearchNumberColour, K = kXSearchCommentColour;

// Writes the runs in the order given, so a wrong order fails as well as a wrong bound. No runs
// give an empty string.
std::string Runs(const std::vector<XSearchRun>& runs) {
    std::string out;
    for (const XSearchRun& r : runs) {
        // A colour outside the three known ones shows as "?", which no expected string contains,
        // so it fails the comparison instead of passing for another kind.
        const char* kind = r.colour == G ? "G" : r.colour == N ? "N" : r.colour == K ? "K" : "?";
        out += std::string(kind) + "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
    }
    return out;
}

TEST(XSearch, ColoursKeywordsNumbersAndCommentsOfTheWholeText) {
    CXSearch search;
    search.LoadKeywords();
    struct Case {
        const char* name;
        std::string text;
        std::string runs;
    } cases[] = {
        {"a call", "MA(C,5)", "G[0,2)G[3,4)N[5,6)"},
        {"lower case reads as upper", "ma(c,12)", "G[0,2)G[3,4)N[5,7)"},
        {"a braced comment with its braces", "{MA}", "K[0,4)"},
        {"an unterminated brace runs to the end", "X:=1;{ABC", "N[3,4)K[5,9)"},
        {"a number followed by letters is no number", "5MA", "G[1,3)"},
        {"AND and OR are keywords", "C>1 AND C<2 OR X", "G[0,1)N[2,3)G[4,7)G[8,9)N[10,11)G[12,14)"},
        {"a word that is no keyword", "ABC+C", "G[4,5)"},
        // The trail byte of 癕 is "M": read byte by byte it would start the keyword MA.
        {"double-byte names with low trail bytes", "癕A(C,5)", "G[3,4)N[5,6)"},
        {"double-byte characters count one each", "指标:MA(C,5)", "G[3,5)G[6,7)N[8,9)"},
        {"several lines, CR and LF one each", "MA(C,5);\r\n{X}\r\nVOL", "G[0,2)G[3,4)N[5,6)K[10,13)G[15,18)"},
        {"a comment across lines", "{A\r\nB}C", "K[0,6)G[6,7)"},
        {"a decimal point splits a number", "0.5", "N[0,1)N[2,3)"},
        {"braces inside a word keep it whole", "MA{X}", ""},
    };
    // A range of 0 to -1 covers the whole text: "{MA}" comes back as K[0,4) though no length is
    // given. One object serves all rows, so nothing read from one text may show in the next.
    for (const Case& c : cases)
        EXPECT_EQ(Runs(search.Colour(c.text, 0, -1)), c.runs) << c.name;
}

TEST(XSearch, ColoursOnlyTheRangeAndClosesWhatIsOpenAtItsEnd) {
    CXSearch search;
    search.LoadKeywords();
    // Positions here: MA at 0, C at 3, 5 at 5, the comment from 8 to 13, EMA at 14, the second C
    // at 18 and 12 at 20, in 23 characters.
    const std::string text = "MA(C,5);{NOTE}EMA(C,12)";
    EXPECT_EQ(Runs(search.Colour(text, 8, 12)), "K[8,12)") << "a comment cut by the range is grey to there";
    EXPECT_EQ(Runs(search.Colour(text, 14, 17)), "G[14,17)");
    EXPECT_EQ(Runs(search.Colour(text, 20, 22)), "N[20,22)");
    // The start cuts off MA and C, which lie before 5, and an end of 200 past the 23 characters
    // acts as the text's end.
    EXPECT_EQ(Runs(search.Colour(text, 5, 200)), "N[5,6)K[8,14)G[14,17)G[18,19)N[20,22)");
    EXPECT_FALSE(search.IsBusy());
    // Starts false and changes only in the callback, so the check below also proves that the
    // callback was called. With several runs the value of the last call counts.
    bool busyDuring = false;
    search.Colour(text, 0, -1, [&](const XSearchRun&) { busyDuring = search.IsBusy(); });
    EXPECT_TRUE(busyDuring);
}

TEST(XSearch, ChangeRangeIsTheCaretsStatementWidenedToACommentItIsIn) {
    CXSearch search;
    search.LoadKeywords();
    struct Case {
        const char* name;
        std::string text;
        // The end is exclusive and leaves out the closing ";": in the first row the line starts at
        // 7 and its first ";" is at 14, giving 7 to 14. A comment's end does take in its "}".
        long caret, from, to;
    } cases[] = {
        {"the statement on the caret's line", "A:=1;\r\nMA(C,5);EMA(C,9);", 10, 7, 14},
        {"the last statement runs to the end", "A:=1;\r\nMA(C,5)", 10, 7, 14},
        {"first line", "MA(C,5);X", 2, 0, 7},
        {"a line inside a comment starts at its brace", "A;{X\r\nYY\r\nZ}B;C", 8, 2, 12},
        {"an opened comment runs to its end", "{A;B\r\nC}D", 1, 0, 8},
        {"an unclosed comment runs to the text's end", "X;{A\r\nB", 3, 0, 7},
        // Not GBK: the pair 0x81 ";" is one character, so the statement ends at the later ";".
        {"a separator inside a pair", "A\x81;B;C", 0, 0, 3},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a bound that ChangeRange leaves unset fails.
        long from = -1, to = -1;
        search.ChangeRange(c.text, c.caret, from, to);
        EXPECT_EQ(from, c.from) << c.name;
        EXPECT_EQ(to, c.to) << c.name;
    }
}

// One search object follows the box's text from key to key and keeps what it read of the lines
// before a change: after each edit it must answer as an object that never saw the earlier texts.
TEST(XSearch, AnswersAfterEditsAsForAFreshText) {
    CXSearch kept;
    kept.LoadKeywords();
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "V" + std::to_string(i) + ":=MA(C,5);{N}\r\n";
    struct Edit {
        const char* name;
        // Byte offsets, not character positions. npos as the place means the end of the text, and
        // as the count it means everything from there on.
        size_t at, erase;
        std::string insert;
    } edits[] = {
        {"typing at the end", std::string::npos, 0, "EMA(C,12"},
        {"a brace opening a comment over the later lines", 30, 0, "{"},
        {"typing inside that comment", 200, 0, "X;"},
        {"the brace removed again", 30, 1, ""},
        {"a line break removed", 17, 2, ""},
        {"double-byte names, one with a low trail byte", 40, 0, "\xD6\xB8\x81\x40"},
        {"a lead byte ending the text", std::string::npos, 0, "\x81"},
        {"the lead byte paired with a line feed", std::string::npos, 0, "\nMA"},
        {"most of the text cut", 10, std::string::npos, ""},
    };
    std::string text = lines;
    for (const Edit& e : edits) {
        // Edits build on each other, as text keeps the result of the one before. The clamp turns
        // npos into the text's size, because replace throws for a place beyond the end.
        const size_t at = std::min(e.at, text.size());
        text.replace(at, std::min(e.erase, text.size() - at), e.insert);
        CXSearch fresh;
        fresh.LoadKeywords();
        const long positions = CXSearch::Positions(text);
        // Carets count characters. The bound lets a caret one past the end be tried when a step of
        // 7 lands on it.
        for (long caret = 0; caret <= positions + 1; caret += 7) {
            long keptFrom = -1, keptTo = -1, freshFrom = -1, freshTo = -1;
            kept.ChangeRange(text, caret, keptFrom, keptTo);
            fresh.ChangeRange(text, caret, freshFrom, freshTo);
            ASSERT_EQ(keptFrom, freshFrom) << e.name << ", caret " << caret;
            ASSERT_EQ(keptTo, freshTo) << e.name << ", caret " << caret;
            // Each object colours the range it found itself, the same sequence for both, so the
            // kept object's stored reading is used by both calls.
            ASSERT_EQ(Runs(kept.Colour(text, keptFrom, keptTo)), Runs(fresh.Colour(text, freshFrom, freshTo)))
                << e.name << ", caret " << caret;
        }
        // Colouring the whole text after many partial ranges must not be affected by them.
        EXPECT_EQ(Runs(kept.Colour(text, 0, -1)), Runs(fresh.Colour(text, 0, -1))) << e.name;
        // The character holding a byte is the last one of the text up to and with that byte.
        for (size_t b = 0; b <= text.size() + 1; b += 3) {
            // Cutting the text right after byte b makes its character the last one, so the count
            // less one is its position. A byte at or past the end gives the number of characters.
            const long expected = b < text.size() ? CXSearch::Positions(text.substr(0, b + 1)) - 1 : positions;
            ASSERT_EQ(kept.PositionOf(text, b), expected) << e.name << ", byte " << b;
        }
    }
}

TEST(StudyEditText, LinesAndParameterNumbersReadAsTheEditorStoresThem) {
    struct Case {
        std::string typed;
        // Both ";" and "," separate, and empty pieces are dropped, so "20;50,,80" gives three
        // values. A piece that is no number, or is too large like 1e999, still takes its place as
        // 0, and "12x" keeps its leading 12.
        std::vector<float> lines;
        std::string shown;
    } cases[] = {
        {"20;50,,80", {20, 50, 80}, "20.00,50.00,80.00"},
        {"", {}, ""},
        {";;,", {}, ""},
        {"abc,1.5", {0, 1.5f}, "0.00,1.50"},
        {" -3 ,12x", {-3, 12}, "-3.00,12.00"},
        {"1e999,2", {0, 2}, "0.00,2.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseStudyLines(c.typed), c.lines) << c.typed;
        // The text shown is built from the parsed values, not from what was typed: ";" returns as
        // "," and each value has two decimals.
        EXPECT_EQ(FormatStudyLines(ParseStudyLines(c.typed)), c.shown) << c.typed;
    }
    // Reading stops at the first character that does not fit, so "3.9" gives 3. A number beyond 32
    // bits gives 0 rather than a clamped or wrapped value.
    struct IntCase {
        std::string text;
        int32_t value;
    } ints[] = {{"12", 12}, {"", 0}, {"x", 0}, {"-5", -5}, {" 7", 7}, {"99999999999", 0}, {"3.9", 3}};
    for (const IntCase& c : ints)
        EXPECT_EQ(ParseStudyInt(c.text), c.value) << c.text;
}

}  // namespace

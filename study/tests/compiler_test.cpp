// The formula compiler: refusals with their codes and places, compiled programs (slots,
// instructions, styles, constants, strings) and listings, against tables written by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/codepage.h"
#include "study/keyword_table.h"
#include "study/study_formula.h"
#include "study/study_formula_compiler.h"

namespace {

// GBK text from a UTF-8 literal, whatever the compiler's execution character set.
std::string Gbk(const char8_t* utf8) {
    // A u8 literal is made of char8_t, a type of its own since C++20, so it has to be cast before
    // a function taking const char* accepts it.
    return qvp::Utf8ToGbk(reinterpret_cast<const char*>(utf8));
}

// Shorthand for one instruction in the hand-written tables. The args are slot numbers, not values,
// and only the operands in use are listed; Expand turns a row into the compiler's own type.
struct Instr {
    int32_t opcode;
    std::vector<int32_t> args;
    int32_t output;
};

// Operands a row leaves out keep the value a new CompileInstruction gives them, so comparing whole
// instructions also checks that the compiler left its unused operands alone.
std::vector<CompileInstruction> Expand(const std::vector<Instr>& list) {
    std::vector<CompileInstruction> out;
    for (const Instr& i : list) {
        CompileInstruction c;
        c.opcode = i.opcode;
        // Writes into elements that args already has, so a row may list no more operands than an
        // instruction holds; the longest here, for STICKLINE, has five.
        for (size_t k = 0; k < i.args.size(); ++k) {
            c.args[k] = i.args[k];
        }
        c.output = i.output;
        out.push_back(c);
    }
    return out;
}

// Text for the failure message of a program comparison. It prints the unused operands too, so
// {1072, {4, 0}, 5} begins "1072(4,0," and ends ")->5".
std::string Describe(const std::vector<CompileInstruction>& list) {
    std::string s;
    for (const CompileInstruction& c : list) {
        s += std::to_string(c.opcode) + "(";
        for (int a : c.args) {
            s += std::to_string(a) + ",";
        }
        s += ")->" + std::to_string(c.output) + " ";
    }
    return s;
}

// The params are names the formula may use as operands. Some rows need them for the fault itself:
// N:C; is refused because N is already a parameter.
struct RefusalCase {
    std::string formula;
    std::vector<std::string> params;
    int32_t code;
};

TEST(StudyCompiler, RefusesWithTheCodeOfTheFault) {
    // Close pairs pin down which fault wins. MA(C,5 cut off by the end of the text is 9, a missing
    // bracket, but MA(C,5; is 7, a syntax error. FOO called as a function is 19, while FOO as an
    // operand or style word is 12. Parameters N and n clash with 16, since case does not tell them
    // apart. A doubled quote does not stand for a quote inside a string.
    const RefusalCase cases[] = {
        {"", {}, 6},
        {"   \r\n\t", {}, 6},
        {"{only a note}", {}, 6},
        {"{never closed", {}, 6},
        {"MA(C,N);", {"N", "n"}, 16},
        {"X:C*/O;", {}, 7},
        {"A:=C,COLORRED;", {}, 7},
        {"A:C,FOO;", {}, 12},
        {"MA(C);", {}, 8},
        {"MA(C,5", {}, 9},
        {"MA(C,5;", {}, 7},
        {"MA C;", {}, 10},
        {"MA;", {}, 10},
        {"MA();", {}, 7},
        {"MA(C,);", {}, 7},
        {"FOO(C);", {}, 19},
        {"MA5:MA(C,5); MA5:MA(C,10);", {}, 6},
        {"A:=C; A+1", {}, 1},
        {"MA5:MA(C,5) {note};", {}, 18},
        {"5X:C;", {}, 6},
        {"1.2.3;", {}, 6},
        {"5;", {}, 6},
        {"N:C;", {"N"}, 6},
        {"X:FOO+1;", {}, 12},
        {"X:C O;", {}, 7},
        {"X:C>O);", {}, 10},
        {"X:'abc;", {}, 7},
        {"X:C,COLOR00FF0;", {}, 12},
        {"X C;", {}, 6},
        {"X:DATE(5);", {}, 8},
        {"X:(C,O);", {}, 8},
        {"X:--C;", {}, 7},
        {"X:C:O;", {}, 7},
        {"X:STICKLINE(C,O,C,1,0);", {}, 6},
        {"X:C}", {}, 18},
        {"+C;", {}, 6},
        {"X:C+;", {}, 7},
        {"X:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456;", {}, 6},
        {"X:C,COLORRED,,NODRAW;", {}, 12},
        {"X:'a;b';", {}, 7},
        {"X:'wor''ld';", {}, 7},
        {"X:MA(C,,5);", {}, 6},
        // A double-byte character whose second byte is '@' ends the name before the '@'.
        {"A\xb0\x40:C;", {}, 6},
    };
    for (const RefusalCase& c : cases) {
        CompileResult result;
        // A marker value the compiler would not produce for these formulas, so that a result
        // partly filled before the fault was found shows up below.
        result.slotCount = 77;
        CompileErrorInfo error;
        EXPECT_FALSE(TAF_CompileStudyFormula(c.formula, c.params, result, error)) << c.formula;
        EXPECT_EQ(error.code, c.code) << c.formula;
        EXPECT_EQ(error.text, CompileErrorText(c.code)) << c.formula;
        EXPECT_EQ(result.slotCount, 77) << c.formula << ": the result is untouched on failure";
    }
}

// The expected texts are plain literals, not passed through Gbk, so the table must hold them in
// the encoding this file's literals are compiled to.
TEST(StudyCompiler, ErrorTableHasTheMessagesOfItsCodes) {
    EXPECT_EQ(CompileErrorText(7), "语法错");
    EXPECT_EQ(CompileErrorText(6), "表达式不完整");
    EXPECT_EQ(CompileErrorText(9), "缺少')'");
    EXPECT_EQ(CompileErrorText(19), "未定义的函数");
    EXPECT_EQ(CompileErrorText(13), "栈溢出");
    EXPECT_EQ(CompileErrorText(14), "表达式太多");
    // Codes without a message, above the known ones or negative, give an empty text.
    EXPECT_EQ(CompileErrorText(20), "");
    EXPECT_EQ(CompileErrorText(-1), "");
}

struct PlaceCase {
    std::string formula;
    // Its text stays empty in the rows because the loop does not compare it; the refusal test
    // checks texts against codes.
    CompileErrorInfo expected;
};

TEST(StudyCompiler, ReportsThePlaceOfTheFault) {
    // A blank before the token is counted from: in X : C * / O; the slash is at 8 but tokenStart
    // is 7, just after the star. When the text ends too early, as in MA(C,5, the token is the end
    // itself: start 6, length 0.
    const PlaceCase cases[] = {
        {"", {6, "", 0, 0, 0, 0}},
        {"MA5:MA(C,5);  X:C*/O;", {7, "", 14, 7, 4, 1}},
        {"MA5:MA(C,5);  X : C * / O;", {7, "", 14, 12, 7, 1}},
        {"A:C;\r\n  FOO(C);", {19, "", 8, 7, 0, 3}},
        {"X:C;MA(C,5", {9, "", 4, 6, 6, 0}},
        {"X:C;  Y:= C  + BAR;", {12, "", 6, 13, 8, 3}},
    };
    for (const PlaceCase& c : cases) {
        CompileResult result;
        CompileErrorInfo error;
        // Stops at a formula that compiles, because the error record is not filled on success and
        // the checks below would compare nothing useful.
        ASSERT_FALSE(TAF_CompileStudyFormula(c.formula, {}, result, error)) << c.formula;
        EXPECT_EQ(error.code, c.expected.code) << c.formula;
        EXPECT_EQ(error.statementStart, c.expected.statementStart) << c.formula;
        EXPECT_EQ(error.statementLength, c.expected.statementLength) << c.formula;
        EXPECT_EQ(error.tokenStart, c.expected.tokenStart) << c.formula;
        EXPECT_EQ(error.tokenLength, c.expected.tokenLength) << c.formula;
    }
}

struct ProgramCase {
    std::string formula;
    std::vector<std::string> params;
    int32_t slotCount;
    int32_t outputCount;
    // Each value is held once, in order of first use. IF(C>O,1,-1) has the single constant 1, as
    // -1 is made from it at run time by the negation, opcode 1017.
    std::vector<double> constants;
    std::vector<Instr> instructions;
};

// Slots are laid out as parameters, constants, outputs, names set with :=, then temporaries. For
// MA5:MA(C,5); MA10:MA(C,10); the constants take 0 and 1, the outputs 2 and 3, the temporaries 4
// and 5. Temporaries start again with each statement, so both statements use 4 and 5 and slotCount
// is 6. Opcode 1016 ends a statement by storing its last operand in the named slot.
TEST(StudyCompiler, CompilesToSlotsAndInstructions) {
    // ZIG compiles to 1044 when its first operand is a number, and to 1043 when it is a price or a
    // parameter. A unary plus leaves no instruction, and X:X+1; shows that an output may read its
    // own slot.
    const ProgramCase cases[] = {
        {"MA5:MA(C,5); MA10:MA(C,10);", {}, 6, 2, {5, 10},
         {{1033, {}, 4}, {1072, {4, 0}, 5}, {1016, {2, 5}, 2}, {1033, {}, 4}, {1072, {4, 1}, 5}, {1016, {3, 5}, 3}}},
        {"MA(C,N);", {"N", "M"}, 5, 1, {}, {{1033, {}, 3}, {1072, {3, 0}, 4}, {1016, {2, 4}, 2}}},
        {"X:2+3*4;", {}, 6, 1, {2, 3, 4}, {{1012, {1, 2}, 4}, {1014, {0, 4}, 5}, {1016, {3, 5}, 3}}},
        {"X:8-4-2;", {}, 6, 1, {8, 4, 2}, {{1015, {0, 1}, 4}, {1015, {4, 2}, 5}, {1016, {3, 5}, 3}}},
        {"X:C>=-O;", {}, 5, 1, {},
         {{1033, {}, 1}, {1030, {}, 2}, {1017, {2}, 3}, {1021, {1, 3}, 4}, {1016, {0, 4}, 0}}},
        {"X:C+-O;", {}, 5, 1, {},
         {{1033, {}, 1}, {1030, {}, 2}, {1017, {2}, 3}, {1014, {1, 3}, 4}, {1016, {0, 4}, 0}}},
        {"X:+C;", {}, 2, 1, {}, {{1033, {}, 1}, {1016, {0, 1}, 0}}},
        {"MA(C,5);REF(C,5);", {}, 5, 2, {5},
         {{1033, {}, 3}, {1072, {3, 0}, 4}, {1016, {1, 4}, 1}, {1033, {}, 3}, {1067, {3, 0}, 4}, {1016, {2, 4}, 2}}},
        {"A:=C; B:A*2;", {}, 4, 1, {2},
         {{1033, {}, 3}, {1016, {2, 3}, 2}, {1012, {2, 0}, 3}, {1016, {1, 3}, 1}}},
        {"ZIG(3,10);", {}, 4, 1, {3, 10}, {{1044, {0, 1}, 3}, {1016, {2, 3}, 2}}},
        {"ZIG(C,10);", {}, 4, 1, {10}, {{1033, {}, 2}, {1043, {2, 0}, 3}, {1016, {1, 3}, 1}}},
        {"ZIG(K,10);", {"K"}, 4, 1, {10}, {{1043, {0, 1}, 3}, {1016, {2, 3}, 2}}},
        {"X:(C+O)/2;", {}, 6, 1, {2},
         {{1033, {}, 2}, {1030, {}, 3}, {1014, {2, 3}, 4}, {1013, {4, 0}, 5}, {1016, {1, 5}, 1}}},
        {"X:NOT(C>O) OR ~C;", {}, 8, 1, {},
         {{1033, {}, 1}, {1030, {}, 2}, {1018, {1, 2}, 3}, {1011, {3}, 4}, {1033, {}, 5}, {1011, {5}, 6},
          {1025, {4, 6}, 7}, {1016, {0, 7}, 0}}},
        {"X:DATE; Y:DATE();", {}, 3, 2, {}, {{1026, {}, 2}, {1016, {0, 2}, 0}, {1026, {}, 2}, {1016, {1, 2}, 1}}},
        {"X:X+1;", {}, 3, 1, {1}, {{1014, {1, 0}, 2}, {1016, {1, 2}, 1}}},
        {"X:MA(C,5);", {"C"}, 4, 1, {5}, {{1072, {0, 1}, 3}, {1016, {2, 3}, 2}}},
        {"X:IF(C>O,1,-1);", {}, 7, 1, {1},
         {{1033, {}, 2}, {1030, {}, 3}, {1018, {2, 3}, 4}, {1017, {0}, 5}, {1084, {4, 0, 5}, 6},
          {1016, {1, 6}, 1}}},
    };
    for (const ProgramCase& c : cases) {
        CompileResult r;
        CompileErrorInfo error;
        ASSERT_TRUE(TAF_CompileStudyFormula(c.formula, c.params, r, error))
            << c.formula << ": code " << error.code;
        EXPECT_EQ(r.slotCount, c.slotCount) << c.formula;
        EXPECT_EQ(r.outputCount, c.outputCount) << c.formula;
        EXPECT_EQ(r.constants, c.constants) << c.formula;
        // Parameters come back in the order given, used or not: M keeps slot 1 in MA(C,N);
        // although the formula does not mention it.
        EXPECT_EQ(r.paramNames, c.params) << c.formula;
        EXPECT_EQ(r.instructions, Expand(c.instructions))
            << c.formula << "\n got  " << Describe(r.instructions) << "\n want "
            << Describe(Expand(c.instructions));
    }
}

// C and CLOSE, or & and AND, are different words with one opcode, so the instructions must match
// exactly. Only listings keep the word as it was spelled.
TEST(StudyCompiler, SameProgramWhateverTheCaseAndSpelling) {
    const std::vector<std::string> spellings = {"C>O AND H>L;", "c>o and h>l;", "C>O&H>L;", "CLOSE>OPEN AND HIGH>LOW;"};
    CompileResult first;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula(spellings[0], {}, first, error));
    for (const std::string& s : spellings) {
        CompileResult r;
        ASSERT_TRUE(TAF_CompileStudyFormula(s, {}, r, error)) << s;
        EXPECT_EQ(r.instructions, first.instructions) << s;
        EXPECT_EQ(r.slotCount, first.slotCount) << s;
    }
}

// An empty styles list marks a formula that must be refused; it does not mean a program without
// outputs.
struct StyleCase {
    std::string formula;
    std::vector<OutputStyle> styles;
};

// A plain output has a count of 1, a drawing call one column per operand. DRAWTEXT with three
// operands fills columns 0 to 2, so the PLOYLINE after it starts at column 3 with a count of 2.
// The column is also the last number of the call's made-up name.
TEST(StudyCompiler, OutputStylesFromStyleWordsAndDrawingCalls) {
    // Colours have red in the low byte, so COLORRED is 0x0000FF, and several colours are kept in
    // the order written. COLORSTICK replaces the drawing type a call would have by itself:
    // STICKLINE goes from 11 to 10.
    const StyleCase cases[] = {
        {"MA5:MA(C,5); MA10:MA(C,10);", {{"MA5", 1, 0, 0, 0, 1, {}}, {"MA10", 1, 0, 0, 1, 1, {}}}},
        {"MA(C,5);", {{"@N0", 1, 0, 0, 0, 1, {}}}},
        {"X:C,COLORRED,LINETHICK2,POINTDOT,COLOR00FF00;", {{"X", 14, 0, 2, 0, 1, {0x0000FF, 0x00FF00}}}},
        {"X:C,colorstick;", {{"X", 10, 0, 0, 0, 1, {}}}},
        {"X:C,COLORBROWN COLORLICYAN,NODRAW;", {{"X", 0, 0, 0, 0, 1, {0, 0xC0C000}}}},
        {"STICKLINE(C>O,O,C,2,0),COLORRED;", {{"@STICKLINE.0.0", 11, 0, 0, 0, 5, {0x0000FF}}}},
        {"STICKLINE(C>O,O,C,2,0),COLORSTICK;", {{"@STICKLINE.0.0", 10, 0, 0, 0, 5, {}}}},
        {"X:C; DRAWLINE(C>O,H,C<O,L,1),CROSSDOT;", {{"X", 1, 0, 0, 0, 1, {}}, {"@DRAWLINE.0.1", 21, 12, 0, 1, 5, {}}}},
        {"DRAWTEXT(C>O,L,'up'); PLOYLINE(C>O,C);",
         {{"@DRAWTEXT.0.0", 15, 0, 0, 0, 3, {}}, {"@PLOYLINE.0.3", 20, 0, 0, 3, 2, {}}}},
        {"DRAWBAND(O,COLORRED,C,COLORGREEN);", {}},
        {Gbk(u8"收盘价:C,COLORYELLOW;"), {{Gbk(u8"收盘价"), 1, 0, 0, 0, 1, {0x00FFFF}}}},
        // Second bytes that are letters ('a', 0x61) or digits stay in the name; '@' (0x40) ends it.
        {Gbk(u8"均a线:C;"), {{Gbk(u8"均a线"), 1, 0, 0, 0, 1, {}}}},
    };
    for (const StyleCase& c : cases) {
        CompileResult r;
        CompileErrorInfo error;
        const bool ok = TAF_CompileStudyFormula(c.formula, {}, r, error);
        if (c.styles.empty()) {
            EXPECT_FALSE(ok) << c.formula << ": colour words are not operands";
            continue;
        }
        ASSERT_TRUE(ok) << c.formula << ": code " << error.code;
        // Has to stop the test on a mismatch, because the loop indexes both lists by the same
        // position.
        ASSERT_EQ(r.outputs.size(), c.styles.size()) << c.formula;
        for (size_t i = 0; i < c.styles.size(); ++i) {
            EXPECT_EQ(r.outputs[i].name, c.styles[i].name) << c.formula;
            EXPECT_EQ(r.outputs[i].drawType, c.styles[i].drawType) << c.formula;
            EXPECT_EQ(r.outputs[i].lineStyle, c.styles[i].lineStyle) << c.formula;
            EXPECT_EQ(r.outputs[i].thickness, c.styles[i].thickness) << c.formula;
            EXPECT_EQ(r.outputs[i].column, c.styles[i].column) << c.formula;
            EXPECT_EQ(r.outputs[i].count, c.styles[i].count) << c.formula;
            EXPECT_EQ(r.outputs[i].colors, c.styles[i].colors) << c.formula;
        }
    }
}

// The call writes its outputs itself, with no 1016 store. Its instruction names only the first
// output slot, 2, and the five outputs take slots 2 to 6.
TEST(StudyCompiler, DrawingCallMakesConsecutiveOutputs) {
    CompileResult r;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula("STICKLINE(C>O,O,C,2,0),COLORRED;", {}, r, error));
    EXPECT_EQ(r.outputCount, 5);
    EXPECT_EQ(r.constants, (std::vector<double>{2, 0}));
    // Two constants, five outputs and five temporaries: C, O, C>O, then O and C again in slots 7
    // to 11. The call reads the last three of these, 9, 10 and 11, and the constants in 0 and 1.
    EXPECT_EQ(r.slotCount, 12);
    ASSERT_EQ(r.instructions.size(), 6u);
    EXPECT_EQ(r.instructions.back(), Expand({{1003, {9, 10, 11, 0, 1}, 2}})[0]);
}

// A string operand is compiled as a number, its position in r.strings, and that number is held
// among the constants like any other.
TEST(StudyCompiler, StringLiteralsBecomeTheirNumbers) {
    CompileResult r;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula(Gbk(u8"DRAWTEXT(C>O,L,'涨'); DRAWTEXT(C<O,H,'跌');"), {}, r, error))
        << error.code;
    EXPECT_EQ(r.strings, (std::vector<std::string>{Gbk(u8"涨"), Gbk(u8"跌")}));
    EXPECT_EQ(r.constants, (std::vector<double>{0, 1}));
}

TEST(StudyCompiler, StringLiteralTextsInOrder) {
    CompileResult r;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula("X:'hello'+'world';", {}, r, error)) << error.code;
    EXPECT_EQ(r.strings, (std::vector<std::string>{"hello", "world"}));
    EXPECT_EQ(r.constants, (std::vector<double>{0, 1}));
}

struct ListingCase {
    std::string formula;
    std::vector<std::string> params;
    std::string lines;
};

// Temporaries are listed as @@ and a number that starts again at @@0000 in each statement.
// Constants appear by value and parameters by name. Keywords and parameters are listed in upper
// case, while the names a formula defines, such as ma5 and Vv, keep their spelling.
TEST(StudyCompiler, ListingsWrittenByHand) {
    const std::string heading = "Sn\tOut\tFun\tPara1\tPara2\tPara3\tPara4\tPara5\r\n" + std::string(68, '-') + "\r\n";
    const ListingCase cases[] = {
        {"X:C>O;", {},
         "0\t@@0000\tC\r\n"
         "1\t@@0001\tO\r\n"
         "2\t@@0002\t>\t@@0000\t@@0001\r\n"
         "3\tX\t:\tX\t@@0002\r\n"},
        {"ma5:ma(close,5);\r\nVv:=zig(3, n);", {"n"},
         "0\t@@0000\tCLOSE\r\n"
         "1\t@@0001\tMA\t@@0000\t5\r\n"
         "2\tma5\t:\tma5\t@@0001\r\n"
         "3\t@@0000\tZIG\t3\tN\r\n"
         "4\tVv\t:=\tVv\t@@0000\r\n"},
        {"{K line} STICKLINE(C>O AND 1,O,C,2,0);", {},
         "0\t@@0000\tC\r\n"
         "1\t@@0001\tO\r\n"
         "2\t@@0002\t>\t@@0000\t@@0001\r\n"
         "3\t@@0003\tAND\t@@0002\t1\r\n"
         "4\t@@0004\tO\r\n"
         "5\t@@0005\tC\r\n"
         "6\t@STICKLINE.0.0\tSTICKLINE\t@@0003\t@@0004\t@@0005\t2\t0\r\n"},
    };
    for (const ListingCase& c : cases) {
        // Text already in the string must be replaced by the listing, not added to.
        std::string listing = "before";
        CompileErrorInfo error;
        ASSERT_TRUE(TAF_CompileStudyFormula(c.formula, c.params, listing, error)) << c.formula << ": " << error.code;
        EXPECT_EQ(listing, heading + c.lines) << c.formula;
    }
}

TEST(StudyCompiler, ListingLeftAsItWasOnFailure) {
    std::string listing = "kept";
    CompileErrorInfo error;
    EXPECT_FALSE(TAF_CompileStudyFormula("X:C*/O;", {}, listing, error));
    EXPECT_EQ(listing, "kept");
    EXPECT_EQ(error.code, 7);
}

// A caller must go by the return value: after a success the record may still hold the code of an
// earlier failure.
TEST(StudyCompiler, ErrorRecordUntouchedOnSuccess) {
    CompileResult r;
    CompileErrorInfo error{99, "x", 1, 2, 3, 4};
    ASSERT_TRUE(TAF_CompileStudyFormula("X:C;", {}, r, error));
    EXPECT_EQ(error.code, 99);
    EXPECT_EQ(error.tokenLength, 4);
}

TEST(StudyKeywords, TablesAreComplete) {
    // Indexed by the opcode itself, so a word added with a higher opcode needs kLastOpcode raised
    // with it.
    std::vector<int> seen(kLastOpcode + 1, 0);
    for (const KeywordInfo& row : kKeywordTable) {
        // Compares addresses, so a word entered twice fails at its second row, because the lookup
        // can return only one of them.
        EXPECT_EQ(FindKeyword(row.name), &row) << row.name << " is the first row of its word";
        if (row.kind == TK_FUNCTION || row.kind == TK_DRAW) {
            EXPECT_EQ(row.precedence, 9) << row.name;
        }
        // Five is also the number of Para columns in a listing.
        EXPECT_LE(row.arity, 5) << row.name;
        // Smaller values are not opcodes and are left out of the count.
        if (row.value >= kFirstOpcode) {
            ++seen[static_cast<size_t>(row.value)];
        }
    }
    for (int op = kFirstOpcode; op <= kLastOpcode; ++op) {
        // At least one rather than exactly one, since several words may share an opcode, as C and
        // CLOSE do.
        EXPECT_GE(seen[static_cast<size_t>(op)], 1) << "opcode " << op << " has no word";
        EXPECT_GE(OpcodeArity(op), 0) << op;
    }
    // A number that is no opcode gives -1, which keeps 0 free for opcodes without operands, such
    // as that of DATE.
    EXPECT_EQ(OpcodeArity(1002), -1);
    EXPECT_EQ(OpcodeArity(1125), -1);
    int32_t value = 0;
    for (const KeywordInfo& row : kStyleWordTable) {
        EXPECT_EQ(FindStyleWord(row.name), &row) << row.name;
    }
    // Exact sizes, so adding or removing a word means changing these numbers too.
    EXPECT_EQ(std::size(kKeywordTable), 141u);
    EXPECT_EQ(std::size(kStyleWordTable), 33u);
    // The six hex digits are read as one number in the order written, and case matters neither in
    // the word nor in the digits.
    EXPECT_TRUE(ParseColorWord("color0000ff", value));
    EXPECT_EQ(value, 0x0000FF);
    EXPECT_TRUE(ParseColorWord("COLORAbCdEf", value));
    EXPECT_EQ(value, 0xABCDEF);
    // Five digits are too few, and a sixth character that is not a hex digit is refused as well.
    EXPECT_FALSE(ParseColorWord("COLOR00FF0", value));
    EXPECT_FALSE(ParseColorWord("COLOR00FF0G", value));
    EXPECT_EQ(FindKeyword("MA")->value, 1072);
    EXPECT_EQ(FindKeyword("SMA")->arity, 3);
    EXPECT_EQ(FindKeyword("VAR")->arity, 3);
    // Whoever looks a word up must turn it into upper case first; the lookup does not do it.
    EXPECT_EQ(FindKeyword("ma"), nullptr) << "the index holds upper-cased words";
}

}  // namespace

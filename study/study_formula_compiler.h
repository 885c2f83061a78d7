// StudyFormulaCompiler: turns a formula text and the study's parameter names into a compiled
// program, or a compile error with its place. One object per compile call; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "study/calc_export.h"
#include "study/keyword_table.h"
#include "study/study_formula.h"

// Longest formula text accepted, and deepest nesting of parentheses, calls and signs.
inline constexpr size_t kMaxFormulaBytes = 64 * 1024;
inline constexpr int kMaxFormulaNesting = 256;

// The compile codes that have a condition.
enum : int32_t {
    CE_VARIABLE_FIRST = 1,
    CE_INCOMPLETE = 6,
    CE_SYNTAX = 7,
    CE_ARGUMENT_COUNT = 8,
    CE_MISSING_CLOSE = 9,
    CE_MISSING_OPEN = 10,
    CE_UNDEFINED_NAME = 12,
    CE_TOO_DEEP = 13,
    CE_TOO_LONG = 14,
    CE_INTERNAL = 15,
    CE_BAD_PARAMETERS = 16,
    CE_COMMENT_HERE = 18,
    CE_UNDEFINED_FUNCTION = 19,
};

// The message of a compile code; empty for a code not in the table.
QV_CALC_API std::string CompileErrorText(int32_t code);

class QV_CALC_API StudyFormulaCompiler {
public:
    // True with `result` rebuilt; false with `error` filled and `result` untouched.
    bool Compile(const std::string& text, const std::vector<std::string>& paramNames, CompileResult& result,
                 CompileErrorInfo& error);
    // The program of the last successful Compile as text: a heading, then one line per instruction.
    std::string Listing() const;

private:
    struct CompilerException {
        int32_t code;
    };
    // A classified token; `symbol` is its position in the symbol table when it names one.
    struct Token {
        KeywordInfo info{};
        int symbol = -1;
    };
    struct RawToken {
        size_t begin = 0;  // first byte in the statement
        size_t length = 0;
        size_t next = 0;   // read position after it
        bool end = true;   // no token before the end of the statement
        bool unclosed = false;  // a string literal without its closing quote
    };
    struct Instruction {
        KeywordInfo op;
        int32_t opcode;
        int args[5];
        int dest;
    };

    void Reset();
    void DefineParameters();
    bool NextStatement();
    void ParseStatement();
    std::pair<int, Token> ParseExpression(KeywordInfo op, bool hasOp, int operand);
    void PlaceOperand(const KeywordInfo* op, int& left, int& right, int operand) const;
    int ParseCall(const Token& word);
    int Apply(const KeywordInfo& op, int left, int right);
    int Emit(const KeywordInfo& op, int dest);
    int AddSymbol(const KeywordInfo& row, std::string_view text);
    void ParseStyles(OutputStyle& style);
    void Link();

    RawToken ScanToken(size_t pos) const;
    std::string_view NextRaw();
    bool PeekRawIs(std::string_view text) const;
    Token NextToken();
    int FindSymbol(const std::string& upper) const;

    [[noreturn]] static void Fail(int32_t code) { throw CompilerException{code}; }

    std::string_view text_;
    std::string_view statement_;
    size_t textPos_ = 0;
    size_t statementPos_ = 0;
    size_t tokenStart_ = 0;
    size_t tokenLength_ = 0;
    int depth_ = 0;

    std::vector<KeywordInfo> symbols_;
    std::vector<std::string> constantTexts_;  // full text of each symbol that is a constant
    std::unordered_map<std::string, int> symbolIndex_;  // upper-cased name -> position
    std::vector<int> operands_;
    std::vector<std::string> paramNames_;
    std::vector<Instruction> instructions_;
    std::vector<OutputStyle> styles_;
    std::vector<std::string> strings_;
    int constantCount_ = 0;
    int outputCount_ = 0;
    int variableCount_ = 0;
    int tempCount_ = 0;
    CompileResult* result_ = nullptr;
    CompileErrorInfo* error_ = nullptr;
};

// The formula language's vocabulary: the 141-row keyword table, the 33-row style-word table,
// token kinds and the byte classes that cut tokens. Shared by the compiler and the evaluator.
#pragma once

#include <cstdint>
#include <string_view>

#include "study/calc_export.h"
#include "study/study_opcodes.h"

enum TokenKind : uint8_t {
    TK_NONE = 0,
    TK_INVALID = 1,
    TK_NAME = 2,
    TK_FUNCTION = 3,
    TK_OPERATOR = 4,
    TK_CONSTANT = 5,
    TK_PARAMETER = 6,
    TK_VARIABLE = 7,
    TK_OUTPUT = 8,
    TK_PUNCT = 9,
    TK_DRAW = 12,
    TK_COLOR = 13,
    TK_STYLE = 14,
    TK_COMMENT = 15,
    TK_THICK = 16,
};

// One row of the keyword tables, and the record the compiler uses for every token and symbol.
struct KeywordInfo {
    char name[33];        // at most 32 bytes and a NUL
    uint8_t kind;         // TokenKind
    uint8_t precedence;   // 0 (weakest) to 9
    uint8_t arity;        // 0 to 5
    int32_t value;        // opcode, style value or symbol number
};

inline constexpr int kKeywordCount = 141;
inline constexpr int kStyleWordCount = 33;

QV_CALC_API extern const KeywordInfo kKeywordTable[kKeywordCount];
QV_CALC_API extern const KeywordInfo kStyleWordTable[kStyleWordCount];

// The row of an upper-cased word, or null. The index is built once per process.
QV_CALC_API const KeywordInfo* FindKeyword(std::string_view upper);
// The style-word row of an upper-cased word, or null.
QV_CALC_API const KeywordInfo* FindStyleWord(std::string_view upper);
// "COLOR" and six hexadecimal digits (any case): true and the colour value.
QV_CALC_API bool ParseColorWord(std::string_view word, int32_t& value);
// Arity of an executable opcode (1003 to 1124), -1 for any other number.
QV_CALC_API int OpcodeArity(int32_t opcode);

// Byte classes that decide how tokens are cut.
enum CharClass : uint8_t {
    CC_SEPARATOR = 0,
    CC_LETTER = 1,
    CC_DIGIT = 2,
    CC_POINT = 3,
    CC_SINGLE = 4,
    CC_OTHER = 5,
    CC_LEAD = 6,
};
CharClass ClassOf(unsigned char c);

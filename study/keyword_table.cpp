// The keyword and style-word tables and their process-wide index.
#include "study/keyword_table.h"

#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace {

// Stores the formula language's words as two constant tables and answers questions about words,
// opcodes and single bytes. A word lookup goes through a hash index that is filled from its table
// on the first call and only read afterwards. Opcode arities are gathered once from the same
// keyword rows, so the table is the one place to edit them. Colours spelt in hexadecimal digits
// and byte classes are worked out directly, without a table.
constexpr uint8_t F = TK_FUNCTION;
constexpr uint8_t D = TK_DRAW;
constexpr uint8_t P = TK_OPERATOR;

}  // namespace

// Words that share an opcode are spellings of one operation, such as & and AND or C and CLOSE.
// Precedence ranks the operators, so in A+B*C the * at 7 binds tighter than the + at 6.
// kKeywordCount must change with the rows: a row too many does not compile, while a row too few
// leaves a zero-filled entry that MakeIndex would still index.
const KeywordInfo kKeywordTable[kKeywordCount] = {
    {"STICKLINE", D, 9, 5, OP_STICKLINE},
    {"DRAWTEXT", D, 9, 3, OP_DRAWTEXT},
    {"DRAWNUMBER", D, 9, 3, OP_DRAWNUMBER},
    {"DRAWICON", D, 9, 3, OP_DRAWICON},
    {"PLOYLINE", D, 9, 2, OP_PLOYLINE},
    {"DRAWLINE", D, 9, 5, OP_DRAWLINE},
    {"DRAWBAND", D, 9, 4, OP_DRAWBAND},
    {"DRAWTRADETEXT", D, 9, 4, OP_DRAWTRADETEXT},
    {"{", TK_COMMENT, 9, 0, OP_PUNCT},
    {"}", TK_COMMENT, 9, 0, OP_PUNCT},
    {"(", F, 9, 1, OP_PAREN},
    {")", TK_PUNCT, 9, 0, OP_PUNCT},
    {"'", TK_PUNCT, 9, 0, OP_PUNCT},
    {",", TK_PUNCT, 0, 0, OP_PUNCT},
    {";", TK_PUNCT, 0, 0, OP_PUNCT},
    {"~", P, 8, 1, OP_NOT},
    {"NEGATIVE", P, 8, 1, OP_NEGATIVE},
    {"*", P, 7, 2, OP_MUL},
    {"/", P, 7, 2, OP_DIV},
    {"+", P, 6, 2, OP_ADD},
    {"-", P, 6, 2, OP_SUB},
    {">", P, 5, 2, OP_GREATER},
    {">=", P, 5, 2, OP_GREATER_EQUAL},
    {"<", P, 5, 2, OP_LESS},
    {"<=", P, 5, 2, OP_LESS_EQUAL},
    {"=", P, 4, 2, OP_EQUAL},
    {"<>", P, 4, 2, OP_NOT_EQUAL},
    {"!=", P, 4, 2, OP_NOT_EQUAL},
    {"&", P, 3, 2, OP_AND},
    {"AND", P, 3, 2, OP_AND},
    {"|", P, 2, 2, OP_OR},
    {"OR", P, 2, 2, OP_OR},
    {":", P, 1, 2, OP_ASSIGN},
    {":=", P, 1, 2, OP_ASSIGN},
    {"@@", P, 0, 1, OP_ARGMARK},
    {"DATE", F, 9, 0, OP_DATE},
    {"TIME", F, 9, 0, OP_TIME},
    {"FROMOPEN", F, 9, 0, OP_FROMOPEN},
    {"PERIOD", F, 9, 0, OP_PERIOD},
    {"OPEN", F, 9, 0, OP_OPEN},
    {"O", F, 9, 0, OP_OPEN},
    {"HIGH", F, 9, 0, OP_HIGH},
    {"H", F, 9, 0, OP_HIGH},
    {"LOW", F, 9, 0, OP_LOW},
    {"L", F, 9, 0, OP_LOW},
    {"CLOSE", F, 9, 0, OP_CLOSE},
    {"C", F, 9, 0, OP_CLOSE},
    {"VOL", F, 9, 0, OP_VOL},
    {"V", F, 9, 0, OP_VOL},
    {"AMOUNT", F, 9, 0, OP_AMOUNT},
    {"ADVANCE", F, 9, 0, OP_ADVANCE},
    {"DECLINE", F, 9, 0, OP_DECLINE},
    {"INAMT", F, 9, 0, OP_INAMT},
    {"OUTAMT", F, 9, 0, OP_OUTAMT},
    {"DYNAINFO", F, 9, 1, OP_DYNAINFO},
    {"CAPITAL", F, 9, 0, OP_CAPITAL},
    {"WINNER", F, 9, 1, OP_WINNER},
    {"ZIG", F, 9, 2, OP_ZIG},
    {"ZIG_C", F, 9, 2, OP_ZIG_C},
    {"TROUGHBARS", F, 9, 3, OP_TROUGHBARS},
    {"TROUGHBARS_C", F, 9, 3, OP_TROUGHBARS_C},
    {"TROUGH", F, 9, 3, OP_TROUGH},
    {"TROUGH_C", F, 9, 3, OP_TROUGH_C},
    {"PEAKBARS", F, 9, 3, OP_PEAKBARS},
    {"PEAKBARS_C", F, 9, 3, OP_PEAKBARS_C},
    {"PEAK", F, 9, 3, OP_PEAK},
    {"PEAK_C", F, 9, 3, OP_PEAK_C},
    {"INDEXA", F, 9, 0, OP_INDEXA},
    {"INDEXADV", F, 9, 0, OP_INDEXADV},
    {"INDEXDEC", F, 9, 0, OP_INDEXDEC},
    {"INDEXC", F, 9, 0, OP_INDEXC},
    {"INDEXH", F, 9, 0, OP_INDEXH},
    {"INDEXL", F, 9, 0, OP_INDEXL},
    {"INDEXO", F, 9, 0, OP_INDEXO},
    {"INDEXV", F, 9, 0, OP_INDEXV},
    {"DRAWNULL", F, 9, 0, OP_DRAWNULL},
    {"BACKSET", F, 9, 2, OP_BACKSET},
    {"ISLASTBAR", F, 9, 0, OP_ISLASTBAR},
    {"BARSCOUNT", F, 9, 1, OP_BARSCOUNT},
    {"CURRBARSCOUNT", F, 9, 0, OP_CURRBARSCOUNT},
    {"TOTALBARSCOUNT", F, 9, 0, OP_TOTALBARSCOUNT},
    {"BARSLAST", F, 9, 1, OP_BARSLAST},
    {"BARSSINCE", F, 9, 1, OP_BARSSINCE},
    {"COUNT", F, 9, 2, OP_COUNT},
    {"HHV", F, 9, 2, OP_HHV},
    {"HHVBARS", F, 9, 2, OP_HHVBARS},
    {"LLV", F, 9, 2, OP_LLV},
    {"LLVBARS", F, 9, 2, OP_LLVBARS},
    {"REVERSE", F, 9, 1, OP_REVERSE},
    {"REF", F, 9, 2, OP_REF},
    {"REFDATE", F, 9, 2, OP_REFDATE},
    {"FILTER", F, 9, 2, OP_FILTER},
    {"SUMBARS", F, 9, 2, OP_SUMBARS},
    {"MA", F, 9, 2, OP_MA},
    {"SMA", F, 9, 3, OP_SMA},
    {"DMA", F, 9, 2, OP_DMA},
    {"EMA", F, 9, 2, OP_EMA},
    {"EXPMA", F, 9, 2, OP_EXPMA},
    {"CROSS", F, 9, 2, OP_CROSS},
    {"LONGCROSS", F, 9, 3, OP_LONGCROSS},
    {"UPNDAY", F, 9, 2, OP_UPNDAY},
    {"DOWNNDAY", F, 9, 2, OP_DOWNNDAY},
    {"NDAY", F, 9, 3, OP_NDAY},
    {"EXIST", F, 9, 2, OP_EXIST},
    {"EVERY", F, 9, 2, OP_EVERY},
    {"LAST", F, 9, 3, OP_LAST},
    {"NOT", F, 9, 1, OP_NOT},
    {"IF", F, 9, 3, OP_IF},
    {"IFF", F, 9, 3, OP_IF},
    {"IFN", F, 9, 3, OP_IFN},
    {"MAX", F, 9, 2, OP_MAX},
    {"MIN", F, 9, 2, OP_MIN},
    {"SUM", F, 9, 2, OP_SUM},
    {"ABS", F, 9, 1, OP_ABS},
    {"MOD", F, 9, 2, OP_MOD},
    {"LOG", F, 9, 1, OP_LOG},
    {"LN", F, 9, 1, OP_LN},
    {"POW", F, 9, 2, OP_POW},
    {"EXP", F, 9, 1, OP_EXP},
    {"SQRT", F, 9, 1, OP_SQRT},
    {"SIN", F, 9, 1, OP_SIN},
    {"COS", F, 9, 1, OP_COS},
    {"TAN", F, 9, 1, OP_TAN},
    {"ASIN", F, 9, 1, OP_ASIN},
    {"ACOS", F, 9, 1, OP_ACOS},
    {"ATAN", F, 9, 1, OP_ATAN},
    {"CEILING", F, 9, 1, OP_CEILING},
    {"FLOOR", F, 9, 1, OP_FLOOR},
    {"INTPART", F, 9, 1, OP_INTPART},
    {"BETWEEN", F, 9, 3, OP_BETWEEN},
    {"RGB", F, 9, 3, OP_RGB},
    {"AVEDEV", F, 9, 2, OP_AVEDEV},
    {"XUECH", F, 9, 3, OP_XUECH},
    {"TD", F, 9, 2, OP_TD},
    {"TD2", F, 9, 0, OP_TD2},
    {"STD", F, 9, 2, OP_STD},
    {"STDP", F, 9, 2, OP_STDP},
    {"VAR", F, 9, 3, OP_VAR},
    {"VARP", F, 9, 2, OP_VARP},
    {"DEVSQ", F, 9, 2, OP_DEVSQ},
    {"SAR", F, 9, 3, OP_SAR},
};

// Colour values hold blue in the high byte and red in the low one, so COLORRED is 0x0000FF. The
// value has meaning only together with the kind: VOLSTICK and LINETHICK9 both carry 9, one as a
// style, the other as a thickness.
const KeywordInfo kStyleWordTable[kStyleWordCount] = {
    {"STICK", TK_STYLE, 0, 0, 18},
    {"LINESTICK", TK_STYLE, 0, 0, 19},
    {"VOLSTICK", TK_STYLE, 0, 0, 9},
    {"COLORSTICK", TK_STYLE, 0, 0, 10},
    {"CROSSDOT", TK_STYLE, 0, 0, 12},
    {"CIRCLEDOT", TK_STYLE, 0, 0, 13},
    {"POINTDOT", TK_STYLE, 0, 0, 14},
    {"NODRAW", TK_STYLE, 0, 0, 0},
    {"COLORBLACK", TK_COLOR, 0, 0, 0x000000},
    {"COLORBLUE", TK_COLOR, 0, 0, 0xFF0000},
    {"COLORGREEN", TK_COLOR, 0, 0, 0x00FF00},
    {"COLORCYAN", TK_COLOR, 0, 0, 0xFFFF00},
    {"COLORRED", TK_COLOR, 0, 0, 0x0000FF},
    {"COLORMAGENTA", TK_COLOR, 0, 0, 0xFF00FF},
    {"COLORBROWN", TK_COLOR, 0, 0, 0x000000},
    {"COLORLIGRAY", TK_COLOR, 0, 0, 0xC0C0C0},
    {"COLORGRAY", TK_COLOR, 0, 0, 0x808080},
    {"COLORLIBLUE", TK_COLOR, 0, 0, 0xC0C000},
    {"COLORLIGREEN", TK_COLOR, 0, 0, 0x40C040},
    {"COLORLICYAN", TK_COLOR, 0, 0, 0xC0C000},
    {"COLORLIRED", TK_COLOR, 0, 0, 0x8080FF},
    {"COLORLIMAGENTA", TK_COLOR, 0, 0, 0x8000FF},
    {"COLORYELLOW", TK_COLOR, 0, 0, 0x00FFFF},
    {"COLORWHITE", TK_COLOR, 0, 0, 0xFFFFFF},
    {"LINETHICK1", TK_THICK, 0, 0, 1},
    {"LINETHICK2", TK_THICK, 0, 0, 2},
    {"LINETHICK3", TK_THICK, 0, 0, 3},
    {"LINETHICK4", TK_THICK, 0, 0, 4},
    {"LINETHICK5", TK_THICK, 0, 0, 5},
    {"LINETHICK6", TK_THICK, 0, 0, 6},
    {"LINETHICK7", TK_THICK, 0, 0, 7},
    {"LINETHICK8", TK_THICK, 0, 0, 8},
    {"LINETHICK9", TK_THICK, 0, 0, 9},
};

namespace {

using WordIndex = std::unordered_map<std::string_view, const KeywordInfo*>;

// The first row of a word wins.
WordIndex MakeIndex(const KeywordInfo* rows, int count) {
    // The keys are views into the rows' own name arrays, not copies, so the rows must outlive the
    // index.
    WordIndex index;
    for (int i = 0; i < count; ++i) {
        index.emplace(rows[i].name, &rows[i]);
    }
    return index;
}

// The match is exact, so "CLOSE" is found and "close" is not. find adds nothing on a miss, which
// leaves the shared index unchanged for other threads reading it.
const KeywordInfo* Lookup(const WordIndex& index, std::string_view upper) {
    const auto it = index.find(upper);
    return it == index.end() ? nullptr : it->second;
}

struct OpcodeArities {
    std::array<int8_t, kLastOpcode - kFirstOpcode + 1> arity{};
    OpcodeArities() {
        // -1 marks an opcode that no row carries; 0 would not do, as it is a real arity, for
        // example that of DATE.
        arity.fill(-1);
        for (const KeywordInfo& row : kKeywordTable) {
            // Skips values that would index outside the array. Spellings of one opcode write the
            // same slot again, so their arities must agree, as IF and IFF do with 3; otherwise the
            // later row would decide.
            if (row.value >= kFirstOpcode && row.value <= kLastOpcode) {
                arity[row.value - kFirstOpcode] = static_cast<int8_t>(row.arity);
            }
        }
    }
};

}  // namespace

// The result points into kKeywordTable, so it stays valid for the whole process and is not the
// caller's to free. "IFF" returns its own row, whose value is OP_IF.
const KeywordInfo* FindKeyword(std::string_view upper) {
    // Built once per process; the statics' initialisation is thread-safe.
    static const WordIndex index = MakeIndex(kKeywordTable, kKeywordCount);
    return Lookup(index, upper);
}

const KeywordInfo* FindStyleWord(std::string_view upper) {
    static const WordIndex index = MakeIndex(kStyleWordTable, kStyleWordCount);
    return Lookup(index, upper);
}

// Leaves value untouched on failure. Named colours fail here too: COLORRED by its length,
// COLORLIGRAY, which has 11 characters, at its second L.
bool ParseColorWord(std::string_view word, int32_t& value) {
    if (word.size() != 11) {
        return false;
    }
    static constexpr std::string_view kColor = "COLOR";
    for (size_t i = 0; i < kColor.size(); ++i) {
        // Without the cast, a byte of 0x80 or above could be negative where char is signed, and
        // toupper is undefined for that.
        if (std::toupper(static_cast<unsigned char>(word[i])) != kColor[i]) {
            return false;
        }
    }
    int32_t v = 0;
    for (size_t i = kColor.size(); i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!std::isxdigit(c)) {
            return false;
        }
        // Moves the digits so far up one hexadecimal place and adds the new one: the last two
        // steps of COLOR0000FF give 15, then 15 * 16 + 15 = 255. Six digits stay within 0xFFFFFF,
        // so v cannot overflow.
        v = v * 16 + (std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    value = v;
    return true;
}

int OpcodeArity(int32_t opcode) {
    static const OpcodeArities table;
    // Must come before the subtraction, which would otherwise index outside the array.
    if (opcode < kFirstOpcode || opcode > kLastOpcode) {
        return -1;
    }
    return table.arity[opcode - kFirstOpcode];
}

CharClass ClassOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return CC_LETTER;
    if (c >= 'a' && c <= 'z') return CC_LETTER;
    if (c == '#' || c == '$' || c == '_') return CC_LETTER;
    if (c >= '0' && c <= '9') return CC_DIGIT;
    if (c == '.') return CC_POINT;
    // Takes 0xFF before the next test can claim it, which leaves 0xA1 to 0xFE as lead bytes.
    if (c <= 32 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xFF) return CC_SEPARATOR;
    if (c >= 0xA1) return CC_LEAD;
    // Only ASCII punctuation is left here. The characters of the two-character symbols >=, <=, <>,
    // !=, := and @@ all fall to CC_OTHER, so adding one of them to this list would change how
    // those symbols are cut.
    switch (c) {
        case '(': case ')': case '+': case '-': case '*': case '/': case '&': case '|': case '~':
        case '"': case '{': case '}': case '\'':
            return CC_SINGLE;
        default:
            return CC_OTHER;
    }
}

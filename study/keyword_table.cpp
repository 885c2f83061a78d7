// The keyword and style-word tables and their process-wide index.
#include "study/keyword_table.h"

#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace {

constexpr uint8_t F = TK_FUNCTION;
constexpr uint8_t D = TK_DRAW;
constexpr uint8_t P = TK_OPERATOR;

}  // namespace

const KeywordInfo kKeywordTable[kKeywordCount] = {
    {"STICKLINE", D, 9, 5, 1003},
    {"DRAWTEXT", D, 9, 3, 1004},
    {"DRAWNUMBER", D, 9, 3, 1005},
    {"DRAWICON", D, 9, 3, 1006},
    {"PLOYLINE", D, 9, 2, 1007},
    {"DRAWLINE", D, 9, 5, 1008},
    {"DRAWBAND", D, 9, 4, 1009},
    {"DRAWTRADETEXT", D, 9, 4, 1010},
    {"{", TK_COMMENT, 9, 0, OP_PUNCT},
    {"}", TK_COMMENT, 9, 0, OP_PUNCT},
    {"(", F, 9, 1, OP_PAREN},
    {")", TK_PUNCT, 9, 0, OP_PUNCT},
    {"'", TK_PUNCT, 9, 0, OP_PUNCT},
    {",", TK_PUNCT, 0, 0, OP_PUNCT},
    {";", TK_PUNCT, 0, 0, OP_PUNCT},
    {"~", P, 8, 1, 1011},
    {"NEGATIVE", P, 8, 1, 1017},
    {"*", P, 7, 2, 1012},
    {"/", P, 7, 2, 1013},
    {"+", P, 6, 2, 1014},
    {"-", P, 6, 2, 1015},
    {">", P, 5, 2, 1018},
    {">=", P, 5, 2, 1021},
    {"<", P, 5, 2, 1019},
    {"<=", P, 5, 2, 1020},
    {"=", P, 4, 2, 1022},
    {"<>", P, 4, 2, 1023},
    {"!=", P, 4, 2, 1023},
    {"&", P, 3, 2, 1024},
    {"AND", P, 3, 2, 1024},
    {"|", P, 2, 2, 1025},
    {"OR", P, 2, 2, 1025},
    {":", P, 1, 2, OP_ASSIGN},
    {":=", P, 1, 2, OP_ASSIGN},
    {"@@", P, 0, 1, OP_ARGMARK},
    {"DATE", F, 9, 0, 1026},
    {"TIME", F, 9, 0, 1027},
    {"FROMOPEN", F, 9, 0, 1028},
    {"PERIOD", F, 9, 0, 1029},
    {"OPEN", F, 9, 0, 1030},
    {"O", F, 9, 0, 1030},
    {"HIGH", F, 9, 0, 1031},
    {"H", F, 9, 0, 1031},
    {"LOW", F, 9, 0, 1032},
    {"L", F, 9, 0, 1032},
    {"CLOSE", F, 9, 0, 1033},
    {"C", F, 9, 0, 1033},
    {"VOL", F, 9, 0, 1034},
    {"V", F, 9, 0, 1034},
    {"AMOUNT", F, 9, 0, 1035},
    {"ADVANCE", F, 9, 0, 1036},
    {"DECLINE", F, 9, 0, 1037},
    {"INAMT", F, 9, 0, 1038},
    {"OUTAMT", F, 9, 0, 1039},
    {"DYNAINFO", F, 9, 1, 1040},
    {"CAPITAL", F, 9, 0, 1041},
    {"WINNER", F, 9, 1, 1042},
    {"ZIG", F, 9, 2, 1043},
    {"ZIG_C", F, 9, 2, 1044},
    {"TROUGHBARS", F, 9, 3, 1045},
    {"TROUGHBARS_C", F, 9, 3, 1046},
    {"TROUGH", F, 9, 3, 1047},
    {"TROUGH_C", F, 9, 3, 1048},
    {"PEAKBARS", F, 9, 3, 1049},
    {"PEAKBARS_C", F, 9, 3, 1050},
    {"PEAK", F, 9, 3, 1051},
    {"PEAK_C", F, 9, 3, 1052},
    {"INDEXA", F, 9, 0, 1117},
    {"INDEXADV", F, 9, 0, 1118},
    {"INDEXDEC", F, 9, 0, 1119},
    {"INDEXC", F, 9, 0, 1120},
    {"INDEXH", F, 9, 0, 1121},
    {"INDEXL", F, 9, 0, 1122},
    {"INDEXO", F, 9, 0, 1123},
    {"INDEXV", F, 9, 0, 1124},
    {"DRAWNULL", F, 9, 0, 1053},
    {"BACKSET", F, 9, 2, 1054},
    {"ISLASTBAR", F, 9, 0, 1055},
    {"BARSCOUNT", F, 9, 1, 1056},
    {"CURRBARSCOUNT", F, 9, 0, 1057},
    {"TOTALBARSCOUNT", F, 9, 0, 1058},
    {"BARSLAST", F, 9, 1, 1059},
    {"BARSSINCE", F, 9, 1, 1060},
    {"COUNT", F, 9, 2, 1061},
    {"HHV", F, 9, 2, 1062},
    {"HHVBARS", F, 9, 2, 1063},
    {"LLV", F, 9, 2, 1064},
    {"LLVBARS", F, 9, 2, 1065},
    {"REVERSE", F, 9, 1, 1066},
    {"REF", F, 9, 2, 1067},
    {"REFDATE", F, 9, 2, 1068},
    {"FILTER", F, 9, 2, 1069},
    {"SUMBARS", F, 9, 2, 1070},
    {"MA", F, 9, 2, 1072},
    {"SMA", F, 9, 3, 1071},
    {"DMA", F, 9, 2, 1073},
    {"EMA", F, 9, 2, 1074},
    {"EXPMA", F, 9, 2, 1075},
    {"CROSS", F, 9, 2, 1076},
    {"LONGCROSS", F, 9, 3, 1077},
    {"UPNDAY", F, 9, 2, 1078},
    {"DOWNNDAY", F, 9, 2, 1079},
    {"NDAY", F, 9, 3, 1080},
    {"EXIST", F, 9, 2, 1081},
    {"EVERY", F, 9, 2, 1082},
    {"LAST", F, 9, 3, 1083},
    {"NOT", F, 9, 1, 1011},
    {"IF", F, 9, 3, 1084},
    {"IFF", F, 9, 3, 1084},
    {"IFN", F, 9, 3, 1085},
    {"MAX", F, 9, 2, 1086},
    {"MIN", F, 9, 2, 1087},
    {"SUM", F, 9, 2, 1088},
    {"ABS", F, 9, 1, 1090},
    {"MOD", F, 9, 2, 1089},
    {"LOG", F, 9, 1, 1091},
    {"LN", F, 9, 1, 1092},
    {"POW", F, 9, 2, 1093},
    {"EXP", F, 9, 1, 1094},
    {"SQRT", F, 9, 1, 1095},
    {"SIN", F, 9, 1, 1096},
    {"COS", F, 9, 1, 1097},
    {"TAN", F, 9, 1, 1098},
    {"ASIN", F, 9, 1, 1099},
    {"ACOS", F, 9, 1, 1100},
    {"ATAN", F, 9, 1, 1101},
    {"CEILING", F, 9, 1, 1102},
    {"FLOOR", F, 9, 1, 1103},
    {"INTPART", F, 9, 1, 1104},
    {"BETWEEN", F, 9, 3, 1105},
    {"RGB", F, 9, 3, 1106},
    {"AVEDEV", F, 9, 2, 1107},
    {"XUECH", F, 9, 3, 1114},
    {"TD", F, 9, 2, 1115},
    {"TD2", F, 9, 0, 1116},
    {"STD", F, 9, 2, 1108},
    {"STDP", F, 9, 2, 1109},
    {"VAR", F, 9, 3, 1110},
    {"VARP", F, 9, 2, 1111},
    {"DEVSQ", F, 9, 2, 1112},
    {"SAR", F, 9, 3, 1113},
};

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
    WordIndex index;
    for (int i = 0; i < count; ++i) {
        index.emplace(rows[i].name, &rows[i]);
    }
    return index;
}

const KeywordInfo* Lookup(const WordIndex& index, std::string_view upper) {
    const auto it = index.find(upper);
    return it == index.end() ? nullptr : it->second;
}

struct OpcodeArities {
    std::array<int8_t, kLastOpcode - kFirstOpcode + 1> arity{};
    OpcodeArities() {
        arity.fill(-1);
        for (const KeywordInfo& row : kKeywordTable) {
            if (row.value >= kFirstOpcode && row.value <= kLastOpcode) {
                arity[row.value - kFirstOpcode] = static_cast<int8_t>(row.arity);
            }
        }
    }
};

}  // namespace

const KeywordInfo* FindKeyword(std::string_view upper) {
    // Built once per process; the statics' initialisation is thread-safe.
    static const WordIndex index = MakeIndex(kKeywordTable, kKeywordCount);
    return Lookup(index, upper);
}

const KeywordInfo* FindStyleWord(std::string_view upper) {
    static const WordIndex index = MakeIndex(kStyleWordTable, kStyleWordCount);
    return Lookup(index, upper);
}

bool ParseColorWord(std::string_view word, int32_t& value) {
    if (word.size() != 11) {
        return false;
    }
    static constexpr std::string_view kColor = "COLOR";
    for (size_t i = 0; i < kColor.size(); ++i) {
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
        v = v * 16 + (std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    value = v;
    return true;
}

int OpcodeArity(int32_t opcode) {
    static const OpcodeArities table;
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
    if (c <= 32 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xFF) return CC_SEPARATOR;
    if (c >= 0xA1) return CC_LEAD;
    switch (c) {
        case '(': case ')': case '+': case '-': case '*': case '/': case '&': case '|': case '~':
        case '"': case '{': case '}': case '\'':
            return CC_SINGLE;
        default:
            return CC_OTHER;
    }
}

// The formula compiler: statements are cut from the text, parsed by operator precedence into
// instructions over numbered symbols, and linked into series slots.
#include "study/study_formula_compiler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/sys/codepage.h"

namespace {

struct ErrorRow {
    int32_t code;
    const char* text;
};

// Searched in this order.
constexpr ErrorRow kErrorTable[] = {
    {0, "保留字不能做变量名"},
    {1, "变量名重复定义"},
    {2, "无效的运算符"},
    {3, "无效的标识符"},
    {4, "无效的指标名"},
    {5, "无效的指标引用"},
    {7, "语法错"},
    {8, "参数个数错"},
    {9, "缺少')'"},
    {10, "缺少'('"},
    {11, "括号不配对"},
    {12, "未定义的变量或参数"},
    {6, "表达式不完整"},
    {13, "栈溢出"},
    {14, "表达式太多"},
    {15, "编译器内部错错误"},
    {16, "指标参数表不合法"},
    {17, "连接时地址越界"},
    {18, "注释不可出现在此处"},
    {19, "未定义的函数"},
};

bool IsBlank(unsigned char c) {
    return c >= 1 && c <= 32;
}

// Names are cut to 32 bytes, so the name field needs 33 with the NUL. A text that may be longer
// has to be kept elsewhere, as constantTexts_ does for numbers.
KeywordInfo MakeRow(std::string_view name, uint8_t kind) {
    KeywordInfo row{};
    const size_t n = std::min<size_t>(name.size(), 32);
    std::memcpy(row.name, name.data(), n);
    row.name[n] = '\0';
    row.kind = kind;
    return row;
}

bool IsNumber(std::string_view text) {
    int digits = 0;
    int points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

// Bytes above 0xA0 pass, which lets multi-byte text into names. '@' and '.' do not, so a formula
// cannot define a name that collides with the generated "@@0000" or "@N0". The 32-byte limit means
// MakeRow never cuts a name accepted here.
bool IsValidName(std::string_view text) {
    if (text.empty() || text.size() > 32 || (text[0] >= '0' && text[0] <= '9')) {
        return false;
    }
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0xA0 && !std::isalnum(c) && c != '_' && c != '#') {
            return false;
        }
    }
    return true;
}

const KeywordInfo& Row(std::string_view word) {
    return *FindKeyword(word);
}

// The rows the parser itself brings in, looked up once.
const KeywordInfo& AssignRow() {
    static const KeywordInfo& row = Row(":");
    return row;
}
const KeywordInfo& NegativeRow() {
    static const KeywordInfo& row = Row("NEGATIVE");
    return row;
}
const KeywordInfo& ArgumentMarkRow() {
    static const KeywordInfo& row = Row("@@");
    return row;
}

// "@@" and the number in at least four digits.
std::string TemporaryName(int number) {
    std::string digits = std::to_string(number);
    // 7 gives "@@0007"; from 10000 on the number just grows longer, so the names stay distinct.
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return "@@" + digits;
}

}  // namespace

std::string CompileErrorText(int32_t code) {
    for (const ErrorRow& row : kErrorTable) {
        if (row.code == code) {
            return row.text;
        }
    }
    return {};
}

// NextStatement cuts each statement, ParseStatement turns it into instructions, and Link writes
// the program. Only Link touches `result`, so a failed compile leaves it as it was. text_ views
// the caller's string and must not be read after this call; Listing() needs only the tables.
bool StudyFormulaCompiler::Compile(const std::string& text, const std::vector<std::string>& paramNames,
                                   CompileResult& result, CompileErrorInfo& error) {
    // The text is a C string to its first NUL, as it was stored.
    text_ = std::string_view(text.c_str(), std::strlen(text.c_str()));
    paramNames_ = paramNames;
    result_ = &result;
    error_ = &error;
    Reset();
    if (text_.size() > kMaxFormulaBytes) {
        error = CompileErrorInfo{CE_TOO_LONG, CompileErrorText(CE_TOO_LONG), 0, 0, 0, 0};
        return false;
    }
    try {
        DefineParameters();
        while (textPos_ < text_.size()) {
            if (NextStatement()) {
                ParseStatement();
            }
        }
    } catch (const CompilerException& e) {
        error.code = e.code;
        error.text = CompileErrorText(e.code);
        error.statementLength = static_cast<int32_t>(statement_.size());
        // textPos_ already stands behind the statement, so the start is found by going back. In
        // "A:1; B:C;" the second statement has 4 bytes and textPos_ is 9, so it starts at 5.
        error.statementStart = static_cast<int32_t>(textPos_ - statement_.size());
        error.tokenStart = static_cast<int32_t>(tokenStart_);
        error.tokenLength = static_cast<int32_t>(tokenLength_);
        return false;
    }
    if (instructions_.empty()) {
        error = CompileErrorInfo{CE_INCOMPLETE, CompileErrorText(CE_INCOMPLETE), 0, 0, 0, 0};
        return false;
    }
    Link();
    return true;
}

// A failed compile leaves by exception with depth_ and operands_ in mid-expression, so both must
// be cleared before the object compiles again.
void StudyFormulaCompiler::Reset() {
    statement_ = {};
    textPos_ = statementPos_ = tokenStart_ = tokenLength_ = 0;
    depth_ = 0;
    symbols_.clear();
    constantTexts_.clear();
    symbolIndex_.clear();
    operands_.clear();
    instructions_.clear();
    styles_.clear();
    strings_.clear();
    constantCount_ = outputCount_ = variableCount_ = tempCount_ = 0;
    // Room for a typical study, so that the tables do not grow step by step.
    symbols_.reserve(64);
    symbolIndex_.reserve(64);
    instructions_.reserve(64);
    operands_.reserve(16);
}

void StudyFormulaCompiler::DefineParameters() {
    for (size_t i = 0; i < paramNames_.size(); ++i) {
        // Names are compared in upper case and by their first 32 bytes, so "n1" and "N1" together
        // fail with CE_BAD_PARAMETERS. The index kept in `value` becomes the slot: parameters take
        // the slots from 0 upward in Link.
        const std::string upper = qvp::AsciiUpper(paramNames_[i].substr(0, 32));
        KeywordInfo row = MakeRow(upper, TK_PARAMETER);
        row.value = static_cast<int32_t>(i);
        if (AddSymbol(row, upper) < 0) {
            Fail(CE_BAD_PARAMETERS);
        }
    }
}

// Cuts the next statement from the read position: blanks and leading comments are skipped.
bool StudyFormulaCompiler::NextStatement() {
    for (;;) {
        while (textPos_ < text_.size() && IsBlank(static_cast<unsigned char>(text_[textPos_]))) {
            ++textPos_;
        }
        if (textPos_ >= text_.size()) {
            statement_ = {};
            return false;
        }
        if (text_[textPos_] == '{') {
            // Only comments in front of a statement are dropped here; one without its closing
            // brace takes the rest of the text with it.
            const size_t close = text_.find('}', textPos_ + 1);
            textPos_ = close == std::string_view::npos ? text_.size() : close + 1;
            continue;
        }
        const size_t semi = text_.find(';', textPos_);
        const size_t end = semi == std::string_view::npos ? text_.size() : semi + 1;
        statement_ = text_.substr(textPos_, end - textPos_);
        textPos_ = end;
        statementPos_ = tokenStart_ = tokenLength_ = 0;
        return true;
    }
}

// Reports the token at `pos` without moving statementPos_, so that NextRaw can consume it and
// PeekRawIs can merely look at it.
StudyFormulaCompiler::RawToken StudyFormulaCompiler::ScanToken(size_t pos) const {
    RawToken t;
    const std::string_view s = statement_;
    while (pos < s.size() && IsBlank(static_cast<unsigned char>(s[pos]))) {
        ++pos;
    }
    t.begin = pos;
    if (pos >= s.size()) {
        t.next = pos;
        return t;
    }
    t.end = false;
    const unsigned char first = static_cast<unsigned char>(s[pos]);
    const CharClass cls = ClassOf(first);
    size_t end = pos + 1;
    if (first == '\'') {
        const size_t close = s.find('\'', pos + 1);
        t.unclosed = close == std::string_view::npos;
        end = t.unclosed ? s.size() : close + 1;
    } else if (cls == CC_SEPARATOR || cls == CC_SINGLE) {
        // a token of one byte
    } else {
        if (cls == CC_LEAD && end < s.size()) {
            ++end;  // the second byte of the character, whatever it is
        }
        // The class of the first byte decides what may join: "MA5" stays whole, "5MA" splits into
        // "5" and "MA", and "1.2.3" is one token that IsNumber later refuses. Operator bytes join
        // only each other, which keeps ":=" whole.
        for (; end < s.size(); ++end) {
            const CharClass next = ClassOf(static_cast<unsigned char>(s[end]));
            bool fits = false;
            switch (next) {
                case CC_DIGIT: fits = cls != CC_OTHER; break;
                case CC_POINT: fits = cls == CC_DIGIT; break;
                case CC_LETTER:
                case CC_LEAD: fits = cls == CC_LETTER || cls == CC_LEAD; break;
                case CC_OTHER: fits = cls == CC_OTHER; break;
                default: break;
            }
            if (!fits) {
                break;
            }
        }
    }
    t.length = end - pos;
    t.next = end;
    return t;
}

// The position is recorded before the failure test, so that the error points at the open quote.
// tokenStart_ is where reading began, blanks included, while tokenLength_ counts only the token's
// own bytes. An empty view means the end of the statement.
std::string_view StudyFormulaCompiler::NextRaw() {
    const RawToken t = ScanToken(statementPos_);
    tokenStart_ = statementPos_;
    tokenLength_ = t.length;
    statementPos_ = t.next;
    if (t.unclosed) {
        Fail(CE_SYNTAX);
    }
    return t.end ? std::string_view{} : statement_.substr(t.begin, t.length);
}

bool StudyFormulaCompiler::PeekRawIs(std::string_view text) const {
    const RawToken t = ScanToken(statementPos_);
    return !t.end && statement_.substr(t.begin, t.length) == text;
}

int StudyFormulaCompiler::FindSymbol(const std::string& upper) const {
    const auto it = symbolIndex_.find(upper);
    return it == symbolIndex_.end() ? -1 : it->second;
}

StudyFormulaCompiler::Token StudyFormulaCompiler::NextToken() {
    Token token;
    std::string_view raw = NextRaw();
    if (raw.empty()) {
        return token;  // TK_NONE
    }
    std::string text(raw);
    if (text[0] == '\'') {
        text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
        // A string literal becomes the constant that holds its index: the first one in a formula
        // turns into 0 and shares the symbol of a plain 0. Each reading stores the text anew, so a
        // literal must not be read twice.
        strings_.push_back(text);
        text = std::to_string(strings_.size() - 1);
    }
    const std::string upper = qvp::AsciiUpper(text);
    const int existing = FindSymbol(upper);
    // Symbols go before keywords, except in front of "(": a parameter that shares a function's
    // name still lets the function be called.
    if (existing >= 0 && !PeekRawIs("(")) {
        token.info = symbols_[existing];
        token.symbol = existing;
        return token;
    }
    if (const KeywordInfo* row = FindKeyword(upper)) {
        token.info = *row;
        return token;
    }
    if (IsNumber(text)) {
        // Constants are keyed by their text, so every "1" shares one slot, while "1" and "1.0"
        // have two. `existing` can be set here when a known number stands in front of "(".
        token.symbol = existing >= 0 ? existing : AddSymbol(MakeRow(text, TK_CONSTANT), text);
        if (token.symbol < 0) {
            Fail(CE_INTERNAL);
        }
        token.info = symbols_[token.symbol];
        return token;
    }
    token.info = MakeRow(text, IsValidName(text) ? TK_NAME : TK_INVALID);
    return token;
}

// Returns the position in symbols_, which operands and instructions carry, or -1 for a name
// already there, whatever its case. `value` counts within the symbol's own kind, and Link adds the
// base of that kind. constantTexts_ must grow together with constantCount_, since Link indexes it
// by `value`.
int StudyFormulaCompiler::AddSymbol(const KeywordInfo& row, std::string_view text) {
    std::string upper = qvp::AsciiUpper(std::string(text));
    if (symbolIndex_.count(upper) != 0) {
        return -1;
    }
    KeywordInfo symbol = row;
    switch (row.kind) {
        case TK_CONSTANT:
            symbol.value = constantCount_++;
            constantTexts_.emplace_back(text);
            break;
        case TK_VARIABLE: symbol.value = variableCount_++; break;
        case TK_OUTPUT: symbol.value = outputCount_++; break;
        case TK_PARAMETER: break;
        default: return -1;
    }
    symbols_.push_back(symbol);
    const int position = static_cast<int>(symbols_.size()) - 1;
    symbolIndex_.emplace(std::move(upper), position);
    return position;
}

void StudyFormulaCompiler::ParseStatement() {
    // Temporary names start again from 0, so statements share the same temporaries; a value held
    // in one is not needed once its statement has ended.
    tempCount_ = 0;
    const size_t firstStart = statementPos_;
    const Token first = NextToken();
    KeywordInfo target{};
    std::string targetText;
    const KeywordInfo* assign = &AssignRow();
    switch (first.info.kind) {
        case TK_DRAW:
            ParseCall(first);
            if (!styles_.empty()) {
                ParseStyles(styles_.back());
            }
            return;
        case TK_NAME: {
            const size_t nameStart = tokenStart_;
            const size_t nameLength = tokenLength_;
            const Token next = NextToken();
            const std::string_view op = next.info.name;
            if (next.info.kind == TK_OPERATOR && (op == ":" || op == ":=")) {
                assign = &Row(op);
                targetText = first.info.name;
                target = MakeRow(targetText, op == ":" ? TK_OUTPUT : TK_VARIABLE);
            } else if (next.info.kind == TK_FUNCTION && next.info.value == OP_PAREN) {
                // The "(" has been read by now, so the error position is put back on the name,
                // which is the unknown part.
                tokenStart_ = nameStart;
                tokenLength_ = nameLength;
                Fail(CE_UNDEFINED_FUNCTION);
            } else {
                Fail(CE_INCOMPLETE);
            }
            break;
        }
        // An expression without a name that starts with a function word or "(" becomes an output
        // called "@N" plus its column number. The read position goes back so that ParseExpression
        // sees the expression from its first token, and `assign` stays ":".
        case TK_FUNCTION: {
            char name[32];
            std::snprintf(name, sizeof name, "@N%d", outputCount_);
            targetText = name;
            target = MakeRow(targetText, TK_OUTPUT);
            statementPos_ = firstStart;
            break;
        }
        case TK_VARIABLE: Fail(CE_VARIABLE_FIRST);
        case TK_COMMENT: Fail(CE_COMMENT_HERE);
        default: Fail(CE_INCOMPLETE);
    }
    // The target is entered before its expression is parsed, so its column or variable number is
    // taken first and its name is already known inside the expression.
    const int symbol = AddSymbol(target, targetText);
    if (symbol < 0) {
        Fail(CE_INTERNAL);
    }
    const bool isOutput = target.kind == TK_OUTPUT;
    if (isOutput) {
        OutputStyle style;
        style.name = symbols_[symbol].name;
        style.column = symbols_[symbol].value;
        styles_.push_back(std::move(style));
    }
    // ParseExpression hands back the token that stopped it. A "," is accepted only after an
    // output, where style words follow; a ")" here has no partner.
    const Token end = ParseExpression(*assign, true, symbol).second;
    const std::string_view word = end.info.name;
    if (end.info.kind == TK_NONE || (end.info.kind == TK_PUNCT && word == ";")) {
        return;
    }
    if (end.info.kind == TK_PUNCT && word == "," && isOutput) {
        ParseStyles(styles_.back());
        return;
    }
    if (end.info.kind == TK_PUNCT && word == ")") {
        Fail(CE_MISSING_OPEN);
    }
    Fail(CE_SYNTAX);
}

// A unary operator has only a right operand; a binary one fills left, then right. One operand too
// many, as in "A B", is a syntax error.
void StudyFormulaCompiler::PlaceOperand(const KeywordInfo* op, int& left, int& right, int operand) const {
    if (op != nullptr && op->arity == 1) {
        if (right >= 0) {
            Fail(CE_SYNTAX);
        }
        right = operand;
    } else if (left < 0) {
        left = operand;
    } else if (op != nullptr && op->arity == 2 && right < 0) {
        right = operand;
    } else {
        Fail(CE_SYNTAX);
    }
}

// Operator precedence by recursion: an operator that binds tighter than the pending one takes
// the right operand into a nested expression; equal precedence groups from the left.
std::pair<int, StudyFormulaCompiler::Token> StudyFormulaCompiler::ParseExpression(KeywordInfo opRow, bool hasOp,
                                                                                    int operand) {
    // Counts this level only for unary operators and gives it back on return as well as on Fail.
    // The argument mark is left out because ParseCall has already counted that level.
    struct DepthGuard {
        int& depth;
        bool counted;
        ~DepthGuard() {
            if (counted) {
                --depth;
            }
        }
    } guard{depth_, hasOp && opRow.arity == 1 && opRow.value != OP_ARGMARK};
    if (guard.counted && ++depth_ > kMaxFormulaNesting) {
        Fail(CE_TOO_DEEP);
    }
    const KeywordInfo* op = hasOp ? &opRow : nullptr;
    int left = -1;
    int right = -1;
    (op != nullptr && op->arity == 1 ? right : left) = operand;
    for (;;) {
        const Token token = NextToken();
        switch (token.info.kind) {
            case TK_NONE:
            case TK_PUNCT: {
                // The expression ends, so the pending operator is applied. A missing operand of a
                // binary operator fails in Apply; an empty argument comes back from it as -1 and
                // fails below.
                int result = left;
                if (op == nullptr) {
                    if (left < 0) {
                        Fail(CE_SYNTAX);
                    }
                } else {
                    result = Apply(*op, left, right);
                }
                if (result < 0) {
                    Fail(CE_SYNTAX);
                }
                return {result, token};
            }
            case TK_NAME:
                Fail(CE_UNDEFINED_NAME);
            case TK_FUNCTION: {
                const int result = ParseCall(token);
                if (result < 0) {
                    Fail(CE_SYNTAX);
                }
                PlaceOperand(op, left, right, result);
                break;
            }
            case TK_CONSTANT:
            case TK_PARAMETER:
            case TK_VARIABLE:
            case TK_OUTPUT:
                PlaceOperand(op, left, right, token.symbol);
                break;
            case TK_OPERATOR: {
                const std::string_view word = token.info.name;
                if (op == nullptr) {
                    if (token.info.arity == 2 && left < 0) {
                        if (word == "-") {
                            opRow = NegativeRow();
                        } else if (word == "+") {
                            break;
                        } else {
                            Fail(CE_SYNTAX);
                        }
                    } else {
                        opRow = token.info;
                    }
                    op = &opRow;
                    if (op->arity == 1 && op->value != OP_ARGMARK) {
                        // A sign met here nests like one given by the caller.
                        if (!guard.counted) {
                            guard.counted = true;
                            if (++depth_ > kMaxFormulaNesting) {
                                Fail(CE_TOO_DEEP);
                            }
                        }
                    }
                    break;
                }
                Token next = token;
                // Without a right operand, the operator stands where a value should: "-" becomes
                // NEGATIVE, "+" is dropped and any other binary operator fails. Once the operand
                // is there, a unary operator cannot follow it.
                if (right < 0) {
                    if (next.info.arity == 2) {
                        if (word == "-") {
                            next.info = NegativeRow();
                        } else if (word == "+") {
                            break;
                        } else {
                            Fail(CE_SYNTAX);
                        }
                    }
                } else if (next.info.arity == 1) {
                    Fail(CE_SYNTAX);
                }
                // For "A+B*C", with "*" binding tighter, B goes to a nested call that returns B*C
                // and the token after it. For "A-B-C" the second "-" does not bind tighter, so A-B
                // is applied and the "-" goes back to the caller, whose loop opens a new
                // expression with A-B on its left.
                while (next.info.kind == TK_OPERATOR && next.info.precedence > op->precedence) {
                    auto [value, terminator] = ParseExpression(next.info, true, right);
                    right = value;
                    next = terminator;
                }
                return {Apply(*op, left, right), next};
            }
            case TK_COMMENT:
                Fail(CE_COMMENT_HERE);
            default:
                Fail(CE_INCOMPLETE);
        }
    }
}

int StudyFormulaCompiler::ParseCall(const Token& word) {
    const KeywordInfo& row = word.info;
    const bool paren = row.value == OP_PAREN;
    // For a plain bracket the "(" is already consumed. A word without arguments may be written
    // with or without "()", while one with arguments must have its bracket.
    if (!paren) {
        if (PeekRawIs("(")) {
            NextRaw();
            if (row.arity == 0 && NextRaw() != ")") {
                Fail(CE_ARGUMENT_COUNT);
            }
        } else if (row.arity >= 1) {
            Fail(CE_MISSING_OPEN);
        }
    }
    if (row.arity >= 1) {
        if (++depth_ > kMaxFormulaNesting) {
            Fail(CE_TOO_DEEP);
        }
        int count = 0;
        for (;;) {
            // Each argument is parsed under the argument mark, a pending operator that emits
            // nothing and just hands its operand through; the argument ends at "," or ")".
            const auto [argument, terminator] = ParseExpression(ArgumentMarkRow(), true, -1);
            if (terminator.info.kind == TK_NONE) {
                Fail(CE_MISSING_CLOSE);
            }
            if (argument < 0) {
                Fail(CE_SYNTAX);
            }
            // operands_ is one stack for all nesting levels. In F(A,G(B,C)), A waits below B and
            // C; G takes just its two, and its result goes on top of A, ready for F. The count
            // must therefore equal the arity before Emit pops anything.
            operands_.push_back(argument);
            ++count;
            const std::string_view end = terminator.info.name;
            if (terminator.info.kind == TK_PUNCT && end == ")") {
                break;
            }
            if (!(terminator.info.kind == TK_PUNCT && end == ",")) {
                Fail(CE_SYNTAX);
            }
        }
        --depth_;
        if (count != row.arity) {
            Fail(CE_ARGUMENT_COUNT);
        }
    }
    // Brackets emit no instruction: the inner value goes back to the caller as it is.
    if (paren) {
        const int inner = operands_.back();
        operands_.pop_back();
        return inner;
    }
    return Emit(row, -1);
}

int StudyFormulaCompiler::Apply(const KeywordInfo& op, int left, int right) {
    if (op.value == OP_ARGMARK) {
        return right;
    }
    int count = 0;
    for (const int operand : {left, right}) {
        if (operand >= 0) {
            operands_.push_back(operand);
            ++count;
        }
    }
    if (count != op.arity) {
        Fail(CE_SYNTAX);
    }
    // An assignment names its own destination: "A:B" becomes an instruction with the arguments A
    // and B and the result A. Other operators get a temporary from Emit.
    return Emit(op, op.value == OP_ASSIGN ? left : -1);
}

int StudyFormulaCompiler::Emit(const KeywordInfo& op, int dest) {
    if (op.kind != TK_FUNCTION && op.kind != TK_OPERATOR && op.kind != TK_DRAW) {
        Fail(CE_INTERNAL);
    }
    if (op.kind == TK_DRAW && dest >= 0) {
        Fail(CE_SYNTAX);
    }
    if (operands_.size() < op.arity) {
        Fail(CE_INTERNAL);
    }
    Instruction instruction{op, op.value, {-1, -1, -1, -1, -1}, -1};
    for (int k = op.arity - 1; k >= 0; --k) {
        instruction.args[k] = operands_.back();
        operands_.pop_back();
    }
    char name[64];
    if (op.kind == TK_DRAW) {
        // Each argument gets its own output. A two-argument word X met when 3 outputs exist
        // creates "@X.0.3" and "@X.1.4": outputCount_ rises with each AddSymbol, so the columns
        // are consecutive, as `column` and `count` of the style require.
        for (int k = 0; k < op.arity; ++k) {
            std::snprintf(name, sizeof name, "@%s.%d.%d", op.name, k, outputCount_);
            const int output = AddSymbol(MakeRow(name, TK_OUTPUT), name);
            if (output < 0) {
                Fail(CE_INTERNAL);
            }
            if (k == 0) {
                dest = output;
            }
        }
        static constexpr struct {
            int32_t opcode;
            int32_t drawType;
        } kDrawTypes[] = {{1003, 11}, {1004, 15}, {1005, 16}, {1006, 17},
                          {1007, 20}, {1008, 21}, {1009, 22}, {1010, 24}};
        OutputStyle style;
        style.name = symbols_[dest].name;
        style.column = symbols_[dest].value;
        style.count = op.arity;
        for (const auto& d : kDrawTypes) {
            if (d.opcode == op.value) {
                style.drawType = d.drawType;
            }
        }
        styles_.push_back(std::move(style));
    } else if (dest < 0) {
        // A number is not used twice within one statement, so a temporary still waiting on the
        // stack is not overwritten. A later statement finds the same name and reuses its slot.
        const std::string temporary = TemporaryName(tempCount_++);
        dest = FindSymbol(temporary);
        if (dest < 0) {
            dest = AddSymbol(MakeRow(temporary, TK_VARIABLE), temporary);
        }
    }
    // A zigzag word whose price argument is a constant reads the price field it names.
    switch (op.value) {
        // The variant is the next opcode up, so 1043 becomes 1044. A negative number does not
        // qualify, because NEGATIVE leaves its result in a temporary. The listing still prints the
        // name from the keyword row.
        case 1043: case 1045: case 1047: case 1049: case 1051:
            if (symbols_[instruction.args[0]].kind == TK_CONSTANT) {
                ++instruction.opcode;
            }
            break;
        default:
            break;
    }
    instruction.dest = dest;
    instructions_.push_back(instruction);
    return dest;
}

void StudyFormulaCompiler::ParseStyles(OutputStyle& style) {
    for (;;) {
        // Raw tokens are read because style words are not symbols and must not enter the tables.
        // Commas are skipped wherever they stand.
        const std::string_view raw = NextRaw();
        if (raw.empty() || raw == ";") {
            return;
        }
        if (raw == ",") {
            continue;
        }
        const std::string upper = qvp::AsciiUpper(std::string(raw));
        const KeywordInfo* row = FindStyleWord(upper);
        int32_t colour = 0;
        if (row == nullptr) {
            if (!ParseColorWord(upper, colour)) {
                Fail(CE_UNDEFINED_NAME);
            }
            style.colors.push_back(colour);
            continue;
        }
        switch (row->kind) {
            case TK_COLOR: style.colors.push_back(row->value); break;
            // With draw type 21 the word sets the line style and the draw type stays; otherwise it
            // replaces the draw type. Colours pile up, while for thickness the last word counts.
            case TK_STYLE:
                (style.drawType == 21 ? style.lineStyle : style.drawType) = row->value;
                break;
            case TK_THICK: style.thickness = row->value; break;
            default: Fail(CE_INTERNAL);
        }
    }
}

// Slots are fixed only now, because the base of each block depends on the final size of the blocks
// before it. With 2 parameters, 3 constants and 1 output, constants start at 2, outputs at 5, and
// variables and temporaries at 6.
void StudyFormulaCompiler::Link() {
    const int p = static_cast<int>(paramNames_.size());
    const int c = constantCount_;
    const int o = outputCount_;
    CompileResult& r = *result_;
    r = CompileResult{};
    r.slotCount = p + c + o + variableCount_;
    r.outputCount = o;
    r.outputs = styles_;
    r.paramNames = paramNames_;
    r.strings = strings_;
    r.constants.assign(static_cast<size_t>(c), 0.0);
    std::vector<int32_t> slots(symbols_.size(), -1);
    for (size_t i = 0; i < symbols_.size(); ++i) {
        const KeywordInfo& s = symbols_[i];
        switch (s.kind) {
            case TK_PARAMETER: slots[i] = s.value; break;
            case TK_CONSTANT: {
                slots[i] = p + s.value;
                const std::string& text = constantTexts_[static_cast<size_t>(s.value)];
                double value = 0;
                // constantTexts_ holds the full text, whereas the symbol's name is cut at 32
                // bytes. from_chars ignores the locale, so "." is the decimal sign everywhere.
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (ec == std::errc::result_out_of_range) {
                    // Too many digits for a double: a whole part above 0 is infinite, else it is 0.
                    const std::string whole = text.substr(0, text.find('.'));
                    value = whole.find_first_not_of('0') == std::string::npos ? 0.0 : HUGE_VAL;
                }
                r.constants[static_cast<size_t>(s.value)] = value;
                break;
            }
            case TK_OUTPUT: slots[i] = p + c + s.value; break;
            case TK_VARIABLE: slots[i] = p + c + o + s.value; break;
            default: break;
        }
    }
    r.instructions.reserve(instructions_.size());
    for (const Instruction& in : instructions_) {
        CompileInstruction out;
        out.opcode = in.opcode;
        for (int k = 0; k < in.op.arity; ++k) {
            out.args[k] = slots[static_cast<size_t>(in.args[k])];
        }
        out.output = slots[static_cast<size_t>(in.dest)];
        r.instructions.push_back(out);
    }
}

// Meant for use after a successful Compile. It prints symbol names, not slots, so a temporary
// shows as "@@0000" and a constant as it was written, up to 32 bytes.
std::string StudyFormulaCompiler::Listing() const {
    std::string text = "Sn\tOut\tFun\tPara1\tPara2\tPara3\tPara4\tPara5\r\n";
    text.append(68, '-');
    text += "\r\n";
    char line[128];
    for (size_t i = 0; i < instructions_.size(); ++i) {
        const Instruction& in = instructions_[i];
        std::snprintf(line, sizeof line, "%d\t%s\t%s", static_cast<int>(i), symbols_[in.dest].name, in.op.name);
        text += line;
        for (int k = 0; k < in.op.arity; ++k) {
            text += '\t';
            text += symbols_[in.args[k]].name;
        }
        text += "\r\n";
    }
    return text;
}

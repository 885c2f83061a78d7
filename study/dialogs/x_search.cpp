// The formula colouring scan. A double-byte character is one unit that is neither letter nor
// digit, so its trail byte never starts or extends a word, and it counts as one position.
#include "study/dialogs/x_search.h"

#include "study/keyword_table.h"

namespace {

enum class ScanState { kNone, kWord, kNumber, kComment };

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The byte after the character at `at`, as the box steps: a lead byte 0x81..0xFE with a byte
// after it makes a pair. Inline: the scans call it for every byte of the formula.
inline size_t NextChar(const std::string& text, size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    return at + (b >= 0x81 && b <= 0xFE && at + 1 < text.size() ? 2 : 1);
}

size_t ByteOfPosition(const std::string& text, long pos) {
    size_t at = 0;
    for (long i = 0; i < pos && at < text.size(); ++i)
        at = NextChar(text, at);
    return at;
}

// Feeds units one by one and reports each run it closes.
class Scanner {
public:
    using Apply = std::function<void(const XSearchRun&)>;
    Scanner(const std::map<std::string, uint32_t>& keywords, const Apply* apply) : m_keywords(keywords), m_apply(apply) {}

    // `unit` is one character: a single byte, or 0 for a double-byte one.
    void Feed(char unit, long pos) {
        const char c = UpperAscii(unit);
        switch (m_state) {
            case ScanState::kWord:
                if (IsLetter(c) || IsDigit(c) || c == '{' || c == '}') {
                    m_word.push_back(c);
                    return;
                }
                Close(pos);
                break;
            case ScanState::kNumber:
                if (IsDigit(c) || c == '{' || c == '}')
                    return;
                if (IsLetter(c)) {
                    m_state = ScanState::kNone;  // ends without colour
                    break;
                }
                Close(pos);
                break;
            case ScanState::kComment:
                if (c == '}') {
                    Report(m_begin, pos + 1, kXSearchCommentColour);
                    m_state = ScanState::kNone;
                }
                return;
            case ScanState::kNone:
                break;
        }
        Start(c, pos);
    }

    void Close(long pos) {
        if (m_state == ScanState::kWord) {
            auto it = m_keywords.find(m_word);
            if (it != m_keywords.end())
                Report(m_begin, pos, it->second);
        } else if (m_state == ScanState::kNumber) {
            Report(m_begin, pos, kXSearchNumberColour);
        } else if (m_state == ScanState::kComment) {
            Report(m_begin, pos, kXSearchCommentColour);
        }
        m_state = ScanState::kNone;
    }

    ScanState State() const { return m_state; }
    long Begin() const { return m_begin; }

private:
    void Start(char c, long pos) {
        m_begin = pos;
        if (IsLetter(c)) {
            m_state = ScanState::kWord;
            m_word.assign(1, c);
        } else if (IsDigit(c)) {
            m_state = ScanState::kNumber;
        } else if (c == '{') {
            m_state = ScanState::kComment;
        }
    }

    void Report(long start, long end, uint32_t colour) {
        if (m_apply && end > start)
            (*m_apply)(XSearchRun{start, end, colour});
    }

    const std::map<std::string, uint32_t>& m_keywords;
    const Apply* m_apply;
    ScanState m_state = ScanState::kNone;
    long m_begin = 0;
    std::string m_word;
};

// Feeds [from, to) bytes to the scanner; `pos` is the position of byte `from` and comes back as
// the position of `to`. A character cut by `to` is fed whole.
size_t FeedBytes(Scanner& scanner, const std::string& text, size_t from, size_t to, long& pos) {
    size_t at = from;
    while (at < to && at < text.size()) {
        const size_t next = NextChar(text, at);
        scanner.Feed(next - at == 1 ? text[at] : '\0', pos);
        at = next;
        ++pos;
    }
    return at;
}

// The bytes of `text` as units with their positions, stopping once the scanner left a comment.
size_t FeedToCommentEnd(Scanner& scanner, const std::string& text, size_t at, long& pos) {
    while (at < text.size() && scanner.State() == ScanState::kComment) {
        const size_t next = NextChar(text, at);
        scanner.Feed(next - at == 1 ? text[at] : '\0', pos);
        at = next;
        ++pos;
    }
    return at;
}

}  // namespace

CXSearch::~CXSearch() = default;

void CXSearch::LoadKeywords() {
    m_keywords["AND"] = kXSearchKeywordColour;
    m_keywords["OR"] = kXSearchKeywordColour;
    for (const KeywordInfo& row : kKeywordTable) {
        if (row.kind == TK_FUNCTION || row.kind == TK_DRAW)
            m_keywords[row.name] = kXSearchKeywordColour;
    }
}

long CXSearch::Positions(const std::string& text) {
    long n = 0;
    for (size_t at = 0; at < text.size(); at = NextChar(text, at))
        ++n;
    return n;
}

void CXSearch::Colour(const std::string& text, long from, long to,
                      const std::function<void(const XSearchRun&)>& apply) {
    if (from < 0)
        from = 0;
    const size_t a = ByteOfPosition(text, from);
    const size_t b = to < 0 ? text.size() : ByteOfPosition(text, to);
    m_busy = true;
    Scanner scanner(m_keywords, &apply);
    long pos = from;
    FeedBytes(scanner, text, a, b, pos);
    scanner.Close(pos);
    m_busy = false;
}

std::vector<XSearchRun> CXSearch::Colour(const std::string& text, long from, long to) {
    std::vector<XSearchRun> runs;
    Colour(text, from, to, [&runs](const XSearchRun& run) { runs.push_back(run); });
    return runs;
}

void CXSearch::ChangeRange(const std::string& text, long caret, long& from, long& to) const {
    const size_t caretByte = ByteOfPosition(text, caret < 0 ? 0 : caret);
    // Character by character: outside GBK a ";" or line feed can be the second byte of a pair.
    size_t lineStart = 0;
    for (size_t at = 0; at < caretByte;) {
        const size_t next = NextChar(text, at);
        if (next - at == 1 && text[at] == '\n')
            lineStart = next;
        at = next;
    }
    size_t statementEnd = caretByte;
    while (statementEnd < text.size()) {
        const size_t next = NextChar(text, statementEnd);
        if (next - statementEnd == 1 && (text[statementEnd] == ';' || text[statementEnd] == '\n'))
            break;
        statementEnd = next;
    }

    Scanner scanner(m_keywords, nullptr);
    long pos = 0;
    FeedBytes(scanner, text, 0, lineStart, pos);
    from = scanner.State() == ScanState::kComment ? scanner.Begin() : pos;
    FeedBytes(scanner, text, lineStart, statementEnd, pos);
    FeedToCommentEnd(scanner, text, statementEnd, pos);
    to = pos;
}

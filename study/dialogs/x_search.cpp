// The formula colouring scan. A double-byte character is one unit that is neither letter nor
// digit, so its trail byte never starts or extends a word, and it counts as one position.
#include "study/dialogs/x_search.h"

#include <algorithm>
#include <array>
#include <cstring>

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
                    if (m_apply)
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
        if (!m_apply) {
            // Only following the state: no run to report, so no word to look up.
        } else if (m_state == ScanState::kWord) {
            if (const uint32_t* colour = KeywordColour())
                Report(m_begin, pos, *colour);
        } else if (m_state == ScanState::kNumber) {
            Report(m_begin, pos, kXSearchNumberColour);
        } else if (m_state == ScanState::kComment) {
            Report(m_begin, pos, kXSearchCommentColour);
        }
        m_state = ScanState::kNone;
    }

    ScanState State() const { return m_state; }
    long Begin() const { return m_begin; }

    // Continues in a comment opened at `begin`, as a line start inside one is left.
    void ResumeComment(long begin) {
        m_state = ScanState::kComment;
        m_begin = begin;
    }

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

    // The colour of the word just read, null when it is no keyword. A formula uses few names
    // many times, so the last few answers are kept for the scan.
    const uint32_t* KeywordColour() {
        for (size_t i = 0; i < m_recentCount; ++i) {
            if (m_recent[i].word == m_word)
                return m_recent[i].colour;
        }
        auto it = m_keywords.find(m_word);
        const uint32_t* colour = it == m_keywords.end() ? nullptr : &it->second;
        m_recent[m_recentNext] = {m_word, colour};
        m_recentNext = (m_recentNext + 1) % kRecent;
        m_recentCount = std::min(m_recentCount + 1, kRecent);
        return colour;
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
    struct Answer {
        std::string word;
        const uint32_t* colour = nullptr;
    };
    static constexpr size_t kRecent = 8;
    std::array<Answer, kRecent> m_recent;
    size_t m_recentCount = 0;
    size_t m_recentNext = 0;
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

size_t CXSearch::SameBytes(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    size_t same = 0;
    // Wide steps first: most calls compare a long text with itself or with one changed near its end.
    for (const size_t block : {size_t{4096}, size_t{512}, size_t{64}}) {
        while (same + block <= common && std::memcmp(a.data() + same, b.data() + same, block) == 0)
            same += block;
    }
    while (same < common && a[same] == b[same])
        ++same;
    return same;
}

void CXSearch::Follow(const std::string& text) const {
    const size_t same = SameBytes(text, m_seen);
    if (same == text.size() && same == m_seen.size())
        return;
    // A line starting at or before the first changed byte saw only unchanged bytes before it.
    while (m_lines.size() > 1 && m_lines.back().byte > same)
        m_lines.pop_back();
    m_allLines = false;
    m_seen.replace(same, std::string::npos, text, same, std::string::npos);
}

bool CXSearch::ReadLine(const std::string& text) const {
    if (m_allLines)
        return false;
    const LineStart line = m_lines.back();
    Scanner scanner(m_keywords, nullptr);
    if (line.inComment)
        scanner.ResumeComment(line.commentBegin);
    long pos = line.pos;
    for (size_t at = line.byte; at < text.size(); ++pos) {
        const size_t next = NextChar(text, at);
        const bool single = next - at == 1;
        scanner.Feed(single ? text[at] : '\0', pos);
        if (single && text[at] == '\n') {
            const bool inComment = scanner.State() == ScanState::kComment;
            m_lines.push_back({next, pos + 1, inComment, inComment ? scanner.Begin() : 0});
            return true;
        }
        at = next;
    }
    m_allLines = true;
    return false;
}

size_t CXSearch::ByteOf(const std::string& text, long pos, LineStart& line) const {
    while (m_lines.back().pos <= pos && ReadLine(text)) {
    }
    auto after = std::upper_bound(m_lines.begin(), m_lines.end(), pos,
                                  [](long p, const LineStart& l) { return p < l.pos; });
    line = *std::prev(after);
    size_t at = line.byte;
    for (long i = line.pos; i < pos && at < text.size(); ++i)
        at = NextChar(text, at);
    return at;
}

long CXSearch::PositionOf(const std::string& text, size_t byte) const {
    Follow(text);
    while (m_lines.back().byte <= byte && ReadLine(text)) {
    }
    auto after = std::upper_bound(m_lines.begin(), m_lines.end(), byte,
                                  [](size_t b, const LineStart& l) { return b < l.byte; });
    const LineStart& line = *std::prev(after);
    long pos = line.pos;
    for (size_t at = line.byte; at < text.size(); ++pos) {
        const size_t next = NextChar(text, at);
        if (next > byte)
            break;
        at = next;
    }
    return pos;
}

void CXSearch::Colour(const std::string& text, long from, long to,
                      const std::function<void(const XSearchRun&)>& apply) {
    if (from < 0)
        from = 0;
    Follow(text);
    LineStart line;
    const size_t a = ByteOf(text, from, line);
    size_t b = to < 0 ? text.size() : a;
    for (long i = from; i < to && b < text.size(); ++i)
        b = NextChar(text, b);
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
    Follow(text);
    LineStart line;
    const size_t caretByte = ByteOf(text, caret < 0 ? 0 : caret, line);
    // Character by character: outside GBK a ";" or line feed can be the second byte of a pair.
    size_t statementEnd = caretByte;
    while (statementEnd < text.size()) {
        const size_t next = NextChar(text, statementEnd);
        if (next - statementEnd == 1 && (text[statementEnd] == ';' || text[statementEnd] == '\n'))
            break;
        statementEnd = next;
    }

    Scanner scanner(m_keywords, nullptr);
    if (line.inComment)
        scanner.ResumeComment(line.commentBegin);
    from = line.inComment ? line.commentBegin : line.pos;
    long pos = line.pos;
    FeedBytes(scanner, text, line.byte, statementEnd, pos);
    FeedToCommentEnd(scanner, text, statementEnd, pos);
    to = pos;
}

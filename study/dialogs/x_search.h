// CXSearch: colours the study editor's formula text (keywords, numbers, comments) as runs of the
// formula box's positions. Knows no window: the editor applies the runs. UI thread; one object
// per box, as it remembers the last text it saw.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "study/calc_export.h"

inline constexpr uint32_t kXSearchKeywordColour = 0x007D00;  // red 0, green 125, blue 0
inline constexpr uint32_t kXSearchNumberColour = 0x00007D;   // red 125
inline constexpr uint32_t kXSearchCommentColour = 0x808080;

// One coloured stretch of the formula box: positions count characters as the box does (a
// double-byte GBK character is one, so is each CR and LF); colour is 0x00BBGGRR.
struct XSearchRun {
    long start = 0;
    long end = 0;
    uint32_t colour = 0;

    bool operator==(const XSearchRun&) const = default;
};

class QV_CALC_API CXSearch {
public:
    CXSearch() = default;
    virtual ~CXSearch();

    // "AND", "OR" and the keyword table's functions and drawing words, all in the keyword colour.
    void LoadKeywords();

    // Scans [from, to) of `text` (the box's text, GBK) and hands each coloured run to `apply`,
    // in order. Busy while it runs.
    void Colour(const std::string& text, long from, long to, const std::function<void(const XSearchRun&)>& apply);
    std::vector<XSearchRun> Colour(const std::string& text, long from, long to);

    // The range to recolour after a change that left the caret at `caret`: from the start of its
    // line to the end of its statement, widened to the whole of a comment it starts or ends in.
    void ChangeRange(const std::string& text, long caret, long& from, long& to) const;

    // The position of the character holding byte `byte` of `text`; past the end, the number of
    // characters.
    long PositionOf(const std::string& text, size_t byte) const;

    bool IsBusy() const { return m_busy; }
    // The length of the start that `a` and `b` share, in bytes.
    static size_t SameBytes(const std::string& a, const std::string& b);
    // The number of characters of `text` as the box counts them.
    static long Positions(const std::string& text);

    std::map<std::string, uint32_t> m_keywords;  // upper-case word -> colour

private:
    // Where a line starts and whether a comment is open there (and from which position). The
    // state at a line start depends only on the bytes before it, so a change keeps every line
    // up to the first changed byte and a key typed at the end rescans only its own line.
    struct LineStart {
        size_t byte = 0;
        long pos = 0;
        bool inComment = false;
        long commentBegin = 0;
    };

    // Drops the lines that `text` no longer shares with the text seen last.
    void Follow(const std::string& text) const;
    // The byte of position `pos` (the text's end where it runs past), found from the nearest
    // known line before it; `line` comes back as that line.
    size_t ByteOf(const std::string& text, long pos, LineStart& line) const;
    // Reads the line after the last known one; false at the text's end.
    bool ReadLine(const std::string& text) const;

    bool m_busy = false;
    // A cache over the text passed in, hence mutable in the const queries.
    mutable std::string m_seen;                      // the text the lines were read from
    mutable std::vector<LineStart> m_lines{LineStart{}};  // in order; [0] is the text's start
    mutable bool m_allLines = false;                 // m_lines holds every line of m_seen
};

// The rich edit control: formatted text, layout in wrapped lines, keys, clipboard, notices and
// streaming of plain and rich text.
#include "platform/controls/rich_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/text_cut.h"

namespace qvp::rich {

namespace {

// Equality compares all four members, colour included, even when CFE_AUTOCOLOR makes the colour
// irrelevant. FormatIndex relies on it to give equal formats one index.
struct RunFormat {
    DWORD effects = CFE_AUTOCOLOR;
    COLORREF color = 0;
    LONG height = 180;  // twips: 9 points
    std::string face;
    bool operator==(const RunFormat& o) const {
        return effects == o.effects && color == o.color && height == o.height && face == o.face;
    }
};

// LayOut turns `rule` into a factor of (2 + rule) / 2 on the line height, so 0, 1 and 2 give 1,
// 1.5 and 2 times. EM_SETPARAFORMAT refuses larger rules and keeps `after` from going negative.
struct ParaSpacing {
    BYTE rule = 0;   // 0 single, 1 one and a half lines, 2 double
    LONG after = 0;  // twips
};

// One of these belongs to each window: WM_NCCREATE allocates it, the window's extra bytes hold the
// pointer, and WM_NCDESTROY deletes it. Positions the caller sees are in characters, while `text`,
// `fmt` and the laid-out pieces work in bytes; ByteOf and CharsBefore convert between the two.
struct RichState {
    std::string text;               // GBK; "\r\n", "\r" or "\n" end paragraphs
    // Must stay exactly as long as `text`, so every insertion or removal in one is mirrored in the
    // other. Values are indexes into `formats`.
    std::vector<uint16_t> fmt;      // a format per byte
    // Entries are added but not removed, because `fmt` refers to them by position.
    std::vector<RunFormat> formats;  // [0] is the default
    std::vector<WORD> align;         // per paragraph
    std::vector<WORD> numbering;     // per paragraph; a new paragraph takes the one it split from
    std::vector<ParaSpacing> spacing;  // likewise
    // sel_min is never above sel_max; when they are equal they are the caret.
    LONG sel_min = 0, sel_max = 0;   // characters
    RunFormat typing;                // what typed text takes
    DWORD event_mask = 0;
    COLORREF back = 0;
    bool system_back = true;
    size_t limit = 32767;
    int pending_lead = -1;  // the first byte of a double-byte character being typed
    // A character position with its byte offset, and the character count, kept between calls so
    // that work near the last position does not walk the text from its start; reset on change.
    LONG memo_chars = 0;
    // Belongs to memo_chars: both describe the same place and must be changed together.
    size_t memo_byte = 0;
    LONG count = -1;
    // marks[k] is the byte of character k * kMarkStride, as far as walks have reached. A change
    // keeps the marks before it, so a position behind the memo is found from a nearby mark
    // rather than from the text's start.
    std::vector<size_t> marks{0};
    // The laid-out line at the top of the window.
    int first_line = 0;
    // Measured characters by format index and character code, so that laying out a long text
    // measures each distinct character once; formats other than [0] never change in place.
    std::unordered_map<uint32_t, SIZE> extents;
};

// Once the marks have been laid down, reaching a position takes fewer than 256 steps from the mark
// before it, at the cost of one stored offset per 256 characters.
constexpr LONG kMarkStride = 256;

// The text changed from byte `from` on. A mark before that byte saw only unchanged bytes, and the
// character ending there is whole (a lead byte without its pair is only possible at the end).
void TextChanged(RichState& s, size_t from) {
    // Resetting the memo to the start is valid for whatever the new text holds. This must run
    // after each edit of `text` and before the next position lookup, or lookups would use offsets
    // into the old text.
    s.memo_chars = 0;
    s.memo_byte = 0;
    s.count = -1;
    // With marks {0, 256, 512} and a change from byte 300, only 512 goes. A mark equal to `from`
    // goes as well, since bytes added there could pair with a lone lead byte before it. The first
    // mark, 0, is kept at all times because the lookups need at least one.
    while (s.marks.size() > 1 && s.marks.back() >= from)
        s.marks.pop_back();
}

// Gives null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it; the
// window procedure then falls back to the default handling.
RichState* RichOf(HWND hwnd) {
    return reinterpret_cast<RichState*>(GetWindowLongPtr(hwnd, 0));
}

// Finds an equal format or appends a new one. Appending can move the vector's storage, so a
// reference into `formats` must not be kept across this call. Passing formats[0] itself always
// matches at index 0, which is how plain text stays tied to the default format.
uint16_t FormatIndex(RichState& s, const RunFormat& f) {
    for (size_t i = 0; i < s.formats.size(); ++i)
        if (s.formats[i] == f)
            return static_cast<uint16_t>(i);
    s.formats.push_back(f);
    return static_cast<uint16_t>(s.formats.size() - 1);
}

// Character index -> byte offset.
LONG CharsIn(const std::string& text, size_t bytes) {
    // Walks from the start without memo or marks, so it works on strings other than the control's
    // own text, such as the output of StreamOut.
    LONG n = 0;
    for (size_t at = 0; at < bytes && at < text.size(); at = GbkNext(text, at))
        ++n;
    return n;
}

// Starts a walk to character `chars` from the nearest known place before it.
void WalkStart(const RichState& s, LONG chars, LONG& i, size_t& at) {
    // The result is a matching pair, character `i` at byte `at`, never past `chars`. Callers then
    // step forward from it, as the encoding cannot be walked backwards reliably.
    i = 0;
    at = 0;
    // The memo helps only when it is at or before the target.
    if (chars >= s.memo_chars) {
        i = s.memo_chars;
        at = s.memo_byte;
    }
    // The mark wanted is capped at the last one known. For character 1000 with the memo at 300 and
    // marks {0, 256, 512}, k is min(3, 2) = 2, and since 512 is beyond 300 the walk starts at
    // character 512.
    const size_t k = std::min(static_cast<size_t>(chars / kMarkStride), s.marks.size() - 1);
    if (static_cast<LONG>(k) * kMarkStride > i) {
        i = static_cast<LONG>(k) * kMarkStride;
        at = s.marks[k];
    }
}

// Steps one character on from character `i` at byte `at`, noting each new mark it reaches.
size_t Step(RichState& s, LONG i, size_t at) {
    at = GbkNext(s.text, at);
    // A mark is appended only when it is the next one due, which keeps marks[k] at character k *
    // 256 with no gaps or repeats. Stepping on from character 255 gives 256 / 256 = 1, which is
    // stored if only marks[0] exists so far.
    if ((i + 1) % kMarkStride == 0 && static_cast<size_t>((i + 1) / kMarkStride) == s.marks.size())
        s.marks.push_back(at);
    return at;
}

// The byte offset of character `chars`; the memo moves there.
size_t ByteOf(RichState& s, LONG chars) {
    // A position past the end yields the text's size, and the memo then holds the count actually
    // walked, not the number asked for.
    LONG i = 0;
    size_t at = 0;
    WalkStart(s, chars, i, at);
    for (; i < chars && at < s.text.size(); ++i)
        at = Step(s, i, at);
    // Keeping the place makes a following lookup further on cheap, as when the selection's start
    // and then its end are converted.
    s.memo_chars = i;
    s.memo_byte = at;
    return at;
}

// The characters that start before byte `bytes`, counted on from the last mark at or before it.
LONG CharsBefore(RichState& s, size_t bytes) {
    // upper_bound gives the first mark beyond `bytes`, so the one before it is the start. With
    // marks {0, 256, 512} and byte 300 it points at index 2, k is 1 and counting starts from 256.
    // marks[0] being 0 keeps k from going below zero.
    const size_t k = static_cast<size_t>(std::upper_bound(s.marks.begin(), s.marks.end(), bytes) - s.marks.begin()) - 1;
    LONG n = static_cast<LONG>(k) * kMarkStride;
    // A byte offset inside a double-byte character counts that character, because it starts before
    // the offset.
    for (size_t at = s.marks[k]; at < bytes && at < s.text.size(); ++n)
        at = Step(s, n, at);
    return n;
}

LONG CharCount(RichState& s) {
    // A negative count means unknown since the last text change; the walk then runs once and its
    // result is kept.
    if (s.count < 0) {
        LONG i = 0;
        size_t at = 0;
        // The target given is the farther of the memo and the last mark, so WalkStart begins at
        // the farthest known place and only the rest of the text is walked.
        WalkStart(s, std::max(s.memo_chars, static_cast<LONG>(s.marks.size() - 1) * kMarkStride), i, at);
        for (; at < s.text.size(); ++i)
            at = Step(s, i, at);
        s.count = i;
    }
    return s.count;
}

// Counts breaks plus one, so an empty text has one paragraph and "a\r\n" has two, the second
// empty.
int ParagraphCount(const std::string& text) {
    int n = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            ++n;
            // The pair "\r\n" is a single break, so its second byte is stepped over.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            ++n;
        }
    }
    return n;
}

// Zero-based: the number of breaks in the bytes before `byte`. In "ab\r\ncd", byte 4 gives the
// prefix "ab\r\n", which counts 2 paragraphs and so returns 1. It copies and scans the prefix on
// each call.
int ParagraphAt(const std::string& text, size_t byte) {
    return ParagraphCount(text.substr(0, byte)) - 1;
}

// Brings the three paragraph arrays to the text's paragraph count, adding or dropping entries at
// their ends. Added entries are left aligned, while numbering and spacing repeat the last entry.
// Run it after the text changes and before indexing the arrays by paragraph.
void FitAlign(RichState& s) {
    const size_t n = static_cast<size_t>(ParagraphCount(s.text));
    s.align.resize(n, PFA_LEFT);
    const WORD last = s.numbering.empty() ? PFN_NONE : s.numbering.back();
    s.numbering.resize(n, last);
    const ParaSpacing lastSpacing = s.spacing.empty() ? ParaSpacing() : s.spacing.back();
    s.spacing.resize(n, lastSpacing);
}

// A paragraph without an entry gets single spacing with nothing after it, so layout does not
// depend on the arrays having been fitted.
ParaSpacing SpacingOf(const RichState& s, int paragraph) {
    return static_cast<size_t>(paragraph) < s.spacing.size() ? s.spacing[static_cast<size_t>(paragraph)]
                                                             : ParaSpacing();
}

// The label of the index-th numbered paragraph (0-based) in a numbering style.
std::string NumberLabel(WORD style, int index) {
    if (style == PFN_BULLET)
        return "\xa1\xa4";  // the GBK middle dot
    if (style == PFN_ARABIC)
        return std::to_string(index + 1) + ".";
    // Styles other than bullets, digits and lower-case letters are labelled with capitals.
    std::string letters;
    const char base = style == PFN_LCLETTER ? 'a' : 'A';
    // Letters count without a zero, hence n - 1 in both places. Index 25 gives n = 26 and "Z.";
    // index 26 gives n = 27, first 'A' from 26 % 26, then n = 1 and another 'A', so "AA.".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>(base + (n - 1) % 26));
    return letters + ".";
}

WORD NumberingOf(const RichState& s, int paragraph) {
    return static_cast<size_t>(paragraph) < s.numbering.size() ? s.numbering[static_cast<size_t>(paragraph)] : PFN_NONE;
}

// Numbered paragraphs leave room for their labels on every line.
constexpr int kNumberIndent = 28;

HWND NotifyTarget(HWND hwnd) {
    return GetParent(hwnd);
}

// The event mask starts at 0, so the parent hears of no change until it sets ENM_CHANGE with
// EM_SETEVENTMASK.
void NotifyChange(HWND hwnd, RichState& s) {
    if (s.event_mask & ENM_CHANGE)
        NotifyParent(hwnd, EN_CHANGE);
}

void NotifySelection(HWND hwnd, RichState& s) {
    if (!(s.event_mask & ENM_SELCHANGE) || !NotifyTarget(hwnd))
        return;
    // The struct can live on the stack because SendMessage returns only after the parent has
    // handled it. The parent may send messages back to this control meanwhile, so callers update
    // the selection before notifying.
    SELCHANGE sc;
    sc.nmhdr.hwndFrom = hwnd;
    sc.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    sc.nmhdr.code = EN_SELCHANGE;
    sc.chrg = CHARRANGE{s.sel_min, s.sel_max};
    sc.seltyp = s.sel_min == s.sel_max ? SEL_EMPTY : SEL_TEXT;
    SendMessage(NotifyTarget(hwnd), WM_NOTIFY, sc.nmhdr.idFrom, reinterpret_cast<LPARAM>(&sc));
}

// Takes the ends in either order and clips them to the text. With 10 characters, (7, 3) becomes 3
// to 7, (2, -1) becomes 2 to 10, and (-1, 0) puts the caret at 10.
void SetSelection(HWND hwnd, RichState& s, LONG a, LONG b) {
    LONG n = CharCount(s);
    if (a < 0) {
        a = b = n;  // -1: no selection, caret at the end
    }
    // A negative end means the end of the text, so 0 and -1 select everything.
    if (b < 0 || b > n)
        b = n;
    a = std::clamp<LONG>(a, 0, n);
    LONG lo = std::min(a, b), hi = std::max(a, b);
    // An unchanged selection sends no notice and causes no repaint, which also ends a loop in
    // which a parent sets the same selection from its EN_SELCHANGE handler.
    if (lo == s.sel_min && hi == s.sel_max)
        return;
    s.sel_min = lo, s.sel_max = hi;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifySelection(hwnd, s);
}

// The style bit is tested by the user's ways of editing: keys, cut, paste and clear.
// EM_REPLACESEL, WM_SETTEXT and streaming in do not consult it, so a program can still fill a
// read-only control.
bool ReadOnly(HWND hwnd) {
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_READONLY) != 0;
}

// Replaces the selection with `text` in `format` (the typing format when null); the caret goes
// after it. The limit cuts what does not fit, on a character boundary.
void ReplaceSelection(HWND hwnd, RichState& s, std::string text, const RunFormat* format, bool notify = true) {
    // Both offsets are taken before the text changes, as the selection refers to the old text.
    size_t a = ByteOf(s, s.sel_min), b = ByteOf(s, s.sel_max);
    // Room is the limit less the bytes that stay. With a limit of 10, 8 bytes of text and 3 of
    // them selected, 5 stay and 5 fit. Comparing first keeps the unsigned subtraction from
    // wrapping when the text already exceeds a limit that was lowered later.
    size_t room = s.limit > s.text.size() - (b - a) ? s.limit - (s.text.size() - (b - a)) : 0;
    text.resize(GbkFitLength(text, room));
    uint16_t f = FormatIndex(s, format ? *format : s.typing);
    s.text.replace(a, b - a, text);
    // Has to come after the replacement and before CharsBefore below, which trusts the remaining
    // marks.
    TextChanged(s, a);
    // The same bytes leave and enter `fmt` as in `text`, so the two stay equally long and the
    // whole insertion shares one format.
    s.fmt.erase(s.fmt.begin() + static_cast<long>(a), s.fmt.begin() + static_cast<long>(b));
    s.fmt.insert(s.fmt.begin() + static_cast<long>(a), text.size(), f);
    FitAlign(s);
    // The caret is counted from the text after cutting, so it follows what was really inserted.
    LONG caret = CharsBefore(s, a + text.size());
    s.sel_min = s.sel_max = caret;
    InvalidateRect(hwnd, nullptr, TRUE);
    // WM_SETTEXT and StreamIn pass false, because they still have work to do on the state and send
    // their own change notice afterwards.
    if (notify) {
        NotifyChange(hwnd, s);
        NotifySelection(hwnd, s);
    }
}

// Returns a changed copy of `base`; properties whose mask bit is clear stay as they were.
RunFormat Apply(const RunFormat& base, const CHARFORMAT& cf) {
    RunFormat f = base;
    // The CFM_ and CFE_ constants of these four effects have the same bit values, so the mask can
    // select effect bits directly.
    DWORD toggles = cf.dwMask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT);
    f.effects = (f.effects & ~toggles) | (cf.dwEffects & toggles);
    // The automatic flag travels with the colour's mask bit: setting a colour without
    // CFE_AUTOCOLOR in dwEffects also turns the automatic colour off.
    if (cf.dwMask & CFM_COLOR) {
        f.effects = (f.effects & ~CFE_AUTOCOLOR) | (cf.dwEffects & CFE_AUTOCOLOR);
        f.color = cf.crTextColor;
    }
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0)
        f.height = cf.yHeight;
    // The length is bounded because a name filling the whole array has no terminating zero.
    if (cf.dwMask & CFM_FACE)
        f.face = std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
    return f;
}

// Writes every field whatever `mask` says; the mask tells the caller which of them hold for the
// whole range asked about.
void FillCharFormat(const RunFormat& f, CHARFORMAT& cf, DWORD mask) {
    cf.dwMask = mask;
    cf.dwEffects = f.effects;
    cf.crTextColor = f.color;
    cf.yHeight = f.height;
    CopyGbkText(f.face, cf.szFaceName, sizeof cf.szFaceName);
}

// ---- Layout and painting ----

struct Piece {
    // A half-open byte range in one format on one line. Paragraph breaks belong to no piece, so
    // they are neither measured nor drawn.
    size_t begin, end;  // bytes
    uint16_t fmt;
    int x, width;
};

// One line on screen after wrapping; several can share a paragraph number. Its y counts from the
// top of the whole text, so painting subtracts the scroll offset, and its width leaves out the
// left margin and the label indent.
struct LaidLine {
    std::vector<Piece> pieces;
    int y = 0, height = 0, width = 0;
    int after = 0;  // the paragraph's space after its last line
    int paragraph = 0;
};

// Starts from the dialog font's description, so whatever a RunFormat does not cover comes from
// there, including the face when f.face is empty. The caller owns the font and must delete it once
// it is no longer selected into a device context.
HFONT FontFor(const RunFormat& f, int dpi_height) {
    LOGFONTA lf;
    GetObject(GetDialogFont(), sizeof lf, &lf);
    // A negative height asks for character height rather than cell height, and zero would let the
    // system choose a default, hence the minimum of 1.
    lf.lfHeight = -std::max(1, dpi_height);
    lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
    lf.lfUnderline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
    if (!f.face.empty())
        CopyGbkText(f.face, lf.lfFaceName, LF_FACESIZE);
    return CreateFontIndirect(&lf);
}

int PixelHeight(const RunFormat& f) {
    // There are 1440 twips to an inch, and adding 720 rounds to the nearest pixel: 180 twips give
    // (17280 + 720) / 1440 = 12.
    return (f.height * 96 + 720) / 1440;  // twips to pixels at 96 dpi
}

// Measures the character in bytes [at, next), from the cache when possible. Fonts are created only
// on a cache miss and left in `fonts` for the caller to delete, so one layout pass creates at most
// one per format.
SIZE Extent(RichState& s, HDC dc, size_t at, size_t next, std::vector<HFONT>& fonts) {
    const uint16_t f = s.fmt[at];
    uint32_t code = static_cast<uint8_t>(s.text[at]);
    if (next > at + 1)
        code = code << 8 | static_cast<uint8_t>(s.text[at + 1]);
    // The format sits in the high 16 bits and the character's one or two bytes in the low ones:
    // 'A' (0x41) in format 2 has the key 0x00020041.
    const uint32_t key = static_cast<uint32_t>(f) << 16 | (code & 0xFFFF);
    if (auto it = s.extents.find(key); it != s.extents.end())
        return it->second;
    if (fonts.size() <= f)
        fonts.resize(f + 1u, nullptr);
    if (!fonts[f])
        fonts[f] = FontFor(s.formats[f], PixelHeight(s.formats[f]));
    HGDIOBJ old = SelectObject(dc, fonts[f]);
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, s.text.c_str() + at, static_cast<int>(next - at), &sz);
    // Putting the old font back matters because LayOut deletes these fonts at the end, and a font
    // still selected into a device context must not be deleted.
    SelectObject(dc, old);
    s.extents.emplace(key, sz);
    return sz;
}

// A width too narrow for one character lays out paragraphs unwrapped (a window not sized yet).
std::vector<LaidLine> LayOut(RichState& s, HDC dc, int width) {
    // The huge width makes the wrapping test below fail for ordinary text, so each paragraph stays
    // on one line.
    if (width <= 4)
        width = 1 << 30;
    std::vector<LaidLine> lines;
    std::vector<HFONT> fonts;
    LaidLine line;
    int paragraph = 0;
    // Closes the current line, places it below the previous one and starts a fresh one. Only a
    // paragraph's end advances `paragraph`, so wrapped lines keep their paragraph's number and get
    // no space after them.
    auto finish = [&](bool paragraph_end) {
        // A line without characters has no measured height and takes the default format's: 12 + 4
        // = 16 pixels for 180 twips.
        if (line.height == 0)
            line.height = PixelHeight(s.formats[0]) + 4;
        // The added spacing goes above the text, which sits on the line's bottom.
        const ParaSpacing spacing = SpacingOf(s, paragraph);
        // A 16 pixel line with rule 1 becomes 16 * 3 / 2 = 24 pixels high.
        line.height = line.height * (2 + spacing.rule) / 2;
        line.after = paragraph_end ? (spacing.after * 96 + 720) / 1440 : 0;
        // The first line starts at y = 1, a margin that FirstLine and PaintRich both allow for.
        line.y = lines.empty() ? 1 : lines.back().y + lines.back().height + lines.back().after;
        line.paragraph = paragraph;
        lines.push_back(std::move(line));
        line = LaidLine();
        if (paragraph_end)
            ++paragraph;
    };
    size_t i = 0;
    // Reads `paragraph` when called, so it must be called after finish() to get the indent of the
    // paragraph now beginning.
    auto left = [&] { return 2 + (NumberingOf(s, paragraph) != PFN_NONE ? kNumberIndent : 0); };
    int x = left();
    while (i < s.text.size()) {
        char c = s.text[i];
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < s.text.size() && s.text[i + 1] == '\n') ? 2 : 1;
            finish(true);
            x = left();
            continue;
        }
        size_t next = GbkNext(s.text, i);
        uint16_t f = s.fmt[i];
        const SIZE sz = Extent(s, dc, i, next, fonts);
        // Wrapping happens between any two characters, not at words. A character wider than the
        // window is still placed when the line is empty; otherwise the loop would keep closing
        // empty lines without moving on.
        if (x + sz.cx > width - 2 && !line.pieces.empty()) {
            finish(false);
            x = left();
        }
        // Adjoining characters in the same format extend the last piece, so painting draws whole
        // runs rather than single characters.
        if (!line.pieces.empty() && line.pieces.back().fmt == f && line.pieces.back().end == i) {
            line.pieces.back().end = next;
            line.pieces.back().width += sz.cx;
        } else {
            line.pieces.push_back({i, next, f, x, static_cast<int>(sz.cx)});
        }
        x += sz.cx;
        line.width = x - left();
        line.height = std::max<int>(line.height, sz.cy + 2);
        i = next;
    }
    // Closes the last line even when it holds nothing, so the result has at least one line.
    // LastFirstLine and PaintRich index into it on that basis.
    finish(false);
    for (HFONT font : fonts)
        if (font)
            DeleteObject(font);
    return lines;
}

std::vector<LaidLine> LayOut(HWND hwnd, RichState& s) {
    // Nothing keeps the laid-out lines between calls, so each query repeats the layout; the cached
    // character extents are what keep that affordable.
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    std::vector<LaidLine> lines = LayOut(s, dc, client.right);
    ReleaseDC(hwnd, dc);
    return lines;
}

// The last top line that still fills the window: the bottom line shows whole at the bottom.
int LastFirstLine(const std::vector<LaidLine>& lines, int height) {
    // Adds up lines from the bottom while they fit. Ten lines of 16 pixels in a height of 50 use
    // 48 for three, leaving k = 7 as the last useful top line. If everything fits, k reaches 0.
    int used = 0;
    size_t k = lines.size();
    while (k > 0 && used + lines[k - 1].height <= height) {
        used += lines[k - 1].height;
        --k;
    }
    // When even the bottom line is taller than the window, k is still lines.size(), and the
    // minimum makes that last line the top one.
    return static_cast<int>(std::min(k, lines.size() - 1));
}

// The top line kept inside what the text and the window allow now.
int FirstLine(HWND hwnd, RichState& s, const std::vector<LaidLine>& lines) {
    // The stored top line can be out of date after the text shrank or the window grew, so each
    // reader goes through here and the clamped value is written back. One pixel comes off the
    // height for the margin above the first line.
    RECT client;
    GetClientRect(hwnd, &client);
    s.first_line = std::clamp(s.first_line, 0, LastFirstLine(lines, client.bottom - 1));
    return s.first_line;
}

void PaintRich(HWND hwnd, RichState& s, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The system colour is looked up at each paint, so a changed colour scheme takes effect at the
    // next one.
    COLORREF back = s.system_back ? GetSysColor(COLOR_WINDOW) : s.back;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    size_t sel_a = ByteOf(s, s.sel_min), sel_b = ByteOf(s, s.sel_max);
    // Without the focus the selection is hidden unless the window has ES_NOHIDESEL; this is why
    // focus changes invalidate the window.
    bool show_sel = GetFocus() == hwnd || (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_NOHIDESEL);
    int numbered = 0, labelled = -1;
    const std::vector<LaidLine> laid = LayOut(s, dc, client.right);
    const size_t first = static_cast<size_t>(FirstLine(hwnd, s, laid));
    const int dy = laid[first].y - 1;
    for (size_t n = 0; n < laid.size(); ++n) {
        // Lines above the window still count their paragraphs' numbers.
        LaidLine line = laid[n];
        line.y -= dy;
        const bool shown = n >= first && line.y < client.bottom;
        // Lines run downwards, so the first one below the window ends the work.
        if (n >= first && !shown)
            break;
        // True only on a paragraph's first line, so wrapped lines below it carry no label. If that
        // first line is scrolled away, the visible rest of the paragraph shows none.
        if (line.paragraph != labelled) {
            labelled = line.paragraph;
            const WORD style = NumberingOf(s, line.paragraph);
            // An unnumbered paragraph ends the list, and the next numbered one starts again at 1.
            if (style == PFN_NONE) {
                numbered = 0;
            } else if (!shown) {
                ++numbered;
            } else {
                HFONT font = FontFor(s.formats[0], PixelHeight(s.formats[0]));
                HGDIOBJ old = SelectObject(dc, font);
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkMode(dc, TRANSPARENT);
                const std::string label = NumberLabel(style, numbered++);
                // The label is right-aligned between x = 2 and x = 26, four pixels short of where
                // the text begins at 30.
                RECT r{2, line.y, 2 + kNumberIndent - 4, line.y + line.height};
                DrawText(dc, label.c_str(), static_cast<int>(label.size()), &r,
                         DT_SINGLELINE | DT_BOTTOM | DT_RIGHT | DT_NOPREFIX | DT_NOCLIP);
                SelectObject(dc, old);
                DeleteObject(font);
            }
        }
        if (!shown)
            continue;
        WORD align = static_cast<size_t>(line.paragraph) < s.align.size() ? s.align[static_cast<size_t>(line.paragraph)] : PFA_LEFT;
        // Lines are laid out from the left and moved here. In a window 200 wide, a line of 96
        // moves by (200 - 4 - 96) / 2 = 50 when centred and by 100 when right-aligned.
        int shift = align == PFA_CENTER ? (client.right - 4 - line.width) / 2 : align == PFA_RIGHT ? client.right - 4 - line.width : 0;
        // A line wider than the window would give a negative shift and lose its start, so it stays
        // at the left.
        shift = std::max(0, shift);
        for (const Piece& p : line.pieces) {
            const RunFormat& f = s.formats[p.fmt];
            HFONT font = FontFor(f, PixelHeight(f));
            HGDIOBJ old = SelectObject(dc, font);
            // Both ranges are half-open, so a piece that ends exactly where the selection begins
            // is not highlighted, and an empty selection highlights nothing.
            bool selected = show_sel && p.begin < sel_b && p.end > sel_a && sel_a != sel_b;
            RECT r{p.x + shift, line.y, p.x + shift + p.width, line.y + line.height};
            if (selected) {
                FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : f.color);
            }
            SetBkMode(dc, TRANSPARENT);
            DrawText(dc, s.text.c_str() + p.begin, static_cast<int>(p.end - p.begin), &r,
                     DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX | DT_NOCLIP);
            SelectObject(dc, old);
            DeleteObject(font);
        }
    }
}

// ---- Rich text ----

std::string RtfEscape(const std::string& text) {
    // Works byte by byte. The second byte of a double-byte character can have the value of a
    // backslash or a brace; it is escaped like one here and comes back as the same byte in
    // RtfReader.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, in which case bytes from 0x80 up would compare as negative.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '{' || c == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            // The space ends the control word and is swallowed by the reader, so it does not
            // become text.
            out += "\\tab ";
        } else if (c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Writes bytes [from, to) as a complete rich text document. The body is built first because the
// font and colour tables are collected as runs refer to them; the header holding those tables is
// put in front at the end.
std::string WriteRtf(const RichState& s, size_t from, size_t to) {
    std::vector<std::string> faces{"宋体"};
    std::vector<COLORREF> colors;
    auto face_index = [&](const std::string& face) {
        // A format without a face of its own uses font 0, the one \deff0 names as the default.
        std::string name = face.empty() ? faces[0] : face;
        auto it = std::find(faces.begin(), faces.end(), name);
        if (it != faces.end())
            return static_cast<int>(it - faces.begin());
        faces.push_back(name);
        return static_cast<int>(faces.size() - 1);
    };
    auto color_index = [&](const RunFormat& f) {
        // Colour 0 stands for automatic, so real colours are numbered from 1: the first one added
        // makes the list one long and gets index 1.
        if (f.effects & CFE_AUTOCOLOR)
            return 0;
        auto it = std::find(colors.begin(), colors.end(), f.color);
        if (it != colors.end())
            return static_cast<int>(it - colors.begin()) + 1;
        colors.push_back(f.color);
        return static_cast<int>(colors.size());
    };
    std::string body;
    int paragraph = ParagraphAt(s.text, from);
    auto para_start = [&](int p) {
        WORD a = static_cast<size_t>(p) < s.align.size() ? s.align[static_cast<size_t>(p)] : PFA_LEFT;
        body += a == PFA_CENTER ? "\\pard\\qc " : a == PFA_RIGHT ? "\\pard\\qr " : "\\pard\\ql ";
    };
    para_start(paragraph);
    int last_fmt = -1;
    for (size_t i = from; i < to;) {
        char c = s.text[i];
        if (c == '\r' || c == '\n') {
            // Looks only inside the range, so a range ending between "\r" and "\n" still yields
            // one break.
            i += (c == '\r' && i + 1 < to && s.text[i + 1] == '\n') ? 2 : 1;
            body += "\\par\n";
            para_start(++paragraph);
            continue;
        }
        // The format is written only where it changes. It carries over paragraph breaks, because
        // \pard resets paragraph properties and not the character format.
        if (s.fmt[i] != last_fmt) {
            last_fmt = s.fmt[i];
            const RunFormat& f = s.formats[s.fmt[i]];
            // \plain clears the previous run's effects, so only those that are on need writing.
            // \fs counts half points and a half point is 10 twips, so 180 twips become \fs18.
            body += "\\plain\\f" + std::to_string(face_index(f.face)) + "\\fs" + std::to_string(f.height / 10) + "\\cf" +
                    std::to_string(color_index(f));
            if (f.effects & CFE_BOLD)
                body += "\\b";
            if (f.effects & CFE_ITALIC)
                body += "\\i";
            if (f.effects & CFE_UNDERLINE)
                body += "\\ul";
            // This space ends the last control word; without it, text beginning with a digit would
            // be read as part of the number after \cf.
            body += " ";
        }
        size_t next = GbkNext(s.text, i);
        body += RtfEscape(s.text.substr(i, next - i));
        i = next;
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
    for (size_t i = 0; i < faces.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset134 " + RtfEscape(faces[i]) + ";}";
    // The bare semicolon is the empty entry 0 for the automatic colour, which matches the
    // numbering from 1 in color_index.
    out += "}\n{\\colortbl ;";
    for (COLORREF c : colors)
        out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
               std::to_string(GetBValue(c)) + ";";
    out += "}\n" + body + "\\par\n}";
    return out;
}

// Reads the rich text this control writes (and the common subset others write): groups, font
// and colour tables, \plain \b \i \ul \fN \fsN \cfN, \pard \ql \qc \qr, \par \line \tab, \'hh, escapes.
struct RtfReader {
    // Grows together with run_formats, one format per byte, so StreamIn can copy formats by byte
    // offset.
    std::string text;
    std::vector<RunFormat> run_formats;  // per byte of text
    std::vector<WORD> aligns{PFA_LEFT};

    void Read(const std::string& rtf, const RunFormat& base) {
        std::vector<std::string> faces;
        std::vector<COLORREF> colors;  // [0] is the automatic colour's empty entry
        // What a brace saves: an opening one pushes a copy of the current group and a closing one
        // drops it, so format changes and a skipped destination end with their group.
        struct Group {
            RunFormat f;
            int kind = 0;  // 0 text, 1 font table, 2 colour table, 3 skipped
        };
        std::vector<Group> stack{{base, 0}};
        std::string pending_face;
        int red = 0, green = 0, blue = 0;
        size_t i = 0;
        // Characters go to the text or to the font name being collected, depending on the group;
        // in the colour table and in skipped groups they are dropped.
        auto put = [&](char c) {
            Group& g = stack.back();
            if (g.kind == 0) {
                text.push_back(c);
                run_formats.push_back(g.f);
            } else if (g.kind == 1) {
                pending_face.push_back(c);
            }
        };
        while (i < rtf.size()) {
            char c = rtf[i];
            if (c == '{') {
                stack.push_back(stack.back());
                ++i;
                continue;
            }
            if (c == '}') {
                // A closing brace in the font table completes one entry. Fonts are numbered by
                // their order in the table, not by the \f number written there, and the semicolon
                // ending the name is removed.
                if (stack.back().kind == 1 && !pending_face.empty()) {
                    pending_face.erase(std::remove(pending_face.begin(), pending_face.end(), ';'), pending_face.end());
                    faces.push_back(pending_face);
                    pending_face.clear();
                }
                // The outermost group stays even if there are too many closing braces, since the
                // code below uses stack.back() without checking.
                if (stack.size() > 1)
                    stack.pop_back();
                ++i;
                continue;
            }
            // Raw line ends in the source are only formatting of the source; breaks in the text
            // come from \par and \line.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                // A semicolon closes a colour entry. In ";\red255\green0\blue0;" the first one
                // stores the empty entry 0 and the second stores red as entry 1, the numbering \cf
                // uses.
                if (stack.back().kind == 2 && c == ';') {
                    colors.push_back(RGB(red, green, blue));
                    red = green = blue = 0;
                } else {
                    put(c);
                }
                ++i;
                continue;
            }
            ++i;
            if (i >= rtf.size())
                break;
            char n = rtf[i];
            if (n == '\\' || n == '{' || n == '}') {
                put(n);
                ++i;
                continue;
            }
            // Two hex digits give one raw byte, so a double-byte character arrives as two of these
            // in a row.
            if (n == '\'') {
                if (i + 2 < rtf.size() + 0 && i + 2 <= rtf.size() - 1 + 1) {
                    unsigned value = 0;
                    std::sscanf(rtf.substr(i + 1, 2).c_str(), "%2x", &value);
                    put(static_cast<char>(value));
                }
                // Passes the quote and both digits.
                i += 3;
                continue;
            }
            // \* marks a destination that a reader may ignore; everything up to the end of its
            // group is dropped.
            if (n == '*') {
                stack.back().kind = 3;
                ++i;
                continue;
            }
            // A control word is letters, then an optional signed number, then at most one space
            // that belongs to the word. Words not recognised below have no effect, though text
            // following them is still read.
            std::string word;
            while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i])))
                word.push_back(rtf[i++]);
            bool has_num = false;
            int num = 0, sign = 1;
            if (i < rtf.size() && rtf[i] == '-') {
                sign = -1;
                ++i;
            }
            while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) {
                num = num * 10 + (rtf[i++] - '0');
                has_num = true;
            }
            num *= sign;
            if (i < rtf.size() && rtf[i] == ' ')
                ++i;
            RunFormat& f = stack.back().f;
            if (word == "fonttbl")
                stack.back().kind = 1;
            else if (word == "colortbl")
                stack.back().kind = 2;
            else if (word == "red")
                red = num;
            else if (word == "green")
                green = num;
            else if (word == "blue")
                blue = num;
            else if (word == "par" || word == "line") {
                // Breaks count only in text groups. Two formats are added for the two bytes of
                // "\r\n", keeping both arrays the same length.
                if (stack.back().kind == 0) {
                    text += "\r\n";
                    run_formats.push_back(f);
                    run_formats.push_back(f);
                    if (word == "par")
                        aligns.push_back(aligns.back());
                }
            } else if (word == "tab")
                put('\t');
            else if (word == "pard")
                aligns.back() = PFA_LEFT;
            else if (word == "ql")
                aligns.back() = PFA_LEFT;
            else if (word == "qc")
                aligns.back() = PFA_CENTER;
            else if (word == "qr")
                aligns.back() = PFA_RIGHT;
            else if (word == "plain")
                f = RunFormat{CFE_AUTOCOLOR, 0, base.height, base.face};
            else if (word == "b")
                f.effects = (has_num && num == 0) ? f.effects & ~CFE_BOLD : f.effects | CFE_BOLD;
            else if (word == "i")
                f.effects = (has_num && num == 0) ? f.effects & ~CFE_ITALIC : f.effects | CFE_ITALIC;
            else if (word == "ul")
                f.effects = (has_num && num == 0) ? f.effects & ~CFE_UNDERLINE : f.effects | CFE_UNDERLINE;
            else if (word == "ulnone")
                f.effects &= ~CFE_UNDERLINE;
            else if (word == "fs" && has_num && num > 0)
                f.height = num * 10;
            else if (word == "f" && stack.back().kind == 0 && has_num)
                f.face = num >= 0 && static_cast<size_t>(num) < faces.size() ? faces[static_cast<size_t>(num)] : base.face;
            else if (word == "cf" && has_num) {
                // Entry 0 and numbers outside the table mean the automatic colour.
                if (num <= 0 || static_cast<size_t>(num) >= colors.size()) {
                    f.effects |= CFE_AUTOCOLOR;
                } else {
                    f.effects &= ~CFE_AUTOCOLOR;
                    f.color = colors[static_cast<size_t>(num)];
                }
            } else if (word == "fnil" || word == "fcharset" || word == "froman" || word == "fswiss") {
                // font family words inside the table
            }
        }
        // The writer ends the last paragraph with \par; the text does not.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            // Drops the final break, its two formats and the paragraph it opened, so text written
            // out and read back does not gain an empty paragraph.
            text.resize(text.size() - 2);
            run_formats.resize(text.size());
            if (aligns.size() > 1)
                aligns.pop_back();
        }
    }
};

// Collects the callback's data first and inserts it afterwards in one replacement. Returns 0
// without touching the text when there is no callback.
LRESULT StreamIn(HWND hwnd, RichState& s, WPARAM format, EDITSTREAM* es) {
    if (!es || !es->pfnCallback)
        return 0;
    std::string data;
    BYTE buffer[4096];
    for (;;) {
        LONG got = 0;
        DWORD error = es->pfnCallback(es->dwCookie, buffer, sizeof buffer, &got);
        // An error is reported through dwError, but the data received before it is still inserted.
        if (error) {
            es->dwError = error;
            break;
        }
        if (got <= 0)
            break;
        // Never takes more than the buffer holds, whatever count the callback reports.
        data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min<LONG>(got, sizeof buffer)));
        // Markup can be many times longer than its text, hence the generous factor. With the
        // default limit of 32767 reading stops past 32767 * 16 + 65536 = 589808 bytes.
        if (data.size() > s.limit * 16 + 65536)
            break;  // far past anything the control could hold
    }
    // Without SFF_SELECTION the whole text is selected first, so the replacement below swaps out
    // everything.
    if (!(format & SFF_SELECTION)) {
        s.sel_min = 0;
        s.sel_max = CharCount(s);
    }
    LONG start = s.sel_min;
    if (format & SF_RTF) {
        RtfReader reader;
        reader.Read(data, s.formats[0]);
        // Start and paragraph are worked out before the replacement, which moves the selection
        // behind the inserted text.
        size_t a = ByteOf(s, s.sel_min);
        int first_para = ParagraphAt(s.text, a);
        ReplaceSelection(hwnd, s, reader.text, &s.formats[0], false);
        size_t end = ByteOf(s, s.sel_max);
        // The limit may have cut the insertion, so the caret's byte tells how much arrived, and
        // only that many formats are applied.
        size_t written = std::min(reader.text.size(), end - a);
        for (size_t i = 0; i < written; ++i)
            s.fmt[a + i] = FormatIndex(s, reader.run_formats[i]);
        // Bounded by both lists, as a cut text can have fewer paragraphs than the reader found.
        for (size_t p = 0; p < reader.aligns.size() && static_cast<size_t>(first_para) + p < s.align.size(); ++p)
            s.align[static_cast<size_t>(first_para) + p] = reader.aligns[p];
    } else {
        // Plain text ends at the first zero byte.
        data.resize(strnlen(data.c_str(), data.size()));
        ReplaceSelection(hwnd, s, data, &s.formats[0], false);
    }
    (void)start;
    NotifyChange(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return CharCount(s);
}

// Builds the whole output in memory, then hands it to the callback in pieces of up to 4096 bytes.
LRESULT StreamOut(RichState& s, WPARAM format, EDITSTREAM* es) {
    if (!es || !es->pfnCallback)
        return 0;
    size_t from = 0, to = s.text.size();
    if (format & SFF_SELECTION) {
        from = ByteOf(s, s.sel_min);
        to = ByteOf(s, s.sel_max);
    }
    std::string out = (format & SF_RTF) ? WriteRtf(s, from, to) : s.text.substr(from, to - from);
    size_t at = 0;
    while (at < out.size()) {
        LONG chunk = static_cast<LONG>(std::min<size_t>(out.size() - at, 4096));
        LONG taken = 0;
        DWORD error = es->pfnCallback(es->dwCookie, reinterpret_cast<BYTE*>(out.data() + at), chunk, &taken);
        if (error) {
            es->dwError = error;
            break;
        }
        // A callback that takes nothing without reporting an error ends the stream; otherwise the
        // loop would offer the same bytes for ever.
        if (taken <= 0)
            break;
        // If only part of a piece was taken, the next one starts right after that part.
        at += static_cast<size_t>(std::min(taken, chunk));
    }
    // Counts characters of the output actually taken, which for rich text includes the markup.
    return static_cast<LRESULT>(CharsIn(out, at));
}

void CopySelection(RichState& s) {
    size_t a = ByteOf(s, s.sel_min), b = ByteOf(s, s.sel_max);
    // An empty selection returns before the clipboard is opened, so it leaves the clipboard's
    // contents alone.
    if (a == b || !OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    std::string t = s.text.substr(a, b - a);
    // Only plain CF_TEXT is offered, so formatting does not survive a copy. The extra byte holds
    // the terminating zero that the format requires.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1);
    std::memcpy(GlobalLock(h), t.c_str(), t.size() + 1);
    GlobalUnlock(h);
    // From here the system owns the block, so it is not freed here.
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
}

void Paste(HWND hwnd, RichState& s) {
    if (ReadOnly(hwnd) || !OpenClipboard(nullptr))
        return;
    std::string text;
    // The clipboard's text is GBK already and bounded when it came from outside.
    if (auto block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        const char* p = static_cast<const char*>(GlobalLock(block));
        // The block's size bounds the search for the terminating zero.
        text.assign(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
    }
    // The text has been copied by now, so the clipboard is closed before ReplaceSelection notifies
    // the parent, which may want to open it itself.
    CloseClipboard();
    // With no text on the clipboard the selection stays, rather than being replaced by nothing.
    if (!text.empty())
        ReplaceSelection(hwnd, s, text, nullptr);
}

LRESULT RichEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* s = new RichState;
        // formats[0] must exist from the start, because the layout, WM_SETTEXT and streaming all
        // refer to it directly.
        s->formats.push_back(RunFormat());
        s->typing = s->formats[0];
        s->align.assign(1, PFA_LEFT);
        s->numbering.assign(1, PFN_NONE);
        s->spacing.assign(1, ParaSpacing());
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
        return DefWindowProc(hwnd, message, wparam, lparam);
    }
    RichState* sp = RichOf(hwnd);
    // Messages can arrive before WM_NCCREATE and after the state is gone; they get the default
    // handling.
    if (!sp)
        return DefWindowProc(hwnd, message, wparam, lparam);
    RichState& s = *sp;
    switch (message) {
        case WM_NCDESTROY:
            // The pointer is cleared before the delete, so a later message finds null instead of
            // freed memory.
            SetWindowLongPtr(hwnd, 0, 0);
            delete sp;
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintRich(hwnd, s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // PaintRich fills the whole client area itself, so erasing beforehand would only add
            // flicker.
            return 1;
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL |
                   ((GetWindowLongPtr(hwnd, GWL_STYLE) & ES_WANTRETURN) ? DLGC_WANTMESSAGE : 0);
        case WM_SETTEXT: {
            DefWindowProc(hwnd, message, wparam, lparam);
            // Text, formats and selection are emptied together, so ReplaceSelection starts from a
            // consistent empty state and only has to insert.
            s.text.clear();
            TextChanged(s, 0);
            s.fmt.clear();
            s.align.assign(1, PFA_LEFT);
            // Keeps the first paragraph's numbering, and the next line its spacing; FitAlign then
            // repeats them for each paragraph of the new text. Alignment is reset to left.
            s.numbering.resize(1, PFN_NONE);
            s.spacing.resize(1);
            s.sel_min = s.sel_max = 0;
            const char* t = reinterpret_cast<const char*>(lparam);
            ReplaceSelection(hwnd, s, t ? t : "", &s.formats[0], false);
            // ReplaceSelection leaves the caret after the text, but a newly set text starts with
            // it at the beginning.
            s.sel_min = s.sel_max = 0;
            NotifyChange(hwnd, s);
            return TRUE;
        }
        case WM_GETTEXT:
            return CopyGbkText(s.text, reinterpret_cast<char*>(lparam), static_cast<int>(wparam));
        case WM_GETTEXTLENGTH:
            // In bytes, unlike the selection messages, which count characters.
            return static_cast<LRESULT>(s.text.size());
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            return 0;
        case EM_SETSEL:
            // The casts keep the sign, so a -1 passed by the caller reaches SetSelection as -1.
            SetSelection(hwnd, s, static_cast<LONG>(static_cast<intptr_t>(wparam)), static_cast<LONG>(lparam));
            return 0;
        case EM_GETSEL:
            if (wparam)
                *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(s.sel_min);
            if (lparam)
                *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(s.sel_max);
            // The return value has only 16 bits for each end; the pointers above carry the full
            // positions.
            return MAKELONG(static_cast<uintptr_t>(s.sel_min), static_cast<uintptr_t>(s.sel_max));
        case EM_EXSETSEL: {
            auto* r = reinterpret_cast<CHARRANGE*>(lparam);
            if (r)
                SetSelection(hwnd, s, r->cpMin, r->cpMax);
            return s.sel_max;
        }
        case EM_EXGETSEL:
            if (auto* r = reinterpret_cast<CHARRANGE*>(lparam))
                *r = CHARRANGE{s.sel_min, s.sel_max};
            return 0;
        case EM_GETSELTEXT: {
            size_t a = ByteOf(s, s.sel_min), b = ByteOf(s, s.sel_max);
            std::string t = s.text.substr(a, b - a);
            // The message passes no buffer size, so the caller must provide the selection's bytes
            // plus one for the terminating zero.
            if (auto* out = reinterpret_cast<char*>(lparam))
                std::memcpy(out, t.c_str(), t.size() + 1);
            return static_cast<LRESULT>(t.size());
        }
        case EM_REPLACESEL:
            ReplaceSelection(hwnd, s, lparam ? reinterpret_cast<const char*>(lparam) : "", nullptr);
            return 0;
        case EM_SETREADONLY:
            SetWindowLongPtr(hwnd, GWL_STYLE,
                             wparam ? GetWindowLongPtr(hwnd, GWL_STYLE) | ES_READONLY
                                    : GetWindowLongPtr(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(ES_READONLY));
            return TRUE;
        case EM_LIMITTEXT:
        case EM_EXLIMITTEXT: {
            // The two messages carry the limit in different parameters. It counts bytes and
            // applies to later insertions; text already longer is not cut.
            LPARAM v = message == EM_LIMITTEXT ? static_cast<LPARAM>(wparam) : lparam;
            s.limit = v > 0 ? static_cast<size_t>(v) : 65536;
            return 0;
        }
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s.limit);
        case EM_SETEVENTMASK: {
            DWORD old = s.event_mask;
            s.event_mask = static_cast<DWORD>(lparam);
            return static_cast<LRESULT>(old);
        }
        case EM_GETEVENTMASK:
            return static_cast<LRESULT>(s.event_mask);
        case EM_SETBKGNDCOLOR: {
            COLORREF old = s.system_back ? GetSysColor(COLOR_WINDOW) : s.back;
            s.system_back = wparam != 0;
            s.back = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(old);
        }
        case EM_SETCHARFORMAT: {
            auto* cf = reinterpret_cast<CHARFORMAT*>(lparam);
            if (!cf)
                return FALSE;
            if (wparam & SCF_ALL) {
                // Every byte goes through FormatIndex, which appends formats as needed; Apply
                // returns a copy, so a moved vector does no harm.
                for (uint16_t& f : s.fmt)
                    f = FormatIndex(s, Apply(s.formats[f], *cf));
                s.typing = Apply(s.typing, *cf);
            } else if (wparam & SCF_SELECTION) {
                size_t a = ByteOf(s, s.sel_min), b = ByteOf(s, s.sel_max);
                // A selection holds few formats: work out each one's result once.
                uint16_t from = 0, to = 0;
                bool known = false, changed = false;
                for (size_t i = a; i < b; ++i) {
                    // The lookup is repeated only where the format changes: 1000 bytes in two runs
                    // cost two lookups. `known` is needed because `from` starts at 0, which is a
                    // real index.
                    if (!known || s.fmt[i] != from) {
                        from = s.fmt[i];
                        to = FormatIndex(s, Apply(s.formats[from], *cf));
                        known = true;
                    }
                    changed |= to != from;
                    s.fmt[i] = to;
                }
                s.typing = Apply(s.typing, *cf);
                // Text that already looked so needs no repaint.
                if (!changed)
                    return TRUE;
            } else {
                // The default format: text written plainly (WM_SETTEXT, plain streams) takes it.
                RunFormat old = s.formats[0];
                // Changed in place, so text already carrying index 0 takes the new look as well,
                // not only text written later.
                s.formats[0] = Apply(old, *cf);
                // Cached extents are keyed by format index, so those for index 0 now describe the
                // old font.
                s.extents.clear();
                s.typing = Apply(s.typing, *cf);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_GETCHARFORMAT: {
            auto* cf = reinterpret_cast<CHARFORMAT*>(lparam);
            if (!cf)
                return 0;
            DWORD all = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE;
            if (!(wparam & SCF_SELECTION)) {
                FillCharFormat(s.formats[0], *cf, all);
                return all;
            }
            size_t a = ByteOf(s, s.sel_min), b = ByteOf(s, s.sel_max);
            // At a caret the character before it decides; at the very start of the text the typing
            // format is reported.
            if (a == b) {
                FillCharFormat(a > 0 ? s.formats[s.fmt[a - 1]] : s.typing, *cf, all);
                return all;
            }
            // Properties that differ across the selection leave the mask.
            const RunFormat& first = s.formats[s.fmt[a]];
            DWORD mask = all;
            for (size_t i = a; i < b; ++i) {
                const RunFormat& f = s.formats[s.fmt[i]];
                // The exclusive or leaves exactly the effect bits in which this byte differs from
                // the first. A property once removed from the mask does not come back, so one
                // differing byte is enough.
                DWORD diff = f.effects ^ first.effects;
                mask &= ~(diff & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT));
                if ((diff & CFE_AUTOCOLOR) || f.color != first.color)
                    mask &= ~CFM_COLOR;
                if (f.height != first.height)
                    mask &= ~CFM_SIZE;
                if (f.face != first.face)
                    mask &= ~CFM_FACE;
            }
            FillCharFormat(first, *cf, mask);
            return mask;
        }
        case EM_SETPARAFORMAT: {
            auto* pf = reinterpret_cast<PARAFORMAT*>(lparam);
            // The size the caller filled in tells which struct it passed; the extra members are
            // touched only when it is large enough to have them.
            const bool two = pf && pf->cbSize >= sizeof(PARAFORMAT2);
            const DWORD known = PFM_ALIGNMENT | PFM_NUMBERING | (two ? PFM_SPACEAFTER | PFM_LINESPACING : 0);
            if (!pf || !(pf->dwMask & known))
                return FALSE;
            const auto* pf2 = two ? static_cast<const PARAFORMAT2*>(pf) : nullptr;
            // Checked before any paragraph is changed, so a refused request leaves everything as
            // it was.
            if (pf2 && (pf->dwMask & PFM_LINESPACING) && pf2->bLineSpacingRule > 2)
                return FALSE;
            FitAlign(s);
            int p0 = ParagraphAt(s.text, ByteOf(s, s.sel_min));
            int p1 = ParagraphAt(s.text, ByteOf(s, s.sel_max));
            // Covers each paragraph the selection touches, even in part; with just a caret p0
            // equals p1 and one paragraph changes.
            for (int p = p0; p <= p1 && static_cast<size_t>(p) < s.align.size(); ++p) {
                if (pf->dwMask & PFM_ALIGNMENT)
                    s.align[static_cast<size_t>(p)] = pf->wAlignment;
                if (pf->dwMask & PFM_NUMBERING)
                    s.numbering[static_cast<size_t>(p)] = pf->wNumbering;
                if (pf2 && (pf->dwMask & PFM_LINESPACING))
                    s.spacing[static_cast<size_t>(p)].rule = pf2->bLineSpacingRule;
                if (pf2 && (pf->dwMask & PFM_SPACEAFTER))
                    s.spacing[static_cast<size_t>(p)].after = std::max<LONG>(0, pf2->dySpaceAfter);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_GETPARAFORMAT: {
            auto* pf = reinterpret_cast<PARAFORMAT*>(lparam);
            if (!pf)
                return 0;
            FitAlign(s);
            // Reports the paragraph where the selection starts, even if later ones differ.
            int p = ParagraphAt(s.text, ByteOf(s, s.sel_min));
            pf->dwMask = PFM_ALIGNMENT | PFM_NUMBERING;
            pf->wAlignment = s.align[static_cast<size_t>(std::min<int>(p, static_cast<int>(s.align.size()) - 1))];
            pf->wNumbering = NumberingOf(s, p);
            if (pf->cbSize >= sizeof(PARAFORMAT2)) {
                auto* pf2 = static_cast<PARAFORMAT2*>(pf);
                pf2->dwMask |= PFM_SPACEAFTER | PFM_LINESPACING;
                pf2->bLineSpacingRule = SpacingOf(s, p).rule;
                pf2->dySpaceAfter = SpacingOf(s, p).after;
            }
            return pf->dwMask;
        }
        case EM_GETLINECOUNT:
            // Counts lines after wrapping, so the result changes with the window's width.
            return static_cast<LRESULT>(LayOut(hwnd, s).size());
        case EM_GETFIRSTVISIBLELINE:
            return FirstLine(hwnd, s, LayOut(hwnd, s));
        case EM_LINESCROLL: {
            // Lines only; the control does not scroll sideways.
            const std::vector<LaidLine> lines = LayOut(hwnd, s);
            const int before = FirstLine(hwnd, s, lines);
            // The sum may lie outside the text; FirstLine clamps and stores it. With the top line
            // at 7, already the last allowed, scrolling by 3 gives 10, which returns to 7 and
            // causes no repaint.
            s.first_line = before + static_cast<int>(lparam);
            if (FirstLine(hwnd, s, lines) != before)
                InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_STREAMIN:
            return StreamIn(hwnd, s, wparam, reinterpret_cast<EDITSTREAM*>(lparam));
        case EM_STREAMOUT:
            return StreamOut(s, wparam, reinterpret_cast<EDITSTREAM*>(lparam));
        case WM_COPY:
            CopySelection(s);
            return 0;
        case WM_CUT:
            if (!ReadOnly(hwnd)) {
                CopySelection(s);
                ReplaceSelection(hwnd, s, "", nullptr);
            }
            return 0;
        case WM_PASTE:
            Paste(hwnd, s);
            return 0;
        case WM_CLEAR:
            if (!ReadOnly(hwnd))
                ReplaceSelection(hwnd, s, "", nullptr);
            return 0;
        case WM_KEYDOWN: {
            bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
            LONG n = CharCount(s);
            switch (static_cast<int>(wparam)) {
                case VK_LEFT:
                    // With a selection the caret goes to its start; without one it moves back one
                    // character, stopping at 0. VK_RIGHT mirrors this at the other end.
                    SetSelection(hwnd, s, std::max<LONG>(0, (s.sel_min == s.sel_max ? s.sel_min - 1 : s.sel_min)),
                                 std::max<LONG>(0, (s.sel_min == s.sel_max ? s.sel_min - 1 : s.sel_min)));
                    return 0;
                case VK_RIGHT: {
                    LONG to = std::min<LONG>(n, s.sel_min == s.sel_max ? s.sel_max + 1 : s.sel_max);
                    SetSelection(hwnd, s, to, to);
                    return 0;
                }
                case VK_HOME:
                    SetSelection(hwnd, s, 0, 0);
                    return 0;
                case VK_END:
                    SetSelection(hwnd, s, n, n);
                    return 0;
                case VK_DELETE:
                    if (!ReadOnly(hwnd)) {
                        // Without a selection the next character is selected first and then
                        // replaced by nothing. Positions are in characters, so a double-byte one
                        // goes as a whole.
                        if (s.sel_min == s.sel_max && s.sel_max < n)
                            s.sel_max += 1;
                        ReplaceSelection(hwnd, s, "", nullptr);
                    }
                    return 0;
                default:
                    if (ctrl && wparam == 'C')
                        CopySelection(s);
                    else if (ctrl && wparam == 'V')
                        Paste(hwnd, s);
                    else if (ctrl && wparam == 'X')
                        SendMessage(hwnd, WM_CUT, 0, 0);
                    else if (ctrl && wparam == 'A')
                        SetSelection(hwnd, s, 0, n);
                    return 0;
            }
        }
        case WM_CHAR: {
            // Key combinations with Ctrl were handled in WM_KEYDOWN; their control characters must
            // not reach the text.
            if (ReadOnly(hwnd) || (GetKeyState(VK_CONTROL) & 0x8000))
                return 0;
            auto c = static_cast<unsigned char>(wparam & 0xFF);
            // Double-byte characters arrive as two messages. This test comes before the others
            // because the second byte can itself look like a lead byte or an ordinary character:
            // for 0xD6 then 0xD0, the first is held back and the second completes the pair.
            if (s.pending_lead >= 0) {
                std::string both{static_cast<char>(s.pending_lead), static_cast<char>(c)};
                s.pending_lead = -1;
                ReplaceSelection(hwnd, s, both, nullptr);
                return 0;
            }
            // Lead bytes run from 0x81 to 0xFE; nothing is inserted until the second byte comes.
            if (c >= 0x81 && c != 0xFF) {
                s.pending_lead = c;
                return 0;
            }
            if (c == '\b') {
                // Backspace without a selection takes in the character before the caret; at the
                // start of the text there is none, and the replacement removes nothing.
                if (s.sel_min == s.sel_max && s.sel_min > 0)
                    s.sel_min -= 1;
                ReplaceSelection(hwnd, s, "", nullptr);
            } else if (c == '\r') {
                // A single-line control ignores Enter.
                if (GetWindowLongPtr(hwnd, GWL_STYLE) & ES_MULTILINE)
                    ReplaceSelection(hwnd, s, "\r\n", nullptr);
            } else if (c >= 0x20 || c == '\t') {
                ReplaceSelection(hwnd, s, std::string(1, static_cast<char>(c)), nullptr);
            }
            return 0;
        }
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

}  // namespace qvp::rich

namespace qvp {

void RegisterRichEditClass() {
    static std::once_flag once;
    // Callers may register from several places or threads; the class is registered once per
    // process.
    std::call_once(once, [] {
        InitCommonControls();
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = rich::RichEditProc;
        // Reserves room in each window for the state pointer that WM_NCCREATE stores at offset 0
        // and RichOf reads back.
        wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
        wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
        wc.lpszClassName = RICHEDIT_CLASS;
        RegisterClass(&wc);
    });
}

}  // namespace qvp

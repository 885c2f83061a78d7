// Text: DrawText's alignment, word breaks, ellipses, prefixes and tabs on mixed Chinese and
// ASCII text, TextOut/ExtTextOut, metrics, and ASCII runs drawn from the glyph table exactly as
// laid-out text. Faces resolve through the shipped face map (draw_faces_test.cpp), whose rules
// also fix how glyphs are rendered, so metrics are the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/tests/draw_canvas.h"

namespace {

// Draws and measures GBK text on small in-memory canvases and compares the rectangles, pixels,
// written-back strings and layout counts that come back. Expected positions are mostly built from
// widths and line heights measured on the same DC, so the checks concern how text is placed, cut
// and wrapped rather than the exact look of a face. Many tests run on a canvas that keeps one
// 12-pixel font selected for its whole life; the others select fonts of their own and must
// deselect them before deleting them. The counting tests depend on state outside the canvas: the
// thread's cache of laid-out texts and a process-wide switch for the ASCII glyph table.
HFONT SongFont(int height = -12, LPCSTR face = "宋体") {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, face);
    return CreateFontIndirect(&lf);
}

// The canvas is the base class, so its DC exists before the constructor body selects the font and
// still exists when the destructor puts the old object back. The font is deselected first and
// deleted second, because a font should not be deleted while a DC holds it.
struct TextCanvas : Canvas {
    HFONT font;
    HGDIOBJ old;
    TextCanvas(int w, int h) : Canvas(w, h), font(SongFont()) {
        old = SelectObject(dc, font);
        // In opaque mode DrawText fills a box behind each line; transparent mode leaves glyphs and
        // underlines as the only marks, which the ink checks need.
        SetBkMode(dc, TRANSPARENT);
    }
    ~TextCanvas() {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // The length passed is in bytes, and a Chinese character is two GBK bytes, so strlen is right
    // where a character count would measure half the text.
    int Width(const char* s) {
        SIZE sz;
        GetTextExtentPoint32(dc, s, static_cast<int>(std::strlen(s)), &sz);
        return sz.cx;
    }
    int LineHeight() {
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        return tm.tmHeight;
    }
    // The rectangle starts at the origin, so after DT_CALCRECT right is the width of the widest
    // line and bottom the total height. The width passed in serves as the limit for wrapping and
    // ellipses; the right that comes back can exceed it when a long word is kept whole.
    RECT Calc(const char* s, int width, UINT format) {
        RECT r = {0, 0, width, 0};
        DrawText(dc, s, -1, &r, format | DT_CALCRECT);
        return r;
    }
};

TEST(DrawText, MetricsAndMeasuresAgree) {
    TextCanvas tc(10, 10);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(tc.dc, &tm));
    EXPECT_GE(tm.tmHeight, 12);
    EXPECT_LE(tm.tmHeight, 17);
    // This holds exactly because the height is the sum of the ascent and descent after each was
    // rounded; rounding the unrounded sum could differ by a pixel.
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    const char* text = "上证指数 600000";
    RECT r = tc.Calc(text, 500, DT_SINGLELINE);
    EXPECT_EQ(r.right, tc.Width(text));
    EXPECT_EQ(r.bottom, tm.tmHeight);
    EXPECT_EQ(tc.Width("中中"), 2 * tc.Width("中")) << "integer advances add up";
    EXPECT_EQ(tc.Width("中"), 12) << "a CJK character is one em wide";
    CFont pt;
    pt.CreatePointFont(110, "宋体");
    LOGFONTA lf;
    pt.GetLogFont(&lf);
    // 110 tenths of a point is 11 pt; at 96 dpi that is 11 * 96 / 72 = 14.67 pixels, rounded to
    // 15. The sign is negative because the value is an em height, not a cell height.
    EXPECT_EQ(lf.lfHeight, -15);
}

TEST(DrawText, AlignmentPlacesTheInkInTheRectangle) {
    struct Case {
        UINT format;
        const char* name;
    } cases[] = {{DT_LEFT | DT_TOP, "left top"},
                 {DT_CENTER | DT_VCENTER, "centre"},
                 {DT_RIGHT | DT_BOTTOM, "right bottom"}};
    for (const Case& c : cases) {
        // A new canvas for each case, so ink from the previous alignment cannot widen the bounds.
        TextCanvas tc(120, 40);
        const char* text = "Ab中文";
        const int w = tc.Width(text);
        TEXTMETRIC tm;
        GetTextMetrics(tc.dc, &tm);
        RECT r = {10, 5, 110, 35};
        DrawText(tc.dc, text, -1, &r, c.format | DT_SINGLELINE);
        const RECT ink = tc.Ink();
        // Empty ink would make the bounds below meaningless, so the test stops here if nothing was
        // drawn.
        ASSERT_LT(ink.left, ink.right) << c.name;
        // DT_LEFT and DT_TOP are zero and cannot be tested as bits, so the left and top positions
        // are the starting values and the other flags replace them. For a text 36 pixels wide,
        // centring gives (10 + 110 - 36) / 2 = 42 and right alignment gives 74.
        int left = 10;
        if (c.format & DT_CENTER)
            left = (10 + 110 - w) / 2;
        if (c.format & DT_RIGHT)
            left = 110 - w;
        int top = 5;
        if (c.format & DT_VCENTER)
            top = (5 + 35 - tm.tmHeight) / 2;
        if (c.format & DT_BOTTOM)
            top = 35 - tm.tmHeight;
        EXPECT_GE(ink.left, left) << c.name;
        // A glyph may start a pixel or two after its origin, and the last one may reach a pixel
        // past its advance; more than that means the line was put in the wrong place.
        EXPECT_LE(ink.left, left + 2) << c.name;
        EXPECT_LE(ink.right, left + w + 1) << c.name;
        EXPECT_GE(ink.top, top) << c.name;
        EXPECT_LE(ink.bottom, top + tm.tmHeight) << c.name;
    }
}

TEST(DrawText, WordBreaksKeepAsciiWordsAndBreakBetweenChineseCharacters) {
    TextCanvas tc(10, 10);
    const int lh = tc.LineHeight();
    // The pixel or two added to a measured width lets the named prefix fit but not the next
    // 12-pixel character. Eight characters at three to a line therefore take 3 + 3 + 2, three
    // lines. In the hard-break case 500 pixels rule out soft breaks, and \r\n has to count as one
    // break to give three lines.
    struct Case {
        const char* text;
        int width;
        int lines;
        const char* name;
    } cases[] = {
        {"上证指数 Shanghai Composite", tc.Width("上证指数 Shanghai") + 2, 2, "break at the blank"},
        {"上证指数深证成指", tc.Width("上证指") + 1, 3, "any double-byte boundary"},
        {"Composite", tc.Width("Comp"), 1, "a long word is not split"},
        {"行情\r\n报价\n成交", 500, 3, "hard breaks"},
        {"深证A股指数", tc.Width("深证A股") + 1, 2, "ASCII inside Chinese"},
    };
    for (const Case& c : cases) {
        RECT r = tc.Calc(c.text, c.width, DT_WORDBREAK);
        EXPECT_EQ(r.bottom, c.lines * lh) << c.name;
        // A first unit wider than the limit stays whole, so its line is expected to overflow. The
        // case is picked out by its name, so a new wording must be changed in both places.
        if (std::strcmp(c.name, "a long word is not split") != 0) {
            EXPECT_LE(r.right, c.width) << c.name;
        }
    }
    // The return value is the height; with a single line and vertical centring, the bottom offset.
    RECT r = {0, 0, 100, 40};
    // The result is measured from the rectangle's top to the bottom of the text: with a line
    // height of 14 it is (40 - 14) / 2 + 14 = 27.
    EXPECT_EQ(DrawText(tc.dc, "abc", -1, &r, DT_SINGLELINE | DT_VCENTER), (40 - lh) / 2 + lh);
}

// Each text wrapped at its width must draw exactly its lines, each drawn alone on its row, and
// measure as they do: marks that close a phrase do not begin a line, brackets that open one do
// not end it, while the line can break elsewhere.
TEST(DrawText, WordBreaksGiveTheseLinesDrawnAndMeasured) {
    TextCanvas tc(10, 10);
    const int lh = tc.LineHeight();
    // In the comma case the limit is 8 * 12 + 1 = 97 pixels, so eight characters fit and the comma
    // does not. The break before the comma is weak, so the line ends at the last good break,
    // before the eighth character, which moves down with the comma. The bracket case works from
    // the other side: the bracket itself fits, but the break after it is weak, so the line ends
    // before it.
    struct Case {
        const char* name;
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Chinese only", "上证指数深证成指创业板指", tc.Width("上证指数深") + 1, {"上证指数深", "证成指创业", "板指"}},
        {"a comma does not begin a line", "无法打开网页地址，请稍后再试", tc.Width("无法打开网页地址") + 1,
         {"无法打开网页地", "址，请稍后再试"}},
        {"a colon ends a line it fits on", "无法打开网页地址：请稍后再试", tc.Width("无法打开网页地址：") + 1,
         {"无法打开网页地址：", "请稍后再试"}},
        {"an ellipsis stays whole and off the line's start", "行情数据正在下载……请稍候",
         tc.Width("行情数据正在下载…") + 1, {"行情数据正在下", "载……请稍候"}},
        {"an opening bracket does not end a line", "本机没有能打开它的程序（返回3）",
         tc.Width("本机没有能打开它的程序（") + 1, {"本机没有能打开它的程序", "（返回3）"}},
        {"Latin words inside Chinese", "打开浏览器Firefox失败", tc.Width("打开浏览器Fire") + 1,
         {"打开浏览器", "Firefox失败"}},
        {"a comma after a Latin word", "请安装 xdg-utils，再试", tc.Width("请安装 xdg-utils") + 1,
         {"请安装", "xdg-utils，再试"}},
        // 0x6F, 0x5F, 0x57 and 0x5C ('o', '_', 'W', '\') are trail bytes here, never words or separators.
        {"GBK trail bytes of ASCII values", "無法開啟網頁誠運abc", tc.Width("無法開啟網頁誠") + 1,
         {"無法開啟網頁誠", "運abc"}},
        {"a Latin word longer than the line", "打开https://example.com/help页面", tc.Width("打开https") + 1,
         {"打开", "https://example.com/help", "页面"}},
        {"a Latin word longer than the line keeps its comma", "打开https://example.com/help，页面",
         tc.Width("打开https") + 1, {"打开", "https://example.com/help，", "页面"}},
        {"too narrow for a character and its mark", "汉，字", tc.Width("汉") + 1, {"汉", "，", "字"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.lines.size());
        int widest = 0;
        // The measured width must equal the widest expected line, not the wrap limit; for a long
        // Latin word it is larger than the limit.
        for (const std::string& line : c.lines)
            widest = std::max(widest, tc.Width(line.c_str()));
        const RECT calc = tc.Calc(c.text, c.width, DT_WORDBREAK);
        EXPECT_EQ(calc.bottom, n * lh) << "lines measured: " << calc.bottom / lh;
        EXPECT_EQ(calc.right, widest);

        // One spare row at the bottom keeps an unwanted extra line on the canvas, where the pixel
        // comparison can see it.
        Canvas wrapped(400, (n + 1) * lh), expected(400, (n + 1) * lh);
        for (Canvas* cv : {&wrapped, &expected}) {
            SelectObject(cv->dc, tc.font);
            SetBkMode(cv->dc, TRANSPARENT);
        }
        RECT all = {0, 0, c.width, n * lh};
        // Without clipping, a word wider than the limit leaves its full ink on both canvases, so
        // the overflow is compared too.
        DrawText(wrapped.dc, c.text, -1, &all, DT_WORDBREAK | DT_NOCLIP);
        for (int i = 0; i < n; ++i) {
            // The row has the same left and right edges as the wrapped rectangle, because DrawText
            // may shift a line by its ink to keep it inside those edges; other edges could shift
            // the two drawings differently.
            RECT row = {0, i * lh, c.width, (i + 1) * lh};
            DrawText(expected.dc, c.lines[static_cast<size_t>(i)].c_str(), -1, &row, DT_SINGLELINE | DT_NOCLIP);
        }
        EXPECT_TRUE(wrapped.Pixels() == expected.Pixels()) << "the lines drawn differ";
        // The font belongs to tc, so both canvases give it up before they go out of scope.
        for (Canvas* cv : {&wrapped, &expected})
            SelectObject(cv->dc, GetStockObject(SYSTEM_FONT));
    }
}

TEST(DrawText, EllipsesCutOnCharacterBoundariesAndFit) {
    TextCanvas tc(200, 20);
    const char* text = "上证综合指数ABCDEFG";
    // Three characters and the dots fit with 3 pixels to spare, too few for a fourth character of
    // 12 pixels.
    const int limit = tc.Width("上证综...") + 3;
    // Each Chinese character counts as a word, so the word ellipsis cuts this text at the same
    // place as the end ellipsis.
    for (UINT flag : {DT_END_ELLIPSIS, DT_WORD_ELLIPSIS}) {
        RECT r = tc.Calc(text, limit, DT_SINGLELINE | flag);
        EXPECT_LE(r.right, limit);
        // The lower bound shows that the cut is not made too early: more than two characters must
        // remain before the dots.
        EXPECT_GT(r.right, tc.Width("上证..."));
    }
    // The visible ink stays in the rectangle even without clipping.
    RECT r = {0, 0, limit, 20};
    DrawText(tc.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(tc.Ink().right, limit);
    // Text that fits is left alone.
    RECT fit = tc.Calc("上证", limit, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(fit.right, tc.Width("上证"));
}

TEST(DrawText, PrefixesAndTabs) {
    TextCanvas tc(100, 20);
    EXPECT_EQ(tc.Calc("&File", 500, DT_SINGLELINE).right, tc.Width("File"));
    EXPECT_EQ(tc.Calc("A&&B", 500, DT_SINGLELINE).right, tc.Width("A&B"));
    EXPECT_EQ(tc.Calc("&File", 500, DT_SINGLELINE | DT_NOPREFIX).right, tc.Width("&File"));
    TEXTMETRIC tm;
    GetTextMetrics(tc.dc, &tm);
    // A tab moves to the next multiple of eight average widths. With an average of 6 the stops are
    // 48 pixels apart, so "a" ends before the first stop and "b" starts at 48.
    EXPECT_EQ(tc.Calc("a\tb", 500, DT_SINGLELINE | DT_EXPANDTABS).right,
              8 * tm.tmAveCharWidth + tc.Width("b"));
    // The mnemonic is underlined below the baseline; hidden prefixes draw no underline.
    RECT r = {0, 0, 100, 20};
    DrawText(tc.dc, "&F", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
    const RECT plain = tc.Ink();
    // Wiped so that the second bounds come from the second drawing alone. "F" has nothing below
    // the baseline, so a lower bottom edge can come only from the underline.
    tc.Fill(RGB(255, 255, 255));
    DrawText(tc.dc, "&F", -1, &r, DT_SINGLELINE);
    EXPECT_GT(tc.Ink().bottom, plain.bottom);
}

TEST(DrawText, TextOutAlignmentBackgroundAndClipping) {
    TextCanvas tc(100, 30);
    const int w = tc.Width("成交量");
    SetTextAlign(tc.dc, TA_RIGHT | TA_TOP);
    SetBkMode(tc.dc, OPAQUE);
    SetBkColor(tc.dc, RGB(0, 0, 255));
    // The length is 6 bytes for three characters. With TA_RIGHT the reference point is the box's
    // right edge, so the filled columns run from 90 - w to 89; the checks below look at the first
    // column and at the ones just outside on either side.
    TextOut(tc.dc, 90, 2, "成交量", 6);
    EXPECT_EQ(tc.At(90 - w, 3), RGB(0, 0, 255)) << "opaque mode fills the text box";
    EXPECT_EQ(tc.At(90, 3), RGB(255, 255, 255));
    EXPECT_EQ(tc.At(89 - w, 3), RGB(255, 255, 255));
    // The blue box is erased and transparent mode restored, so that the bounds taken at the end
    // come from the clipped glyphs alone.
    tc.Fill(RGB(255, 255, 255));
    SetTextAlign(tc.dc, TA_LEFT | TA_TOP);
    SetBkMode(tc.dc, TRANSPARENT);
    RECT clip = {0, 0, 20, 30};
    // Twelve bytes are six characters, 72 pixels from x = 5, so without the clip the text would
    // run far past column 20.
    ExtTextOut(tc.dc, 5, 5, ETO_CLIPPED, &clip, "成交量成交量", 12, nullptr);
    EXPECT_LE(tc.Ink().right, 20);
}

TEST(DrawText, TheSymbolFaceIsDrawnAsShapes) {
    Canvas cv(64, 20);
    HFONT marlett = SongFont(-16, "Marlett");
    SelectObject(cv.dc, marlett);
    SIZE s;
    GetTextExtentPoint32(cv.dc, "01r", 3, &s);
    // This face bypasses text layout: each byte takes a square cell as wide as the em, so three
    // characters take 3 * 16 = 48 pixels.
    EXPECT_EQ(s.cx, 48);
    SetBkMode(cv.dc, TRANSPARENT);
    TextOut(cv.dc, 0, 0, "r", 1);
    const RECT ink = cv.Ink();
    EXPECT_GT(ink.right - ink.left, 4) << "the close glyph has ink";
    EXPECT_LE(ink.right, 16);
    SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(marlett);
}

// Draws each text with the glyph table and with full layout, at several positions and colours,
// and wants identical pixels and widths.
TEST(DrawText, AsciiGlyphTableDrawsAndMeasuresLikeLayout) {
    // The table keeps separate advances for runs with a letter and runs without, so both kinds are
    // here, together with pairs prone to kerning, blanks at both ends and punctuation.
    const char* texts[] = {"12.34", "-25.00", "+0.07%", "600000 SH", "AVAWAY Ty.", " a b ", "{[~]}|\\`"};
    struct Font {
        int height;
        LONG weight;
        BYTE italic;
    } fonts[] = {{-12, FW_NORMAL, 0}, {-14, FW_NORMAL, 0}, {-16, FW_BOLD, 0}, {-13, FW_NORMAL, 1}};
    for (const Font& fd : fonts) {
        LOGFONTA lf;
        lf.lfHeight = fd.height;
        lf.lfWeight = fd.weight;
        lf.lfItalic = fd.italic;
        std::strcpy(lf.lfFaceName, "宋体");
        HFONT font = CreateFontIndirect(&lf);
        std::vector<uint32_t> pictures[2];
        int widths[2][std::size(texts)] = {};
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 draws through the glyph table and pass 1 through full layout. The font,
            // positions and colours are the same in both, so any difference comes from the path
            // taken.
            qvp::gdi::EnableAsciiGlyphs(pass == 0);
            Canvas cv(200, 24 * static_cast<int>(std::size(texts)), RGB(0, 0, 0));
            SelectObject(cv.dc, font);
            SetBkMode(cv.dc, TRANSPARENT);
            for (size_t i = 0; i < std::size(texts); ++i) {
                const int y = static_cast<int>(i) * 24;
                SetTextColor(cv.dc, i % 2 ? RGB(255, 50, 50) : RGB(0, 230, 0));
                // The start moves right by a pixel with each text, and the right-aligned copy
                // below starts wherever its width puts it, so the paths are compared at several
                // offsets.
                TextOut(cv.dc, 3 + static_cast<int>(i), y, texts[i], static_cast<int>(std::strlen(texts[i])));
                RECT cell = {100, y, 196, y + 24};
                DrawText(cv.dc, texts[i], -1, &cell, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
                SIZE sz;
                GetTextExtentPoint32(cv.dc, texts[i], static_cast<int>(std::strlen(texts[i])), &sz);
                widths[pass][i] = sz.cx;
            }
            // The pixels are copied out here because the canvas is gone when the pass ends.
            pictures[pass] = cv.Pixels();
            if (pass == 0 && fd.height == -14)
                cv.Save("draw_ascii_text.png");
            SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
        }
        // The switch is process-wide and the last pass left it off; later tests that count layouts
        // would otherwise see each number laid out.
        qvp::gdi::EnableAsciiGlyphs(true);
        for (size_t i = 0; i < std::size(texts); ++i)
            EXPECT_EQ(widths[0][i], widths[1][i]) << texts[i] << " at " << fd.height;
        EXPECT_TRUE(pictures[0] == pictures[1]) << "pixels differ at height " << fd.height;
        DeleteObject(font);
    }
}

TEST(DrawText, AsciiTextSkipsLayoutOnceTheFaceIsKnown) {
    TextCanvas tc(100, 20);
    tc.Width("0");  // learns the face
    // Read after the face is learnt. Learning shapes its own runs without adding to this count,
    // which rises when a text is missing from the layout cache.
    const uint64_t before = qvp::TextMeasureCount();
    char buf[16];
    for (int i = 0; i < 50; ++i) {
        // The texts run from "0.00" to "1813.49" and are all different, so the layout cache could
        // not hide a number that was laid out. None has a letter, so they use the same advances as
        // the "0" above.
        std::snprintf(buf, sizeof buf, "%d.%02d", i * 37, i);
        RECT r = {0, 0, 100, 20};
        DrawText(tc.dc, buf, -1, &r, DT_RIGHT | DT_SINGLELINE);
    }
    EXPECT_EQ(qvp::TextMeasureCount(), before) << "new numbers were laid out";
    tc.Width("涨跌");
    // The count rises by one only if this thread has not already laid out the same text for the
    // same face, so the text must stay one that no earlier test uses with this font.
    EXPECT_EQ(qvp::TextMeasureCount(), before + 1) << "Chinese text still goes through layout";
}

// A quote board makes its fonts again each time it is shown: its texts, already laid out for the
// same face, are not laid out (nor kept) once more; a face that differs gets its own layouts.
TEST(DrawText, FontsMadeAgainShareTheTextsLaidOutForTheirFace) {
    Canvas cv(200, 20);
    // The font is deleted after each drawing, so each call brings a newly created one, and a cache
    // tied to font objects rather than to the face would miss every time.
    const auto draw = [&](HFONT font, const char* text) {
        HGDIOBJ old = SelectObject(cv.dc, font);
        RECT r = {0, 0, 200, 20};
        DrawText(cv.dc, text, -1, &r, DT_LEFT | DT_SINGLELINE);
        SelectObject(cv.dc, old);
        DeleteObject(font);
    };
    const auto song = [](bool strike) { return CreateFont(-14, 0, 0, 0, 400, 0, 0, strike, 0, 0, 0, 0, 0, "宋体"); };
    draw(song(false), "浦发银行 涨停");
    // Strike-out is part of the layout itself, so the struck-out font needs its own entry; both
    // are laid out before the count is read.
    draw(song(true), "浦发银行 涨停");
    const uint64_t before = qvp::TextMeasureCount();
    for (int shown = 0; shown < 20; ++shown) {
        draw(song(false), "浦发银行 涨停");
        draw(song(true), "浦发银行 涨停");
    }
    EXPECT_EQ(qvp::TextMeasureCount(), before) << "the same texts of the same faces were laid out again";
    draw(CreateFont(-16, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "宋体"), "浦发银行 涨停");
    // DrawText asks for the layout to measure, to find the ink and to draw, but the later requests
    // find it in the cache, so one new face adds exactly one.
    EXPECT_EQ(qvp::TextMeasureCount(), before + 1) << "another face lays its text out";
}

TEST(DrawText, PathEllipsisKeepsTheFileName) {
    TextCanvas tc(10, 10);
    const char* path = "C:\\Program Files\\Stock\\行情数据.dat";
    const int name_w = tc.Width("...\\行情数据.dat");
    // The limits are exact widths, and a text as wide as its limit counts as fitting. In the last
    // case there is no backslash, so the whole text is kept behind the dots and the result is
    // wider than the limit.
    struct Case {
        const char* text;
        int limit;
        const char* expect;  // the displayed text
    } cases[] = {
        {path, 1000, path},
        {path, tc.Width("C:\\P...\\行情数据.dat"), "C:\\P...\\行情数据.dat"},
        {path, name_w, "...\\行情数据.dat"},
        {"行情数据文件", tc.Width("...数据文件"), "...行情数据文件"},  // no backslash: the ellipsis leads
    };
    for (const Case& c : cases) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        RECT r = {0, 0, c.limit, 20};
        // The ellipsis is applied before DT_CALCRECT returns, so the buffer is rewritten although
        // nothing is drawn.
        DrawText(tc.dc, buf, -1, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
        EXPECT_EQ(r.right, tc.Width(c.expect)) << c.text << " in " << c.limit;
        const std::string expect = c.expect;
        if (expect.size() <= std::strlen(c.text)) {
            EXPECT_EQ(std::string(buf), expect);
        } else {
            // Written back within the text's own length, cut at a character boundary.
            EXPECT_EQ(expect.rfind(buf, 0), 0u) << buf;
            // The last case shows 15 bytes but may write back at most 12. The dots and four
            // characters take 11, and a fifth would need 13, so the result is one byte short at
            // most.
            EXPECT_GE(std::strlen(buf) + 1, std::strlen(c.text)) << buf;
        }
    }
    // A trail byte 0x5C inside a double-byte character is not a backslash: with no separator
    // the ellipsis leads (the result, longer than the text, is cut to its length).
    char buf[32];
    // The literal is split because a hex escape takes in every hex digit that follows, and "AB"
    // would be read as part of the last \x5c.
    std::snprintf(buf, sizeof buf, "%s",
                  "\xce\x5c\xce\x5c\xce\x5c\xce\x5c"
                  "AB");
    RECT r = {0, 0, tc.Width("...") + 1, 20};
    DrawText(tc.dc, buf, -1, &r, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
    // The text is 10 bytes and the result with dots would be 13. Three dots and three characters
    // make 9 bytes; a fourth character would make 11, so the copy stops there.
    EXPECT_STREQ(buf, "...\xce\x5c\xce\x5c\xce\x5c");
}

TEST(DrawText, ModifyStringWritesTheEllipsizedLineBackOnlyWhenAsked) {
    TextCanvas tc(10, 10);
    const int limit = tc.Width("ABCDEF...") + 1;
    struct Case {
        UINT format;
        bool modified;
    } cases[] = {
        {DT_END_ELLIPSIS | DT_MODIFYSTRING, true},
        {DT_END_ELLIPSIS, false},
        {DT_MODIFYSTRING, false},  // no ellipsis flag: nothing to write
    };
    for (const Case& c : cases) {
        // Filled anew for each case, since a case that writes back leaves the buffer shortened.
        char buf[32] = "ABCDEFGHIJKLMN";
        RECT r = {0, 0, limit, 20};
        DrawText(tc.dc, buf, -1, &r, DT_SINGLELINE | c.format);
        EXPECT_STREQ(buf, c.modified ? "ABCDEF..." : "ABCDEFGHIJKLMN") << c.format;
    }
    // Explicit length: bytes past it are never touched, and text that fits is left alone.
    char buf[32] = "ABCDEFGHIJKLMN#guard";
    RECT r = {0, 0, limit, 20};
    // The 14 bytes end just before "#guard". The shortened line takes 9 of them, and the
    // terminator at index 9 still falls within the length given.
    DrawText(tc.dc, buf, 14, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    EXPECT_EQ(std::string(buf, 9), "ABCDEF...");
    EXPECT_EQ(buf[9], 0);
    EXPECT_STREQ(buf + 14, "#guard");
    char fits[8] = "AB";
    DrawText(tc.dc, fits, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
    // Text that fits produces no changed line, so nothing is copied back.
    EXPECT_STREQ(fits, "AB");
    // A constant text is never written (the const overload ignores the flag).
    const char* constant = "ABCDEFGHIJKLMN";
    EXPECT_GT(DrawText(tc.dc, constant, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING), 0);
}

}  // namespace

TEST(DrawText, WordEllipsisDropsTheWordThatDoesNotFit) {
    TextCanvas tc(10, 10);
    // A cut is tried at the end of each word with the dots added. In the first case "Hello
    // wonderful..." is wider than the limit, so the last word end that fitted, after "Hello", is
    // used, even though part of the next word had room.
    struct Case {
        const char* text;
        const char* fits;    // the limit is this text's width
        const char* expect;  // the displayed text
    } cases[] = {
        {"Hello wonderful world", "Hello wonder...", "Hello..."},
        {"Hello wonderful world", "Hello wonderful w...", "Hello wonderful..."},
        {"Short", "Short", "Short"},
        {"Unbreakable", "Unbr...", "Unbr..."},  // one long word: cut as the end ellipsis does
        {"上证指数 今日", "上证指...", "上证指..."},   // every Chinese character is a word
    };
    for (const Case& c : cases) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.text);
        RECT r = {0, 0, tc.Width(c.fits), 20};
        DrawText(tc.dc, buf, -1, &r, DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
        EXPECT_EQ(std::string(buf), c.expect) << c.text;
        // The measured width is that of the shortened text, which can be well below the limit.
        EXPECT_EQ(r.right, tc.Width(c.expect)) << c.text;
    }
}

namespace {

// Text that fits its formatting rectangle leaves no pixel outside it, whatever the alignment,
// face and size, with or without clipping; clipping then cuts nothing. Two pixels of slack
// leave room for glyphs that reach a pixel past their advance (j, a backslash).
TEST(DrawText, TextThatFitsKeepsEveryPixelInsideItsRectangle) {
    const char* faces[] = {"宋体", "新宋体", "黑体", "Arial"};
    const char* texts[] = {"上证指数 3,281.50 +1.2%", "%", "W1j", "指数", "fj/\\"};
    const UINT aligns[] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (const char* face : faces)
        for (int height : {-11, -12, -13, -14, -16, -20})
            for (const char* text : texts)
                for (UINT align : aligns)
                    for (int slack : {2, 7}) {
                        Canvas cv(260, 40);
                        HFONT font = SongFont(height, face);
                        HGDIOBJ old = SelectObject(cv.dc, font);
                        SetBkMode(cv.dc, TRANSPARENT);
                        SIZE size;
                        GetTextExtentPoint32(cv.dc, text, static_cast<int>(std::strlen(text)), &size);
                        // The rectangle stands 20 pixels in from the left and 4 from the top, so
                        // ink that strays outside it lands on the canvas and is found.
                        RECT r = {20, 4, 20 + size.cx + slack, 36};
                        const UINT format = align | DT_SINGLELINE | DT_VCENTER;
                        // Drawn first without clipping to see where the ink really goes, then
                        // again with it; equal pixels mean that the clip removed nothing.
                        DrawText(cv.dc, text, -1, &r, format | DT_NOCLIP);
                        const RECT ink = cv.Ink();
                        const std::vector<uint32_t> unclipped = cv.Pixels();
                        cv.Fill(RGB(255, 255, 255));
                        DrawText(cv.dc, text, -1, &r, format);
                        const std::string what = std::string(face) + " " + std::to_string(height) + " \"" +
                                                 text + "\" align " + std::to_string(align) + " slack " +
                                                 std::to_string(slack);
                        EXPECT_GE(ink.left, r.left) << what;
                        // DrawText moves a line whose ink would cross an edge. Right-aligned with
                        // a slack of 2 and a width of 50, the text starts at 22 in a rectangle
                        // ending at 72; ink reaching 51 would end at 73, so the line starts at 21
                        // instead.
                        EXPECT_LE(ink.right, r.right) << what;
                        EXPECT_GE(ink.top, r.top) << what;
                        EXPECT_LE(ink.bottom, r.bottom) << what;
                        EXPECT_TRUE(cv.Pixels() == unclipped) << what << ": clipping cut a glyph";
                        SelectObject(cv.dc, old);
                        DeleteObject(font);
                    }
}

}  // namespace

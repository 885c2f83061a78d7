// Faces: the shipped face map (requested face and pixel size to the family that draws a text,
// bitmap strike, hinted outline or antialiased outline) checked against fontconfig's own answer
// and against what the drawing layer uses; equal advances for digits in every mapped face; and
// the review pictures of a quote row in each face, old map beside new.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/tests/draw_canvas.h"
#include "platform/sys/codepage.h"
#include "tests/support/checkout_paths.h"

namespace {

enum class Drawn { kStrike, kHinted, kSmooth };

const char* DrawnName(Drawn d) {
    return d == Drawn::kStrike ? "bitmap strike" : d == Drawn::kHinted ? "hinted outline" : "smooth outline";
}

HFONT FaceFont(const char* face, int px, LONG weight = FW_NORMAL) {
    LOGFONTA lf;
    lf.lfHeight = -px;
    lf.lfWeight = weight;
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, face);
    return CreateFontIndirect(&lf);
}

// What fontconfig itself picks for a face, size and character, as a text layout falls back:
// the first font of the sorted list that has the character.
struct FcAnswer {
    std::string family;
    Drawn drawn = Drawn::kSmooth;
};

FcAnswer AskFontconfig(const char* face_gbk, int px, FcChar32 ch) {
    FcAnswer out;
    const std::string face = qvp::GbkToUtf8(face_gbk);
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddDouble(p, FC_PIXEL_SIZE, px);
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, p, FcTrue, nullptr, &result);
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, ch))
            continue;
        FcPattern* font = FcFontRenderPrepare(nullptr, p, sorted->fonts[i]);
        FcChar8* family = nullptr;
        FcPatternGetString(font, FC_FAMILY, 0, &family);
        out.family = reinterpret_cast<const char*>(family);
        FcBool antialias = FcTrue, bitmaps = FcFalse;
        FcPatternGetBool(font, FC_ANTIALIAS, 0, &antialias);
        FcPatternGetBool(font, FC_EMBEDDED_BITMAP, 0, &bitmaps);
        out.drawn = antialias ? Drawn::kSmooth : Drawn::kHinted;
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetString(font, FC_FILE, 0, &file);
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FT_Library lib;
        FT_Face ft;
        if (!antialias && bitmaps && FT_Init_FreeType(&lib) == 0) {
            if (FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &ft) == 0) {
                for (int s = 0; s < ft->num_fixed_sizes; ++s)
                    if ((ft->available_sizes[s].y_ppem + 32) / 64 == px)
                        out.drawn = Drawn::kStrike;
                FT_Done_Face(ft);
            }
            FT_Done_FreeType(lib);
        }
        FcPatternDestroy(font);
        break;
    }
    if (sorted)
        FcFontSetDestroy(sorted);
    FcPatternDestroy(p);
    return out;
}

TEST(DrawFaces, FaceMapResolvesEachFaceAndSizeAsFontconfigAnswers) {
    const char* song = "AR PL UMing CN";
    const char* hei = "WenQuanYi Zen Hei Sharp";
    const char* latin = "DejaVu Sans";
    struct Case {
        const char* face;  // "" stands for the default GUI font
        int px;
        const char* sample;
        const char* family;
        Drawn drawn;
    } cases[] = {
        {"宋体", 11, "指", song, Drawn::kStrike},
        {"宋体", 12, "指", song, Drawn::kStrike},
        {"宋体", 14, "数", song, Drawn::kStrike},
        {"宋体", 16, "数", song, Drawn::kStrike},
        {"宋体", 12, "0", song, Drawn::kStrike},  // digits from the same face, as bitmaps
        {"宋体", 9, "指", song, Drawn::kHinted},  // no strike so small
        {"宋体", 20, "指", song, Drawn::kSmooth},
        {"宋体", 32, "0", song, Drawn::kSmooth},
        {"新宋体", 12, "指", song, Drawn::kStrike},
        {"新宋体", 16, "5", song, Drawn::kStrike},
        {"SimSun", 14, "指", song, Drawn::kStrike},
        {"MS Shell Dlg", 12, "指", song, Drawn::kStrike},
        {"", 12, "指", song, Drawn::kStrike},
        {"黑体", 12, "指", hei, Drawn::kStrike},
        {"黑体", 14, "数", hei, Drawn::kStrike},
        {"黑体", 16, "数", hei, Drawn::kStrike},
        {"黑体", 11, "数", hei, Drawn::kHinted},
        {"黑体", 24, "数", hei, Drawn::kSmooth},
        {"SimHei", 12, "指", hei, Drawn::kStrike},
        {"Arial", 12, "0", latin, Drawn::kHinted},
        {"Arial", 12, "指", song, Drawn::kStrike},  // Chinese in a Latin face: the Song face
        {"Tahoma", 18, "A", latin, Drawn::kSmooth},
        {"MS Sans Serif", 13, "A", latin, Drawn::kHinted},
    };
    for (const Case& c : cases) {
        const std::string what =
            qvp::GbkToUtf8(std::string(c.face) + " " + std::to_string(c.px) + "px \"" + c.sample + "\"");
        const std::string utf8 = qvp::GbkToUtf8(c.sample);
        FcChar32 ch = 0;
        ASSERT_GT(FcUtf8ToUcs4(reinterpret_cast<const FcChar8*>(utf8.c_str()), &ch, static_cast<int>(utf8.size())), 0);
        Canvas cv(8, 8);
        HFONT font = nullptr;
        if (*c.face) {
            font = FaceFont(c.face, c.px);
            SelectObject(cv.dc, font);
        } else {
            SelectObject(cv.dc, GetStockObject(DEFAULT_GUI_FONT));
        }
        // The drawing layer's font (the first use loads the shipped map into fontconfig).
        const qvp::gdi::ResolvedFace used = qvp::gdi::ResolveFace(cv.dc, c.sample);
        const FcAnswer fc = AskFontconfig(*c.face ? c.face : "宋体", c.px, ch);
        EXPECT_EQ(fc.family, c.family) << what << ": fontconfig";
        EXPECT_EQ(DrawnName(fc.drawn), std::string(DrawnName(c.drawn))) << what << ": fontconfig";
        EXPECT_EQ(used.family, c.family) << what << ": drawing layer";
        EXPECT_EQ(used.antialiased, c.drawn == Drawn::kSmooth) << what << ": drawing layer";
        EXPECT_EQ(used.strike, c.drawn == Drawn::kStrike) << what << ": drawing layer";
        EXPECT_EQ(used.hinted, c.drawn != Drawn::kSmooth) << what << ": drawing layer";
        SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
        if (font)
            DeleteObject(font);
    }
}

// Prices line up in columns: every digit has one advance, in every mapped face and size, and a
// number is as wide as its digit count says.
TEST(DrawFaces, DigitsShareOneAdvanceInEveryMappedFace) {
    for (const char* face : {"宋体", "新宋体", "黑体", "SimSun", "SimHei", "MS Shell Dlg", "Arial", "Tahoma"})
        for (int px : {11, 12, 13, 14, 15, 16, 18, 24})
            for (LONG weight : {FW_NORMAL, FW_BOLD}) {
                Canvas cv(8, 8);
                HFONT font = FaceFont(face, px, weight);
                SelectObject(cv.dc, font);
                const std::string what = qvp::GbkToUtf8(std::string(face) + " " + std::to_string(px) +
                                                        "px weight " + std::to_string(weight));
                SIZE zero;
                GetTextExtentPoint32(cv.dc, "0", 1, &zero);
                EXPECT_GT(zero.cx, 0) << what;
                for (char d = '1'; d <= '9'; ++d) {
                    SIZE s;
                    GetTextExtentPoint32(cv.dc, &d, 1, &s);
                    EXPECT_EQ(s.cx, zero.cx) << what << " digit " << d;
                }
                const char* prices[] = {"11.11", "88.88", "10.52", "-9.07", "3281.50"};
                SIZE a, b;
                GetTextExtentPoint32(cv.dc, prices[0], 5, &a);
                GetTextExtentPoint32(cv.dc, prices[1], 5, &b);
                EXPECT_EQ(a.cx, b.cx) << what;
                GetTextExtentPoint32(cv.dc, "0123456789", 10, &a);
                EXPECT_EQ(a.cx, 10 * zero.cx) << what;
                SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
                DeleteObject(font);
            }
}

// Swaps in another face map for the life of the object, then the shipped one again.
class FaceMapScope {
public:
    explicit FaceMapScope(const std::string& file) { EXPECT_TRUE(qvp::UseFaceMap(file)) << file; }
    ~FaceMapScope() { EXPECT_TRUE(qvp::UseFaceMap(qvp::gdi::FcConfigPath())); }
    FaceMapScope(const FaceMapScope&) = delete;
    FaceMapScope& operator=(const FaceMapScope&) = delete;
};

constexpr int kRowHeight = 22, kLabelWidth = 76;

// The cells of the row, wide enough for the largest size.
struct QuoteCell {
    const char* text;
    int width;
    COLORREF color;
    UINT align;
};
const QuoteCell kQuoteCells[] = {
    {"600000", 66, RGB(230, 230, 230), DT_LEFT},  {"浦发银行", 70, RGB(255, 255, 0), DT_LEFT},
    {"10.52", 50, RGB(255, 50, 50), DT_RIGHT},    {"+0.13", 50, RGB(255, 50, 50), DT_RIGHT},
    {"+1.25%", 60, RGB(255, 50, 50), DT_RIGHT},   {"9.87", 44, RGB(0, 230, 0), DT_RIGHT},
    {"35812万", 70, RGB(230, 230, 0), DT_RIGHT}, {"上证指数", 70, RGB(230, 230, 230), DT_RIGHT}};
constexpr int kRowWidth = kLabelWidth + 480 + 8 * 4;

// One quote-list row as the terminal draws it: code, name, prices and volume, right-aligned
// numbers in the list's colours on its dark background, with a label at the left.
void DrawQuoteRow(HDC dc, const char* face, int px, int y, int x0, LONG weight = FW_NORMAL) {
    HFONT label_font = FaceFont("Tahoma", 11);
    HGDIOBJ old = SelectObject(dc, label_font);
    SetTextColor(dc, RGB(150, 150, 150));
    char label[48];
    std::snprintf(label, sizeof label, "%s %d%s", *face ? face : "GUI", px, weight >= FW_BOLD ? " B" : "");
    RECT lr = {x0 + 2, y, x0 + kLabelWidth - 2, y + kRowHeight};
    DrawText(dc, label, -1, &lr, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    HFONT font = *face ? FaceFont(face, px, weight) : nullptr;
    SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    int x = x0 + kLabelWidth;
    for (const QuoteCell& c : kQuoteCells) {
        RECT r = {x, y, x + c.width, y + kRowHeight};
        SetTextColor(dc, c.color);
        DrawText(dc, c.text, -1, &r, c.align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        x += c.width + 4;
    }
    SelectObject(dc, old);
    DeleteObject(label_font);
    if (font)
        DeleteObject(font);
}

// The faces of the map at the list's sizes; the default GUI font ("") has one size.
struct ReviewFace {
    const char* face;
    std::vector<int> sizes;
    LONG weight = FW_NORMAL;
};
const ReviewFace kReviewFaces[] = {{"宋体", {12, 14, 16}}, {"宋体", {16}, FW_BOLD}, {"新宋体", {12, 14, 16}},
                                   {"黑体", {12, 14, 16}}, {"", {12}},              {"Arial", {12, 14, 16}}};
constexpr int kReviewSizes[] = {12, 14, 16};

// The quote row at 12, 14 and 16 pixels in each mapped face (artifacts/draw_faces.png), at
// 100% zoom; every row has ink and stays in the picture.
TEST(DrawFaces, ReviewPictureOfTheQuoteRowInEachFace) {
    int rows = 0;
    for (const ReviewFace& f : kReviewFaces)
        rows += static_cast<int>(f.sizes.size());
    Canvas cv(kRowWidth, rows * kRowHeight, RGB(0, 0, 0));
    SetBkMode(cv.dc, TRANSPARENT);
    int y = 0;
    for (const ReviewFace& f : kReviewFaces)
        for (int px : f.sizes) {
            DrawQuoteRow(cv.dc, f.face, px, y, 0, f.weight);
            y += kRowHeight;
        }
    cv.Save("draw_faces.png");
    for (int row = 0; row < rows; ++row) {
        bool inked = false;
        for (int yy = row * kRowHeight; yy < (row + 1) * kRowHeight && !inked; ++yy)
            for (int x = kLabelWidth; x < kRowWidth && !inked; ++x)
                inked = cv.At(x, yy) != RGB(0, 0, 0);
        EXPECT_TRUE(inked) << "row " << row;
    }
    EXPECT_LT(cv.Ink(RGB(0, 0, 0)).right, kRowWidth) << "the last cell stays in the picture";
}

// Old and new side by side (artifacts/draw_faces_old_new.png): the map before the Song faces on
// the left, the shipped map on the right. The new Song rows at 12 to 16 pixels hold no grey
// pixel (bitmaps, one colour per stroke), the old ones do.
TEST(DrawFaces, ReviewStripOfTheOldAndTheNewFaceMap) {
    const int rows = static_cast<int>(std::size(kReviewSizes)) * 2;
    Canvas cv(2 * kRowWidth + 8, rows * kRowHeight, RGB(0, 0, 0));
    SetBkMode(cv.dc, TRANSPARENT);
    auto paint = [&](int x0) {
        int y = 0;
        for (const char* face : {"宋体", "黑体"})
            for (int px : kReviewSizes) {
                DrawQuoteRow(cv.dc, face, px, y, x0);
                y += kRowHeight;
            }
    };
    {
        FaceMapScope old_map(qvtest::SourceDir() + "/platform/gfx/tests/hei_face_map.conf");
        paint(0);
    }
    paint(kRowWidth + 8);
    cv.Save("draw_faces_old_new.png");
    // Pixels of the Song rows' name cells: mixed (neither background nor the name's colour)
    // and inked (the name's colour).
    auto count = [&](int x0, bool mixed) {
        int n = 0;
        for (int y = 0; y < static_cast<int>(std::size(kReviewSizes)) * kRowHeight; ++y)
            for (int x = x0 + kLabelWidth + 70; x < x0 + kLabelWidth + 70 + 70; ++x) {
                const COLORREF p = cv.At(x, y);
                n += mixed ? p != RGB(0, 0, 0) && p != RGB(255, 255, 0) : p == RGB(255, 255, 0);
            }
        return n;
    };
    const int new_x = kRowWidth + 8;
    EXPECT_GT(count(0, true), 0) << "the old map antialiases";
    EXPECT_GT(count(new_x, false), 100) << "the new map draws the names";
    EXPECT_EQ(count(new_x, true), 0) << "the new map draws Song names in whole pixels";
}

}  // namespace

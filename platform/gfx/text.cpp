// Fonts and text: LOGFONT descriptions on pango, face names mapped through the fontconfig file
// shipped in Sys, GBK text converted at this edge, DrawText's layout rules, TextOut/ExtTextOut.
// Pango objects are per thread; measured layouts are cached per thread.
#include <fontconfig/fontconfig.h>
#include <cairo-ft.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "platform/gfx/gdi_internal.h"

namespace qvp::gdi {
namespace {

std::atomic<uint64_t> g_font_serial{1};
std::atomic<uint64_t> g_measure_count{0};
std::atomic<unsigned> g_face_map_generation{0};  // bumped when the face map is replaced

std::string FacePath() {
    return qvp::ProgramDir() + "/../Sys/fonts.conf";
}

// Adds the system's face names to fontconfig's rules once, before the first font is used.
void LoadFontConfig() {
    static std::once_flag once;
    std::call_once(once, [] {
        FcInit();
        const std::string path = qvp::OsPath(FacePath());
        if (!FcConfigParseAndLoad(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()),
                                  FcTrue))
            std::fprintf(stderr, "qvp: font configuration %s not loaded; system face names fall back\n",
                         path.c_str());
    });
}

// Horizontal reach of a run's ink from its origin, in pixels; empty for blank text.
struct InkSpan {
    int left = 0, right = 0;
    bool empty() const { return right <= left; }
    void Add(const InkSpan& other, int dx) {
        if (other.empty())
            return;
        if (empty())
            *this = {other.left + dx, other.right + dx};
        else
            left = std::min(left, other.left + dx), right = std::max(right, other.right + dx);
    }
};

struct Shaped {
    PangoLayout* layout = nullptr;
    int width = 0;
    double baseline = 0;
    InkSpan ink;
};

std::atomic<bool> g_ascii_glyphs{true};

constexpr int kFirstAscii = 0x20, kAsciiCount = 0x7F - 0x20;

// Glyphs and advances of the printable ASCII characters of one face, as pango shapes them in
// running text. Live numbers are new text on every frame, and laying each out costs more than
// the frame has; with this table an ASCII run is measured by adding advances and drawn as a
// glyph string. Kerning makes an advance depend on the next character, so advances are kept
// per pair, for runs with a letter (shaped as Latin) and without (digits and signs). A face
// whose shaping the pairs don't predict (ligatures, fallback faces, wider context) is marked
// unusable and keeps the layout path.
struct AsciiGlyphs {
    static constexpr int kEnd = kAsciiCount;  // no next character
    enum State : uint8_t { kUnknown, kUsable, kUnusable };
    State state[2] = {kUnknown, kUnknown};              // per class, learnt on first use
    bool seen[kAsciiCount] = {};                        // glyph[] filled in
    PangoFont* font = nullptr;                          // owned reference
    PangoGlyphInfo glyph[kAsciiCount] = {};             // glyph id and attributes
    int ink_left[kAsciiCount] = {};                     // glyph ink from its origin, pango units
    int ink_right[kAsciiCount] = {};                    // (equal when the glyph has none)
    int advance[2][kAsciiCount][kAsciiCount + 1] = {};  // [no letter][char][next char or kEnd], pango units
    ~AsciiGlyphs() {
        if (font)
            g_object_unref(font);
    }
    static int Class(std::string_view s) {
        for (char c : s)
            if (g_ascii_isalpha(c))
                return 0;
        return 1;
    }
    int Advance(int cls, std::string_view s, size_t i) const {
        const int next = i + 1 < s.size() ? s[i + 1] - kFirstAscii : kEnd;
        return advance[cls][s[i] - kFirstAscii][next];
    }
};

// Every ordered pair of the given characters once (a de Bruijn sequence of order 2).
std::string AllPairs(const std::string& alphabet) {
    const size_t k = alphabet.size();
    std::string out;
    // Lyndon words of length 1 and 2 in order (i, then i j for every j > i), closed by the first.
    for (size_t i = 0; i < k; ++i) {
        out += alphabet[i];
        for (size_t j = i + 1; j < k; ++j)
            out += alphabet[i], out += alphabet[j];
    }
    out += alphabet[0];
    return out;
}

bool IsAsciiRun(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < kFirstAscii || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

// One per thread: pango's font maps and contexts are not shared between threads.
class Engine {
public:
    Engine() { Open(); }
    ~Engine() {
        Close();
        pango_glyph_string_free(glyphs_);
    }
    PangoContext* ctx() const { return ctx_; }

    // Starts over with a fresh font map after the face map was replaced.
    void Follow(unsigned generation) {
        if (generation == generation_)
            return;
        Close();
        Open();
    }

    const Shaped& Shape(const Font* font, std::string_view gbk) {
        key_ = FaceKey(font);
        key_.append(gbk);
        auto it = cache_.find(key_);
        if (it != cache_.end())
            return it->second;
        if (cache_.size() >= kCacheLimit)
            Clear();
        g_measure_count.fetch_add(1, std::memory_order_relaxed);
        Shaped s;
        s.layout = pango_layout_new(ctx_);
        pango_layout_set_single_paragraph_mode(s.layout, TRUE);
        pango_layout_set_font_description(s.layout, font->desc);
        // The underline is drawn by DrawRun on whole pixels: pango's own is a fractional
        // rectangle that drawing without antialiasing drops for some faces.
        if (font->lf.lfStrikeOut) {
            PangoAttrList* attrs = pango_attr_list_new();
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
            pango_layout_set_attributes(s.layout, attrs);
            pango_attr_list_unref(attrs);
        }
        const std::string utf8 = qvp::GbkToUtf8(gbk);
        pango_layout_set_text(s.layout, utf8.data(), static_cast<int>(utf8.size()));
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(s.layout, &ink, &logical);
        s.width = logical.width;
        s.ink = {ink.x, ink.x + ink.width};
        s.baseline = pango_layout_get_baseline(s.layout) / static_cast<double>(PANGO_SCALE);
        return cache_.emplace(key_, s).first->second;
    }

    // The ASCII table of a font, or nullptr when its ASCII text must go through layout.
    const AsciiGlyphs* Ascii(const Font* font, int cls) {
        if (!g_ascii_glyphs.load(std::memory_order_relaxed) || font->lf.lfUnderline || font->lf.lfStrikeOut)
            return nullptr;
        auto it = ascii_by_serial_.find(font->serial);
        if (it == ascii_by_serial_.end()) {
            // Keyed by description too, so fonts created again for every paint share one table.
            const std::string desc_key = DescriptionText(font);
            if (ascii_.size() >= kAsciiFaceLimit || ascii_by_serial_.size() >= kCacheLimit) {
                ascii_by_serial_.clear();
                ascii_.clear();
            }
            auto& slot = ascii_[desc_key];
            if (!slot)
                slot = std::make_unique<AsciiGlyphs>();
            it = ascii_by_serial_.emplace(font->serial, slot.get()).first;
        }
        AsciiGlyphs* t = it->second;
        if (t->state[cls] == AsciiGlyphs::kUnknown)
            t->state[cls] = LearnAscii(font->desc, cls, t) ? AsciiGlyphs::kUsable : AsciiGlyphs::kUnusable;
        return t->state[cls] == AsciiGlyphs::kUsable ? t : nullptr;
    }

    // Width in pixels of a run of printable ASCII, as the run's layout would measure it.
    static int AsciiWidth(const AsciiGlyphs& t, std::string_view s) {
        const int cls = AsciiGlyphs::Class(s);
        int64_t units = 0;
        for (size_t i = 0; i < s.size(); ++i)
            units += t.Advance(cls, s, i);
        return static_cast<int>((units + PANGO_SCALE - 1) / PANGO_SCALE);
    }

    // Where the ink of a run of printable ASCII reaches, as AsciiWidth measures it.
    static InkSpan AsciiInk(const AsciiGlyphs& t, std::string_view s) {
        const int cls = AsciiGlyphs::Class(s);
        int64_t pos = 0, left = 0, right = 0;
        bool any = false;
        for (size_t i = 0; i < s.size(); ++i) {
            const int c = s[i] - kFirstAscii;
            if (t.ink_right[c] > t.ink_left[c]) {
                left = any ? std::min(left, pos + t.ink_left[c]) : pos + t.ink_left[c];
                right = any ? std::max(right, pos + t.ink_right[c]) : pos + t.ink_right[c];
                any = true;
            }
            pos += t.Advance(cls, s, i);
        }
        if (!any)
            return {};
        return {static_cast<int>(std::floor(left / double(PANGO_SCALE))),
                static_cast<int>(std::ceil(right / double(PANGO_SCALE)))};
    }

    // Draws a run of printable ASCII with its baseline's left end at (x, y).
    void ShowAscii(cairo_t* cr, const AsciiGlyphs& t, std::string_view s, double x, double y) {
        const int n = static_cast<int>(s.size());
        pango_glyph_string_set_size(glyphs_, n);
        const int cls = AsciiGlyphs::Class(s);
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<size_t>(i);
            glyphs_->glyphs[i] = t.glyph[s[k] - kFirstAscii];
            glyphs_->glyphs[i].geometry.width = t.Advance(cls, s, k);
            glyphs_->log_clusters[i] = i;
        }
        cairo_move_to(cr, x, y);
        pango_cairo_show_glyph_string(cr, t.font, glyphs_);
    }

private:
    static constexpr size_t kCacheLimit = 4096;
    static constexpr size_t kAsciiFaceLimit = 64;

    // Learns the pairs of a class from pango's own shaping of every pair, and the last character
    // of a run from short runs; then checks that the table predicts the pairs again in another
    // order. Costs some milliseconds once per face, class and thread.
    bool LearnAscii(const PangoFontDescription* desc, int cls, AsciiGlyphs* t) {
        std::string alphabet;
        for (int c = kFirstAscii; c < 0x7F; ++c)
            if (cls == 0 || !g_ascii_isalpha(static_cast<char>(c)))
                alphabet += static_cast<char>(c);
        const std::string pairs = AllPairs(alphabet);
        if (!ShapeRun(desc, pairs, cls, t, true))
            return false;
        for (char c : alphabet) {
            std::string run(1, c);
            if (cls == 0 && !g_ascii_isalpha(c))
                run.insert(run.begin(), 'a');  // still a Latin run
            if (!ShapeRun(desc, run, cls, t, true))
                return false;
        }
        return ShapeRun(desc, std::string(pairs.rbegin(), pairs.rend()), cls, t, false);
    }

    // Lays out one run and learns (or, with learn false, checks) its glyphs and advances.
    bool ShapeRun(const PangoFontDescription* desc, const std::string& text, int cls, AsciiGlyphs* t,
                  bool learn) {
        PangoLayout* layout = pango_layout_new(ctx_);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        bool ok = false;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        if (pango_layout_get_line_count(layout) == 1 && line && line->runs && !line->runs->next)
            ok = LearnRun(static_cast<const PangoGlyphItem*>(line->runs->data), text, cls, t, learn);
        g_object_unref(layout);
        return ok;
    }

    static bool LearnRun(const PangoGlyphItem* run, const std::string& text, int cls, AsciiGlyphs* t,
                         bool learn) {
        const PangoGlyphString* g = run->glyphs;
        const int n = static_cast<int>(text.size());
        PangoFont* font = run->item->analysis.font;
        if (run->item->offset != 0 || run->item->length != n || g->num_glyphs != n || !font ||
            (t->font && t->font != font))
            return false;
        for (int i = 0; i < n; ++i) {
            const PangoGlyphInfo& gi = g->glyphs[i];
            const auto k = static_cast<size_t>(i);
            const int c = text[k] - kFirstAscii;
            if (g->log_clusters[i] != i || gi.geometry.x_offset != 0 || gi.geometry.y_offset != 0 ||
                (gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG))
                return false;
            if (!t->seen[c]) {
                t->seen[c] = true;
                t->glyph[c] = gi;
                PangoRectangle ink;
                pango_font_get_glyph_extents(font, gi.glyph, &ink, nullptr);
                t->ink_left[c] = ink.x;
                t->ink_right[c] = ink.x + ink.width;
            } else if (t->glyph[c].glyph != gi.glyph) {
                return false;
            }
            const int next = i + 1 < n ? text[k + 1] - kFirstAscii : AsciiGlyphs::kEnd;
            int& adv = t->advance[cls][c][next];
            if (learn && (next != AsciiGlyphs::kEnd || i == n - 1))
                adv = gi.geometry.width;
            else if (adv != gi.geometry.width)
                return false;
        }
        if (!t->font)
            t->font = static_cast<PangoFont*>(g_object_ref(font));
        return true;
    }

    void Open() {
        LoadFontConfig();
        generation_ = g_face_map_generation.load(std::memory_order_acquire);
        map_ = pango_cairo_font_map_new();
        ctx_ = pango_font_map_create_context(map_);
        pango_cairo_context_set_resolution(ctx_, 96);
        // Antialiasing, hinting and embedded bitmaps are the face map's to choose by pixel size
        // (its rules come last, so they are the same on every machine); advances are whole
        // pixels, as the original's text functions answer.
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(ctx_, o);
        cairo_font_options_destroy(o);
        pango_context_set_language(ctx_, pango_language_from_string("zh-cn"));
    }
    static std::string DescriptionText(const Font* font) {
        char* d = pango_font_description_to_string(font->desc);
        std::string text(d);
        g_free(d);
        return text;
    }
    // What shapes a font's text: its description and strike-out. Fonts made again for every view
    // or paint (each a new serial) share the texts shaped for the first, instead of filling the
    // cache with copies until it is cleared.
    const std::string& FaceKey(const Font* font) {
        auto it = face_by_serial_.find(font->serial);
        if (it != face_by_serial_.end())
            return it->second;
        if (face_by_serial_.size() >= kCacheLimit)
            face_by_serial_.clear();
        std::string key = DescriptionText(font);
        key += font->lf.lfStrikeOut ? '\1' : '\0';  // no description holds these: the text follows
        return face_by_serial_.emplace(font->serial, std::move(key)).first->second;
    }
    void Close() {
        Clear();
        face_by_serial_.clear();
        ascii_by_serial_.clear();
        ascii_.clear();
        g_object_unref(ctx_);
        g_object_unref(map_);
    }
    void Clear() {
        for (auto& [k, v] : cache_)
            g_object_unref(v.layout);
        cache_.clear();
    }
    unsigned generation_ = 0;
    PangoFontMap* map_ = nullptr;
    PangoContext* ctx_ = nullptr;
    std::unordered_map<std::string, Shaped> cache_;  // by FaceKey and text
    std::unordered_map<uint64_t, std::string> face_by_serial_;
    std::string key_;
    std::unordered_map<std::string, std::unique_ptr<AsciiGlyphs>> ascii_;  // by font description
    std::unordered_map<uint64_t, AsciiGlyphs*> ascii_by_serial_;           // into ascii_
    PangoGlyphString* glyphs_ = pango_glyph_string_new();                  // scratch for ShowAscii
};

Engine& ThisEngine() {
    thread_local Engine engine;
    engine.Follow(g_face_map_generation.load(std::memory_order_acquire));
    return engine;
}

bool EqualNoCase(const char* a, const char* b) {
    return qvp::AsciiCompareNoCase(a, b) == 0;
}

const FontMetrics& Metrics(Font* f) {
    std::call_once(f->metrics_once, [f] {
        FontMetrics& m = f->metrics;
        if (f->marlett) {
            m.ascent = static_cast<int>(std::lround(f->em_px));
            m.height = m.ascent;
            m.ave_width = m.max_width = m.ascent;
            return;
        }
        PangoFontMetrics* pm = pango_context_get_metrics(ThisEngine().ctx(), f->desc, nullptr);
        m.ascent = static_cast<int>(std::lround(pango_font_metrics_get_ascent(pm) / double(PANGO_SCALE)));
        m.descent = static_cast<int>(std::lround(pango_font_metrics_get_descent(pm) / double(PANGO_SCALE)));
        m.height = m.ascent + m.descent;
        m.ave_width = static_cast<int>(
            std::lround(pango_font_metrics_get_approximate_char_width(pm) / double(PANGO_SCALE)));
        m.max_width = static_cast<int>(std::lround(f->em_px));
        m.underline_thickness =
            std::max(1, static_cast<int>(std::lround(pango_font_metrics_get_underline_thickness(pm) / double(PANGO_SCALE))));
        m.underline_below = std::clamp(
            static_cast<int>(std::lround(-pango_font_metrics_get_underline_position(pm) / double(PANGO_SCALE))), 1,
            std::max(1, m.descent - m.underline_thickness));
        pango_font_metrics_unref(pm);
    });
    return f->metrics;
}

// Cell height of a face per pixel of em size, for positive (cell) LOGFONT heights.
double CellPerEm(PangoFontDescription* desc) {
    PangoFontDescription* probe = pango_font_description_copy(desc);
    pango_font_description_set_absolute_size(probe, 100 * PANGO_SCALE);
    PangoFontMetrics* pm = pango_context_get_metrics(ThisEngine().ctx(), probe, nullptr);
    const double cell = (pango_font_metrics_get_ascent(pm) + pango_font_metrics_get_descent(pm)) /
                        double(PANGO_SCALE) / 100.0;
    pango_font_metrics_unref(pm);
    pango_font_description_free(probe);
    return cell > 0.1 ? cell : 1.0;
}

// Byte length of the GBK character at `s[i]`.
inline size_t CharLen(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    return (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
}

}  // namespace

Font::~Font() {
    if (desc)
        pango_font_description_free(desc);
}

Font* NewFont(const LOGFONTA& lf) {
    auto* f = new Font;
    f->lf = lf;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    f->serial = g_font_serial.fetch_add(1);
    const char* face = f->lf.lfFaceName[0] ? f->lf.lfFaceName : "\xcb\xce\xcc\xe5";  // 宋体
    f->marlett = EqualNoCase(face, "Marlett");
    f->desc = pango_font_description_new();
    const std::string family = qvp::GbkToUtf8(face);
    pango_font_description_set_family(f->desc, family.c_str());
    pango_font_description_set_weight(
        f->desc, static_cast<PangoWeight>(std::clamp<LONG>(lf.lfWeight ? lf.lfWeight : 400, 100, 1000)));
    pango_font_description_set_style(f->desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    double em = 12;
    if (lf.lfHeight < 0)
        em = -static_cast<double>(lf.lfHeight);
    if (lf.lfHeight > 0)
        em = f->marlett ? lf.lfHeight : lf.lfHeight / CellPerEm(f->desc);
    f->em_px = std::clamp(em, 1.0, 2000.0);
    pango_font_description_set_absolute_size(f->desc, f->em_px * PANGO_SCALE);
    return f;
}

Font* StockFont(int index) {
    static Font* fonts[2] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        LOGFONTA lf;
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = GB2312_CHARSET;
        std::strcpy(lf.lfFaceName, "\xcb\xce\xcc\xe5");  // 宋体
        for (auto& f : fonts) {
            f = NewFont(lf);
            f->stock = true;
            Register(f);
        }
    });
    return fonts[index == DEFAULT_GUI_FONT ? 1 : 0];
}

std::string FcConfigPath() {
    return FacePath();
}

ResolvedFace ResolveFace(HDC hdc, const char* sample_gbk) {
    ResolvedFace out;
    Font* f = ValidDC(hdc) ? hdc->st.font.get() : nullptr;
    if (!f || f->marlett)
        return out;
    const std::string utf8 = qvp::GbkToUtf8(sample_gbk);
    PangoLayout* layout = pango_layout_new(ThisEngine().ctx());
    pango_layout_set_font_description(layout, f->desc);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    PangoFont* used = line && line->runs ? static_cast<const PangoGlyphItem*>(line->runs->data)->item->analysis.font
                                         : nullptr;
    if (used) {
        PangoFontDescription* d = pango_font_describe(used);
        out.family = pango_font_description_get_family(d);
        pango_font_description_free(d);
        // Rendering follows the font's resolved pattern (the context leaves it to the face map).
        FcPattern* pattern = PANGO_IS_FC_FONT(used) ? pango_fc_font_get_pattern(PANGO_FC_FONT(used)) : nullptr;
        FcBool antialias = FcTrue, hinting = FcFalse, bitmaps = FcFalse;
        int hint_style = FC_HINT_NONE;
        if (pattern) {
            FcPatternGetBool(pattern, FC_ANTIALIAS, 0, &antialias);
            FcPatternGetBool(pattern, FC_HINTING, 0, &hinting);
            FcPatternGetInteger(pattern, FC_HINT_STYLE, 0, &hint_style);
            FcPatternGetBool(pattern, FC_EMBEDDED_BITMAP, 0, &bitmaps);
        }
        out.antialiased = antialias;
        out.hinted = hinting && hint_style != FC_HINT_NONE;
        cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(used));
        if (FT_Face face = bitmaps && !antialias ? cairo_ft_scaled_font_lock_face(sf) : nullptr) {
            const long ppem = std::lround(f->em_px);
            for (int i = 0; i < face->num_fixed_sizes; ++i)
                out.strike |= (face->available_sizes[i].y_ppem + 32) / 64 == ppem;
            cairo_ft_scaled_font_unlock_face(sf);
        }
    }
    g_object_unref(layout);
    return out;
}

namespace {

int Measure(Font* f, std::string_view gbk) {
    if (gbk.empty())
        return 0;
    if (f->marlett)
        return static_cast<int>(gbk.size()) * Metrics(f).ave_width;
    Engine& engine = ThisEngine();
    if (IsAsciiRun(gbk))
        if (const AsciiGlyphs* ascii = engine.Ascii(f, AsciiGlyphs::Class(gbk)))
            return Engine::AsciiWidth(*ascii, gbk);
    return engine.Shape(f, gbk).width;
}

// Where a run's ink reaches from its origin; a glyph may reach past its advance (a backslash,
// an italic) or before its origin.
InkSpan RunInk(Font* f, std::string_view gbk) {
    if (gbk.empty())
        return {};
    if (f->marlett)
        return {0, Measure(f, gbk)};
    Engine& engine = ThisEngine();
    if (IsAsciiRun(gbk))
        if (const AsciiGlyphs* ascii = engine.Ascii(f, AsciiGlyphs::Class(gbk)))
            return Engine::AsciiInk(*ascii, gbk);
    return engine.Shape(f, gbk).ink;
}

// Draws one run with its top-left at (x, top) in the current source colour.
void DrawRun(cairo_t* cr, Font* f, std::string_view gbk, double x, double top, COLORREF color) {
    if (gbk.empty())
        return;
    const FontMetrics& m = Metrics(f);
    if (f->marlett) {
        for (size_t i = 0; i < gbk.size(); ++i)
            DrawMarlettGlyph(cr, gbk[i], x + i * m.ave_width, top, m.ave_width, color);
        return;
    }
    Engine& engine = ThisEngine();
    SetCairoColor(cr, color);
    if (IsAsciiRun(gbk))
        if (const AsciiGlyphs* ascii = engine.Ascii(f, AsciiGlyphs::Class(gbk)))
            return engine.ShowAscii(cr, *ascii, gbk, x, top + m.ascent);
    const Shaped& s = engine.Shape(f, gbk);
    cairo_move_to(cr, x, top + m.ascent - s.baseline);
    pango_cairo_show_layout(cr, s.layout);
    if (f->lf.lfUnderline) {
        cairo_rectangle(cr, std::round(x), std::round(top) + m.ascent + m.underline_below, s.width,
                        m.underline_thickness);
        cairo_fill(cr);
    }
}

Font* DcFont(HDC dc) {
    return dc->st.font.get();
}

struct Line {
    std::string text;
    int width = 0;
};

// Width of a line with tabs expanded to `tab` pixel stops (0: tabs are ordinary characters).
int LineWidth(Font* f, std::string_view s, int tab) {
    if (tab <= 0)
        return Measure(f, s);
    int x = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '\t')
            continue;
        x += Measure(f, s.substr(start, i - start));
        if (i < s.size())
            x = (x / tab + 1) * tab;
        start = i + 1;
    }
    return x;
}

// The ink of a line with tabs expanded as LineWidth expands them.
InkSpan LineInk(Font* f, std::string_view s, int tab) {
    if (tab <= 0)
        return RunInk(f, s);
    InkSpan ink;
    int x = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '\t')
            continue;
        ink.Add(RunInk(f, s.substr(start, i - start)), x);
        x += Measure(f, s.substr(start, i - start));
        if (i < s.size())
            x = (x / tab + 1) * tab;
        start = i + 1;
    }
    return ink;
}

void DrawLine(cairo_t* cr, Font* f, std::string_view s, int tab, double x, double top, COLORREF color) {
    if (tab <= 0)
        return DrawRun(cr, f, s, x, top, color);
    int dx = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '\t')
            continue;
        DrawRun(cr, f, s.substr(start, i - start), x + dx, top, color);
        dx += Measure(f, s.substr(start, i - start));
        if (i < s.size())
            dx = (dx / tab + 1) * tab;
        start = i + 1;
    }
}

// A few GBK characters, found by their code (lead byte << 8 | trail byte, or the single byte).
class MarkSet {
public:
    explicit MarkSet(std::string_view marks) {
        for (size_t k = 0; k < marks.size(); k += CharLen(marks, k)) {
            codes_.push_back(Code(marks, k));
            first_[static_cast<unsigned char>(marks[k])] = true;
        }
    }
    bool Has(std::string_view s, size_t i) const {
        return first_[static_cast<unsigned char>(s[i])] &&
               std::find(codes_.begin(), codes_.end(), Code(s, i)) != codes_.end();
    }

private:
    static unsigned Code(std::string_view s, size_t i) {
        const auto lead = static_cast<unsigned char>(s[i]);
        return CharLen(s, i) == 2 ? lead << 8 | static_cast<unsigned char>(s[i + 1]) : lead;
    }
    std::array<bool, 256> first_{};  // the first bytes of the marks: most characters stop there
    std::vector<unsigned> codes_;
};

// Wrapping (DT_WORDBREAK). A hard line is read in units: a run of blanks, a run of ASCII
// non-blanks (a word) or one other character. A line may end at blanks (they are dropped) and on
// either side of a double-byte character, but never inside a unit, so no GBK character is split.
// Marks that close a phrase should not begin a line nor brackets that open one end it: a break
// before or after one is weak, taken only when no other break fits.
const MarkSet& ClosingMarks() {
    static const MarkSet marks("，。、；：？！）］｝】》」』”’〉〕…,.;:?!)]}");
    return marks;
}

const MarkSet& OpeningMarks() {
    static const MarkSet marks("（［｛【《「『“‘〈〔([{");
    return marks;
}

bool InWord(std::string_view s, size_t i) {
    return s[i] != ' ' && static_cast<unsigned char>(s[i]) < 0x81;
}

size_t UnitEnd(std::string_view s, size_t i) {
    if (s[i] == ' ') {
        while (i < s.size() && s[i] == ' ')
            ++i;
        return i;
    }
    if (!InWord(s, i))
        return i + CharLen(s, i);
    while (i < s.size() && InWord(s, i))
        ++i;
    return i;
}

// Where the wrapped line that starts at `start` ends: at the last good break before the first
// unit that does not fit, else at the last weak one. A line whose first unit is too wide (a
// long word) keeps it whole and ends at the next good break.
size_t WrapEnd(Font* f, std::string_view s, size_t start, int limit, int tab) {
    size_t good = std::string::npos, weak = std::string::npos;
    size_t last_char = std::string::npos;  // the line's last character while it ends in no blank
    bool over = false;
    for (size_t at = start; at < s.size();) {
        const size_t next = UnitEnd(s, at);
        if (s[at] == ' ') {
            if (at > start) {
                if (over)
                    return at;
                good = at;
            }
            last_char = std::string::npos;
            at = next;
            continue;
        }
        if (last_char != std::string::npos) {
            const bool strong = !ClosingMarks().Has(s, at) && !OpeningMarks().Has(s, last_char);
            if (over && strong)
                return at;
            if (!over)
                (strong ? good : weak) = at;
        }
        if (!over && LineWidth(f, s.substr(start, next - start), tab) > limit) {
            if (good != std::string::npos)
                return good;
            if (weak != std::string::npos)
                return weak;
            over = true;
        }
        last_char = InWord(s, at) ? next - 1 : at;
        at = next;
    }
    return s.size();
}

void WrapLine(Font* f, const std::string& s, int limit, int tab, std::vector<Line>* out) {
    size_t start = 0;
    while (start < s.size()) {
        const size_t end = WrapEnd(f, s, start, limit, tab);
        Line line;
        line.text = s.substr(start, end - start);
        out->push_back(std::move(line));
        start = end;
        while (start < s.size() && s[start] == ' ')
            ++start;
    }
}

// Cuts a line at a character boundary so that it fits with "..." after it.
void Ellipsize(Font* f, Line* line, int limit, int tab) {
    if (line->width <= limit)
        return;
    const std::string dots = "...";
    size_t keep = 0;
    for (size_t i = 0; i < line->text.size(); i += CharLen(line->text, i)) {
        const size_t next = i + CharLen(line->text, i);
        if (LineWidth(f, line->text.substr(0, next) + dots, tab) > limit)
            break;
        keep = next;
    }
    line->text = line->text.substr(0, keep) + dots;
    line->width = LineWidth(f, line->text, tab);
}

// Word ellipsis: drops the word that does not fit and what follows it, then adds "...". Spaces
// end words and each double-byte character is a word of its own; a first word too long for the
// line is cut as the end ellipsis does.
void WordEllipsize(Font* f, Line* line, int limit, int tab) {
    if (line->width <= limit)
        return;
    const std::string dots = "...";
    const std::string& t = line->text;
    size_t keep = std::string::npos;
    for (size_t i = 0; i < t.size(); i += CharLen(t, i)) {
        const size_t next = i + CharLen(t, i);
        bool boundary_after = next == t.size() || t[next] == ' ' || CharLen(t, i) == 2 || CharLen(t, next) == 2;
        if (!boundary_after || t[i] == ' ')
            continue;
        if (LineWidth(f, t.substr(0, next) + dots, tab) > limit)
            break;
        keep = next;
    }
    if (keep == std::string::npos) {
        Ellipsize(f, line, limit, tab);
        return;
    }
    line->text = t.substr(0, keep) + dots;
    line->width = LineWidth(f, line->text, tab);
}

// Path ellipsis: keeps the text from the last backslash (a file name) and shortens what comes
// before it, with "..." in between; without a backslash the ellipsis leads. Answers the bytes
// kept unchanged at the start.
size_t PathEllipsize(Font* f, Line* line, int limit, int tab) {
    if (line->width <= limit)
        return line->text.size();
    const std::string& t = line->text;
    size_t split = 0;  // last backslash at a character start (a GBK trail byte may be 0x5C)
    for (size_t i = 0; i < t.size(); i += CharLen(t, i))
        if (t[i] == '\\')
            split = i;
    const std::string head = t.substr(0, split), tail = "..." + t.substr(split);
    size_t keep = 0;
    for (size_t i = 0; i < head.size(); i += CharLen(head, i)) {
        const size_t next = i + CharLen(head, i);
        if (LineWidth(f, head.substr(0, next) + tail, tab) > limit)
            break;
        keep = next;
    }
    line->text = head.substr(0, keep) + tail;
    line->width = LineWidth(f, line->text, tab);
    return keep;
}

// Removes '&' prefixes; answers the offset of the underlined character or npos.
size_t StripPrefix(std::string* s) {
    std::string out;
    size_t mark = std::string::npos;
    for (size_t i = 0; i < s->size(); i += CharLen(*s, i)) {
        if ((*s)[i] == '&') {
            if (i + 1 < s->size() && (*s)[i + 1] == '&') {
                out += '&';
                ++i;
                continue;
            }
            if (i + 1 < s->size() && mark == std::string::npos)
                mark = out.size();
            continue;
        }
        out.append(*s, i, CharLen(*s, i));
    }
    *s = std::move(out);
    return mark;
}

}  // namespace
}  // namespace qvp::gdi

using namespace qvp::gdi;

namespace qvp::gdi {
void EnableAsciiGlyphs(bool enabled) {
    g_ascii_glyphs.store(enabled, std::memory_order_relaxed);
}
}  // namespace qvp::gdi

namespace qvp {
uint64_t TextMeasureCount() {
    return g_measure_count.load(std::memory_order_relaxed);
}

bool UseFaceMap(const std::string& fonts_conf) {
    LoadFontConfig();  // the shipped map is never loaded on top of this one later
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return false;
    const std::string path = qvp::OsPath(fonts_conf);
    const bool loaded =
        FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) &&
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    if (loaded)
        g_face_map_generation.fetch_add(1, std::memory_order_acq_rel);
    return loaded;
}
}  // namespace qvp

HFONT CreateFontIndirect(const LOGFONTA* font) {
    return font ? Register(NewFont(*font)) : nullptr;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision, DWORD clip_precision,
                 DWORD quality, DWORD pitch_and_family, LPCSTR face) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strike_out);
    lf.lfCharSet = static_cast<BYTE>(char_set);
    lf.lfOutPrecision = static_cast<BYTE>(out_precision);
    lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    if (face)
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    if (!ValidDC(hdc) || !tm)
        return 0;
    if (hdc->Scaled()) {
        const HDC__& map = *hdc;
        {
            DeviceSpace device(hdc);
            GetTextMetrics(hdc, tm);
        }
        for (LONG* v : {&tm->tmHeight, &tm->tmAscent, &tm->tmDescent, &tm->tmInternalLeading, &tm->tmExternalLeading})
            *v = map.LogH(*v);
        for (LONG* v : {&tm->tmAveCharWidth, &tm->tmMaxCharWidth})
            *v = map.LogW(*v);
        return 1;
    }
    Font* f = DcFont(hdc);
    const FontMetrics& m = Metrics(f);
    *tm = TEXTMETRIC{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = std::max(0, m.height - static_cast<int>(std::lround(f->em_px)));
    tm->tmAveCharWidth = m.ave_width;
    tm->tmMaxCharWidth = m.max_width;
    tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
    tm->tmItalic = f->lf.lfItalic;
    tm->tmUnderlined = f->lf.lfUnderline;
    tm->tmStruckOut = f->lf.lfStrikeOut;
    tm->tmCharSet = f->lf.lfCharSet;
    return 1;
}

int GetTextFace(HDC hdc, int size, char* face) {
    if (!ValidDC(hdc))
        return 0;
    const char* name = DcFont(hdc)->lf.lfFaceName;
    if (!face)
        return static_cast<int>(std::strlen(name)) + 1;
    if (size <= 0)
        return 0;
    std::snprintf(face, static_cast<size_t>(size), "%s", name);
    return static_cast<int>(std::strlen(face));
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int length, SIZE* size) {
    if (!ValidDC(hdc) || !size || length < 0 || (!text && length > 0))
        return 0;
    if (hdc->Scaled()) {
        {
            DeviceSpace device(hdc);
            GetTextExtentPoint32(hdc, text, length, size);
        }
        *size = {hdc->LogW(size->cx), hdc->LogH(size->cy)};
        return 1;
    }
    Font* f = DcFont(hdc);
    size->cx = Measure(f, std::string_view(text ? text : "", static_cast<size_t>(length)));
    size->cy = Metrics(f).height;
    return 1;
}

BOOL GetTextExtentExPoint(HDC hdc, const char* text, int length, int max_extent, int* fit, int* dx,
                          SIZE* size) {
    if (!ValidDC(hdc) || !size || length < 0 || (!text && length > 0))
        return 0;
    if (hdc->Scaled()) {
        {
            DeviceSpace device(hdc);
            GetTextExtentExPoint(hdc, text, length, max_extent > 0 ? hdc->DevW(max_extent) : max_extent,
                                 fit, dx, size);
        }
        if (dx)
            for (int i = 0; i < length; ++i)
                dx[i] = hdc->LogW(dx[i]);
        *size = {hdc->LogW(size->cx), hdc->LogH(size->cy)};
        return 1;
    }
    Font* f = DcFont(hdc);
    std::string_view s(text ? text : "", static_cast<size_t>(length));
    int fitted = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t next = i + CharLen(s, i);
        const int w = Measure(f, s.substr(0, next));
        for (size_t k = i; k < next; ++k)
            if (dx)
                dx[k] = w;
        if (w <= max_extent)
            fitted = static_cast<int>(next);
        i = next;
    }
    if (fit)
        *fit = fitted;
    size->cx = Measure(f, s);
    size->cy = Metrics(f).height;
    return 1;
}

namespace {

// Draws text with its reference point at (x, y) by the DC's alignment; answers the advance.
int TextAt(HDC dc, int x, int y, std::string_view s, const RECT* clip, const int* dx) {
    Font* f = DcFont(dc);
    const FontMetrics& m = Metrics(f);
    const int w = dx ? 0 : Measure(f, s);
    int total = w;
    if (dx)
        for (size_t i = 0; i < s.size(); ++i)
            total += dx[i];
    const UINT align = dc->st.align;
    if (align & TA_UPDATECP)
        x = dc->st.cp.x, y = dc->st.cp.y;
    int left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - total / 2;
    else if (align & TA_RIGHT)
        left = x - total;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - m.ascent;
    else if (align & TA_BOTTOM)
        top = y - m.height;
    if (align & TA_UPDATECP)
        dc->st.cp.x = (align & TA_RIGHT) && !((align & TA_CENTER) == TA_CENTER) ? x - total : x + total;

    cairo_t* cr = Cairo(dc);
    if (!cr)
        return total;
    cairo_save(cr);
    cairo_translate(cr, dc->OffX(), dc->OffY());
    if (clip) {
        cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
        cairo_clip(cr);
    }
    if (f->lf.lfEscapement) {
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -f->lf.lfEscapement * M_PI / 1800.0);
        cairo_translate(cr, -x, -y);
    }
    if (dc->st.bk_mode == OPAQUE) {
        SetCairoColor(cr, TargetColor(dc, dc->st.bk));
        cairo_rectangle(cr, left, top, total, m.height);
        cairo_fill(cr);
    }
    const COLORREF color = TargetColor(dc, dc->st.text);
    if (!dx) {
        DrawRun(cr, f, s, left, top, color);
    } else {
        int px = left;
        for (size_t i = 0; i < s.size();) {
            const size_t n = CharLen(s, i);
            DrawRun(cr, f, s.substr(i, n), px, top, color);
            for (size_t k = i; k < i + n; ++k)
                px += dx[k];
            i += n;
        }
    }
    cairo_restore(cr);
    return total;
}

}  // namespace

BOOL TextOut(HDC hdc, int x, int y, const char* text, int length) {
    if (!ValidDC(hdc) || length < 0 || (!text && length > 0))
        return 0;
    if (hdc->Scaled()) {
        const int dev_x = hdc->DevX(x), dev_y = hdc->DevY(y);
        DeviceSpace device(hdc);
        return TextOut(hdc, dev_x, dev_y, text, length);
    }
    TextAt(hdc, x, y, std::string_view(text ? text : "", static_cast<size_t>(length)), nullptr, nullptr);
    return 1;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                const int* dx) {
    if (!ValidDC(hdc) || (!text && length > 0))
        return 0;
    if (hdc->Scaled()) {
        const int dev_x = hdc->DevX(x), dev_y = hdc->DevY(y);
        RECT dev_rect{};
        if (rect)
            dev_rect = DevRect(hdc, *rect);
        std::vector<int> dev_dx;
        if (dx)
            for (UINT i = 0; i < length; ++i)
                dev_dx.push_back(hdc->DevW(dx[i]));
        DeviceSpace device(hdc);
        return ExtTextOut(hdc, dev_x, dev_y, options, rect ? &dev_rect : nullptr, text, length,
                          dx ? dev_dx.data() : nullptr);
    }
    if ((options & ETO_OPAQUE) && rect) {
        RECT r = *rect;
        if (r.left > r.right)
            std::swap(r.left, r.right);
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        r.left += hdc->OffX(), r.right += hdc->OffX(), r.top += hdc->OffY(), r.bottom += hdc->OffY();
        FillSurfaceRect(hdc, r, hdc->st.bk);
    }
    if (length == 0)
        return 1;
    const int saved_mode = hdc->st.bk_mode;
    if ((options & ETO_OPAQUE) && rect)
        hdc->st.bk_mode = TRANSPARENT;  // already filled
    TextAt(hdc, x, y, std::string_view(text, length), (options & ETO_CLIPPED) ? rect : nullptr, dx);
    hdc->st.bk_mode = saved_mode;
    return 1;
}

namespace {

// DrawText on GBK text; `*shown` (when given) receives the single line as displayed when an
// ellipsis changed it, for DT_MODIFYSTRING.
int DrawTextLines(HDC hdc, std::string s, RECT* rect, UINT format, std::string* shown) {
    if (hdc->Scaled()) {
        // Laid out in device pixels; what comes back (the measured rectangle, the height) is logical.
        RECT dev = DevRect(hdc, *rect);
        int height;
        {
            DeviceSpace device(hdc);
            height = DrawTextLines(hdc, std::move(s), &dev, format, shown);
        }
        if (format & DT_CALCRECT)
            *rect = LogRect(hdc, dev);
        return hdc->LogH(height);
    }
    Font* f = DcFont(hdc);
    const FontMetrics& m = Metrics(f);
    int tab_chars = 8;
    if (format & DT_TABSTOP) {
        tab_chars = (format >> 8) & 0xFF;
        format &= ~0xFF00u;  // those bits hold the tab size
    }
    const int tab = (format & DT_EXPANDTABS) ? std::max(1, tab_chars * std::max(1, m.ave_width)) : 0;

    size_t mark = std::string::npos;
    if (!(format & DT_NOPREFIX))
        mark = StripPrefix(&s);
    if (format & DT_HIDEPREFIX)
        mark = std::string::npos;

    // Hard lines, then soft breaks.
    std::vector<std::string> hard;
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : s)
            if (c != '\r' && c != '\n')
                one += c;
        if (mark != std::string::npos)
            mark -= std::count(s.begin(), s.begin() + static_cast<long>(std::min(mark, s.size())), '\n') +
                    std::count(s.begin(), s.begin() + static_cast<long>(std::min(mark, s.size())), '\r');
        hard.push_back(std::move(one));
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != '\r' && s[i] != '\n')
                continue;
            hard.push_back(s.substr(start, i - start));
            if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        if (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            hard.pop_back();
    }
    const int limit = rect->right - rect->left;
    std::vector<Line> lines;
    size_t mark_line = std::string::npos, mark_off = 0;
    for (auto& h : hard) {
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            WrapLine(f, h, limit, tab, &lines);
            if (h.empty())
                lines.push_back(Line{});
        } else {
            lines.push_back(Line{h, 0});
        }
    }
    if (s.empty())
        lines.clear();
    // The underlined character (single line or first line only, as prefixes are used on labels).
    if (mark != std::string::npos && lines.size() == 1 && mark < lines[0].text.size())
        mark_line = 0, mark_off = mark;
    for (auto& l : lines) {
        l.width = LineWidth(f, l.text, tab);
        size_t kept = l.text.size();
        if (format & DT_PATH_ELLIPSIS)
            kept = PathEllipsize(f, &l, limit, tab);
        if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
            const std::string before = l.text;
            if (format & DT_END_ELLIPSIS)
                Ellipsize(f, &l, limit, tab);
            else
                WordEllipsize(f, &l, limit, tab);
            if (l.text != before)
                kept = std::min(kept, l.text.size() - 3);
        }
        if (&l == &lines[0] && mark_line == 0 && mark_off >= kept)
            mark_line = std::string::npos;
        if (shown && lines.size() == 1 && kept != l.text.size())
            *shown = l.text;
    }

    const int lh = m.height + ((format & DT_EXTERNALLEADING) ? 0 : 0);
    const int height = lh * static_cast<int>(lines.size());
    int maxw = 0;
    for (auto& l : lines)
        maxw = std::max(maxw, l.width);
    if (format & DT_CALCRECT) {
        rect->right = rect->left + maxw;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = (rect->top + rect->bottom - lh) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lh;
    }
    cairo_t* cr = Cairo(hdc);
    if (cr && !lines.empty()) {
        cairo_save(cr);
        cairo_translate(cr, hdc->OffX(), hdc->OffY());
        if (!(format & DT_NOCLIP)) {
            cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
            cairo_clip(cr);
        }
        const COLORREF color = TargetColor(hdc, hdc->st.text);
        int ly = y;
        for (size_t i = 0; i < lines.size(); ++i, ly += lh) {
            const Line& l = lines[i];
            int x = rect->left;
            if (format & DT_CENTER)
                x = (rect->left + rect->right - l.width) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - l.width;
            // A line whose ink fits is moved the pixel or two its ink reaches past its advances,
            // so that no pixel of it falls outside the rectangle (or is cut by the clip).
            const InkSpan ink = LineInk(f, l.text, tab);
            if (!ink.empty() && ink.right - ink.left <= rect->right - rect->left) {
                if (x + ink.left < rect->left)
                    x = rect->left - ink.left;
                else if (x + ink.right > rect->right)
                    x = rect->right - ink.right;
            }
            if (hdc->st.bk_mode == OPAQUE && !(format & DT_PREFIXONLY)) {
                SetCairoColor(cr, TargetColor(hdc, hdc->st.bk));
                cairo_rectangle(cr, x, ly, l.width, lh);
                cairo_fill(cr);
            }
            if (!(format & DT_PREFIXONLY))
                DrawLine(cr, f, l.text, tab, x, ly, color);
            if (i == mark_line) {
                const int ux = x + LineWidth(f, std::string_view(l.text).substr(0, mark_off), tab);
                const int uw =
                    Measure(f, std::string_view(l.text).substr(mark_off, CharLen(l.text, mark_off)));
                SetCairoColor(cr, color);
                cairo_rectangle(cr, ux, ly + m.ascent + 1, uw, 1);
                cairo_fill(cr);
            }
        }
        cairo_restore(cr);
    }
    if (format & (DT_VCENTER | DT_BOTTOM))
        return (y - rect->top) + height;
    return height;
}

std::string TextArg(const char* text, int length) {
    return length < 0 ? std::string(text) : std::string(text ? text : "", static_cast<size_t>(length));
}

}  // namespace

int DrawText(HDC hdc, const char* text, int length, RECT* rect, UINT format) {
    if (!ValidDC(hdc) || !rect || (!text && length != 0))
        return 0;
    return DrawTextLines(hdc, TextArg(text, length), rect, format, nullptr);
}

int DrawText(HDC hdc, char* text, int length, RECT* rect, UINT format) {
    if (!ValidDC(hdc) || !rect || (!text && length != 0))
        return 0;
    const bool modify = text && (format & DT_MODIFYSTRING) && (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS));
    std::string original = TextArg(text, length);
    std::string shown;
    const int result = DrawTextLines(hdc, original, rect, format, modify ? &shown : nullptr);
    if (!shown.empty()) {
        // Written back within the caller's text only: the ellipsized text can be longer than
        // the original, and nothing says the buffer has room beyond it.
        size_t n = 0;
        while (n < shown.size() && n + CharLen(shown, n) <= original.size())
            n += CharLen(shown, n);
        std::memcpy(text, shown.data(), n);
        if (n < original.size() || length < 0)
            text[n] = 0;
    }
    return result;
}

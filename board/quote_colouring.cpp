// Colouring of quote cells by their items' display attributes.
#include "board/quote_colouring.h"

#include "util/settings_functions.h"

// Turns an item's packed attributes into a cell's text colour and writing flags. Get reads the
// attributes from the settings on the first request and from the map afterwards, until Clear.
// ColourQuoteValue starts from the attributes' own colour in the theme, then lets marks override
// it for unsigned holders and a comparison for doubles.
tagQuoteItemAttr CQVItemAttrCache::Get(uint8_t market, uint16_t item) {
    const uint32_t key = uint32_t(market) << 16 | item;
    const auto found = m_attrs.find(key);
    if (found != m_attrs.end()) return found->second;
    tagItemNoAttr packed;
    // 0xF000 decodes to show type 0, comparison 0, colour 0 and digits 7: the plain value colour
    // and the symbol's own decimals.
    packed.bits = tagQuoteItemAttr::kUnlisted;  // a missing key leaves it
    QV_GetServiceItemNoAttribute(market, item, packed);
    tagQuoteItemAttr attr;
    attr.bits = packed.bits;
    m_attrs.emplace(key, attr);
    return attr;
}

tagQuoteTheme tagQuoteTheme::Load() {
    tagQuoteTheme theme;
    for (auto [name, colour] : {std::pair<const char*, COLORREF*>{"ViewBk", &theme.viewBk}, {"Text", &theme.text},
                                {"Value", &theme.value}, {"Up", &theme.up}, {"Down", &theme.down},
                                {"Equal", &theme.equal}, {"White", &theme.white}, {"Red", &theme.red},
                                {"Green", &theme.green}})
        *colour = QV_GetSysColor(name, *colour);
    return theme;
}

namespace {
COLORREF ByColorAttr(int color, const tagQuoteTheme& theme) {
    switch (color) {
    case 1: return theme.text;
    case 2: return theme.white;
    case 3: return theme.red;
    case 4: return theme.green;
    default: return theme.value;
    }
}

// A NaN on either side fails both tests and gets the equal colour.
COLORREF BySign(double value, double against, const tagQuoteTheme& theme) {
    if (value > against) return theme.up;
    if (value < against) return theme.down;
    return theme.equal;
}
}  // namespace

COLORREF ColourQuoteValue(CQVBaseDisplayFormat& holder, tagQuoteItemAttr attr, double base,
                          const tagQuoteTheme& theme) {
    COLORREF colour = ByColorAttr(attr.Color(), theme);
    // The type is checked before the cast; unsigned holders return from this branch, so the
    // comparison code below never applies to them.
    if (holder.GetType() == CQVUnsignedFormat().GetType()) {
        auto& number = static_cast<CQVUnsignedFormat&>(holder);
        if (attr.ShowType() == 6) {
            number.flags |= CQVUnsignedFormat::kMark;
            switch (number.value) {
            case 1: colour = theme.red; break;
            case 2: colour = theme.green; break;
            // COLORREF is 0x00BBGGRR: this is yellow and the next blue, both fixed whatever the
            // theme.
            case 3: colour = 0x00FFFF; break;
            case 4: colour = 0xFF0000; break;
            default: break;  // no mark: the attribute's colour
            }
        } else if (attr.ShowType() == 5) {
            number.flags |= CQVUnsignedFormat::kStars;
        }
        return colour;
    }
    if (holder.GetType() != CQVDoubleFormat().GetType()) return colour;
    auto& number = static_cast<CQVDoubleFormat&>(holder);
    if (attr.ShowType() == 1) number.flags |= CQVDoubleFormat::kPercent;
    switch (attr.Comp()) {
    case 0: return colour;
    // Without a usable base nothing counts as up or down: 10.5 against 10 is up, against 0 it is
    // equal.
    case 1: return base > 0.000001 ? BySign(number.value, base, theme) : theme.equal;
    case 4: return BySign(number.value, 0, theme);
    default: return theme.equal;
    }
}

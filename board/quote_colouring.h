// Colours and writing flags of quote cells from the items' display attributes, and the cache of
// those attributes per market and item. UI thread only.
#pragma once

#include "include/qv_display_format.h"
#include "platform/gfx/types.h"

#include <cstdint>
#include <map>

// The packed display attributes of one item in one market (settings SEV/<market>/<item>).
struct tagQuoteItemAttr {
    static constexpr uint32_t kUnlisted = 0xF000;  // an item the market does not describe

    uint32_t bits = kUnlisted;

    int ShowType() const { return bits & 0xf; }          // 1 percent, 5 stars, 6 marks
    int Comp() const { return (bits >> 4) & 0xf; }       // 1 against item 129, 4 against zero
    int Color() const { return (bits >> 8) & 0x7; }      // 1 Text, 2 White, 3 Red, 4 Green, else Value
    int Digits() const { return (bits >> 13) & 0x7; }    // 7: the symbol's own decimals
    bool IsDivied() const { return (bits >> 16) & 0x1; }  // volumes in the section's trading unit
};

// Attributes read once per market and item and kept: the settings tree is not walked for every
// field of every record.
class CQVItemAttrCache {
public:
    tagQuoteItemAttr Get(uint8_t market, uint16_t item);
    void Clear() { m_attrs.clear(); }

private:
    std::map<uint32_t, tagQuoteItemAttr> m_attrs;  // key: market << 16 | item
};

// The board's theme colours, read once when the view is made.
struct tagQuoteTheme {
    COLORREF viewBk = 0x000000, text = 0xFFFFFF, value = 0x00FFFF, up = 0x0000FF, down = 0x00FF00,
             equal = 0xFFFFFF, white = 0xFFFFFF, red = 0x0000FF, green = 0x00FF00;

    static tagQuoteTheme Load();
};

// Sets the holder's percent, star or mark flag as the attributes ask and answers its text colour.
// `base` is the row's value of item 129 (0 without one).
COLORREF ColourQuoteValue(CQVBaseDisplayFormat& holder, tagQuoteItemAttr attr, double base,
                          const tagQuoteTheme& theme);

// CQVDisplayFormatSet: the latest value of every item of one symbol, each in the display format
// that writes it. Owned by the quote panel's table pane. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/symbol_info.h"
#include "include/qv_display_format.h"

class CQVDisplayFormatSet {
public:
    virtual ~CQVDisplayFormatSet() { Clear(); }

    // Each replaces the item's value, or its holder when that is of another type.
    void SetUnsigned(uint16_t item, uint32_t value);
    void SetDouble(uint16_t item, bool percent, double value, unsigned char decimals);
    void SetText(uint16_t item, const std::string& text);
    // The item's holder, or null; owned by the set.
    CQVBaseDisplayFormat* Find(uint16_t item) const;
    // Every holder dropped; no symbol.
    void Clear();

    CSymbolInfo symbol;

private:
    template <class Holder>
    Holder& Slot(uint16_t item);

    std::map<uint16_t, std::unique_ptr<CQVBaseDisplayFormat>> m_values;
};

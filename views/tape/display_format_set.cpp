// The display-format set of a table pane.
#include "views/tape/display_format_set.h"

// Keeps one typed value holder per item number. The setters go through Slot, which reuses the
// holder when its type fits and replaces it otherwise, so a pointer from Find lasts only until the
// item changes type or the set is cleared.
template <class Holder>
Holder& CQVDisplayFormatSet::Slot(uint16_t item) {
    std::unique_ptr<CQVBaseDisplayFormat>& slot = m_values[item];
    // The cast below is unchecked and relies on this type test; a new item arrives here as a null
    // entry.
    if (!slot || slot->GetType() != Holder().GetType())
        slot = std::make_unique<Holder>();
    return static_cast<Holder&>(*slot);
}

void CQVDisplayFormatSet::SetUnsigned(uint16_t item, uint32_t value) {
    Slot<CQVUnsignedFormat>(item).value = value;
}

void CQVDisplayFormatSet::SetDouble(uint16_t item, bool percent, double value, unsigned char decimals) {
    CQVDoubleFormat& holder = Slot<CQVDoubleFormat>(item);
    holder.value = value;
    holder.flags = static_cast<unsigned char>((percent ? CQVDoubleFormat::kPercent : 0) |
                                              (decimals & CQVDoubleFormat::kDecimalsMask));
}

void CQVDisplayFormatSet::SetText(uint16_t item, const std::string& text) {
    Slot<CQVTextFormat>(item).value = text;
}

CQVBaseDisplayFormat* CQVDisplayFormatSet::Find(uint16_t item) const {
    const auto found = m_values.find(item);
    return found == m_values.end() ? nullptr : found->second.get();
}

void CQVDisplayFormatSet::Clear() {
    m_values.clear();
    symbol = CSymbolInfo();
}

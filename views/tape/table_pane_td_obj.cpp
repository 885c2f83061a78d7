// The quote panel's table pane.
#include "views/tape/table_pane_td_obj.h"
#include "views/tape/internal/tape_items.h"

#include <algorithm>

#include "base/item_dictionary.h"
#include "base/item_rw.h"
#include "feed/dm_memory_api.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"
#include "views/tape/table_td_obj.h"
#include "views/tape/td_objects.h"

namespace {
bool Holds(const std::vector<uint16_t>& items, uint16_t item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}
}  // namespace

CQVTablePaneTdObj::CQVTablePaneTdObj(CQVBaseView* owner, CQVAttrTreeNode* node) : CQVBaseDataTdObj(owner, node) {
    ReadSettings(node);
}

CQVTablePaneTdObj::~CQVTablePaneTdObj() {
    // Out of the registry before the children go.
    DelClientData(this);
}

void CQVTablePaneTdObj::Reset() {
    m_children.clear();
}

// Rebuilds the children from the settings keys. The prefix of a key's name picks the type, Sep for
// a separator and Tbl for a table; keys with other names are passed over. Key order becomes the
// order of m_children, which RecalcLayout hands on for stacking.
void CQVTablePaneTdObj::ReadSettings(CQVAttrTreeNode* node) {
    m_pNode = node;
    Reset();
    for (CQVAttrTreeNode* key = QVS_GetKeyFirstChild(node); key; key = QVS_GetKeySibling(key)) {
        const std::string name = QVS_GetKeyName(key);
        if (name.rfind("Sep", 0) == 0)
            m_children.push_back(std::make_unique<CQVSeperatorTdObj>(m_pOwner, key));
        else if (name.rfind("Tbl", 0) == 0)
            m_children.push_back(std::make_unique<CQVTableTdObj>(m_pOwner, key));
    }
    // The item list is drawn from the tables just built, so it can only be gathered after the
    // loop. Nothing is fetched here; the next Fetch uses the new list.
    CollectItems();
    RecalcLayout();
}

// The pointers are borrowed from m_children and dangle after Reset, so callers use them at once
// and don't keep them.
std::vector<CQVTableTdObj*> CQVTablePaneTdObj::Tables() const {
    std::vector<CQVTableTdObj*> tables;
    for (const auto& child : m_children)
        if (auto* table = dynamic_cast<CQVTableTdObj*>(child.get()))
            tables.push_back(table);
    return tables;
}

// Joins the tables' items without repeats. With tables showing 5, 9 and 9, 12, the first pass
// gives 5, 9, the reference and the open, and the second adds just 12. Comparing with the snapshot
// taken before each table is enough, because a table's own items are map keys and can't repeat.
void CQVTablePaneTdObj::CollectItems() {
    m_items.clear();
    for (CQVTableTdObj* table : Tables()) {
        const std::vector<uint16_t> before = m_items;
        const std::vector<uint16_t> own = table->Items();
        for (uint16_t item : own)
            if (!Holds(before, item))
                m_items.push_back(item);
        // The reference is fetched even where no table shows it, since UpdateCells compares other
        // values with it to pick their colour. A pane without tables gets neither item, and Fetch
        // then returns at once.
        for (uint16_t item : {tape_items::kReference, tape_items::kOpen})
            if (!Holds(before, item) && !Holds(own, item))
                m_items.push_back(item);
    }
}

int CQVTablePaneTdObj::GetHeight() {
    int height = 0;
    for (const auto& child : m_children)
        height += child->GetHeight();
    return height;
}

void CQVTablePaneTdObj::RecalcLayout() {
    StackTdObjects(m_children, m_rect);
    Draw(nullptr);
}

void CQVTablePaneTdObj::SetFont(CFont* font) {
    for (const auto& child : m_children)
        child->SetFont(font);
    Draw(nullptr);
}

void CQVTablePaneTdObj::SetBkColor(COLORREF colour) {
    for (const auto& child : m_children)
        child->SetBkColor(colour);
    Draw(nullptr);
}

void CQVTablePaneTdObj::DrawContent(CDC* dc) {
    for (const auto& child : m_children)
        child->Draw(dc);
}

void CQVTablePaneTdObj::ChangeSymbol(const CSymbolInfo& symbol) {
    if (symbol.service_id == m_symbol.service_id && symbol.symbol_id == m_symbol.symbol_id)
        return;
    m_symbol = symbol;
    RegisterSymbol({symbol}, GetRegisteredSymbols());
    // The old symbol's values and cells are emptied before Fetch, which may fill both straight
    // away. Emptying them afterwards would wipe the new symbol's values.
    m_values.Clear();
    m_values.symbol = symbol;
    for (const auto& child : m_children)
        child->ChangeSymbol(symbol);
    Fetch(true);
}

void CQVTablePaneTdObj::Fetch(bool request) {
    if (m_items.empty())
        return;
    qvb::recordset records;
    // A result of 100 or more counts as failure, and the values and cells then stay as they are.
    if (DM_GetMemoryByItemNo(records, {m_symbol}, m_items, request) < 100)
        Apply(records);
}

void CQVTablePaneTdObj::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) {
    if (symbol == m_symbol)
        Apply(record);
}

void CQVTablePaneTdObj::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (symbol == m_symbol)
        Fetch(false);
}

// Decodes the fields into m_values, noting their item numbers in applied, and then lets the tables
// rewrite the cells of those items. It takes the records to be those of m_symbol; vRecvNewMemory
// checks that before calling.
void CQVTablePaneTdObj::Apply(const qvb::recordset& records) {
    m_values.symbol = m_symbol;
    const uint8_t service = m_symbol.service_id;
    // Two decimals and a unit of 100 stand in when the symbol's section isn't found.
    int decimals = 2, unit = 100;
    uint8_t section = 0;
    if (DM_GetSectionIDBySymbolID(section, service, m_symbol.symbol_id))
        QV_GetBaseUnitBySectionID(service, section, decimals, unit, m_symbol.symbol_id);
    std::vector<uint16_t> applied;
    for (unsigned r = 0; r < records.get_reccount(); ++r) {
        const uint8_t* record = records.get_record(static_cast<int>(r));
        for (int f = 0; record && f < records.get_fieldcount(); ++f) {
            const qvb::fieldinfo* field = records.get_fieldinfo(f);
            if (!field)
                continue;
            const uint16_t item = field->itemno;
            applied.push_back(item);
            const tagQuoteItemAttr attr = m_attrs.Get(service, item);
            int digits = attr.Digits(), divisor = 1;
            // Digits of 7 are a marker, not a precision: the section's decimals and unit are used
            // in their place. For a floating field the divisor set here takes effect only if the
            // item is the total volume or is marked as divided, so a price keeps its size.
            if (digits == 7) {
                digits = decimals;
                divisor = unit;
            }
            if (attr.IsDivied())
                divisor = unit;
            const CItemReader reader(record + field->offset, field->type, field->length, static_cast<uint8_t>(digits));
            switch (field->type) {
                case IDT_FLOAT:
                case IDT_DOUBLE:
                case IDT_PRICE: {
                    double value = 0;
                    reader.Read(value);
                    // Volumes arrive in shares; the market's mask marks those shown in its unit.
                    if ((item == tape_items::kTotalVolume || attr.IsDivied()) && divisor > 0)
                        value /= divisor;
                    m_values.SetDouble(item, attr.ShowType() == 1, value, static_cast<unsigned char>(digits));
                    break;
                }
                case IDT_BYTE:
                case IDT_WORD:
                case IDT_DWORD: {
                    uint32_t value = 0;
                    reader.Read(value);
                    // Whole-number fields are divided whenever a divisor was set, and the
                    // remainder is dropped: 12345 with a unit of 100 is stored as 123. The test on
                    // the divisor keeps a zero unit from dividing.
                    m_values.SetUnsigned(item, divisor > 0 ? value / static_cast<uint32_t>(divisor) : value);
                    break;
                }
                case IDT_TEXT: {
                    std::string text;
                    reader.Read(text);
                    m_values.SetText(item, text);
                    break;
                }
                default:
                    break;  // listed, not stored
            }
        }
    }
    // The tables are updated only once all fields are stored. A cell's colour and its "--" depend
    // on other items, such as the reference and the price, which may come later in the same
    // record.
    for (CQVTableTdObj* table : Tables())
        table->UpdateCells(applied, m_values);
}

// CQVTablePaneTdObj: the quote panel's stack of label/value tables and separators, all fed from one
// subscription to the panel's symbol: it fetches the items its tables show, keeps their latest
// values and lets each table write its cells. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/quote_colouring.h"
#include "views/tape/base_td_obj.h"
#include "views/tape/display_format_set.h"

class CQVTableTdObj;

class QV_TAPE_API CQVTablePaneTdObj : public CQVBaseDataTdObj {
public:
    CQVTablePaneTdObj(CQVBaseView* owner, CQVAttrTreeNode* node);
    ~CQVTablePaneTdObj() override;

    void Reset() override;
    void ReadSettings(CQVAttrTreeNode* node) override;
    void RecalcLayout() override;
    int GetHeight() override;
    void SetFont(CFont* font) override;
    void SetBkColor(COLORREF colour) override;
    void ChangeSymbol(const CSymbolInfo& symbol) override;

    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;

    // Applies the records of the pane's symbol to the values and the tables' cells.
    void Apply(const qvb::recordset& records);

    const std::vector<uint16_t>& ItemList() const { return m_items; }
    const CQVDisplayFormatSet& Values() const { return m_values; }
    std::vector<CQVTableTdObj*> Tables() const;

protected:
    void DrawContent(CDC* dc) override;

private:
    void CollectItems();
    void Fetch(bool request);

    std::vector<std::unique_ptr<CQVBaseTdObj>> m_children;  // separators and tables in key order
    std::vector<uint16_t> m_items;
    CQVDisplayFormatSet m_values;
    CQVItemAttrCache m_attrs;
};

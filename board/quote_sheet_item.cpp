// Rows of the quote sheet.
#include "board/quote_sheet_item.h"

CQVSQuoteItem::CQVSQuoteItem() {
    SetData(new tagQuoteRowData);
}

CQVSQuoteItem::~CQVSQuoteItem() {
    // The cast gives delete the real type, so that the destructor of tagQuoteRowData runs; the
    // null keeps the base destructor, which runs next, from seeing a dead pointer.
    delete static_cast<tagQuoteRowData*>(m_pData);
    m_pData = nullptr;
}

int CQVSQuoteItem::SetGridText(int, const std::string&) {
    return 0;
}

std::string CQVSQuoteItem::GetGridText(int) const {
    return "-";
}

int CQVSQuoteItem::SetGrid(int, const tagSSTextItemGrid&) {
    return 0;
}

int CQVSQuoteItem::SetGrid(int, const std::string&, BYTE, int, COLORREF, COLORREF) {
    return 0;
}

tagSSBaseItemGrid* CQVSQuoteItem::CreateGrid(int) {
    return new tagSSBaseItemGrid;
}

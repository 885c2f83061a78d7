// The records of the sheet list: a row (CSItem) owning one cell per column, the header
// (CSHeader) owning one column record per column, and the row comparator of its sort. The quote
// board derives its rows, header and columns from these: the field order and the order of the
// virtual operations are its interface. UI thread of the sheet.
#pragma once

#include <string>
#include <vector>

#include "controls/controls_export.h"
#include "platform/gfx/types.h"

// Colours of the sheet records: this value means "not set, use the next level".
constexpr COLORREF SHEET_NO_COLOR = static_cast<COLORREF>(-1);

// One cell of a row. Its only virtual operation is the destructor, so that a row frees the
// derived cells it made.
struct QV_CONTROLS_API tagSSBaseItemGrid {
    tagSSBaseItemGrid() = default;
    tagSSBaseItemGrid(const tagSSBaseItemGrid&) = default;
    tagSSBaseItemGrid& operator=(const tagSSBaseItemGrid&) = default;
    virtual ~tagSSBaseItemGrid();

    COLORREF crText = SHEET_NO_COLOR;
    COLORREF crBack = SHEET_NO_COLOR;
    int nImage = -1;
    BYTE nState = 0;  // 0x10: the cell high-light of the sheet
};

// The cell the base row makes: a cell with a text.
struct QV_CONTROLS_API tagSSTextItemGrid : tagSSBaseItemGrid {
    tagSSTextItemGrid() = default;
    tagSSTextItemGrid(const tagSSTextItemGrid&) = default;
    tagSSTextItemGrid& operator=(const tagSSTextItemGrid&) = default;
    ~tagSSTextItemGrid() override;

    std::string strText;
};

// One row. Owns its cells; the sheet owns its rows.
class QV_CONTROLS_API CSItem {
public:
    CSItem() = default;
    virtual ~CSItem();
    CSItem(const CSItem&) = delete;
    CSItem& operator=(const CSItem&) = delete;

    // Text cells: on a cell that is not a tagSSTextItemGrid (made by a derived CreateGrid) they
    // change nothing and answer 0 or an empty text.
    virtual int SetGridText(int column, const std::string& text);
    virtual std::string GetGridText(int column) const;
    virtual int SetGrid(int column, const tagSSTextItemGrid& grid);
    virtual int SetGrid(int column, const std::string& text, BYTE state, int image, COLORREF text_color,
                        COLORREF back_color);
    virtual int SwapGrid(int a, int b);
    virtual int MoveGrid(int from, int to);

    // Row attributes: 1 when the value changed.
    int SetStyle(WORD style) { return Store(m_wStyle, style); }
    int SetState(BYTE state) { return Store(m_nState, state); }
    int SetHeight(int height) { return Store(m_nHeight, height); }
    int SetTextColor(COLORREF color) { return Store(m_crText, color); }
    int SetBkColor(COLORREF color) { return Store(m_crBack, color); }
    int SetData(void* data) { return m_pData = data, 1; }
    WORD GetStyle() const { return m_wStyle; }
    BYTE GetState() const { return m_nState; }
    int GetHeight() const { return m_nHeight; }
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetBkColor() const { return m_crBack; }
    void* GetData() const { return m_pData; }

    // Cell attributes: missing cells are made through CreateGrid unless the value is the default.
    int SetGridTextColor(int column, COLORREF color);
    int SetGridBkColor(int column, COLORREF color);
    int SetGridImage(int column, int image);
    int SetGridState(int column, BYTE state);
    COLORREF GetGridTextColor(int column) const;
    COLORREF GetGridBkColor(int column) const;
    int GetGridImage(int column) const;
    BYTE GetGridState(int column) const;

    int RemoveGrid(int column);
    int RemoveAll();
    int GetGridCount() const { return static_cast<int>(m_vecGrids.size()); }
    const tagSSBaseItemGrid* GetGridAt(int column) const { return FindGrid(column); }

protected:
    virtual tagSSBaseItemGrid* CreateGrid(int column);

    void InitGridVec(int column);
    tagSSBaseItemGrid* FindGrid(int column) const;
    bool IsValidIndex(int column) const {
        return column >= 0 && column < static_cast<int>(m_vecGrids.size());
    }
    // The cell at column, made through CreateGrid when missing.
    tagSSBaseItemGrid* GridForWrite(int column);

    template <typename T>
    static int Store(T& field, T value) {
        if (field == value)
            return 0;
        field = value;
        return 1;
    }

public:
    void* m_pData = nullptr;
    WORD m_wStyle = 0;  // 0x0001 fixed row
    BYTE m_nState = 0;  // 0x02|0x04 selected by the sheet, 0x08 counts as selected, 0x10 high-light
    int m_nHeight = -1;
    COLORREF m_crText = SHEET_NO_COLOR;
    COLORREF m_crBack = SHEET_NO_COLOR;
    std::vector<tagSSBaseItemGrid*> m_vecGrids;  // owned; entries may be null
};

// One column of the header, owned by it.
struct QV_CONTROLS_API tagSColumn {
    std::string strText;
    COLORREF crText = SHEET_NO_COLOR;
    COLORREF crBack = SHEET_NO_COLOR;
    WORD wStyle = 0;  // 0x0001 fixed column
    int nWidth = -1;
    WORD wFormat = 0;  // 0 left, 1 right, 2 centre
    WORD wState = 0;   // the owner's bits; only ever added
};

// The column list. Columns are only ever appended.
class QV_CONTROLS_API CSHeader {
public:
    CSHeader();
    virtual ~CSHeader();
    CSHeader(const CSHeader&) = delete;
    CSHeader& operator=(const CSHeader&) = delete;

    int SetHeight(int height);
    int SetTextColor(COLORREF color);
    int SetBkColor(COLORREF color);
    int GetHeight() const { return m_nHeight; }
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetBkColor() const { return m_crBack; }

    int GetColumnCount() const { return static_cast<int>(m_vecColumns.size()); }
    bool IsValidIndex(int column) const { return column >= 0 && column < GetColumnCount(); }
    tagSColumn* FindColumn(int column) const { return IsValidIndex(column) ? m_vecColumns[column] : nullptr; }

    int SetColumnText(int column, const std::string& text);
    int SetColumnTextColor(int column, COLORREF color);
    int SetColumnBkColor(int column, COLORREF color);
    int SetColumnStyle(int column, WORD style);
    int SetColumnWidth(int column, int width);
    int SetColumnState(int column, WORD bits);
    std::string GetColumnText(int column) const;
    COLORREF GetColumnTextColor(int column) const;
    COLORREF GetColumnBkColor(int column) const;
    WORD GetColumnStyle(int column) const;
    WORD GetColumnState(int column) const;
    int GetColumnWidth(int column) const;
    WORD GetColumnFormat(int column) const;

    // Appends unless index names an existing column (-1); answers the new column's index.
    int InsertColumn(int index, const std::string& text, WORD style, WORD format, int width);
    int DeleteColumn(int column);
    int DeleteAllColumns();
    int SwapColumn(int a, int b);
    int MoveColumn(int from, int to);

    int m_nHeight = 20;
    COLORREF m_crText = 0x00FFFF;
    COLORREF m_crBack = 0;
    std::vector<tagSColumn*> m_vecColumns;  // owned; never null
};

// Orders rows by the bytes of one column's text (not by locale or number).
class QV_CONTROLS_API CQVSheetItemCompare {
public:
    explicit CQVSheetItemCompare(int column) : m_nColumn(column) {}
    virtual ~CQVSheetItemCompare();
    virtual bool compare(CSItem* a, CSItem* b);
    bool operator()(CSItem* a, CSItem* b) { return compare(a, b); }

    int m_nColumn;
};

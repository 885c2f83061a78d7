// CQVTradeTableView: the base of the tick and price-volume lists: a table of fixed-height rows in
// side-by-side columns, shown a page at a time, with a caption, a header row, paging keys and
// wheel, and a follow mode that keeps the newest rows in view. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/qv_embedded_list.h"
#include "pane/base_view.h"
#include "views/tape/tape_export.h"
#include "views/tape/trade_table_layout.h"

class QV_TAPE_API CQVTradeTableView : public CQVBaseView, public CQVEmbeddedList {
    DECLARE_DYNCREATE(CQVTradeTableView)
public:
    // A row record; derived views add the data.
    struct _tagTTItemStr {
        virtual ~_tagTTItemStr() = default;
    };

    CQVTradeTableView();
    ~CQVTradeTableView() override;

    // A null dc invalidates the table area without erasing; else the table is painted into dc.
    virtual void Draw(CDC* dc);
    virtual void DrawTable(CDC* dc);
    virtual void DrawHeader(CDC* dc, const RECT& rect);
    virtual void DrawColumn(CDC* dc, int column, const RECT& rect);
    virtual void DrawRow(CDC* dc, _tagTTItemStr* row, RECT& rect);
    virtual void ClearItems();
    virtual void PageUp();
    virtual void PageDown();
    virtual void LineUp();
    virtual void LineDown();

    void OnInitialUpdate() override;
    void RecalcLayout() override;
    int CreateCaption() override;
    void RecalcClient() override;

    // The settings hosts change before calling RecalcLayout.
    void SetColumnSetting(int columns) override { m_nColumnSetting = columns; }
    int GetColumnSetting() const override { return m_nColumnSetting; }
    void SetCompact(bool compact) override { m_bCompact = compact ? 1 : 0; }
    bool IsCompact() const override { return m_bCompact != 0; }
    bool IsFollowing() const { return m_bFollow != 0; }
    const tagTradeTableLayout& Layout() const { return m_layout; }
    int PageSize() const { return m_layout.PageSize(); }
    COLORREF Background() const { return m_bFollow ? m_clrBk : m_clrDimBk; }
    size_t ItemCount() const { return m_items.size(); }

    // "ViewBk" with 20 added to each byte, each wrapping at 256.
    static COLORREF DimmedBackground(COLORREF bk);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnDraw(CDC* dc) override;

    // The caption strip of a list: filled, then the title and the paging hint.
    void DrawListCaption(CDC* dc, const std::string& title);
    // Single-line, vertically centred text without prefix processing.
    static void DrawCell(CDC& dc, const std::string& text, RECT rect, UINT align, COLORREF colour);

    int m_nColumnSetting = 0;
    int m_bCompact = 0;
    int m_nColumnWidth = tagTradeTableLayout::kColumnWidth;
    int m_nHeaderHeight = 24;
    int m_nRowHeight = tagTradeTableLayout::kRowHeight;
    tagTradeTableLayout m_layout;
    int m_bFollow = 1;
    COLORREF m_clrDimBk, m_clrBk, m_clrGrid, m_clrText, m_clrValue, m_clrUp, m_clrDown, m_clrEqual, m_clrWhite,
        m_clrRed, m_clrGreen, m_clrHighLight;
    CFont* m_pTableFont = nullptr;  // owned by the settings store
    std::vector<std::unique_ptr<_tagTTItemStr>> m_items;  // in display order
    uint32_t m_uiThread;  // the thread that made the view
};

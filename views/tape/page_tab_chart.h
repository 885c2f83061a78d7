// CQVPageTabChart: the bar of page tabs at the bottom of the quote panel; not a window, drawn into
// the panel's memory surface. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_forward.h"
#include "platform/gfx/types.h"
#include "views/tape/tape_export.h"

class CQVAttrTreeNode;
class CWnd;
class CFont;

class QV_TAPE_API CQVPageTabChart {
public:
    struct _tagPageStr {
        virtual ~_tagPageStr() = default;
        std::string Name;
        std::string Unused;
        int CmdID = 0;
        unsigned char selected = 0;
    };

    // owner: the panel, which owns the bar; node: the "Pages" key, owned by the settings store.
    // The pages are its children with a name; the first is selected.
    CQVPageTabChart(CWnd* owner, CQVAttrTreeNode* node);

    void SetRect(const RECT& rect) { m_rect = rect; }
    const RECT& GetRect() const { return m_rect; }
    void SetFont(CFont* font) { m_pFont = font; }
    void SetBkColor(COLORREF colour) { m_clrBk = colour; }
    COLORREF LineColour() const { return m_clrLine; }

    void Draw(CDC& dc) const;
    // The page under the point, or null; a point on a boundary belongs to the page on its left.
    _tagPageStr* HitTest(const POINT& point) const;
    // The selected page, or null.
    _tagPageStr* Selected() const;
    void Select(_tagPageStr* page);
    void Invalidate() const;
    const std::vector<std::unique_ptr<_tagPageStr>>& Pages() const { return m_pages; }

private:
    CWnd* m_pOwner;
    CQVAttrTreeNode* m_pNode;
    RECT m_rect{0, 0, 0, 0};
    CFont* m_pFont = nullptr;  // owned by the settings store
    COLORREF m_clrBk = 0;
    COLORREF m_clrLine;
    COLORREF m_clrText = 0xC8C8C8;
    COLORREF m_clrSelectedText = 0xFFFF00;
    std::vector<std::unique_ptr<_tagPageStr>> m_pages;
};

// CQVBaseTdObj: one drawing object of the quote panel, made from one settings key: a rectangle of
// the panel that it draws into the panel's memory surface. CQVBaseDataTdObj: an object that shows
// live data of the panel's symbol and so receives data events itself. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "base/symbol_info.h"
#include "clientdata/session/qv_session.h"
#include "platform/gfx/gfx_forward.h"
#include "platform/gfx/types.h"
#include "views/tape/tape_export.h"

class CQVAttrTreeNode;
class CQVBaseView;
class CFont;

class QV_TAPE_API CQVBaseTdObj {
public:
    // owner: the panel, which outlives its objects; node: the key, owned by the settings store.
    CQVBaseTdObj(CQVBaseView* owner, CQVAttrTreeNode* node) : m_pOwner(owner), m_pNode(node) {}
    virtual ~CQVBaseTdObj() = default;
    CQVBaseTdObj(const CQVBaseTdObj&) = delete;
    CQVBaseTdObj& operator=(const CQVBaseTdObj&) = delete;

    virtual void Reset() {}
    virtual void ReadSettings(CQVAttrTreeNode* node) { m_pNode = node; }
    virtual void RecalcLayout() { Draw(nullptr); }
    // Pixels the object wants; 0 or less: it keeps its rectangle and is passed over.
    virtual int GetHeight() { return -1; }
    virtual void SetFont(CFont* font) { m_pFont = font; }
    virtual void SetBkColor(COLORREF colour) { m_clrBk = colour; }
    // A null dc invalidates the rectangle in the panel without erasing.
    virtual void Draw(CDC* dc);
    virtual void ChangeSymbol(const CSymbolInfo&) {}
    virtual bool HitTest(const POINT& point) const;
    virtual void OnLButtonDown(const POINT&) {}
    virtual void OnLButtonDblClk(const POINT&) {}

    void SetRect(const RECT& rect) { m_rect = rect; }
    const RECT& GetRect() const { return m_rect; }
    CQVAttrTreeNode* GetNode() const { return m_pNode; }

protected:
    virtual void DrawContent(CDC* dc) = 0;
    void FillBackground(CDC& dc) const;

    RECT m_rect{0, 0, 0, 0};
    CFont* m_pFont = nullptr;  // owned by the settings store
    COLORREF m_clrBk = 0;
    CQVBaseView* m_pOwner;
    CQVAttrTreeNode* m_pNode;
};

class QV_TAPE_API CQVBaseDataTdObj : public CQVBaseTdObj, public CQVSession {
public:
    // In the registry of live data objects for its whole life.
    CQVBaseDataTdObj(CQVBaseView* owner, CQVAttrTreeNode* node) : CQVBaseTdObj(owner, node), CQVSession(1) {}
    ~CQVBaseDataTdObj() override { DelClientData(this); }

    const CSymbolInfo& Symbol() const { return m_symbol; }

protected:
    CSymbolInfo m_symbol;
};

// Stacks the objects in the area from its top: an object of height 0 or less keeps its rectangle,
// the last one reaches the area's bottom; each placed object lays itself out.
void StackTdObjects(const std::vector<std::unique_ptr<CQVBaseTdObj>>& objects, const RECT& area);

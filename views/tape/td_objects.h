// The quote panel's simple drawing objects: the separator, the symbol title, the recent-trades
// strip and the object that embeds another view. UI thread only.
#pragma once

#include <string>

#include "views/tape/base_td_obj.h"

class QV_TAPE_API CQVSeperatorTdObj : public CQVBaseTdObj {
public:
    CQVSeperatorTdObj(CQVBaseView* owner, CQVAttrTreeNode* node);
    void Reset() override;
    void ReadSettings(CQVAttrTreeNode* node) override;
    int GetHeight() override { return m_nHeight; }

protected:
    void DrawContent(CDC* dc) override;

private:
    int m_nLineWidth = 0;
    COLORREF m_clrLine = 0;
    int m_nHeight = -1;
};

class QV_TAPE_API CQVSymbolTitleTdObj : public CQVBaseDataTdObj {
public:
    CQVSymbolTitleTdObj(CQVBaseView* owner, CQVAttrTreeNode* node);
    void ReadSettings(CQVAttrTreeNode* node) override;
    int GetHeight() override { return m_nHeight; }
    void ChangeSymbol(const CSymbolInfo& symbol) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;

    const std::string& Name() const { return m_strName; }
    bool SelfSelected() const { return m_bSelfSelected != 0; }
    // The colours of the id and of the name.
    COLORREF IdColour() const;
    COLORREF NameColour() const;

protected:
    void DrawContent(CDC* dc) override;

private:
    void LoadName(bool request);

    std::string m_strName;
    int m_nHeight = 0;
    int m_bSelfSelected = 0;
};

// The strip has no data source: it keeps its place and shows its background.
class QV_TAPE_API CQVTickTdObj : public CQVBaseDataTdObj {
public:
    CQVTickTdObj(CQVBaseView* owner, CQVAttrTreeNode* node);
    void ReadSettings(CQVAttrTreeNode* node) override;
    void RecalcLayout() override {}
    int GetHeight() override { return m_nHeight; }

protected:
    void DrawContent(CDC* dc) override;

private:
    int m_nHeight = -1;
};

// Embeds a view made by class name through the panel's manager; a tick list or price-volume table
// becomes one compact column. "ChangeSymbol" "Index" makes it follow the market's main index.
class QV_TAPE_API CQVPaneTdObj : public CQVBaseTdObj {
public:
    CQVPaneTdObj(CQVBaseView* owner, CQVAttrTreeNode* node);
    ~CQVPaneTdObj() override;
    void Reset() override;
    void ReadSettings(CQVAttrTreeNode* node) override;
    void RecalcLayout() override;
    int GetHeight() override { return m_nHeight; }
    void ChangeSymbol(const CSymbolInfo& symbol) override;

    CQVBaseView* Child() const { return m_pChild; }
    // The symbol the child shows for the panel's symbol.
    static CSymbolInfo MainIndexOf(const CSymbolInfo& symbol);

protected:
    void DrawContent(CDC* dc) override;

private:
    int m_nHeight = -1;
    CQVBaseView* m_pChild = nullptr;  // made and destroyed through the owner's manager
    int m_bIndex = 0;
};

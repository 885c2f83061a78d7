// CQVTapeConfig: TradeView.xml into the root keys TradeViewStock, TradeViewIndex and
// TradeViewMeta: per panel layout its objects, keyed by prefix and position.
#pragma once

#include "prefs/abstract_config.h"

class CQVTapeConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;

    // One attribute an element may carry: ints and colours by the number rule, texts as written.
    struct TapeAttr {
        enum Type { kInt, kColor, kText };
        const char* name;
        Type type;
    };

private:
    int ReadLayout(pugi::xml_node view, CQVAttrTreeNode* root);
    int ReadPages(pugi::xml_node pages, CQVAttrTreeNode* viewKey);
    int ReadTablePane(pugi::xml_node pane, CQVAttrTreeNode* paneKey);
    int ReadTable(pugi::xml_node table, CQVAttrTreeNode* tableKey);
    // Sets each listed attribute the element has, in the order listed.
    void SetIfPresent(CQVAttrTreeNode* key, pugi::xml_node element, std::initializer_list<TapeAttr> attrs);
};

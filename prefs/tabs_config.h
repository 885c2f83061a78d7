// CQVTabsConfig: PageView.xml into the root key PageView: per host view its pages with their
// parameters, the look of its tab strip and the bitmaps of its scroll bars.
#pragma once

#include "prefs/abstract_config.h"

class CQVTabsConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;
    // The parameters of a page as keys "P1", "P2", ... with the element's own attribute names.
    int ReadParam(CQVMLDom* document, const CQVMLNode& node, CQVAttrTreeNode* key) override;

private:
    int ReadView(CQVMLDom& dom, pugi::xml_node view, CQVAttrTreeNode* viewKey);
    int ReadPages(CQVMLDom& dom, pugi::xml_node pages, CQVAttrTreeNode* viewKey);
    int ReadTabStrip(pugi::xml_node panel, CQVAttrTreeNode* viewKey);
};

// CQVTickerConfig: InfoBar.xml into the root key InfoBar: the bar's colours, its division into
// rows and columns, and the object of every cell, divisions nested inside cells.
#pragma once

#include "prefs/abstract_config.h"

class CQVTickerConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;

private:
    int ReadDivision(pugi::xml_node spt, CQVAttrTreeNode* parent, int depth);
    // "Ws"/"W"/"Col" or "Hs"/"H"/"Row".
    void ReadSizes(pugi::xml_node list, CQVAttrTreeNode* sptKey, const char* item, const char* index);
    int ReadCell(pugi::xml_node grid, CQVAttrTreeNode* sptKey, int depth);
};

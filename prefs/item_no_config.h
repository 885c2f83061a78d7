// CQVItemNoConfig: the item display names of ItemNo.xml into the root key INO, one key per
// item named by its number with the long name "N" and the short name "S".
#pragma once

#include "prefs/abstract_config.h"

class CQVItemNoConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;
};

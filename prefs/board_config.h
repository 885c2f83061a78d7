// CQVBoardConfig: the quote lists' column settings of QuoteView.ini (shipped) and Guest.ini (the
// user's own) into the root key QuoteView, stored as the texts they are.
#pragma once

#include <string>

#include "prefs/abstract_config.h"

class CQVBoardConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;
};

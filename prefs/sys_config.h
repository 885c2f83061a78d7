// CQVSysConfig: the root key Sys: the main menu and tool bars, the view classes with their
// libraries, the named fonts, the colours of the chosen colour mode and the frame's face.
#pragma once

#include <string>

#include "prefs/abstract_config.h"

class CQVSysConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;

    // A face name cut to what a LOGFONT holds (31 bytes), never inside a GBK character.
    static std::string FitFaceName(const std::string& face);

private:
    // Each finds Sys without making it and makes its own key below; 0 without a text when
    // either fails.
    CQVAttrTreeNode* MakeSysChild(const char* name);
    int LoadViews();
    int LoadFonts();
    int LoadColors();
    int LoadLayout();
};

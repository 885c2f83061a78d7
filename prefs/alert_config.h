// CQVAlertConfig: the alert options of AlertSet.ini ("SoundType", "UserSoundFile",
// "PopDialog" on the root key Alert), written back when changed through the settings API, and
// the formula descriptions of AlertFormalu.xml below Alert / Formalu (read only).
#pragma once

#include "prefs/abstract_config.h"

class CQVAlertConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    // Writes the three options; 0 with the last error text when a write is refused. Nothing is
    // written (and 1 answered) unless Load succeeded.
    int Save() override;
    // The modified flag of the root key Alert.
    int HasChanges() override;
    std::string Describe() const override;

private:
    void ReadFormula(pugi::xml_node formula, CQVAttrTreeNode* formulas);
    bool m_optionsRead = false;  // the three options came from AlertSet.ini: Save may write them
};

// CQVServiceConfig: for every market listed in QVDM.INI, that market's ItemMask file into the
// root key SEV: one key per market ("%02X"), below it one key per item with the packed display
// attributes "A".
#pragma once

#include <cstdint>

#include "prefs/abstract_config.h"

class CQVServiceConfig : public CQVAbstractConfig {
public:
    using CQVAbstractConfig::CQVAbstractConfig;
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;

    // The packed display word of one "Item" element: 0xF000 with each given field replaced.
    static uint32_t PackItemAttributes(const pugi::xml_node& item);

private:
    // The market's masks into its key; a file that cannot be read leaves the key empty and its
    // text as the last error, without failing the loader.
    void ReadItemMasks(uint8_t service, CQVAttrTreeNode* serviceKey);
};

// CSectionInfo: a section (board) of one market, as views pass it to one another (parameter
// type 3) and as the tabbed page view keeps it for a menu item.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct CSectionInfo {
    CSectionInfo() = default;
    CSectionInfo(uint8_t service, uint8_t section, std::string name)
        : service_id(service), section_id(section), name(std::move(name)) {}

    uint8_t service_id = 0;  // the market
    uint8_t section_id = 0;
    std::string name;  // GBK, as DM_bGetSectionName gives it
};

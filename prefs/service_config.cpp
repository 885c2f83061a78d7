// Per-market item masks: QVDM.INI [CONFIG] SERVICE names the markets, each market's folder
// below Sys holds its ItemMask_%02X.xml.
#include "prefs/service_config.h"

#include <cstdio>
#include <cstdlib>

#include "base/fstr.h"
#include "platform/sys/profile.h"
#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"

namespace {

// One bit field of the packed item word.
struct ItemMaskField {
    const char* attribute;
    unsigned shift;
    unsigned bits;
};

// The fields lie side by side without overlap: bits 0-3, 4-7, 8-10, 11-12, 13-15 and 16. A changed
// shift or width moves into a neighbour unless the rest of the table follows.
constexpr ItemMaskField kItemMaskFields[] = {
    {"ShowType", 0, 4}, {"Comp", 4, 4}, {"Color", 8, 3}, {"Format", 11, 2}, {"Digits", 13, 3}, {"IsDivied", 16, 1},
};

}  // namespace

uint32_t CQVServiceConfig::PackItemAttributes(const pugi::xml_node& item) {
    // The start value sets bits 12 to 15, so an absent Format reads as 2 and an absent Digits as
    // 7; the other absent fields read as 0.
    uint32_t word = 0xF000;
    for (const ItemMaskField& f : kItemMaskFields) {
        if (!qvprefs::HasAttr(item, f.attribute)) {
            continue;
        }
        const uint32_t mask = ((1u << f.bits) - 1) << f.shift;
        const uint32_t value = static_cast<uint32_t>(qvprefs::AttrNumber(item, f.attribute)) << f.shift;
        // The old bits are cleared first because the start value is not zero. Digits 2 has mask
        // 0xE000 and turns 0xF000 into 0x5000. A number too wide for its field loses its high
        // bits: Color 9 is stored as 1.
        word = (word & ~mask) | (value & mask);
    }
    return word;
}

int CQVServiceConfig::Load() {
    CQVAttrTreeNode* sev = CreateRootKey("SEV");
    if (!sev) {
        SetLastError("创建盘别信息错误！");
        return 0;
    }
    // Found from the install root's Sys folder, not from the current folder; spelt as shipped,
    // so that it is found without reading the folder for another letter case.
    const std::string ini = QV_GetSysPath(0) + "/QVDM.INI";
    char list[100] = {};
    GetPrivateProfileString("CONFIG", "SERVICE", "", list, sizeof list, ini.c_str());
    int result = 1;
    for (const std::string& part : QV_StringSplitWith(list, " ")) {
        // Each part is read as hexadecimal and cut to 8 bits, so "13A" gives market 3A.
        const auto service = static_cast<uint8_t>(std::strtol(part.c_str(), nullptr, 16) & 0xFF);
        CQVAttrTreeNode* key = CreateKey(sev, qvb::fstr_format("%02X", service));
        if (!key) {
            SetLastError(qvb::fstr_format("创建%04X盘别信息错误！", service));
            // One market without a key fails the loader, but the remaining markets are still read.
            result = 0;
            continue;
        }
        ReadItemMasks(service, key);
    }
    return result;
}

void CQVServiceConfig::ReadItemMasks(uint8_t service, CQVAttrTreeNode* serviceKey) {
    const std::string path = qvb::fstr_format("%s/ItemMask_%02X.xml", QV_GetSysPath(service).c_str(), service);
    CQVMLDom dom;
    // The node stays null both when the file does not open and when its root element has another
    // name, so one test covers both.
    pugi::xml_node root;
    if (dom.bOpen(path)) {
        root = qvprefs::RootElement(dom, "ItemMask_v1");
    }
    if (!root) {
        SetLastError(qvb::fstr_format("打开配置文件%s错误！", path.c_str()));
        return;
    }
    for (pugi::xml_node item : root.children()) {
        if (!qvprefs::IsElement(item, "Item")) {
            continue;
        }
        const std::string itemNo = qvprefs::AttrText(item, "ItemNo");
        if (itemNo.empty()) {
            continue;
        }
        if (CQVAttrTreeNode* key = CreateKey(serviceKey, itemNo)) {
            SetIntAttr(key, "A", static_cast<int32_t>(PackItemAttributes(item)));
        }
    }
}

std::string CQVServiceConfig::Describe() const {
    return "CQVServiceConfig (QVDM.INI, ItemMask_XX.xml)";
}

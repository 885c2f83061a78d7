// Quote view settings: section QuoteView splits between the keys Set and Items, the user's
// Guest.ini overrides Set, and section ItemNo gives one key per item.
#include "prefs/board_config.h"

#include <cstring>
#include <vector>

#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

constexpr uint32_t kBoardBuffer = 1024;

// The key names of a section, cut where the buffer ends as the profile functions cut them.
std::vector<std::string> BoardKeyNames(const char* section, const std::string& file) {
    std::vector<char> buf(kBoardBuffer, '\0');
    GetPrivateProfileString(section, nullptr, "", buf.data(), kBoardBuffer, file.c_str());
    std::vector<std::string> names;
    for (const char* p = buf.data(); *p != '\0' && p < buf.data() + kBoardBuffer; p += std::strlen(p) + 1) {
        names.emplace_back(p);
    }
    return names;
}

std::string BoardValue(const char* section, const std::string& key, const std::string& file) {
    std::vector<char> buf(kBoardBuffer, '\0');
    GetPrivateProfileString(section, key.c_str(), "", buf.data(), kBoardBuffer, file.c_str());
    return buf.data();
}

}  // namespace

std::string CQVBoardConfig::Describe() const {
    return "CQVBoardConfig (QuoteView.ini, Guest.ini)";
}

int CQVBoardConfig::Load() {
    CQVAttrTreeNode* root = CreateRootKey("QuoteView");
    CQVAttrTreeNode* set = CreateKey(root, "Set");
    CQVAttrTreeNode* items = CreateKey(root, "Items");
    CQVAttrTreeNode* itemNo = CreateKey(root, "ItemNo");
    if (!root || !set || !items || !itemNo) {
        SetLastError("创建配置信息错误！");
        return 0;
    }
    // Both files are found from the install root's Sys folder, not from the current folder.
    const std::string quoteView = QV_GetSysPath(0) + "/QuoteView.ini";
    const std::string guest = QV_GetSysPath(0) + "/Guest.ini";
    for (const std::string& name : BoardKeyNames("QuoteView", quoteView)) {
        const bool isSet = name == "keyitems" || name == "default_stock" || name == "default_index";
        SetStringAttr(isSet ? set : items, name, BoardValue("QuoteView", name, quoteView));
    }
    for (const std::string& name : BoardKeyNames("QuoteView", guest)) {
        SetStringAttr(set, name, BoardValue("QuoteView", name, guest));
    }
    for (const std::string& name : BoardKeyNames("ItemNo", quoteView)) {
        if (CQVAttrTreeNode* key = CreateKey(itemNo, name)) {
            SetStringAttr(key, "Items", BoardValue("ItemNo", name, quoteView));
        }
    }
    return 1;
}

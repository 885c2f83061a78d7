// Item display names from the Sys folder's ItemNo.xml.
#include "prefs/item_no_config.h"

#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"

int CQVItemNoConfig::Load() {
    CQVMLDom dom;
    if (!dom.bOpen(QV_GetSysPath(0) + "/ItemNo.xml")) {
        SetLastError("打开配置文件ItemNo.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "ItemNo_v1");
    if (!root) {
        SetLastError("配置文件ItemNo.xml已经损坏或者版本错误！");
        return 0;
    }
    CQVAttrTreeNode* ino = CreateRootKey("INO");
    if (!ino) {
        SetLastError("创建配置信息错误！");
        return 0;
    }
    for (pugi::xml_node item : root.children()) {
        if (!qvprefs::IsElement(item, "I")) {
            continue;
        }
        const std::string id = qvprefs::AttrText(item, "ID");
        const std::string name = qvprefs::AttrText(item, "Name");
        if (id.empty() || name.empty()) {
            continue;
        }
        // Null for a repeated ID: the first entry keeps its names, the later one is ignored.
        CQVAttrTreeNode* key = CreateKey(ino, id);
        if (!key) {
            continue;
        }
        SetStringAttr(key, "N", name);
        const std::string shortName = qvprefs::AttrText(item, "ShortName");
        if (!shortName.empty()) {
            SetStringAttr(key, "S", shortName);
        }
    }
    return 1;
}

std::string CQVItemNoConfig::Describe() const {
    return "CQVItemNoConfig (ItemNo.xml)";
}

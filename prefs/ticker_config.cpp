// Information bar configuration: divisions, cells and the objects in them.
#include "prefs/ticker_config.h"

#include <string_view>

#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"

namespace {

// Divisions nest inside cells; a file nested deeper than this is taken as damaged.
constexpr int kTickerMaxDepth = 256;

}  // namespace

std::string CQVTickerConfig::Describe() const {
    return "CQVTickerConfig (InfoBar.xml)";
}

// Reads the bar's own attributes, then descends through ReadDivision and ReadCell, which call each
// other for nested divisions. A 0 from any depth is handed up and fails the whole load. The DOM
// lives here, so the nodes passed down stay valid throughout.
int CQVTickerConfig::Load() {
    CQVMLDom dom;
    if (!dom.bOpen(QV_GetSysPath(0) + "/InfoBar.xml")) {
        SetLastError("打开配置文件InfoBar.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "InfoBar_v1");
    if (!root) {
        SetLastError("配置文件InfoBar.xml已经损坏或者版本错误！");
        return 0;
    }
    // Created only once the file has opened and its root element has matched, so an unreadable
    // file leaves no InfoBar tree from this loader.
    CQVAttrTreeNode* bar = CreateRootKey("InfoBar");
    if (!bar) {
        SetLastError("创建配置信息错误！");
        return 0;
    }
    for (const char* name : {"BkColor", "Border", "BorderColor", "TBColor"}) {
        // An attribute missing from the file stays missing in the store, so a reader can tell "not
        // given" from 0. Divisions and cells differ: their numbers are set without this check.
        if (!qvprefs::HasAttr(root, name)) {
            continue;
        }
        const int32_t value = qvprefs::AttrNumber(root, name);
        // The string_view makes this a comparison of text; comparing the bare pointers would not
        // be reliable.
        if (std::string_view(name) == "Border") {
            SetIntAttr(bar, name, value);
        } else {
            SetColorAttr(bar, name, static_cast<COLORREF>(value));
        }
    }
    // A bar without a division is valid and loads with just its own attributes.
    pugi::xml_node spt = qvprefs::ChildElement(root, "Spt");
    if (spt && !ReadDivision(spt, bar, 1)) {
        return 0;
    }
    return 1;
}

// The outermost division has depth 1, and only a division inside a cell adds a level, so depth 256
// is still read and 257 fails the load. The limit keeps a damaged file from exhausting the stack.
int CQVTickerConfig::ReadDivision(pugi::xml_node spt, CQVAttrTreeNode* parent, int depth) {
    if (depth > kTickerMaxDepth) {
        return 0;
    }
    CQVAttrTreeNode* key = CreateKey(parent, "Spt");
    if (!key) {
        return 0;
    }
    for (const char* name : {"Rows", "Cols", "L", "T", "R", "B"}) {
        SetIntAttr(key, name, qvprefs::AttrNumber(spt, name));
    }
    for (pugi::xml_node child : spt.children()) {
        if (qvprefs::IsElement(child, "Ws")) {
            ReadSizes(child, key, "W", "Col");
        } else if (qvprefs::IsElement(child, "Hs")) {
            ReadSizes(child, key, "H", "Row");
        } else if (qvprefs::IsElement(child, "Grid")) {
            if (!ReadCell(child, key, depth)) {
                return 0;
            }
        }
    }
    return 1;
}

// One string serves as element name, key prefix and value attribute: with item "W" and index
// "Col", <W Col="2" W="80"/> becomes key W2 holding Col=2 and W=80.
void CQVTickerConfig::ReadSizes(pugi::xml_node list, CQVAttrTreeNode* sptKey, const char* item, const char* index) {
    for (pugi::xml_node child : list.children()) {
        if (!qvprefs::IsElement(child, item)) {
            continue;
        }
        const int32_t at = qvprefs::AttrNumber(child, index);
        CQVAttrTreeNode* key = CreateKey(sptKey, item + std::to_string(at));
        SetIntAttr(key, index, at);
        SetIntAttr(key, item, qvprefs::AttrNumber(child, item));
    }
}

int CQVTickerConfig::ReadCell(pugi::xml_node grid, CQVAttrTreeNode* sptKey, int depth) {
    const int32_t row = qvprefs::AttrNumber(grid, "Row");
    const int32_t col = qvprefs::AttrNumber(grid, "Col");
    // Row and column follow each other directly, so row 1, column 2 gives G12; code that looks
    // cells up by name must build it the same way.
    CQVAttrTreeNode* cell = CreateKey(sptKey, "G" + std::to_string(row) + std::to_string(col));
    if (!cell) {
        return 0;
    }
    for (const char* name : {"Row", "Col", "MW", "MH", "FW", "FH"}) {
        SetIntAttr(cell, name, qvprefs::AttrNumber(grid, name));
    }
    for (pugi::xml_node child : grid.children()) {
        if (!qvprefs::IsElement(child)) {
            continue;
        }
        const std::string_view name = child.name();
        if (name == "Spt") {
            // Only a failed nested division fails the cell. Objects that are unknown or get no key
            // are skipped further down, and the rest of the cell is still read.
            if (!ReadDivision(child, cell, depth + 1)) {
                return 0;
            }
            continue;
        }
        // RedGreen, Time, ConnectFlag and Layout get a key without attributes; its presence alone
        // records the object.
        const bool known = name == "Logo" || name == "Index" || name == "RollInfo" || name == "RedGreen" ||
                           name == "Time" || name == "ConnectFlag" || name == "AlertFlag" || name == "Layout";
        CQVAttrTreeNode* key = known ? CreateKey(cell, std::string(name)) : nullptr;
        if (!key) {
            continue;
        }
        if (name == "Logo" || name == "AlertFlag") {
            SetStringAttr(key, "BitmapFile", qvprefs::AttrText(child, "BitmapFile"));
        } else if (name == "RollInfo") {
            SetStringAttr(key, "Type", qvprefs::AttrText(child, "Type"));
            SetIntAttr(key, "L", qvprefs::AttrNumber(child, "L"));
            SetIntAttr(key, "R", qvprefs::AttrNumber(child, "R"));
        } else if (name == "Index") {
            SetIntAttr(key, "Edit", qvprefs::AttrNumber(child, "Edit"));
            SetIntAttr(key, "ScrollWait", qvprefs::AttrNumber(child, "ScrollWait"));
            int i = 0;
            // The counter moves on for every sibling, also for those skipped, so the number is a
            // position and may leave gaps: <Symbol/><Other/><Symbol/> gives Symbol0 and Symbol2.
            for (pugi::xml_node symbol = child.first_child(); symbol; symbol = symbol.next_sibling(), ++i) {
                if (!qvprefs::IsElement(symbol, "Symbol")) {
                    continue;
                }
                if (CQVAttrTreeNode* s = CreateKey(key, "Symbol" + std::to_string(i))) {
                    SetIntAttr(s, "Service", qvprefs::AttrNumber(symbol, "Service"));
                    SetStringAttr(s, "Symbol", qvprefs::AttrText(symbol, "Symbol"));
                }
            }
        }
    }
    return 1;
}

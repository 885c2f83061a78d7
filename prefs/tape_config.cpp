// Trade view configuration: three groups of panel layouts, each object keyed by its prefix and
// its position among all child nodes of its parent.
#include "prefs/tape_config.h"

#include <cstring>
#include <string_view>

#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"

namespace {

// Ties a group element of the file to the root key its layouts go under.
struct TapeGroup {
    const char* element;
    const char* root;
};

// Load indexes this table and its array of root keys with the same number and a fixed bound of 3,
// so a fourth group needs all of them changed together.
constexpr TapeGroup kTapeGroups[] = {
    {"STOCK", "TradeViewStock"}, {"INDEX", "TradeViewIndex"}, {"META", "TradeViewMeta"}};

// The objects of a layout: element, key prefix and the attributes set when present, in order.
struct TapeObject {
    const char* element;
    const char* prefix;
    std::initializer_list<CQVTapeConfig::TapeAttr> attrs;
};

// Shared by the separators of a layout and those inside a table pane, so both carry the same
// attributes. Each use lists the four entries one by one, so a fifth must be added there as well.
constexpr CQVTapeConfig::TapeAttr kTapeSeparator[] = {{"Height", CQVTapeConfig::TapeAttr::kInt},
                                                      {"LineWidth", CQVTapeConfig::TapeAttr::kInt},
                                                      {"LineColor", CQVTapeConfig::TapeAttr::kColor},
                                                      {"Page", CQVTapeConfig::TapeAttr::kText}};

}  // namespace

std::string CQVTapeConfig::Describe() const {
    return "CQVTapeConfig (TradeView.xml)";
}

// An attribute the element lacks is left unset rather than stored as 0 or an empty text, so a
// reader can tell "not given" from "given as 0".
void CQVTapeConfig::SetIfPresent(CQVAttrTreeNode* key, pugi::xml_node element,
                                 std::initializer_list<TapeAttr> attrs) {
    for (const TapeAttr& a : attrs) {
        if (!qvprefs::HasAttr(element, a.name)) {
            continue;
        }
        switch (a.type) {
            case TapeAttr::kInt: SetIntAttr(key, a.name, qvprefs::AttrNumber(element, a.name)); break;
            case TapeAttr::kColor:
                SetColorAttr(key, a.name, static_cast<COLORREF>(qvprefs::AttrNumber(element, a.name)));
                break;
            case TapeAttr::kText: SetStringAttr(key, a.name, qvprefs::AttrText(element, a.name)); break;
        }
    }
}

int CQVTapeConfig::Load() {
    CQVMLDom dom;
    if (!dom.bOpen(QV_GetSysPath(0) + "/TradeView.xml")) {
        SetLastError("打开配置文件TradeView.xml错误！");
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, "TradeView_v1");
    if (!root) {
        SetLastError("配置文件TradeView.xml已经损坏或者版本错误！");
        return 0;
    }
    // All three root keys are made before any layout is read, so they exist even when the file has
    // no element for a group. Failing to make one ends the load.
    CQVAttrTreeNode* roots[3] = {};
    for (int i = 0; i < 3; ++i) {
        roots[i] = CreateRootKey(kTapeGroups[i].root);
        if (!roots[i]) {
            SetLastError("创建配置信息错误！");
            return 0;
        }
    }
    // Groups are taken in file order, and an element matches at most one table row. A group
    // element that occurs twice adds its views to the same root key.
    for (pugi::xml_node group : root.children()) {
        for (int i = 0; i < 3; ++i) {
            if (!qvprefs::IsElement(group, kTapeGroups[i].element)) {
                continue;
            }
            for (pugi::xml_node view : group.children()) {
                // The first layout that answers 0 ends the load. The readers below set no text
                // themselves, so a fault deep in a table surfaces as this one message.
                if (qvprefs::IsElement(view, "View") && !ReadLayout(view, roots[i])) {
                    SetLastError("配置文件TradeView.xml已经损坏！");
                    return 0;
                }
            }
        }
    }
    return 1;
}

// Keys carry the position of their element, counted from 0 over all child nodes, not over elements
// of one kind. SymbolTitle, an unknown element, RecentTick gives ST0 and RT2. Inserting a node
// therefore renames the keys of everything after it.
int CQVTapeConfig::ReadLayout(pugi::xml_node view, CQVAttrTreeNode* root) {
    static const TapeObject kObjects[] = {
        {"Seperator", "Sep", {kTapeSeparator[0], kTapeSeparator[1], kTapeSeparator[2], kTapeSeparator[3]}},
        {"SymbolTitle", "ST", {{"Height", TapeAttr::kInt}, {"Page", TapeAttr::kText}}},
        {"RecentTick", "RT", {{"Height", TapeAttr::kInt}, {"Page", TapeAttr::kText}}},
        {"ClassView", "CV",
         {{"Height", TapeAttr::kInt}, {"Page", TapeAttr::kText}, {"ChangeSymbol", TapeAttr::kText}}},
    };
    // A layout that gets no key fails the load; it is not passed over.
    CQVAttrTreeNode* viewKey = CreateKey(root, qvprefs::AttrText(view, "Name"));
    if (!viewKey) {
        return 0;
    }
    int n = 0;
    // The counter moves in the loop header, so the continue below for nodes that are not elements
    // still advances it. Moving it into the body would shift the numbers.
    for (pugi::xml_node child = view.first_child(); child; child = child.next_sibling(), ++n) {
        if (!qvprefs::IsElement(child)) {
            continue;
        }
        const std::string_view name = child.name();
        // The Pages key has no number, yet the element takes up a position: a Seperator right
        // after a leading Pages becomes Sep1.
        if (name == "Pages") {
            if (!ReadPages(child, viewKey)) {
                return 0;
            }
        } else if (name == "TablePane") {
            CQVAttrTreeNode* pane = CreateKey(viewKey, "TableP" + std::to_string(n));
            if (!pane) {
                return 0;
            }
            SetIfPresent(pane, child, {{"Height", TapeAttr::kInt}, {"Page", TapeAttr::kText}});
            if (!ReadTablePane(child, pane)) {
                return 0;
            }
        } else {
            // Names are compared exactly, including the spelling "Seperator". An element found in
            // no row is ignored without an error.
            for (const TapeObject& o : kObjects) {
                if (name != o.element) {
                    continue;
                }
                CQVAttrTreeNode* key = CreateKey(viewKey, o.prefix + std::to_string(n));
                if (!key) {
                    return 0;
                }
                SetIfPresent(key, child, o.attrs);
                // Set outside the attribute list because it is wanted on every ClassView key, as
                // an empty text if the file has none.
                if (name == "ClassView") {
                    SetStringAttr(key, "ClassName", qvprefs::AttrText(child, "ClassName"));
                }
            }
        }
    }
    return 1;
}

// Page keys count from P0 by position among all child nodes. If the second of three children is
// not a Page, the keys are P0 and P2, so a reader must not stop at the first gap.
int CQVTapeConfig::ReadPages(pugi::xml_node pages, CQVAttrTreeNode* viewKey) {
    CQVAttrTreeNode* key = CreateKey(viewKey, "Pages");
    if (!key) {
        return 0;
    }
    SetIfPresent(key, pages, {{"Height", TapeAttr::kInt}, {"LineColor", TapeAttr::kColor}});
    int m = 0;
    for (pugi::xml_node page = pages.first_child(); page; page = page.next_sibling(), ++m) {
        if (!qvprefs::IsElement(page, "Page")) {
            continue;
        }
        CQVAttrTreeNode* pageKey = CreateKey(key, "P" + std::to_string(m));
        if (!pageKey) {
            return 0;
        }
        SetIfPresent(pageKey, page, {{"CmdID", TapeAttr::kInt}, {"Name", TapeAttr::kText}});
    }
    return 1;
}

// Separators and tables share one count: Table, Seperator, Table gives Tbl0, Sep1, Tbl2, so the
// numbers keep the order on screen across both prefixes. A table that cannot be read fails the
// pane, and with it the load.
int CQVTapeConfig::ReadTablePane(pugi::xml_node pane, CQVAttrTreeNode* paneKey) {
    int m = 0;
    for (pugi::xml_node child = pane.first_child(); child; child = child.next_sibling(), ++m) {
        if (qvprefs::IsElement(child, "Seperator")) {
            CQVAttrTreeNode* key = CreateKey(paneKey, "Sep" + std::to_string(m));
            if (!key) {
                return 0;
            }
            SetIfPresent(key, child, {kTapeSeparator[0], kTapeSeparator[1], kTapeSeparator[2], kTapeSeparator[3]});
        } else if (qvprefs::IsElement(child, "Table")) {
            CQVAttrTreeNode* key = CreateKey(paneKey, "Tbl" + std::to_string(m));
            if (!key || !ReadTable(child, key)) {
                return 0;
            }
        }
    }
    return 1;
}

// Both a Cols and a Rows element are required, and a table lacking either answers 0. Cols and Rows
// also name int attributes of the table element, so each name stands for an attribute and for a
// child key of the same table key.
int CQVTapeConfig::ReadTable(pugi::xml_node table, CQVAttrTreeNode* tableKey) {
    for (const char* name : {"Cols", "Rows", "Height"}) {
        SetIntAttr(tableKey, name, qvprefs::AttrNumber(table, name));
    }
    pugi::xml_node cols = qvprefs::ChildElement(table, "Cols");
    CQVAttrTreeNode* colsKey = cols ? CreateKey(tableKey, "Cols") : nullptr;
    if (!colsKey) {
        return 0;
    }
    int m = 0;
    for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling(), ++m) {
        if (!qvprefs::IsElement(col, "Col")) {
            continue;
        }
        CQVAttrTreeNode* key = CreateKey(colsKey, "C" + std::to_string(m));
        if (!key) {
            return 0;
        }
        // Set on every column, whether or not the file gives a format.
        SetIntAttr(key, "Format", qvprefs::AttrNumber(col, "Format"));
    }
    pugi::xml_node rows = qvprefs::ChildElement(table, "Rows");
    CQVAttrTreeNode* rowsKey = rows ? CreateKey(tableKey, "Rows") : nullptr;
    if (!rowsKey) {
        return 0;
    }
    // Rows count from R0 again, independent of the columns.
    m = 0;
    for (pugi::xml_node row = rows.first_child(); row; row = row.next_sibling(), ++m) {
        if (!qvprefs::IsElement(row, "Row")) {
            continue;
        }
        CQVAttrTreeNode* key = CreateKey(rowsKey, "R" + std::to_string(m));
        if (!key) {
            return 0;
        }
        for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
            const std::string name = qvprefs::Gbk(a.name());
            // The attribute names of a row are not fixed, so the type follows from the name: those
            // beginning with "Title", such as "Title" or "Title2", are texts and all others go
            // through the number rule. The test is case-sensitive, so "title" would be read as a
            // number.
            if (std::strncmp(a.name(), "Title", 5) == 0) {
                SetStringAttr(key, name, qvprefs::Gbk(a.value()));
            } else {
                SetIntAttr(key, name, qvprefs::NumberRule(a.value()));
            }
        }
    }
    return 1;
}

// The study groups file: "configuration", one element per tab ("TAStudyS" indicators, "Select"
// screening formulas), nested "Item" elements with "Type", "Name" and "Note".
#include "study/study_info.h"
#include "util/qvml_dom.h"

namespace {

const char kIndicatorTab[] = "TAStudyS";
const char kScreeningTab[] = "Select";

// Fills `items` from the "Item" children of `parent`; an item without "Type" or "Name" ends
// the level, as both readers of the file (manager and study picker) do. False when groups nest
// deeper than kMaxStudyGroupDepth.
bool ReadLevel(CQVMLDom& dom, const CQVMLNode& parent, std::vector<StudyGroupItem>& items, int depth) {
    if (depth > kMaxStudyGroupDepth) {
        return false;
    }
    const CQVMLNodeList children = dom.ptrGetNodeChildren(parent);
    items.reserve(static_cast<size_t>(children.GetLength()));
    for (long i = 0; i < children.GetLength(); ++i) {
        const CQVMLNode node = children.GetItem(i);
        if (node.GetNodeType() != CQVMLNode::kElement || node.GetNodeName() != "Item") {
            continue;
        }
        if (!dom.bNodeHasAttribute(node, "Type") || !dom.bNodeHasAttribute(node, "Name")) {
            break;
        }
        StudyGroupItem item;
        item.type = dom.cszGetNodeAttribute(node, "Type");
        item.name = dom.cszGetNodeAttribute(node, "Name");
        item.isStudy = item.type == "0";
        if (!item.isStudy && !ReadLevel(dom, node, item.children, depth + 1)) {
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

bool WriteLevel(CQVMLDom& dom, const CQVMLNode& parent, const std::vector<StudyGroupItem>& items, int depth) {
    if (depth > kMaxStudyGroupDepth) {
        return false;
    }
    for (const StudyGroupItem& item : items) {
        const CQVMLNode node = dom.ptrCreateChildNode(parent, "Item");
        const std::string type = item.isStudy ? "0" : (item.type.empty() || item.type == "0" ? "1" : item.type);
        dom.bSetNodeAttribute(node, "Type", type);
        dom.bSetNodeAttribute(node, "Name", item.name);
        dom.bSetNodeAttribute(node, "Note", "");
        if (!item.isStudy && !WriteLevel(dom, node, item.children, depth + 1)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadStudyGroups(const std::string& path, StudyGroups& groups, std::string& error) {
    groups = StudyGroups{};
    CQVMLDom dom;
    if (!dom.bOpen(path)) {
        error = "无法读取指标分组文件：" + path;
        return false;
    }
    const CQVMLNode root = dom.ptrSelectSingleNode("/configuration");
    if (!root) {
        error = "指标分组文件缺少configuration节点：" + path;
        return false;
    }
    bool whole = true;
    if (const CQVMLNode tab = dom.ptrGetNodeChild(root, kIndicatorTab)) {
        groups.hasIndicators = true;
        whole = ReadLevel(dom, tab, groups.indicators, 1);
    }
    if (const CQVMLNode tab = dom.ptrGetNodeChild(root, kScreeningTab); whole && tab) {
        groups.hasScreening = true;
        whole = ReadLevel(dom, tab, groups.screening, 1);
    }
    if (!whole) {
        groups = StudyGroups{};
        error = "指标分组文件已经损坏：" + path;
        return false;
    }
    return true;
}

bool WriteStudyGroups(const std::string& path, const StudyGroups& groups, std::string& error) {
    CQVMLDom dom;
    dom.bCreate(path);
    const CQVMLNode root = dom.ptrCreateRootNode("configuration");
    // A tab the file did not have stays absent, so that its groups stay unsaved.
    if ((groups.hasIndicators && !WriteLevel(dom, dom.ptrCreateChildNode(root, kIndicatorTab), groups.indicators, 1)) ||
        (groups.hasScreening && !WriteLevel(dom, dom.ptrCreateChildNode(root, kScreeningTab), groups.screening, 1))) {
        error = "指标分组嵌套过深，无法保存：" + path;
        return false;
    }
    if (!dom.Save()) {
        error = "无法保存指标分组文件：" + path;
        return false;
    }
    return true;
}

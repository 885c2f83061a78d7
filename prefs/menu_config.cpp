// Menu items, tool bars, tool items, their parameters and dialogs, numbered in document order
// by one counter per file.
#include "prefs/menu_config.h"

#include <string_view>

#include "base/fstr.h"
#include "prefs/internal/code_names.h"
#include "prefs/internal/prefs_log.h"
#include "prefs/internal/xml_read.h"
#include "util/sm_encode_xml_dom.h"

namespace {

// Menu and tool bar files share one path: LoadWith opens the document, checks its root element and
// hands each matching child to the virtual ReadTopElement, from where ReadMenuItem or ReadToolItem
// recurses. The tables below decide under which name an attribute is stored and whether as number
// or text. Numbered keys draw on m_keyCounter whatever their prefix. m_tooDeep carries a nesting
// failure back up, where it selects the error text and, for tool items, tells a fatal failure from
// one that is skipped.
enum class MenuAttrType { kInt, kText };

// The member element holds the name of an XML attribute, matched with its case; key is the name it
// gets in the store. The Popup row turns Popup="1" into the number 1 under Pop.
struct MenuAttrMap {
    std::string_view element;
    const char* key;
    MenuAttrType type;
};

// Menu items keep only the attributes listed here.
constexpr MenuAttrMap kMenuItemAttrs[] = {
    {"Seperator", "Sep", MenuAttrType::kInt},    {"Popup", "Pop", MenuAttrType::kInt},
    {"Caption", "Cap", MenuAttrType::kText},     {"CmdId", "Cmd", MenuAttrType::kInt},
    {"BeginCmdId", "BCmd", MenuAttrType::kInt},  {"Type", "Ty", MenuAttrType::kText},
    {"Hide", "Hide", MenuAttrType::kInt},        {"ShortCode", "ShortCode", MenuAttrType::kText},
    {"Priority", "Prity", MenuAttrType::kText},
};

// Tool bars and tool items rename these and keep every other attribute as text.
constexpr MenuAttrMap kToolBarAttrs[] = {
    {"Type", "Ty", MenuAttrType::kText},         {"Btnw", "Btnw", MenuAttrType::kInt},
    {"Btnh", "Btnh", MenuAttrType::kInt},        {"Img", "Img", MenuAttrType::kText},
    {"Hotimg", "Hotimg", MenuAttrType::kText},   {"Bkimg", "Bkimg", MenuAttrType::kText},
    {"Extraalign", "Extrln", MenuAttrType::kInt}, {"Extraindent", "Extrdt", MenuAttrType::kInt},
    {"Extrabtngap", "Extrgp", MenuAttrType::kInt}, {"SymbolGroup", "SymGrp", MenuAttrType::kText},
};

// Hide is not listed here, so Hide="0x10" stays the text "0x10" on a tool item, while a menu item
// stores it as the number 16.
constexpr MenuAttrMap kToolItemAttrs[] = {
    {"Type", "Ty", MenuAttrType::kText},     {"Seperator", "Sep", MenuAttrType::kInt},
    {"Tip", "Tip", MenuAttrType::kText},     {"ExtFlag", "ExFlg", MenuAttrType::kInt},
    {"CmdId", "Cmd", MenuAttrType::kInt},    {"Img", "Img", MenuAttrType::kText},
    {"Priority", "Prity", MenuAttrType::kText},
};

// Null means not listed, which the callers treat differently: menu items drop the attribute, tool
// bars and tool items keep it as text. The pointer leads into a constant table and stays valid.
template <size_t N>
const MenuAttrMap* FindMenuAttr(const MenuAttrMap (&table)[N], std::string_view name) {
    for (const MenuAttrMap& m : table) {
        if (m.element == name) {
            return &m;
        }
    }
    return nullptr;
}

}  // namespace

CQVMenuConfig::CQVMenuConfig(CQVSettings* store, CQVAttrTreeNode* parentKey, std::string filePath,
                             std::string keyName)
    : CQVAbstractConfig(store), m_filePath(std::move(filePath)), m_keyName(std::move(keyName)),
      m_parentKey(parentKey) {}

std::string CQVMenuConfig::Describe() const {
    return "CQVMenuConfig (" + m_filePath + ")";
}

int CQVMenuConfig::Load() {
    // Each message has one %s, which LoadWith fills with the file path; a changed text must keep
    // exactly that placeholder.
    static const Texts kMenuTexts{"MainMenu_v1", "打开菜单配置文件\"%s\"错误！", "菜单配置文件\"%s\"已经损坏或者版本错误！",
                                  "菜单配置文件\"%s\"已经损坏！", "菜单配置文件\"%s\"已经损坏或者版本错误！"};
    return LoadWith(kMenuTexts, "MenuItem");
}

// A null parent key answers 0 without setting an error text. After any later failure, keys already
// read stay in the store; nothing is rolled back.
int CQVMenuConfig::LoadWith(const Texts& texts, const char* childName) {
    if (!m_parentKey) {
        return 0;
    }
    // Looked up first because CreateKey answers null for a name already taken; an existing key is
    // reused and added to.
    CQVAttrTreeNode* fileKey = GetKey(m_parentKey, m_keyName);
    if (!fileKey) {
        fileKey = CreateKey(m_parentKey, m_keyName);
    }
    CSMEncodeXMLDom dom;
    if (!dom.bOpen(m_filePath)) {
        SetLastError(qvb::fstr_format(texts.cannotOpen, m_filePath.c_str()));
        return 0;
    }
    pugi::xml_node root = qvprefs::RootElement(dom, texts.root);
    if (!root) {
        SetLastError(qvb::fstr_format(texts.damagedOrVersion, m_filePath.c_str()));
        return 0;
    }
    // Reset for each load, or an earlier nesting failure would choose the wrong text for this one
    // and keep its log line from appearing.
    m_tooDeep = false;
    for (pugi::xml_node child : root.children()) {
        if (!qvprefs::IsElement(child, childName)) {
            continue;
        }
        if (!ReadTopElement(dom, CQVMLNode(dom.ptrGetXMLDomDoc(), child), fileKey)) {
            SetLastError(qvb::fstr_format(m_tooDeep ? texts.noChildren : texts.itemFailed, m_filePath.c_str()));
            return 0;
        }
    }
    return 1;
}

// Top elements count as depth 1, so kMaxDepth levels are accepted and the next is refused. Both
// readers ask before making a key, which bounds their recursion. The log line is written once per
// load, since the flag is already set on later calls.
bool CQVMenuConfig::TooDeep(int depth) {
    if (depth <= kMaxDepth) {
        return false;
    }
    if (!m_tooDeep) {
        QVPrefsLog().Error("%s: items nested deeper than %d", m_filePath.c_str(), kMaxDepth);
    }
    m_tooDeep = true;
    return true;
}

int CQVMenuConfig::ReadTopElement(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* fileKey) {
    return ReadMenuItem(dom, element, fileKey, 1);
}

// Items and parameters share the counter in document order: starting at 5, an item holding a Param
// and then a MenuItem gives _MI5, _Pm6 and _MI7. Sibling names therefore never clash.
int CQVMenuConfig::ReadMenuItem(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* parent, int depth) {
    if (TooDeep(depth)) {
        return 0;
    }
    CQVAttrTreeNode* key = CreateKey(parent, MakeKeyName("_MI", m_keyCounter));
    const pugi::xml_node n = element.Raw();
    // Attributes outside the table are ignored. CmdId="0x1F" is stored as the number 31 under Cmd.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const MenuAttrMap* m = FindMenuAttr(kMenuItemAttrs, a.name());
        if (!m) {
            continue;
        }
        if (m->type == MenuAttrType::kInt) {
            SetIntAttr(key, m->key, qvprefs::NumberRule(a.value()));
        } else {
            SetStringAttr(key, m->key, qvprefs::Gbk(a.value()));
        }
    }
    for (pugi::xml_node child : n.children()) {
        if (qvprefs::IsElement(child, "MenuItem")) {
            // Any failure below is passed up through every level and ends the load of the whole
            // file.
            if (!ReadMenuItem(dom, CQVMLNode(dom.ptrGetXMLDomDoc(), child), key, depth + 1)) {
                return 0;
            }
        } else if (qvprefs::IsElement(child, "Param")) {
            CQVAttrTreeNode* param = CreateKey(key, MakeKeyName("_Pm", m_keyCounter));
            if (!param) {
                return 0;
            }
            ReadParam(&dom, CQVMLNode(dom.ptrGetXMLDomDoc(), child), param);
        } else if (qvprefs::IsElement(child, "Dialog")) {
            // This key carries no number, so a second Dialog in the same item gets null and is
            // skipped; the first stays.
            CQVAttrTreeNode* dialog = CreateKey(key, "_DLG");
            if (!dialog) {
                continue;
            }
            // A dialog command loads a library and calls an export: only bare names are kept.
            const std::string dll = qvprefs::AttrText(child, "DllName");
            const std::string fun = qvprefs::AttrText(child, "FunName");
            // An empty name is stored as empty, whereas a refused one leaves the attribute unset,
            // with the dialog key still in place. "sub/x.dll" is refused for its slash.
            if (dll.empty() || qvprefs::IsBareLibraryName(dll)) {
                SetStringAttr(dialog, "DllName", dll);
            } else {
                QVPrefsLog().Warn("%s: dialog library [%s] refused: not a bare library name", m_filePath.c_str(),
                                  dll.c_str());
            }
            // "2Open" is refused for its leading digit, "Open_2" is kept.
            if (fun.empty() || qvprefs::IsExportName(fun)) {
                SetStringAttr(dialog, "FunName", fun);
            } else {
                QVPrefsLog().Warn("%s: dialog export [%s] refused: not an export name", m_filePath.c_str(),
                                  fun.c_str());
            }
        }
    }
    return 1;
}

int CQVToolBarConfig::Load() {
    static const Texts kToolBarTexts{"ToolBar_v1", "打开工具栏配置文件\"%s\"错误！",
                                     "工具栏配置文件\"%s\"已经损坏或者版本错误！", "工具栏配置文件\"%s\"已经损坏或者版本错误！",
                                     "工具栏配置文件\"%s\"已经损坏或者版本错误！"};
    return LoadWith(kToolBarTexts, "ToolBar");
}

int CQVToolBarConfig::ReadTopElement(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* fileKey) {
    const pugi::xml_node n = element.Raw();
    // Type names the bar's key, so an empty or repeated Type fails here and LoadWith gives up on
    // the file.
    const std::string type = qvprefs::AttrText(n, "Type");
    if (type.empty()) {
        return 0;
    }
    CQVAttrTreeNode* bar = CreateKey(fileKey, type);
    if (!bar) {
        return 0;
    }
    // Type is stored again as an attribute, under Ty. Unlisted attributes keep their own name,
    // converted to GBK like their value.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const MenuAttrMap* m = FindMenuAttr(kToolBarAttrs, a.name());
        if (m && m->type == MenuAttrType::kInt) {
            SetIntAttr(bar, m->key, qvprefs::NumberRule(a.value()));
        } else {
            SetStringAttr(bar, m ? std::string(m->key) : qvprefs::Gbk(a.name()), qvprefs::Gbk(a.value()));
        }
    }
    for (pugi::xml_node child : n.children()) {
        if (qvprefs::IsElement(child, "ToolItem") &&
            !ReadToolItem(dom, CQVMLNode(dom.ptrGetXMLDomDoc(), child), bar, std::string(), 1)) {
            return 0;
        }
    }
    return 1;
}

// An empty keyName asks for a fresh _TI number; nested calls bring their own _MI name. Nested
// MenuItem elements are read by the tool item rules too, so they keep unlisted attributes and
// their Dialog children are not read.
int CQVToolBarConfig::ReadToolItem(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* parent,
                                   std::string keyName, int depth) {
    if (TooDeep(depth)) {
        return 0;
    }
    if (keyName.empty()) {
        keyName = MakeKeyName("_TI", m_keyCounter);
    }
    CQVAttrTreeNode* key = CreateKey(parent, keyName);
    const pugi::xml_node n = element.Raw();
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const MenuAttrMap* m = FindMenuAttr(kToolItemAttrs, a.name());
        if (m && m->type == MenuAttrType::kInt) {
            SetIntAttr(key, m->key, qvprefs::NumberRule(a.value()));
        } else {
            SetStringAttr(key, m ? std::string(m->key) : qvprefs::Gbk(a.name()), qvprefs::Gbk(a.value()));
        }
    }
    for (pugi::xml_node child : n.children()) {
        if (qvprefs::IsElement(child, "MenuItem")) {
            // A nested item that fails is skipped, but a file nested too deep is refused whole.
            if (!ReadToolItem(dom, CQVMLNode(dom.ptrGetXMLDomDoc(), child), key, MakeKeyName("_MI", m_keyCounter),
                              depth + 1) &&
                m_tooDeep) {
                return 0;
            }
        } else if (qvprefs::IsElement(child, "Param")) {
            CQVAttrTreeNode* param = CreateKey(key, MakeKeyName("_Pm", m_keyCounter));
            if (!param) {
                return 0;
            }
            ReadParam(&dom, CQVMLNode(dom.ptrGetXMLDomDoc(), child), param);
        }
    }
    return 1;
}

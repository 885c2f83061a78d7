// The chart and intraday configuration mirror: elements become keys named by their "key"
// attribute or their own name in lower case, attributes become text attributes, colour
// elements also give their parent a colour; the writer composes the file line by line.
#include "prefs/ta_config.h"

#include <cstdio>

#include "base/fstr.h"
#include "include/qv_saved_settings.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "prefs/internal/prefs_log.h"
#include "prefs/internal/xml_read.h"
#include "util/install_paths.h"

namespace {

// Every byte from 0x80 up passes as a letter, because in GBK text it belongs to a character and no
// table of XML name characters is consulted. Underscore and colon may open a name; digits, '-' and
// '.' may only follow.
bool IsTaNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsTaNameChar(unsigned char c) {
    return IsTaNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

// The path and the root key name are stored in the protected constructor only. CQVTVConfig passes
// its own pair the same way, so Load, Save and Compose serve both files without knowing which one
// they handle.
CQVTAConfig::CQVTAConfig(CQVSettings* store) : CQVTAConfig(store, qvsettings::kTAConfigFile, "TA") {}

CQVTAConfig::CQVTAConfig(CQVSettings* store, std::string relativePath, std::string rootKeyName)
    : CQVAbstractConfig(store), m_relativePath(std::move(relativePath)), m_rootKeyName(std::move(rootKeyName)) {}

CQVTVConfig::CQVTVConfig(CQVSettings* store) : CQVTAConfig(store, qvsettings::kTimeViewFile, "TV") {}

std::string CQVTAConfig::Describe() const {
    return std::string("CQVTAConfig (") + qvsettings::kTAConfigFile + ")";
}

std::string CQVTVConfig::Describe() const {
    return std::string("CQVTVConfig (") + qvsettings::kTimeViewFile + ")";
}

// m_loaded is cleared first and set as the last step, so a load that fails anywhere, even after an
// earlier success, keeps Save from writing. Keys mirrored before the failure are not removed here.
int CQVTAConfig::Load() {
    m_loaded = false;
    if (!m_store) {
        return 0;
    }
    CQVAttrTreeNode* root = CreateRootKey(m_rootKeyName);
    if (!root) {
        return 0;
    }
    m_filePath = QV_GetSysPath(0) + "/" + m_relativePath;
    CQVMLDom dom;
    if (!dom.bOpen(m_filePath)) {
        SetLastError(qvb::fstr_format("打开配置文件\"%s\"错误！", m_filePath.c_str()));
        return 0;
    }
    pugi::xml_node configuration = qvprefs::RootElement(dom, "configuration");
    if (!configuration || !Mirror(configuration, root, 1)) {
        SetLastError(qvb::fstr_format("配置文件\"%s\"已经损坏或者版本错误！", m_filePath.c_str()));
        return 0;
    }
    m_loaded = true;
    return 1;
}

// Walks the elements depth first and makes one key for each. Text and other nodes that are not
// elements get no key, so Save does not write them back. The children of configuration have depth
// 1: an element at depth 256 is still taken, one at 257 ends the whole walk with 0.
int CQVTAConfig::Mirror(pugi::xml_node node, CQVAttrTreeNode* parent, int depth) {
    for (pugi::xml_node child : node.children()) {
        if (!qvprefs::IsElement(child)) {
            continue;
        }
        if (depth > kMaxDepth) {
            QVPrefsLog().Error("%s: elements nested deeper than %d", m_filePath.c_str(), kMaxDepth);
            return 0;
        }
        const std::string name = qvprefs::Gbk(child.name());
        const std::string keyValue = qvprefs::AttrText(child, "key");
        // A colour is stored twice: as a colour attribute of the parent, and below as a key of its
        // own, which is the form WriteKey writes. With r=255, g=128, b=0 the value is 255 +
        // 128*256 = 0x0080FF, red in the low byte. The mask keeps each part within its byte, so
        // 256 counts as 0.
        if (name == "Color" && !keyValue.empty()) {
            const uint32_t r = static_cast<uint32_t>(qvprefs::AttrNumber(child, "r")) & 0xFF;
            const uint32_t g = static_cast<uint32_t>(qvprefs::AttrNumber(child, "g")) & 0xFF;
            const uint32_t b = static_cast<uint32_t>(qvprefs::AttrNumber(child, "b")) & 0xFF;
            SetColorAttr(parent, keyValue, r | g << 8 | b << 16);
        }
        CQVAttrTreeNode* key = CreateKey(parent, qvp::AsciiLower(keyValue.empty() ? name : keyValue));
        // Without a key the element is left out with everything below it, but its siblings are
        // still read and the load can succeed.
        if (!key) {
            continue;
        }
        // The key's name is in lower case and may come from the "key" attribute, so the element's
        // own spelling is kept here for the tag WriteKey writes.
        SetStringAttr(key, "_NodeName", name);
        for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute()) {
            SetStringAttr(key, qvp::AsciiLower(qvprefs::Gbk(a.name())), qvprefs::Gbk(a.value()));
        }
        if (!Mirror(child, key, depth + 1)) {
            return 0;
        }
    }
    return 1;
}

int CQVTAConfig::Save() {
    if (!m_store) {
        return 0;
    }
    if (!m_loaded) {
        QVPrefsLog().Event("%s: not written: it was not loaded", m_relativePath.c_str());
        return 1;
    }
    CQVAttrTreeNode* root = CreateRootKey(m_rootKeyName);
    if (!root) {
        return 0;
    }
    const std::string text = Compose(root);
    if (!qvp::ReplaceFileAtomic(qvp::ResolvePath(m_filePath), text)) {
        QVPrefsLog().Error("%s: cannot be written", m_filePath.c_str());
        SetLastError("保存参数失败!");
        return 0;
    }
    return 1;
}

// The indent starts at 0 for the declaration and the outer element. WriteChildren raises it by one
// around each level, so keys right below root get two spaces and their children four.
std::string CQVTAConfig::Compose(CQVAttrTreeNode* root) {
    std::string out;
    m_indent = 0;
    WriteLine(out, "<?xml version=\"1.0\" encoding=\"GB2312\" ?>");
    WriteLine(out, "<configuration>");
    WriteChildren(out, root);
    WriteLine(out, "</configuration>");
    return out;
}

void CQVTAConfig::WriteLine(std::string& out, const std::string& item) const {
    out.append(static_cast<size_t>(m_indent) * 2, ' ');
    out += item;
    out += "\r\n";
}

void CQVTAConfig::WriteChildren(std::string& out, CQVAttrTreeNode* key) {
    ++m_indent;
    for (CQVAttrTreeNode* child = key->m_firstChild; child; child = child->m_nextSibling) {
        WriteKey(out, child);
    }
    --m_indent;
}

// A key without _NodeName goes out under its key name. A name that XML does not allow drops the
// key with its whole subtree, because one malformed tag would make the file unreadable at the next
// Load.
void CQVTAConfig::WriteKey(std::string& out, CQVAttrTreeNode* key) {
    std::string name = GetStringAttr(key, "_NodeName", std::string());
    if (name.empty()) {
        name = GetKeyName(key);
    }
    if (!IsXmlName(name)) {
        QVPrefsLog().Warn("%s: key [%s] not written: not an XML name", m_relativePath.c_str(), name.c_str());
        return;
    }
    std::string attrs;
    // An empty name marks the end of the list; the count is needed only to start the walk from the
    // far end.
    int count = 0;
    while (!GetAttrNameAt(key, count).empty()) {
        ++count;
    }
    // The list holds the newest first: walk it backwards to write in the order they came.
    for (int i = count - 1; i >= 0; --i) {
        const std::string attr = GetAttrNameAt(key, i);
        // Only text attributes are written. The colours Mirror put on a parent are passed over
        // here: their Color elements are keys too and set them again at the next load.
        if (attr.empty() || attr == "_NodeName" || GetAttrType(key, attr) != CQVStringAttr::kType) {
            continue;
        }
        if (!IsXmlName(attr)) {
            QVPrefsLog().Warn("%s: attribute [%s] of [%s] not written: not an XML name", m_relativePath.c_str(),
                              attr.c_str(), name.c_str());
            continue;
        }
        attrs += " " + attr + "=\"" + EscapeAttrValue(GetStringAttr(key, attr, std::string())) + "\"";
    }
    if (key->m_firstChild) {
        WriteLine(out, "<" + name + attrs + ">");
        WriteChildren(out, key);
        WriteLine(out, "</" + name + ">");
    } else {
        WriteLine(out, "<" + name + attrs + "/>");
    }
}

// The first byte is tested alone by the stricter rule, so "1a" and "-a" fail while "a1" and "a-"
// pass. The loop then goes over the name from its start, stepping by character.
bool CQVTAConfig::IsXmlName(const std::string& name) {
    if (name.empty() || !IsTaNameStart(static_cast<unsigned char>(name[0]))) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The pair is skipped whole: 0x81 0x5C passes although 0x5C alone is a backslash. A lead
        // byte at the very end has no partner and passes as a byte from 0x80 up.
        if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
            ++i;  // a GBK character: its trail byte may look like ASCII punctuation
        } else if (!IsTaNameChar(c)) {
            return false;
        }
    }
    return true;
}

std::string CQVTAConfig::EscapeAttrValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // A line feed becomes a numeric reference to 10. Left raw inside an attribute value,
            // an XML reader would turn it into a space.
            default:
                // GBK trail bytes start at 0x40, so no byte of a character is taken for these.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += qvb::fstr_format("&#%d;", c);
                } else {
                    out += c;
                }
                break;
        }
    }
    return out;
}

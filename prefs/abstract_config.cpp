// The loaders' shared store operations, key numbering and typed parameter reader.
#include "prefs/abstract_config.h"

#include <span>

#include "platform/gfx/gdi.h"
#include "prefs/internal/xml_read.h"

// Gives configuration loaders one way to read and write the attribute trees of a store, along with
// one error text that they all share. Root keys are reached by name through the store, while the
// other operations first ask TreeOf for the tree that owns a key and return null, zero or a
// default when there is none. The typed setters meet in SetAttr, which restores the key's modified
// flag after the change. ReadParam builds on those setters, choosing by the parameter's type
// number which element attributes to copy.
std::string& QVPrefsLastError() {
    static std::string text;
    return text;
}

namespace {

// The tree operations mark keys modified for the settings API's sake; the settings manager's
// own operations must not, so each keeps the flag it found.
class KeepModified {
public:
    // The key may be null, but otherwise has to outlive this object, because the destructor writes
    // the flag back through it.
    explicit KeepModified(CQVAttrTreeNode* key) : m_key(key), m_flag(key ? key->m_modified : 0) {}
    ~KeepModified() {
        if (m_key) {
            m_key->m_modified = m_flag;
        }
    }
    KeepModified(const KeepModified&) = delete;
    KeepModified& operator=(const KeepModified&) = delete;

private:
    CQVAttrTreeNode* m_key;
    int32_t m_flag;
};

// Decides both how an element attribute is read and which type of key attribute it becomes.
enum class ParamField { kInt, kText };

// One copying rule: element is the attribute name in the XML, key the name it gets in the tree.
struct ParamCopy {
    const char* element;
    const char* key;
    ParamField field;
};

// The element attributes a parameter of each kind carries, and the key attributes they become.
std::span<const ParamCopy> ParamCopiesOf(int kind) {
    // The tables are static because the returned span only points at them; ordinary locals would
    // be gone by the time the caller reads it.
    static const ParamCopy kService[] = {{"Service", "Sev", ParamField::kInt}};
    static const ParamCopy kSymbol[] = {{"Service", "Sev", ParamField::kInt}, {"SymbolID", "SylID", ParamField::kText}};
    static const ParamCopy kSection[] = {{"Service", "Sev", ParamField::kInt}, {"Section", "Sec", ParamField::kInt}};
    static const ParamCopy kBlock[] = {{"BlockType", "BlkTy", ParamField::kText},
                                       {"BlockName", "BlkName", ParamField::kText}};
    static const ParamCopy kIndicator[] = {{"Indicator", "Ind", ParamField::kText}};
    static const ParamCopy kItemNo[] = {{"ItemNo", "ItemNo", ParamField::kInt}};
    static const ParamCopy kLayout[] = {{"Layout", "Lyt", ParamField::kText}};
    static const ParamCopy kUrl[] = {{"URL", "URL", ParamField::kText}};
    static const ParamCopy kView[] = {{"ViewName", "VName", ParamField::kText}};
    static const ParamCopy kGroup[] = {{"SymbolGroup", "SymGrp", ParamField::kText}};
    static const ParamCopy kCycle[] = {{"TACycle", "TACle", ParamField::kInt}};
    static const ParamCopy kByte[] = {{"Byte", "Byte", ParamField::kInt}};
    static const ParamCopy kString[] = {{"String", "String", ParamField::kText}};
    switch (kind) {
        case 1: return kService;
        case 2:
        case 13: return kSymbol;
        case 3: return kSection;
        case 4: return kBlock;
        case 5: return kIndicator;
        case 6: return kItemNo;
        case 7: return kLayout;
        case 8: return kUrl;
        case 9: return kView;
        case 10: return kGroup;
        case 11: return kCycle;
        case 112: return kByte;
        case 117: return kString;
        // An unlisted kind gives an empty span, so ReadParam stores its type, and PMsg if present,
        // but no further fields.
        default: return {};
    }
}

}  // namespace

void CQVAbstractConfig::SetLastError(const std::string& text) {
    QVPrefsLastError() = text;
}

// Advances the caller's counter: prefix "Item" with counter 3 gives "Item3" and leaves 4, so
// successive calls with one counter give distinct names.
std::string CQVAbstractConfig::MakeKeyName(const std::string& prefix, int& counter) {
    std::string name = prefix + std::to_string(counter);
    ++counter;
    return name;
}

int CQVAbstractConfig::ReadParam(CQVMLDom* document, const CQVMLNode& node, CQVAttrTreeNode* key) {
    (void)document;
    const pugi::xml_node n = node.Raw();
    // Only the low byte selects the kind: a Type of 258 is 0x102, which leaves 2, the symbol kind.
    const int kind = static_cast<int>(static_cast<uint32_t>(qvprefs::AttrNumber(n, "Type")) & 0xFF);
    SetIntAttr(key, "Ty", kind);
    // Stored only when the element has it, so a missing PostMessage stays distinguishable from one
    // of 0. The table-driven fields below are written either way.
    if (qvprefs::HasAttr(n, "PostMessage")) {
        SetIntAttr(key, "PMsg", qvprefs::AttrNumber(n, "PostMessage"));
    }
    for (const ParamCopy& c : ParamCopiesOf(kind)) {
        if (c.field == ParamField::kInt) {
            SetIntAttr(key, c.key, qvprefs::AttrNumber(n, c.element));
        } else {
            SetStringAttr(key, c.key, qvprefs::AttrText(n, c.element));
        }
    }
    return 1;
}

CQVAttrTree* CQVAbstractConfig::TreeOf(const CQVAttrTreeNode* key) const {
    return m_store && key ? m_store->TreeOfKey(key) : nullptr;
}

CQVAttrTreeNode* CQVAbstractConfig::CreateRootKey(const std::string& name) {
    if (!m_store) {
        return nullptr;
    }
    CQVAttrTree* tree = m_store->CreateTree(name);
    return tree ? tree->GetRoot() : nullptr;
}

CQVAttrTreeNode* CQVAbstractConfig::FindRootKey(const std::string& name) const {
    CQVAttrTree* tree = m_store ? m_store->FindTree(name) : nullptr;
    return tree ? tree->GetRoot() : nullptr;
}

CQVAttrTreeNode* CQVAbstractConfig::CreateKey(CQVAttrTreeNode* parent, const std::string& name) {
    CQVAttrTree* tree = TreeOf(parent);
    if (!tree) {
        return nullptr;
    }
    // Guards the parent, whose flag creating a child could change. The guard is destroyed after
    // the call in the return statement has finished, so the old flag has the last word.
    KeepModified keep(parent);
    return tree->CreateKey(parent, name);
}

CQVAttrTreeNode* CQVAbstractConfig::GetKey(CQVAttrTreeNode* parent, const std::string& name) const {
    CQVAttrTree* tree = TreeOf(parent);
    return tree ? tree->FindChild(parent, name) : nullptr;
}

// The value's type comes from the attribute class through decltype, which cannot be deduced from
// the argument, so callers must name the class.
template <class A>
int CQVAbstractConfig::SetAttr(CQVAttrTreeNode* key, const std::string& name, decltype(A::m_value) value) {
    CQVAttrTree* tree = TreeOf(key);
    if (!tree) {
        return 0;
    }
    KeepModified keep(key);
    return tree->SetAttr<A>(key, name, value) ? 1 : 0;
}

int CQVAbstractConfig::SetIntAttr(CQVAttrTreeNode* key, const std::string& name, int32_t value) {
    return SetAttr<CQVIntAttr>(key, name, value);
}

int CQVAbstractConfig::SetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& value) {
    return SetAttr<CQVStringAttr>(key, name, value);
}

int CQVAbstractConfig::SetColorAttr(CQVAttrTreeNode* key, const std::string& name, COLORREF value) {
    return SetAttr<CQVColorAttr>(key, name, value);
}

int CQVAbstractConfig::SetFontAttr(CQVAttrTreeNode* key, const std::string& name, CFont* font) {
    if (SetAttr<CQVFontAttr>(key, name, font)) {
        return 1;
    }
    // The tree did not take the font, so it is released here and the caller must not release it
    // again after a result of 0.
    QVAttrRelease(font);
    return 0;
}

int32_t CQVAbstractConfig::GetIntAttr(CQVAttrTreeNode* key, const std::string& name) const {
    CQVAttrTree* tree = TreeOf(key);
    CQVBaseAttr* attr = tree ? tree->FindAttrOf(key, name) : nullptr;
    // The type tag is compared before the cast, since the attribute may be of another class. A
    // missing attribute, one of another type and a stored 0 all return 0; GetAttrType can tell
    // them apart.
    return attr && attr->m_type == CQVIntAttr::kType ? static_cast<CQVIntAttr*>(attr)->m_value : 0;
}

std::string CQVAbstractConfig::GetStringAttr(CQVAttrTreeNode* key, const std::string& name,
                                             const std::string& def) const {
    CQVAttrTree* tree = TreeOf(key);
    CQVBaseAttr* attr = tree ? tree->FindAttrOf(key, name) : nullptr;
    // def stands in for a missing attribute or one of another type; a stored empty string is
    // returned as it is.
    return attr && attr->m_type == CQVStringAttr::kType ? static_cast<CQVStringAttr*>(attr)->m_value : def;
}

std::string CQVAbstractConfig::GetKeyName(const CQVAttrTreeNode* key) const {
    return key ? key->m_name : std::string();
}

std::string CQVAbstractConfig::GetAttrNameAt(const CQVAttrTreeNode* key, int index) const {
    if (!key || index < 0) {
        return {};
    }
    const CQVBaseAttr* attr = key->m_firstAttr;
    // Walks the linked list from its head, so index 0 is the first attribute. An index past the
    // end stops at the null link and gives an empty name.
    for (int i = 0; attr && i < index; ++i) {
        attr = attr->m_next;
    }
    return attr ? attr->m_name : std::string();
}

int CQVAbstractConfig::GetAttrType(CQVAttrTreeNode* key, const std::string& name) const {
    CQVAttrTree* tree = TreeOf(key);
    CQVBaseAttr* attr = tree ? tree->FindAttrOf(key, name) : nullptr;
    // 0 reports that the key, its tree or the attribute was not found.
    return attr ? attr->m_type : 0;
}

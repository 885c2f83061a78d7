// The settings store's trees, keys and path indexes. Callers hold QVS_SettingsLock.
#include "util/settings_tree.h"

#include <cstdlib>
#include <cstring>

void QVAttrRelease(QVByteBlock& block) {
    // A block of length 0 is still a new[] allocation the attribute owns.
    delete[] block.data;
    block.data = nullptr;
    block.len = 0;
}

CQVSettingsPath::CQVSettingsPath(const CQVAttrTreeNode* key) {
    Build(key, nullptr);
}

CQVSettingsPath::CQVSettingsPath(const CQVAttrTreeNode* key, std::string_view name) {
    Build(key, &name);
}

void CQVSettingsPath::Build(const CQVAttrTreeNode* key, const std::string_view* name) {
    // The root's name is never part of a path; walk up once to measure, once to fill from the end.
    size_t len = 0;
    size_t parts = 0;
    if (name) {
        len += name->size();
        ++parts;
    }
    for (const CQVAttrTreeNode* k = key; k && k->m_parent; k = k->m_parent) {
        len += k->m_name.size();
        ++parts;
    }
    len += parts > 0 ? parts - 1 : 0;
    if (len > sizeof(m_inline)) {
        m_heap = std::make_unique<char[]>(len);
        m_data = m_heap.get();
    }
    m_len = len;
    size_t pos = len;
    auto put = [&](std::string_view part) {
        pos -= part.size();
        std::memcpy(m_data + pos, part.data(), part.size());
        if (pos > 0) {
            m_data[--pos] = '+';
        }
    };
    if (name) {
        put(*name);
    }
    for (const CQVAttrTreeNode* k = key; k && k->m_parent; k = k->m_parent) {
        put(k->m_name);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define QV_SETTINGS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_SETTINGS_ASAN 1
#endif
#endif

void* CQVAttrTree::Allocate(size_t size) {
    // Every block goes back on a list, so that keys removed and made again reuse their room.
    static_assert(
        sizeof(CQVAttrTreeNode) < kSizeClasses * kAlign && sizeof(CQVStringAttr) < kSizeClasses * kAlign &&
        sizeof(CQVBinaryAttr) < kSizeClasses * kAlign && sizeof(CQVDoubleAttr) < kSizeClasses * kAlign);
#if defined(QV_SETTINGS_ASAN)
    // The sanitizer must see each key and attribute freed on its own.
    return ::operator new(size);
#else
    const size_t slot = (size + kAlign - 1) / kAlign;
    if (m_freeBlocks[slot]) {
        void* block = m_freeBlocks[slot];
        m_freeBlocks[slot] = *static_cast<void**>(block);
        return block;
    }
    return m_arena.allocate(slot * kAlign, kAlign);
#endif
}

void CQVAttrTree::Deallocate(void* block, size_t size) {
#if defined(QV_SETTINGS_ASAN)
    (void)size;
    ::operator delete(block);
#else
    const size_t slot = (size + kAlign - 1) / kAlign;
    *static_cast<void**>(block) = m_freeBlocks[slot];
    m_freeBlocks[slot] = block;
#endif
}

namespace {

size_t AttrSize(uint8_t type) {
    switch (type) {
        case CQVIntAttr::kType: return sizeof(CQVIntAttr);
        case CQVDoubleAttr::kType: return sizeof(CQVDoubleAttr);
        case CQVStringAttr::kType: return sizeof(CQVStringAttr);
        case CQVColorAttr::kType: return sizeof(CQVColorAttr);
        case CQVFontAttr::kType: return sizeof(CQVFontAttr);
        case CQVBinaryAttr::kType: return sizeof(CQVBinaryAttr);
        case CQVInt64Attr::kType: return sizeof(CQVInt64Attr);
        default: break;
    }
    // Only SetAttr makes attributes, and only of the types above.
    std::abort();
}

}  // namespace

void CQVAttrTree::FreeAttr(CQVBaseAttr* attr) {
    const size_t size = AttrSize(attr->m_type);
    attr->~CQVBaseAttr();
    Deallocate(attr, size);
}

CQVAttrTree::~CQVAttrTree() {
    if (m_root) {
        RemoveKey(m_root);
    }
    m_keys.clear();
    m_attrs.clear();
}

int CQVAttrTree::CreateRoot(const std::string& name) {
    if (m_root) {
        return 0;
    }
    m_root = new (Allocate(sizeof(CQVAttrTreeNode))) CQVAttrTreeNode(name, nullptr);
    return 1;
}

CQVAttrTreeNode* CQVAttrTree::FindKey(std::string_view path) const {
    auto it = m_keys.find(path);
    return it == m_keys.end() ? nullptr : it->second;
}

CQVBaseAttr* CQVAttrTree::FindAttr(std::string_view path) const {
    auto it = m_attrs.find(path);
    return it == m_attrs.end() ? nullptr : it->second;
}

CQVAttrTreeNode* CQVAttrTree::FindChild(const CQVAttrTreeNode* parent, std::string_view name) const {
    CQVSettingsPath path(parent, name);
    return FindKey(path.view());
}

CQVBaseAttr* CQVAttrTree::FindAttrOf(const CQVAttrTreeNode* key, std::string_view name) {
    if (key->m_attrIndex) {
        auto it = key->m_attrIndex->find(name);
        return it == key->m_attrIndex->end() ? nullptr : it->second;
    }
    // Most keys hold a handful of attributes: their own list is searched without building a
    // path, which the menus' and views' builds do for every item they read.
    for (CQVBaseAttr* attr = key->m_firstAttr; attr; attr = attr->m_next) {
        if (attr->m_name == name) {
            return attr;
        }
    }
    return nullptr;
}

void CQVAttrTree::IndexAttr(CQVAttrTreeNode* key, CQVBaseAttr* attr) {
    if (key->m_attrIndex) {
        key->m_attrIndex->emplace(attr->m_name, attr);
        return;
    }
    size_t n = 0;
    for (const CQVBaseAttr* a = key->m_firstAttr; a && n < kIndexedAttrs; a = a->m_next) {
        ++n;
    }
    if (n < kIndexedAttrs) {
        return;
    }
    // Names are unique in a key's list (the same name is the same path), so the index answers
    // what the list would.
    key->m_attrIndex = std::make_unique<std::unordered_map<std::string_view, CQVBaseAttr*>>();
    for (CQVBaseAttr* a = key->m_firstAttr; a; a = a->m_next) {
        key->m_attrIndex->emplace(a->m_name, a);
    }
}

CQVAttrTreeNode* CQVAttrTree::CreateKey(CQVAttrTreeNode* parent, const std::string& name) {
    CQVSettingsPath path(parent, name);
    auto at = m_keys.lower_bound(path.view());
    if (at != m_keys.end() && at->first == path.view()) {
        return nullptr;
    }
    auto* key = new (Allocate(sizeof(CQVAttrTreeNode))) CQVAttrTreeNode(name, parent);
    if (parent->m_lastChild) {
        parent->m_lastChild->m_nextSibling = key;
    } else {
        parent->m_firstChild = key;
    }
    parent->m_lastChild = key;
    m_keys.emplace_hint(at, std::string(path.view()), key);
    parent->m_modified = 1;
    return key;
}

void CQVAttrTree::RemoveKey(CQVAttrTreeNode* key) {
    while (key->m_firstChild) {
        RemoveKey(key->m_firstChild);
    }
    if (CQVAttrTreeNode* parent = key->m_parent) {
        parent->m_modified = 1;
        CQVAttrTreeNode* prev = nullptr;
        for (CQVAttrTreeNode* c = parent->m_firstChild; c && c != key; c = c->m_nextSibling) {
            prev = c;
        }
        if (prev) {
            prev->m_nextSibling = key->m_nextSibling;
        } else {
            parent->m_firstChild = key->m_nextSibling;
        }
        if (parent->m_lastChild == key) {
            parent->m_lastChild = prev;
        }
    }
    key->m_modified = 1;
    key->m_attrIndex.reset();
    while (CQVBaseAttr* attr = key->m_firstAttr) {
        key->m_firstAttr = attr->m_next;
        CQVSettingsPath path(key, attr->m_name);
        auto it = m_attrs.find(path.view());
        // Only the index entry of this very attribute goes: names with "+" may share a path.
        if (it != m_attrs.end() && it->second == attr) {
            m_attrs.erase(it);
        }
        FreeAttr(attr);
    }
    if (key->m_parent) {
        CQVSettingsPath path(key);
        auto it = m_keys.find(path.view());
        if (it != m_keys.end() && it->second == key) {
            m_keys.erase(it);
        }
    } else {
        m_root = nullptr;
    }
    key->~CQVAttrTreeNode();
    Deallocate(key, sizeof(CQVAttrTreeNode));
}

CQVAttrTree* CQVSettings::FindTree(std::string_view rootName) const {
    auto it = m_trees.find(rootName);
    return it == m_trees.end() ? nullptr : it->second.get();
}

CQVAttrTree* CQVSettings::CreateTree(const std::string& rootName) {
    if (CQVAttrTree* tree = FindTree(rootName)) {
        return tree;
    }
    auto tree = std::make_unique<CQVAttrTree>();
    tree->CreateRoot(rootName);
    return m_trees.emplace(rootName, std::move(tree)).first->second.get();
}

void CQVSettings::RemoveTree(std::string_view rootName) {
    auto it = m_trees.find(rootName);
    if (it != m_trees.end()) {
        m_trees.erase(it);
    }
}

CQVAttrTree* CQVSettings::TreeOfKey(const CQVAttrTreeNode* key) const {
    if (!key) {
        return nullptr;
    }
    const CQVAttrTreeNode* root = key;
    while (root->m_parent) {
        root = root->m_parent;
    }
    CQVAttrTree* tree = FindTree(root->m_name);
    // A tree that replaced the key's own under the same name must not index the key.
    return tree && tree->GetRoot() == root ? tree : nullptr;
}

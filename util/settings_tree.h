// The settings store: named trees of keys with typed, named attributes. The settings manager
// builds and owns a store; QVUtil's QVS_ functions read and write the one bound with QVS_Init.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/attr_values.h"
#include "util/util_export.h"

class CQVAttrTree;

// One typed, named attribute of a key. Attributes of a key form a list, newest first.
class QV_UTIL_API CQVBaseAttr {
public:
    CQVBaseAttr(uint8_t type, std::string name) : m_type(type), m_name(std::move(name)) {}
    virtual ~CQVBaseAttr() = default;
    CQVBaseAttr(const CQVBaseAttr&) = delete;
    CQVBaseAttr& operator=(const CQVBaseAttr&) = delete;

    uint8_t m_type;
    std::string m_name;
    CQVBaseAttr* m_next = nullptr;
};

// An attribute holding a T. Owned values (fonts, byte blocks) are released with the attribute
// through QVAttrRelease.
template <class T, uint8_t N, bool Owned>
class CQVAttr : public CQVBaseAttr {
public:
    static constexpr uint8_t kType = N;
    CQVAttr(std::string name, T value) : CQVBaseAttr(N, std::move(name)), m_value(std::move(value)) {}
    ~CQVAttr() override {
        if constexpr (Owned) {
            QVAttrRelease(m_value);
        }
    }

    T m_value;
};

using CQVIntAttr = CQVAttr<int32_t, 1, false>;
using CQVDoubleAttr = CQVAttr<double, 2, false>;
using CQVStringAttr = CQVAttr<std::string, 3, false>;
using CQVColorAttr = CQVAttr<COLORREF, 4, false>;
using CQVFontAttr = CQVAttr<CFont*, 5, true>;
using CQVBinaryAttr = CQVAttr<QVByteBlock, 6, true>;
using CQVInt64Attr = CQVAttr<int64_t, 7, false>;

// A key. Children form a singly linked list in creation order.
class QV_UTIL_API CQVAttrTreeNode {
public:
    CQVAttrTreeNode(std::string name, CQVAttrTreeNode* parent) : m_name(std::move(name)), m_parent(parent) {}
    virtual ~CQVAttrTreeNode() = default;
    CQVAttrTreeNode(const CQVAttrTreeNode&) = delete;
    CQVAttrTreeNode& operator=(const CQVAttrTreeNode&) = delete;

    // Set when the key, its attributes or its children change after loading; the settings
    // manager reads it to decide what to save.
    int32_t m_modified = 0;
    std::string m_name;
    CQVAttrTreeNode* m_parent;
    CQVAttrTreeNode* m_firstChild = nullptr;
    CQVAttrTreeNode* m_lastChild = nullptr;
    CQVAttrTreeNode* m_nextSibling = nullptr;
    CQVBaseAttr* m_firstAttr = nullptr;
    // The attributes by name once the key holds many (a colour scheme holds hundreds, looked up
    // for every painted cell); null while the list is short. The tree keeps it with the list.
    std::unique_ptr<std::unordered_map<std::string_view, CQVBaseAttr*>> m_attrIndex;
};

// A key path ("a+b") or attribute path ("a+b+attr") built without touching the heap when it
// fits the inline buffer, so that look-ups on the paint path allocate nothing.
class QV_UTIL_API CQVSettingsPath {
public:
    // The path of key (empty for a root).
    explicit CQVSettingsPath(const CQVAttrTreeNode* key);
    // The path of key's child or attribute called name.
    CQVSettingsPath(const CQVAttrTreeNode* key, std::string_view name);
    CQVSettingsPath(const CQVSettingsPath&) = delete;
    CQVSettingsPath& operator=(const CQVSettingsPath&) = delete;
    std::string_view view() const { return {m_data, m_len}; }

private:
    void Build(const CQVAttrTreeNode* key, const std::string_view* name);

    char m_inline[240];
    std::unique_ptr<char[]> m_heap;
    char* m_data = m_inline;
    size_t m_len = 0;
};

// One tree with its two path indexes. Not locked itself: see QVS_SettingsLock.
class QV_UTIL_API CQVAttrTree {
public:
    CQVAttrTree() = default;
    // Removes the root key with everything below it.
    virtual ~CQVAttrTree();
    CQVAttrTree(const CQVAttrTree&) = delete;
    CQVAttrTree& operator=(const CQVAttrTree&) = delete;

    // 1 when a root of that name was created, 0 when the tree has a root already.
    virtual int CreateRoot(const std::string& name);

    CQVAttrTreeNode* GetRoot() const { return m_root; }
    CQVAttrTreeNode* FindKey(std::string_view path) const;
    CQVBaseAttr* FindAttr(std::string_view path) const;
    // A child key of parent (a key of this tree); null when its path exists already.
    CQVAttrTreeNode* CreateKey(CQVAttrTreeNode* parent, const std::string& name);
    // The child of parent called name, by path.
    CQVAttrTreeNode* FindChild(const CQVAttrTreeNode* parent, std::string_view name) const;
    // The key's own attribute of that name, newest first; the key may be of any tree.
    static CQVBaseAttr* FindAttrOf(const CQVAttrTreeNode* key, std::string_view name);
    // A key's list of this many attributes and longer is searched through its name index.
    static constexpr size_t kIndexedAttrs = 16;
    // Creates or replaces an attribute of T's type; false (value left to the caller) when the
    // key holds an attribute of that name of another type.
    template <class A>
    bool SetAttr(CQVAttrTreeNode* key, const std::string& name, decltype(A::m_value) value);
    // Removes key with everything below it and unlinks it from its parent.
    void RemoveKey(CQVAttrTreeNode* key);

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    void* Allocate(size_t size);
    void Deallocate(void* block, size_t size);
    void FreeAttr(CQVBaseAttr* attr);
    // Free lists by size in units of kAlign; keys and attributes are all smaller.
    static constexpr size_t kSizeClasses = 16;
    // attr has just been put at the head of key's list.
    static void IndexAttr(CQVAttrTreeNode* key, CQVBaseAttr* attr);

    // Keys and attributes come from the tree's own arena, in the order they are made: a walk
    // over a loaded tree (every menu build reads hundreds of items) then reads memory nearly in
    // sequence instead of hopping over the indexes' allocations between them. A removed one's
    // block goes on the list of its size for the next one made (a general pool's search by size
    // and per-chunk bookkeeping cost loading more than the allocations themselves).
    // Declared first so that it outlives everything taken from it.
    std::pmr::monotonic_buffer_resource m_arena;
    void* m_freeBlocks[kSizeClasses] = {};
    CQVAttrTreeNode* m_root = nullptr;
    std::map<std::string, CQVAttrTreeNode*, std::less<>> m_keys;  // every key but the root
    std::map<std::string, CQVBaseAttr*, std::less<>> m_attrs;     // every attribute
};

// The store: trees by root name (exact case). It owns its trees and deletes them with itself.
class QV_UTIL_API CQVSettings {
public:
    CQVSettings() = default;
    virtual ~CQVSettings() = default;
    CQVSettings(const CQVSettings&) = delete;
    CQVSettings& operator=(const CQVSettings&) = delete;

    CQVAttrTree* FindTree(std::string_view rootName) const;
    // The tree of that name, created with its root when missing.
    CQVAttrTree* CreateTree(const std::string& rootName);
    // Deletes the tree of that name; keys of it become stray.
    void RemoveTree(std::string_view rootName);
    const std::map<std::string, std::unique_ptr<CQVAttrTree>, std::less<>>& Trees() const { return m_trees; }

    // The tree that key belongs to, or null when key is null or stray (its root is not the
    // root of the tree this store holds under the root's name).
    CQVAttrTree* TreeOfKey(const CQVAttrTreeNode* key) const;

private:
    std::map<std::string, std::unique_ptr<CQVAttrTree>, std::less<>> m_trees;
};

template <class A>
bool CQVAttrTree::SetAttr(CQVAttrTreeNode* key, const std::string& name, decltype(A::m_value) value) {
    // One path and one search serve both the look-up and the insertion.
    CQVSettingsPath path(key, name);
    auto at = m_attrs.lower_bound(path.view());
    if (at != m_attrs.end() && at->first == path.view()) {
        if (at->second->m_type != A::kType) {
            return false;
        }
        auto* attr = static_cast<A*>(at->second);
        QVAttrReplace(attr->m_value, std::move(value));
    } else {
        auto* attr = new (Allocate(sizeof(A))) A(name, std::move(value));
        attr->m_next = key->m_firstAttr;
        key->m_firstAttr = attr;
        IndexAttr(key, attr);
        m_attrs.emplace_hint(at, std::string(path.view()), attr);
    }
    key->m_modified = 1;
    return true;
}

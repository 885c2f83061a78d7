// CQVAbstractConfig: the base of every configuration loader of the settings manager, with the
// store operations the loaders share (none of which marks a key modified), key numbering and
// the typed parameter reader. Loaders run on the UI thread, with the settings lock held for
// writing by the manager while they touch the store.
#pragma once

#include <cstdint>
#include <string>

#include "util/qvml_dom.h"
#include "util/settings_tree.h"

// The one last error text of the library: set by a failing loader, shown by the load and save
// passes. UI thread only.
std::string& QVPrefsLastError();

class CQVAbstractConfig {
public:
    // The store is borrowed; a null store makes every store operation fail and do nothing.
    explicit CQVAbstractConfig(CQVSettings* store) : m_store(store) {}
    virtual ~CQVAbstractConfig() = default;
    CQVAbstractConfig(const CQVAbstractConfig&) = delete;
    CQVAbstractConfig& operator=(const CQVAbstractConfig&) = delete;

    // 1 success; 0 failure, normally with the last error text set.
    virtual int Load() = 0;
    // Writes this loader's keys back to its files; 1/0.
    virtual int Save() = 0;
    // Whether the save pass must call Save.
    virtual int HasChanges() = 0;
    virtual void SetLastError(const std::string& text);
    // prefix + counter in decimal; the counter is then incremented.
    virtual std::string MakeKeyName(const std::string& prefix, int& counter);
    // Copies a typed parameter element into key; answers 1.
    virtual int ReadParam(CQVMLDom* document, const CQVMLNode& node, CQVAttrTreeNode* key);
    // The loader and its files, for a failure that set no text of its own.
    virtual std::string Describe() const = 0;

    // The root key of that name, its tree made when missing; null without a store.
    CQVAttrTreeNode* CreateRootKey(const std::string& name);
    // The root key of that name when its tree exists; nothing is made.
    CQVAttrTreeNode* FindRootKey(const std::string& name) const;
    // A new child; null when the parent is null or stray, or already has a child of that name.
    CQVAttrTreeNode* CreateKey(CQVAttrTreeNode* parent, const std::string& name);
    CQVAttrTreeNode* GetKey(CQVAttrTreeNode* parent, const std::string& name) const;
    // 1 when set; 0 (nothing changed) when the key is null or stray or the name is held by an
    // attribute of another type.
    int SetIntAttr(CQVAttrTreeNode* key, const std::string& name, int32_t value);
    int SetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& value);
    int SetColorAttr(CQVAttrTreeNode* key, const std::string& name, COLORREF value);
    // Takes the font on 1; on 0 the font is deleted here, so the caller never keeps it.
    int SetFontAttr(CQVAttrTreeNode* key, const std::string& name, CFont* font);
    int32_t GetIntAttr(CQVAttrTreeNode* key, const std::string& name) const;
    std::string GetStringAttr(CQVAttrTreeNode* key, const std::string& name, const std::string& def) const;
    std::string GetKeyName(const CQVAttrTreeNode* key) const;
    // The name of the attribute at index of the key's list (newest first), empty past its end.
    std::string GetAttrNameAt(const CQVAttrTreeNode* key, int index) const;
    // The type of the attribute of that name, 0 when there is none.
    int GetAttrType(CQVAttrTreeNode* key, const std::string& name) const;

    CQVSettings* Store() const { return m_store; }

protected:
    CQVSettings* m_store;

private:
    template <class A>
    int SetAttr(CQVAttrTreeNode* key, const std::string& name, decltype(A::m_value) value);
    CQVAttrTree* TreeOf(const CQVAttrTreeNode* key) const;
};

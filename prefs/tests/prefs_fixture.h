// Shared by the settings manager's tests: an install root whose Sys folder is a copy of the
// shipped dist/Sys (or empty), a manager that records the texts it would show, readable dumps
// of the store, and look-ups of keys and attributes by path.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/sys/codepage.h"
#include "prefs/settings_manager.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/install_tree.h"
#include "util/settings_tree.h"

namespace prefstest {

// The shipped dist/Sys of the source tree.
using qvtest::DistSysDir;

// Literals of the test sources are GBK at run time, as the configuration files' texts are: XML
// written from them without a declaration is read as GBK.

class PrefsTest : public ::testing::Test {
protected:
    // Copies the shipped configuration into Sys.
    void CopyDistSys() {
        std::filesystem::copy(DistSysDir(), tree.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    void WriteSys(const std::string& relative, const std::string& bytes) { tree.write(tree.sys(relative), bytes); }
    void RemoveSys(const std::string& relative) { std::filesystem::remove(tree.sys(relative)); }
    std::string ReadSys(const std::string& relative) { return qvtest::ReadFile(tree.sys(relative)); }

    // A fresh manager whose failure texts land in shown.
    std::unique_ptr<CQVSettingsManager> MakeManager() {
        return std::make_unique<CQVSettingsManager>([this](const std::string& text) { shown.push_back(text); });
    }
    int Load() {
        manager = MakeManager();
        return manager->LoadSettings();
    }
    CQVSettings* Store() { return manager->Store(); }
    CQVAbstractConfig& Loader(size_t index) { return *manager->Loaders().at(index); }

    // The key at root / names..., or null.
    CQVAttrTreeNode* Key(const std::string& root, std::initializer_list<std::string> names = {}) {
        CQVAttrTree* t = Store()->FindTree(root);
        CQVAttrTreeNode* key = t ? t->GetRoot() : nullptr;
        for (const std::string& name : names) {
            key = key ? t->FindChild(key, name) : nullptr;
        }
        return key;
    }
    CQVBaseAttr* Attr(CQVAttrTreeNode* key, const std::string& name) {
        CQVAttrTree* t = key ? Store()->TreeOfKey(key) : nullptr;
        return t ? t->FindAttrOf(key, name) : nullptr;
    }
    // The attribute's type, -1 when absent.
    int TypeOf(CQVAttrTreeNode* key, const std::string& name) {
        CQVBaseAttr* a = Attr(key, name);
        return a ? a->m_type : -1;
    }
    int Int(CQVAttrTreeNode* key, const std::string& name) {
        CQVBaseAttr* a = Attr(key, name);
        EXPECT_TRUE(a && a->m_type == CQVIntAttr::kType) << "no int attribute " << name;
        return a && a->m_type == CQVIntAttr::kType ? static_cast<CQVIntAttr*>(a)->m_value : -12345;
    }
    std::string Text(CQVAttrTreeNode* key, const std::string& name) {
        CQVBaseAttr* a = Attr(key, name);
        EXPECT_TRUE(a && a->m_type == CQVStringAttr::kType) << "no text attribute " << name;
        return a && a->m_type == CQVStringAttr::kType ? static_cast<CQVStringAttr*>(a)->m_value : "<none>";
    }
    COLORREF Color(CQVAttrTreeNode* key, const std::string& name) {
        CQVBaseAttr* a = Attr(key, name);
        EXPECT_TRUE(a && a->m_type == CQVColorAttr::kType) << "no colour attribute " << name;
        return a && a->m_type == CQVColorAttr::kType ? static_cast<CQVColorAttr*>(a)->m_value : 0xDEADBEEF;
    }
    static std::vector<std::string> ChildNames(const CQVAttrTreeNode* key) {
        std::vector<std::string> names;
        for (const CQVAttrTreeNode* c = key ? key->m_firstChild : nullptr; c; c = c->m_nextSibling) {
            names.push_back(c->m_name);
        }
        return names;
    }
    std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (const auto& [name, t] : Store()->Trees()) {
            names.push_back(name);
        }
        return names;
    }

    qvtest::InstallTree tree;
    std::unique_ptr<CQVSettingsManager> manager;
    std::vector<std::string> shown;
};

// One line per key ("name" indented two blanks a level) and per attribute (".name type value"
// one level deeper, oldest first), roots in name order; texts converted to UTF-8.
inline void DumpKey(const CQVAttrTreeNode* key, int depth, std::string& out) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out += indent + qvp::GbkToUtf8(key->m_name) + "\n";
    std::vector<const CQVBaseAttr*> attrs;
    for (const CQVBaseAttr* a = key->m_firstAttr; a; a = a->m_next) {
        attrs.insert(attrs.begin(), a);
    }
    for (const CQVBaseAttr* a : attrs) {
        out += indent + "  ." + qvp::GbkToUtf8(a->m_name) + " ";
        char buf[160];
        switch (a->m_type) {
            case CQVIntAttr::kType:
                std::snprintf(buf, sizeof buf, "int %d", static_cast<const CQVIntAttr*>(a)->m_value);
                out += buf;
                break;
            case CQVStringAttr::kType:
                out += "text \"" + qvp::GbkToUtf8(static_cast<const CQVStringAttr*>(a)->m_value) + "\"";
                break;
            case CQVColorAttr::kType:
                std::snprintf(buf, sizeof buf, "colour 0x%06X", static_cast<unsigned>(static_cast<const CQVColorAttr*>(a)->m_value));
                out += buf;
                break;
            case CQVFontAttr::kType: {
                LOGFONTA lf;
                static_cast<const CQVFontAttr*>(a)->m_value->GetLogFont(&lf);
                std::snprintf(buf, sizeof buf, "font height %d weight %d charset %d pitch %d face \"",
                              static_cast<int>(lf.lfHeight), static_cast<int>(lf.lfWeight), lf.lfCharSet,
                              lf.lfPitchAndFamily);
                out += buf + qvp::GbkToUtf8(lf.lfFaceName) + "\"";
                break;
            }
            default:
                std::snprintf(buf, sizeof buf, "type %d", a->m_type);
                out += buf;
                break;
        }
        out += "\n";
    }
    for (const CQVAttrTreeNode* c = key->m_firstChild; c; c = c->m_nextSibling) {
        DumpKey(c, depth + 1, out);
    }
}

inline std::string DumpStore(const CQVSettings& store) {
    std::string out;
    for (const auto& [name, t] : store.Trees()) {
        if (t->GetRoot()) {
            DumpKey(t->GetRoot(), 0, out);
        }
    }
    return out;
}

}  // namespace prefstest

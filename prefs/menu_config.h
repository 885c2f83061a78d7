// CQVMenuConfig and CQVToolBarConfig: the main menu (MainMenu.xml) and the tool bars
// (ToolBar.xml), plain or scrambled, into keys below Sys. Made, run and discarded by the Sys
// loader; not in the manager's loader list.
#pragma once

#include <string>

#include "prefs/abstract_config.h"

class CQVMenuConfig : public CQVAbstractConfig {
public:
    // parentKey is borrowed: the key below which the key called keyName is found or made.
    CQVMenuConfig(CQVSettings* store, CQVAttrTreeNode* parentKey, std::string filePath, std::string keyName);
    int Load() override;
    int Save() override { return 1; }
    int HasChanges() override { return 0; }
    std::string Describe() const override;

    // Items nest no deeper than this: a damaged or hostile file would otherwise exhaust the
    // stack before any message could be shown.
    static constexpr int kMaxDepth = 256;

protected:
    // The file's root element name and texts; the tool-bar loader gives its own.
    struct Texts {
        const char* root;
        const char* cannotOpen;
        const char* damagedOrVersion;
        const char* noChildren;
        const char* itemFailed;
    };
    int LoadWith(const Texts& texts, const char* childName);
    // True when an item's depth exceeds kMaxDepth (and sets m_tooDeep).
    bool TooDeep(int depth);
    // Reads one top-level element below the file's key; 0 fails the load.
    virtual int ReadTopElement(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* fileKey);

    std::string m_filePath;
    std::string m_keyName;
    CQVAttrTreeNode* m_parentKey;
    int m_keyCounter = 0;
    bool m_tooDeep = false;

private:
    int ReadMenuItem(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* parent, int depth);
};

class CQVToolBarConfig : public CQVMenuConfig {
public:
    using CQVMenuConfig::CQVMenuConfig;
    int Load() override;

protected:
    int ReadTopElement(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* fileKey) override;

private:
    int ReadToolItem(CQVMLDom& dom, const CQVMLNode& element, CQVAttrTreeNode* parent, std::string keyName,
                     int depth);
};

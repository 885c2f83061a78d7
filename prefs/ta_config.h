// CQVTAConfig and CQVTVConfig: the chart views' TA/TAConfig.xml (root key TA) and the intraday
// views' TimeView.xml (root key TV), mirrored element by element into keys with text attributes,
// and written back from the store at every save pass.
#pragma once

#include <string>

#include "prefs/abstract_config.h"

class CQVTAConfig : public CQVAbstractConfig {
public:
    explicit CQVTAConfig(CQVSettings* store);
    int Load() override;
    // Nothing is written (and 1 answered) unless Load succeeded: a file that was never read
    // must not be replaced by an empty one.
    int Save() override;
    int HasChanges() override { return 1; }
    std::string Describe() const override;

    // Deeper nesting than this makes the file count as damaged.
    static constexpr int kMaxDepth = 256;

    // The file's text for the keys below root: the declaration line, the configuration element
    // and one line per key, CR LF after each.
    std::string Compose(CQVAttrTreeNode* root);
    // XML 1.0 names as this writer accepts them (bytes from 0x80 up count as name characters).
    static bool IsXmlName(const std::string& name);
    // The text with '&', '<', '>', '"' and control characters written as references.
    static std::string EscapeAttrValue(const std::string& text);

protected:
    // Relative to the Sys folder, and the root key it fills.
    CQVTAConfig(CQVSettings* store, std::string relativePath, std::string rootKeyName);

private:
    // 0 when the document nests deeper than kMaxDepth.
    int Mirror(pugi::xml_node node, CQVAttrTreeNode* parent, int depth);
    void WriteChildren(std::string& out, CQVAttrTreeNode* key);
    void WriteKey(std::string& out, CQVAttrTreeNode* key);
    void WriteLine(std::string& out, const std::string& item) const;

    std::string m_relativePath;
    std::string m_filePath;  // full path, fixed when Load runs
    std::string m_rootKeyName;
    int m_indent = 0;        // nesting depth of the line being written; Save only
    bool m_loaded = false;
};

class CQVTVConfig : public CQVTAConfig {
public:
    explicit CQVTVConfig(CQVSettings* store);
    std::string Describe() const override;
};

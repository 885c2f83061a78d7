// CQVMLDom: the XML document wrapper every deliverable reads and writes its configuration
// through (pugixml underneath). Texts cross it as GBK. One thread at a time per document.
#pragma once

#include "util/util_export.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// The deepest nesting a document may have when it is read (top-level nodes are at 1, a text at
// one more than its element). pugixml frees a removed subtree recursively, so a file nested
// without bound would overflow the stack of whoever later removes or replaces a node; no
// settings file comes near it (study groups, the deepest, stop at 1000 levels).
inline constexpr int kQVMLMaxNesting = 1024;

// A node handle that keeps its document alive; a default one means "no node".
class QV_UTIL_API CQVMLNode {
public:
    enum Type { kElement = 1, kText = 3, kCData = 4, kPI = 7, kComment = 8, kDocument = 9 };

    CQVMLNode() = default;
    CQVMLNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
        : m_doc(node ? std::move(doc) : nullptr), m_node(node) {}

    explicit operator bool() const { return static_cast<bool>(m_node); }
    bool operator==(const CQVMLNode& other) const { return m_node == other.m_node; }
    // The DOM node type (Type), 0 for no node.
    int GetNodeType() const;
    // "#text", "#comment", ... for nodes without a name, as the DOM names them.
    std::string GetNodeName() const;
    pugi::xml_node Raw() const { return m_node; }
    const std::shared_ptr<pugi::xml_document>& Document() const { return m_doc; }

private:
    std::shared_ptr<pugi::xml_document> m_doc;
    pugi::xml_node m_node;
};

// A node list that keeps its document alive.
class QV_UTIL_API CQVMLNodeList {
public:
    CQVMLNodeList() = default;
    CQVMLNodeList(std::shared_ptr<pugi::xml_document> doc, std::vector<pugi::xml_node> nodes)
        : m_doc(std::move(doc)), m_nodes(std::move(nodes)) {}

    long GetLength() const { return static_cast<long>(m_nodes.size()); }
    // Any node kind, by position; no node when out of range.
    CQVMLNode GetItem(long index) const;

private:
    std::shared_ptr<pugi::xml_document> m_doc;
    std::vector<pugi::xml_node> m_nodes;
};

using CQVMLNodePtr = CQVMLNode;
using CQVMLNodeListPtr = CQVMLNodeList;

class QV_UTIL_API CQVMLDom {
public:
    CQVMLDom() = default;
    // Copies share the document.
    CQVMLDom(const CQVMLDom&) = default;
    CQVMLDom& operator=(const CQVMLDom&) = default;
    virtual ~CQVMLDom() = default;

    // A new file: BOM + UTF-8 read as UTF-8, otherwise GBK (a declared UTF-8 that checks out
    // is honoured too). 0 when the path is empty, the file cannot be read or is ill-formed.
    virtual int bOpen(const std::string& path);
    // Writes through a temporary file renamed over the old one; 0 (old file intact) on failure.
    virtual int Save();

    int bCreate(const std::string& path);
    int bSaveAs(const std::string& path);
    void vClose();
    int bIsEmpty() const { return m_doc ? 0 : 1; }
    const std::string& cszGetFilePath() const { return m_path; }
    std::shared_ptr<pugi::xml_document>& ptrGetXMLDomDoc() { return m_doc; }
    static int bIsFileExist(const std::string& path);
    // The last parse error's reason; throws qvb::qv_except when no document is held.
    std::string GetLastError() const;

    int bCreateProcessingInstruction(const std::string& target, const std::string& data);
    CQVMLNode ptrCreateRootNode(const std::string& name);
    void vCreateRootNode(const std::string& name) { ptrCreateRootNode(name); }
    CQVMLNode ptrCreateChildNode(const CQVMLNode& parent, const std::string& name);
    void vCreateChildNode(const CQVMLNode& parent, const std::string& name) {
        ptrCreateChildNode(parent, name);
    }
    int bRemoveNode(const CQVMLNode& node);
    int bRemoveNodeChildren(const CQVMLNode& node);
    int bNodeHasChildren(const CQVMLNode& node);
    CQVMLNode ptrGetNodeParentNode(const CQVMLNode& node);
    std::string cszGetName(const CQVMLNode& node);
    // The first node the name selects as an XPath relative to parent.
    CQVMLNode ptrGetNodeChild(const CQVMLNode& parent, const std::string& name);
    CQVMLNodeList ptrGetNodeChildren(const CQVMLNode& node);

    int bSetNodeAttribute(const CQVMLNode& node, const std::string& name, const std::string& value);
    int bSetNodeAttribute(const CQVMLNode& node, const std::string& name, const char* value) {
        return bSetNodeAttribute(node, name, std::string(value));
    }
    int bSetNodeAttribute(const CQVMLNode& node, const std::string& name, int value);
    int bSetNodeAttribute(const CQVMLNode& node, const std::string& name, double value);
    int bRemoveNodeAttribute(const CQVMLNode& node, const std::string& name);
    int bNodeHasAttribute(const CQVMLNode& node, const std::string& name);
    std::string cszGetNodeAttribute(const CQVMLNode& node, const std::string& name);
    int iGetAttributeCount(const CQVMLNode& node);
    std::string cszGetAttributeName(const CQVMLNode& node, int index);
    std::string cszGetAttributeValue(const CQVMLNode& node, int index);
    int bSetNodeValue(const CQVMLNode& node, const std::string& text);
    int bGetNodeValue(const CQVMLNode& node, std::string& text);

    CQVMLNode ptrSelectSingleNode(const std::string& xpath);
    CQVMLNodeList ptrSelectNodes(const std::string& xpath);
    // Counting element nodes only.
    long lGetNodeListCount(const CQVMLNodeList& list);
    CQVMLNode ptrGetNodeListItem(const CQVMLNodeList& list, long index);
    CQVMLNode ptrGetNodeListItem(const CQVMLNodeList& list, const std::string& name);

    static std::string ConvertBSTR2String(std::u16string_view text);

protected:
    // Parses UTF-8 text into the held document; 0 and an empty document when ill-formed or
    // nested deeper than kQVMLMaxNesting.
    int ParseUtf8(std::string_view utf8);
    // The document as it goes to disk: BOM + UTF-8 of what GBK can hold. False (and a reason in
    // the last error) when those bytes would not load back with the same nodes and names: text
    // may lose what GBK cannot hold, names may not.
    bool SerializeForDisk(std::string& bytes);
    // Throws qvb::qv_except when there is no document or node to work on.
    pugi::xml_document& Doc() const;
    static pugi::xml_node Need(const CQVMLNode& node);

    std::shared_ptr<pugi::xml_document> m_doc;
    std::string m_path;
    std::string m_lastError;
};

// Whole-file helpers shared with the scrambled form.
QV_UTIL_API bool QVML_ReadFile(const std::string& path, std::string& bytes);
// The file's text as UTF-8: a BOM with strict UTF-8 after it, else GBK converted.
QV_UTIL_API std::string QVML_DecodeBytes(std::string_view bytes, bool honourDeclaration);
// The text after the last "." (the whole path without one), compared ignoring ASCII case.
QV_UTIL_API bool QVML_ExtensionIs(std::string_view path, std::string_view ext);

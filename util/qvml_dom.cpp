// CQVMLDom on pugixml: whitespace and comment nodes are kept, names and values convert
// between GBK and the document's UTF-8 at this edge.
#include "util/qvml_dom.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "base/qv_except.h"
#include "platform/sys/codepage.h"
#include "platform/sys/path.h"
#include "util/utf_convert.h"

namespace {

// Fragment mode keeps top-level text, so that TopLevelFault can refuse it.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_declaration | pugi::parse_fragment;

std::string ToUtf8(const std::string& gbk) {
    return qvp::GbkToUtf8(gbk);
}
std::string ToGbk(const char* utf8) {
    return qvp::Utf8ToGbk(utf8 ? utf8 : "");
}

bool IsValidUtf8(std::string_view bytes) {
    return QV_IsStrictUtf8(bytes);
}

// True when the text starts with an XML declaration whose encoding names UTF-8.
bool DeclaresUtf8(std::string_view bytes) {
    // Only a declaration at the very first byte counts; leading whitespace makes this false.
    if (bytes.substr(0, 5) != "<?xml") {
        return false;
    }
    // Cutting at the end of the declaration keeps an "encoding" in the document's body from being
    // taken for the declared one.
    std::string_view decl = bytes.substr(0, bytes.find("?>"));
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) {
        return false;
    }
    size_t quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) {
        return false;
    }
    // The closing quote must be of the same kind as the opening one. When it is missing, the name
    // is taken as empty and matches neither spelling.
    size_t close = decl.find(decl[quote], quote + 1);
    std::string_view enc = decl.substr(quote + 1, close == std::string_view::npos ? 0 : close - quote - 1);
    return qvp::AsciiCompareNoCase(enc, "utf-8") == 0 || qvp::AsciiCompareNoCase(enc, "utf8") == 0;
}

bool IsElement(pugi::xml_node n) {
    return n.type() == pugi::node_element;
}

// A character reference that decodes to NUL (&#0;, &#x0;, or one whose value wraps to 0 in the
// parser's 32-bit arithmetic) would cut the text it stands in on every later read and save;
// XML allows no such character, so the document is refused. Comments, CDATA sections and
// processing instructions hold no references and are skipped.
const char* NulReferenceFault(std::string_view text) {
    // Opening and closing marks of the sections whose content is passed over unread.
    static constexpr std::pair<std::string_view, std::string_view> kOpaque[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            for (const auto& [open, close] : kOpaque) {
                if (text.substr(i, open.size()) == open) {
                    const size_t end = text.find(close, i + open.size());
                    // Stops on the last byte of the closing mark, since the loop's ++i then steps
                    // past it. A section that is never closed ends the scan.
                    i = end == std::string_view::npos ? text.size() : end + close.size() - 1;
                    break;
                }
            }
            // For an ordinary tag only the '<' is passed over, so references inside its attribute
            // values are still examined.
            continue;
        }
        if (text[i] != '&' || text.substr(i + 1, 1) != "#") {
            continue;
        }
        const bool hex = text.substr(i + 2, 1) == "x";
        // Digits start two characters after the '&', or three when an 'x' stands between.
        size_t at = i + (hex ? 3 : 2);
        uint32_t value = 0;
        size_t digits = 0;
        for (; at < text.size(); ++at, ++digits) {
            const char c = text[at];
            if (c >= '0' && c <= '9') {
                // The unsigned arithmetic is meant to wrap: a decimal reference to 4294967296,
                // which is 2 to the power 32, ends at 0 and is refused like a plain zero.
                value = value * (hex ? 16 : 10) + uint32_t(c - '0');
            } else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) {
                // Setting bit 0x20 turns 'A' to 'F' into lower case, so one range test serves both
                // cases.
                value = value * 16 + uint32_t((c | 0x20) - 'a' + 10);
            } else {
                break;
            }
        }
        // Without a digit or the closing ';' the characters are no reference and stay as plain
        // text, so they pass.
        if (digits > 0 && at < text.size() && text[at] == ';' && value == 0) {
            return "Character reference to NUL is not allowed";
        }
    }
    return nullptr;
}

// pugixml accepts what a well-formed document may not hold at its top: text and several roots.
const char* TopLevelFault(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node n : doc.children()) {
        // Whitespace between top-level nodes is kept by the parser as text nodes, so only text
        // with some other character is a fault. Comments and instructions pass.
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            for (const char* c = n.value(); *c; ++c) {
                if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') {
                    return "Text is not allowed outside the root element";
                }
            }
        } else if (IsElement(n) && ++elements > 1) {
            return "Only one top level element is allowed";
        }
    }
    // Reached with at most one element, so this tells a proper document from one without any root.
    return elements == 1 ? nullptr : "No document element";
}

// The deepest node of a document, counting from its top-level nodes as 1, walked without
// recursion; stops counting once past the bound.
const char* NestingFault(const pugi::xml_document& doc) {
    // Holds the depth of n throughout the walk: raised on the step to a first child, lowered on
    // each step to a parent, unchanged between siblings.
    int depth = 1;
    for (pugi::xml_node n = doc.first_child(); n;) {
        if (pugi::xml_node child = n.first_child()) {
            // A document exactly kQVMLMaxNesting deep still passes; one level more is refused.
            if (++depth > kQVMLMaxNesting) {
                return "Nodes nested deeper than the settings files allow";
            }
            n = child;
            continue;
        }
        // Climbs until some ancestor has a next sibling. From the last top-level node it reaches
        // the document node, which has neither sibling nor parent, so n becomes null and the walk
        // ends.
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        n = n ? n.next_sibling() : n;
    }
    return nullptr;
}

}  // namespace

bool QVML_ReadFile(const std::string& path, std::string& bytes) {
    return !path.empty() && qvp::ReadWholeFile(path, bytes);
}

// Returns UTF-8 in every case. The byte order mark is trusted only when the rest is strict UTF-8,
// and a declaration only when the caller asks for it and the bytes bear it out.
std::string QVML_DecodeBytes(std::string_view bytes, bool honourDeclaration) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        std::string_view rest = bytes.substr(3);
        if (IsValidUtf8(rest)) {
            return std::string(rest);
        }
    } else if (honourDeclaration && DeclaresUtf8(bytes) && IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    // Text with neither mark nor honoured declaration is taken as GBK, even if its bytes would
    // also pass as UTF-8.
    return qvp::GbkToUtf8(bytes);
}

// ext is given without its dot, and case is ignored: "a.XML" matches "xml". A path without a dot
// is compared whole, so plain "xml" matches too.
bool QVML_ExtensionIs(std::string_view path, std::string_view ext) {
    size_t dot = path.rfind('.');
    std::string_view tail = dot == std::string_view::npos ? path : path.substr(dot + 1);
    return qvp::AsciiCompareNoCase(tail, ext) == 0;
}

int CQVMLNode::GetNodeType() const {
    switch (m_node.type()) {
        case pugi::node_element:
            return kElement;
        case pugi::node_pcdata:
            return kText;
        case pugi::node_cdata:
            return kCData;
        case pugi::node_pi:
        case pugi::node_declaration:
            return kPI;
        case pugi::node_comment:
            return kComment;
        case pugi::node_document:
            return kDocument;
        // Null nodes end up here, so 0 means that there is no node of a known kind.
        default:
            return 0;
    }
}

std::string CQVMLNode::GetNodeName() const {
    switch (m_node.type()) {
        case pugi::node_pcdata:
            return "#text";
        case pugi::node_cdata:
            return "#cdata-section";
        case pugi::node_comment:
            return "#comment";
        case pugi::node_document:
            return "#document";
        default:
            return ToGbk(m_node.name());
    }
}

// An index outside the list gives an empty node instead of an exception. The index counts nodes of
// every kind, unlike ptrGetNodeListItem, which counts elements.
CQVMLNode CQVMLNodeList::GetItem(long index) const {
    if (index < 0 || index >= GetLength()) {
        return {};
    }
    return {m_doc, m_nodes[static_cast<size_t>(index)]};
}

// Every method that goes through here throws QVE_BADARG before bCreate or bOpen and after vClose.
pugi::xml_document& CQVMLDom::Doc() const {
    if (!m_doc) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return *m_doc;
}

// Turns an empty handle, such as the result of a search without a match, into QVE_BADARG instead
// of letting pugixml quietly ignore the operation.
pugi::xml_node CQVMLDom::Need(const CQVMLNode& node) {
    if (!node) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return node.Raw();
}

// Nothing is written yet: path is only remembered for Save. Any document held before is let go.
int CQVMLDom::bCreate(const std::string& path) {
    m_doc = std::make_shared<pugi::xml_document>();
    m_path = path;
    m_lastError.clear();
    return 1;
}

// Needs a document from bCreate. The checks run in order and the first fault is kept: parser
// error, NUL reference, top level, nesting.
int CQVMLDom::ParseUtf8(std::string_view utf8) {
    pugi::xml_parse_result result =
        Doc().load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    // The raw text is scanned because the tree holds references already decoded. load_buffer
    // parses its own copy, so utf8 is still unchanged here.
    const char* fault = !result ? result.description() : NulReferenceFault(utf8);
    fault = fault ? fault : TopLevelFault(Doc());
    fault = fault ? fault : NestingFault(Doc());
    if (fault) {
        m_lastError = fault;
        // Empties the document but keeps the object, so that GetLastError can still be called
        // after a refused parse.
        Doc().reset();
        return 0;
    }
    m_lastError.clear();
    return 1;
}

int CQVMLDom::bOpen(const std::string& path) {
    // Done before reading, so a failed open also replaces the previous document. If the file
    // cannot be read, an empty document stays open under path and the error text is empty.
    bCreate(path);
    std::string bytes;
    if (!QVML_ReadFile(path, bytes)) {
        return 0;
    }
    return ParseUtf8(QVML_DecodeBytes(bytes, true));
}

namespace {

// The nodes that give a document its shape, in document order: depth, kind, name and attribute
// names of every element, instruction and declaration. Text, CDATA and comments are left out:
// their content may degrade, and adjacent texts merge when written.
class ShapeWalker : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        const pugi::xml_node_type type = node.type();
        // Returning true carries the walk on, so the children of skipped kinds would still be
        // visited; false would end the whole traversal.
        if (type != pugi::node_element && type != pugi::node_pi && type != pugi::node_declaration) {
            return true;
        }
        // Example: an element a with attribute x that holds an element b gives "02a", NUL, "x",
        // \1, then "12b", \1. Depth starts at 0 and 2 is pugixml's number for an element.
        // Attribute values are left out, as they may degrade like text.
        shape += std::to_string(depth());
        shape += static_cast<char>('0' + type);
        shape += node.name();
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            shape += '\0';
            shape += a.name();
        }
        shape += '\1';
        return true;
    }
    std::string shape;
};

std::string ShapeOf(pugi::xml_node node) {
    ShapeWalker walker;
    node.traverse(walker);
    return walker.shape;
}

}  // namespace

bool CQVMLDom::SerializeForDisk(std::string& bytes) {
    std::ostringstream out;
    // Raw format adds no indentation, which matters because the tree already holds the file's own
    // whitespace. The second flag only stops pugixml from adding a declaration; one held in the
    // tree is still written.
    Doc().save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // Through GBK and back: what the system's code page cannot hold becomes its default character.
    const std::string utf8 = qvp::GbkToUtf8(qvp::Utf8ToGbk(out.str()));
    // A name that lost a character would make a file that no longer loads, or loads as
    // something else: refuse it rather than replace a good file.
    pugi::xml_document back;
    const pugi::xml_parse_result parsed =
        back.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    // Three ways to fail: the converted text no longer parses, a name or the structure changed, or
    // a top-level fault appeared that the document did not have. A document that already had such
    // a fault, for instance one with no root yet, is not refused for it.
    if (!parsed || ShapeOf(Doc()) != ShapeOf(back) || (!TopLevelFault(Doc()) && TopLevelFault(back))) {
        m_lastError = "The document holds a name that the file's code page cannot hold";
        return false;
    }
    // The mark makes QVML_DecodeBytes read the file as UTF-8 on the next open, whatever its
    // declaration says. bytes is touched only on success.
    bytes = "\xEF\xBB\xBF" + utf8;
    return true;
}

int CQVMLDom::Save() {
    // Unlike the methods that go through Doc, saving without a document reports 0 and does not
    // throw.
    if (!m_doc) {
        return 0;
    }
    // A document without a path lives in memory only; saving it counts as success though nothing
    // is written.
    if (m_path.empty()) {
        return 1;
    }
    std::string bytes;
    // Checked before the file is touched, so a refused document leaves the existing file as it
    // was, with the reason in m_lastError.
    if (!SerializeForDisk(bytes)) {
        return 0;
    }
    return qvp::ReplaceFileAtomic(qvp::ResolvePath(m_path), bytes) ? 1 : 0;
}

int CQVMLDom::bSaveAs(const std::string& path) {
    // The new path is kept even when the save fails, and later calls of Save go there.
    m_path = path;
    return Save();
}

void CQVMLDom::vClose() {
    // Path and error text remain, but GetLastError throws from now on, so it has to be asked
    // before closing.
    m_doc.reset();
}

int CQVMLDom::bIsFileExist(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    // Existence is tested by opening for reading; a file that may not be read therefore counts as
    // absent.
    std::ifstream in(qvp::OsPath(path), std::ios::binary);
    return in ? 1 : 0;
}

std::string CQVMLDom::GetLastError() const {
    // Called only for its exception when no document is open.
    Doc();
    return m_lastError;
}

int CQVMLDom::bCreateProcessingInstruction(const std::string& target, const std::string& data) {
    pugi::xml_document& doc = Doc();
    if (qvp::AsciiCompareNoCase(target, "xml") != 0) {
        // Nodes are appended in call order, so instructions and the declaration must be created
        // before the root element to stand above it.
        pugi::xml_node pi = doc.append_child(pugi::node_pi);
        return pi && pi.set_name(ToUtf8(target).c_str()) && pi.set_value(ToUtf8(data).c_str()) ? 1 : 0;
    }
    // The declaration's pseudo-attributes (version="1.0" encoding="utf-8") become attributes.
    pugi::xml_document scratch;
    // The dummy element is needed because this parse runs without fragment mode, where pugixml
    // refuses a text with no element. Only the declaration, the first child, is copied out.
    std::string text = "<?xml " + ToUtf8(data) + "?><x/>";
    if (!scratch.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration)) {
        return 0;
    }
    return doc.append_copy(scratch.first_child()) ? 1 : 0;
}

CQVMLNode CQVMLDom::ptrCreateRootNode(const std::string& name) {
    pugi::xml_document& doc = Doc();
    if (doc.document_element()) {
        throw qvb::qv_except(qvb::QVE_BADARG);  // a document has one root element
    }
    return {m_doc, doc.append_child(ToUtf8(name).c_str())};
}

CQVMLNode CQVMLDom::ptrCreateChildNode(const CQVMLNode& parent, const std::string& name) {
    // An empty parent gives an empty child here, where most node methods throw.
    if (!parent) {
        return {};
    }
    return {m_doc, parent.Raw().append_child(ToUtf8(name).c_str())};
}

int CQVMLDom::bRemoveNode(const CQVMLNode& node) {
    pugi::xml_node n = Need(node);
    // The document node has no parent, so trying to remove it ends in the exception. Handles to a
    // removed node or to anything below it must not be used again.
    if (!n.parent().remove_child(n)) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return 1;
}

// Removes child elements only; text, comments and other kinds stay in place.
int CQVMLDom::bRemoveNodeChildren(const CQVMLNode& node) {
    pugi::xml_node n = Need(node);
    for (pugi::xml_node c = n.first_child(); c;) {
        // Fetched first, because removing c destroys its link to the next sibling.
        pugi::xml_node next = c.next_sibling();
        if (IsElement(c)) {
            n.remove_child(c);
        }
        c = next;
    }
    return 1;
}

// Only elements count as children. bSetNodeValue and bGetNodeValue rely on this to tell a node
// that holds text from one that holds structure.
int CQVMLDom::bNodeHasChildren(const CQVMLNode& node) {
    for (pugi::xml_node c : Need(node).children()) {
        if (IsElement(c)) {
            return 1;
        }
    }
    return 0;
}

CQVMLNode CQVMLDom::ptrGetNodeParentNode(const CQVMLNode& node) {
    return {m_doc, Need(node).parent()};
}

std::string CQVMLDom::cszGetName(const CQVMLNode& node) {
    Need(node);
    return node.GetNodeName();
}

CQVMLNode CQVMLDom::ptrGetNodeChild(const CQVMLNode& parent, const std::string& name) {
    pugi::xml_node p = Need(parent);
    try {
        // name is evaluated as an XPath expression relative to parent: a plain name finds the
        // first child element so called, and "a/b" reaches one level deeper. No match gives a null
        // node, a malformed expression QVE_BADARG.
        return {m_doc, p.select_node(ToUtf8(name).c_str()).node()};
    } catch (const pugi::xpath_exception&) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
}

// Collects nodes of every kind, including the whitespace texts between elements. The list is
// filled once, so nodes added later do not appear in it.
CQVMLNodeList CQVMLDom::ptrGetNodeChildren(const CQVMLNode& node) {
    std::vector<pugi::xml_node> nodes;
    for (pugi::xml_node c : Need(node).children()) {
        nodes.push_back(c);
    }
    return {m_doc, std::move(nodes)};
}

int CQVMLDom::bSetNodeAttribute(const CQVMLNode& node, const std::string& name, const std::string& value) {
    pugi::xml_node n = Need(node);
    if (!IsElement(n)) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    std::string key = ToUtf8(name);
    // An existing attribute is changed in place, which keeps its position and avoids a second one
    // of the same name.
    pugi::xml_attribute attr = n.attribute(key.c_str());
    if (!attr) {
        attr = n.append_attribute(key.c_str());
    }
    attr.set_value(ToUtf8(value).c_str());
    return 1;
}

int CQVMLDom::bSetNodeAttribute(const CQVMLNode& node, const std::string& name, int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return bSetNodeAttribute(node, name, std::string(text));
}

int CQVMLDom::bSetNodeAttribute(const CQVMLNode& node, const std::string& name, double value) {
    // "%f" writes the largest double with 309 digits before the point; with sign, point, six
    // decimals and the terminator that is 318 bytes. Six decimals also mean that 0.0000001 is
    // stored as 0.000000.
    char text[512];
    std::snprintf(text, sizeof(text), "%f", value);
    return bSetNodeAttribute(node, name, std::string(text));
}

int CQVMLDom::bRemoveNodeAttribute(const CQVMLNode& node, const std::string& name) {
    // The result is not looked at: removing an attribute that is not there also returns 1.
    Need(node).remove_attribute(ToUtf8(name).c_str());
    return 1;
}

int CQVMLDom::bNodeHasAttribute(const CQVMLNode& node, const std::string& name) {
    return Need(node).attribute(ToUtf8(name).c_str()) ? 1 : 0;
}

std::string CQVMLDom::cszGetNodeAttribute(const CQVMLNode& node, const std::string& name) {
    pugi::xml_attribute attr = Need(node).attribute(ToUtf8(name).c_str());
    // An absent attribute and an empty one both read as empty text; bNodeHasAttribute tells them
    // apart.
    return attr ? ToGbk(attr.value()) : std::string();
}

int CQVMLDom::iGetAttributeCount(const CQVMLNode& node) {
    int count = 0;
    for (pugi::xml_attribute a = Need(node).first_attribute(); a; a = a.next_attribute()) {
        ++count;
    }
    return count;
}

namespace {

pugi::xml_attribute AttributeAt(pugi::xml_node n, int index) {
    pugi::xml_attribute a = n.first_attribute();
    // Attributes form a linked list, so each lookup walks from the first. With three attributes,
    // index 3 steps past the last and leaves a null.
    for (int i = 0; a && i < index; ++i) {
        a = a.next_attribute();
    }
    // A negative index skips the loop and would otherwise yield the first attribute.
    return index < 0 ? pugi::xml_attribute() : a;
}

}  // namespace

std::string CQVMLDom::cszGetAttributeName(const CQVMLNode& node, int index) {
    pugi::xml_attribute a = AttributeAt(Need(node), index);
    return a ? ToGbk(a.name()) : std::string();
}

std::string CQVMLDom::cszGetAttributeValue(const CQVMLNode& node, int index) {
    pugi::xml_attribute a = AttributeAt(Need(node), index);
    return a ? ToGbk(a.value()) : std::string();
}

int CQVMLDom::bSetNodeValue(const CQVMLNode& node, const std::string& text) {
    pugi::xml_node n = Need(node);
    // Refused with 0 when the node has child elements, so setting a text cannot wipe out a
    // subtree.
    if (bNodeHasChildren(node)) {
        return 0;
    }
    std::string utf8 = ToUtf8(text);
    // Text, CDATA, comment and instruction nodes carry their value themselves; for elements and
    // the document it lives in child nodes.
    if (!IsElement(n) && n.type() != pugi::node_document) {
        return n.set_value(utf8.c_str()) ? 1 : 0;
    }
    // Everything left at this point goes, comments included, so that the new text becomes the only
    // child. Empty text leaves no child at all.
    while (pugi::xml_node c = n.first_child()) {
        n.remove_child(c);
    }
    if (!utf8.empty()) {
        n.append_child(pugi::node_pcdata).set_value(utf8.c_str());
    }
    return 1;
}

int CQVMLDom::bGetNodeValue(const CQVMLNode& node, std::string& text) {
    pugi::xml_node n = Need(node);
    // With child elements present the result is 0 and text keeps what it held.
    if (bNodeHasChildren(node)) {
        return 0;
    }
    if (!IsElement(n) && n.type() != pugi::node_document) {
        text = ToGbk(n.value());
        return 1;
    }
    std::string utf8;
    // Joins all text and CDATA pieces in order: "ab", a comment and "cd" read as "abcd".
    // Whitespace is not trimmed.
    for (pugi::xml_node c : n.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            utf8 += c.value();
        }
    }
    text = ToGbk(utf8.c_str());
    return 1;
}

CQVMLNode CQVMLDom::ptrSelectSingleNode(const std::string& xpath) {
    pugi::xml_document& doc = Doc();
    try {
        // The expression starts from the document node, and the first match in document order is
        // taken. Without a match the returned node is empty.
        return {m_doc, doc.select_node(ToUtf8(xpath).c_str()).node()};
    } catch (const pugi::xpath_exception&) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
}

CQVMLNodeList CQVMLDom::ptrSelectNodes(const std::string& xpath) {
    pugi::xml_document& doc = Doc();
    std::vector<pugi::xml_node> nodes;
    try {
        for (const pugi::xpath_node& x : doc.select_nodes(ToUtf8(xpath).c_str())) {
            // An expression may also select attributes; those carry no node here and are left out.
            if (x.node()) {
                nodes.push_back(x.node());
            }
        }
    } catch (const pugi::xpath_exception&) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    return {m_doc, std::move(nodes)};
}

// Counts elements only, so it can be lower than GetLength. Two elements with whitespace before,
// between and after them make a list of five nodes and a count of 2.
long CQVMLDom::lGetNodeListCount(const CQVMLNodeList& list) {
    long count = 0;
    for (long i = 0; i < list.GetLength(); ++i) {
        count += list.GetItem(i).GetNodeType() == CQVMLNode::kElement ? 1 : 0;
    }
    return count;
}

CQVMLNode CQVMLDom::ptrGetNodeListItem(const CQVMLNodeList& list, long index) {
    for (long i = 0; i < list.GetLength() && index >= 0; ++i) {
        CQVMLNode item = list.GetItem(i);
        // The decrement runs only for elements, so whitespace does not use up the index. With
        // nodes text, a, text, b and index 1: a compares 1 and leaves 0, b compares 0 and is
        // returned. Looping over all indexes rescans the list from its start each time.
        if (item.GetNodeType() == CQVMLNode::kElement && index-- == 0) {
            return item;
        }
    }
    return {};
}

CQVMLNode CQVMLDom::ptrGetNodeListItem(const CQVMLNodeList& list, const std::string& name) {
    for (long i = 0; i < list.GetLength(); ++i) {
        CQVMLNode item = list.GetItem(i);
        // Matches nodes of every kind by exact, case-sensitive name, so "#text" finds the first
        // text node.
        if (item.GetNodeName() == name) {
            return item;
        }
    }
    return {};
}

std::string CQVMLDom::ConvertBSTR2String(std::u16string_view text) {
    return qvp::Utf16ToGbk(text);
}

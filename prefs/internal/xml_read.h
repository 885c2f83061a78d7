// Reading the configuration documents: element and attribute access on the nodes of a
// CQVMLDom document, texts handed out as GBK, and the number rule every loader applies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "util/qvml_dom.h"

namespace qvprefs {

// "0x" (lower-case x) first: hexadecimal, else decimal, both with the rules of a 32-bit strtol (leading blanks
// and a sign allowed, stops at the first character that does not fit, no digits read as 0).
int32_t NumberRule(std::string_view text);

// A UTF-8 text of the document model as GBK; ASCII goes through unchanged.
std::string Gbk(const char* utf8);

// The document's root element of that name, or none.
pugi::xml_node RootElement(CQVMLDom& dom, const char* name);

inline bool IsElement(pugi::xml_node n) {
    return n.type() == pugi::node_element;
}
inline bool IsElement(pugi::xml_node n, std::string_view name) {
    return n.type() == pugi::node_element && name == n.name();
}
inline bool HasAttr(pugi::xml_node n, const char* name) {
    return static_cast<bool>(n.attribute(name));
}
// The attribute's value as GBK, empty when absent.
inline std::string AttrText(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    return a ? Gbk(a.value()) : std::string();
}
// The attribute's value by the number rule, 0 when absent.
inline int32_t AttrNumber(pugi::xml_node n, const char* name) {
    pugi::xml_attribute a = n.attribute(name);
    return a ? NumberRule(a.value()) : 0;
}
// The first child element of that name, or none.
inline pugi::xml_node ChildElement(pugi::xml_node n, const char* name) {
    return n.child(name);
}

}  // namespace qvprefs

// Element and attribute access for the loaders, and the number rule.
#include "prefs/internal/xml_read.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/sys/codepage.h"

namespace qvprefs {

int32_t NumberRule(std::string_view text) {
    std::string copy(text);
    const int base = copy.size() >= 2 && copy[0] == '0' && copy[1] == 'x' ? 16 : 10;
    // The files were written for a 32-bit long: out-of-range numbers saturate as they did there.
    const long long value = std::strtoll(copy.c_str(), nullptr, base);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::string Gbk(const char* utf8) {
    if (utf8 == nullptr) {
        return {};
    }
    const char* p = utf8;
    while (*p != '\0' && static_cast<unsigned char>(*p) < 0x80) {
        ++p;
    }
    return *p == '\0' ? std::string(utf8, p) : qvp::Utf8ToGbk(utf8);
}

pugi::xml_node RootElement(CQVMLDom& dom, const char* name) {
    std::shared_ptr<pugi::xml_document>& doc = dom.ptrGetXMLDomDoc();
    return doc ? doc->child(name) : pugi::xml_node();
}

}  // namespace qvprefs

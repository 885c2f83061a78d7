// Service properties: names kept upper-cased, values parsed as C numbers that use the whole text.
#include "transport/internal/comm_service.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Keeps a service's properties as text in a locked map and converts a value to a number only when
// it is read, so SetProperty accepts malformed numbers and GetUnsignedProperty turns them down.
std::string upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

void CCommService::SetProperty(const std::string& name, const std::string& value) {
    qvp::ScopedLock lock(m_props_lock);
    m_props[upper(name)] = value;
}

bool CCommService::GetTextProperty(const char* name, std::string& value) const {
    qvp::ScopedLock lock(m_props_lock);
    auto it = m_props.find(upper(name));
    if (it == m_props.end()) {
        return false;
    }
    value = it->second;
    return true;
}

bool CCommService::GetUnsignedProperty(const char* name, uint32_t& value) const {
    std::string text;
    if (!GetTextProperty(name, text) || text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix decide: "0x10" gives 16, "010" gives 8 and "10" gives 10. "10ms"
    // stops at the m and is refused.
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || v > UINT32_MAX) {
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

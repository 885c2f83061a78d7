#include "terminal/package_trust.h"

#include <cctype>

namespace qvterm {

bool IsOfferableVersion(const std::string& offered, const std::string& current) {
    if (offered.empty() || offered.size() > 29) {
        return false;
    }
    for (unsigned char c : offered) {
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    if (offered.size() != current.size()) {
        return true;
    }
    for (size_t i = 0; i < offered.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(offered[i])) != std::tolower(static_cast<unsigned char>(current[i]))) {
            return true;
        }
    }
    return false;
}

}  // namespace qvterm

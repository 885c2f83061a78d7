#include "terminal/package_trust.h"

namespace qvterm {

bool IsOfferableVersion(const std::string& offered, const std::string& current) {
    // A release older than the installed one is never offered: the updater would refuse it.
    return qvp::IsPlainVersion(offered) && (current.empty() || qvp::CompareVersions(offered, current) > 0);
}

}  // namespace qvterm

// What a downloaded package would write, read from its zip directory before anything is
// unpacked: refused outright when an entry leaves the install root, is a link or the whole would
// unpack too large; else whether it may apply unsigned (look-and-feel files only) or needs a
// good signature (code, anything for Bin or RunOnce, the network settings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvterm {

inline constexpr uint64_t kPackageMaxUnpacked = 512ull << 20;

struct PackagePlan {
    bool refused = false;
    std::string reason;           // why refused, or what made it need a signature
    bool needs_signature = false;
    std::vector<std::string> entries;  // relative paths of the files, in zip order
};

PackagePlan PlanPackage(const std::string& zip_path, uint64_t max_unpacked = kPackageMaxUnpacked);

}  // namespace qvterm

// What a downloaded package would write, read from its zip directory before anything is
// unpacked: refused outright when an entry leaves the install root, is a link, names a file twice
// or the whole would unpack too large or hold too many entries; else whether it may apply
// unsigned (look-and-feel files only) or needs a good signature (code, anything for Bin or
// RunOnce, the network settings). The unpacking keeps to the plan and to its bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvterm {

inline constexpr uint64_t kPackageMaxUnpacked = 512ull << 20;
inline constexpr uint64_t kPackageMaxEntries = 10000;

struct PackagePlan {
    bool refused = false;
    bool stopped = false;         // given up at the stop (refused too): nothing planned
    std::string reason;           // why refused, or what made it need a signature
    bool needs_signature = false;
    // The files in zip order: their paths below the package's folder (GBK, "/" between steps,
    // no "." or empty step) and their indexes in the zip.
    std::vector<std::string> entries;
    std::vector<size_t> indexes;
    std::vector<uint64_t> sizes;  // each file's size as its entry declares it
    uint64_t max_unpacked = kPackageMaxUnpacked;
    uint64_t max_entries = kPackageMaxEntries;
};

// zip_path is a program path (GBK). stop is asked before each entry is read (a package of
// kPackageMaxEntries takes a while to read on a busy machine); true gives the plan up.
PackagePlan PlanPackage(const std::string& zip_path, uint64_t max_unpacked = kPackageMaxUnpacked,
                        uint64_t max_entries = kPackageMaxEntries, const std::function<bool()>& stop = {});

// Writes the planned files of a plan that was not refused below folder (GBK), each inflated no
// further than the size its entry declares and all within the plan's bounds; step(i) before the
// i-th file (from 1), and a step that answers false stops the unpacking there. False at the first
// file that cannot be written (it leaves no part behind) or at a stop.
bool ExtractPackage(const std::string& zip_path, const PackagePlan& plan, const std::string& folder,
                    const std::function<bool(int)>& step = {});

}  // namespace qvterm

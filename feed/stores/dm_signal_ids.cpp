// The id rule and the per-market store cap of the list stores.
#include "feed/stores/dm_signal_ids.h"

#include "base/folders.h"
#include "platform/sys/profile.h"

namespace {

// Decides which ids may serve as store file names and how many stores a market may hold.
constexpr size_t kSignalIdMaxBytes = 32;
constexpr int kSignalStoresDefaultCap = 256;

bool signal_id_byte_allowed(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '^' ||
           c == '.' || c == '-';
}

}  // namespace

bool DMIsValidListId(const std::string& id) {
    // The two dot names need their own test because '.' is an allowed byte; path separators and
    // colons are refused by the byte loop.
    if (id.empty() || id.size() > kSignalIdMaxBytes || id == "." || id == "..") {
        return false;
    }
    for (unsigned char c : id) {
        if (!signal_id_byte_allowed(c)) {
            return false;
        }
    }
    return true;
}

unsigned DMListStoreCap() {
    const std::string ini = qvCombinePath(qvGetSysPath(0), "QVDM.INI");
    const int cap = static_cast<int>(
        GetPrivateProfileInt("COMMON", "LIST_STORES_MAX", kSignalStoresDefaultCap, ini.c_str()));
    // A limit of 0 or below becomes 256 instead of shutting out new stores.
    return cap > 0 ? static_cast<unsigned>(cap) : static_cast<unsigned>(kSignalStoresDefaultCap);
}

// Guest.ini, Version.ini and signal.ini readers and the small text helpers.
#include "util/profile_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

// The user record: read on first use, written back at unload when it changed since it was read
// or last saved, so that a program that only read it leaves the user's Guest.ini as it was. It
// goes back to the Guest.ini it came from, even when the install root has moved since (as tests
// move it), so that one root's record never lands in another's.
class UserConfigHolder {
public:
    // Comparing raw bytes is a fair test for change because the record has no padding. A write
    // that fails here goes unreported, so callers that need to know use QV_SaveUserConfig.
    ~UserConfigHolder() {
        if (m_loaded && std::memcmp(&m_config, &m_saved, sizeof(m_config)) != 0) {
            Save();
        }
    }

    _tag_UserConfig& Get() {
        // Only the first read is guarded against concurrent callers. The reference returned below
        // is not, so changes made through it must stay on one thread.
        std::call_once(m_once, [this] {
            m_file = QV_SysFile("Guest.ini");
            // Reading into a separate record keeps the defaults in m_config when the entry cannot
            // be read.
            _tag_UserConfig stored;
            if (GetPrivateProfileStruct("USER_CONFIG", "CONFIG", &stored, sizeof(stored), m_file.c_str())) {
                m_config = stored;
            }
            // The baseline is taken even after a failed read, so untouched defaults are not
            // written out at unload.
            m_saved = m_config;
            m_loaded = true;
        });
        return m_config;
    }

    bool Save() {
        // Going through Get rather than m_config makes sure m_file is set and the stored record
        // loaded, even when saving is the first call made.
        _tag_UserConfig& config = Get();
        if (!WritePrivateProfileStruct("USER_CONFIG", "CONFIG", &config, sizeof(_tag_UserConfig),
                                       m_file.c_str())) {
            return false;
        }
        // Updated only after a successful write. After a failure the two records still differ, and
        // the destructor tries once more.
        m_saved = config;
        return true;
    }

private:
    std::once_flag m_once;
    bool m_loaded = false;
    std::string m_file;  // set once, with m_config
    _tag_UserConfig m_config;
    _tag_UserConfig m_saved;  // as read or last written
};

UserConfigHolder& UserConfig() {
    static UserConfigHolder holder;
    return holder;
}

std::mutex g_signalMutex;  // guards g_signalNames
// Outer key: the entry name in signal.ini; inner key: the signal id. An entry that yields no names
// is kept as an empty map, so it is not read again.
std::map<std::string, std::map<uint8_t, std::string>> g_signalNames;

int g_productId = 0;  // guarded by g_productMutex
std::mutex g_productMutex;

// size is the limit handed to the read and must not exceed the 260 bytes of buf.
std::string VersionText(const char* key, const char* def, uint32_t size) {
    char buf[260];
    GetPrivateProfileString("SYSTEM", key, def, buf, size, qvp::ResolvePath(QV_GetVersionPath()).c_str());
    return buf;
}

std::map<uint8_t, std::string> ReadSignalNames(const std::string& key) {
    char buf[256];
    GetPrivateProfileString("ID_NAME", key.c_str(), "", buf, 255, QV_SysFile("signal.ini").c_str());
    std::map<uint8_t, std::string> names;
    for (const std::string& entry : QV_StringSplitWith(buf, ",")) {
        std::vector<std::string> parts = QV_StringSplitWith(entry, ":");
        // Empty pieces are dropped by the split, so "3:" gives one part and is skipped, as is
        // "3:a:b" with three. "1:Up,2:Down" gives two names; a repeated id keeps the last one.
        if (parts.size() == 2) {
            names[static_cast<uint8_t>(std::strtol(parts[0].c_str(), nullptr, 10))] = parts[1];
        }
    }
    return names;
}

bool Contains(const std::string& code, const char* part) {
    return code.find(part) != std::string::npos;
}

bool OneOf(int value, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

}  // namespace

_tag_UserConfig& QV_GetUserConfig() {
    return UserConfig().Get();
}

bool QV_SaveUserConfig() {
    return UserConfig().Save();
}

unsigned long QV_GetLastSaveAllKLineDate() {
    // The key's spelling must match the one in QV_SetLastSaveAllKLineDate, or the stored date is
    // not found and 19800101 comes back.
    return GetPrivateProfileInt("USER_SETTING", "SAVE_ALL_KILNE_DATE", 19800101,
                                QV_SysFile("Guest.ini").c_str());
}

void QV_SetLastSaveAllKLineDate(unsigned long date) {
    char text[24];
    std::snprintf(text, sizeof(text), "%ld", static_cast<long>(date));
    WritePrivateProfileString("USER_SETTING", "SAVE_ALL_KILNE_DATE", text, QV_SysFile("Guest.ini").c_str());
}

std::string QV_GetClientVersion() {
    return VersionText("VERSION", "", 30);
}

PRODUCT_ID QV_GetProductID() {
    // Held across the file read, so concurrent first callers take turns and the later ones find
    // the remembered value.
    std::lock_guard<std::mutex> hold(g_productMutex);
    if (g_productId == 0) {
        g_productId = static_cast<int>(
            GetPrivateProfileInt("SYSTEM", "ProductID", 0, qvp::ResolvePath(QV_GetVersionPath()).c_str()));
    }
    return static_cast<PRODUCT_ID>(g_productId);
}

std::string QV_GetProductName() {
    return VersionText("ProductName", "#", 260);
}

std::string QV_GetSignalName(const std::string& key, const uint8_t& id) {
    char def[32];
    std::snprintf(def, sizeof(def), "信号%d", id);
    // Covers the search, the file read and the insertion as one step. Names edited in signal.ini
    // after a key's first use are not seen by this process.
    std::lock_guard<std::mutex> hold(g_signalMutex);
    auto it = g_signalNames.find(key);
    if (it == g_signalNames.end()) {
        it = g_signalNames.emplace(key, ReadSignalNames(key)).first;
    }
    auto name = it->second.find(id);
    return name == it->second.end() ? std::string(def) : name->second;
}

void QV_GetBaseUnitBySectionID(const uint8_t& service, const uint8_t& section, int& decimals, int& volumeUnit,
                               const std::string& code) {
    // These defaults stand for every service without a case below. Only 8, 26, 14 and 27 change
    // volumeUnit, and only 49, 59, 60 and 61 look at code.
    decimals = 2;
    volumeUnit = 1;
    switch (service) {
        case 8:
        case 26:
            // For example, section 21 gives 3 decimals and unit 100, section 17 gives 2 and 1, and
            // an unlisted section such as 1 gives 2 and 100.
            if (OneOf(section, {8, 21, 22, 23, 24})) {
                decimals = 3, volumeUnit = 100;
            } else if (OneOf(section, {16, 17, 18})) {
                decimals = 2, volumeUnit = 1;
            } else if (section == 19) {
                decimals = 3, volumeUnit = 1;
            } else {
                decimals = 2, volumeUnit = 100;
            }
            break;
        case 14:
        case 27:
            if (OneOf(section, {1, 2, 3})) {
                // The one place where the two services differ: section 2 has unit 10 under service
                // 14 but 1 under 27.
                decimals = 2, volumeUnit = service == 14 ? 10 : 1;
            } else if (section == 4) {
                decimals = 3, volumeUnit = 1;
            } else if (OneOf(section, {5, 27, 30, 31, 32})) {
                decimals = 3, volumeUnit = 100;
            } else if (section == 255) {
                decimals = 2, volumeUnit = 1;
            } else {
                decimals = 2, volumeUnit = 100;
            }
            break;
        case 9:
        case 51:
            decimals = 0;
            break;
        case 40:
            decimals = 1;
            break;
        case 64:
        case 99:
            decimals = 4;
            break;
        case 49:
            // Whole codes are compared here, while the cases below look for a part anywhere in the
            // code.
            decimals = code == "GT" || code == "TWGD" || code == "NMAUHK" ? 0 : 2;
            break;
        case 59:
        case 60:
            // The search is case-sensitive: a code with "Cu" gets 0 decimals here, one with "CU"
            // gets 2. Service 61 below looks for "CU" instead.
            decimals = Contains(code, "Ag") || Contains(code, "Al") || Contains(code, "Cu") ||
                               Contains(code, "HXSI") || Contains(code, "HXCUA") || Contains(code, "HXALA")
                           ? 0
                           : 2;
            break;
        case 61:
            decimals = Contains(code, "SC") || Contains(code, "CU") ? 0 : 2;
            break;
        default:
            break;
    }
}

int QV_StringToInt(const std::string& text, int* allDigits) {
    // The sign is skipped only to find the prefix; strtol later reads the full text, sign
    // included. "-0x1F" is thus taken as base 16 and gives -31.
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string_view body = std::string_view(text).substr(start);
    int base = 10;
    size_t prefix = 0;
    if (body.substr(0, 2) == "0x") {
        // "010" is read in base 8 and gives 8, while a lone "0" fails the size test below and
        // stays decimal.
        base = 16, prefix = 2;
    } else if (body.size() >= 2 && body[0] == '0') {
        base = 8, prefix = 1;
    }
    if (allDigits) {
        *allDigits = 1;
        // Letters fail even in base 16, so "0x1F" converts to 31 with allDigits 0. Empty text has
        // nothing to test and leaves it 1.
        for (char c : body.substr(prefix)) {
            if (c < '0' || c > '9') {
                *allDigits = 0;
                break;
            }
        }
    }
    // Saturates like the 32-bit long of the original.
    const long value = std::strtol(text.c_str(), nullptr, base);
    // "3000000000" comes back as 2147483647, whether long has 32 or 64 bits.
    return static_cast<int>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

std::vector<std::string> QV_StringSplitWith(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        // Each character of delimiters separates by itself. "a,,b," split with "," gives "a" and
        // "b"; with no delimiters the whole text is one piece.
        size_t end = text.find_first_of(delimiters, pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > pos) {
            pieces.push_back(text.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return pieces;
}

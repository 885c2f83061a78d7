// Checks of the library and export names read from configuration.
#include "prefs/internal/code_names.h"

#include "platform/sys/path.h"

namespace qvprefs {

bool IsBareLibraryName(const std::string& name) {
    if (!qvp::IsPlainComponent(name)) {
        return false;
    }
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // Folder separators of either system, drive letters and control characters.
        if (b < 0x20 || c == ':' || c == '\\' || c == '/') {
            return false;
        }
    }
    return true;
}

bool IsExportName(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace qvprefs

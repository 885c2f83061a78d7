// Install folders, remembered once found; the lock guards the remembered texts.
#include "util/install_paths.h"

#include <cstdio>
#include <mutex>

#include "platform/sys/path.h"

namespace {

// Builds the install paths by adding fixed names to the main folder, which is worked out from the
// program's folder on first use. QV_GetMainPath takes g_mutex itself, and the other path functions
// go through it, so none of them may be called with the lock held.
std::mutex g_mutex;      // guards the two texts below
std::string g_mainPath;  // remembered while not empty
std::string g_versionPath;

std::string ParentOf(const std::string& dir) {
    size_t slash = dir.find_last_of('/');
    // "/opt/qv/Bin" gives "/opt/qv"; a text without a slash gives an empty one.
    return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

std::string Folder(const char* name, uint8_t market) {
    std::string path = QV_GetMainPath() + "/" + name;
    if (market != 0) {
        char sub[8];
        // Market 10 gives "/000A". The largest, 255, gives "/00FF", which fits the buffer with its
        // terminator.
        std::snprintf(sub, sizeof(sub), "/%04X", market);
        path += sub;
    }
    return path;
}

}  // namespace

std::string QV_GetMainPath() {
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_mainPath.empty()) {
        g_mainPath = ParentOf(qvp::ProgramDir());
    }
    return g_mainPath;
}

std::string QV_GetBinPath() {
    return QV_GetMainPath() + "/Bin";
}

std::string QV_GetDatPath(uint8_t market) {
    return Folder("Dat", market);
}

std::string QV_GetSysPath(uint8_t market) {
    return Folder("Sys", market);
}

std::string QV_GetVersionPath() {
    // Built before locking, since QV_GetSysPath locks the same non-recursive mutex.
    std::string path = QV_GetSysPath(0) + "/Version.ini";
    std::lock_guard<std::mutex> hold(g_mutex);
    if (g_versionPath.empty()) {
        g_versionPath = path;
    }
    return g_versionPath;
}

std::string QV_SysFile(const std::string& name) {
    return qvp::ResolvePath(QV_GetSysPath(0) + "/" + name);
}

void QV_ResetPathsForTests() {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_mainPath.clear();
    g_versionPath.clear();
}

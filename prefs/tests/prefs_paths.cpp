// The one unit of the settings tests that compiles in where the shipped configuration lies, so that a
// clone of the sources at another path rebuilds only it.
#include <string>

namespace prefstest {

std::string DistSysDir() {
    return QV_DIST_SYS_DIR;
}

}  // namespace prefstest

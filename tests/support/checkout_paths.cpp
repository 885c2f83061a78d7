// A program that uses a folder without defining it fails to link, naming the function.
#include "tests/support/checkout_paths.h"

namespace qvtest {

#ifdef QV_DIST_SYS_DIR
std::string DistSysDir() {
    return QV_DIST_SYS_DIR;
}
#endif

#ifdef QV_BIN_DIR
std::string BinDir() {
    return QV_BIN_DIR;
}
#endif

#ifdef QV_TEST_PLUGIN_DIR
std::string TestPluginDir() {
    return QV_TEST_PLUGIN_DIR;
}
#endif

#ifdef QV_SCRIPTS_DIR
std::string ScriptsDir() {
    return QV_SCRIPTS_DIR;
}
#endif

}  // namespace qvtest

// Folders of this checkout and of its build that test programs read. Only checkout_paths.cpp compiles
// the paths in (from the program's -D definitions), outside the unity batches: a clone at another path
// then misses the compiler cache in that one small unit, not in every batch that includes a fixture.
#pragma once

#include <string>

namespace qvtest {

std::string DistSysDir();     // QV_DIST_SYS_DIR: the shipped Sys folder
std::string BinDir();         // QV_BIN_DIR: the build's program folder
std::string TestPluginDir();  // QV_TEST_PLUGIN_DIR: the test view libraries
std::string ScriptsDir();     // QV_SCRIPTS_DIR: the checkout's scripts

}  // namespace qvtest

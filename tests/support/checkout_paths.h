// Folders of this checkout and of its build that test programs read. Found when the program runs, from
// the build folder it was written to, never compiled in: a clone of the sources at another path then
// finds every unit of its test programs in the compiler cache.
#pragma once

#include <string>

namespace qvtest {

std::string BuildDir();       // the build folder: the nearest folder above the program with a CMakeCache.txt
std::string SourceDir();      // the checkout that build was configured from
std::string DistSysDir();     // the shipped Sys folder
std::string BinDir();         // the build's program folder
std::string TestPluginDir();  // the test programs and test view libraries
std::string ScriptsDir();     // the checkout's scripts

}  // namespace qvtest

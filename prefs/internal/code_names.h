// Names of code that configuration may ask the program to load: libraries and their exports.
// Only bare library names (found in the program folder) and plain export names are kept.
#pragma once

#include <string>

namespace qvprefs {

// A library name without any folder part: one plain path component, no control characters.
bool IsBareLibraryName(const std::string& name);
// An export name: letters, digits and '_', not starting with a digit.
bool IsExportName(const std::string& name);

}  // namespace qvprefs

// QVUtil's own install folders: the main folder is always the parent of the executable's
// folder. Nothing is created. Any thread.
#pragma once

#include "util/util_export.h"

#include <cstdint>
#include <string>

QV_UTIL_API std::string QV_GetMainPath();
QV_UTIL_API std::string QV_GetBinPath();
// "<main>/Dat", or "<main>/Dat/%04X" for a market other than 0.
QV_UTIL_API std::string QV_GetDatPath(uint8_t market);
QV_UTIL_API std::string QV_GetSysPath(uint8_t market);
QV_UTIL_API std::string QV_GetVersionPath();
// A file of the Sys folder, resolved without regard to letter case.
QV_UTIL_API std::string QV_SysFile(const std::string& name);

// Forgets the remembered folders so that a test's program folder takes effect.
QV_UTIL_API void QV_ResetPathsForTests();

// QVUtil's own install folders: the main folder is always the parent of the executable's
// folder. Nothing is created. Any thread.
#pragma once

#include <cstdint>
#include <string>

std::string QV_GetMainPath();
std::string QV_GetBinPath();
// "<main>/Dat", or "<main>/Dat/%04X" for a market other than 0.
std::string QV_GetDatPath(uint8_t market);
std::string QV_GetSysPath(uint8_t market);
std::string QV_GetVersionPath();
// A file of the Sys folder, resolved without regard to letter case.
std::string QV_SysFile(const std::string& name);

// Forgets the remembered folders so that a test's program folder takes effect.
void QV_ResetPathsForTests();

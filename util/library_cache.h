// The process-wide, reference-counted cache of libraries loaded by name (view plug-ins and
// dialog libraries). Any thread may call; one mutex guards the cache.
#pragma once

#include <string>

#include "platform/sys/dynlib.h"
#include "util/util_export.h"

// Bare names only, from the program folder; null when the library does not load.
QV_UTIL_API HMODULE QV_LoadLibrary(const std::string& name);
// Releases one use of the library loaded by that name; 0 when none was.
QV_UTIL_API int QV_FreeLibrary(const std::string& name);
// Releases one use of the library with that handle; a handle the cache does not hold is
// unloaded directly.
QV_UTIL_API int QV_FreeLibrary(HMODULE handle);
// Unloads every cached library once and empties the cache; answers 1.
QV_UTIL_API int QV_ForcedFreeAllLibraries();

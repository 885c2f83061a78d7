// Dynamic libraries loaded by bare name from the program folder only ("QVBoard.dll" and
// "QVBoard" both find libQVBoard.so beside the executable).
#pragma once

#include "platform/sys/platform_export.h"

struct QvModule;
using HMODULE = QvModule*;

// Null when the name is not a plain component (separators, "..", absolute paths are refused)
// or the library does not load.
QV_PLATFORM_API HMODULE LoadLibrary(const char* name);
QV_PLATFORM_API void* GetProcAddress(HMODULE module, const char* symbol);
QV_PLATFORM_API bool FreeLibrary(HMODULE module);

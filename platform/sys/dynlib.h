// Dynamic libraries loaded by bare name from the program folder only ("QVBoard.dll" and
// "QVBoard" both find libQVBoard.so beside the executable).
#pragma once

struct QvModule;
using HMODULE = QvModule*;

// Null when the name is not a plain component (separators, "..", absolute paths are refused)
// or the library does not load.
HMODULE LoadLibrary(const char* name);
void* GetProcAddress(HMODULE module, const char* symbol);
bool FreeLibrary(HMODULE module);

// Libraries by bare name from the program folder, on dlopen. No search path is ever used.
#include "platform/sys/dynlib.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/sys/codepage.h"
#include "platform/sys/path.h"

// Maps a Windows-style module name to a full path for dlopen; the HMODULE is dlopen's own handle,
// which the other two functions hand straight to dlsym and dlclose.
HMODULE LoadLibrary(const char* name) {
    if (name == nullptr || !qvp::IsPlainComponent(name)) {
        return nullptr;
    }
    std::string base(name);
    if (base.size() > 4 && qvp::AsciiCompareNoCase(base.substr(base.size() - 4), ".dll") == 0) {
        base.resize(base.size() - 4);
    }
    // Cutting the suffix can expose a refused name: "...dll" leaves "..".
    if (!qvp::IsPlainComponent(base)) {
        return nullptr;
    }
    const std::string path = qvp::OsPath(qvp::ProgramDir() + "/lib" + base + ".so");
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    }
    return static_cast<HMODULE>(handle);
}

void* GetProcAddress(HMODULE module, const char* symbol) {
    if (module == nullptr || symbol == nullptr) {
        return nullptr;
    }
    return dlsym(module, symbol);
}

bool FreeLibrary(HMODULE module) {
    // dlclose drops one reference, so each successful load needs its own FreeLibrary.
    return module != nullptr && dlclose(module) == 0;
}

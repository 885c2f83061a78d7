// A plug-in for the library-cache tests: tells the test program when it is loaded and
// unloaded (through hooks the program exports) and exports a dialog function.
#include <dlfcn.h>

namespace {

void Notify(const char* hook) {
    if (auto fn = reinterpret_cast<void (*)(const char*)>(dlsym(RTLD_DEFAULT, hook))) {
        fn("QVUtilTestPlugA");
    }
}

struct LoadNotice {
    LoadNotice() { Notify("QVTestNoteLoad"); }
    ~LoadNotice() { Notify("QVTestNoteUnload"); }
};
LoadNotice g_notice;

}  // namespace

extern "C" __attribute__((visibility("default"))) int QVTestShowDialog(void* parent) {
    return parent ? 7 : 5;
}

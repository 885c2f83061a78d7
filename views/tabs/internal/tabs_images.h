// The built-in bitmaps embedded into QVTabs by the build (res/resources.txt) and the library's
// module handle they are registered under.
#pragma once

#include "platform/gfx/types.h"

struct TabsImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const TabsImage kTabsImages[];
extern const int kTabsImageCount;

// QVTabs' module handle; never null once the library is loaded. Images load inside a
// CQVAutoDllResource scope made with it, so that ids of other libraries cannot shadow them.
HINSTANCE TabsModuleHandle();

// QVTabs' log, made on first use.
class CLog;
CLog& QVTabsLog();

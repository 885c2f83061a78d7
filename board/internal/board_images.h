// The bitmaps embedded into QVBoard by the build (res/resources.txt) and the library's module
// handle they are registered under.
#pragma once

#include "platform/gfx/types.h"

struct BoardImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const BoardImage kBoardImages[];
extern const int kBoardImageCount;

// QVBoard's module handle; never null once the library is loaded. Images load inside a
// CQVAutoDllResource scope made with it, so that ids of other libraries cannot shadow them.
HINSTANCE BoardModuleHandle();

// The built-in bitmaps embedded into QVTicker by the build (res/resources.txt).
#pragma once

#include "platform/gfx/types.h"

struct TickerImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const TickerImage kTickerImages[];
extern const int kTickerImageCount;

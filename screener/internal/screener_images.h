// The bitmap embedded into QVScreener by the build (res/resources.txt).
#pragma once

struct ScreenerImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const ScreenerImage kScreenerImages[];
extern const int kScreenerImageCount;

// The main program's bitmaps embedded by the build (res/resources.txt).
#pragma once

struct TerminalImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const TerminalImage kTerminalImages[];
extern const int kTerminalImageCount;

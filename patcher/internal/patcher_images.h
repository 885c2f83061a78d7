// The pictures of res/resources.txt, embedded by the build.
#pragma once

struct PatcherImage {
    unsigned id;
    const char* kind;  // "BITMAP" or "ICON"
    const unsigned char* bytes;
    int size;
};

extern const PatcherImage kPatcherImages[];
extern const int kPatcherImageCount;

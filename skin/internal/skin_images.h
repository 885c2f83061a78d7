// The caption theme's bitmaps, embedded from skin/res by the build: one blob per resource id.
#pragma once

struct SkinImageBlob {
    unsigned id;
    const unsigned char* bytes;
    unsigned size;
};

extern const SkinImageBlob kSkinImageBlobs[];
extern const unsigned kSkinImageBlobCount;

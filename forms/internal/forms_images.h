// The images QVForms registers under its module handle, as the build embeds them from
// res/resources.txt.
#pragma once

struct FormsImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const FormsImage kFormsImages[];
extern const int kFormsImageCount;

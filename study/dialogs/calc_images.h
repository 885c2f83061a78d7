// The images QVCalc registers under its module handle, as the build embeds them from
// res/resources.txt.
#pragma once

struct CalcImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const CalcImage kCalcImages[];
extern const int kCalcImageCount;

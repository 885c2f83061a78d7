// The chart library as a module: its handle, under which it registers its own images when it
// loads (the formula icon strip and the ex-rights mark), and the table the build embeds.
#pragma once

#include "platform/gfx/types.h"

constexpr unsigned IDB_TA_ICONS = 5028;   // 49 icons of 16 x 16 in a strip, black transparent
constexpr unsigned IDI_TA_XDR_MARK = 5010;  // 16 x 16 ex-rights mark
constexpr int kTAIconCount = 49;

struct QvChartImage {
    unsigned id;
    const char* kind;  // "BITMAP" or "ICON"
    const unsigned char* bytes;
    int size;
};

extern const QvChartImage kQvChartImages[];
extern const int kQvChartImageCount;

// Never null once the library is loaded.
HINSTANCE QVChartGetModuleHandle();

// The intraday library as a module: its handle, under which it registers its own bitmaps when it
// loads (the alert icon, the limit-up marks and the headline marks), and the table the build
// embeds.
#pragma once

#include "platform/gfx/types.h"

constexpr unsigned IDB_TV_ALERT = 7010;      // one 16 x 16 alert icon, black transparent
constexpr unsigned IDB_TV_LIMIT = 7008;      // two 12 x 12 limit-up marks (sub-kinds 0 and 1)
constexpr unsigned IDB_TV_HEADLINE = 32842;  // two 4 x 4 headline marks (repeated, new position)
constexpr unsigned IDB_TV_SORT_UP = 7006;    // the big-trade list sorted ascending
constexpr unsigned IDB_TV_SORT_DOWN = 7007;  // and descending

struct QvMinuteImage {
    unsigned id;
    const char* kind;  // "BITMAP"
    const unsigned char* bytes;
    int size;
};

extern const QvMinuteImage kQvMinuteImages[];
extern const int kQvMinuteImageCount;

// Never null once the library is loaded.
HINSTANCE QVMinuteGetModuleHandle();

// The context menu 7000; called once when the library loads.
void RegisterMinuteResources(HINSTANCE module);

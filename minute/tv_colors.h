// The intraday charts' module-wide colour table (27 entries) and big-trade threshold, shared by
// every painter of the process. Defaults are set when the library loads; TV_LoadColors reads the
// settings root "TV". UI thread only.
#pragma once

#include "minute/minute_export.h"
#include "platform/gfx/types.h"

// Entry 7 is never set: the painters take it as "colour by the value's sign".
inline constexpr int kTVColorCount = 27;

// The colour of an entry; an index outside the table gives entry 0 (the background).
QV_MINUTE_API COLORREF TV_GetColor(int index);
// Reads the threshold and the colours of the active colour mode when the key "timeview" exists
// below "TV" (a missing colour takes its default), then the background from the
// system colour "ViewBk". Mode 1 sets entries 11 to 16 to its own values, which stay for the run.
QV_MINUTE_API void TV_LoadColors();
// Volume from which a trade counts as big; the range-statistics dialogs change it.
QV_MINUTE_API int TV_GetBigLimit();
QV_MINUTE_API void TV_SetBigLimit(int limit);
// The defaults of the table and threshold, as the library sets them when it loads (tests).
QV_MINUTE_API void TV_ResetColors();

// The framework's half-tone brush: an 8 x 8 checker of black and white pixels with which
// trackers are painted by PATINVERT, so that painting the same band twice restores the screen.
#pragma once

#include "platform/gfx/gdi.h"
#include "platform/sys/platform_export.h"

// One brush for the process, made on first use and never freed; callers select it and must
// not delete it. Any thread.
QV_PLATFORM_API CBrush* AfxGetHalftoneBrush();

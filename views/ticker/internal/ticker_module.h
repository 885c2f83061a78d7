// QVTicker's module handle, never null once the library is loaded (images load inside a
// CQVAutoDllResource scope made with it), and its log, made on first use.
#pragma once

#include "platform/gfx/types.h"

class CLog;

HINSTANCE TickerModuleHandle();
CLog& QVTickerLog();

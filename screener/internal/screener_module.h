// The screening library's module handle: its dialog templates and bitmap are registered under
// it when the library loads; the dialogs select it as their resource library.
#pragma once

#include "platform/gfx/types.h"

HINSTANCE ScreenerModuleHandle();

// Template and bitmap ids.
inline constexpr unsigned kConditionSelTemplate = 27000;
inline constexpr unsigned kSetParamTemplate = 27003;
inline constexpr unsigned kSymbolCoverageTemplate = 27004;
inline constexpr unsigned kSelCoverageTemplate = 27005;
inline constexpr unsigned kRangeImages = 7003;
inline constexpr unsigned kAlertTemplate = 25000;
inline constexpr unsigned kPVSetTemplate = 25001;
inline constexpr unsigned kAlertStockTemplate = 25002;
inline constexpr unsigned kAlertFormulaTemplate = 25003;
inline constexpr unsigned kAlertSetTemplate = 25004;
inline constexpr unsigned kFormulaSetTemplate = 25005;

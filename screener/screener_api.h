// The exports of QVScreener: the alert window's creation and showing, a symbol's price/volume
// alert and its break prices, and the condition screening dialog. UI thread.
#pragma once

#include "base/symbol_info.h"
#include "platform/ui/window.h"
#include "screener/screener_export.h"

// Makes the one alert window (hidden) with the owner as parent; 1 when it exists already.
QV_SCREENER_API int InitAlert(HWND owner);
QV_SCREENER_API void ShowAlertDialog(int show);
QV_SCREENER_API void ShowSetSymbolPVAlertDialog(const CSymbolInfo& symbol);
// False without the alert window; else both 0 and then the symbol's break prices, true when the
// symbol has an alert.
QV_SCREENER_API bool GetAlertPriceBySymbolInfo(const CSymbolInfo& symbol, float& up, float& down);
QV_SCREENER_API void ShowConditionSelectDialog(HWND parent);

class CQVAlertDlg;
// The alert window, or null before InitAlert and after its window is gone; for tests.
QV_SCREENER_API CQVAlertDlg* AlertWindow();

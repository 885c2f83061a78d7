// The download tools' functions: each shows a modal download dialog of QVSync and runs its
// download on worker threads with progress. UI thread only.
#pragma once

#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "download/fetch/fdc_api.h"
#include "download/sync/sync_export.h"
#include "platform/ui/window.h"

// Refreshes the quote snapshots of the symbols (with convert, also stores them as daily bars).
// The item numbers are adjusted in place. 1 when the dialog ended with OK, else 0 (Cancel).
QV_SYNC_API int DT_ShowRefreshMemoryDlg(HWND parent, const std::vector<CSymbolInfo>& symbols,
                                        std::vector<unsigned short>& items, bool convert);
// The after-hours download: the user picks data types, symbols and a start date, and their
// history downloads. 1 when the dialog has closed.
QV_SYNC_API int DT_ShowDownloadDataDlg(HWND parent);
// Completes the daily bars of all stocks (the A shares only, as the user setting says): from the
// quote snapshots, or downloaded again between the dates. 0 without any symbol.
QV_SYNC_API int DT_ShowDownloadAllKLineDialog(HWND parent, const qvb::xdate& start, const qvb::xdate& end,
                                              bool fromMemory);
// Fetches the records' files one after another; 1 when the list ran to its end, 0 on Cancel.
QV_SYNC_API int DT_ShowFileDownloadDialog(HWND parent, std::vector<tag_FDCDownLoadInfo>& records);

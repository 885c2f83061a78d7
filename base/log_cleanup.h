// Deleting dated logs and folders older than a cut-off (the market-data service thread ages
// out its logs with these). Symbolic links are removed, never followed.
#pragma once

#include <string>

#include "base/xdate.h"
#include "base/core_export.h"

// Deletes folder and everything below it; false when a subfolder or the folder itself could
// not be removed (files that cannot be deleted are skipped).
QV_CORE_API bool QVDeleteDirectory(const std::string& folder);
// Deletes the subfolders of folder named by a valid date before `date`, and the files one of
// whose digit runs is a valid date before it.
QV_CORE_API void QVDeleteBeforeDate(const std::string& folder, const qvb::xdate& date);
// QVDeleteBeforeDate on the log folder with the local date `days` days ago; nothing for days <= 0.
QV_CORE_API void QVClearHistoryLogs(int days);

// Test seam of CDBFTable: the step that moves a rewritten table over the old one.
#pragma once

#include "feed/feed_export.h"

namespace dbf_internal {

// Called as rename(from, to); answers 0 or -1 with errno set. Null restores ::rename.
using RenameFn = int (*)(const char* from, const char* to);
QV_FEED_API void SetRenameForTests(RenameFn fn);

}  // namespace dbf_internal

// The export mark of QVPrefs. The library is built with hidden visibility and is loaded by name:
// its four entry points carry this mark, and test programs link its objects for the rest.
#pragma once

#define QV_PREFS_API __attribute__((visibility("default")))

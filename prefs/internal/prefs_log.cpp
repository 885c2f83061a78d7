// The settings manager's log, made on first use.
#include "prefs/internal/prefs_log.h"

CLog& QVPrefsLog() {
    static CLog log("QVPREFS", false);
    return log;
}
